// The update check: which list versions count as newer, the cache and its clock, the
// worker's outcomes, and the full editor's UPDATE button.
#include "TestHome.h"
#include "harness/FullEditorRig.h"
#include "harness/MessageLoop.h"
#include "harness/SyntheticMouse.h"
#include "platform/Browser.h"
#include "processor/Log.h"
#include "support/Update.h"
#include "support/WebRequest.h"
#include "support/Workers.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
    // 24 × 60 × 60 × 1000. A cache exactly this old still counts as fresh; one millisecond more
    // makes a fetch due.
    constexpr juce::int64 dayMs = 86400000;
    constexpr juce::int64 nowMs = 1798300000000;   // a fixed moment in 2026
    // Upper bound for each wait on a worker, 30 seconds. The waits end as soon as they are
    // signalled, so the full time passes only when something hangs.
    constexpr int waitMs = 30000;

    // One product's record as the list holds it. The defaults are an accepted link and plain
    // notes, so a table row spells out only the part it is about.
    juce::var entry (const juce::String& version, const juce::String& url = "https://www.example.com/quillmox/",
                     const juce::String& notes = "Faster dice.")
    {
        juce::DynamicObject::Ptr o = new juce::DynamicObject();
        o->setProperty ("version", version);
        o->setProperty ("url", url);
        o->setProperty ("notes", notes);
        // The var takes its own counted reference, so the object outlives the local pointer.
        return juce::var (o.get());
    }

    // A whole list as JSON text. OTHER stands at 9.0.0, above the versions the tests expect, so
    // reading the wrong product's entry would show.
    juce::String listWith (const juce::String& version)
    {
        juce::DynamicObject::Ptr list = new juce::DynamicObject();
        list->setProperty ("OTHER", entry ("9.0.0"));
        list->setProperty ("QUILLMOX", entry (version));
        return juce::JSON::toString (juce::var (list.get()), true);
    }

    // Runs the update check against a folder of its own, a fixed clock and a canned reply. The
    // hooks are static and would leak into the next test, so SetUp sets them and TearDown puts
    // them back.
    class UpdateCheck : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // Only picks an unused path; nothing is created on disk yet, so a test starts with
            // neither cache nor log.
            dir = TestHome::folder().getChildFile ("update").getNonexistentSibling();
            Update::resetForTests();
            Update::folderForTests = dir.getChildFile ("cache");
            Update::clockForTests = [] { return nowMs; };
            Update::urlForTests = "https://www.example.com/updates/plugins.json";
            // The link's host has to be on this list for an entry to be accepted; the foreign-host
            // row is refused by it.
            Browser::hostsForTests = { "www.example.com" };
            Log::fileForTests = dir.getChildFile ("logs/QUILLMOX.log");
            // Called on the worker's thread and reaches into the fixture, so no worker may outlive
            // the test. The reply is returned as a copy.
            WebRequest::transportForTests = [this] (const WebRequest::Request& r)
            {
                ++fetches;
                lastAddress = r.address;
                return reply;
            };
        }

        void TearDown() override
        {
            // Workers first, then their pending messages, and only then the hooks: a running
            // worker still uses the transport and the fixture's members. EXPECT rather than
            // ASSERT, so the clean-up below runs even after a timeout.
            EXPECT_TRUE (Workers::waitForAll (waitMs));
            MessageLoop::runPending();
            WebRequest::transportForTests = nullptr;
            Update::resetForTests();
            Update::folderForTests = juce::File();
            Update::clockForTests = nullptr;
            Update::urlForTests = {};
            Browser::hostsForTests = {};
            Log::fileForTests = juce::File();
            dir.deleteRecursively();
        }

        // Starts a check as version 1.0.0 and returns once the worker has ended and the queued
        // messages have run, so the caller can read the outcome directly. A failed ASSERT leaves
        // only this helper, not the test that called it.
        void startAndSettle()
        {
            Update::start ("QUILLMOX", "1.0.0");
            ASSERT_TRUE (Workers::waitForAll (waitMs));
            MessageLoop::runPending();
        }

        void writeCache (const juce::String& text)
        {
            ASSERT_TRUE (Update::cacheFile().getParentDirectory().createDirectory());
            ASSERT_TRUE (Update::cacheFile().replaceWithText (text));
        }

        // Cache text built by hand, with the time as a bare number: an hour before nowMs gives
        // {"checked": 1798296400000, "entry": {...}}.
        static juce::String cacheWith (juce::int64 checked, const juce::String& version)
        {
            return "{\"checked\": " + juce::String (checked) + ", \"entry\": "
                 + juce::JSON::toString (entry (version), true) + "}";
        }

        // A log that was never written reads as empty text, so a test can also check that a line
        // is absent.
        juce::String log() const { return Log::file().loadFileAsString(); }

        juce::File dir;
        WebRequest::Reply reply { 200, listWith ("1.1.0") };
        // Atomic because the worker counts up while the test thread may be reading. lastAddress is
        // a plain string and is read only after the workers have finished.
        std::atomic<int> fetches { 0 };
        juce::String lastAddress;
    };
}

// Feeds entries straight to Update::use, without worker or cache, with 1.0.0 as the running
// version. A row is either accepted, with version, link and notes all set, or refused, with all
// three empty.
TEST_F (UpdateCheck, ListVersionsAgainstTheRunningOne)
{
    struct Case { const char* what; juce::var entry; bool newer; const char* shown; };
    const Case cases[] = {
        { "1.0.10: numbers, not text", entry ("1.0.10"), true, "1.0.10" },
        { "1.0 equals", entry ("1.0"), false, "" },
        { "1.0.0.1", entry ("1.0.0.1"), true, "1.0.0.1" },
        { "0.9.9", entry ("0.9.9"), false, "" },
        { "blanks around 1.1.0", entry (" 1.1.0 "), true, " 1.1.0 " },
        { "V2.0 reads as 0", entry ("V2.0"), false, "" },
        { "empty", entry (""), false, "" },
        { "a 20-digit piece", entry ("1.0.99999999999999999999"), true, "1.0.99999999999999999999" },
        { "a 20-digit first piece", entry ("99999999999999999999.0"), true, "99999999999999999999.0" },
        { "control characters", entry (juce::String ("1.2.0") + juce::String::charToString (7) + "\r\n"), true, "1.2.0" },
        { "an http link", entry ("1.1.0", "http://www.example.com/quillmox/"), false, "" },
        { "a foreign host", entry ("1.1.0", "https://www.elsewhere.com/quillmox/"), false, "" },
        { "a blank in the link", entry ("1.1.0", "https://www.example.com/a b"), false, "" },
        { "a control character in the link", entry ("1.1.0", "https://www.example.com/a\x01"), false, "" },
        { "upper-case scheme", entry ("1.1.0", "HTTPS://www.example.com/"), false, "" },
        { "not an object", juce::var ("1.1.0"), false, "" },
        { "no version", juce::JSON::parse ("{\"url\":\"https://www.example.com/\"}"), false, "" },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        // A good entry goes in first, so a refused row has to clear it; otherwise empty fields
        // could just mean that nothing was ever set.
        Update::use (entry ("5.0.0"), "1.0.0");
        ASSERT_TRUE (Update::latest().version.isNotEmpty());
        Update::use (k.entry, "1.0.0");
        const auto info = Update::latest();
        // The shown text is not the compared one: " 1.1.0 " counts as newer and keeps its blanks,
        // while control characters are dropped, leaving "1.2.0".
        EXPECT_EQ (info.version, k.shown);
        if (k.newer)
        {
            EXPECT_EQ (info.url, "https://www.example.com/quillmox/");
            EXPECT_EQ (info.notes, "Faster dice.");
        }
        else
        {
            EXPECT_TRUE (info.url.isEmpty() && info.notes.isEmpty());
        }
    }

    // Reads like a lenient integer parse: leading blanks are skipped, a sign is taken, and the
    // first character that is no digit ends it.
    EXPECT_EQ (Update::pieceValue (" -3x"), -3);
    EXPECT_EQ (Update::pieceValue ("+12"), 12);
    // No leading digits give 0, which is why V2.0 compares as 0.0 and loses to 1.0.0.
    EXPECT_EQ (Update::pieceValue ("abc"), 0);
    // Too many digits stop at the largest 64-bit value instead of wrapping round to a negative
    // one, so the 20-digit versions still count as newer.
    EXPECT_EQ (Update::pieceValue ("99999999999999999999999"), std::numeric_limits<juce::int64>::max());
    EXPECT_FALSE (Update::isNewer ("1.0.0", " "));
}

TEST_F (UpdateCheck, TheCacheDecidesWhetherToFetchAndItsEntryAppliesAtOnce)
{
    struct Case { const char* what; juce::String cache; bool fetch; const char* shownAtOnce; };
    const Case cases[] = {
        { "an hour ago", cacheWith (nowMs - 3600000, "1.0.5"), false, "1.0.5" },
        { "missing", {}, true, "" },
        { "damaged", "{\"checked\": 17", true, "" },
        { "an array", "[1, 2]", true, "" },
        { "in the future", cacheWith (nowMs + 3600000, "1.0.5"), false, "1.0.5" },
        { "exactly a day ago", cacheWith (nowMs - dayMs, "1.0.5"), false, "1.0.5" },
        { "a day and a millisecond ago", cacheWith (nowMs - dayMs - 1, "1.0.5"), true, "1.0.5" },
        { "an entry no longer newer", cacheWith (nowMs - 3600000, "1.0.0"), false, "" },
        { "checked not a number", "{\"checked\": \"soon\", \"entry\": null}", true, "" },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        Update::resetForTests();
        // Higher than the 1.1.0 in the reply: a row that fetches must still end at 1.1.0, as
        // entries are measured against the running version and not against the one shown before.
        Update::use (entry ("7.0.0"), "1.0.0");
        // The row before may have left a cache; the missing row needs there to be none.
        Update::cacheFile().deleteFile();
        if (k.cache.isNotEmpty())
            writeCache (k.cache);
        fetches = 0;

        // The worker is held until the cache's entry has been seen applied.
        juce::WaitableEvent release;
        // Holds references to this pass's locals, so waitForAll below must return before release
        // goes out of scope. A signal given before the worker waits is kept, so the order of the
        // two does not matter.
        WebRequest::transportForTests = [&] (const WebRequest::Request&) { ++fetches; release.wait (waitMs); return reply; };
        Update::start ("QUILLMOX", "1.0.0");
        if (k.cache.isNotEmpty() && ! k.cache.startsWith ("{\"checked\": 17") && ! k.cache.startsWith ("["))
        {
            EXPECT_EQ (Update::latest().version, k.shownAtOnce);
        }
        release.signal();
        ASSERT_TRUE (Workers::waitForAll (waitMs));
        MessageLoop::runPending();

        EXPECT_EQ (fetches.load(), k.fetch ? 1 : 0);
        if (k.fetch)
        {
            EXPECT_EQ (Update::latest().version, "1.1.0");
            const auto written = juce::JSON::parse (Update::cacheFile());
            // The new cache carries the clock's time, which restarts the day.
            EXPECT_EQ ((juce::int64) written["checked"], nowMs);
        }
    }
}

TEST_F (UpdateCheck, AFetchWritesTheCacheAndLogsWhatItFound)
{
    startAndSettle();
    EXPECT_EQ (fetches.load(), 1);
    EXPECT_EQ (lastAddress, Update::urlForTests);
    EXPECT_EQ (Update::latest().version, "1.1.0");
    EXPECT_TRUE (log().contains ("Update check: 1.1.0 is out"));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (Update::cacheFile().loadFileAsData (bytes));
    const auto text = bytes.toString();
    // These three bytes are the UTF-8 byte order mark; the cache is written without it.
    EXPECT_FALSE (text.startsWith (juce::String::fromUTF8 ("\xef\xbb\xbf")));
    EXPECT_TRUE (text.contains ("\r\n")) << "multi-line, CR LF";
    // With each CR LF pair taken out, a line feed still left would be a lone one.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    const auto cache = juce::JSON::parse (text);
    ASSERT_NE (cache.getDynamicObject(), nullptr);
    const auto& props = cache.getDynamicObject()->getProperties();
    // ASSERT, since the two lines below index into the properties. Their order in the file is
    // checked as well.
    ASSERT_EQ (props.size(), 2);
    EXPECT_EQ (props.getName (0).toString(), "checked");
    EXPECT_EQ (props.getName (1).toString(), "entry");
    EXPECT_EQ (cache["entry"]["version"].toString(), "1.1.0");
    EXPECT_EQ (cache["entry"]["notes"].toString(), "Faster dice.");

    // A day later the list says nothing newer: cleared, logged, cached.
    Update::clockForTests = [] { return nowMs + dayMs + 1; };
    reply = { 200, listWith ("1.0.0") };
    startAndSettle();
    EXPECT_EQ (fetches.load(), 2);
    EXPECT_TRUE (Update::latest().version.isEmpty());
    EXPECT_TRUE (log().contains ("Update check: up to date"));
}

// Whatever goes wrong, the known entry, the cache and the log stay as they were. The 500 row
// carries a valid list with 2.0.0, so the status has to be looked at before the body; the quoted
// text parses as JSON but is no object.
TEST_F (UpdateCheck, FailedFetchesChangeNothing)
{
    struct Case { const char* what; WebRequest::Reply reply; };
    const Case cases[] = {
        { "no connection", { 0, "" } },
        { "500", { 500, listWith ("2.0.0") } },
        { "a redirect", { 302, "" } },
        { "not JSON", { 200, "<html>" } },
        { "a JSON text", { 200, "\"2.0.0\"" } },
        { "nested too deep", { 200, juce::String::repeatedString ("[", 100000) } },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        Update::resetForTests();
        Update::use (entry ("1.0.3"), "1.0.0");
        // Two days old, so a fetch is due; a fresh cache would pass this test without trying one.
        // As the file keeps its old time afterwards, the next start is due again.
        writeCache (cacheWith (nowMs - 2 * dayMs, "1.0.3"));
        const auto before = Update::cacheFile().loadFileAsString();
        reply = k.reply;
        startAndSettle();
        EXPECT_EQ (Update::latest().version, "1.0.3");
        EXPECT_EQ (Update::cacheFile().loadFileAsString(), before);
        EXPECT_FALSE (log().contains ("Update check"));
    }
}

// Unlike a failed fetch, a readable list that lacks the product is an answer: the old entry goes
// and the check is cached.
TEST_F (UpdateCheck, AListWithoutTheProductClearsAndCachesANullEntry)
{
    Update::use (entry ("1.0.3"), "1.0.0");
    reply = { 200, "{\"OTHER\": {\"version\": \"9.0.0\", \"url\": \"https://www.example.com/\"}}" };
    startAndSettle();
    EXPECT_TRUE (Update::latest().version.isEmpty());
    EXPECT_TRUE (juce::JSON::parse (Update::cacheFile())["entry"].isVoid());
    // A property that is absent would read as void too, so the text is searched for the written
    // null.
    EXPECT_TRUE (Update::cacheFile().loadFileAsString().contains ("\"entry\": null"));
    EXPECT_TRUE (log().contains ("Update check: up to date"));
}

TEST_F (UpdateCheck, AFileAddressIsReadFromDiskAndAMissingOrEmptyOneChangesNothing)
{
    const auto list = dir.getChildFile ("plugins.json");
    for (const auto* content : { (const char*) nullptr, "" })
    {
        SCOPED_TRACE (content == nullptr ? "missing" : "empty");
        list.deleteFile();
        if (content != nullptr)
        {
            ASSERT_TRUE (list.create());
        }
        // A file address goes round the transport, hence the count of 0 below.
        Update::urlForTests = juce::URL (list).toString (false);
        Update::use (entry ("1.0.3"), "1.0.0");
        startAndSettle();
        EXPECT_EQ (fetches.load(), 0);
        EXPECT_EQ (Update::latest().version, "1.0.3");
        // With no cache written, the next start is due at once; the last part of the test relies
        // on that.
        EXPECT_FALSE (Update::cacheFile().exists());
    }

    ASSERT_TRUE (list.replaceWithText (listWith ("1.2.0")));
    startAndSettle();
    EXPECT_EQ (Update::latest().version, "1.2.0");
    EXPECT_TRUE (Update::cacheFile().existsAsFile());
}

TEST_F (UpdateCheck, WithoutAWebSiteNothingIsFetched)
{
    Update::urlForTests = {};
    ASSERT_TRUE (Update::listAddress().isEmpty()) << "the build names no web site here";
    startAndSettle();
    EXPECT_EQ (fetches.load(), 0);
    EXPECT_EQ (Workers::running(), 0);
}

// The first editor's worker is held inside the transport while the second editor opens, so a
// second worker would show up as another fetch or another log line.
TEST_F (UpdateCheck, TwoEditorsStartOneWorkerAndTheButtonFollowsTheResult)
{
    juce::WaitableEvent entered, release;
    WebRequest::transportForTests = [&] (const WebRequest::Request&)
    {
        ++fetches;
        entered.signal();
        release.wait (waitMs);
        return reply;
    };

    FullEditorRig one, two;
    Log::fileForTests = one.logFile;
    auto& a = one.open();
    // Go on only once the worker is inside the transport, so that the second editor opens during a
    // running check.
    ASSERT_TRUE (entered.wait (waitMs));
    auto& b = two.open();
    Log::fileForTests = one.logFile;
    EXPECT_FALSE (a.updateButton.isVisible());
    release.signal();
    ASSERT_TRUE (Workers::waitForAll (waitMs));
    MessageLoop::runPending();
    EXPECT_EQ (fetches.load(), 1);
    // First and last position agree when there is one such line, but also when there is none; the
    // check after this one rules that out.
    EXPECT_EQ (one.logLines().joinIntoString ("\n").indexOf ("Update check:"),
               one.logLines().joinIntoString ("\n").lastIndexOf ("Update check:")) << "one log line";
    EXPECT_TRUE (one.logLines().joinIntoString ("\n").contains ("Update check: 1.1.0 is out"));

    for (auto* editor : { &a, &b })
    {
        // Called by hand instead of waiting for the timer; this is where the button picks up the
        // result.
        editor->timerCallback();
        EXPECT_TRUE (editor->updateButton.isVisible());
        EXPECT_EQ (editor->shownUpdate, "1.1.0");
        EXPECT_EQ (editor->updateButton.getTooltip(), "QUILLMOX 1.1.0 is out (you have 1.0.0). Click to get it: Faster dice.");
        EXPECT_EQ (editor->updateButton.getX(), editor->advancedButton.getX() - 76);
    }

    const int before = one.logLines().size();
    a.updateClicked();
    // The part up to the first two blanks is the time stamp, which differs from run to run.
    EXPECT_EQ (one.linesSince (before).joinIntoString ("\n").fromFirstOccurrenceOf ("  ", false, false),
               "Move: UPDATE clicked (1.1.0)");
    const auto& launches = two.launches.calls;   // the recorder made last takes every start
    ASSERT_EQ (launches.size(), 1u);
    EXPECT_EQ (launches[0], Browser::commandFor ("https://www.example.com/quillmox/"));

    // Cleared meanwhile: the button goes, a click logs an empty version and opens nothing.
    Update::use (entry ("1.0.0"), "1.0.0");
    a.updateClicked();
    EXPECT_TRUE (one.logLines().joinIntoString ("\n").contains ("Move: UPDATE clicked ()"));
    EXPECT_EQ (launches.size(), 1u);
    a.timerCallback();
    EXPECT_FALSE (a.updateButton.isVisible());
}
