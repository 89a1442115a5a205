#pragma once

#include "quenbry/ui/AnimationSet.h"
#include "quenbry/ui/Context.h"
#include "quenbry/ui/LayerState.h"

#include <memory>
#include <string>
#include <vector>

namespace quenbry::ui {

class View;

// A retained drawing node: model properties, an ordered list of sublayers,
// an optional mask layer, and animations by key. Changing a property of a
// layer that backs no view animates it implicitly (from its presented value,
// with the open transaction's duration and curve) unless actions are
// disabled; a layer that backs a view animates implicitly only inside an
// animation group that allows it.
class Layer : public std::enable_shared_from_this<Layer> {
public:
    static std::shared_ptr<Layer> make(Context& context, LayerKind kind = LayerKind::plain);
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    Context& context() const { return context_; }
    const LayerState& model() const { return model_; }
    // The properties as shown now: the model with every animation applied.
    LayerState presentation() const;
    Value presentationValue(const std::string& keyPath) const;

    // Sets one property by key path (see LayerState::writeValue), with the
    // implicit action rule above. False for an unknown key path.
    bool setValue(const std::string& keyPath, const Value& value);

    // Typed setters (all go through setValue).
    void setName(const std::string& name);
    void setBounds(const Rect& bounds) { setValue("bounds", bounds); }
    void setPosition(Point position) { setValue("position", position); }
    void setAnchorPoint(Point anchor) { setValue("anchorPoint", anchor); }
    // Sets bounds size and position so that the untransformed frame is `frame`.
    void setFrame(const Rect& frame);
    Rect frame() const { return model_.frame(); }
    void setTransform(const AffineTransform& t) { setValue("transform", t); }
    void setOpacity(double opacity) { setValue("opacity", opacity); }
    void setHidden(bool hidden) { setValue("hidden", hidden); }
    void setBackgroundColor(std::optional<Color> color) { setValue("backgroundColor", optionalValue(color)); }
    void setCornerRadius(double radius) { setValue("cornerRadius", radius); }
    void setContinuousCorners(bool continuous) { setValue("continuousCorners", continuous); }
    void setBorder(std::optional<Color> color, double width);
    void setMasksToBounds(bool masks) { setValue("masksToBounds", masks); }
    void setShadow(std::optional<Color> color, double opacity, Size offset, double radius);
    void setShadowOpacity(double opacity) { setValue("shadowOpacity", opacity); }
    void setShadowPath(std::optional<Path> path) { setValue("shadowPath", optionalValue(path)); }
    void setContents(ImageRef image) { setValue("contents", image ? Value(image) : Value()); }
    void setContentsGravity(ContentsGravity gravity);
    void setContentsTint(std::optional<Color> tint) { setValue("contentsTint", optionalValue(tint)); }

    // Sublayers, back to front.
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    Layer* superlayer() const { return superlayer_; }
    void addSublayer(std::shared_ptr<Layer> layer);
    void insertSublayer(std::shared_ptr<Layer> layer, std::size_t index);
    void insertSublayerBelow(std::shared_ptr<Layer> layer, const Layer& sibling);
    void insertSublayerAbove(std::shared_ptr<Layer> layer, const Layer& sibling);
    void removeFromSuperlayer();
    // Masks this layer by the alpha of `mask` (in this layer's coordinates).
    void setMask(std::shared_ptr<Layer> mask);
    const std::shared_ptr<Layer>& mask() const { return mask_; }

    // Animations (Animation is copied; beginTime 0 means now).
    void addAnimation(const Animation& animation, const std::string& key);
    void removeAnimation(const std::string& key) { animations_.remove(key); }
    void removeAllAnimations() { animations_.removeAll(); }
    const Animation* animation(const std::string& key) const { return animations_.find(key); }
    std::vector<std::string> animationKeys() const { return animations_.keys(); }
    bool hasAnimations() const { return !animations_.empty(); }

    // The view this layer backs, or null.
    View* owningView() const { return view_; }
    void setOwningView(View* view) { view_ = view; }

    // Maps a point of this layer (model geometry) to `other`'s coordinates
    // when both are in one tree; into the root's coordinates when other is null.
    Point convert(Point p, const Layer* other) const;

protected:
    Layer(Context& context, LayerKind kind);

    // Changes properties that never animate (names, modes, text).
    void editModel(const std::function<void(LayerState&)>& edit);

    template <typename T>
    static Value optionalValue(const std::optional<T>& v) {
        return v ? Value(*v) : Value();
    }

private:
    void changed();
    AffineTransform toRoot() const;

    Context& context_;
    LayerState model_;
    std::vector<std::shared_ptr<Layer>> sublayers_;
    Layer* superlayer_ = nullptr;
    std::shared_ptr<Layer> mask_;
    View* view_ = nullptr;
    AnimationSet animations_;
};

class ShapeLayer final : public Layer {
public:
    static std::shared_ptr<ShapeLayer> make(Context& context);
    void setPath(std::optional<Path> path) { setValue("path", optionalValue(path)); }
    void setFillColor(std::optional<Color> color) { setValue("fillColor", optionalValue(color)); }
    void setStrokeColor(std::optional<Color> color) { setValue("strokeColor", optionalValue(color)); }
    void setLineWidth(double width) { setValue("lineWidth", width); }
    void setFillRule(FillRule rule);
    void setLineCap(LineCap cap);
    void setStrokeEnd(double end) { setValue("strokeEnd", end); }
    void setStrokeStart(double start) { setValue("strokeStart", start); }

private:
    using Layer::Layer;
};

class GradientLayer final : public Layer {
public:
    static std::shared_ptr<GradientLayer> make(Context& context);
    void setColors(std::vector<Color> colors) { setValue("colors", std::move(colors)); }
    void setLocations(std::vector<double> locations) { setValue("locations", std::move(locations)); }
    void setStartPoint(Point p) { setValue("startPoint", p); }
    void setEndPoint(Point p) { setValue("endPoint", p); }

private:
    using Layer::Layer;
};

class TextLayer final : public Layer {
public:
    static std::shared_ptr<TextLayer> make(Context& context);
    void setText(const std::string& text);
    void setFont(const Font& font);
    void setForegroundColor(const Color& color) { setValue("foregroundColor", color); }
    void setAlignment(TextAlignment alignment);
    void setLineBreak(LineBreak mode, bool wrapped, int maximumNumberOfLines);
    // Lines as they are drawn in the current bounds, with the context's metrics.
    TextLayout layout() const;

private:
    using Layer::Layer;
};

// Layout of a text layer's state in its bounds, shared with the renderer.
TextLayout layoutTextLayer(const FontMetrics& metrics, const LayerState& state);

} // namespace quenbry::ui
