/*
 * Maps key-path strings to getters and setters on LayerState through one static table, so layers
 * and animations can read and write any property as a Value variant. A write succeeds only when
 * the variant holds the field's exact type, and optional fields also accept an empty Value to
 * clear them. Component keys such as "position.x" or "transform.scale" reach inside compound
 * fields and take a double. Also derives the layer-to-superlayer transform, where contents are
 * drawn under a gravity, and the list of known keys.
 */
#include "quenbry/ui/LayerState.h"

#include <algorithm>
#include <functional>
#include <map>

namespace quenbry::ui {

namespace {

template <typename T>
Value opt(const std::optional<T>& v) {
    // An empty optional reads as the monostate Value, the same Value an unknown key returns.
    return v ? Value(*v) : Value();
}

template <typename T>
bool assign(T& field, const Value& v) {
    // No conversion happens between alternatives, so a mismatched type leaves the field unchanged
    // and makes writeValue return false.
    if (const T* typed = std::get_if<T>(&v)) {
        field = *typed;
        return true;
    }
    return false;
}

template <typename T>
bool assignOptional(std::optional<T>& field, const Value& v) {
    // The monostate Value clears the optional, so every optional field can be reset through
    // writeValue.
    if (std::holds_alternative<std::monostate>(v)) {
        field.reset();
        return true;
    }
    if (const T* typed = std::get_if<T>(&v)) {
        field = *typed;
        return true;
    }
    return false;
}

// One table entry: a read that returns the field as a Value, and a write that reports whether the
// Value's type matched.
struct Accessor {
    std::function<Value(const LayerState&)> read;
    std::function<bool(LayerState&, const Value&)> write;
};

// Expands to one map entry whose lambdas read and assign the named member directly.
#define FIELD(key, member) \
    {key, {[](const LayerState& s) { return Value(s.member); }, [](LayerState& s, const Value& v) { return assign(s.member, v); }}}
// Like FIELD, but for optional members: an empty optional reads as the monostate Value, and the
// monostate Value clears the member.
#define OPTIONAL_FIELD(key, member) \
    {key, {[](const LayerState& s) { return opt(s.member); }, [](LayerState& s, const Value& v) { return assignOptional(s.member, v); }}}

// Writes one component of a compound property.
template <typename Member>
Accessor component(Member read, std::function<void(LayerState&, double)> write) {
    // Component keys accept only a double. Any other alternative leaves the state unchanged and
    // reports failure.
    return {[read](const LayerState& s) { return Value(read(s)); },
            [write](LayerState& s, const Value& v) {
                const double* d = std::get_if<double>(&v);
                if (d != nullptr) {
                    write(s, *d);
                }
                return d != nullptr;
            }};
}

const std::map<std::string, Accessor>& accessors() {
    // A function-local static, built once on first use and shared by every read, write and key
    // listing.
    static const std::map<std::string, Accessor> table = {
        FIELD("bounds", bounds),
        FIELD("position", position),
        FIELD("anchorPoint", anchorPoint),
        FIELD("transform", transform),
        FIELD("zPosition", zPosition),
        FIELD("opacity", opacity),
        FIELD("hidden", hidden),
        OPTIONAL_FIELD("backgroundColor", backgroundColor),
        FIELD("cornerRadius", cornerRadius),
        FIELD("continuousCorners", continuousCorners),
        OPTIONAL_FIELD("borderColor", borderColor),
        FIELD("borderWidth", borderWidth),
        FIELD("masksToBounds", masksToBounds),
        OPTIONAL_FIELD("shadowColor", shadowColor),
        FIELD("shadowOpacity", shadowOpacity),
        FIELD("shadowOffset", shadowOffset),
        FIELD("shadowRadius", shadowRadius),
        OPTIONAL_FIELD("shadowPath", shadowPath),
        {"contents", {[](const LayerState& s) { return s.contents ? Value(s.contents) : Value(); },
                      [](LayerState& s, const Value& v) {
                          // An empty Value clears the contents. Any other Value must hold the
                          // contents' exact type.
                          if (std::holds_alternative<std::monostate>(v)) {
                              s.contents.reset();
                              return true;
                          }
                          return assign(s.contents, v);
                      }}},
        OPTIONAL_FIELD("contentsTint", contentsTint),
        OPTIONAL_FIELD("path", path),
        OPTIONAL_FIELD("fillColor", fillColor),
        OPTIONAL_FIELD("strokeColor", strokeColor),
        FIELD("lineWidth", lineWidth),
        FIELD("strokeStart", strokeStart),
        FIELD("strokeEnd", strokeEnd),
        FIELD("colors", colors),
        FIELD("locations", locations),
        FIELD("startPoint", startPoint),
        FIELD("endPoint", endPoint),
        FIELD("foregroundColor", foregroundColor),
        {"bounds.size", {[](const LayerState& s) { return Value(s.bounds.size); },
                         [](LayerState& s, const Value& v) { return assign(s.bounds.size, v); }}},
        {"bounds.origin", {[](const LayerState& s) { return Value(s.bounds.origin); },
                           [](LayerState& s, const Value& v) { return assign(s.bounds.origin, v); }}},
        {"position.x", component([](const LayerState& s) { return s.position.x; }, [](LayerState& s, double d) { s.position.x = d; })},
        {"position.y", component([](const LayerState& s) { return s.position.y; }, [](LayerState& s, double d) { s.position.y = d; })},
        // Scale keys replace the scale of the transform and keep its translation.
        {"transform.scale", component([](const LayerState& s) { return s.transform.scaleX(); },
                                      [](LayerState& s, double d) {
                                          // Overwrites the whole linear part, so any rotation or
                                          // shear is dropped, but the translation is kept. Reading
                                          // this key reports only scaleX.
                                          s.transform = {d, 0, 0, d, s.transform.tx, s.transform.ty};
                                      })},
        {"transform.scale.x", component([](const LayerState& s) { return s.transform.scaleX(); },
                                        [](LayerState& s, double d) { s.transform.a = d; })},
        {"transform.scale.y", component([](const LayerState& s) { return s.transform.scaleY(); },
                                        [](LayerState& s, double d) { s.transform.d = d; })},
        {"transform.translation.x", component([](const LayerState& s) { return s.transform.tx; },
                                              [](LayerState& s, double d) { s.transform.tx = d; })},
        {"transform.translation.y", component([](const LayerState& s) { return s.transform.ty; },
                                              [](LayerState& s, double d) { s.transform.ty = d; })},
    };
    return table;
}

#undef FIELD
#undef OPTIONAL_FIELD

} // namespace

// The frame is not stored: it is the bounds mapped through toSuperlayer, so it follows position,
// anchor point and transform.
Rect LayerState::frame() const { return toSuperlayer().apply(bounds); }

AffineTransform LayerState::toSuperlayer() const {
    // Bounds point -> relative to the anchor -> transformed -> at position.
    const Point anchor{bounds.origin.x + anchorPoint.x * bounds.size.width, bounds.origin.y + anchorPoint.y * bounds.size.height};
    // With bounds (0,0,100,50), anchor (0.5,0.5), the identity transform and position (60,45), the
    // anchor is (50,25), and the bounds corner (0,0) maps to (-50,-25), then to (10,20).
    return AffineTransform::translation(-anchor.x, -anchor.y).then(transform).then(AffineTransform::translation(position.x, position.y));
}

Value LayerState::readValue(const std::string& keyPath) const {
    const auto& table = accessors();
    const auto it = table.find(keyPath);
    // An unknown key reads as the monostate Value rather than failing.
    return it == table.end() ? Value() : it->second.read(*this);
}

bool LayerState::writeValue(const std::string& keyPath, const Value& value) {
    const auto& table = accessors();
    const auto it = table.find(keyPath);
    // An unknown key and a wrong type both return false with the state untouched.
    return it != table.end() && it->second.write(*this, value);
}

Rect contentsRect(const Rect& bounds, Size image, ContentsGravity gravity) {
    // resize, or an image with no positive size, fills the bounds exactly; this also keeps the
    // divisions below from dividing by zero.
    if (gravity == ContentsGravity::resize || image.width <= 0 || image.height <= 0) {
        return bounds;
    }
    // Every gravity other than the two aspect modes keeps scale 1, so the image is drawn at its
    // own size, centred.
    double scale = 1;
    if (gravity == ContentsGravity::resizeAspect) {
        // Aspect fit uses the smaller ratio: bounds 100×50 with a 200×200 image gives min(0.5,
        // 0.25) = 0.25, so a 50×50 rect centred in the bounds.
        scale = std::min(bounds.width() / image.width, bounds.height() / image.height);
    } else if (gravity == ContentsGravity::resizeAspectFill) {
        // Aspect fill uses the larger ratio, so the image covers the bounds and can extend past
        // them.
        scale = std::max(bounds.width() / image.width, bounds.height() / image.height);
    }
    const Size shown{image.width * scale, image.height * scale};
    return {bounds.midX() - shown.width / 2, bounds.midY() - shown.height / 2, shown.width, shown.height};
}

const std::vector<std::string>& layerKeyPaths() {
    // Built once from the table, so keys come in the map's sorted order.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> out;
        for (const auto& [key, accessor] : accessors()) {
            out.push_back(key);
        }
        return out;
    }();
    return keys;
}

} // namespace quenbry::ui
