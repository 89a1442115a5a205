#pragma once

#include <napi.h>

namespace quenbry::ax {

// Defines the addon's eight exports on `exports`, in their fixed order.
// Throws Napi::Error when one cannot be defined.
void defineAddonExports(Napi::Env env, Napi::Object exports);

} // namespace quenbry::ax
