#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenbry::platform::common::clipboard {

// How pasteboard types travel as X selection targets and as the MIME types
// of Wayland offers (Xwayland and toolkits offer the X names there too).
//
// Plain text goes out as UTF8_STRING, "text/plain;charset=utf-8", STRING
// (Latin-1) and TEXT; RTF as "text/rtf" and "text/richtext"; HTML as
// "text/html"; PNG as "image/png". Any other type is offered under its own
// name. Reading maps the same targets back.

// The targets a flavour of `type` is offered under, best first.
std::vector<std::string> targetsFor(std::string_view type);

// The pasteboard type a target offered by another client is read as, and how
// good a source it is for that type (lower is better). Nothing for X's own
// conversions (TARGETS, MULTIPLE, TIMESTAMP, PIXMAP...), which are not data:
// a name with no lower-case letter is one of them unless it is a text target
// mapped above; a name with a lower-case letter is a data type of its own.
struct TargetSource {
    std::string type;
    int rank = 0;
};
std::optional<TargetSource> typeForTarget(std::string_view target);

// What a reader of `target` receives for a flavour whose UTF-8 or binary data
// is `data`: STRING is Latin-1 and fails for text outside it; TEXT is sent as
// STRING when it can be, else as UTF8_STRING. `type` is the property type.
struct Encoded {
    std::string type;
    std::string bytes;
};
std::optional<Encoded> encodeFor(std::string_view target, const std::string& data);

// The flavour data of bytes read from `target` with property type `type`
// (Latin-1 STRING becomes UTF-8).
std::string decodeFrom(std::string_view target, std::string_view type, std::string bytes);

} // namespace quenbry::platform::common::clipboard
