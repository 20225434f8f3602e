#include "host/HostOptions.h"

#include <gtest/gtest.h>

namespace
{
    juce::StringArray argsOf (std::initializer_list<const char*> list)
    {
        juce::StringArray a;
        for (auto* s : list)
            a.add (s);
        return a;
    }
}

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
    EXPECT_EQ (o.outputFile(), juce::File::getCurrentWorkingDirectory().getChildFile ("quillmox-render.wav"));
}

TEST (HostOptions, ReadsEveryOption)
{
    HostOptions o;
    juce::String error;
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
    ASSERT_EQ (o.settings.size(), 2u);
    EXPECT_EQ (o.settings[0].id, "mix");
    EXPECT_EQ (o.settings[0].text, "50 %");
    EXPECT_EQ (o.settings[1].id, "trim"); // split at the first '='
    EXPECT_EQ (o.settings[1].text, "-3=dB");
    EXPECT_TRUE (o.listParams);

    HostOptions relative;
    ASSERT_TRUE (relative.parse (argsOf ({ "--plugin", "some/Q.vst3" }), error)) << error;
    EXPECT_EQ (relative.plugin, juce::File::getCurrentWorkingDirectory().getChildFile ("some/Q.vst3"));
    EXPECT_FALSE (relative.inProcess());
}

TEST (HostOptions, RejectsBadArguments)
{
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
    };

    for (const auto& [args, message] : cases)
    {
        juce::StringArray a;
        for (auto* s : args)
            a.add (s);
        SCOPED_TRACE (a.joinIntoString (" ").toStdString());

        HostOptions o;
        juce::String error;
        EXPECT_FALSE (o.parse (a, error));
        EXPECT_TRUE (error.contains (message)) << error;
        EXPECT_FALSE (error.containsAnyOf ("\r\n")) << error;
    }
}
