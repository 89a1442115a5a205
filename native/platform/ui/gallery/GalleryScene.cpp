/*
 * Builds the gallery's three demo windows (a waveform pill, a card of controls and a panel of
 * shape layers), each on a named status-level panel. Layer properties are set inside
 * withoutActions blocks, and animations are added to the pill bars and the shapes group after
 * those blocks. makeGallery places the windows, orders them front and reports the region that
 * encloses them.
 */
#include "GalleryScene.h"

#include "quenbry/ui/Controls.h"
#include "quenbry/ui/Symbols.h"

#include <cmath>

namespace quenbry::ui::gallery {

namespace {

const Color kAccent = Color::rgb255(20, 160, 150);
const Color kAccentDeep = Color::rgb255(24, 92, 170);
const Color kInk = Color::rgb255(28, 30, 36);

// Every gallery window is made here, and GalleryMain uses the name set here in its output file
// names.
std::shared_ptr<Window> panel(WindowServer& server, const Rect& frame, const std::string& name) {
    auto window = Window::make(server, frame);
    window->setName(name);
    window->setLevel(level::kStatus);
    return window;
}

// A small SVG of our own: a rounded badge with a check mark.
const char* kBadgeSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40" viewBox="0 0 40 40">
  <rect x="2" y="2" width="36" height="36" rx="10" fill="#F2B233"/>
  <path d="M11 21 L17 27 L29 13" fill="none" stroke="#FFFFFF" stroke-width="4" stroke-linecap="round" stroke-linejoin="round"/>
</svg>)";

} // namespace

WaveformPill makeWaveformPill(WindowServer& server, Point origin) {
    Context& ctx = server.context();
    constexpr double kMargin = 12;
    // The pill sits 12 points in from every edge of a 224 by 68 window.
    const Rect pillRect{kMargin, kMargin, 200, 44};
    WaveformPill pill;
    pill.window = panel(server, {origin.x, origin.y, 200 + 2 * kMargin, 44 + 2 * kMargin}, "pill");
    View& content = *pill.window->contentView();
    ctx.withoutActions([&] {
        auto chrome = Layer::make(ctx);
        chrome->setFrame(pillRect);
        chrome->setShadow(Color::black(), 0.35, {0, -2}, 8);
        // A radius of 22, half the 44-point height, gives fully round ends; the shadow path
        // repeats that same shape.
        chrome->setShadowPath(Path::roundedRect({0, 0, 200, 44}, 22, true));
        content.layer().addSublayer(chrome);

        auto fill = GradientLayer::make(ctx);
        fill->setFrame({0, 0, 200, 44});
        fill->setColors({kAccent, kAccentDeep});
        fill->setStartPoint({0, 0.5});
        fill->setEndPoint({1, 0.5});
        fill->setCornerRadius(22);
        fill->setContinuousCorners(true);
        fill->setMasksToBounds(true);
        chrome->addSublayer(fill);

        auto ring = ShapeLayer::make(ctx);
        ring->setFrame({0, 0, 200, 44});
        // Inset by 1 with a line width of 2, the centred stroke runs from the edge to 2 points
        // inward, and radius 21 keeps it concentric with the 22-radius fill.
        ring->setPath(Path::roundedRect(Rect(1, 1, 198, 42), 21, true));
        ring->setFillColor(std::nullopt);
        ring->setStrokeColor(Color::white(1, 0.6));
        ring->setLineWidth(2);
        chrome->addSublayer(ring);

        // Forty bars at a 4-point pitch put their centres at x 22 through 178, leaving 22 points
        // on each side of the 200-point pill; y 22 centres them vertically.
        for (int i = 0; i < 40; ++i) {
            auto bar = Layer::make(ctx);
            bar->setBounds({0, 0, 2.5, 24});
            bar->setPosition({22 + i * 4.0, 22});
            bar->setCornerRadius(1.25);
            bar->setBackgroundColor(Color::white(1, 0.95));
            chrome->addSublayer(bar);
            pill.bars.push_back(bar);
        }
    });
    for (std::size_t i = 0; i < pill.bars.size(); ++i) {
        // The per-bar numbers vary with |sin(0.7 i)| and i % 7. For example, bar 0 gets 0.4 and
        // 0.35, and bar 2 gets about 0.99 and 0.39, so neighbouring bars differ.
        BasicAnimation level("transform.scale.y", 0.15, 0.4 + 0.6 * std::abs(std::sin(static_cast<double>(i) * 0.7)),
                             0.35 + 0.02 * static_cast<double>(i % 7), TimingFunction::easeInEaseOut());
        level.autoreverses = true;
        level.repeatCount = kRepeatForever;
        // Each bar's begin time lies 0.05 s further in the past than the one before (bar 10 by 0.5
        // s), so the bars start out of step.
        level.beginTime = ctx.mediaTime() - 0.05 * static_cast<double>(i);
        pill.bars[i]->addAnimation(level, "level");
    }
    return pill;
}

std::shared_ptr<Window> makeCard(WindowServer& server, Point origin) {
    Context& ctx = server.context();
    auto window = panel(server, {origin.x, origin.y, 320, 200}, "card");
    View& content = *window->contentView();
    // The card is inset 12 points on each side: 12 + 296 + 12 = 320 and 12 + 176 + 12 = 200.
    auto card = View::make(ctx, {12, 12, 296, 176});
    content.addSubview(card);
    ctx.withoutActions([&] {
        Layer& l = card->layer();
        l.setBackgroundColor(Color::white(0.99));
        l.setCornerRadius(16);
        l.setContinuousCorners(true);
        l.setBorder(Color::white(0, 0.12), 1);
        l.setShadow(Color::black(), 0.25, {0, -3}, 10);
        // The shadow path repeats the card layer's 16-point continuous rounded rect.
        l.setShadowPath(Path::roundedRect({0, 0, 296, 176}, 16, true));
    });

    auto title = Label::make(ctx, "Paste didn't land");
    title->setFont(Font::system(13, FontWeight::semibold));
    title->setTextColor(kInk);
    title->setFrame({18, 140, 260, 20});
    card->addSubview(title);

    auto body = Label::make(ctx, "Copy the text below and paste it where you were typing. It stays here until you close it.");
    body->setFont(Font::system(11));
    body->setTextColor(Color::white(0.35));
    body->setLineBreak(LineBreak::truncateTail, true, 2);
    body->setFrame({18, 100, 260, 34});
    card->addSubview(body);

    auto field = TextField::make(ctx, {18, 62, 260, 26});
    field->setPlaceholder("Tell us what went wrong");
    field->setFont(Font::system(12));
    field->setPlaceholderColor(Color::white(0.55));
    ctx.withoutActions([&] {
        field->layer().setBackgroundColor(Color::white(0.94));
        field->layer().setCornerRadius(7);
        field->layer().setContinuousCorners(true);
    });
    card->addSubview(field);

    double x = 18;
    // Eight icons at a 30-point pitch from x 18 end at 250, inside the 296-point card. Names
    // starting with "star" get the gold tint, and the rest get the accent.
    for (const char* name : {"xmark", "chevron.down", "chevron.left", "square.on.square", "hand.thumbsup", "hand.thumbsdown.fill",
                             "star", "star.fill"}) {
        auto icon = ImageView::make(ctx, systemSymbol(name, 18));
        icon->setFrame({x, 22, 22, 22});
        icon->setContentTintColor(std::string(name).starts_with("star") ? Color::rgb255(230, 160, 30) : kAccent);
        card->addSubview(icon);
        x += 30;
    }
    return window;
}

std::shared_ptr<Window> makeShapes(WindowServer& server, Point origin) {
    Context& ctx = server.context();
    auto window = panel(server, {origin.x, origin.y, 240, 140}, "shapes");
    View& content = *window->contentView();
    // All the shapes hang under one group layer, so the two animations below act on all of them at
    // once.
    std::shared_ptr<Layer> group;
    ctx.withoutActions([&] {
        group = Layer::make(ctx);
        group->setFrame({0, 0, 240, 140});
        content.layer().addSublayer(group);

        auto diagonal = GradientLayer::make(ctx);
        diagonal->setFrame({10, 10, 220, 120});
        diagonal->setColors({Color::rgb255(250, 246, 238), Color::rgb255(226, 236, 250)});
        diagonal->setStartPoint({0, 1});
        diagonal->setEndPoint({1, 0});
        diagonal->setCornerRadius(12);
        diagonal->setBorder(Color::white(0, 0.1), 1);
        group->addSublayer(diagonal);

        auto ring = ShapeLayer::make(ctx);
        ring->setFrame({24, 40, 60, 60});
        // The inner ellipse is centred (14 + 32 + 14 = 60), and the even-odd rule turns it into a
        // hole, which makes a ring.
        Path donut = Path::ellipse({0, 0, 60, 60});
        donut.append(Path::ellipse({14, 14, 32, 32}));
        ring->setPath(donut);
        ring->setFillRule(FillRule::evenOdd);
        ring->setFillColor(kAccent);
        ring->setShadow(Color::black(), 0.3, {0, -2}, 4);
        group->addSublayer(ring);

        auto arc = ShapeLayer::make(ctx);
        arc->setFrame({100, 40, 60, 60});
        // An inset of 4 with line width 6 keeps the 3-point half stroke inside the 60-point frame;
        // stroke end 0.7 draws only part of the circle.
        arc->setPath(Path::ellipse({4, 4, 52, 52}));
        arc->setFillColor(std::nullopt);
        arc->setStrokeColor(Color::rgb255(230, 90, 80));
        arc->setLineWidth(6);
        arc->setLineCap(LineCap::round);
        arc->setStrokeEnd(0.7);
        group->addSublayer(arc);

        auto badge = Layer::make(ctx);
        badge->setFrame({176, 50, 40, 40});
        badge->setContents(Image::svg(kBadgeSvg, {40, 40}));
        badge->setContentsGravity(ContentsGravity::resizeAspect);
        group->addSublayer(badge);

        auto caption = TextLayer::make(ctx);
        caption->setFrame({20, 14, 200, 16});
        caption->setText("shape, gradient, image, text");
        caption->setFont(Font::system(11, FontWeight::medium));
        caption->setForegroundColor(kInk);
        caption->setAlignment(TextAlignment::center);
        group->addSublayer(caption);
    });
    // Scale and opacity share the 0.3 value and the same timing curve, so they move together.
    BasicAnimation appear("transform.scale", 0.9, 1.0, 0.3, TimingFunction(0.16, 1, 0.3, 1));
    group->addAnimation(appear, "appear");
    BasicAnimation fade("opacity", 0.0, 1.0, 0.3, TimingFunction(0.16, 1, 0.3, 1));
    group->addAnimation(fade, "fade");
    return window;
}

Gallery makeGallery(WindowServer& server) {
    Gallery g;
    g.pill = makeWaveformPill(server, {20, 240});
    g.card = makeCard(server, {270, 20});
    g.shapes = makeShapes(server, {20, 60});
    // Windows are ordered front only after all three are built, in the order pill, card, shapes.
    for (const auto& w : {g.pill.window, g.card, g.shapes}) {
        w->orderFront();
    }
    // The region encloses every window: the card reaches x 590 and the pill reaches y 308, leaving
    // margins of 20 and 12.
    g.region = {0, 0, 610, 320};
    return g;
}

} // namespace quenbry::ui::gallery
