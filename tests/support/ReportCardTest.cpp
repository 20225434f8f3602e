// The report card over a canvas, its sending answered through the transport hook: the
// status texts and log lines of every kind of reply, the saved file and where it goes,
// closing while a send is under way, and the card's geometry.
#include "TestHome.h"
#include "harness/Artifacts.h"
#include "harness/LaunchRecorder.h"
#include "harness/MessageLoop.h"
#include "harness/SyntheticMouse.h"
#include "platform/FileReveal.h"
#include "platform/Folders.h"
#include "processor/Log.h"
#include "support/Report.h"
#include "support/ReportCard.h"
#include "support/WebRequest.h"
#include "support/Workers.h"

#include <gtest/gtest.h>

namespace
{
    constexpr const char* testKey = "00112233445566778899aabbccddeeff";
    constexpr int workerWaitMs = 30000;

    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // A canvas the size of the full editor's with an about panel on it, the log and the
    // Desktop in folders of the test's own, and a report address and key set.
    class ReportCardRig : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // getNonexistentSibling picks a name not yet taken, so files left by an earlier run
            // are not counted. Only the Desktop is created here; the logs folder in the path below
            // does not exist until something makes it.
            dir = TestHome::folder().getChildFile ("reportcard").getNonexistentSibling();
            desktop = dir.getChildFile ("Desktop");
            ASSERT_TRUE (desktop.createDirectory());
            // These hooks are static and outlive the fixture, so each one set here or in a test
            // has to be undone in TearDown, above all the clock, whose lambda holds this.
            Folders::redirectForTests (Folders::Kind::desktop, desktop);
            Log::fileForTests = dir.getChildFile ("logs/QUILLMOX.log");
            ReportCard::endpointForTests = "https://store.invalid/wp-json/pelderwin/v1/plugin-report";
            ReportCard::keyForTests = testKey;
            ReportCard::clockForTests = [this] { return clock; };

            canvas = std::make_unique<juce::Component>();
            canvas->setBounds (0, 0, 848, 656);
            canvas->addAndMakeVisible (about);
            about.setBounds (canvas->getLocalBounds());
        }

        // The order matters. Workers end first, so none reads a hook while it is being cleared;
        // their messages run while the canvas still stands, and the second run takes what its
        // destruction left in the queue. The folder goes last, because handling a late reply may
        // still write a report file and a log line into it.
        void TearDown() override
        {
            EXPECT_TRUE (Workers::waitForAll (workerWaitMs));
            MessageLoop::runPending();
            canvas.reset();
            MessageLoop::runPending();
            WebRequest::transportForTests = nullptr;
            ReportCard::endpointForTests = {};
            ReportCard::keyForTests = {};
            ReportCard::clockForTests = nullptr;
            Folders::redirectForTests (Folders::Kind::desktop, {});
            Log::fileForTests = juce::File();
            dir.deleteRecursively();
        }

        ReportCard* card() const { return dynamic_cast<ReportCard*> (canvas->findChildWithID ("reportCard")); }

        ReportCard& open()
        {
            // The card finds its place from the panel passed in, so about has to be in the canvas
            // by now. The reference returned holds only while the card is open; tests that look at
            // the card after its end keep a SafePointer instead.
            Report::open ("QUILLMOX", "VST3", &about, Theme::light());
            auto* c = card();
            EXPECT_NE (c, nullptr);
            return *c;
        }

        // Send and wait until the reply has been handled.
        void sendAndSettle (ReportCard& c)
        {
            // sendNow returns before there is a reply. Waiting for the workers ends the transport
            // call, and running the pending messages then lets the card take the result; with
            // either step missing, the status and buttons could still be those of a send under
            // way.
            c.sendNow();
            ASSERT_TRUE (Workers::waitForAll (workerWaitMs));
            MessageLoop::runPending();
        }

        juce::String log() const { return Log::file().loadFileAsString(); }

        juce::Array<juce::File> savedIn (const juce::File& folder) const
        {
            return folder.findChildFiles (juce::File::findFiles, false, "* report *.json");
        }

        juce::File dir, desktop;
        // juce::Time counts months from 0, so 11 is December and the saved file is named
        // 2026-12-26 19.04.05. Tests move this value forward by hand when they need a second file
        // name.
        juce::Time clock { 2026, 11, 26, 19, 4, 5 };
        std::unique_ptr<juce::Component> canvas;
        juce::Component about;
    };

    void press (juce::Component& c, int keyCode) { c.keyPressed (juce::KeyPress (keyCode)); }
}

TEST_F (ReportCardRig, OpeningHidesTheAboutPanelAndCoversTheCanvas)
{
    auto& c = open();
    EXPECT_FALSE (about.isVisible());
    EXPECT_EQ (c.getBounds(), canvas->getLocalBounds());
    EXPECT_EQ (canvas->getChildren().getLast(), &c);
    EXPECT_EQ (c.sendButton.getComponentID(), "main");
    EXPECT_EQ (c.sendButton.getButtonText(), "Send");
    EXPECT_EQ (c.cancelButton.getButtonText(), "Cancel");
    EXPECT_TRUE (c.text.isMultiLine());
    EXPECT_TRUE (c.text.getReturnKeyStartsNewLine());
    EXPECT_EQ (c.text.getTextToShowWhenEmpty(), "For example: in Ableton, after THRU the dice didn't roll...");
    EXPECT_TRUE (log().contains ("Move: Report a problem opened"));
}

TEST_F (ReportCardRig, EveryKindOfReplyGivesItsStatusLogLineAndButtons)
{
    struct Case
    {
        const char* what;
        int status;
        const char* body;
        bool ok;
        const char* statusText;   // before any saved-file sentence
        const char* logLine;
    };
    // In these rows a send succeeds with status 200 and a JSON body whose ok is true; {"id":7}
    // with status 200 still fails. A failure is explained by the body's error text when there is
    // one, otherwise by the status, and status 0 reads as no connection. The log line gives the
    // status number even where the card shows the error text.
    const Case cases[] = {
        { "200 with an id", 200, "{\"ok\":true,\"id\":42}", true, "Sent. Thank you! Report number 42.", "Report sent (42)" },
        { "200 without an id", 200, "{\"ok\":true}", true, "Sent. Thank you!", "Report sent ()" },
        { "500 not JSON", 500, "<html>oops</html>", false, "Could not send it (the store answered 500).", "Report not sent (status 500), saved as a file" },
        { "403 with an error", 403, "{\"error\":\"bad key\"}", false, "Could not send it (bad key).", "Report not sent (status 403), saved as a file" },
        { "200 not JSON", 200, "fine", false, "Could not send it (the store answered 200).", "Report not sent (status 200), saved as a file" },
        { "200 without ok", 200, "{\"id\":7}", false, "Could not send it (the store answered 200).", "Report not sent (status 200), saved as a file" },
        { "200 with ok false and an error", 200, "{\"ok\":false,\"error\":\"full\"}", false, "Could not send it (full).", "Report not sent (status 200), saved as a file" },
        { "no connection", 0, "", false, "Could not send it (no connection to the Pelderwin store).", "Report not sent (status 0), saved as a file" },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        // The clock stands still through the loop, so each failed case saves under the same time;
        // clearing the Desktop keeps the count at one and shows that the file found belongs to
        // this case.
        for (const auto& f : savedIn (desktop))
            f.deleteFile();

        std::vector<WebRequest::Request> requests;
        // Runs on a worker thread and writes to this round's vector, so requests may be read only
        // after sendAndSettle has waited. It is set anew each round because it refers to locals of
        // that round.
        WebRequest::transportForTests = [&] (const WebRequest::Request& r)
        {
            requests.push_back (r);
            return WebRequest::Reply { k.status, k.body };
        };

        auto& c = open();
        // The spaces and the line break are part of the check: the message goes out trimmed to "It
        // stopped.", the 11 characters the log counts, while a failed send must leave the field
        // exactly as typed.
        c.text.setText ("  It stopped.\n ", false);
        sendAndSettle (c);

        ASSERT_EQ (requests.size(), 1u);
        EXPECT_TRUE (requests[0].post);
        EXPECT_EQ (requests[0].address, ReportCard::endpointForTests);
        EXPECT_EQ (requests[0].timeoutMs, 20000);
        EXPECT_TRUE (requests[0].headers.contains ("Content-Type: application/json"));
        EXPECT_TRUE (requests[0].headers.contains (juce::String ("X-Pelderwin-Key: ") + testKey));
        const auto sentDoc = juce::JSON::parse (requests[0].body);
        EXPECT_EQ (sentDoc["message"].toString(), "It stopped.");
        EXPECT_EQ (sentDoc["plugin"].toString(), "QUILLMOX");
        EXPECT_EQ (sentDoc["system"]["format"].toString(), "VST3");

        EXPECT_TRUE (log().contains ("Move: report sent by the user (11 characters)"));
        EXPECT_TRUE (log().contains (k.logLine)) << log();
        EXPECT_FALSE (c.sending);
        EXPECT_EQ (c.sent, k.ok);
        EXPECT_EQ (c.cardHeight(), 318 + 44);

        const auto saved = savedIn (desktop);
        if (k.ok)
        {
            EXPECT_EQ (c.status, k.statusText);
            EXPECT_TRUE (c.text.isEmpty());
            c.text.undo();
            EXPECT_TRUE (c.text.isEmpty()) << "no undo history to bring it back";
            EXPECT_EQ (c.sendButton.getButtonText(), "Sent");
            EXPECT_FALSE (c.sendButton.isEnabled());
            EXPECT_EQ (c.cancelButton.getButtonText(), "Close");
            EXPECT_TRUE (c.savedFile.isEmpty());
            EXPECT_TRUE (saved.isEmpty());

            c.sendNow();   // sent: nothing more
            EXPECT_EQ (requests.size(), 1u);
        }
        else
        {
            EXPECT_TRUE (c.status.startsWith (k.statusText)) << c.status;
            EXPECT_TRUE (c.status.contains (" It was saved as a file")) << c.status;
            EXPECT_EQ (c.sendButton.getButtonText(), "Try again");
            EXPECT_TRUE (c.sendButton.isEnabled());
            EXPECT_EQ (c.text.getText(), "  It stopped.\n ");
            ASSERT_EQ (saved.size(), 1);
            EXPECT_EQ (c.savedFile, saved[0].getFullPathName());
            EXPECT_EQ (saved[0].getFileName(), "QUILLMOX report 2026-12-26 19.04.05.json");
            // The key travels in the header and not in the body, so writing the request body
            // unchanged also keeps the key out of the saved file.
            EXPECT_EQ (saved[0].loadFileAsString(), requests[0].body) << "the document as it was sent, nothing added";
            EXPECT_FALSE (saved[0].loadFileAsString().contains (testKey));
        }

        c.cancelButton.triggerClick();
        MessageLoop::runPending();   // the click, then the close
        MessageLoop::runPending();
        EXPECT_EQ (card(), nullptr);
        EXPECT_TRUE (log().contains (k.ok ? "Move: report card closed" : "Move: report cancelled"));
        // The log is searched as a whole, so it starts empty for each case: "Report not sent
        // (status 200), saved as a file" is expected in three of them and would otherwise be found
        // from an earlier one. The panel is shown again because opening the card hides it.
        Log::file().deleteFile();
        about.setVisible (true);
    }
}

TEST_F (ReportCardRig, AnEmptyMessageIsSentAndCountsNothing)
{
    juce::String body;
    WebRequest::transportForTests = [&] (const WebRequest::Request& r) { body = r.body; return WebRequest::Reply { 200, "{\"ok\":true}" }; };
    auto& c = open();
    sendAndSettle (c);
    EXPECT_EQ (juce::JSON::parse (body)["message"].toString(), "");
    // A missing property would also read as an empty string, so its presence is checked apart.
    EXPECT_TRUE (juce::JSON::parse (body).hasProperty ("message"));
    EXPECT_TRUE (log().contains ("Move: report sent by the user (0 characters)"));
}

TEST_F (ReportCardRig, WithoutAKeyOrAStoreNothingIsContactedAndTheFileIsSaved)
{
    for (const bool noKey : { true, false })
    {
        SCOPED_TRACE (noKey ? "no key" : "no store");
        int calls = 0;
        WebRequest::transportForTests = [&] (const WebRequest::Request&) { ++calls; return WebRequest::Reply { 200, "{\"ok\":true}" }; };
        ReportCard::keyForTests = noKey ? juce::String() : juce::String (testKey);
        ReportCard::endpointForTests = noKey ? juce::String ("https://store.invalid/x") : juce::String();
        // The build's own settings are empty here: neither is filled in from them.
        ASSERT_TRUE (noKey ? ReportCard::key().isEmpty() : ReportCard::endpoint().isEmpty());

        auto& c = open();
        sendAndSettle (c);
        EXPECT_EQ (calls, 0);
        EXPECT_TRUE (c.status.startsWith ("Could not send it (no connection to the Pelderwin store).")) << c.status;
        EXPECT_TRUE (c.savedFile.isNotEmpty());
        c.close();
        // Closing finishes in a pending message. The next round looks the card up by its ID, so
        // the old one has to be gone before open is called again.
        MessageLoop::runPending();
        clock = clock + juce::RelativeTime::seconds (1);
    }
}

TEST_F (ReportCardRig, TheSavedFileGoesToTheDesktopElseTheLogFolderElseNowhere)
{
    struct Case { const char* what; bool desktopThere; bool logFolderPossible; int where; };  // where: 0 Desktop, 1 log folder, 2 none
    const Case cases[] = {
        { "Desktop", true, true, 0 },
        { "no Desktop", false, true, 1 },
        { "neither", false, false, 2 },
    };
    WebRequest::transportForTests = [] (const WebRequest::Request&) { return WebRequest::Reply { 500, "" }; };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        const auto base = dir.getChildFile (k.what);
        const auto desk = base.getChildFile ("Desktop");
        if (k.desktopThere)
        {
            ASSERT_TRUE (desk.createDirectory());
        }
        Folders::redirectForTests (Folders::Kind::desktop, desk);
        // A log folder that cannot be made: its parent is a plain file.
        const auto blocker = base.getChildFile ("file");
        ASSERT_TRUE (base.createDirectory() && blocker.create());
        // In the last case the log's path runs through a plain file, so its folder cannot be
        // created, and with no Desktop either both places fail.
        Log::fileForTests = k.logFolderPossible ? base.getChildFile ("logs/QUILLMOX.log") : blocker.getChildFile ("logs/QUILLMOX.log");

        auto& c = open();
        sendAndSettle (c);
        const juce::File expected = k.where == 0 ? desk : base.getChildFile ("logs");
        if (k.where == 2)
        {
            EXPECT_TRUE (c.savedFile.isEmpty());
            // The status is compared whole here: with nothing saved, the sentence about the file
            // must be absent, while the card still keeps the extra 44 for the status.
            EXPECT_EQ (c.status, "Could not send it (the store answered 500).");
            EXPECT_EQ (c.cardHeight(), 318 + 44);
        }
        else
        {
            EXPECT_EQ (juce::File (c.savedFile).getParentDirectory(), expected);
            EXPECT_TRUE (juce::File (c.savedFile).existsAsFile());
        }
        c.close();
        MessageLoop::runPending();
    }
}

TEST_F (ReportCardRig, TryAgainClearsTheStatusWhileSendingAndASecondFailureSavesASecondFile)
{
    // A handshake: entered tells the test that the request is inside the transport, release lets
    // it come back. JUCE's events reset themselves by default, so one signal frees one waiter.
    juce::WaitableEvent entered, release;
    bool hold = false;
    WebRequest::transportForTests = [&] (const WebRequest::Request&)
    {
        if (hold)
        {
            entered.signal();
            release.wait (workerWaitMs);
        }
        return WebRequest::Reply { 0, "" };
    };

    auto& c = open();
    sendAndSettle (c);
    ASSERT_TRUE (c.savedFile.isNotEmpty());
    const auto first = c.savedFile;

    // Three seconds on, 19.04.05 becomes 19.04.08, so the second report gets a name of its own and
    // the first file is kept.
    clock = clock + juce::RelativeTime::seconds (3);
    hold = true;
    c.sendNow();
    ASSERT_TRUE (entered.wait (workerWaitMs));
    EXPECT_TRUE (c.sending);
    EXPECT_TRUE (c.status.isEmpty());
    EXPECT_TRUE (c.savedFile.isEmpty());
    EXPECT_EQ (c.cardHeight(), 318);
    EXPECT_EQ (c.sendButton.getButtonText(), utf8 ("Sending\xe2\x80\xa6"));
    EXPECT_FALSE (c.sendButton.isEnabled());
    c.sendNow();   // under way: nothing
    release.signal();
    ASSERT_TRUE (Workers::waitForAll (workerWaitMs));
    MessageLoop::runPending();

    EXPECT_NE (c.savedFile, first);
    EXPECT_TRUE (juce::File (first).existsAsFile());
    EXPECT_TRUE (juce::File (c.savedFile).existsAsFile());
    EXPECT_EQ (juce::File (c.savedFile).getFileName(), "QUILLMOX report 2026-12-26 19.04.08.json");
}

TEST_F (ReportCardRig, WhileSendingAClickOutsideDoesNothingAndEscapeClosesAndTheLateResultIsOnlyLogged)
{
    juce::WaitableEvent entered, release;
    WebRequest::transportForTests = [&] (const WebRequest::Request&)
    {
        entered.signal();
        release.wait (workerWaitMs);
        return WebRequest::Reply { 200, "{\"ok\":true,\"id\":9}" };
    };

    juce::Component::SafePointer<ReportCard> c (&open());
    c->sendNow();
    ASSERT_TRUE (entered.wait (workerWaitMs));

    // The box starts at x 214 and y 169, so (5, 5) is on the card component but outside its box,
    // where a click would close an idle card.
    SyntheticMouse::click (*c, { 5.0f, 5.0f });
    MessageLoop::runPending();
    ASSERT_NE (c.getComponent(), nullptr) << "a click outside while sending keeps the card";

    press (*c, juce::KeyPress::escapeKey);
    MessageLoop::runPending();
    EXPECT_EQ (c.getComponent(), nullptr);
    EXPECT_EQ (card(), nullptr);

    // Released only after the card is gone, so the reply surely comes too late for it. The log
    // line then shows that the result is handled without the card.
    release.signal();
    ASSERT_TRUE (Workers::waitForAll (workerWaitMs));
    MessageLoop::runPending();
    EXPECT_TRUE (log().contains ("Report sent (9)"));
}

TEST_F (ReportCardRig, TheCardGoesWithItsEditorAndALateResultIsOnlyLogged)
{
    juce::WaitableEvent entered, release;
    WebRequest::transportForTests = [&] (const WebRequest::Request&)
    {
        entered.signal();
        release.wait (workerWaitMs);
        return WebRequest::Reply { 503, "" };
    };

    juce::Component::SafePointer<ReportCard> c (&open());
    c->sendNow();
    ASSERT_TRUE (entered.wait (workerWaitMs));
    // Deletes the card at once, with no close and no message run in between, while its request is
    // still held in the transport. The reset in TearDown then finds nothing left to do.
    canvas.reset();
    EXPECT_EQ (c.getComponent(), nullptr);

    release.signal();
    ASSERT_TRUE (Workers::waitForAll (workerWaitMs));
    MessageLoop::runPending();
    EXPECT_TRUE (log().contains ("Report not sent (status 503), saved as a file"));
}

TEST_F (ReportCardRig, EscapeAndAClickOutsideCloseAnIdleCardAndClicksOnTheCardDoNot)
{
    juce::Component::SafePointer<ReportCard> c (&open());
    SyntheticMouse::click (*c, c->box().getCentre().toFloat().withY ((float) c->box().getY() + 30.0f));
    MessageLoop::runPending();
    ASSERT_NE (c.getComponent(), nullptr);
    press (*c, juce::KeyPress::returnKey);
    // Escape with Shift held is refused: returning false tells JUCE that the key was not used, so
    // it can be offered elsewhere.
    EXPECT_FALSE (c->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    MessageLoop::runPending();
    ASSERT_NE (c.getComponent(), nullptr);
    SyntheticMouse::click (*c, { 5.0f, 5.0f });
    MessageLoop::runPending();
    EXPECT_EQ (c.getComponent(), nullptr);
    EXPECT_FALSE (about.isVisible()) << "the panel stays hidden: back in the editor";

    juce::Component::SafePointer<ReportCard> d (&open());
    // A focused JUCE TextEditor takes Escape itself and calls this hook, so the card's keyPressed
    // would not see the key. The card still exists for the close that follows because its removal
    // waits for the pending messages.
    d->text.onEscapeKey();
    d->close();   // a second close finds nothing more to do
    MessageLoop::runPending();
    EXPECT_EQ (d.getComponent(), nullptr);
}

TEST_F (ReportCardRig, TheListGrowsTheCardCentredWithButtonsAndStatusKeepingTheirDistanceFromTheBottom)
{
    WebRequest::transportForTests = [] (const WebRequest::Request&) { return WebRequest::Reply { 500, "" }; };
    auto& c = open();

    // Each height goes through one formula: 318 puts the top at (656 - 318) / 2 = 169, 422 at 117
    // and 466 at 95. The text field and toggle hang from that top, the buttons and status from the
    // bottom, so extra height opens up between them. The sides stay fixed: 214 is (848 - 420) / 2,
    // and Send ends at 214 + 302 + 96 = 612, level with the text field's right edge at 236 + 376.
    const auto check = [&] (int h)
    {
        const int y0 = juce::roundToInt ((656 - h) / 2.0);
        EXPECT_EQ (c.box(), juce::Rectangle<int> (214, y0, 420, h));
        EXPECT_EQ (c.text.getBounds(), juce::Rectangle<int> (236, y0 + 92, 376, 116));
        EXPECT_EQ (c.sendButton.getBounds(), juce::Rectangle<int> (214 + 302, y0 + h - 50, 96, 30));
        EXPECT_EQ (c.cancelButton.getBounds(), juce::Rectangle<int> (214 + 198, y0 + h - 50, 96, 30));
        EXPECT_EQ (c.toggleArea(), juce::Rectangle<int> (236, y0 + 220, 140, 20));
        EXPECT_EQ (c.statusArea().getY(), y0 + h - 112);
    };
    check (318);

    SyntheticMouse::click (c, c.toggleArea().getCentre().toFloat());
    EXPECT_TRUE (c.expanded);
    check (422);

    sendAndSettle (c);
    // The two additions are independent: the open list brings 104 (422 - 318) and the status 44,
    // which makes 466 now and 362 once the list is folded again.
    check (422 + 44);
    Artifacts::writePng (c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f), "full", "report-card-failed.png");
    // The status starts 112 above the bottom and is 26 high, so it ends 86 above it, exactly where
    // the link begins. The link's 18 end 68 above the bottom, clear of the buttons, which start at
    // 50.
    EXPECT_EQ (c.statusArea().getHeight(), 26) << "room for the link under it";
    EXPECT_EQ (c.linkArea(), juce::Rectangle<int> (236, c.box().getBottom() - 86, 120, 18));

    SyntheticMouse::click (c, c.toggleArea().getCentre().toFloat());
    EXPECT_FALSE (c.expanded);
    check (318 + 44);
}

TEST_F (ReportCardRig, ShowTheFileRevealsTheSavedReport)
{
    LaunchRecorder launches;
    WebRequest::transportForTests = [] (const WebRequest::Request&) { return WebRequest::Reply { 500, "" }; };
    auto& c = open();
    SyntheticMouse::click (c, c.linkArea().getCentre().toFloat());
    EXPECT_TRUE (launches.calls.empty()) << "no file yet, no link";

    sendAndSettle (c);
    ASSERT_TRUE (c.savedFile.isNotEmpty());
    SyntheticMouse::click (c, c.linkArea().getCentre().toFloat());
    ASSERT_EQ (launches.calls.size(), 1u);
    EXPECT_EQ (launches.calls[0], FileReveal::commandFor (juce::File (c.savedFile)));
    EXPECT_NE (card(), nullptr);
}

TEST_F (ReportCardRig, WithoutAParentAboveThePanelTheCardGoesIntoThePanel)
{
    // This panel has no parent, so the card becomes its child, and the panel must stay visible or
    // it would hide the card with it. The box is centred in the 440 square: (440 - 420) / 2 = 10
    // and (440 - 318) / 2 = 61.
    juce::Component lone;
    lone.setBounds (0, 0, 440, 440);
    lone.setVisible (true);
    Report::open ("QUILLMOX LITE", "LV2", &lone, Theme::dark());
    auto* c = dynamic_cast<ReportCard*> (lone.findChildWithID ("reportCard"));
    ASSERT_NE (c, nullptr);
    EXPECT_TRUE (lone.isVisible());
    EXPECT_EQ (c->box(), juce::Rectangle<int> (10, 61, 420, 318));
    Report::open ("QUILLMOX", "VST3", nullptr, Theme::dark());
}
