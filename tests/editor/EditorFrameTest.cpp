// The full editor's frame: its component tree, the layout of both views, the window
// scale, the view and theme switches, the tip window and the About hotspot.
#include "harness/FullEditorRig.h"
#include "harness/Pixels.h"
#include "harness/SyntheticMouse.h"
#include "look/ThemeSetting.h"

#include <gtest/gtest.h>

namespace
{
    using R = juce::Rectangle<int>;
}

// Checks the editor against fixed numbers: a canvas of 848 by 656 holds the controls, and a
// transform scales and centres it in whatever size the window has. Tests open the editor through
// rig, which also holds the processor. Resetting rig.editor and opening again gives a new editor
// on the same processor, so what survives comes from the processor's fields or the settings file.
// References taken from an earlier editor are dead after that. Clicks and drags are sent to single
// components in their own coordinates.
class EditorFrame : public testing::Test
{
protected:
    FullEditorRig rig;

    // Every child of the canvas: its id, its place in the simple view (none: hidden
    // there) and in the ADVANCED one.
    struct Row { juce::String what; juce::Component* c; juce::String id; std::optional<R> simple; R advanced; };

    // The rows point into the editor passed in, so the table must be built again after each
    // open(). The places are in canvas coordinates and don't depend on the window's scale.
    std::vector<Row> table (QuillmoxEditor& e)
    {
        // The groove button is as wide as its content needs plus 24, and is centred on x 731. With
        // a gw of 100 it would run from 681 to 781.
        const int gw = e.grooveButton.idealWidth() + 24;
        // The display ends at 808 in the simple view and at 712 in the advanced one, which frees
        // 716 to 808 for the trim and pitch boxes. Neighbouring switches share one pixel so that
        // their borders fall together: cut 0 covers 422 to 447 and cut 1 starts at 446. Drive, 49
        // wide, spans both columns of effects, from 155 to 204.
        return {
            { "dark", &e.darkButton, "", R (782, 49, 26, 26), R (782, 49, 26, 26) },
            { "random", &e.randomButton, "", R (740, 49, 26, 26), R (740, 49, 26, 26) },
            { "next", &e.nextButton, "", R (706, 49, 26, 26), R (706, 49, 26, 26) },
            { "prev", &e.prevButton, "", R (480, 49, 26, 26), R (480, 49, 26, 26) },
            { "loop name", &e.loopName, "", R (510, 40, 192, 44), R (510, 40, 192, 44) },
            { "kind tag", &e.kindTag, "kindtag", R (556, 82, 100, 16), R (556, 82, 100, 16) },
            { "advanced", &e.advancedButton, "advanced", R (384, 49, 84, 26), R (384, 49, 84, 26) },
            { "about hotspot", &e.aboutHotspot, "aboutlogo", R (36, 36, 268, 52), R (36, 36, 268, 52) },
            { "display", &e.display, "display", R (40, 116, 768, 236), R (40, 116, 672, 236) },
            { "bone pile", &e.bonePile, "", R (40, 362, 768, 32), R (40, 362, 768, 32) },
            { "cut 0", e.cutButtons[0], "cut:0", {}, R (67, 422, 66, 25) },
            { "cut 1", e.cutButtons[1], "cut:1", {}, R (67, 446, 66, 25) },
            { "cut 2", e.cutButtons[2], "cut:2", {}, R (67, 470, 66, 25) },
            { "cut 3", e.cutButtons[3], "cut:3", {}, R (67, 494, 66, 25) },
            { "sens", &e.sensSlider, "sens", {}, R (39, 424, 16, 93) },
            { "pitch switch", &e.pitchButton, "pitch", {}, R (155, 422, 25, 24) },
            { "rev", &e.revButton, "rev", {}, R (179, 422, 25, 24) },
            { "pan", &e.panButton, "pan", {}, R (155, 445, 25, 24) },
            { "filter", &e.filterButton, "filter", {}, R (179, 445, 25, 24) },
            { "stutter", &e.stutterButton, "stutter", {}, R (155, 468, 25, 24) },
            { "volume", &e.volumeButton, "volume", {}, R (179, 468, 25, 24) },
            { "delay", &e.delayButton, "delay", {}, R (155, 491, 25, 24) },
            { "reverb", &e.reverbButton, "reverb", {}, R (179, 491, 25, 24) },
            { "drive", &e.driveButton, "drive", {}, R (155, 514, 49, 24) },
            { "chaos", &e.chaosKnob, "chaos", R (226, 432, 96, 96), R (222, 432, 96, 96) },
            { "chaos box", &e.chaosBox, "value:chaos", R (214, 538, 120, 24), R (210, 538, 120, 24) },
            { "swing", &e.swingKnob, "swing", {}, R (376, 432, 96, 96) },
            { "swing box", &e.swingBox, "value:swing", {}, R (364, 538, 120, 24) },
            { "mix", &e.mixKnob, "mix", R (526, 432, 96, 96), R (530, 432, 96, 96) },
            { "mix box", &e.mixBox, "value:mix", R (514, 538, 120, 24), R (518, 538, 120, 24) },
            { "mix with", &e.mixWithTag, "mixwith", R (514, 582, 120, 16), R (518, 582, 120, 16) },
            { "fill tag", &e.fillTag, "fill", {}, R (621, 582, 220, 16) },
            { "trim", &e.trimSlider, "trim", {}, R (750, 124, 24, 64) },
            { "trim box", &e.trimBox, "value:trim", {}, R (716, 192, 92, 24) },
            { "pitch knob", &e.pitchKnob, "transpose", {}, R (741, 254, 43, 43) },
            { "pitch box", &e.pitchBox, "value:transpose", {}, R (716, 303, 92, 24) },
            { "groove", &e.grooveButton, "groove", {}, R (731 - gw / 2, 462, gw, 36) },
        };
    }
};

TEST_F (EditorFrame, EveryChildHasItsIdAndItsPlaceInBothViews)
{
    for (const bool advanced : { false, true })
    {
        // Set before opening, so this checks the layout an editor starts with; switching the view
        // in an open editor has its own test below.
        rig.processor.advanced = advanced;
        auto& e = rig.open();
        for (const auto& row : table (e))
        {
            SCOPED_TRACE (row.what + (advanced ? " (advanced)" : " (simple)"));
            EXPECT_EQ (row.c->getParentComponent(), &e.content);
            EXPECT_EQ (row.c->getComponentID(), row.id);
            // A control that is hidden in the simple view is only checked for being hidden; where
            // it lies then is left open.
            if (advanced || row.simple.has_value())
            {
                EXPECT_TRUE (row.c->isVisible());
                EXPECT_EQ (row.c->getBounds(), advanced ? row.advanced : *row.simple);
            }
            else
            {
                EXPECT_FALSE (row.c->isVisible());
            }
        }
        // Hidden until asked for, in either view.
        EXPECT_FALSE (e.updateButton.isVisible());
        EXPECT_EQ (e.updateButton.getComponentID(), "update");
        // This fills the gap between the About hotspot, which ends at 304, and the ADVANCED
        // button, which starts at 384.
        EXPECT_EQ (e.updateButton.getBounds(), R (308, 49, 66, 26));
        EXPECT_FALSE (e.aboutPanel.isVisible());
        EXPECT_EQ (e.aboutPanel.getComponentID(), "about");
        // The panel covers the whole canvas and has its place even while hidden, so showing it
        // needs no new layout.
        EXPECT_EQ (e.aboutPanel.getBounds(), R (0, 0, 848, 656));
        EXPECT_EQ (e.display.delayBox.isVisible(), advanced);
        EXPECT_EQ (e.display.delayBox.getComponentID(), "trackdelay");
        EXPECT_EQ (e.display.fxBar.getComponentID(), "slicefx");
        EXPECT_FALSE (e.display.fxBar.isVisible());
    }
}

// Children are listed from back to front, so this order also decides which one is painted over
// another and gets the mouse first. A new child of the canvas needs its place in this list.
TEST_F (EditorFrame, TheCanvasHoldsTheChildrenInTheirOrderAndTheTipWindowStaysInFront)
{
    auto& e = rig.open();
    // The effect switches are declared Reverb before Delay but go onto the canvas Delay first.
    std::vector<juce::Component*> expected { &e.prevButton, &e.nextButton, &e.randomButton, &e.darkButton, &e.loopName,
                                             &e.display, &e.bonePile };
    for (auto* b : e.cutButtons)
        expected.push_back (b);
    expected.push_back (&e.grooveButton);
    for (auto* b : { &e.revButton, &e.pitchButton, &e.panButton, &e.filterButton, &e.stutterButton, &e.volumeButton,
                     &e.delayButton, &e.reverbButton, &e.driveButton })
        expected.push_back (b);
    // The controls are of different classes, and a braced list needs one common type, hence the
    // casts.
    for (juce::Component* c : { (juce::Component*) &e.chaosKnob, (juce::Component*) &e.chaosBox, (juce::Component*) &e.swingKnob,
                                (juce::Component*) &e.swingBox, (juce::Component*) &e.mixKnob, (juce::Component*) &e.mixBox,
                                (juce::Component*) &e.pitchKnob, (juce::Component*) &e.pitchBox, (juce::Component*) &e.trimSlider,
                                (juce::Component*) &e.trimBox, (juce::Component*) &e.sensSlider, (juce::Component*) &e.aboutHotspot,
                                (juce::Component*) &e.aboutPanel, (juce::Component*) &e.advancedButton, (juce::Component*) &e.updateButton,
                                (juce::Component*) &e.kindTag, (juce::Component*) &e.fillTag, (juce::Component*) &e.mixWithTag })
        expected.push_back (c);

    std::vector<juce::Component*> actual (e.content.getChildren().begin(), e.content.getChildren().end());
    // Comparing the whole lists catches a missing child and an extra one as well as a wrong order.
    EXPECT_EQ (actual, expected);

    EXPECT_EQ (e.content.getComponentID(), "content");
    EXPECT_EQ (e.content.getBounds(), R (0, 0, 848, 656));
    bool self = true, children = true;
    // The canvas itself lets clicks through to the editor behind it, while its children still
    // receive theirs.
    e.content.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);

    // The editor itself: the tip window in front of the canvas (the framework's corner
    // resizer beside them).
    EXPECT_EQ (e.tipWindow.getParentComponent(), &e);
    EXPECT_EQ (e.content.getParentComponent(), &e);
    // A higher index is nearer the front.
    EXPECT_GT (e.getIndexOfChildComponent (&e.tipWindow), e.getIndexOfChildComponent (&e.content));
    for (auto* child : e.getChildren())
        EXPECT_TRUE (child == &e.tipWindow || child == &e.content || dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr);
}

TEST_F (EditorFrame, TheEffectSwitchesFormOneRoundedBlock)
{
    rig.processor.advanced = true;
    auto& e = rig.open();
    EXPECT_EQ (e.pitchButton.segment, 6);
    EXPECT_EQ (e.revButton.segment, 7);
    // The number goes with the place in the block: the two switches of the top row have their own,
    // the six in the middle share one, and Drive at the bottom has another. In the column of cut
    // buttons only the first and the last differ from the middle ones.
    for (auto* b : { &e.panButton, &e.filterButton, &e.stutterButton, &e.volumeButton, &e.delayButton, &e.reverbButton })
        EXPECT_EQ (b->segment, 2) << b->getName();
    EXPECT_EQ (e.driveButton.segment, 5);
    const int segments[] = { 4, 2, 2, 5 };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (e.cutButtons[i]->segment, segments[i]);
}

TEST_F (EditorFrame, TheOpeningScaleComesFromTheProjectOrTheSettings)
{
    struct Case
    {
        const char* what;
        double uiScale;
        // An empty value here writes no setting at all; an empty settingAfter means that the key
        // must still be absent once the editor is open.
        std::optional<juce::String> setting;   // none: no settings file
        int width, height;
        std::optional<juce::String> settingAfter;
    };
    // Sizes are rounded to whole pixels: 848 x 1.35 = 1144.8 gives 1145, and 656 x 1.35 = 885.6
    // gives 886. A scale from the settings is kept between 0.6 and 2.0, so 2.7 opens at 1696 by
    // 1312 and 0.2 at 509 by 394.
    const Case cases[] = {
        { "no settings file: 1.0, and nothing to write", 0.0, {}, 848, 656, {} },
        { "the setting, when the project has none", 0.0, "1.35", 1145, 886, "1.35" },
        { "a setting past 2.0 opens at 2.0 and is rewritten", 0.0, "2.7", 1696, 1312, "2.0" },
        { "a setting below 0.6", 0.0, "0.2", 509, 394, "0.6" },
        { "a setting that is not a number counts as 0", 0.0, "big", 509, 394, "0.6" },
        { "the project's scale wins", 1.5, "1.35", 1272, 984, "1.5" },
        { "a project scale of 0 or below is not set", -2.0, "0.8", 678, 525, "0.8" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case gets its own processor, so no scale is carried over from the case before.
        FullEditorRig r;
        if (c.setting.has_value())
        {
            auto f = ThemeSetting::file();
            f->setValue ("scale", *c.setting);
            // Saved before the editor opens, because that is when the setting is read.
            ASSERT_TRUE (f->save());
        }
        r.processor.uiScale = c.uiScale;
        auto& e = r.open();
        EXPECT_EQ (e.getWidth(), c.width);
        EXPECT_EQ (e.getHeight(), c.height);
        // The scale is worked out again from the rounded size, as the smaller of the two ratios.
        // For 1145 by 886 these are 1.350236 and 1.350610, so the processor holds 1.350236 and not
        // 1.35.
        const double s = juce::jmin (c.width / 848.0, c.height / 656.0);
        EXPECT_NEAR (r.processor.uiScale, s, 1e-6);
        const auto after = ThemeSetting::file();
        if (c.settingAfter.has_value())
        {
            // The tolerance leaves room for that rounding. The default of -1 makes a missing key
            // fail instead of passing as some scale.
            EXPECT_NEAR (after->getDoubleValue ("scale", -1.0), c.settingAfter->getDoubleValue(), 1e-3);
        }
        else
        {
            EXPECT_FALSE (after->containsKey ("scale"));
        }
    }
}

TEST_F (EditorFrame, TheSettingIsLeftAloneWithinATousandthAndTheLimitsAllowDragging)
{
    {
        auto f = ThemeSetting::file();
        f->setValue ("scale", "1.35");
        ASSERT_TRUE (f->save());
    }
    auto& e = rig.open();
    // The text is compared, not the number, so even a rewrite with nearly the same value would
    // show.
    EXPECT_EQ (ThemeSetting::file()->getValue ("scale"), "1.35") << "1.3502 is within 0.001";

    auto* limits = e.getConstrainer();
    ASSERT_NE (limits, nullptr);
    // The limits are the canvas at 0.6 and at 3.0, rounded: 508.8 by 393.6 becomes 509 by 394, and
    // three times 848 by 656 is 2544 by 1968. Dragging may thus go further than the 2.0 at which a
    // scale from the settings opens.
    EXPECT_EQ (limits->getMinimumWidth(), 509);
    EXPECT_EQ (limits->getMinimumHeight(), 394);
    EXPECT_EQ (limits->getMaximumWidth(), 2544);
    EXPECT_EQ (limits->getMaximumHeight(), 1968);
    EXPECT_TRUE (e.isResizable());

    // Dragged to 3x: the canvas follows, the setting takes it.
    e.setSize (2544, 1968);
    // The larger scale is stored as it is; the cut to 2.0 applies when an editor opens from the
    // setting.
    EXPECT_NEAR (ThemeSetting::scale(), 3.0, 1e-6);
    EXPECT_NEAR (rig.processor.uiScale, 3.0, 1e-6);
}

TEST_F (EditorFrame, AWindowOfAnotherShapeCentresTheCanvas)
{
    auto& e = rig.open();
    // The height allows a scale of 1 and the width more, so 1 is used. Of the 1000 - 848 = 152
    // spare pixels, 76 go to each side.
    e.setSize (1000, 656);
    const auto t = e.canvasTransform;
    EXPECT_FLOAT_EQ (t.mat00, 1.0f);
    EXPECT_FLOAT_EQ (t.mat11, 1.0f);
    EXPECT_FLOAT_EQ (t.mat02, 76.0f);
    EXPECT_FLOAT_EQ (t.mat12, 0.0f);
    EXPECT_EQ (e.content.getTransform(), t);
    // Only the transform moves the canvas. Its own bounds stay at 848 by 656, so the children's
    // places need no new calculation when the window changes.
    EXPECT_EQ (e.content.getBounds(), R (0, 0, 848, 656));
    EXPECT_EQ (e.content.getBoundsInParent(), R (76, 0, 848, 656));

    // Now the width is the limit: 800 - 656 = 144 spare pixels, 72 above and 72 below.
    e.setSize (848, 800);
    EXPECT_FLOAT_EQ (e.canvasTransform.mat12, 72.0f);
    EXPECT_FLOAT_EQ (e.canvasTransform.mat02, 0.0f);
}

TEST_F (EditorFrame, TheViewSwitchShowsOrHidesTheAdvancedControlsAndResetsTheDisplay)
{
    auto& e = rig.open();
    ASSERT_FALSE (rig.processor.advanced);
    EXPECT_FALSE (e.advancedButton.getToggleState());
    EXPECT_TRUE (e.advancedButton.getTooltip().startsWith ("All the controls: CUT, TRIM, PITCH"));

    // The point is in the button's own coordinates, well inside its 84 by 26.
    SyntheticMouse::click (e.advancedButton, { 10, 10 });
    EXPECT_TRUE (rig.processor.advanced);
    EXPECT_TRUE (e.advancedButton.getToggleState());
    EXPECT_EQ (e.advancedButton.getTooltip(), "Back to the simple view (what you set here keeps working)");
    EXPECT_EQ (e.display.getWidth(), 672);
    EXPECT_EQ (e.chaosKnob.getX(), 222);
    EXPECT_EQ (e.mixKnob.getX(), 530);
    EXPECT_TRUE (e.trimSlider.isVisible());
    EXPECT_TRUE (e.pitchKnob.isVisible());

    // Zoomed in with an effects bar open, then back to the simple view.
    e.display.viewStart = 0.25;
    e.display.viewWidth = 0.125;
    e.display.hoverSlice = 3;
    e.display.fxSlice = 2;
    e.display.fxBar.setVisible (true);
    // The values set above all differ from the resting ones, so any field that the switch forgot
    // would show. Without the reset, the simple view would stay zoomed in with an effects bar that
    // belongs to the other view.
    SyntheticMouse::click (e.advancedButton, { 10, 10 });
    EXPECT_FALSE (rig.processor.advanced);
    EXPECT_EQ (e.display.getWidth(), 768);
    EXPECT_FALSE (e.trimSlider.isVisible());
    EXPECT_FALSE (e.display.fxBar.isVisible());
    EXPECT_EQ (e.display.fxSlice, -1);
    EXPECT_EQ (e.display.viewStart, 0.0);
    EXPECT_EQ (e.display.viewWidth, 1.0);
    EXPECT_EQ (e.display.hoverSlice, -1);

    // Hidden controls stay bound: the parameters keep what was set.
    EXPECT_NE (e.revButton.getToggleState(), false);
}

TEST_F (EditorFrame, TheThemeSwitchFlipsTheFlagTheSettingAndTheColours)
{
    auto& e = rig.open();
    EXPECT_FALSE (e.dark);
    EXPECT_EQ (e.darkButton.icon, PwButton::Icon::moon);
    EXPECT_EQ (e.darkButton.getTooltip(), "Dark mode");
    // Counted before the click, so that only lines added by it are looked at below.
    const auto lines = rig.logLines().size();

    SyntheticMouse::click (e.darkButton, { 10, 10 });
    EXPECT_TRUE (e.dark);
    EXPECT_TRUE (ThemeSetting::dark());
    EXPECT_EQ (e.darkButton.icon, PwButton::Icon::sun);
    EXPECT_EQ (e.darkButton.getTooltip(), "Light mode");
    // The boxes and the tip window keep their colours as set values and don't look at the dark
    // flag when they paint, so the switch has to set them again.
    for (auto* box : { &e.chaosBox, &e.swingBox, &e.mixBox, &e.trimBox })
        EXPECT_EQ (box->findColour (juce::Label::textColourId), Theme::dark().ink);
    EXPECT_EQ (e.tipWindow.findColour (juce::TooltipWindow::backgroundColourId), Theme::dark().background);
    EXPECT_EQ (e.tipWindow.findColour (juce::TooltipWindow::textColourId), Theme::dark().ink);
    EXPECT_EQ (e.tipWindow.findColour (juce::TooltipWindow::outlineColourId), Theme::dark().line);
    // The point (5, 5) lies outside all the controls, so it shows the plain background.
    EXPECT_EQ (rig.paint().getPixelAt (5, 5), Theme::dark().background);
    EXPECT_TRUE (rig.linesSince (lines).joinIntoString ("\n").endsWith ("Move: dark mode"));

    // An editor opened now starts dark.
    rig.editor.reset();
    // The new editor takes its theme from the setting. The earlier reference is dead from here on,
    // which is why the next click goes through rig.editor.
    EXPECT_TRUE (rig.open().dark);
    SyntheticMouse::click (rig.editor->darkButton, { 10, 10 });
    EXPECT_FALSE (ThemeSetting::dark());
    EXPECT_TRUE (rig.logLines().joinIntoString ("\n").endsWith ("Move: light mode"));
}

TEST_F (EditorFrame, TheMarkFollowsTheEditorsFlag)
{
    auto& e = rig.open();
    for (const bool dark : { false, true })
    {
        // The flag is set directly, without the switch, so drawMark must read it anew at each
        // call.
        e.dark = dark;
        auto image = Pixels::blank (40, 40);
        {
            // The Graphics object ends with this block, before any pixel is read, so that the
            // drawing is complete in the image.
            juce::Graphics g (image);
            e.drawMark (g, 4, 4, 32);
        }
        const auto& t = dark ? Theme::dark() : Theme::light();
        // A mark of 32 pixels placed at 4 has its centre at 4 + 16 = 20. The point four pixels
        // above it lies beside the pip, on the face.
        EXPECT_TRUE (Pixels::near (image.getPixelAt (20, 20), t.ink, 30)) << "centre pip";
        EXPECT_TRUE (Pixels::near (image.getPixelAt (20, 16), t.background, 30)) << "face";
    }
}

TEST_F (EditorFrame, TipsShowOnlyWhileTheTipsSettingIsOn)
{
    // Whether the framework shows a tip at all depends on the process having the
    // keyboard focus; with the setting off the window never shows one.
    {
        auto& e = rig.open();
        EXPECT_TRUE (e.tipWindow.tipsOn) << "tips on without a settings file";
        // Compared with the answer of the base class, not with a fixed text, so the check holds
        // whether or not the framework gives a tip at this moment.
        for (juce::Component* c : { (juce::Component*) &e.nextButton, (juce::Component*) &e.aboutHotspot, (juce::Component*) &e.chaosKnob })
            EXPECT_EQ (e.tipWindow.getTipFor (*c), e.tipWindow.juce::TooltipWindow::getTipFor (*c));
        e.tipWindow.tipsOn = false;
        // The window holds the tip back; the component keeps its own text, as the hotspot shows.
        EXPECT_EQ (e.tipWindow.getTipFor (e.nextButton), "");
        EXPECT_EQ (e.aboutHotspot.getTooltip(), "About QUILLMOX");
    }
    ThemeSetting::setShowTips (false);
    // The setting is read when an editor opens, so it takes a new one to see the change.
    rig.editor.reset();
    auto& e = rig.open();
    EXPECT_FALSE (e.tipWindow.tipsOn);
    EXPECT_EQ (e.tipWindow.getTipFor (e.chaosKnob), "");
}

TEST_F (EditorFrame, AClickOnTheTitleOpensAboutAndAPressReleasedElsewhereDoesNot)
{
    auto& e = rig.open();
    auto& hotspot = e.aboutHotspot;
    EXPECT_EQ (hotspot.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // The hotspot is 268 by 52, so its last point is (267, 51). This release at x 300 lies to the
    // right of it although the drag passed through points inside, and the next one at y 60 lies
    // below.
    SyntheticMouse::drag (hotspot, { 100, 20 }, { { 150, 30 }, { 300, 30 } });
    EXPECT_FALSE (e.aboutPanel.isVisible()) << "released outside";
    SyntheticMouse::drag (hotspot, { 100, 20 }, { { 100, 60 } });
    EXPECT_FALSE (e.aboutPanel.isVisible()) << "released just below";

    // A release on the very last point inside still counts, even far from where the press began.
    SyntheticMouse::drag (hotspot, { 100, 20 }, { { 267, 51 } });
    EXPECT_TRUE (e.aboutPanel.isVisible());
    // Opening the panel moves it to the end of the canvas's children, so their starting order no
    // longer holds after this.
    EXPECT_EQ (e.content.getChildren().getLast(), &e.aboutPanel) << "brought to the front";
}

TEST_F (EditorFrame, ClosingAndReopeningKeepsTheScaleAndTheView)
{
    rig.processor.advanced = true;
    auto& e = rig.open();
    // This is a scale of 1.5, which the processor keeps in uiScale; the next editor takes its size
    // from there and its view from the advanced flag.
    e.setSize (1272, 984);
    rig.editor.reset();
    auto& again = rig.open();
    EXPECT_EQ (again.getWidth(), 1272);
    EXPECT_EQ (again.display.getWidth(), 672);
}

TEST_F (EditorFrame, TheFullEditionsProcessorMakesThisEditorAndOpeningItStartsNothingOutside)
{
    // Made by the processor itself, as a host would do it, and not by the rig. The caller owns the
    // result, hence the unique_ptr.
    std::unique_ptr<juce::AudioProcessorEditor> made (rig.processor.createEditor());
    auto* e = dynamic_cast<QuillmoxEditor*> (made.get());
    ASSERT_NE (e, nullptr);
    EXPECT_EQ (&e->processor, &rig.processor);
    EXPECT_TRUE (e->isOpaque());
    EXPECT_TRUE (e->isTimerRunning());
    // In milliseconds, which is about 30 ticks a second.
    EXPECT_EQ (e->getTimerInterval(), 33);
    // Closed before the launches are checked, so that closing is covered as well as opening.
    made.reset();
    EXPECT_TRUE (rig.launches.calls.empty()) << "no browser, file manager or other program";
}
