#pragma once

#include "quenbry/runtime/MainLoop.h"

namespace quenbry::widget {

// Cancels a pending timer or delayed task, if any, and forgets it.
inline void cancel(runtime::WorkItemHandle& item) {
    if (item) {
        item->cancel();
        item.reset();
    }
}

} // namespace quenbry::widget
