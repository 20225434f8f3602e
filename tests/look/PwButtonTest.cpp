/*
 * Tests a button's painting, sizing, clicks and icon shapes without opening a window. Most tests
 * build a Rig, set the button's public fields, paint it into an image and compare single pixels
 * with colours from the light theme. Text is checked through a SpacedTextProbe that has to be
 * alive while the button paints. The press animation is driven by setting pressTime and calling
 * timerCallback directly, so no test waits for real time to pass. The last test paints the icons
 * and states onto one sheet for people to look at.
 */
#include "look/PwButton.h"

#include "editor/PluginEditor.h"
#include "harness/Artifacts.h"
#include "harness/Pixels.h"
#include "harness/SyntheticMouse.h"
#include "look/SpacedTextProbe.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    using Icon = PwButton::Icon;

    // A button in a parent of its own; without an editor it paints in the light set.
    struct Rig
    {
        // The defaults give a button with neither text nor icon, so its middle shows the bare
        // fill. Odd sides make (50, 15) the exact middle pixel of 101 by 31.
        explicit Rig (const juce::String& name = {}, Icon icon = Icon::none, int w = 101, int h = 31)
            : button (name, icon, nullptr)
        {
            parent.setBounds (0, 0, w, h);
            parent.addAndMakeVisible (button);
            button.setBounds (0, 0, w, h);
        }

        juce::Image paint() { return Pixels::of (button); }

        // Declared before the button so that it is destroyed after it: the button can then leave a
        // parent that still exists.
        juce::Component parent;
        PwButton button;
    };

    const Theme& light() { return Theme::light(); }

    // Gives the opaque colour expected when top is laid over under. The alpha argument alone sets
    // the mix, since top's own alpha is replaced first: 0.85 means 85% top and 15% under.
    juce::Colour over (juce::Colour top, float alpha, juce::Colour under)
    {
        return under.interpolatedWith (top.withAlpha (1.0f), alpha);
    }
}

TEST (PwButton, FillsAndOutlinesFollowTheState)
{
    // A text button with no text: the middle shows the fill alone.
    struct Case { const char* what; bool on, accent, enabled; juce::Colour fill; int alpha; };
    // The enabled rows expect full alpha. The disabled one expects 0.4 * 255 = 102, and its fill
    // is the off colour although the button is toggled on.
    const Case cases[] = {
        { "off", false, false, true, light().button, 255 },
        { "on", true, false, true, light().buttonOn, 255 },
        { "accent", false, true, true, light().accent, 255 },
        { "accent and on", true, true, true, light().accent, 255 },
        // Disabled: the off colours, inside a layer at 0.4.
        { "on but disabled", true, false, false, light().button, 102 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig rig;
        rig.button.setToggleState (c.on, juce::dontSendNotification);
        rig.button.accent = c.accent;
        rig.button.setEnabled (c.enabled);
        const auto image = rig.paint();
        const auto middle = image.getPixelAt (50, 15);
        // The colour is compared with its alpha forced to full, so that the disabled layer is
        // judged separately by the alpha check that follows.
        EXPECT_TRUE (Pixels::near (middle.withAlpha (1.0f), c.fill, 2)) << Pixels::hex (middle);
        EXPECT_NEAR (middle.getAlpha(), c.alpha, 2);
        // The outline: the fill colour when on or accent, else line.
        const auto edge = image.getPixelAt (50, 0);
        // Being on counts only while enabled, so the disabled row expects the line colour around
        // it even though its toggle is set.
        const auto outline = (c.accent || (c.on && c.enabled)) ? c.fill : light().line;
        EXPECT_TRUE (Pixels::near (edge.withAlpha (1.0f), outline, 40)) << Pixels::hex (edge);
    }
}

TEST (PwButton, AnAccentButtonLightensUnderTheMouseAndAPlainOneDoesNot)
{
    for (const bool accent : { true, false })
    {
        Rig rig;
        rig.button.accent = accent;
        const auto before = rig.paint().getPixelAt (50, 15);
        // The handler is called through Component, where it is public; being virtual, it still
        // runs the button's own version.
        static_cast<juce::Component&> (rig.button).mouseEnter (SyntheticMouse::event (rig.button, { { 50, 15 }, { 50, 15 } }));
        const auto under = rig.paint().getPixelAt (50, 15);
        if (accent)
        {
            EXPECT_EQ (before, light().accent);
            EXPECT_EQ (under, light().accent.brighter (0.12f));
            // Works out the brightening by hand, as a check on brighter() itself: the distance to
            // 255 shrinks by 1.12. A red of 100 would become 255 - 155 / 1.12, cut down to 116.
            EXPECT_EQ (under.getRed(), (juce::uint8) (255 - (255 - light().accent.getRed()) / 1.12f));
        }
        else
        {
            EXPECT_EQ (under, before);
        }
    }
}

TEST (PwButton, SegmentsRoundTheirOwnCornersOnly)
{
    // Per segment: top left, top right, bottom left, bottom right rounded.
    struct Case { int segment; bool tl, tr, bl, br; };
    // 0 is a button standing alone, 1 to 3 the left, middle and right of a row, 4 and 5 the top
    // and bottom of a column, and 6 to 9 round one corner each. Numbers past 9 must leave all
    // corners square.
    const Case cases[] = {
        { 0, true, true, true, true }, { 1, true, false, true, false }, { 2, false, false, false, false },
        { 3, false, true, false, true }, { 4, true, true, false, false }, { 5, false, false, true, true },
        { 6, true, false, false, false }, { 7, false, true, false, false }, { 8, false, false, true, false },
        { 9, false, false, false, true }, { 10, false, false, false, false }, { 14, false, false, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.segment);
        const auto corners = PwButton::cornersOf (c.segment);
        EXPECT_EQ (corners.topLeft, c.tl);
        EXPECT_EQ (corners.topRight, c.tr);
        EXPECT_EQ (corners.bottomLeft, c.bl);
        EXPECT_EQ (corners.bottomRight, c.br);

        Rig rig;
        rig.button.segment = c.segment;
        const auto image = rig.paint();
        // The pixel just inside each corner is empty where the corner is rounded.
        const auto filled = [&] (int x, int y) { return image.getPixelAt (x, y).getAlpha() > 128; };
        // The sampled points mirror each other in the 101 by 31 button: 1 and 99 across, 1 and 29
        // down. A rounded corner leaves them at most half covered.
        EXPECT_EQ (filled (1, 1), ! c.tl);
        EXPECT_EQ (filled (99, 1), ! c.tr);
        EXPECT_EQ (filled (1, 29), ! c.bl);
        EXPECT_EQ (filled (99, 29), ! c.br);
    }
}

TEST (PwButton, ProgressFillsFromTheLeftWithAWhiteEdge)
{
    // On a button that is on (dark fill) the white edge stands out.
    const auto fill = light().buttonOn;
    // The progress fill is the content colour laid over the button's fill at 71/255, about 28%.
    const auto tint = over (light().inkOn, (float) 0x47 / 255.0f, fill);
    // The margin of 0.15 keeps the tint itself from passing as the white edge.
    const auto brighter = [] (juce::Colour a, juce::Colour b) { return a.getPerceivedBrightness() > b.getPerceivedBrightness() + 0.15f; };
    // Columns to sample along the middle row: pure white, lighter than the tint, tinted, and
    // untouched fill. The edge list is for columns the white line covers only in part: at progress
    // 0 it ends at 1.5, so column 1 is half covered and cannot be pure white.
    struct Case { float progress; std::vector<int> white, edge, tinted, plain; };
    const Case cases[] = {
        // W = 100: the fill to x 50.5, the edge from 49.5 to 51.5.
        { 0.5f, { 50 }, {}, { 10, 40 }, { 60, 90 } },
        // No fill at 0, but still the edge at the left.
        { 0.0f, {}, { 1 }, {}, { 20, 50, 90 } },
        // Above 1: the whole button, the edge at the right end.
        { 1.7f, {}, { 99 }, { 10, 50, 95 }, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.progress);
        Rig rig;
        rig.button.setToggleState (true, juce::dontSendNotification);
        rig.button.progress = c.progress;
        const auto image = rig.paint();
        for (const int x : c.white)
            EXPECT_EQ (image.getPixelAt (x, 15), juce::Colours::white) << x;
        for (const int x : c.edge)
            EXPECT_TRUE (brighter (image.getPixelAt (x, 15), tint)) << x << " " << Pixels::hex (image.getPixelAt (x, 15));
        for (const int x : c.tinted)
            EXPECT_TRUE (Pixels::near (image.getPixelAt (x, 15), tint, 2)) << x << " " << Pixels::hex (image.getPixelAt (x, 15));
        for (const int x : c.plain)
            EXPECT_EQ (image.getPixelAt (x, 15), fill) << x;
    }

    // Off, the fill is ink.
    Rig off;
    off.button.progress = 0.5f;
    // Column 20 lies well left of the fill's end at 50.5. The button is off, so the tint is made
    // from ink over the plain button colour.
    EXPECT_TRUE (Pixels::near (off.paint().getPixelAt (20, 15), over (light().ink, (float) 0x47 / 255.0f, light().button), 2));
}

TEST (PwButton, TheBadgeDotSitsTopRightOfATextButton)
{
    Rig rig ("Advanced", Icon::none, 84, 26);
    // The same pixel is read before and after the dot is set, which shows that the accent there
    // comes from the dot and not from the lettering.
    EXPECT_NE (rig.paint().getPixelAt (84 - 9 + 2, 6), light().accent);
    rig.button.dot = true;
    EXPECT_EQ (rig.paint().getPixelAt (84 - 9 + 2, 6), light().accent);
}

TEST (PwButton, ThePressFlashFadesAndTheTimerStopsAfter450ms)
{
    Rig rig ("Rev", Icon::reverse, 25, 24);
    // All press times are set relative to this one reading, so the ages of 300 and 451 ms hold
    // unless the test itself is held up for a long time.
    const double now = juce::Time::getMillisecondCounterHiRes();

    // Just pressed: the accent flash over the fill, white content.
    rig.button.pressTime = now;
    const auto pressed = rig.paint().getPixelAt (2, 12);
    // The flash starts at 0.85 of the accent. The tolerance of 6 leaves room for the little it
    // fades between reading the clock and painting, and the pixel near the left edge keeps clear
    // of the icon.
    EXPECT_TRUE (Pixels::near (pressed, over (light().accent, 0.85f, light().button), 6)) << Pixels::hex (pressed);

    // The timer has to be running first, or the later check that it stopped would prove nothing.
    rig.button.startTimer (PwButton::animationTickMs);
    rig.button.pressTime = now - 300.0;
    rig.button.timerCallback();
    EXPECT_TRUE (rig.button.isTimerRunning());
    // A tick during the flash leaves pressTime alone; the fade follows from the clock at each
    // paint.
    EXPECT_DOUBLE_EQ (rig.button.pressTime, now - 300.0);

    rig.button.pressTime = now - 451.0;
    rig.button.timerCallback();
    EXPECT_FALSE (rig.button.isTimerRunning());
    // Once 450 ms have passed, the tick stops the timer and sets pressTime to -1, after which the
    // button paints its plain fill again.
    EXPECT_EQ (rig.button.pressTime, -1.0);
    EXPECT_EQ (rig.paint().getPixelAt (2, 12), light().button);
}

TEST (PwButton, ThePressedDieShowsNoFlashFillOnlyItsRingAndWhiteContent)
{
    Rig rig ("Random loop", Icon::dice, 26, 26);
    rig.button.accent = true;
    // Face 1 has a single pip in the centre, so the middle pixel of the 26 by 26 button shows the
    // content colour.
    rig.button.face = 1;
    rig.button.pressTime = juce::Time::getMillisecondCounterHiRes() - 225.0;   // mid-flash, f = 0.5
    const auto image = rig.paint();
    EXPECT_EQ (image.getPixelAt (4, 13), light().accent) << "no flash fill on the die";
    // The one pip at the centre is white.
    EXPECT_TRUE (Pixels::near (image.getPixelAt (13, 13), juce::Colours::white, 60)) << Pixels::hex (image.getPixelAt (13, 13));
    Artifacts::writePng (image, "look", "die-button-mid-press.png");
}

TEST (PwButton, TheRecordIconIsAccentWhileOffAndContentColouredOnceOn)
{
    Rig rig ("Capture", Icon::record, 26, 26);
    // The record shape is filled and centred in its box, so the button's middle pixel is solid
    // icon colour and can be compared exactly.
    EXPECT_EQ (rig.paint().getPixelAt (13, 13), light().accent);
    rig.button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (rig.paint().getPixelAt (13, 13), light().inkOn);
}

TEST (PwButton, TextAndLabelAreDrawnInCapitalsCentred)
{
    Rig text ("Thru", Icon::none, 60, 26);
    {
        // The inner scope ends this probe before the second one further down is made, so each sees
        // only its own button's text.
        SpacedTextProbe probe;
        text.paint();
        const auto* d = probe.find ("THRU");
        ASSERT_NE (d, nullptr);
        const auto font = QuillmoxEditor::font (11.0f, false);
        const float tracking = 0.14f * 11.0f;
        EXPECT_FLOAT_EQ (d->tracking, tracking);
        // As with captions, the spacing after the last letter is part of the centred width, so the
        // visible letters sit half a spacing left of the middle.
        EXPECT_FLOAT_EQ (d->x, (60.0f - (QuillmoxEditor::spacedWidth (font, "THRU", tracking) + tracking)) / 2.0f);
        EXPECT_FLOAT_EQ (d->y, 13.0f + (font.getAscent() - font.getDescent()) / 2.0f);
    }

    Rig labelled ("Groove", Icon::groove, 120, 36);
    labelled.button.label = "Groove";
    labelled.button.fontSize = 13.0f;
    SpacedTextProbe probe;
    labelled.paint();
    const auto* d = probe.find ("GROOVE");
    ASSERT_NE (d, nullptr);
    const auto font = QuillmoxEditor::font (13.0f, false);
    const float tracking = 0.14f * 13.0f;
    // The text's share of the content: its width, one trailing spacing and the 6 between icon and
    // text. The icon adds 14, and the sum is centred. With L = 80 the content starts at (120 - 94)
    // / 2 = 13 and the text at 13 + 14 + 6 = 33.
    const float L = QuillmoxEditor::spacedWidth (font, "GROOVE", tracking) + tracking + 6.0f;
    EXPECT_FLOAT_EQ (d->x, (120.0f - (L + 14.0f)) / 2.0f + 14.0f + 6.0f);
}

TEST (PwButton, IdealWidthFitsTheContent)
{
    const auto width = [] (const juce::String& text, float size)
    {
        const float tracking = 0.14f * size;
        return QuillmoxEditor::spacedWidth (QuillmoxEditor::font (size, false), text, tracking) + tracking;
    };
    for (const float size : { 9.0f, 11.0f, 24.0f })
    {
        PwButton icon ("Next loop", Icon::next, nullptr);
        icon.fontSize = size;
        EXPECT_EQ (icon.idealWidth(), 26) << "icon alone, whatever the font size";
    }
    PwButton shortText ("1", Icon::none, nullptr);
    EXPECT_EQ (shortText.idealWidth(), 38);
    PwButton thru ("Thru", Icon::none, nullptr);
    // Text buttons get 12 beyond their text but are never narrower than 38: a text of 20 stays at
    // 38, one of 30 gives 42.
    EXPECT_EQ (thru.idealWidth(), juce::jmax (38, juce::roundToInt (width ("THRU", 11.0f) + 12.0f)));
    PwButton longText ("Previous loop", Icon::none, nullptr);
    EXPECT_EQ (longText.idealWidth(), juce::roundToInt (width ("PREVIOUS LOOP", 11.0f) + 12.0f));
    PwButton groove ("Groove", Icon::groove, nullptr);
    groove.label = "Groove";
    groove.fontSize = 13.0f;
    // With an icon and a label the allowance is 60 instead of 12, so a label 50 wide asks for 110.
    EXPECT_EQ (groove.idealWidth(), juce::roundToInt (width ("GROOVE", 13.0f) + 60.0f));
}

TEST (PwButton, ASecondaryClickRunsThePopupActionAndNeverClicks)
{
    Rig rig ("Rev", Icon::reverse, 25, 24);
    // With toggling on, the toggle state is a second witness besides the counter: a secondary
    // click that also counted as a click would flip it.
    rig.button.setClickingTogglesState (true);
    int clicks = 0, popups = 0;
    rig.button.onClick = [&] { ++clicks; };
    rig.button.onPopupClick = [&] { ++popups; };

    SyntheticMouse::click (rig.button, { 12, 12 }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (popups, 1);
    EXPECT_EQ (clicks, 0);
    EXPECT_FALSE (rig.button.getToggleState());

    // On Linux Ctrl is the command key, and a Ctrl-click an ordinary click.
    SyntheticMouse::click (rig.button, { 12, 12 }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier
                                                                       | juce::ModifierKeys::ctrlModifier));
   #if JUCE_MAC
    // On macOS JUCE treats Ctrl with the left button as a popup click, so it runs the popup action
    // a second time and the toggle stays off.
    EXPECT_EQ (popups, 2);
    EXPECT_EQ (clicks, 0);
   #else
    EXPECT_EQ (popups, 1);
    EXPECT_EQ (clicks, 1);
    EXPECT_TRUE (rig.button.getToggleState());
   #endif

    // Without a popup action, a right-click is a click.
    rig.button.onPopupClick = nullptr;
    // The count so far depends on the platform, 0 on macOS and 1 elsewhere, so the last check is
    // made relative to it.
    const int before = clicks;
    SyntheticMouse::click (rig.button, { 12, 12 }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (clicks, before + 1);
}

TEST (PwButton, IconShapesFitTheirBoxAndSayHowTheyArePainted)
{
    const std::set<Icon> filledOnes { Icon::play, Icon::stop, Icon::record };
    // Icons are reached by number, so their values must run from 1 to 21 without gaps; an icon
    // added to the enum needs this bound, the out-of-range list and the sheet's loop moved along.
    for (int i = 1; i <= 21; ++i)
    {
        SCOPED_TRACE (i);
        // Starts as true so that an outlined icon passes only if iconPath really writes the flag.
        bool filled = true;
        const auto path = iconPath ((Icon) i, filled);
        EXPECT_FALSE (path.isEmpty());
        EXPECT_EQ (filled, filledOnes.count ((Icon) i) == 1);
        const auto b = path.getBounds();
        EXPECT_GE (b.getX(), 0.0f);
        EXPECT_GE (b.getY(), 0.0f);
        EXPECT_LE (b.getRight(), 12.0f);
        EXPECT_LE (b.getBottom(), 12.0f);
    }
    // Numbers without a shape must give an empty path and still clear the flag, so a caller never
    // keeps an old value.
    for (const int i : { 0, 22, -1, 100 })
    {
        bool filled = true;
        EXPECT_TRUE (iconPath ((Icon) i, filled).isEmpty()) << i;
        EXPECT_FALSE (filled);
    }

    struct Box { Icon icon; float x, y, w, h; };
    // These are the bounds of the path alone, without any stroke width. Apart from play, the
    // shapes listed are centred in the 12-unit box: groove runs from 0.7 to 11.3.
    const Box boxes[] = {
        { Icon::dice, 1.5f, 1.5f, 9.0f, 9.0f },
        { Icon::record, 2.5f, 2.5f, 7.0f, 7.0f },
        { Icon::play, 3.0f, 1.8f, 7.0f, 8.4f },
        { Icon::stop, 2.5f, 2.5f, 7.0f, 7.0f },
        // The bone: a shaft with two knuckles at each end.
        { Icon::groove, 0.7f, 0.7f, 10.6f, 10.6f },
        { Icon::delay, 2.0f, 1.5f, 8.0f, 9.0f },
    };
    for (const auto& b : boxes)
    {
        bool filled = false;
        const auto r = iconPath (b.icon, filled).getBounds();
        SCOPED_TRACE ((int) b.icon);
        EXPECT_NEAR (r.getX(), b.x, 1e-4);
        EXPECT_NEAR (r.getY(), b.y, 1e-4);
        EXPECT_NEAR (r.getWidth(), b.w, 1e-4);
        EXPECT_NEAR (r.getHeight(), b.h, 1e-4);
    }
}

TEST (PwButton, DiceFacesHaveTheirPips)
{
    // Faces outside 1 to 6 fall back to three pips, checked here just below and just above the
    // range.
    const std::pair<int, size_t> counts[] = { { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 }, { 5, 5 }, { 6, 6 }, { 0, 3 }, { 7, 3 } };
    for (const auto& [face, n] : counts)
        EXPECT_EQ (PwButton::pipsOf (face).size(), n) << face;
}

TEST (PwButton, ASheetOfEveryStateForPeople)
{
    // The sheet is 680 by 160 units at two pixels each. The 21 icons, 30 apart, end at 636, and
    // the lowest row ends at 136.
    auto sheet = Pixels::blank (2 * (22 * 30 + 20), 2 * 160);
    juce::Graphics g (sheet);
    g.addTransform (juce::AffineTransform::scale (2.0f));
    g.fillAll (light().background);
    for (int i = 1; i <= 21; ++i)
    {
        PwButton b ("icon", (Icon) i, nullptr);
        b.setBounds (0, 0, 26, 26);
        b.face = 5;
        juce::Graphics::ScopedSaveState s (g);
        g.setOrigin (10 + (i - 1) * 30, 10);
        b.paintEntireComponent (g, true);
    }
    struct State { const char* name; bool on, accent, enabled; float progress; bool dot; };
    // States without progress pass -1 because 0 is a real value that still paints the white edge
    // at the left.
    const State states[] = { { "Off", false, false, true, -1, false }, { "On", true, false, true, -1, false },
                             { "Accent", false, true, true, -1, false }, { "Disabled", true, false, false, -1, false },
                             { "Progress", true, false, true, 0.4f, false }, { "Dot", false, false, true, -1, true } };
    int x = 10;
    for (const auto& s : states)
    {
        PwButton b (s.name, Icon::none, nullptr);
        b.setBounds (0, 0, 80, 26);
        b.setToggleState (s.on, juce::dontSendNotification);
        b.accent = s.accent;
        b.setEnabled (s.enabled);
        b.progress = s.progress;
        b.dot = s.dot;
        juce::Graphics::ScopedSaveState save (g);
        g.setOrigin (x, 60);
        b.paintEntireComponent (g, true);
        x += 90;
    }
    // Segments 1 to 3 form a row and 4 and 5 a column, but here all stand side by side with gaps
    // of 5, so each one's corners can be seen.
    for (int seg = 1; seg <= 5; ++seg)
    {
        PwButton b (juce::String (seg), Icon::none, nullptr);
        b.setBounds (0, 0, 40, 26);
        b.segment = seg;
        juce::Graphics::ScopedSaveState save (g);
        g.setOrigin (10 + (seg - 1) * 45, 110);
        b.paintEntireComponent (g, true);
    }
    // Only the writing of the picture is checked; how the states look is left to whoever opens it.
    EXPECT_TRUE (Artifacts::writePng (sheet, "look", "buttons.png"));
}
