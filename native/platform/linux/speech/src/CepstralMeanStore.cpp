/*
 * Stores the cepstral mean in a three-line file. load reads the lines, checks the header, the
 * model and every value, and returns nothing, with one log line, on any mismatch. save checks the
 * values with the same usable test, then writes through a mkstemp temporary, fsync and rename.
 * format is used by save and gives the engine's option text. An empty path makes load return
 * nothing and save return false.
 */
#include "quenbry/platform/linux/CepstralMeanStore.h"

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace quenbry::platform::linuxos {

namespace {

constexpr const char* kHeader = "quenbry-cepstral-mean 1";
// Cepstral means of speech sit well within this; anything beyond is damage.
constexpr float kLargestComponent = 1000.0f;

} // namespace

CepstralMeanStore::CepstralMeanStore(std::string path, std::string acousticModel, std::size_t length, Log log)
    : path_(std::move(path)), acousticModel_(std::move(acousticModel)), length_(length), log_(std::move(log)) {}

std::string CepstralMeanStore::defaultPath(const std::function<std::optional<std::string>(const char*)>& getenv) {
    // An empty variable counts as unset and a relative one is passed over, so
    // XDG_CACHE_HOME="cache" falls through to HOME.
    const auto nonEmpty = [&](const char* name) -> std::optional<std::string> {
        auto value = getenv(name);
        return value && !value->empty() ? value : std::nullopt;
    };
    if (auto cache = nonEmpty("XDG_CACHE_HOME"); cache && cache->front() == '/') {
        return *cache + "/quenbry/pocketsphinx-cepstral-mean";
    }
    if (auto home = nonEmpty("HOME"); home && home->front() == '/') {
        return *home + "/.cache/quenbry/pocketsphinx-cepstral-mean";
    }
    return {};
}

std::string CepstralMeanStore::format(const std::vector<float>& mean) {
    std::string out;
    char buffer[32];
    for (std::size_t i = 0; i < mean.size(); ++i) {
        // Each value gets four decimals, with a comma only between values: {41.0f, -5.29f} gives
        // "41.0000,-5.2900".
        std::snprintf(buffer, sizeof buffer, "%s%.4f", i == 0 ? "" : ",", static_cast<double>(mean[i]));
        out += buffer;
    }
    return out;
}

// Requires exactly length_ values, each finite and no larger than kLargestComponent in magnitude.
bool CepstralMeanStore::usable(const std::vector<float>& mean) const {
    if (mean.size() != length_) {
        return false;
    }
    for (float v : mean) {
        if (!std::isfinite(v) || std::fabs(v) > kLargestComponent) {
            return false;
        }
    }
    return true;
}

std::optional<std::vector<float>> CepstralMeanStore::load() const {
    if (path_.empty()) {
        return std::nullopt;
    }
    std::ifstream in(path_);
    if (!in) {
        std::error_code ec;
        // A failure to open is logged only when the file exists, so a first run stays silent.
        if (std::filesystem::exists(path_, ec)) {
            log_("cannot read " + path_ + "; starting from the model's cepstral mean");
        }
        return std::nullopt;
    }
    std::string header, model, values;
    std::getline(in, header);
    std::getline(in, model);
    std::getline(in, values);
    const auto ignore = [&](const std::string& why) -> std::optional<std::vector<float>> {
        log_("ignoring " + path_ + " (" + why + "); starting from the model's cepstral mean");
        return std::nullopt;
    };
    if (header != kHeader) {
        return ignore("not a cepstral mean file");
    }
    if (model != acousticModel_) {
        return ignore("made with another acoustic model");
    }
    // Checked here because splitting on ',' drops a trailing empty field: "1,2," would otherwise
    // read as two values.
    if (values.empty() || values.back() == ',') {
        return ignore("malformed values");
    }
    std::vector<float> mean;
    std::istringstream fields(values);
    for (std::string field; std::getline(fields, field, ',');) {
        char* end = nullptr;
        const float v = std::strtof(field.c_str(), &end);
        // Rejects empty fields such as "1,,2" and any text after the number, such as "1.5x".
        if (field.empty() || end != field.c_str() + field.size()) {
            return ignore("malformed values");
        }
        mean.push_back(v);
    }
    if (!usable(mean)) {
        return ignore("malformed values");
    }
    return mean;
}

bool CepstralMeanStore::save(const std::vector<float>& mean) const {
    if (path_.empty()) {
        return false;
    }
    if (!usable(mean)) {
        log_("not keeping an unusable cepstral mean");
        return false;
    }
    const std::filesystem::path target(path_);
    std::error_code ec;
    // Errors here are not reported; a directory that is still missing then makes mkstemp fail,
    // which is logged.
    std::filesystem::create_directories(target.parent_path(), ec);
    std::string temporary = path_ + ".XXXXXX";
    // mkstemp replaces XXXXXX with a unique suffix and creates the file with mode 0600.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        log_("cannot write " + path_);
        return false;
    }
    const std::string text = std::string(kHeader) + "\n" + acousticModel_ + "\n" + format(mean) + "\n";
    // fsync and close run even after a failed write, because each call comes before `&& ok`; any
    // failure leaves ok false.
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    // The old file is replaced only when every step succeeded; otherwise the temporary is removed.
    if (!ok || ::rename(temporary.c_str(), path_.c_str()) != 0) {
        ::unlink(temporary.c_str());
        log_("cannot write " + path_);
        return false;
    }
    return true;
}

} // namespace quenbry::platform::linuxos
