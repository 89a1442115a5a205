/*
 * Reads and writes the widget's origin and display id as three separate settings keys. Loading
 * returns a position only when all three keys exist and hold usable values. A set that exists but
 * is invalid is deleted, so it is not re-read. Saving refuses non-finite origins and screens
 * without a display id, and does nothing without settings.
 */
#include "Panel/WidgetPositionStore.h"

#include <cmath>

namespace quenbry::widget {

WidgetPositionStore::WidgetPositionStore(platform::Settings* settings, LogFn log) : settings_(settings), log_(std::move(log)) {}

std::optional<WidgetStoredPosition> WidgetPositionStore::load() {
    // If any key is missing, nothing is returned and nothing is removed, so a partly written set
    // stays in settings.
    if (settings_ == nullptr || !settings_->contains(xKey) || !settings_->contains(screenIDKey) || !settings_->contains(yKey)) {
        return std::nullopt;
    }
    const auto x = settings_->number(xKey);
    const auto id = settings_->integer(screenIDKey);
    const auto y = settings_->number(yKey);
    // A display id must be positive and both coordinates finite. For example, an x of NaN, or an
    // id of 0, sends the whole set to removal below.
    if (x && id && y && *id > 0 && std::isfinite(*x) && std::isfinite(*y)) {
        return WidgetStoredPosition{*x, *id, *y};
    }
    // All three keys go together, so a later load sees them missing and returns early.
    settings_->remove(xKey);
    settings_->remove(screenIDKey);
    settings_->remove(yKey);
    log_("WidgetPositionStore", "discarded invalid saved widget position");
    return std::nullopt;
}

void WidgetPositionStore::save(Point origin, const ui::Screen& screen) {
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y)) {
        log_("WidgetPositionStore", "skipped saving non-finite widget position");
        return;
    }
    // Checked before `settings_`, so both skip messages are logged even when no settings exist.
    if (!screen.displayId) {
        log_("WidgetPositionStore", "skipped saving widget position because screen identifier was unavailable");
        return;
    }
    if (settings_ == nullptr) {
        return;
    }
    // The keys are written one at a time in x, id, y order, each a separate settings call.
    settings_->setNumber(xKey, origin.x);
    settings_->setInteger(screenIDKey, static_cast<std::int64_t>(*screen.displayId));
    settings_->setNumber(yKey, origin.y);
}

} // namespace quenbry::widget
