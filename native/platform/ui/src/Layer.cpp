/*
 * Layer is a node in a tree that holds model state, a raw pointer to its parent, owned sublayers
 * and an optional mask, and it reports each change to the shared Context. Changes made through
 * setValue may start an implicit animation from the on-screen value to the new model value, using
 * the current transaction's settings. editModel changes apply at once. presentation() overlays
 * running animations on a copy of the model. Parents own children through shared_ptr, and children
 * point back with raw pointers that detaching and destruction clear.
 */
#include "quenbry/ui/Layer.h"


#include <algorithm>
#include <set>
#include <stdexcept>

namespace quenbry::ui {

namespace {

// Properties that change at once: flags, names, choices.
bool animatesImplicitly(const std::string& keyPath) {
    // Keys in this set jump to their new value. Every other key path, including ones not in the
    // state table, counts as animatable.
    static const std::set<std::string> discrete = {"hidden", "masksToBounds", "continuousCorners", "contents"};
    return !discrete.contains(keyPath);
}

} // namespace

// The animation set is given a callback into changed(), so its updates reach the context like
// model edits do.
Layer::Layer(Context& context, LayerKind kind) : context_(context), animations_(context, [this] { changed(); }) {
    model_.kind = kind;
}

Layer::~Layer() {
    // Sublayers and the mask can outlive this layer through other owners, so their back pointers
    // are cleared to keep them from pointing at a destroyed parent.
    for (auto& sublayer : sublayers_) {
        sublayer->superlayer_ = nullptr;
    }
    if (mask_) {
        mask_->superlayer_ = nullptr;
    }
}

std::shared_ptr<Layer> Layer::make(Context& context, LayerKind kind) {
    return std::shared_ptr<Layer>(new Layer(context, kind));
}

std::shared_ptr<ShapeLayer> ShapeLayer::make(Context& context) {
    return std::shared_ptr<ShapeLayer>(new ShapeLayer(context, LayerKind::shape));
}

std::shared_ptr<GradientLayer> GradientLayer::make(Context& context) {
    return std::shared_ptr<GradientLayer>(new GradientLayer(context, LayerKind::gradient));
}

std::shared_ptr<TextLayer> TextLayer::make(Context& context) {
    return std::shared_ptr<TextLayer>(new TextLayer(context, LayerKind::text));
}

void Layer::changed() { context_.noteChange(); }

LayerState Layer::presentation() const {
    LayerState shown = model_;
    // Base values are read from the unmodified model, and animated values are written only into
    // the copy, so the model never sees animation output.
    animations_.evaluate([this](const std::string& key) { return model_.readValue(key); },
                         [&shown](const std::string& key, const Value& value) { shown.writeValue(key, value); });
    return shown;
}

Value Layer::presentationValue(const std::string& keyPath) const { return presentation().readValue(keyPath); }

bool Layer::setValue(const std::string& keyPath, const Value& value) {
    LayerState next = model_;
    // Writing into a copy first means an unknown key or a value of the wrong type returns false
    // with the model unchanged.
    if (!next.writeValue(keyPath, value)) {
        return false;
    }
    const Transaction* transaction = context_.current();
    // Actions are off inside a transaction that disables them and for discrete keys.
    const bool actionsOn = !(transaction && transaction->disableActions) && animatesImplicitly(keyPath);
    // A layer with no view_ animates by default. A layer attached to a view animates only inside a
    // transaction that allows implicit animation.
    const bool allowed = view_ == nullptr || (transaction && transaction->allowsImplicitAnimation);
    if (actionsOn && allowed) {
        // Starting from the presentation value lets an animation already in flight continue
        // smoothly from what is on screen.
        const Value from = presentationValue(keyPath);
        const Value to = next.readValue(keyPath);
        if (from != to) {
            // Without a transaction, the defaults are 0.25 seconds and no timing function.
            BasicAnimation action(keyPath, from, to, transaction ? transaction->duration : 0.25,
                                  transaction ? transaction->timingFunction : std::nullopt);
            model_ = std::move(next);
            animations_.add(action, keyPath);
            return true;
        }
    }
    // Equal values, discrete keys and disabled or disallowed actions all reach this immediate
    // update.
    model_ = std::move(next);
    changed();
    return true;
}

void Layer::setName(const std::string& name) {
    editModel([&name](LayerState& s) { s.name = name; });
}

void Layer::setFrame(const Rect& frame) {
    // Keeps the bounds origin, takes the frame's size, and places the position at the anchor point
    // inside the frame. Frame (10,20,100,50) with anchor (0.5,0.5) gives position (60,45).
    const Rect f = frame.standardized();
    Rect bounds = model_.bounds;
    bounds.size = f.size;
    setValue("bounds", bounds);
    setValue("position", Point{f.minX() + model_.anchorPoint.x * f.width(), f.minY() + model_.anchorPoint.y * f.height()});
}

void Layer::setBorder(std::optional<Color> color, double width) {
    setValue("borderColor", optionalValue(color));
    setValue("borderWidth", width);
}

void Layer::setShadow(std::optional<Color> color, double opacity, Size offset, double radius) {
    setValue("shadowColor", optionalValue(color));
    setValue("shadowOpacity", opacity);
    setValue("shadowOffset", offset);
    setValue("shadowRadius", radius);
}

void Layer::setContentsGravity(ContentsGravity gravity) {
    editModel([gravity](LayerState& s) { s.contentsGravity = gravity; });
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) { insertSublayer(std::move(layer), sublayers_.size()); }

void Layer::insertSublayer(std::shared_ptr<Layer> layer, std::size_t index) {
    if (!layer || layer.get() == this) {
        // A null layer or this layer itself is rejected before any tree state changes.
        throw std::invalid_argument("a layer cannot be its own sublayer");
    }
    // Detaching first also handles a layer already in this list: it is erased here, then
    // reinserted at the clamped index.
    layer->removeFromSuperlayer();
    // An index past the end clamps to the end, which is the top of the stack.
    index = std::min(index, sublayers_.size());
    layer->superlayer_ = this;
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), std::move(layer));
    changed();
}

void Layer::insertSublayerBelow(std::shared_ptr<Layer> layer, const Layer& sibling) {
    const auto it = std::find_if(sublayers_.begin(), sublayers_.end(), [&](const auto& l) { return l.get() == &sibling; });
    // When the sibling is not a sublayer, the layer goes to the bottom.
    const std::size_t index = it == sublayers_.end() ? 0 : static_cast<std::size_t>(it - sublayers_.begin());
    if (layer.get() != &sibling) {
        // If the layer already sits earlier in this list, detaching it shifts the sibling down one
        // place. For [A,L,B], inserting L below B finds index 2; after removal the list is [A,B],
        // so L goes in at 1.
        const bool before = layer && layer->superlayer_ == this &&
                            std::find(sublayers_.begin(), it, layer) != it; // removal shifts the sibling down by one
        insertSublayer(std::move(layer), before ? index - 1 : index);
    }
}

void Layer::insertSublayerAbove(std::shared_ptr<Layer> layer, const Layer& sibling) {
    const auto it = std::find_if(sublayers_.begin(), sublayers_.end(), [&](const auto& l) { return l.get() == &sibling; });
    // When the sibling is not a sublayer, the layer goes on top; otherwise it goes just after the
    // sibling.
    const std::size_t index = it == sublayers_.end() ? sublayers_.size() : static_cast<std::size_t>(it - sublayers_.begin()) + 1;
    if (layer.get() != &sibling) {
        const bool before = layer && layer->superlayer_ == this && std::find(sublayers_.begin(), it, layer) != it;
        insertSublayer(std::move(layer), before ? index - 1 : index);
    }
}

void Layer::removeFromSuperlayer() {
    Layer* parent = superlayer_;
    if (parent == nullptr) {
        return;
    }
    superlayer_ = nullptr;
    // A mask is detached by clearing its parent's mask slot, not by searching the sublayer list.
    if (parent->mask_.get() == this) {
        parent->mask_.reset();
    } else {
        std::erase_if(parent->sublayers_, [this](const auto& l) { return l.get() == this; });
    }
    // The former parent reports the change, because its contents changed.
    parent->changed();
}

void Layer::setMask(std::shared_ptr<Layer> mask) {
    if (mask_) {
        // The old mask is released without calling changed(); the single changed() at the end
        // covers both steps.
        mask_->superlayer_ = nullptr;
    }
    if (mask) {
        // The new mask leaves any previous parent, whether it was a sublayer or a mask there,
        // before it is attached here.
        mask->removeFromSuperlayer();
        mask->superlayer_ = this;
    }
    mask_ = std::move(mask);
    changed();
}

void Layer::addAnimation(const Animation& animation, const std::string& key) { animations_.add(animation, key); }

AffineTransform Layer::toRoot() const {
    AffineTransform t;
    // Walks up to the root, appending each layer's map into its parent. The root's own transform
    // is never applied, so results are in the root's bounds space.
    for (const Layer* l = this; l->superlayer_ != nullptr; l = l->superlayer_) {
        t = t.then(l->model_.toSuperlayer());
    }
    return t;
}

Point Layer::convert(Point p, const Layer* other) const {
    const Point inRoot = toRoot().apply(p);
    // A null target means the result is left in root coordinates.
    return other ? other->toRoot().inverted().apply(inRoot) : inRoot;
}

// Edits made here bypass setValue, so they never animate and are never rejected. They always
// report a change.
void Layer::editModel(const std::function<void(LayerState&)>& edit) {
    edit(model_);
    changed();
}

void ShapeLayer::setFillRule(FillRule rule) {
    editModel([rule](LayerState& s) { s.fillRule = rule; });
}

void ShapeLayer::setLineCap(LineCap cap) {
    editModel([cap](LayerState& s) { s.lineCap = cap; });
}

void TextLayer::setText(const std::string& text) {
    editModel([&text](LayerState& s) { s.text = text; });
}

void TextLayer::setFont(const Font& font) {
    editModel([&font](LayerState& s) { s.font = font; });
}

void TextLayer::setAlignment(TextAlignment alignment) {
    editModel([alignment](LayerState& s) { s.alignment = alignment; });
}

void TextLayer::setLineBreak(LineBreak mode, bool wrapped, int maximumNumberOfLines) {
    editModel([&](LayerState& s) {
        s.lineBreak = mode;
        s.wrapped = wrapped;
        s.maximumNumberOfLines = maximumNumberOfLines;
    });
}

TextLayout TextLayer::layout() const { return layoutTextLayer(context().fontMetrics(), model()); }

TextLayout layoutTextLayer(const FontMetrics& metrics, const LayerState& state) {
    // Unwrapped text is one line: truncated when the mode says so, else clipped.
    const bool wraps = state.lineBreak == LineBreak::wordWrap || state.lineBreak == LineBreak::charWrap;
    TextLayoutOptions options;
    options.maxWidth = state.bounds.width();
    // A wrapping mode on unwrapped text becomes clip; truncating modes pass through unchanged.
    options.lineBreak = !state.wrapped && wraps ? LineBreak::clip : state.lineBreak;
    // Unwrapped text is limited to one line, whatever maximumNumberOfLines holds.
    options.maximumNumberOfLines = state.wrapped ? state.maximumNumberOfLines : 1;
    return layoutText(metrics, state.text, state.font, options);
}

} // namespace quenbry::ui
