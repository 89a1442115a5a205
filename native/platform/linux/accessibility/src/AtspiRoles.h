#pragma once

#include <atspi/atspi.h>

#include <optional>
#include <string_view>

namespace quenbry::platform::linuxos {

// An element's role and subrole in the product's vocabulary.
struct AXRoleNames {
    std::string_view role;
    std::optional<std::string_view> subrole;
};

// What the element's states add to its AT-SPI role.
struct RoleStates {
    bool multiLine = false;
    bool editable = false;
};

// Maps an AT-SPI role; roles with no counterpart are "AXUnknown".
AXRoleNames axRoleFor(AtspiRole role, RoleStates states);

} // namespace quenbry::platform::linuxos
