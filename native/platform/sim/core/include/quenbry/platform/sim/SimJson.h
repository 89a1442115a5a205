#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quenbry::platform::sim {

using Json = nlohmann::json;

// A fixture section or control command that does not fit the world's format.
// The message names the offending value by its JSON pointer ("/workspace/
// applications/1/pid: expected an integer, got string").
class SimError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Deepest nesting of arrays and objects in fixtures, control requests and the
// state, the same bound as on the widget's bridge. Deeper text is refused before
// it is parsed, so nothing that walks a value recursively (the checks, dump())
// can exhaust the stack.
inline constexpr std::size_t kMaxJsonNesting = 512;

// Byte offset of the first "[" or "{" (outside strings) nested deeper than
// kMaxJsonNesting in JSON text, if there is one.
std::optional<std::size_t> excessNesting(std::string_view text);

// Whether a parsed value nests deeper than kMaxJsonNesting; walks it without
// recursion, so it is safe on any value.
bool nestsTooDeep(const Json& value);

// Typed reads of JSON members that throw SimError naming the member's path.
// `path` is the JSON pointer of `object`; members are at path + "/" + key.
namespace json {

std::string pointer(const std::string& path, std::string_view key);
std::string pointer(const std::string& path, std::size_t index);
[[noreturn]] void fail(const std::string& path, const std::string& message);

const Json& expectObject(const Json& value, const std::string& path);
const Json& expectArray(const Json& value, const std::string& path);
// Rejects members whose names are not in `known`.
void allowOnly(const Json& object, const std::string& path, std::initializer_list<std::string_view> known);

std::string requireString(const Json& object, const std::string& path, std::string_view key);
std::optional<std::string> optionalString(const Json& object, const std::string& path, std::string_view key);
int requireInt(const Json& object, const std::string& path, std::string_view key);
std::optional<int> optionalInt(const Json& object, const std::string& path, std::string_view key);
std::optional<bool> optionalBool(const Json& object, const std::string& path, std::string_view key);
std::optional<double> optionalNumber(const Json& object, const std::string& path, std::string_view key);

} // namespace json

} // namespace quenbry::platform::sim
