#pragma once

#include "Bridge/BridgeMessage.h"

namespace quenbry::widget {

// Inserts dictated text on "paste-ready" and answers with "paste-result".
class PasteReadyHandler {
public:
    virtual ~PasteReadyHandler() = default;
    virtual void handlePasteReady(const BridgeMessage& message) = 0;
};

} // namespace quenbry::widget
