#pragma once

#include "quenbry/platform/common/ClipboardTargets.h"

namespace quenbry::platform::linuxos {
namespace clipboard = common::clipboard;
} // namespace quenbry::platform::linuxos
