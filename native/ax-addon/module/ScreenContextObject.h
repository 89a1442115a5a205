#pragma once

#include "ScreenContext.h"

#include <napi.h>

namespace quenbry::ax {

// The options of getScreenContext: read from an object (or function) only;
// a missing key or one of the wrong type keeps its default.
ScreenContextOptions parseScreenContextOptions(const Napi::CallbackInfo& info);

// The screen-context object handed to the script, keys in their fixed order;
// absent members are left out, never null.
Napi::Object screenContextObject(Napi::Env env, const ScreenContextResult& result);

} // namespace quenbry::ax
