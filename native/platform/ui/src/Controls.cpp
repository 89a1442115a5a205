/*
 * Implements simple controls on top of View layers: a text label, an image view, a scroll view and
 * an editable one-line text field. Each control keeps its own settings and pushes them to its
 * layers in an apply method that its setters call. The label and the text field host a TextLayer
 * anchored at its top-left corner, while the image view sets contents on its own layer. Most layer
 * updates run inside withoutActions, so they take effect without implicit animation. The scroll
 * view clips a document view inside an inner view and scrolls by moving that inner view's bounds
 * origin, clamped to the document size.
 */
#include "quenbry/ui/Controls.h"

#include "quenbry/text/Utf8.h"
#include "quenbry/ui/Window.h"

#include <algorithm>

namespace quenbry::ui {

namespace {

std::shared_ptr<TextLayer> makeTextLayer(Context& context) {
    auto layer = TextLayer::make(context);
    // With the anchor at the top-left, setFrame places the text's top-left corner at the frame's
    // origin.
    context.withoutActions([&] { layer->setAnchorPoint({0, 0}); });
    return layer;
}

// Key codes matched against InputEvent::keyCode in TextField::keyDown.
constexpr std::uint16_t kReturnKey = 36;
constexpr std::uint16_t kEnterKey = 76;
constexpr std::uint16_t kDeleteKey = 51;

} // namespace

// Label

Label::Label(Context& context, const std::string& text) : View(context, {}), text_(text), textLayer_(makeTextLayer(context)) {
    layer().addSublayer(textLayer_);
    context.withoutActions([&] { textLayer_->setForegroundColor(Color::black()); });
    // Pushes the initial text and the default font and line settings to the layer.
    apply();
}

std::shared_ptr<Label> Label::make(Context& context, const std::string& text) { return makeView<Label>(context, text); }

void Label::setText(const std::string& text) {
    text_ = text;
    apply();
}

void Label::setFont(const Font& font) {
    font_ = font;
    apply();
}

void Label::setTextColor(const Color& color) {
    context().withoutActions([&] { textLayer_->setForegroundColor(color); });
}

// Passed straight to the layer and not stored, so apply does not reset it.
void Label::setAlignment(TextAlignment alignment) { textLayer_->setAlignment(alignment); }

void Label::setLineBreak(LineBreak mode, bool wraps, int maximumNumberOfLines) {
    lineBreak_ = mode;
    wraps_ = wraps;
    maximumNumberOfLines_ = maximumNumberOfLines;
    apply();
}

// Only stored; it is read by intrinsicContentSize and does not trigger layout.
void Label::setPreferredMaxLayoutWidth(double width) { preferredMaxLayoutWidth_ = width; }

void Label::apply() {
    textLayer_->setText(text_);
    textLayer_->setFont(font_);
    // A label that does not wrap is limited to one line, whatever maximum was set.
    textLayer_->setLineBreak(lineBreak_, wraps_, wraps_ ? maximumNumberOfLines_ : 1);
    setNeedsLayout();
}

void Label::layout() {
    context().withoutActions([&] { textLayer_->setFrame(bounds()); });
}

Size Label::intrinsicContentSize() const {
    TextLayoutOptions options;
    // Without wrapping, maxWidth is 0 and the text is measured as one clipped line.
    options.maxWidth = wraps_ ? preferredMaxLayoutWidth_ : 0;
    options.lineBreak = wraps_ ? lineBreak_ : LineBreak::clip;
    options.maximumNumberOfLines = wraps_ ? maximumNumberOfLines_ : 1;
    return layoutText(context().fontMetrics(), text_, font_, options).size;
}

TextLayout Label::textLayout() const {
    LayerState state = textLayer_->model();
    // Measured as the layer would draw it, at the view's current size with origin zero.
    state.bounds = {{0, 0}, frame().size};
    return layoutTextLayer(context().fontMetrics(), state);
}

// ImageView

ImageView::ImageView(Context& context, ImageRef image) : View(context, {}), image_(std::move(image)) { apply(); }

std::shared_ptr<ImageView> ImageView::make(Context& context, ImageRef image) {
    return makeView<ImageView>(context, std::move(image));
}

void ImageView::setImage(ImageRef image) {
    image_ = std::move(image);
    apply();
}

void ImageView::setImageScaling(ImageScaling scaling) {
    scaling_ = scaling;
    apply();
}

void ImageView::setContentTintColor(std::optional<Color> tint) {
    context().withoutActions([&] { layer().setContentsTint(tint); });
}

void ImageView::apply() {
    ContentsGravity gravity = ContentsGravity::resizeAspect;
    switch (scaling_) {
    case ImageScaling::proportionallyUpOrDown: gravity = ContentsGravity::resizeAspect; break;
    case ImageScaling::axesIndependently: gravity = ContentsGravity::resize; break;
    case ImageScaling::none: gravity = ContentsGravity::center; break;
    case ImageScaling::proportionallyDown: {
        // Shrinks only when the image is larger than the frame on some axis; example: a 40x40
        // image in a 32x32 frame scales down, while a 20x20 one stays centred at its own size.
        const bool larger = image_ && (image_->size().width > frame().width() || image_->size().height > frame().height());
        gravity = larger ? ContentsGravity::resizeAspect : ContentsGravity::center;
        break;
    }
    }
    layer().setContentsGravity(gravity);
    context().withoutActions([&] { layer().setContents(image_); });
}

Size ImageView::intrinsicContentSize() const {
    // With no image, neither dimension has an intrinsic size.
    return image_ ? image_->size() : Size{kNoIntrinsicMetric, kNoIntrinsicMetric};
}

Rect ImageView::imageRect() const {
    // The rect where the image is drawn under the layer's gravity; empty when there is no image.
    return image_ ? contentsRect(bounds(), image_->size(), layer().model().contentsGravity) : Rect{};
}

// ScrollView

ScrollView::ScrollView(Context& context, const Rect& frame) : View(context, frame), clip_(View::make(context)) {
    // The clip view hides any part of the document outside the visible area.
    context.withoutActions([&] { clip_->layer().setMasksToBounds(true); });
    addSubview(clip_);
}

std::shared_ptr<ScrollView> ScrollView::make(Context& context, const Rect& frame) { return makeView<ScrollView>(context, frame); }

void ScrollView::setDocumentView(std::shared_ptr<View> document) {
    if (document_) {
        document_->removeFromSuperview();
    }
    document_ = std::move(document);
    if (document_) {
        clip_->addSubview(document_);
    }
    setNeedsLayout();
}

void ScrollView::layout() {
    clip_->setFrame({{0, 0}, frame().size});
    scrollTo(documentVisibleRect().origin); // re-clamp for the new size
}

Rect ScrollView::documentVisibleRect() const {
    const Rect clip = clip_->bounds();
    const Point docOrigin = document_ ? document_->frame().origin : Point{};
    // Example: clip origin (0, 120) over a document at (0, 0) means the document is visible from y
    // 120 down.
    return {clip.origin - docOrigin, clip.size};
}

void ScrollView::scrollTo(Point origin) {
    const Size doc = document_ ? document_->frame().size : Size{};
    const Size visible = clip_->frame().size;
    // Example: a document 500 tall in a 200-tall view allows y from 0 to 300; a shorter document
    // pins y at 0.
    const double x = std::clamp(origin.x, 0.0, std::max(0.0, doc.width - visible.width));
    const double y = std::clamp(origin.y, 0.0, std::max(0.0, doc.height - visible.height));
    const Point docOrigin = document_ ? document_->frame().origin : Point{};
    clip_->setBoundsOrigin(Point{x, y} + docOrigin);
}

void ScrollView::scrollWheel(const MouseEvent& e) {
    // Line deltas scroll ten points a line; positive y shows higher content.
    const auto& ev = e.event;
    // Precise deltas are points already; line deltas are scaled by ten.
    const double dx = ev.hasPreciseScrollingDeltas ? ev.scrollingDeltaX : ev.deltaX * 10;
    const double dy = ev.hasPreciseScrollingDeltas ? ev.scrollingDeltaY : ev.deltaY * 10;
    const Point origin = documentVisibleRect().origin;
    scrollTo({origin.x - dx, origin.y + dy});
}

// TextField

TextField::TextField(Context& context, const Rect& frame) : View(context, frame), textLayer_(makeTextLayer(context)) {
    layer().addSublayer(textLayer_);
    apply();
}

std::shared_ptr<TextField> TextField::make(Context& context, const Rect& frame) { return makeView<TextField>(context, frame); }

void TextField::setStringValue(const std::string& value) {
    value_ = value;
    apply();
}

void TextField::setPlaceholder(const std::string& placeholder) {
    placeholder_ = placeholder;
    apply();
}

void TextField::setFont(const Font& font) {
    font_ = font;
    apply();
    setNeedsLayout();
}

void TextField::apply() {
    // An empty value shows the placeholder, drawn in the placeholder colour.
    textLayer_->setText(value_.empty() ? placeholder_ : value_);
    textLayer_->setFont(font_);
    textLayer_->setLineBreak(LineBreak::clip, false, 1);
    context().withoutActions([&] { textLayer_->setForegroundColor(value_.empty() ? placeholderColor_ : textColor_); });
}

void TextField::layout() {
    // One line, inset from the sides and centred vertically.
    constexpr double kInset = 6;
    const double line = context().fontMetrics().lineMetrics(font_).lineHeight();
    const Rect b = bounds();
    // Example: bounds 100 by 30 with a 16-point line give the frame x 6, y 15 - 8 = 7, width 88,
    // height 16.
    context().withoutActions([&] { textLayer_->setFrame({b.minX() + kInset, b.midY() - line / 2, std::max(0.0, b.width() - 2 * kInset), line}); });
}

void TextField::mouseDown(const MouseEvent&) {
    // Handled: the window made this field first responder (and key when the
    // panel may become key); the click does not go further.
}

bool TextField::keyDown(const platform::InputEvent& e) {
    // A field that is not editable leaves every key to View.
    if (!editable_) {
        return View::keyDown(e);
    }
    const std::uint64_t commandLike = platform::eventflags::kCommand | platform::eventflags::kControl;
    // Deletes the last code point, not the last byte, so multi-byte UTF-8 characters are never
    // split.
    if (e.keyCode == kDeleteKey) {
        if (!value_.empty()) {
            const std::size_t chars = text::utf8::codePointCount(value_);
            value_ = std::string(text::utf8::prefixCodePoints(value_, chars - 1));
            apply();
            if (onChange) {
                onChange(value_);
            }
        }
        // Consumed even when the value is already empty.
        return true;
    }
    if (e.keyCode == kReturnKey || e.keyCode == kEnterKey) {
        if (onSubmit) {
            onSubmit(value_);
        }
        return true;
    }
    // Command or Control chords, and keys without characters, go to View unchanged.
    if ((e.flags & commandLike) != 0 || e.characters.empty()) {
        return View::keyDown(e);
    }
    // The typed characters are appended as given, always at the end of the value.
    value_ += e.characters;
    apply();
    if (onChange) {
        onChange(value_);
    }
    return true;
}

} // namespace quenbry::ui
