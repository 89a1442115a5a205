#include "SpareKeymap.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>

namespace quenbry::platform::wayland {

namespace {

std::uint32_t maskOf(xkb_keymap* keymap, const char* name) {
    const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, name);
    return index == XKB_MOD_INVALID ? 0 : (1U << index);
}

std::string asText(xkb_keymap* keymap) {
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    std::string result = text != nullptr ? text : "";
    free(text); // NOLINT: xkbcommon allocates with malloc
    return result;
}

// Keycodes up to 255 only, so that X clients (through Xwayland) can read
// every key too.
std::vector<xkb_keycode_t> layoutKeycodes(xkb_keymap* keymap) {
    std::vector<xkb_keycode_t> keycodes;
    const xkb_keycode_t last = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap), 255);
    for (xkb_keycode_t keycode = std::max<xkb_keycode_t>(xkb_keymap_min_keycode(keymap), 8); keycode <= last; ++keycode) {
        keycodes.push_back(keycode);
    }
    return keycodes;
}

// A key with no symbols, or only vendor keysyms (XF86 media and launcher
// keys, 0x1008xxxx), which typing never uses: a US layout has only 17 keys
// of the first kind below 256, about a hundred of the second.
bool isSpare(xkb_keymap* keymap, xkb_keycode_t keycode) {
    if (xkb_keymap_num_layouts_for_key(keymap, keycode) == 0) {
        return true;
    }
    const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, keycode, 0);
    for (xkb_level_index_t level = 0; level < levels; ++level) {
        const xkb_keysym_t* syms = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(keymap, keycode, 0, level, &syms);
        for (int i = 0; i < count; ++i) {
            if ((syms[i] & 0xFFFF0000U) != 0x10080000U) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

std::unique_ptr<SpareKeymap> SpareKeymap::create(std::string& error) {
    std::unique_ptr<SpareKeymap> map(new SpareKeymap());
    map->context_ = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (map->context_ == nullptr) {
        error = "xkbcommon could not start";
        return nullptr;
    }
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    map->layout_ = xkb_keymap_new_from_names(map->context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (map->layout_ == nullptr) {
        error = "xkbcommon could not compile the US layout";
        return nullptr;
    }
    map->layoutText_ = asText(map->layout_);
    for (const xkb_keycode_t keycode : layoutKeycodes(map->layout_)) {
        if (xkb_keymap_key_get_name(map->layout_, keycode) != nullptr && isSpare(map->layout_, keycode)) {
            map->spare_.push_back(keycode);
        }
    }
    // Unshifted before shifted, then the lowest keycode.
    for (xkb_level_index_t level = 0; level < 2; ++level) {
        for (const xkb_keycode_t keycode : layoutKeycodes(map->layout_)) {
            if (std::find(map->spare_.begin(), map->spare_.end(), keycode) != map->spare_.end()) {
                continue;
            }
            const xkb_keysym_t* syms = nullptr;
            if (xkb_keymap_key_get_syms_by_level(map->layout_, keycode, 0, level, &syms) == 1) {
                map->layoutPlaces_.try_emplace(syms[0], Place{keycode, level == 1});
            }
        }
    }
    map->shift_ = maskOf(map->layout_, XKB_MOD_NAME_SHIFT);
    map->lock_ = maskOf(map->layout_, XKB_MOD_NAME_CAPS);
    map->control_ = maskOf(map->layout_, XKB_MOD_NAME_CTRL);
    map->alt_ = maskOf(map->layout_, XKB_MOD_NAME_ALT);
    if (!map->bind({})) {
        error = "xkbcommon could not compile the keymap";
        return nullptr;
    }
    return map;
}

SpareKeymap::~SpareKeymap() {
    xkb_keymap_unref(current_);
    xkb_keymap_unref(layout_);
    xkb_context_unref(context_);
}

bool SpareKeymap::bind(const std::vector<Keysym>& extras) {
    if (extras.size() > spare_.size()) {
        return false;
    }
    // xkbcommon writes the symbols section last: its closing line comes just
    // before the keymap's own. A key defined again there replaces the
    // layout's vendor keysyms.
    std::string text = layoutText_;
    const auto keymapEnd = text.rfind("\n};");
    const auto symbolsEnd = keymapEnd == std::string::npos || keymapEnd == 0 ? std::string::npos : text.rfind("\n};", keymapEnd - 1);
    if (symbolsEnd == std::string::npos) {
        return false;
    }
    std::string keys;
    for (std::size_t i = 0; i < extras.size(); ++i) {
        char name[64];
        if (xkb_keysym_get_name(static_cast<xkb_keysym_t>(extras[i]), name, sizeof name) <= 0) {
            return false;
        }
        keys += "\n\tkey <" + std::string(xkb_keymap_key_get_name(layout_, spare_[i])) + "> { type = \"ONE_LEVEL\", [ " + name + " ] };";
    }
    text.insert(symbolsEnd, keys);
    xkb_keymap* keymap = xkb_keymap_new_from_string(context_, text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap == nullptr) {
        return false;
    }
    xkb_keymap_unref(current_);
    current_ = keymap;
    text_ = asText(current_);
    extras_ = extras;
    return true;
}

std::optional<SpareKeymap::Place> SpareKeymap::find(Keysym keysym) const {
    if (auto it = layoutPlaces_.find(keysym); it != layoutPlaces_.end()) {
        return it->second;
    }
    const auto it = std::find(extras_.begin(), extras_.end(), keysym);
    if (it == extras_.end()) {
        return std::nullopt;
    }
    return Place{spare_[static_cast<std::size_t>(it - extras_.begin())], false};
}

bool SpareKeymap::inLayout(Keysym keysym) const { return layoutPlaces_.contains(keysym); }

} // namespace quenbry::platform::wayland
