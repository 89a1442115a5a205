// libFuzzer target for the widget's input path: any byte stream is split into
// lines and decoded without crashing; every message that decodes encodes
// again and decodes back to itself; every record decoder either decodes or
// reports an error.
#include "Bridge/BridgeModels.h"
#include "quenbry/runtime/LineSplitter.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using namespace quenbry::widget;
using quenbry::runtime::LineSplitter;

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

template <typename Record>
void decodeAs(Record (*decode)(const PayloadDecoder&), const BridgeMessage& message) {
    std::string error;
    const auto record = decodePayload(decode, message, error);
    check(record.has_value() || !error.empty());
}

void handleLine(std::string_view line) {
    std::string error;
    const auto message = decodeBridgeMessage(line, error);
    if (!message) {
        check(!error.empty());
        return;
    }
    const std::string encoded = encodeBridgeMessage(*message);
    check(encoded.find('\n') == std::string::npos);
    const auto again = decodeBridgeMessage(encoded, error);
    check(again.has_value() && *again == *message);

    decodeAs(decodeSnapshot, *message);
    decodeAs(decodeShellState, *message);
    decodeAs(decodeRecordingPatch, *message);
    decodeAs(decodeReviewPatch, *message);
    decodeAs(decodeOverlayPatch, *message);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A small cap makes the over-long-line path reachable.
    LineSplitter splitter(4096);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Feed in two pieces so that lines split across reads are exercised.
    const std::size_t half = size / 2;
    splitter.feed(bytes.substr(0, half), handleLine, [] {});
    splitter.feed(bytes.substr(half), handleLine, [] {});
    return 0;
}
