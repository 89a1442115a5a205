// Handlers without a component of their own: processing results for the
// selection preview, errors, and the onboarding tour's spotlight.
#include "App/AppDelegate.h"
#include "Shared/TextUtil.h"

namespace quenbry::widget {

// True only when the selection assistant has a pending preview id and the payload's "requestId"
// string equals it. A null payload, an absent field or no pending preview all give false. With
// pending "r7", a payload carrying "r7" matches and one carrying "r8" does not.
bool AppDelegate::answersPendingPreview(const Payload* payload) const {
    auto pending = components_.selectionAssistant->pendingPreviewRequestId();
    if (!pending || !payload) {
        return false;
    }
    const std::string* requestId = stringField(*payload, "requestId");
    return requestId && *requestId == *pending;
}

void AppDelegate::handleProcessingFinished(const BridgeMessage& message) {
    // A null pointer is allowed here because answersPendingPreview rejects it before stringField
    // dereferences the payload below.
    const Payload* payload = message.payload ? &*message.payload : nullptr;
    if (!answersPendingPreview(payload)) {
        return;
    }
    const std::string* rawText = stringField(*payload, "text");
    // An absent or whitespace-only text becomes the empty string, which the branches below treat
    // as no result.
    const std::string text = rawText ? trimWhitespace(*rawText) : std::string();
    SelectionAssistant& assistant = *components_.selectionAssistant;
    // Cleared before branching, so a second reply carrying the same id fails answersPendingPreview
    // and is ignored.
    assistant.clearPendingPreview();
    // Without an inline polish the result only refreshes the bubble, and an empty result leaves
    // the bubble untouched.
    if (!assistant.isInlinePolishActive()) {
        if (!text.empty()) {
            assistant.keepBubbleOpenWithText(text);
        }
        return;
    }
    // An empty result cancels the inline polish rather than committing empty text.
    if (text.empty()) {
        assistant.cancelInlinePolish();
        return;
    }
    assistant.setBubbleText(text);
    assistant.commitInlinePolish();
}

// A message without a "message" string is dropped. Otherwise the first matching case wins: an
// active voice command, then an inline polish answering the pending preview, then the general
// case.
void AppDelegate::handleError(const BridgeMessage& message) {
    const Payload* payload = message.payload ? &*message.payload : nullptr;
    const std::string* text = payload ? stringField(*payload, "message") : nullptr;
    if (!text) {
        return;
    }
    SelectionAssistant& assistant = *components_.selectionAssistant;
    if (assistant.isVoiceCommandActive()) {
        panel_->showPasteDialogMessage(*text, true);
        assistant.clearVoiceCommand();
        assistant.hideBubble();
        return;
    }
    // Computed once because both the inline-polish branch and the fallback need it.
    const bool answersPreview = answersPendingPreview(payload);
    if (answersPreview && assistant.isInlinePolishActive()) {
        panel_->showPasteDialogMessage(*text, true);
        assistant.cancelInlinePolish();
        return;
    }
    panel_->showPasteDialogMessage(*text, false);
    // Clearing the preview here makes a later processing-finished with the same id a no-op.
    if (answersPreview) {
        assistant.clearPendingPreview();
    }
}

void AppDelegate::handleTourHighlight(const BridgeMessage& message) {
    // With no payload this empty map is read instead, so "active" is missing and the tour counts
    // as ended.
    static const Payload kEmpty;
    const Payload& payload = message.payload ? *message.payload : kEmpty;
    SelectionAssistant& assistant = *components_.selectionAssistant;
    TourHighlightOverlay& spotlight = *components_.tourHighlight;
    const bool* active = boolField(payload, "active");

    // The tour ended: the coach flags are reset, the action restriction is lifted and the
    // spotlight is un-retired so a later tour can show it again.
    if (!active || !*active) {
        selectionToneMenuCoachActive = false;
        selectionToneMenuCoachShowing = false;
        assistant.restrictActions(std::nullopt);
        tourWidgetSpotlightRetired = false;
        panel_->setEdgePeekPinnedOpen(false);
        // An open edge peek on an idle panel is tucked first, and the spotlight is hidden only
        // once tucking completes. The weak pointer turns that callback into a no-op if the
        // delegate is gone.
        if (panel_->visibilityMode() == WidgetVisibilityMode::edgePeek && !panel_->isEdgePeekTucked() &&
            panel_->currentPhase() == BridgePhase::idle) {
            panel_->tuckEdgePeek([weak = weak_from_this()] {
                if (auto self = weak.lock()) {
                    self->components_.tourHighlight->hide();
                }
            });
        } else {
            spotlight.hide();
        }
        return;
    }

    const bool* coach = boolField(payload, "coachSelectionConfirm");
    selectionToneMenuCoachActive = coach && *coach;
    if (!selectionToneMenuCoachActive) {
        selectionToneMenuCoachShowing = false;
    }
    std::optional<SelectionActionRegion> region;
    // Matching ignores case and surrounding spaces, so " Polish " selects polish. Any other name
    // leaves the region empty, which lifts the restriction.
    if (const std::string* action = stringField(payload, "selectionAction")) {
        const std::string name = toLowerAscii(trimWhitespace(*action));
        if (name == "polish") {
            region = SelectionActionRegion::polish;
        } else if (name == "voice") {
            region = SelectionActionRegion::voice;
        }
    }
    assistant.restrictActions(region);
    // syncPhaseState sets this flag when recording starts while the spotlight shows. After that,
    // highlights still restrict actions but never reshow the spotlight.
    if (tourWidgetSpotlightRetired) {
        return;
    }
    const std::string* shortcut = stringField(payload, "shortcut");
    const std::string trimmed = shortcut ? trimWhitespace(*shortcut) : std::string();
    // An absent or blank shortcut falls back to "Fn".
    tourWidgetShortcut = trimmed.empty() ? "Fn" : trimmed;
    panel_->orderFrontWithoutActivating();

    // The frame is read when the lambda runs, so after a reveal it uses the revealed panel's
    // position.
    auto showSpotlight = [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->components_.tourHighlight->show(self->panel_->spotlightFrame(), self->tourWidgetShortcut);
        }
    };
    if (panel_->visibilityMode() == WidgetVisibilityMode::edgePeek) {
        // Pinned so the peek stays revealed under the spotlight. A tucked peek shows the spotlight
        // only after the reveal finishes.
        panel_->setEdgePeekPinnedOpen(true);
        if (panel_->isEdgePeekTucked()) {
            panel_->revealEdgePeek(showSpotlight);
            return;
        }
    }
    showSpotlight();
}

} // namespace quenbry::widget
