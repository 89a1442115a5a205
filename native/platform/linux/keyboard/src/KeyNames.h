#pragma once

#include "quenbry/platform/common/KeyNames.h"

namespace quenbry::platform::linuxos {

using common::isCapsLock;
using common::keyCodeForKeysym;
using common::Keysym;
using common::keysymForCodePoint;
using common::keysymForKeyCode;
using common::kUnknownKeyCode;
using common::modifierFlagsForKeysym;

} // namespace quenbry::platform::linuxos
