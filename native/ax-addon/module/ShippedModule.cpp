// The module the host loads: exactly the eight exports.
#include "AddonExports.h"

NAPI_MODULE_INIT() {
    try {
        quenbry::ax::defineAddonExports(Napi::Env(env), Napi::Object(env, exports));
    } catch (const Napi::Error& error) {
        error.ThrowAsJavaScriptException();
        return nullptr;
    }
    return exports;
}
