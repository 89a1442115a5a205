#pragma once

#include "quenbry/ui/View.h"

#include <functional>
#include <string>

namespace quenbry::ui {

// A non-editable text: wraps or truncates in its bounds, at most N lines.
// Its intrinsic size is the text's (wrapped at preferredMaxLayoutWidth when
// that is set and the label wraps).
class Label : public View {
public:
    static std::shared_ptr<Label> make(Context& context, const std::string& text = {});

    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    void setFont(const Font& font);
    const Font& font() const { return font_; }
    void setTextColor(const Color& color);
    void setAlignment(TextAlignment alignment);
    // Wrapping labels break lines in their width; others keep one line.
    void setLineBreak(LineBreak mode, bool wraps, int maximumNumberOfLines = 0);
    void setPreferredMaxLayoutWidth(double width);

    Size intrinsicContentSize() const override;
    // The lines as shown in the current bounds.
    TextLayout textLayout() const;
    TextLayer& textLayer() const { return *textLayer_; }
    void layout() override;

protected:
    Label(Context& context, const std::string& text);

private:
    void apply();

    std::string text_;
    Font font_ = Font::system(13);
    LineBreak lineBreak_ = LineBreak::truncateTail;
    bool wraps_ = false;
    int maximumNumberOfLines_ = 1;
    double preferredMaxLayoutWidth_ = 0;
    std::shared_ptr<TextLayer> textLayer_;
};

enum class ImageScaling { proportionallyUpOrDown, proportionallyDown, axesIndependently, none };

// Shows an image in its bounds; template images take the tint colour.
class ImageView : public View {
public:
    static std::shared_ptr<ImageView> make(Context& context, ImageRef image = nullptr);

    const ImageRef& image() const { return image_; }
    void setImage(ImageRef image);
    void setImageScaling(ImageScaling scaling);
    void setContentTintColor(std::optional<Color> tint);
    Size intrinsicContentSize() const override;
    // Where the image is drawn, in the view's bounds.
    Rect imageRect() const;

protected:
    ImageView(Context& context, ImageRef image);

private:
    void apply();
    ImageRef image_;
    ImageScaling scaling_ = ImageScaling::proportionallyUpOrDown;
};

// A clipping view over a larger document view; the scroll wheel and
// scrollTo move the visible part, kept inside the document.
class ScrollView : public View {
public:
    static std::shared_ptr<ScrollView> make(Context& context, const Rect& frame);

    void setDocumentView(std::shared_ptr<View> document);
    const std::shared_ptr<View>& documentView() const { return document_; }
    View& clipView() const { return *clip_; }
    // The visible rectangle in document coordinates.
    Rect documentVisibleRect() const;
    // Puts document point `origin` at the bottom-left of the visible part.
    void scrollTo(Point origin);
    void scrollWheel(const MouseEvent& e) override;
    void layout() override;

protected:
    ScrollView(Context& context, const Rect& frame);

private:
    std::shared_ptr<View> clip_;
    std::shared_ptr<View> document_;
};

// An editable single-line text with a placeholder shown while it is empty.
// Clicking it makes it first responder (and its panel key, when the panel
// may become key); typed characters are inserted, backspace (key code 51)
// deletes, return (36) submits.
class TextField : public View {
public:
    static std::shared_ptr<TextField> make(Context& context, const Rect& frame);

    const std::string& stringValue() const { return value_; }
    void setStringValue(const std::string& value);
    void setPlaceholder(const std::string& placeholder);
    const std::string& placeholder() const { return placeholder_; }
    void setFont(const Font& font);
    void setTextColor(const Color& color) { textColor_ = color; apply(); }
    void setPlaceholderColor(const Color& color) { placeholderColor_ = color; apply(); }
    void setEditable(bool editable) { editable_ = editable; }
    bool isEditable() const { return editable_; }
    // True while the placeholder is what shows.
    bool showsPlaceholder() const { return value_.empty(); }

    std::function<void(const std::string&)> onChange;
    std::function<void(const std::string&)> onSubmit;

    bool acceptsFirstResponder() const override { return editable_; }
    bool needsPanelToBecomeKey() const override { return editable_; }
    void mouseDown(const MouseEvent& e) override;
    bool keyDown(const platform::InputEvent& e) override;
    void layout() override;
    TextLayer& textLayer() const { return *textLayer_; }

protected:
    TextField(Context& context, const Rect& frame);

private:
    void apply();

    std::string value_;
    std::string placeholder_;
    Font font_ = Font::system(13);
    Color textColor_ = Color::black();
    Color placeholderColor_ = Color::white(0.5);
    bool editable_ = true;
    std::shared_ptr<TextLayer> textLayer_;
};

} // namespace quenbry::ui
