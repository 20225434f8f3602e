// The full editor's About panel: what each click does (links logged before the browser
// is asked, gaps closing the panel, the tips box writing the settings file, the report
// card with the wrapper's format name), and its look in both themes.
#include "editor/AboutPanel.h"

#include "harness/Artifacts.h"
#include "harness/FullEditorRig.h"
#include "harness/MessageLoop.h"
#include "harness/SyntheticMouse.h"
#include "look/ThemeSetting.h"
#include "platform/Browser.h"
#include "platform/ProgramLauncher.h"
#include "support/Links.h"
#include "support/Report.h"
#include "support/ReportCard.h"

#include <gtest/gtest.h>

namespace
{
    // Points site links at an example host and swaps the program launcher for a recorder, so a
    // click on a link can be checked without a browser. The host settings are static and outlive
    // the rig, which is why the destructor clears them; otherwise they would carry over into the
    // next test.
    struct AboutRig : FullEditorRig
    {
        AboutRig()
        {
            Links::siteHostForTests = "www.example.com";
            Browser::hostsForTests = { "www.example.com" };
            // Each start records the argument vector and the log as it stood then.
            ProgramLauncher::startForTests = [this] (const juce::StringArray& arguments)
            {
                // The arguments and the log text are appended together, so the same index in both
                // lists means the same launch. Answering true tells the caller that the start
                // worked.
                launches.calls.push_back (arguments);
                logAtLaunch.add (logFile.loadFileAsString());
                return true;
            };
        }
        ~AboutRig()
        {
            Links::siteHostForTests = {};
            Browser::hostsForTests = {};
        }

        // Opens the editor on first use and reuses it afterwards, then shows the panel the way a
        // user does, through the hotspot's click handler. Each call fires that click again.
        AboutPanel& panel()
        {
            auto& e = editor != nullptr ? *editor : open();
            e.aboutHotspot.onClick();
            return e.aboutPanel;
        }

        juce::StringArray logAtLaunch;
    };
}

TEST (AboutPanel, ClicksOnRowsActAndClicksElsewhereClose)
{
    // A null logLine marks a click that must only close the panel. The x values fence in the rows:
    // 61 is on a row, while 59 and 340 are off it. Downwards, 226 falls in the gap between the
    // rows hit at 210 and 233.
    struct Case { const char* what; float dx, dy; const char* logLine; const char* address; bool staysOpen; };
    // Offsets from the box's corner (224, 128).
    const Case cases[] = {
        { "web site row", 200, 210, "Move: website opened", "https://www.example.com/", true },
        { "manual row", 61, 233, "Move: manual opened", "https://www.example.com/manuals/QUILLMOX-Manual.pdf", true },
        { "between rows", 200, 226, nullptr, nullptr, false },
        { "left of the rows", 59, 210, nullptr, nullptr, false },
        { "right edge of a row", 340, 210, nullptr, nullptr, false },
        { "the box's empty top", 200, 10, nullptr, nullptr, false },
        { "outside the box", -100, 50, nullptr, nullptr, false },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        // A new rig for each case, as a click may close the panel and the recorded launches would
        // otherwise add up.
        AboutRig rig;
        auto& p = rig.panel();
        ASSERT_TRUE (p.isVisible());
        EXPECT_EQ (p.corner(), juce::Point<float> (224.0f, 128.0f));
        // Counted after the panel has opened, so lines logged by the opening are not taken for the
        // click's.
        const int before = rig.logLines().size();
        // The offsets become panel coordinates here: the web site row is clicked at (424, 338).
        SyntheticMouse::click (p, { 224.0f + k.dx, 128.0f + k.dy });
        EXPECT_EQ (p.isVisible(), k.staysOpen);
        if (k.logLine != nullptr)
        {
            // Stops the case if nothing was launched, since the next lines read entry 0 of both
            // lists.
            ASSERT_EQ (rig.launches.calls.size(), 1u);
            EXPECT_EQ (rig.launches.calls[0], Browser::commandFor (k.address));
            // Looks at the log as it was during the launch. The finished log, checked next, could
            // not show which of the two came first.
            EXPECT_TRUE (rig.logAtLaunch[0].contains (k.logLine)) << "logged before the browser was asked";
            EXPECT_TRUE (rig.linesSince (before).joinIntoString ("\n").contains (k.logLine));
        }
        else
        {
            EXPECT_TRUE (rig.launches.calls.empty());
            // Closing the panel is silent: no line is added to the log.
            EXPECT_EQ (rig.logLines().size(), before);
        }
    }
}

TEST (AboutPanel, WithoutAWebSiteTheRowsLogAndOpenNothing)
{
    AboutRig rig;
    // Has to follow the rig's constructor, which sets the host. Without a host the row keeps its
    // label, its log line and the open panel; only the launch is gone.
    Links::siteHostForTests = {};
    auto& p = rig.panel();
    EXPECT_EQ (AboutPanel::rowLabel (0), "Web site");
    SyntheticMouse::click (p, p.row (0).getCentre());
    EXPECT_TRUE (rig.launches.calls.empty());
    EXPECT_TRUE (rig.logLines().joinIntoString ("\n").contains ("Move: website opened"));
    EXPECT_TRUE (p.isVisible());
}

TEST (AboutPanel, ReportAProblemOpensTheCardWithTheWrapperFormatAndHidesThePanel)
{
    // JUCE takes the wrapper type from this setting while a processor is being constructed. It is
    // therefore set just before the processor is made and put back before the rig makes its own,
    // which would otherwise count as an Audio Unit too.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AudioUnit);
    auto processor = std::make_unique<QuillmoxProcessor> (false);
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    AboutRig rig;
    // Built by hand on the Audio Unit processor rather than through rig.open(), whose editor would
    // belong to the rig's own processor.
    auto editor = std::make_unique<QuillmoxEditor> (*processor);
    editor->aboutHotspot.onClick();
    auto& p = editor->aboutPanel;
    SyntheticMouse::click (p, p.row (2).getCentre());

    auto* card = dynamic_cast<ReportCard*> (editor->content.findChildWithID ("reportCard"));
    ASSERT_NE (card, nullptr);
    EXPECT_FALSE (p.isVisible());
    EXPECT_EQ (card->plugin, "QUILLMOX");
    EXPECT_EQ (card->format, "AU");
    // JUCE paints children in order, so the last child lies in front of the rest of the content.
    EXPECT_EQ (editor->content.getChildren().getLast(), card);
    // The editor goes before the processor it refers to, and p and card dangle from here on.
    // Messages still waiting are then delivered while the processor and the rig are alive.
    editor.reset();
    MessageLoop::runPending();
}

TEST (AboutPanel, TheTipsBoxSwitchesTipsWritesTheSettingAndLeavesThePanelOpen)
{
    AboutRig rig;
    auto& p = rig.panel();
    auto& check = p.tipsCheck;
    EXPECT_EQ (check.getComponentID(), "aboutTips");
    // Recomputes the layout from the text: its spaced width plus 20, rounded, plus 4. The box is
    // centred on x 424, which is 200 right of the corner at 224; a width of 100 would put its left
    // edge at 374.
    const float w = QuillmoxEditor::spacedWidth (QuillmoxEditor::font (11.0f, false), "SHOW TIPS", 1.54f);
    const int c = juce::roundToInt (w + 20.0f) + 4;
    EXPECT_EQ (check.getBounds(), juce::Rectangle<int> (juce::roundToInt (424.0f - c / 2.0f), 128 + 346, c, 20));
    // The starting state the rest depends on: the first click must turn tips off and the second on
    // again.
    ASSERT_TRUE (rig.editor->tipWindow.tipsOn);

    SyntheticMouse::click (check, { 5.0f, 10.0f });
    EXPECT_FALSE (rig.editor->tipWindow.tipsOn);
    EXPECT_FALSE (ThemeSetting::showTips()) << "written to the settings file";
    EXPECT_TRUE (rig.logLines().joinIntoString ("\n").contains ("Move: Show tips off"));
    EXPECT_TRUE (p.isVisible());

    SyntheticMouse::click (check, { 5.0f, 10.0f });
    EXPECT_TRUE (rig.editor->tipWindow.tipsOn);
    EXPECT_TRUE (ThemeSetting::showTips());
    EXPECT_TRUE (rig.logLines().joinIntoString ("\n").contains ("Move: Show tips on"));

    SyntheticMouse::click (check, { (float) c + 5.0f, 10.0f });   // released outside the box
    EXPECT_TRUE (rig.editor->tipWindow.tipsOn);
}

TEST (AboutPanel, ItPaintsInTheEditorsTheme)
{
    for (const bool dark : { false, true })
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        AboutRig rig;
        auto& p = rig.panel();
        rig.editor->setDark (dark);
        const auto& t = dark ? Theme::dark() : Theme::light();
        // Taken at scale 1 over the local bounds, so image pixels and panel coordinates are the
        // same numbers.
        auto image = p.createComponentSnapshot (p.getLocalBounds(), true, 1.0f);
        Artifacts::writePng (image, "full", dark ? "about-dark.png" : "about-light.png");
        // The box's panel colour inside the box, clear of every text and row.
        EXPECT_EQ (image.getPixelAt (224 + 20, 128 + 300).withAlpha ((juce::uint8) 255), t.panel);
        // The comparison above forces the alpha to 255 and so sees only the colour; whether the
        // box is opaque is checked here.
        EXPECT_EQ (image.getPixelAt (224 + 20, 128 + 300).getAlpha(), 255);
        // The veil outside the box: the background at 0xE0 over nothing.
        EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0xe0);
    }
}

TEST (AboutPanel, FormatNamesFollowTheWrapperType)
{
    // The types are plain ints so that values outside the enum can be tried as well: 9 and -1 must
    // give an empty name.
    const std::pair<int, const char*> cases[] = {
        { juce::AudioProcessor::wrapperType_Undefined, "Undefined" }, { juce::AudioProcessor::wrapperType_VST, "VST" },
        { juce::AudioProcessor::wrapperType_VST3, "VST3" }, { juce::AudioProcessor::wrapperType_AudioUnit, "AU" },
        { juce::AudioProcessor::wrapperType_AudioUnitv3, "AUv3" }, { juce::AudioProcessor::wrapperType_AAX, "AAX" },
        { juce::AudioProcessor::wrapperType_Standalone, "Standalone" }, { juce::AudioProcessor::wrapperType_Unity, "Unity" },
        { juce::AudioProcessor::wrapperType_LV2, "LV2" }, { 9, "" }, { -1, "" },
    };
    for (const auto& [type, name] : cases)
        EXPECT_EQ (Report::formatName (type), name) << type;
}
