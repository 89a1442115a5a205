#pragma once

#include "quenbry/platform/Accessibility.h"

#include <atspi/atspi.h>

#include <memory>
#include <string>

namespace quenbry::platform::linuxos {

// Owning pointers for what libatspi hands out.
struct GObjectUnref {
    void operator()(void* object) const {
        if (object != nullptr) {
            g_object_unref(object);
        }
    }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
    void operator()(void* memory) const { g_free(memory); }
};
using GString = std::unique_ptr<gchar, GFree>;

// The error slot of one libatspi call, freed on destruction.
class CallError {
public:
    CallError() = default;
    ~CallError() { clear(); }
    CallError(const CallError&) = delete;
    CallError& operator=(const CallError&) = delete;

    GError** out() {
        clear();
        return &error_;
    }
    explicit operator bool() const { return error_ != nullptr; }
    // The accessibility error code the failure stands for.
    AXError code() const;
    std::string message() const { return error_ != nullptr && error_->message != nullptr ? error_->message : ""; }
    void clear() {
        if (error_ != nullptr) {
            g_error_free(error_);
            error_ = nullptr;
        }
    }

private:
    GError* error_ = nullptr;
};

} // namespace quenbry::platform::linuxos
