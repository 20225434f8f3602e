// What leaves the machine with a report: the home folder and the login, and in the
// log the user's names and paths.
#include "platform/Folders.h"
#include "platform/ScopedEnv.h"
#include "support/Scrub.h"

#include <gtest/gtest.h>

namespace
{
    // The home folder and login a case runs under, put back afterwards.
    class As
    {
    public:
        As (const char* home, const char* login) : user ("USER", std::string (login))
        {
            Folders::redirectForTests (Folders::Kind::home, juce::File (juce::String::fromUTF8 (home)));
        }
        ~As() { Folders::redirectForTests (Folders::Kind::home, juce::File()); }

    private:
        ScopedEnv user;
    };

    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    constexpr const char* stamp = "2026-12-26 18:04:05  ";
}

TEST (Scrub, HomeBecomesATildeAndTheLoginUserWhereverItStands)
{
    struct Case { const char* home; const char* login; const char* text; const char* expected; };
    const Case cases[] {
        { "/home/kestrel", "kestrel", "Loop at /home/kestrel/Music/a.wav", "Loop at ~/Music/a.wav" },
        { "/home/kestrel", "kestrel", "Computer: kestrels-MacBook-Pro", "Computer: <user>s-MacBook-Pro" },
        // The home goes first, so its path never shows the login.
        { "/Users/ann", "ann", "annual planning in /Users/ann/Desktop", "<user>ual pl<user>ing in ~/Desktop" },
        { "/Users/jo", "jo", "jo's joke at /Users/jo/x", "jo's joke at ~/x" },
        { "/Users/j", "j", "just /Users/j", "just ~" },
        { "/home/kestrel", "kestrel", "/HOME/KESTREL and Kestrel", "/HOME/KESTREL and Kestrel" },
        { "/home/zo\xc3\xab", "zo\xc3\xab", "/home/zo\xc3\xab/M\xc3\xbcsik, zo\xc3\xab's", "~/M\xc3\xbcsik, <user>'s" },
        { "/home/kestrel", "", "kestrel at /home/kestrel", "kestrel at ~" },
        // "/" would hit every path; it is no folder of the user's.
        { "/", "kestrel", "/usr/lib/kestrel.so", "/usr/lib/<user>.so" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const As as (c.home, c.login);
        EXPECT_EQ (Scrub::personal (utf8 (c.text)), utf8 (c.expected));
    }
}

// Every line kind that carries a name of the user's, with its time stamp as the log
// writes it; paths left anywhere; the lines that carry none stay as they were.
TEST (Scrub, TheLogLosesTheUsersNamesAndPaths)
{
    struct Case { const char* line; const char* expected; };
    const Case cases[] {
        { "Loaded file: Night Groove (120.00 BPM, 8 beats, 4.00 s)", "Loaded file: <name> (120.00 BPM, 8 beats, 4.00 s)" },
        { "Loaded file: Take (2) (93.00 BPM, 16 beats, 10.32 s)", "Loaded file: <name> (93.00 BPM, 16 beats, 10.32 s)" },
        { "Loaded file: Odd (one", "Loaded file: <name>" },
        { "Loaded capture: Capture 2026-12-26 18.04.05 120 BPM (120.00 BPM, 8 beats, 4.00 s)",
          "Loaded capture: <name> (120.00 BPM, 8 beats, 4.00 s)" },
        { "Loaded starter: Boom Bap (90.00 BPM, 8 beats, 5.33 s)", "Loaded starter: Boom Bap (90.00 BPM, 8 beats, 5.33 s)" },
        { "Loaded preset Late Night", "Loaded preset <name>" },
        { "Loaded preset .Default", "Loaded preset .Default" },
        { "Loaded preset .Defaults", "Loaded preset <name>" },
        { "Move: Save preset: Late Night", "Move: Save preset: <name>" },
        { "Move: Delete preset Late Night", "Move: Delete preset <name>" },
        { "Move: Save as default", "Move: Save as default" },
        { "Shown: Missing: Old Kit.wav", "Shown: Missing: <name>" },
        { "Shown: No sounds in Crate", "Shown: No sounds in <name>" },
        { "Shown: No sounds open in Crate", "Shown: No sounds open in <name>" },
        { "Shown: Can't read preset Late Night", "Shown: Can't read preset <name>" },
        { "Shown: Can't open Broken.wav", "Shown: Can't open <name>" },
        { "Shown: Empty.wav is empty", "Shown: <name> is empty" },
        { "Shown: Blip.wav is too short", "Shown: <name> is too short" },
        { "Shown: Hush.wav is silent", "Shown: <name> is silent" },
        { "Shown: Play a whole bar, then capture", "Shown: Play a whole bar, then capture" },
        { "CAPTURE done: 8 beats, lineup moved 12.0 ms, DELAY now 12.0 ms, level -6.0 dB, saved Capture 1 120 BPM.wav",
          "CAPTURE done: 8 beats, lineup moved 12.0 ms, DELAY now 12.0 ms, level -6.0 dB, saved <name>" },
        // The login inside a name goes with the name; the home inside a path with the path.
        { "Shown: Missing: kestrel's beat.wav", "Shown: Missing: <name>" },
        { "Seen at /opt/My Samples/a b.wav", "Seen at <path>" },
        { "Seen at /home/kestrel/My Samples/a.wav", "Seen at ~/<path>" },
        { "Seen (/Volumes/Drive/My Stuff (1)/a.wav) there", "Seen (<path>) there" },
        { "Seen \"/srv/x y.wav\" and more", "Seen \"<path>\" and more" },
        { "Seen at file:///home/kestrel/a.wav", "Seen at <path>" },
        { "Seen at ~", "Seen at ~" },
        { "/abs/at the start", "<path>" },
        { "Audio starts: 48000 Hz, 512-sample blocks, 2 in / 2 out channels (VST3)",
          "Audio starts: 48000 Hz, 512-sample blocks, 2 in / 2 out channels (VST3)" },
        { "Cut: 1/8 -> 1/16", "Cut: 1/8 -> 1/16" },
        { "Update: https://pelderwin.example/updates/plugins.json", "Update: https://pelderwin.example/updates/plugins.json" },
        { "Computer kestrel-box", "Computer <user>-box" },
    };

    const As as ("/home/kestrel", "kestrel");
    juce::String log, expected;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        EXPECT_EQ (Scrub::log (stamp + utf8 (c.line) + "\r\n"), stamp + utf8 (c.expected) + "\r\n");
        EXPECT_EQ (Scrub::log (utf8 (c.line)), utf8 (c.expected)) << "a line without its stamp";
        log << stamp << utf8 (c.line) << "\r\n";
        expected << stamp << utf8 (c.expected) << "\r\n";
    }
    // All at once, line ends kept, the last one LF only.
    EXPECT_EQ (Scrub::log (log + "Loaded preset Tail\n"), expected + "Loaded preset <name>\n");
}

// Names are found on the lines as written, before the login is replaced, and the marks
// survive a login that spells part of them.
TEST (Scrub, ALoginInsideTheLinesWordsNeitherHidesANameNorChangesTheMarks)
{
    struct Case { const char* login; const char* line; const char* expected; };
    const Case cases[] {
        { "eat", "Loaded file: Secret (120.00 BPM, 8 beats, 2.00 s)", "Loaded file: <name> (120.00 BPM, 8 b<user>s, 2.00 s)" },
        { "BPM", "Loaded capture: Take (120.00 BPM, 8 beats, 2.00 s)", "Loaded capture: <name> (120.00 <user>, 8 beats, 2.00 s)" },
        { "name", "Loaded preset Secret name", "Loaded preset <name>" },
        { "path", "Seen at /opt/path/x", "Seen at <path>" },
        { "user", "Shown: Missing: user.wav", "Shown: Missing: <name>" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.login);
        const As as ("/home/someone", c.login);
        EXPECT_EQ (Scrub::log (stamp + utf8 (c.line)), stamp + utf8 (c.expected));
    }
}
