/*
 * Checks how HostOptions turns a command line into settings, and how it refuses one it cannot use.
 * The tests hand parse a list of words and then read the fields and the answers derived from them,
 * such as inProcess, outputFile, choosesLoop and records. Accepted lines must return true with the
 * values in place; refused ones must return false with a one-line error naming the problem. Tests
 * that involve starter loops first create a StarterFolder, which must outlive the parse calls
 * because the accepted numbers are expected to run from 1 to 6.
 */
#include "host/HostOptions.h"
#include "loops/LoopFixtures.h"

#include <gtest/gtest.h>

namespace
{
    // Lets a test write its command line as a braced list of literals. The program's own name is
    // not part of the list, so the first word is already an option.
    juce::StringArray argsOf (std::initializer_list<const char*> list)
    {
        juce::StringArray a;
        for (auto* s : list)
            a.add (s);
        return a;
    }
}

// Parsing an empty list must succeed and leave the defaults in place, so running with no options
// is a valid command.
TEST (HostOptions, Defaults)
{
    HostOptions o;
    juce::String error;
    ASSERT_TRUE (o.parse ({}, error)) << error;
    EXPECT_EQ (o.edition, "lite");
    EXPECT_TRUE (o.inProcess());
    EXPECT_EQ (o.sampleRate, 48000.0);
    EXPECT_EQ (o.blockSize, 512);
    EXPECT_EQ (o.tempo, 120.0);
    EXPECT_EQ (o.sigNumerator, 4);
    EXPECT_EQ (o.sigDenominator, 4);
    EXPECT_EQ (o.bars, 8);
    EXPECT_EQ (o.input, juce::File());
    EXPECT_FALSE (o.listParams);
    EXPECT_EQ (o.starter, 0);
    EXPECT_EQ (o.loop, juce::File());
    // The seed is optional because 0 is a seed one can ask for; no plain number could stand for
    // "not given".
    EXPECT_FALSE (o.rollSeed.has_value());
    // The default output name is resolved against the current folder when no --out is given.
    EXPECT_EQ (o.outputFile(), juce::File::getCurrentWorkingDirectory().getChildFile ("quillmox-render.wav"));
}

TEST (HostOptions, ReadsEveryOption)
{
    HostOptions o;
    juce::String error;
    // Besides plain values, this covers the looser forms that are accepted: a leading plus on
    // --block, an upper-case .WAV ending, and --set given twice, which adds a second setting
    // instead of replacing the first.
    ASSERT_TRUE (o.parse (argsOf ({ "--edition", "full", "--in", "/tmp/track.flac", "--out", "/tmp/x/r.WAV", "--rate", "44100",
                                    "--block", "+64", "--tempo", "87.5", "--sig", "7/8", "--bars", "3", "--set", "mix=50 %",
                                    "--set", "trim=-3=dB", "--list-params" }),
                          error))
        << error;
    EXPECT_EQ (o.edition, "full");
    EXPECT_EQ (o.input, juce::File ("/tmp/track.flac"));
    EXPECT_EQ (o.outputFile(), juce::File ("/tmp/x/r.WAV"));
    EXPECT_EQ (o.sampleRate, 44100.0);
    EXPECT_EQ (o.blockSize, 64);
    EXPECT_EQ (o.tempo, 87.5);
    EXPECT_EQ (o.sigNumerator, 7);
    EXPECT_EQ (o.sigDenominator, 8);
    EXPECT_EQ (o.bars, 3);
    // Must be an ASSERT, since the lines below index both elements and would read past the end of
    // a shorter list.
    ASSERT_EQ (o.settings.size(), 2u);
    EXPECT_EQ (o.settings[0].id, "mix");
    EXPECT_EQ (o.settings[0].text, "50 %");
    EXPECT_EQ (o.settings[1].id, "trim"); // split at the first '='
    EXPECT_EQ (o.settings[1].text, "-3=dB");
    EXPECT_TRUE (o.listParams);

    // A relative path is resolved against the current folder, and naming a plug-in is what turns
    // inProcess off.
    HostOptions relative;
    ASSERT_TRUE (relative.parse (argsOf ({ "--plugin", "some/Q.vst3" }), error)) << error;
    EXPECT_EQ (relative.plugin, juce::File::getCurrentWorkingDirectory().getChildFile ("some/Q.vst3"));
    EXPECT_FALSE (relative.inProcess());
}

TEST (HostOptions, ReadsLoopOptions)
{
    const LoopFixtures::StarterFolder none; // no files: the six synthesised starter loops

    // The expected outcome of one command line: a starter of 0, a null loop and an empty seed each
    // mean that the option was not given.
    struct Case
    {
        std::vector<const char*> args;
        int starter;
        const char* loop;
        std::optional<std::uint32_t> seed;
    };
    // The seeds cover both ends of the unsigned 32-bit range, 0 and 4294967295. Leading zeros do
    // not switch to octal, so 0042 gives 42 and not 34. Nor is the length of the text a limit: ten
    // zeros before 4294967295 make twenty digits, and the value still fits.
    const std::vector<Case> cases {
        { { "--starter", "1" }, 1, nullptr, {} },
        { { "--starter", "6", "--roll", "0" }, 6, nullptr, 0u },
        { { "--loop", "kits/Break 94.wav", "--roll", "4294967295" }, 0, "kits/Break 94.wav", 4294967295u },
        { { "--roll", "0042" }, 0, nullptr, 42u },
        { { "--roll", "00000000004294967295" }, 0, nullptr, 4294967295u },
        { { "--roll", "1", "--roll", "2" }, 0, nullptr, 2u }, // the last one given counts
    };

    for (const auto& c : cases)
    {
        juce::StringArray a;
        for (auto* s : c.args)
            a.add (s);
        SCOPED_TRACE (a.joinIntoString (" ").toStdString());

        HostOptions o;
        juce::String error;
        ASSERT_TRUE (o.parse (a, error)) << error;
        EXPECT_EQ (o.starter, c.starter);
        EXPECT_EQ (o.loop, c.loop != nullptr ? juce::File::getCurrentWorkingDirectory().getChildFile (c.loop) : juce::File());
        // Compares optionals, so a seed of 0 and no seed count as different results.
        EXPECT_EQ (o.rollSeed, c.seed);
    }
}

// State files and loop choices are accepted together with --plugin, unlike the engine options,
// which are refused with it in RejectsBadArguments.
TEST (HostOptions, ReadsStatesAndLoopsForALoadedPlugin)
{
    const LoopFixtures::StarterFolder none;
    HostOptions o;
    juce::String error;
    ASSERT_TRUE (o.parse (argsOf ({ "--plugin", "Q.vst3", "--state", "in.state", "--save-state", "out/saved.state",
                                    "--loop", "kit.wav", "--roll", "7" }), error))
        << error;
    EXPECT_EQ (o.state, juce::File::getCurrentWorkingDirectory().getChildFile ("in.state"));
    EXPECT_EQ (o.saveState, juce::File::getCurrentWorkingDirectory().getChildFile ("out/saved.state"));
    EXPECT_TRUE (o.choosesLoop());

    // Either option alone must count as choosing a loop. The seed of 0 matters here: a choosesLoop
    // that tested the seed's value instead of its presence would answer false.
    for (const auto& args : { argsOf ({ "--plugin", "Q.lv2", "--starter", "3" }), argsOf ({ "--plugin", "Q.vst3", "--roll", "0" }) })
    {
        HostOptions loaded;
        EXPECT_TRUE (loaded.parse (args, error)) << error;
        EXPECT_TRUE (loaded.choosesLoop());
    }
}

TEST (HostOptions, ReadsTheEngineOptions)
{
    HostOptions o;
    juce::String error;
    // --lock adds up over repeated uses and keeps the order given, so "1, 5,16" followed by "2"
    // gives 1, 5, 16, 2 and is not sorted. A space after a comma is allowed. --capture is valid
    // here because --in names a track to record.
    ASSERT_TRUE (o.parse (argsOf ({ "--in", "t.wav", "--thru", "--capture", "3", "--keep", "--lock", "1, 5,16",
                                    "--lock", "2", "--step-loop", "-1" }), error))
        << error;
    EXPECT_TRUE (o.thru);
    EXPECT_EQ (o.captureBars, 3);
    EXPECT_TRUE (o.keep);
    EXPECT_EQ (o.lockSteps, (std::vector<int> { 1, 5, 16, 2 }));
    EXPECT_EQ (o.stepLoop, -1);
    EXPECT_TRUE (o.records());

    // Without a capture, stepping to another loop alone must not make records() true.
    HostOptions next;
    ASSERT_TRUE (next.parse (argsOf ({ "--step-loop", "+1" }), error)) << error;
    EXPECT_EQ (next.stepLoop, 1);
    EXPECT_FALSE (next.records());
    // -1 marks that no bone was asked for, since 0 is a valid number, as the next check shows.
    EXPECT_EQ (next.renderBone, -1);

    HostOptions render;
    ASSERT_TRUE (render.parse (argsOf ({ "--render-bone", "0" }), error)) << error;
    EXPECT_EQ (render.renderBone, 0);
    // Parses into the same object a second time; the new value must replace the 0 from the first
    // call.
    ASSERT_TRUE (render.parse (argsOf ({ "--render-bone", "12" }), error)) << error;
    EXPECT_EQ (render.renderBone, 12);
}

TEST (HostOptions, RejectsBadArguments)
{
    const LoopFixtures::StarterFolder none;
    // Each row pairs a command line with text its error must contain; some give only part of the
    // message. Rows sit on both sides of a limit where they can: starter 0 and 7 around 1 to 6,
    // capture 0 and 9 around 1 to 8. A whole number too big for an int, such as 99999999999 bars,
    // is reported as not a whole number and not as out of range. --roll takes digits only, so +5
    // is refused though --block accepts +64. Conflicting pairs appear in both orders, so the
    // refusal cannot depend on which came first.
    const std::vector<std::pair<std::vector<const char*>, const char*>> cases {
        { { "--frobnicate" }, "unknown option: --frobnicate" },
        { { "-x" }, "unknown option: -x" },
        { { "stray" }, "unexpected argument: stray" },
        { { "--rate" }, "missing value for --rate" },
        { { "--bars", "2", "--set" }, "missing value for --set" },
        { { "--in", "" }, "empty value for --in" },
        { { "--rate", "abc" }, "--rate: not a number: abc" },
        { { "--rate", "48k" }, "--rate: not a number: 48k" },
        { { "--rate", "4e4" }, "--rate: not a number" },
        { { "--rate", "1000" }, "--rate: 1000 is out of range (8000 to 384000)" },
        { { "--rate", "-48000" }, "out of range" },
        { { "--block", "0" }, "--block: 0 is out of range (1 to 65536)" },
        { { "--block", "70000" }, "out of range" },
        { { "--block", "1.5" }, "--block: not a whole number: 1.5" },
        { { "--tempo", "0" }, "--tempo: 0 is out of range" },
        { { "--tempo", "1000" }, "out of range" },
        { { "--tempo", "fast" }, "--tempo: not a number" },
        { { "--bars", "0" }, "--bars: 0 is out of range (1 to 1000)" },
        { { "--bars", "two" }, "--bars: not a whole number" },
        { { "--bars", "99999999999" }, "--bars: not a whole number" },
        { { "--sig", "4" }, "--sig: expected N/D" },
        { { "--sig", "4/3" }, "--sig: expected N/D" },
        { { "--sig", "0/4" }, "--sig: expected N/D" },
        { { "--sig", "33/4" }, "--sig: expected N/D" },
        { { "--sig", "4/4/4" }, "--sig: expected N/D" },
        { { "--sig", "a/b" }, "--sig: expected N/D" },
        { { "--edition", "pro" }, "--edition: expected lite or full, got pro" },
        { { "--edition", "full", "--plugin", "x.vst3" }, "--edition and --plugin cannot be used together" },
        { { "--plugin", "x.lv2", "--edition", "lite" }, "--edition and --plugin cannot be used together" },
        { { "--set", "mix" }, "--set: expected ID=TEXT, got mix" },
        { { "--set", "=5" }, "--set: expected ID=TEXT" },
        { { "--out", "render.aiff" }, "--out: expected a .wav file name" },
        { { "--starter", "0" }, "--starter: expected a starter loop number from 1 to 6, got 0" },
        { { "--starter", "7" }, "--starter: expected a starter loop number from 1 to 6, got 7" },
        { { "--starter", "-1" }, "from 1 to 6, got -1" },
        { { "--starter", "1.5" }, "from 1 to 6, got 1.5" },
        { { "--starter", "first" }, "from 1 to 6, got first" },
        { { "--roll", "-1" }, "--roll: expected a seed from 0 to 4294967295, got -1" },
        { { "--roll", "4294967296" }, "--roll: expected a seed from 0 to 4294967295, got 4294967296" },
        { { "--roll", "99999999999999999999999" }, "--roll: expected a seed" },
        { { "--roll", "+5" }, "--roll: expected a seed" },
        { { "--roll", "0x10" }, "--roll: expected a seed" },
        { { "--roll", "1e3" }, "--roll: expected a seed" },
        { { "--roll", " 5" }, "--roll: expected a seed" },
        { { "--roll", "5.0" }, "--roll: expected a seed" },
        { { "--starter", "2", "--loop", "x.wav" }, "--starter and --loop cannot be used together" },
        { { "--loop", "x.wav", "--starter", "2" }, "--starter and --loop cannot be used together" },
        { { "--capture", "2" }, "--capture needs an --in track to record" },
        { { "--in", "t.wav", "--capture", "0" }, "--capture: 0 is out of range (1 to 8)" },
        { { "--in", "t.wav", "--capture", "9" }, "--capture: 9 is out of range (1 to 8)" },
        { { "--lock", "0" }, "--lock: expected step numbers from 1 to 256 separated by commas, got 0" },
        { { "--lock", "1,,2" }, "--lock: expected step numbers" },
        { { "--lock", "1,257" }, "--lock: expected step numbers" },
        { { "--lock", "one" }, "--lock: expected step numbers" },
        { { "--step-loop", "2" }, "--step-loop: expected +1 or -1, got 2" },
        { { "--step-loop", "next" }, "--step-loop: expected +1 or -1" },
        { { "--plugin", "x.vst3", "--thru" }, "--thru cannot be used with --plugin: it works in process only" },
        { { "--plugin", "x.lv2", "--in", "t.wav", "--capture", "2" }, "--capture cannot be used with --plugin" },
        { { "--plugin", "x.vst3", "--keep" }, "--keep cannot be used with --plugin" },
        { { "--plugin", "x.vst3", "--lock", "3" }, "--lock cannot be used with --plugin" },
        { { "--plugin", "x.vst3", "--step-loop", "-1" }, "--step-loop cannot be used with --plugin" },
        { { "--render-bone", "-1" }, "--render-bone: -1 is out of range (0 to 999999999)" },
        { { "--render-bone", "one" }, "--render-bone: not a whole number: one" },
        { { "--plugin", "x.vst3", "--render-bone", "1" }, "--render-bone cannot be used with --plugin: it works in process only" },
    };

    for (const auto& [args, message] : cases)
    {
        juce::StringArray a;
        for (auto* s : args)
            a.add (s);
        // Puts the command line into any failure message, as the rows have no names of their own.
        SCOPED_TRACE (a.joinIntoString (" ").toStdString());

        // New options and a new error for each row, so nothing set by an earlier row can cause or
        // hide a refusal.
        HostOptions o;
        juce::String error;
        // The checks in this loop are EXPECTs, so one wrong row does not keep the rest from being
        // tried.
        EXPECT_FALSE (o.parse (a, error));
        EXPECT_TRUE (error.contains (message)) << error;
        // The error must stay on one line, whatever text from the command line it quotes.
        EXPECT_FALSE (error.containsAnyOf ("\r\n")) << error;
    }
}
