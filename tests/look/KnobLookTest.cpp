/*
 * Draws knobs, sliders, menu entries and buttons with KnobLook and MenuLook straight into blank
 * images and reads single pixels back. No window is opened: the tests call the look's drawing
 * methods themselves and pass the position or state to be shown. What a slider is comes from the
 * slider, by its name, "sens" or "trim", or by its "bipolar" and "fill" properties. The images
 * start transparent, so an alpha of 0 means nothing was drawn there. The expected colours are the
 * light theme's, for looks made with nullptr.
 */
#include "look/KnobLook.h"
#include "look/MenuLook.h"

#include "editor/PluginEditor.h"
#include "harness/Artifacts.h"
#include "harness/Pixels.h"
#include "look/SpacedTextProbe.h"

#include <gtest/gtest.h>

namespace
{
    // Angles run clockwise from straight up. 1.25 pi is 225 degrees, at the lower left.
    constexpr float start = 1.25f * juce::MathConstants<float>::pi;
    // 2.75 pi is 495 degrees, at the lower right, one turn on so that the range keeps rising. The
    // sweep is 270 degrees, its middle at 2 pi points straight up, and 90 degrees stay open at the
    // bottom.
    constexpr float end = 2.75f * juce::MathConstants<float>::pi;
    const Theme& light() { return Theme::light(); }

    // A 100 x 100 knob: u = 1, the arcs at radius 46.9 around (50, 50).
    struct Knob
    {
        Knob()
        {
            slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
            slider.setRotaryParameters (start, end, true);
            slider.setRange (0.0, 1.0);
            slider.setBounds (0, 0, 100, 100);
        }

        // The proportion goes straight to the drawing method; the slider's own value is left alone
        // and only its properties matter.
        juce::Image paint (float proportion)
        {
            auto image = Pixels::blank (100, 100);
            juce::Graphics g (image);
            look.drawRotarySlider (g, 0, 0, 100, 100, proportion, start, end, slider);
            return image;
        }

        KnobLook look { nullptr };
        juce::Slider slider;
    };

    // The pixel on the arc at an angle. As angles start at the top, x goes with the sine and y
    // with minus the cosine: 2 pi gives (50, 3.1), so pixel (50, 3).
    juce::Colour onArc (const juce::Image& image, float angle)
    {
        return image.getPixelAt (juce::roundToInt (50.0f + 46.9f * std::sin (angle)),
                                 juce::roundToInt (50.0f - 46.9f * std::cos (angle)));
    }

    // Turns a proportion of the range into its angle: 0.5 gives 1.25 pi + 0.75 pi = 2 pi, the top.
    float angleAt (float proportion) { return start + proportion * (end - start); }
}

TEST (KnobLook, TheValueArcRunsFromItsStartToTheValue)
{
    // inked and empty are proportions along the arc, not angles. They stay a little away from the
    // arc's ends, where an edge pixel could be either.
    struct Case { const char* what; bool bipolar; float value; std::vector<float> inked, empty; };
    const Case cases[] = {
        { "at its start: no arc", false, 0.0f, {}, { 0.0f, 0.2f, 0.5f } },
        { "part-way", false, 0.6f, { 0.05f, 0.3f, 0.55f }, { 0.7f, 0.95f } },
        { "bipolar at its centre: no arc", true, 0.5f, {}, { 0.3f, 0.45f, 0.55f, 0.7f } },
        { "bipolar above the centre", true, 0.8f, { 0.55f, 0.75f }, { 0.3f, 0.45f, 0.9f } },
        { "bipolar below the centre", true, 0.2f, { 0.25f, 0.45f }, { 0.1f, 0.55f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Knob knob;
        knob.slider.getProperties().set ("bipolar", c.bipolar);
        const auto image = knob.paint (c.value);
        for (const float p : c.inked)
            EXPECT_EQ (onArc (image, angleAt (p)), light().ink) << p;
        for (const float p : c.empty)
            EXPECT_EQ (onArc (image, angleAt (p)).getAlpha(), 0) << p;
    }
}

TEST (KnobLook, TheFillMarkerIsAnAccentArcAndAStubNearTheStart)
{
    Knob knob;
    // With the value at 0.7 and the fill at 0.4, the point 0.2 lies under both arcs and must show
    // the accent on top, while 0.6 is past the fill and shows the value arc.
    knob.slider.getProperties().set ("fill", 0.4);
    auto image = knob.paint (0.7f);
    // Over the value arc up to the fill's place, the value arc beyond it.
    EXPECT_EQ (onArc (image, angleAt (0.2f)), light().accent);
    EXPECT_EQ (onArc (image, angleAt (0.6f)), light().ink);

    // Within 0.02 rad of the start: a 0.06 rad stub centred on the start.
    knob.slider.getProperties().set ("fill", 0.01 / (end - start));
    // A value of 0 draws no value arc, so whatever is found near the start belongs to the stub.
    image = knob.paint (0.0f);
    EXPECT_EQ (onArc (image, start), light().accent);
    // The stub reaches 0.03 rad to either side; 0.12 rad is about 5.6 px along the arc and well
    // clear of it.
    EXPECT_EQ (onArc (image, start + 0.12f).getAlpha(), 0);

    // A bipolar knob's stub sits on its centre.
    knob.slider.getProperties().set ("bipolar", true);
    knob.slider.getProperties().set ("fill", 0.5);
    image = knob.paint (0.5f);
    EXPECT_EQ (onArc (image, angleAt (0.5f) + 0.01f), light().accent);
    EXPECT_EQ (onArc (image, angleAt (0.5f) - 0.01f), light().accent);
    EXPECT_EQ (onArc (image, angleAt (0.5f) + 0.12f).getAlpha(), 0);

    // The knob is still bipolar and at its centre, so it has no value arc there, and an empty
    // pixel shows that the marker is gone.
    knob.slider.getProperties().set ("fill", -1.0);
    image = knob.paint (0.5f);
    EXPECT_EQ (onArc (image, angleAt (0.5f)).getAlpha(), 0) << "-1 removes the marker";
}

TEST (KnobLook, BodyRingAndPointer)
{
    Knob knob;
    const auto image = knob.paint (0.5f);   // pointing straight up
    // 20 px above the centre, on the pointer. The body is sampled 15 px to the right, where the
    // pointer does not reach.
    EXPECT_EQ (image.getPixelAt (50, 30), light().ink) << "pointer";
    EXPECT_EQ (image.getPixelAt (65, 50), light().knob) << "body";
    EXPECT_TRUE (Pixels::near (image.getPixelAt (85, 50), light().ink, 90)) << "ring";
    // Straight down is the angle pi, or 3 pi, and both lie outside 1.25 pi to 2.75 pi.
    EXPECT_EQ (image.getPixelAt (50, 94).getAlpha(), 0) << "the gap at the bottom";
}

TEST (KnobLook, SensFadesWhileDisabledAndTrimNever)
{
    // 89 is 35 % of 255. As the image starts transparent, a pixel's alpha is directly the strength
    // it was painted with.
    struct Case { const char* name; bool enabled; int alpha; };
    const Case cases[] = { { "sens", true, 255 }, { "sens", false, 89 }, { "trim", true, 255 }, { "trim", false, 255 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + (c.enabled ? " enabled" : " disabled"));
        KnobLook look { nullptr };
        juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        slider.setName (c.name);
        slider.setRange (-24.5, 12.0);
        slider.setBounds (0, 0, 20, 100);
        slider.setEnabled (c.enabled);
        auto image = Pixels::blank (20, 100);
        juce::Graphics g (image);
        // 50 is the thumb's place in pixels, and 0 and 100 are the ends of its travel; the
        // slider's value is not what places it here.
        look.drawLinearSlider (g, 0, 0, 20, 100, 50.0f, 0.0f, 100.0f, juce::Slider::LinearVertical, slider);
        // x 6 is beside the track, so it meets only the thumb. The track is sampled at x 10, far
        // above the thumb.
        EXPECT_NEAR (image.getPixelAt (6, 50).getAlpha(), c.alpha, 1) << "thumb";
        EXPECT_NEAR (image.getPixelAt (10, 5).getAlpha(), c.alpha, 1) << "track";
    }
}

TEST (KnobLook, SensFillsDownFromItsThumbAndTrimFromItsZero)
{
    struct Painted { juce::Image image; float zero; };
    const auto paint = [] (const char* name, double lo, double hi, float pos)
    {
        KnobLook look { nullptr };
        juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        slider.setName (name);
        slider.setRange (lo, hi);
        // The bounds must be set before getPositionOfValue is asked below, since the pixel of a
        // value depends on the slider's size.
        slider.setBounds (0, 0, 20, 100);
        auto image = Pixels::blank (20, 100);
        juce::Graphics g (image);
        look.drawLinearSlider (g, 0, 0, 20, 100, pos, 0.0f, 100.0f, juce::Slider::LinearVertical, slider);
        return Painted { image, (float) slider.getPositionOfValue (0.0) };
    };

    // SENS: ink from the thumb at 30 to the bottom, line above it.
    auto p = paint ("sens", 0.0, 100.0, 30.0f);
    // y grows downwards: 80 is below the thumb at 30 and so filled, while 10 is above it.
    EXPECT_EQ (p.image.getPixelAt (10, 80), light().ink);
    EXPECT_EQ (p.image.getPixelAt (10, 10), light().line);

    // TRIM from -10 to 10: ink between 0 dB and the thumb, the tick at 0 dB.
    p = paint ("trim", -10.0, 10.0, 20.0f);
    // The thumb is at 20, so this keeps the sample between it and the zero clear of both. With the
    // zero at 50 the samples fall at 35, in ink, and at 75, in line.
    ASSERT_GT (p.zero, 35.0f);
    EXPECT_EQ (p.image.getPixelAt (10, juce::roundToInt ((20.0f + p.zero) / 2.0f)), light().ink);
    EXPECT_EQ (p.image.getPixelAt (10, juce::roundToInt ((p.zero + 100.0f) / 2.0f)), light().line);
    // x 6 is off the track, where only the tick is drawn. It may fall between two rows, so the
    // colour is compared without its alpha, and the alpha need only be half.
    const auto tick = p.image.getPixelAt (6, (int) p.zero);
    EXPECT_TRUE (Pixels::near (tick.withAlpha (1.0f), light().line, 3)) << "the zero tick";
    EXPECT_GE (tick.getAlpha(), 128);

    // A range wholly above 0 puts the tick at the bottom of the track.
    p = paint ("trim", 3.0, 12.0, 40.0f);
    // From 3 to 12 there is no 0 to mark, so the tick goes to the end nearest to it, the last row.
    EXPECT_GT (p.image.getPixelAt (6, 99).getAlpha(), 0);
    EXPECT_EQ (p.image.getPixelAt (6, 50).getAlpha(), 0);
    EXPECT_EQ (p.image.getPixelAt (10, 70), light().ink) << "from the thumb down to the bottom";
}

TEST (MenuLook, ItemSizesAndBorder)
{
    MenuLook look { nullptr };
    const auto font = look.getPopupMenuFont();
    EXPECT_FLOAT_EQ (font.getHeightInPoints(), 15.0f);
    EXPECT_EQ (look.getPopupMenuBorderSize(), 6);

    struct Case { juce::String text; bool separator; int standard, width, height; };
    // The width is the text's plus 58. The height is the standard one but at least 26: 22 becomes
    // 26 and 30 stays. A separator is 50 x 11 whatever the standard.
    const Case cases[] = {
        { "Open a loop...", false, 22, juce::roundToInt (juce::GlyphArrangement::getStringWidth (font, "Open a loop...")) + 58, 26 },
        { "x", false, 30, juce::roundToInt (juce::GlyphArrangement::getStringWidth (font, "x")) + 58, 30 },
        { "", true, 22, 50, 11 },
    };
    for (const auto& c : cases)
    {
        int w = 0, h = 0;
        look.getIdealPopupMenuItemSize (c.text, c.separator, c.standard, w, h);
        EXPECT_EQ (w, c.width) << c.text;
        EXPECT_EQ (h, c.height) << c.text;
    }
}

TEST (MenuLook, ItemsByState)
{
    MenuLook look { nullptr };
    const juce::Rectangle<int> area (0, 0, 200, 26);
    const auto paint = [&] (bool active, bool highlighted, bool ticked, bool subMenu, const juce::Colour* colour = nullptr)
    {
        auto image = Pixels::blank (200, 26);
        juce::Graphics g (image);
        // "WWWW" gives plenty of strokes, so the text region surely holds some well inked pixels.
        // A null colour leaves the choice to the look.
        look.drawPopupMenuItem (g, area, false, active, highlighted, ticked, subMenu, "WWWW", {}, nullptr, colour);
        return image;
    };
    // The most opaque pixel of a region, and the darkest.
    const auto strongest = [] (const juce::Image& image, juce::Rectangle<int> r)
    {
        // Suits items without a highlight: their background is transparent, so the most opaque
        // pixel is the one least thinned by antialiasing.
        juce::Colour best = juce::Colours::transparentBlack;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                    best = image.getPixelAt (x, y);
        return best;
    };
    const auto darkest = [] (const juce::Image& image, juce::Rectangle<int> r)
    {
        // Needed for a highlighted item, where the opaque panel lies behind the text and alpha no
        // longer tells letters from background.
        juce::Colour best = juce::Colours::white;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                if (image.getPixelAt (x, y).getPerceivedBrightness() < best.getPerceivedBrightness())
                    best = image.getPixelAt (x, y);
        return best;
    };

    // Highlighted: the panel behind, ticked: the accent dot, the text from x 27 in ink.
    auto image = paint (true, true, true, false);
    EXPECT_EQ (image.getPixelAt (150, 13), light().panel);
    EXPECT_EQ (image.getPixelAt (15, 13), light().accent);
    EXPECT_TRUE (Pixels::near (darkest (image, { 27, 4, 40, 18 }), light().ink, 12));
    EXPECT_EQ (strongest (image, { 0, 0, 3, 26 }).getAlpha(), 0) << "3 px in from the left";

    // Inactive: inkSoft at 0x73, text and arrow alike; no highlight.
    image = paint (false, true, false, true);
    // highlighted was passed as true, yet no panel is drawn, because an inactive item can't be
    // chosen.
    EXPECT_EQ (image.getPixelAt (150, 13).getAlpha(), 0);
    const auto text = strongest (image, { 27, 4, 40, 18 });
    // 0x73 is 115 of 255, about 45 %.
    EXPECT_NEAR (text.getAlpha(), 0x73, 2);
    EXPECT_TRUE (Pixels::near (text.withAlpha (1.0f), light().inkSoft, 3));
    const auto arrow = strongest (image, { 180, 6, 10, 14 });
    // The arrow is small and its edges are blended, so it only has to be clearly visible here and,
    // below, no stronger than the text.
    EXPECT_GT (arrow.getAlpha(), 0x30) << "submenu arrow";
    EXPECT_LE (arrow.getAlpha(), 0x73 + 2);
    EXPECT_TRUE (Pixels::near (arrow.withAlpha (1.0f), light().inkSoft, 3));

    // An item's own colour wins while active.
    const auto red = juce::Colours::red;
    image = paint (true, false, false, false, &red);
    EXPECT_TRUE (Pixels::near (strongest (image, { 27, 4, 40, 18 }), red, 3));

    // A separator: a hairline across the middle, 10 px in from either side.
    auto sep = Pixels::blank (200, 11);
    {
        juce::Graphics g (sep);
        look.drawPopupMenuItem (g, { 0, 0, 200, 11 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    }
    // From y 4.5: half of rows 4 and 5.
    EXPECT_TRUE (Pixels::near (sep.getPixelAt (100, 5).withAlpha (1.0f), light().line, 3));
    EXPECT_NEAR (sep.getPixelAt (100, 5).getAlpha(), 128, 3);
    EXPECT_EQ (sep.getPixelAt (100, 7).getAlpha(), 0);
    // x 5 is inside the 10 px margin, on the same row as the line.
    EXPECT_EQ (sep.getPixelAt (5, 5).getAlpha(), 0);
}

TEST (MenuLook, SectionHeadersAreSpacedCapitals)
{
    MenuLook look { nullptr };
    SpacedTextProbe probe;
    auto image = Pixels::blank (200, 30);
    juce::Graphics g (image);
    look.drawPopupMenuSectionHeader (g, { 0, 0, 200, 30 }, "Starter loops");
    const auto* d = probe.find ("STARTER LOOPS");
    ASSERT_NE (d, nullptr);
    const auto font = QuillmoxEditor::font (11.0f, false);
    EXPECT_FLOAT_EQ (d->x, 27.0f);
    // The top 4 px are left free, so the text is centred in the other 26, at 4 + 13 = 17. The font
    // term then leads from that middle to the baseline.
    EXPECT_FLOAT_EQ (d->y, 4.0f + 13.0f + (font.getAscent() - font.getDescent()) / 2.0f);
    EXPECT_FLOAT_EQ (d->tracking, 1.54f);
}

TEST (MenuLook, AlertButtonsCancelPlainEveryOtherStrong)
{
    MenuLook look { nullptr };
    struct Case { const char* text; bool highlighted, down; juce::Colour fill, textColour; };
    // The button's text decides: "Cancel" is plain, and both "Delete" and "OK" get the strong fill
    // with the lighter or darker text that belongs to it.
    const Case cases[] = {
        { "Cancel", false, false, light().button, light().ink },
        { "Cancel", true, false, light().panel, light().ink },
        { "Delete", false, false, light().buttonOn, light().inkOn },
        { "OK", false, true, light().buttonOn.darker (0.15f), light().inkOn },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text) + (c.highlighted ? " highlighted" : "") + (c.down ? " down" : ""));
        juce::TextButton b (c.text);
        b.setBounds (0, 0, 90, 30);
        auto image = Pixels::blank (90, 30);
        juce::Graphics g (image);
        look.drawButtonBackground (g, b, {}, c.highlighted, c.down);
        EXPECT_EQ (image.getPixelAt (45, 15), c.fill);
        // Read after the drawing on purpose: the button is not given this look, so the colour must
        // have been set on the button by drawButtonBackground.
        EXPECT_EQ (b.findColour (juce::TextButton::textColourOffId), c.textColour);
    }
}

