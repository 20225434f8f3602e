// The LITE About overlay: its items' places, what each click does (links logged before
// the browser is asked, gaps closing, the switches writing the settings file), and the
// report card with the wrapper's format name.
#include "lite/About.h"
#include "lite/Content.h"

#include "harness/Artifacts.h"
#include "harness/LaunchRecorder.h"
#include "harness/MessageLoop.h"
#include "harness/SyntheticMouse.h"
#include "lite/LiteRig.h"
#include "look/ThemeSetting.h"
#include "platform/Browser.h"
#include "platform/ProgramLauncher.h"
#include "support/Links.h"
#include "support/ReportCard.h"

#include <gtest/gtest.h>

namespace
{
    using Item = LiteEditor::About::Item;

    // The search moves on by one character after each match, so overlapping ones count too: "aa"
    // is found twice in "aaa".
    int occurrences (const juce::String& text, const juce::String& part)
    {
        int n = 0;
        for (int i = text.indexOf (part); i >= 0; i = text.indexOf (i + 1, part))
            ++n;
        return n;
    }

    // Opens the editor with the overlay showing, and with program starts and site addresses
    // replaced so that a click on a link is recorded instead of opening a browser.
    class LiteAbout : public LiteRig
    {
    protected:
        void SetUp() override
        {
            LiteRig::SetUp();
            // The replacements are in place before the editor opens, so whatever it reads while
            // being built already has the test values.
            Links::siteHostForTests = "www.example.com";
            Links::donationPageForTests = "https://pay.example.org/pelderwin";
            Browser::hostsForTests = { "www.example.com", "pay.example.org" };
            ProgramLauncher::startForTests = [this] (const juce::StringArray& arguments)
            {
                launches.push_back (arguments);
                // Takes a copy of the log at the moment of the launch. Reading it after the click
                // could not show which of the two came first.
                logAtLaunch.add (logFile.loadFileAsString());
                return true;
            };
            // The editor owns the overlay, so this pointer dies with it and has to be fetched
            // again when a test builds a new editor.
            about = open().about.get();
            about->setVisible (true);
        }

        void TearDown() override
        {
            // The function holds a pointer to this fixture, and these settings are shared by the
            // whole program. They are reset here so that the next test does not call into a
            // destroyed object.
            ProgramLauncher::startForTests = nullptr;
            Links::siteHostForTests = {};
            Links::donationPageForTests = {};
            Browser::hostsForTests = {};
            LiteRig::TearDown();
            MessageLoop::runPending();
        }

        void click (Item item) { SyntheticMouse::click (*about, about->area (item).getCentre()); }

        LiteEditor::About* about = nullptr;
        std::vector<juce::StringArray> launches;
        juce::StringArray logAtLaunch;
    };
}

TEST_F (LiteAbout, TheCardAndItsItemsSitWhereTheyShould)
{
    // The items are placed in the overlay's coordinates, not the card's: the donate button's left
    // edge at 80 is 20 inside the card's corner at 60.
    EXPECT_EQ (about->corner(), juce::Point<float> (60.0f, 37.0f));
    EXPECT_EQ (about->area (Item::donate), juce::Rectangle<float> (80, 205, 280, 28));
    EXPECT_EQ (about->area (Item::report), juce::Rectangle<float> (224, 307, 136, 28));
    EXPECT_EQ (about->area (Item::dark), juce::Rectangle<float> (232, 347, 112, 20));
    EXPECT_EQ (LiteEditor::About::label (Item::donate), juce::String::fromUTF8 ("\xe2\x99\xa5 Donate \xc2\xb7 pay.example.org/pelderwin"));
    EXPECT_EQ (LiteEditor::About::label (Item::website), "www.example.com");
    EXPECT_EQ (LiteEditor::About::label (Item::full), juce::String::fromUTF8 ("Get the full QUILLMOX \xe2\x86\x92"));
}

TEST_F (LiteAbout, LinksAreLoggedThenOpenedAndTheOverlayStaysOpen)
{
    struct Case { Item item; const char* logLine; const char* address; };
    const Case cases[] = {
        { Item::donate, "Move: Donate opened", "https://pay.example.org/pelderwin" },
        { Item::website, "Move: website opened", "https://www.example.com/" },
        { Item::full, "Move: full QUILLMOX link opened", "https://www.example.com/quillmox/" },
        { Item::manual, "Move: manual opened", "https://www.example.com/manuals/QUILLMOX-LITE-Manual.pdf" },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.logLine);
        // The second click shows that the first neither closed the overlay nor used up the link.
        for (int time = 1; time <= 2; ++time)
        {
            launches.clear();
            logAtLaunch.clear();
            // The log still holds the line from earlier passes, so the test counts it and expects
            // exactly one more.
            const int before = occurrences (logFile.loadFileAsString(), k.logLine);
            click (k.item);
            ASSERT_EQ (launches.size(), 1u);
            EXPECT_EQ (launches[0], Browser::commandFor (k.address));
            EXPECT_EQ (occurrences (logAtLaunch[0], k.logLine), before + 1) << "logged before the browser was asked";
            EXPECT_TRUE (about->isVisible());
        }
    }
}

TEST_F (LiteAbout, GapsAndEmptyPlacesClose)
{
    // These points sit close to the items without touching them. The donate button covers y 205 to
    // 233, so 237 and 238 are just below it, and x 79 is one pixel left of its edge. The point at
    // 10, 10 is outside the card altogether, and y 337 falls between the report button, which ends
    // at 335, and the dark switch at 347.
    const juce::Point<float> places[] = { { 200, 238 }, { 200, 37 + 200 }, { 220, 37 + 284 }, { 79, 219 }, { 10, 10 }, { 200, 37 + 300 } };
    for (const auto p : places)
    {
        SCOPED_TRACE (p.toString());
        // The click before this one closed the overlay, so it has to be shown again for each
        // point.
        about->setVisible (true);
        SyntheticMouse::click (*about, p);
        EXPECT_FALSE (about->isVisible());
        EXPECT_TRUE (launches.empty());
    }
}

TEST_F (LiteAbout, TheSwitchesWriteTheSettingsAndTakeEffectAtOnce)
{
    // The clicks toggle, so the expected results hold only if tips are on to begin with.
    ASSERT_TRUE (ThemeSetting::showTips());
    click (Item::tips);
    EXPECT_FALSE (ThemeSetting::showTips());
    // Reads the delay from the editor that is already open, which shows that the change needs no
    // reopening.
    EXPECT_EQ (editor->tipsDelay(), LiteEditor::noTipsDelayMs);
    EXPECT_TRUE (logLines().joinIntoString ("\n").contains ("Move: Show tips off"));
    click (Item::tips);
    EXPECT_TRUE (ThemeSetting::showTips());
    EXPECT_EQ (editor->tipsDelay(), LiteEditor::tipsDelayMs);
    EXPECT_TRUE (logLines().joinIntoString ("\n").contains ("Move: Show tips on"));

    ASSERT_FALSE (ThemeSetting::dark());
    click (Item::dark);
    EXPECT_TRUE (ThemeSetting::dark());
    EXPECT_TRUE (logLines().joinIntoString ("\n").contains ("Move: dark mode"));
    // Unlike a click in a gap, a click on a switch leaves the overlay open.
    EXPECT_TRUE (about->isVisible());
    Artifacts::writePng (paintOf (*about), "lite", "about-dark.png");
    click (Item::dark);
    EXPECT_FALSE (ThemeSetting::dark());
    EXPECT_TRUE (logLines().joinIntoString ("\n").contains ("Move: light mode"));
    Artifacts::writePng (paintOf (*about), "lite", "about-light.png");
}

TEST_F (LiteAbout, ReportAProblemOpensTheCardForTheLiteEditionAndHidesTheOverlay)
{
    // An editor must be gone before its processor is, and the next lines replace the processor.
    editor.reset();
    // A processor takes its wrapper type while it is being constructed, so the type is set just
    // before and put back right after. Left in place, it would mark processors made later as Audio
    // Units too.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AudioUnit);
    proc = std::make_unique<QuillmoxProcessor> (true);
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    // The old pointer died with the first editor.
    about = open().about.get();
    about->setVisible (true);

    click (Item::report);
    // The cast gives null both when no child has this ID and when the child is something else, so
    // the next assertion covers both.
    auto* card = dynamic_cast<ReportCard*> (editor->content->findChildWithID ("reportCard"));
    ASSERT_NE (card, nullptr);
    EXPECT_FALSE (about->isVisible());
    EXPECT_EQ (card->plugin, "QUILLMOX LITE");
    EXPECT_EQ (card->format, "AU");
    EXPECT_EQ (card->box(), juce::Rectangle<int> (10, 61, 420, 318));
}
