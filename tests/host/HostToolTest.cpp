// quillmox-host end to end: arguments in, a WAV file or a one-line error out.
#include "TestSignals.h"
#include "TestHome.h"

#include "host/HostTool.h"

#include <gtest/gtest.h>

namespace
{
    juce::StringArray argsOf (std::initializer_list<juce::String> list)
    {
        juce::StringArray a;
        for (const auto& s : list)
            a.add (s);
        return a;
    }

    class HostToolTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            folder = TestHome::folder().getChildFile ("host-tool").getNonexistentChildFile ("run", "");
            ASSERT_TRUE (folder.createDirectory());
        }
        void TearDown() override { folder.deleteRecursively(); }

        juce::File folder;
    };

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
    ASSERT_TRUE (TestSignals::writeWav (track, TestSignals::sine (2, 44100, 44100.0), 44100.0, 16));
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
    EXPECT_EQ (folder.getChildFile ("renders").findChildFiles (juce::File::findFiles, false).size(), 1)
        << "no temporary file left behind";
}

TEST_F (HostToolTest, DefaultsWriteTheNamedFileInTheCurrentFolder)
{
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

TEST_F (HostToolTest, ErrorsAreOneLineAndStatusTwo)
{
    const auto garbage = folder.getChildFile ("garbage.wav");
    garbage.replaceWithText ("not audio at all");
    const auto out = folder.getChildFile ("never.wav");

    const std::vector<std::pair<juce::StringArray, const char*>> cases {
        { argsOf ({ "--bogus" }), "unknown option: --bogus" },
        { argsOf ({ "--set", "nothing=1" }), "unknown parameter: nothing" },
        { argsOf ({ "--in", folder.getChildFile ("absent.wav").getFullPathName() }), "no input file" },
        { argsOf ({ "--in", garbage.getFullPathName() }), "cannot read audio" },
        { argsOf ({ "--plugin", folder.getChildFile ("Gone.vst3").getFullPathName() }), "no plug-in at" },
    };

    for (const auto& [args, message] : cases)
    {
        SCOPED_TRACE (args.joinIntoString (" ").toStdString());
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

TEST_F (HostToolTest, UnwritableOutputFails)
{
    const auto blocker = folder.getChildFile ("file");
    blocker.replaceWithText ("x");
    const auto result = HostTool::run (argsOf ({ "--bars", "1", "--out", blocker.getChildFile ("r.wav").getFullPathName() }));
    EXPECT_EQ (result.status, 1);
    EXPECT_TRUE (result.err.startsWith ("quillmox-host: ")) << result.err;
    EXPECT_EQ (linesOf (result.err).size(), 1) << result.err;
}

TEST_F (HostToolTest, ListsHostVisibleParametersAfterSettings)
{
    const auto lite = HostTool::run (argsOf ({ "--set", "mix=25%", "--set", "chaos=90%", "--list-params",
                                               "--out", folder.getChildFile ("none.wav").getFullPathName() }));
    ASSERT_EQ (lite.status, 0) << lite.err;
    const auto lines = linesOf (lite.out);
    ASSERT_EQ (lines.size(), 3) << lite.out;
    EXPECT_TRUE (lines[0].startsWith ("cut\tCut\t")) << lines[0];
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
TEST_F (HostToolTest, ReachesALoadedPluginByNameOrReportedId)
{
    const juce::String bundle (QUILLMOX_LITE_VST3);
    const auto listed = HostTool::run (argsOf ({ "--plugin", bundle, "--set", "Mix=25%", "--list-params" }));
    ASSERT_EQ (listed.status, 0) << listed.err;
    const auto lines = linesOf (listed.out);
    ASSERT_EQ (lines.size(), 3) << listed.out;

    // The VST3 hosting reports numeric IDs; each listed one is accepted back.
    const auto mixLine = lines[1];
    EXPECT_TRUE (mixLine.endsWith ("\tMix\t25%")) << mixLine;
    const auto mixId = mixLine.upToFirstOccurrenceOf ("\t", false, false);
    EXPECT_TRUE (mixId.containsOnly ("0123456789")) << mixId;

    const auto byId = HostTool::run (argsOf ({ "--plugin", bundle, "--set", mixId + "=10%", "--list-params" }));
    ASSERT_EQ (byId.status, 0) << byId.err;
    EXPECT_TRUE (linesOf (byId.out)[1].endsWith ("\tMix\t10%")) << byId.out;

    // LITE keeps its other parameters from the host.
    const auto hidden = HostTool::run (argsOf ({ "--plugin", bundle, "--set", "chaos=10%", "--list-params" }));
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
