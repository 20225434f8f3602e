// quillmox-host end to end: arguments in, a WAV file or a one-line error out.
#include "TestSignals.h"
#include "TestHome.h"
#include "harness/BuiltBundles.h"
#include "harness/DrumTrack.h"

#include "host/HostTool.h"
#include "host/OfflineHost.h"
#include "loops/LoopFixtures.h"
#include "loops/Loops.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{
    // Taking juce::String elements lets literals and computed paths mix in one braced list. Each
    // element stays one argument, so a path with a space in it, such as "renders/take 1.wav",
    // needs no quoting.
    juce::StringArray argsOf (std::initializer_list<juce::String> list)
    {
        juce::StringArray a;
        for (const auto& s : list)
            a.add (s);
        return a;
    }

    // Gives each test a folder of its own and a starter folder it may fill. Tests write only below
    // folder, or set the capture folder there, so that TearDown can remove everything at once.
    class HostToolTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The name is picked so that it does not exist yet: a folder left by an interrupted
            // run cannot lend its files to this one.
            folder = TestHome::folder().getChildFile ("host-tool").getNonexistentChildFile ("run", "");
            // A fatal failure here makes GoogleTest skip the test body, so no test runs without
            // its folder.
            ASSERT_TRUE (folder.createDirectory());
        }
        // GoogleTest calls this after a failed ASSERT too, so an early return from a test leaves
        // no files behind.
        void TearDown() override { folder.deleteRecursively(); }

        juce::File folder;
        LoopFixtures::StarterFolder starters; // empty: the six synthesised loops, on any machine
    };

    // What a run left in the processor for the render: the loop, its slices and the dice.
    struct Seen
    {
        juce::String name;
        // The defaults are values a good run does not leave, so a callback that never ran cannot
        // pass. Here -1 already means a loop from a file and 0 upwards a starter, hence -2.
        int index = -2;
        int cut = -1;
        // hits come from the loop and sliceStarts from the slice map, both empty when there is
        // none. pattern and words hold one entry for each step of the shuffler.
        std::vector<int> sliceStarts, hits, pattern, words;
        int rollCount = -1;
        int patternVersion = -1;
        // Starts as true because the tests expect false: an untouched Seen then fails the check.
        bool thru = true;
    };

    // Takes a plain copy of the processor's state, so tests can compare two runs after both hosts
    // are gone.
    Seen seenIn (QuillmoxProcessor& p)
    {
        Seen seen;
        std::shared_ptr<const LoopData> loop;
        std::shared_ptr<const SliceMap> slices;
        {
            // Both pointers are copied under one hold of the spin lock. The copies share
            // ownership, so the name and the vectors can be built after the lock is released, and
            // no allocation happens while another thread may be spinning on it.
            const juce::SpinLock::ScopedLockType sl (p.loopLock);
            loop = p.loop;
            slices = p.slices;
        }
        // No loop is a legal answer here: name stays empty and index stays -2, which the test then
        // reports as a mismatch.
        if (loop != nullptr)
        {
            seen.name = loop->name;
            seen.index = loop->index;
            seen.hits.assign (loop->hits.begin(), loop->hits.end());
        }
        if (slices != nullptr)
            seen.sliceStarts.assign (slices->starts.begin(), slices->starts.end());
        seen.cut = p.cutSlicedAt();
        // Reads only the steps in use, from row 0 of the pattern, so pattern.size() equals the
        // step count. Tests rely on that when they compare it with the number of slices.
        for (int m = 0; m < p.shuffler.steps.load(); ++m)
        {
            seen.pattern.push_back (p.shuffler.pattern[0][m].load());
            seen.words.push_back (p.shuffler.stepFx[m].load());
        }
        seen.rollCount = p.shuffler.rollCount.load();
        seen.patternVersion = p.patternVersion.load();
        seen.thru = p.liteThru.load();
        return seen;
    }

    // Runs the tool and returns what the processor held when the render began.
    HostTool::Outcome runSeeing (const juce::StringArray& args, Seen& seen)
    {
        // The callback gets the host after the options have been acted on and before rendering, so
        // playback has not yet changed the loop, the pattern or the counters.
        return HostTool::run (args, [&seen] (OfflineHost& host)
        {
            // ASSERT returns from the lambda only, which must therefore return void. The run
            // itself goes on, and seen keeps its defaults.
            ASSERT_NE (host.quillmox(), nullptr);
            seen = seenIn (*host.quillmox());
        });
    }

    // The same loop handed over by hand, after the same settings, then rolled directly.
    Seen handRolled (bool lite, const std::vector<std::pair<const char*, const char*>>& settings,
                     std::shared_ptr<const LoopData> loop, std::optional<std::uint32_t> seed)
    {
        // A fresh host for each call: counters and patterns of an earlier call cannot leak into
        // the one being compared.
        auto host = OfflineHost::inProcess (lite);
        juce::String error;
        for (const auto& [id, text] : settings)
            EXPECT_TRUE (host->setText (id, text, error)) << error;
        auto& p = *host->quillmox();
        p.timerCallback(); // as the tool does: the settings are taken over before the loop comes
        p.setLoop (std::move (loop), {});
        // Tests whether a seed was given, not its value, so seed 0 still rolls. Without one, the
        // result is the state just after loading, the baseline for the counters. The slices are
        // read after setLoop because the roll works on those of the loop just set.
        if (seed)
            p.shuffler.roll (p.chaos01(), *seed, p.slices.get(), p.grooveOn(), p.flavours());
        return seenIn (p);
    }

    // Five hits at uneven places, so cutting at the hits differs from every grid.
    juce::File writeKit (const juce::File& file)
    {
        // At 48 kHz these fall at 0, 0.3, 0.75, 1.2 and 1.6 s. The gaps are 14400, 21600, 21600,
        // 19200 and 19200 samples, so no even spacing yields the same list.
        const std::vector<int> hits { 0, 14400, 36000, 57600, 76800 };
        EXPECT_TRUE (LoopFixtures::writeWav (file, LoopFixtures::bursts (2, 96000, hits, 48000.0), 48000.0));
        return file;
    }

    // The trim keeps the newline that ends the output from counting as one more, empty line.
    // JUCE's StringArray returns an empty string for an index past the end, so a missing line
    // fails a text check instead of crashing.
    juce::StringArray linesOf (const juce::String& text)
    {
        juce::StringArray lines;
        lines.addLines (text.trimEnd());
        return lines;
    }
}

TEST_F (HostToolTest, RendersBarsOfTheTimelineIntoA24BitWav)
{
    // A 44.1 kHz track into a 48 kHz render: resampled on the way in.
    const auto track = folder.getChildFile ("track.wav");
    // One second of track against four seconds of render (6 beats of 60/90 s), so the length
    // checked below can only come from bars, signature and tempo. The input is 16 bit, which keeps
    // the 24 bits of the output from being carried over.
    ASSERT_TRUE (TestSignals::writeWav (track, TestSignals::sine (2, 44100, 44100.0), 44100.0, 16));
    // The renders folder does not exist yet, so the tool has to create it. The space in the name
    // checks that the path is taken whole.
    const auto out = folder.getChildFile ("renders/take 1.wav");

    const auto result = HostTool::run (argsOf ({ "--in", track.getFullPathName(), "--out", out.getFullPathName(),
                                                 "--rate", "48000", "--bars", "2", "--tempo", "90", "--sig", "3/4",
                                                 "--block", "300", "--set", "chaos=60%" }));
    ASSERT_EQ (result.status, 0) << result.err;
    EXPECT_TRUE (result.err.isEmpty()) << result.err;
    EXPECT_TRUE (result.out.contains (out.getFullPathName())) << result.out;

    auto reader = TestSignals::openWav (out);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->lengthInSamples, 2 * 3 * 32000); // 2 bars of 3 beats at 32000 samples a beat
    // Counts everything in the folder, so a partly written file under another name would show up
    // as a second entry.
    EXPECT_EQ (folder.getChildFile ("renders").findChildFiles (juce::File::findFiles, false).size(), 1)
        << "no temporary file left behind";
}

// Only --bars is given, so file name, rate, tempo and signature are all left to the tool.
TEST_F (HostToolTest, DefaultsWriteTheNamedFileInTheCurrentFolder)
{
    // The working directory belongs to the whole process. It is put back right after the run and
    // before the first ASSERT on the result, since a failure there would return and leave later
    // tests inside a folder that TearDown deletes.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (folder.setAsCurrentWorkingDirectory());
    const auto result = HostTool::run (argsOf ({ "--bars", "1" }));
    previous.setAsCurrentWorkingDirectory();

    ASSERT_EQ (result.status, 0) << result.err;
    const auto written = folder.getChildFile ("quillmox-render.wav");
    EXPECT_TRUE (result.out.contains (written.getFullPathName())) << result.out;
    auto reader = TestSignals::openWav (written);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->lengthInSamples, 96000); // one bar of 4/4 at 120 BPM
}

// Each bad command line must give status 2, a single prefixed line on err, nothing on out and no
// output file.
TEST_F (HostToolTest, ErrorsAreOneLineAndStatusTwo)
{
    const auto garbage = folder.getChildFile ("garbage.wav");
    // This file exists but cannot be decoded, which separates "cannot read audio" from the "no
    // input file" of an absent path.
    garbage.replaceWithText ("not audio at all");
    const auto quiet = folder.getChildFile ("quiet.wav");
    juce::AudioBuffer<float> silence (2, 48000);
    // A new AudioBuffer holds undefined samples until cleared. The result is a valid WAV that the
    // loop loader refuses for its silence, not for its format.
    silence.clear();
    ASSERT_TRUE (LoopFixtures::writeWav (quiet, silence, 48000.0));
    const auto absent = folder.getChildFile ("absent.wav");
    const auto out = folder.getChildFile ("never.wav");
    const auto gone = folder.getChildFile ("Gone.vst3").getFullPathName();

    // A loop that will not load is reported in the loader's own words.
    const auto loaderSays = [] (const juce::File& file)
    {
        juce::String error;
        // The refusal is checked as well as the text: if the loader took the file, error could
        // stay empty and the expected message would shrink to the bare "--loop: " prefix.
        EXPECT_EQ (Loops::loadFile (file, error), nullptr);
        return "--loop: " + error;
    };

    // The expected texts are looked for anywhere in err, so a part is enough. loaderSays runs
    // while this list is being built, so the files above must be written first. The starter folder
    // is empty here, which is why the limit is 6, and the last case hands --state a folder instead
    // of a file.
    const std::vector<std::pair<juce::StringArray, juce::String>> cases {
        { argsOf ({ "--bogus" }), "unknown option: --bogus" },
        { argsOf ({ "--set", "nothing=1" }), "unknown parameter: nothing" },
        { argsOf ({ "--in", absent.getFullPathName() }), "no input file" },
        { argsOf ({ "--in", garbage.getFullPathName() }), "cannot read audio" },
        { argsOf ({ "--plugin", gone }), "no plug-in at" },
        { argsOf ({ "--loop", absent.getFullPathName() }), loaderSays (absent) },
        { argsOf ({ "--loop", garbage.getFullPathName(), "--roll", "3" }), loaderSays (garbage) },
        { argsOf ({ "--loop", quiet.getFullPathName() }), loaderSays (quiet) },
        { argsOf ({ "--starter", "7" }), "--starter: expected a starter loop number from 1 to 6, got 7" },
        { argsOf ({ "--starter", "1", "--loop", quiet.getFullPathName() }), "--starter and --loop cannot be used together" },
        // A loop for a loaded plug-in goes through a state, once the bundle is there.
        { argsOf ({ "--plugin", gone, "--starter", "2" }), "no plug-in at" },
        { argsOf ({ "--plugin", gone, "--roll", "9" }), "no plug-in at" },
        // Refused before the bundle is even looked for.
        { argsOf ({ "--plugin", gone, "--thru" }), "--thru cannot be used with --plugin" },
        { argsOf ({ "--state", absent.getFullPathName() }), "--state: cannot read " + absent.getFullPathName() },
        { argsOf ({ "--state", quiet.getParentDirectory().getFullPathName() }), "--state: cannot read" },
    };

    for (const auto& [args, message] : cases)
    {
        SCOPED_TRACE (args.joinIntoString (" ").toStdString());
        // The cases are const, so --out goes onto a copy. With an explicit target in every run,
        // the check that out does not exist covers each case.
        auto withOut = args;
        withOut.addArray (argsOf ({ "--out", out.getFullPathName() }));
        const auto result = HostTool::run (withOut);
        EXPECT_EQ (result.status, 2);
        EXPECT_TRUE (result.err.startsWith ("quillmox-host: ")) << result.err;
        EXPECT_TRUE (result.err.contains (message)) << result.err;
        EXPECT_EQ (linesOf (result.err).size(), 1) << result.err;
        EXPECT_TRUE (result.out.isEmpty());
        EXPECT_FALSE (out.exists());
    }
}

// No options, an explicit --starter 1 and the full edition must all end at the same loop, the
// first one, diced and with THRU off.
TEST_F (HostToolTest, InProcessRunsDiceStarterLoopOneWithThruOff)
{
    // Index 0 of the synthesised loops is what the command line calls starter 1.
    const auto expected = StarterLoops::make (0);
    for (const auto& args : { argsOf ({}), argsOf ({ "--starter", "1" }), argsOf ({ "--edition", "full" }) })
    {
        SCOPED_TRACE (args.joinIntoString (" ").toStdString());
        auto withOut = args;
        withOut.addArray (argsOf ({ "--bars", "1", "--out", folder.getChildFile ("demo.wav").getFullPathName() }));

        Seen seen;
        const auto result = runSeeing (withOut, seen);
        ASSERT_EQ (result.status, 0) << result.err;
        EXPECT_EQ (seen.index, 0);
        EXPECT_EQ (seen.name, expected->name);
        EXPECT_FALSE (seen.sliceStarts.empty());
        // One step for each slice; the ASSERT on status and the check above rule out two empty
        // lists agreeing.
        EXPECT_EQ (seen.pattern.size(), seen.sliceStarts.size());
        EXPECT_FALSE (seen.thru) << "THRU armed would mute the loop";

        const auto lines = linesOf (result.out);
        // Exactly two lines, the loop and the file written; fatal because both are read by index
        // below.
        ASSERT_EQ (lines.size(), 2) << result.out;
        EXPECT_EQ (lines[0], "Loop: starter 1 of 6, " + expected->name);
        // The space after "bar" matters: "Wrote 1 bars" would fail.
        EXPECT_TRUE (lines[1].startsWith ("Wrote 1 bar ")) << lines[1];
    }
}

TEST_F (HostToolTest, StarterNumbersCountFromOne)
{
    // Rank puts the break first whatever the names' order.
    writeKit (starters.dir / "Shaker 100 bpm.wav");
    // With files of its own the folder offers these two in place of the six synthesised loops, so
    // numbers 1 and 2 are valid and 3 is refused.
    writeKit (starters.dir / "Amen Break.wav");

    // The expected name is "Shaker", not "Shaker 100 bpm": the tempo in the file name does not
    // become part of the loop's name.
    const std::vector<std::pair<const char*, juce::String>> cases { { "1", "Amen Break" }, { "2", "Shaker" } };
    for (const auto& [number, name] : cases)
    {
        SCOPED_TRACE (number);
        Seen seen;
        const auto result = runSeeing (argsOf ({ "--starter", number, "--bars", "1",
                                                 "--out", folder.getChildFile ("s.wav").getFullPathName() }), seen);
        ASSERT_EQ (result.status, 0) << result.err;
        EXPECT_EQ (seen.name, name);
        // The command line counts from 1 and the processor from 0, so "2" must give index 1.
        EXPECT_EQ (seen.index, juce::String (number).getIntValue() - 1);
        EXPECT_TRUE (result.out.startsWith ("Loop: starter " + juce::String (number) + " of 2, " + name + "\n")) << result.out;
    }

    // No --out is needed: the number is refused with status 2 before anything is rendered.
    const auto beyond = HostTool::run (argsOf ({ "--starter", "3" }));
    EXPECT_EQ (beyond.status, 2);
    EXPECT_TRUE (beyond.err.contains ("from 1 to 2, got 3")) << beyond.err;
}

// The cut setting has to be in force when the loop is sliced. Were it applied later, the slices
// would still follow the edition's default grid.
TEST_F (HostToolTest, LoopFileIsSlicedWithTheSettingsGiven)
{
    const auto kit = writeKit (folder.getChildFile ("Odd Kit.wav"));
    Seen seen;
    const auto result = runSeeing (argsOf ({ "--loop", kit.getFullPathName(), "--set", "cut=Hits", "--bars", "1",
                                             "--out", folder.getChildFile ("k.wav").getFullPathName() }), seen);
    ASSERT_EQ (result.status, 0) << result.err;
    EXPECT_EQ (seen.name, "Odd Kit");
    // A loop from a file has no place among the starters and carries -1.
    EXPECT_EQ (seen.index, -1);
    // "Hits" is the cut choice with value 0.
    EXPECT_EQ (seen.cut, 0);
    // Fatal, and checked before the comparison below, because two empty lists would be equal as
    // well.
    ASSERT_EQ (seen.hits.size(), 5u);
    EXPECT_EQ (seen.sliceStarts, seen.hits) << "cut at the hits, not on LITE's 1/8 grid";
    EXPECT_FALSE (seen.thru);
    EXPECT_TRUE (result.out.startsWith ("Loop: Odd Kit (" + kit.getFullPathName() + ")\n")) << result.out;
}

// Runs the tool with --roll, then does the same by hand through handRolled, and expects the same
// slices, pattern and step effects.
TEST_F (HostToolTest, RollIsOneDirectRollWithThatSeed)
{
    const auto kit = writeKit (folder.getChildFile ("kit.wav"));
    juce::String error;
    // The hand-made run is given the same file through the same loader, so any difference comes
    // from what the tool does with the loop.
    const auto kitLoop = Loops::loadFile (kit, error);
    ASSERT_NE (kitLoop, nullptr) << error;

    struct Case
    {
        juce::StringArray args;
        bool lite;
        // Repeats the --set pairs of args for handRolled. The two must be kept in step, or the
        // comparison sets different rolls side by side.
        std::vector<std::pair<const char*, const char*>> settings;
        std::shared_ptr<const LoopData> loop;
        // The seed is kept as text for the command line and as a number for the direct call, which
        // checks the parsing too. 2147483648 is one above the largest signed 32-bit value and
        // 4294967295 the largest unsigned one, so a signed parse would be caught.
        const char* seedText;
        std::uint32_t seed;
    };
    const std::vector<Case> cases {
        { argsOf ({ "--set", "chaos=80%" }), true, { { "chaos", "80%" } }, StarterLoops::make (0), "0", 0u },
        { argsOf ({ "--set", "chaos=80%" }), true, { { "chaos", "80%" } }, StarterLoops::make (0), "7", 7u },
        { argsOf ({ "--starter", "4", "--edition", "full", "--set", "chaos=100%" }), false, { { "chaos", "100%" } },
          StarterLoops::make (3), "4294967295", 4294967295u },
        { argsOf ({ "--loop", kit.getFullPathName(), "--set", "cut=Hits", "--set", "chaos=60%" }), true,
          { { "cut", "Hits" }, { "chaos", "60%" } }, kitLoop, "2147483648", 2147483648u },
    };

    std::vector<std::vector<int>> patterns;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" ").toStdString() + " --roll " + c.seedText);
        auto args = c.args;
        args.addArray (argsOf ({ "--roll", c.seedText, "--bars", "1", "--out", folder.getChildFile ("r.wav").getFullPathName() }));

        Seen seen;
        const auto result = runSeeing (args, seen);
        ASSERT_EQ (result.status, 0) << result.err;

        // Two separate hosts, one without a roll. Loading a loop may move the counters by itself,
        // so the tool's counters are measured against this baseline: exactly one more means one
        // roll, neither skipped nor doubled.
        const auto unrolled = handRolled (c.lite, c.settings, c.loop, {});
        const auto rolled = handRolled (c.lite, c.settings, c.loop, c.seed);
        EXPECT_EQ (seen.sliceStarts, rolled.sliceStarts);
        EXPECT_EQ (seen.pattern, rolled.pattern);
        EXPECT_EQ (seen.words, rolled.words);
        EXPECT_EQ (seen.rollCount, unrolled.rollCount + 1);
        EXPECT_EQ (seen.patternVersion, unrolled.patternVersion + 1);
        EXPECT_FALSE (seen.thru);
        EXPECT_TRUE (linesOf (result.out)[0].endsWith (", rolled with seed " + juce::String (c.seedText))) << result.out;

        // Pattern and step effects are joined, so a seed that changes just one of the two still
        // counts as different.
        std::vector<int> both (seen.pattern);
        both.insert (both.end(), seen.words.begin(), seen.words.end());
        patterns.push_back (both);
    }
    // Cases 0 and 1 differ in the seed alone (0 and 7); the others change loop or settings too and
    // prove nothing here. Both entries exist, since a failed ASSERT in the loop would have ended
    // the test.
    EXPECT_NE (patterns[0], patterns[1]) << "the seed decides the roll";
}

// Hears the roll: needs the slices played by the audio path.
TEST_F (HostToolTest, RenderDiffersBetweenTwoSeedsAndRepeatsForOne)
{
    // Returns the audio read back from the file, so the comparison covers the whole path to disk.
    // The status check is an EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    const auto render = [this] (const char* seed, const char* name)
    {
        const auto file = folder.getChildFile (name);
        const auto result = HostTool::run (argsOf ({ "--roll", seed, "--set", "chaos=100%", "--set", "mix=100%",
                                                     "--bars", "2", "--out", file.getFullPathName() }));
        EXPECT_EQ (result.status, 0) << result.err;
        return TestSignals::readWav (file);
    };

    const auto one = render ("1", "one.wav");
    const auto again = render ("1", "again.wav");
    const auto two = render ("2", "two.wav");
    // Two bars of four beats at 24000 samples a beat. Fatal, so that an unreadable file stops here
    // and not in the level check.
    ASSERT_EQ (one.getNumSamples(), 192000);
    // Two silent renders would be identical too, so equality below means something only once there
    // is sound.
    EXPECT_GT (one.getMagnitude (0, one.getNumSamples()), 0.01f) << "the loop is heard";
    EXPECT_TRUE (LoopFixtures::identicalAudio (one, again));
    EXPECT_FALSE (LoopFixtures::identicalAudio (one, two));
}

TEST_F (HostToolTest, UnwritableOutputFails)
{
    // The output's parent is an ordinary file, so no folder can be made there. This fails on every
    // platform without relying on access rights.
    const auto blocker = folder.getChildFile ("file");
    blocker.replaceWithText ("x");
    const auto result = HostTool::run (argsOf ({ "--bars", "1", "--out", blocker.getChildFile ("r.wav").getFullPathName() }));
    // Status 1, not 2: the arguments were fine and the run itself failed.
    EXPECT_EQ (result.status, 1);
    EXPECT_TRUE (result.err.startsWith ("quillmox-host: ")) << result.err;
    EXPECT_EQ (linesOf (result.err).size(), 1) << result.err;
}

TEST_F (HostToolTest, ListsHostVisibleParametersAfterSettings)
{
    // chaos is accepted by --set in process although LITE does not list it. The --out path is
    // there so the test can see that listing writes nothing.
    const auto lite = HostTool::run (argsOf ({ "--set", "mix=25%", "--set", "chaos=90%", "--list-params",
                                               "--out", folder.getChildFile ("none.wav").getFullPathName() }));
    ASSERT_EQ (lite.status, 0) << lite.err;
    const auto lines = linesOf (lite.out);
    // LITE shows the host three parameters; the count is fatal because each line is read by index.
    ASSERT_EQ (lines.size(), 3) << lite.out;
    EXPECT_TRUE (lines[0].startsWith ("cut\tCut\t")) << lines[0];
    // 25% is the value just set, which shows that listing comes after the settings are applied.
    EXPECT_EQ (lines[1], "mix\tMix\t25%");
    EXPECT_TRUE (lines[2].startsWith ("bypass\tBypass\t")) << lines[2];
    EXPECT_FALSE (folder.getChildFile ("none.wav").exists()) << "listing does not render";

    const auto full = HostTool::run (argsOf ({ "--edition", "full", "--set", "chaos=90%", "--list-params" }));
    ASSERT_EQ (full.status, 0) << full.err;
    const auto fullLines = linesOf (full.out);
    ASSERT_EQ (fullLines.size(), 22);
    EXPECT_TRUE (fullLines.contains ("chaos\tChaos\t90%")) << full.out;
    for (const auto& line : fullLines)
        EXPECT_EQ (juce::StringArray::fromTokens (line, "\t", "").size(), 3) << line;
}

#if defined(QUILLMOX_LITE_VST3)
// Runs against a built bundle, whose path comes from the build; without that definition the test
// does not exist.
TEST_F (HostToolTest, ReachesALoadedPluginByNameOrReportedId)
{
    const juce::String bundle (QUILLMOX_LITE_VST3);
    // Uses the displayed name "Mix". The bundle's own IDs are numbers, so the in-process ID "mix"
    // is not what the listing reports.
    const auto listed = HostTool::run (argsOf ({ "--plugin", bundle, "--set", "Mix=25%", "--list-params" }));
    ASSERT_EQ (listed.status, 0) << listed.err;
    const auto lines = linesOf (listed.out);
    ASSERT_EQ (lines.size(), 3) << listed.out;

    // The VST3 hosting reports numeric IDs; each listed one is accepted back.
    const auto mixLine = lines[1];
    EXPECT_TRUE (mixLine.endsWith ("\tMix\t25%")) << mixLine;
    const auto mixId = mixLine.upToFirstOccurrenceOf ("\t", false, false);
    EXPECT_TRUE (mixId.containsOnly ("0123456789")) << mixId;

    // A new run starts from a fresh plug-in, and 10% differs from the 25% used before, so the
    // value shown must come from the setting by ID.
    const auto byId = HostTool::run (argsOf ({ "--plugin", bundle, "--set", mixId + "=10%", "--list-params" }));
    ASSERT_EQ (byId.status, 0) << byId.err;
    EXPECT_TRUE (linesOf (byId.out)[1].endsWith ("\tMix\t10%")) << byId.out;

    // LITE keeps its other parameters from the host.
    const auto hidden = HostTool::run (argsOf ({ "--plugin", bundle, "--set", "chaos=10%", "--list-params" }));
    // Status 2 as for any unknown parameter, though the in-process run accepts the same name.
    EXPECT_EQ (hidden.status, 2);
    EXPECT_TRUE (hidden.err.contains ("unknown parameter: chaos")) << hidden.err;

    const auto out = folder.getChildFile ("vst3.wav");
    const auto rendered = HostTool::run (argsOf ({ "--plugin", bundle, "--bars", "1", "--out", out.getFullPathName() }));
    ASSERT_EQ (rendered.status, 0) << rendered.err;
    auto reader = TestSignals::openWav (out);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 96000);
}
#endif

// --capture in process: THRU takes the given bars of the --in track, they become the loop
// and the rest of the run dices them. The run prints its log lines and the capture file.
TEST_F (HostToolTest, CaptureTakesTheTracksBarsAndDicesThem)
{
    // A static member, so it applies to every processor the tool creates in this process. It must
    // be set before the run for the takes to land in the test's folder.
    QuillmoxProcessor::captureFolderForTests = folder.getChildFile ("captures");
    const auto track = folder.getChildFile ("drums.wav");
    ASSERT_TRUE (LoopFixtures::writeWav (track, DrumTrack::make (48000.0, 120.0, 8, 0, 0, 4), 48000.0, 24));

    for (const char* edition : { "lite", "full" })
    {
        SCOPED_TRACE (edition);
        const auto out = folder.getChildFile (juce::String (edition) + ".wav");
        const auto result = HostTool::run (argsOf ({ "--edition", edition, "--in", track.getFullPathName(),
                                                     "--capture", "2", "--bars", "8", "--out",
                                                     out.getFullPathName() }));
        ASSERT_EQ (result.status, 0) << result.err;

        const auto lines = linesOf (result.out);
        // The two editions announce the move in different words: LITE reports THRU, the full one
        // CAPTURE with its length in bars.
        EXPECT_TRUE (result.out.contains (juce::String (edition) == "lite" ? "Move: THRU on: the track, recording from the next bar line"
                                                                           : "Move: CAPTURE on: QUILLMOX plays on, recording from the next bar line (2 bars)"))
            << result.out;
        // Two bars of 4/4 are 8 beats.
        EXPECT_TRUE (result.out.contains ("CAPTURE done: 8 beats")) << result.out;
        // Counted from the end, because the number of log lines printed before it is not fixed by
        // this test.
        const auto captureLine = lines.strings.end()[-2];
        ASSERT_TRUE (captureLine.startsWith ("Capture: ")) << result.out;
        const juce::File capture (captureLine.fromFirstOccurrenceOf ("Capture: ", false, false));
        EXPECT_TRUE (capture.existsAsFile());
        EXPECT_TRUE (capture.isAChildOf (QuillmoxProcessor::captureFolderForTests));

        // The take is two bars of the track at its own rate, and what follows plays it diced.
        juce::String error;
        const auto taken = Loops::loadFile (capture, error);
        ASSERT_NE (taken, nullptr) << error;
        // At 120 BPM and 48 kHz a beat is 24000 samples, so two bars come to 192000.
        EXPECT_EQ (taken->audio.getNumSamples(), 2 * 4 * 24000);
        EXPECT_EQ (taken->sampleRate, 48000.0);
        const auto rendered = TestSignals::readWav (out);
        // Keeps the start of the last bar above zero. Eight bars make 768000 samples, which puts
        // that start at 672000.
        ASSERT_GT (rendered.getNumSamples(), 4 * 24000);
        const int lastBar = rendered.getNumSamples() - 4 * 24000;
        EXPECT_GT (rendered.getMagnitude (0, lastBar, 4 * 24000), 0.05f) << "the track is silent there: the capture plays";
        // Removed so that the second edition starts without the first one's take in the folder.
        capture.deleteFile();
    }
}

// --step-loop, --keep and --lock act as the buttons would, after the loop is rolled.
TEST_F (HostToolTest, StepLoopKeepAndLockActOnTheLoopPlayed)
{
    const auto out = folder.getChildFile ("s.wav").getFullPathName();
    Seen seen;
    bool keep = false;
    std::vector<int> locked;
    // The callback copies what it needs into locals, as this is where the test is given the host.
    // One run covers all three options, since they act on the same loop.
    const auto result = HostTool::run (argsOf ({ "--step-loop", "+1", "--keep", "--lock", "1,3", "--bars", "1", "--out", out }),
                                       [&] (OfflineHost& host)
                                       {
                                           auto& p = *host.quillmox();
                                           seen = seenIn (p);
                                           keep = p.keepOn();
                                           for (int i = 0; i < p.shuffler.steps.load(); ++i)
                                               if (p.shuffler.locked[i].load() != 0)
                                                   locked.push_back (i);
                                       });
    ASSERT_EQ (result.status, 0) << result.err;
    EXPECT_EQ (seen.name, "Boom Bap Kit");
    EXPECT_EQ (seen.index, 1);
    // The line names the loop reached, not just the one the run began with.
    EXPECT_TRUE (linesOf (result.out)[0].endsWith (", stepped on to Boom Bap Kit")) << result.out;
    EXPECT_TRUE (keep);
    // --lock counts steps from 1, so "1,3" locks indexes 0 and 2, and no others.
    EXPECT_EQ (locked, (std::vector<int> { 0, 2 }));

    const auto back = HostTool::run (argsOf ({ "--step-loop", "-1", "--bars", "1", "--out", out }), [&] (OfflineHost& host)
                                     { seen = seenIn (*host.quillmox()); });
    ASSERT_EQ (back.status, 0) << back.err;
    EXPECT_EQ (seen.index, 5) << "back from the first starter loop wraps to the last";
}

// --render-bone: once the run has played, the drag-out file of a bone it filed (0: the
// pattern playing at its end, named after the bone that holds it) goes into the renders
// folder at the run's tempo and rate, and its path is printed last. A bone the pile does
// not hold fails with status 1.
TEST_F (HostToolTest, RenderBoneWritesTheDragOutFileOfABoneOfTheRun)
{
    // Keeps files the processor writes inside the test's folder; set before the first run because
    // it is static.
    QuillmoxProcessor::captureFolderForTests = folder.getChildFile ("captures");
    const auto renders = folder.getChildFile ("QUILLMOX Renders");
    const auto loop = StarterLoops::make (0);
    ASSERT_NE (loop, nullptr);

    // Asks first for bone 1 by number, then for 0, the pattern playing at the end. The run rolls
    // once, so both must lead to the same bone and the same file name.
    for (const char* bone : { "1", "0" })
    {
        SCOPED_TRACE (bone);
        const auto result = HostTool::run (argsOf ({ "--roll", "5", "--bars", "2", "--tempo", "100", "--rate", "44100",
                                                     "--set", "fillevery=Off", "--render-bone", bone, "--out",
                                                     folder.getChildFile ("song.wav").getFullPathName() }));
        ASSERT_EQ (result.status, 0) << result.err;
        const auto lines = linesOf (result.out);
        const auto expected = renders.getChildFile (loop->name + " 100 BPM roll 1.wav");
        EXPECT_EQ (lines[lines.size() - 1], "Render: " + expected.getFullPathName()) << result.out;
        EXPECT_TRUE (folder.getChildFile ("song.wav").existsAsFile()) << "the run's own render is written too";

        auto reader = TestSignals::openWav (expected);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, 44100.0);
        // A beat at 100 BPM is 0.6 s, 26460 samples at 44.1 kHz, so a loop of 4 beats would give
        // 105840. The length follows the loop's beats, not --bars.
        EXPECT_EQ (reader->lengthInSamples, (juce::int64) std::llround (loop->beats * 0.6 * 44100.0));
        // The reader holds the file open, and Windows will not delete an open file, so it goes
        // before the folder does.
        reader.reset();
        // The second pass has to write the file anew; a leftover could satisfy its checks or force
        // another name.
        renders.deleteRecursively();
    }

    const auto missing = HostTool::run (argsOf ({ "--bars", "1", "--render-bone", "3", "--out",
                                                  folder.getChildFile ("song.wav").getFullPathName() }));
    // Status 1 because the arguments are well formed: which bones exist is known only once the run
    // has played.
    EXPECT_EQ (missing.status, 1);
    EXPECT_EQ (missing.err, "quillmox-host: --render-bone: the pile holds no bone 3 (its bones: 1)\n");
    // The loop above removed the folder, so its absence shows that the failed request did not
    // create it.
    EXPECT_FALSE (renders.exists());
}

// A loaded bundle gets the loop, the settings and the roll through a state the tool makes
// in process: every edition and format renders what the in-process run renders (KEEP on and
// fills off, so nothing after the roll draws from a generator of its own). A state saved by
// one run and given to the next renders the same again.
TEST_F (HostToolTest, ALoadedPluginPlaysTheLoopAndRollGivenThroughAState)
{
    if (BuiltBundles::all().empty())
        GTEST_SKIP() << "the plug-ins are not built on this platform";

    const auto kit = writeKit (folder.getChildFile ("kit.wav"));
    // Every run shares the loop, seed and settings given here; a caller adds only how it is
    // hosted. args is taken by value, so appending leaves the caller's list alone.
    const auto render = [&] (juce::StringArray args, const juce::String& name)
    {
        const auto file = folder.getChildFile (name);
        args.addArray (argsOf ({ "--loop", kit.getFullPathName(), "--roll", "7", "--set", "keep=On", "--set", "fillevery=Off",
                                 "--set", "chaos=80%", "--set", "cut=1/16", "--bars", "2", "--out", file.getFullPathName() }));
        const auto result = HostTool::run (args);
        EXPECT_EQ (result.status, 0) << result.err;
        return TestSignals::readWav (file);
    };

    for (const auto& b : BuiltBundles::all())
    {
        SCOPED_TRACE (b.label);
        // The in-process edition is matched to the bundle's, as the two editions need not render
        // alike.
        const auto inProcess = render (argsOf ({ "--edition", b.lite ? "lite" : "full" }), "in-process.wav");
        // Silence on both sides would count as identical, so the reference must be audible first.
        ASSERT_GT (inProcess.getMagnitude (0, 0, inProcess.getNumSamples()), 0.05f);
        const auto loaded = render (argsOf ({ "--plugin", b.path }), "loaded.wav");
        EXPECT_TRUE (LoopFixtures::identicalAudio (loaded, inProcess)) << "the loaded plug-in plays what the state names";
    }

    // In process: saved after one run, restored for the next.
    const auto state = folder.getChildFile ("run.state");
    // The state is saved by a run that had the loop, the roll and all the settings.
    const auto first = render (argsOf ({ "--edition", "full", "--save-state", state.getFullPathName() }), "first.wav");
    ASSERT_TRUE (state.existsAsFile());
    // No loop, seed or settings are passed here, so whatever makes the audio match must come from
    // the state. Only --bars is repeated, to give both renders the same length.
    const auto again = HostTool::run (argsOf ({ "--edition", "full", "--state", state.getFullPathName(), "--bars", "2", "--out",
                                                folder.getChildFile ("again.wav").getFullPathName() }));
    ASSERT_EQ (again.status, 0) << again.err;
    EXPECT_TRUE (linesOf (again.out)[0].startsWith ("Loop: kit, from the state")) << again.out;
    const auto replayed = TestSignals::readWav (folder.getChildFile ("again.wav"));
    EXPECT_TRUE (LoopFixtures::identicalAudio (replayed, first));
}
