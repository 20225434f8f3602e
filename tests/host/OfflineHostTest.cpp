// The offline host driving processors made in this process.
#include "RecordingProcessor.h"
#include "harness/TrackThrough.h"
#include "TestSignals.h"

#include "host/OfflineHost.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <numeric>

namespace
{
    struct Rig
    {
        RecordingProcessor* recorder = nullptr;
        std::unique_ptr<OfflineHost> host;
    };

    Rig makeRig (bool stereoOnly = false)
    {
        auto processor = std::make_unique<RecordingProcessor> (stereoOnly);
        Rig rig { processor.get(), OfflineHost::inProcess (std::move (processor)) };
        return rig;
    }

    void expectRendered (OfflineHost& host, juce::int64 samples)
    {
        juce::String error;
        ASSERT_TRUE (host.render (samples, error)) << error;
    }
}

//==============================================================================
TEST (OfflineHost, VaryingBlockSizesCoverTheLengthAndPassAudioThrough)
{
    struct Case
    {
        std::vector<int> sizes;
        int length;
        std::vector<int> expected; // the sizes processBlock gets, in order
    };
    const std::vector<Case> cases {
        { { 512 }, 1300, { 512, 512, 276 } },
        { { 1 }, 5, { 1, 1, 1, 1, 1 } },
        { { 0, 3 }, 7, { 0, 3, 0, 3, 0, 1 } },
        { { 0, 1, 7, 512, 0, 1, 300 }, 1000, { 0, 1, 7, 512, 0, 1, 300, 0, 1, 7, 171 } },
        { { 4096 }, 1000, { 1000 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::PrintToString (c.sizes));
        auto rig = makeRig();
        const auto input = TestSignals::noise (2, c.length);
        ASSERT_TRUE (rig.host->setBlockSizes (c.sizes));
        rig.host->setInput (input);
        expectRendered (*rig.host, c.length);

        EXPECT_EQ (rig.recorder->sizes, c.expected);
        EXPECT_EQ (rig.host->getBlockSizesUsed(), c.expected);
        EXPECT_EQ (std::accumulate (rig.recorder->sizes.begin(), rig.recorder->sizes.end(), 0), c.length);
        EXPECT_EQ (rig.recorder->preparedMaxBlock, *std::max_element (c.sizes.begin(), c.sizes.end()));

        const auto& out = rig.host->getOutput();
        ASSERT_EQ (out.getNumChannels(), 2);
        ASSERT_EQ (out.getNumSamples(), c.length);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (TestSignals::maxDifference (out, ch, 0, input, ch, 0, c.length), 0.0f) << "channel " << ch;
    }
}

TEST (OfflineHost, RendersOnFromWhereItStopped)
{
    const auto input = TestSignals::noise (2, 3000);
    auto whole = makeRig();
    whole.host->setBlockSizes ({ 100, 0, 37 });
    whole.host->setInput (input);
    expectRendered (*whole.host, 3000);

    auto pieces = makeRig();
    pieces.host->setBlockSizes ({ 100, 0, 37 });
    pieces.host->setInput (input);
    expectRendered (*pieces.host, 1234);
    expectRendered (*pieces.host, 0);
    expectRendered (*pieces.host, 1766);

    ASSERT_EQ (pieces.host->getOutput().getNumSamples(), 3000);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (TestSignals::maxDifference (pieces.host->getOutput(), ch, 0, input, ch, 0, 3000), 0.0f);
    EXPECT_EQ (pieces.host->getRenderedSamples(), 3000);
}

TEST (OfflineHost, RefusesBadBlockSizesAndLateSettings)
{
    auto rig = makeRig();
    EXPECT_FALSE (rig.host->setBlockSizes ({}));
    EXPECT_FALSE (rig.host->setBlockSizes ({ 0, 0 }));
    EXPECT_FALSE (rig.host->setBlockSizes ({ 64, -1 }));
    EXPECT_FALSE (rig.host->setSampleRate (0.0));

    expectRendered (*rig.host, 10);
    EXPECT_FALSE (rig.host->setBlockSize (64));
    EXPECT_FALSE (rig.host->setSampleRate (44100.0));
    juce::String error;
    EXPECT_FALSE (rig.host->setLayout (OfflineHost::Layout::mono, error));
    EXPECT_FALSE (error.isEmpty());
    EXPECT_FALSE (rig.host->render (-1, error));
}

TEST (OfflineHost, InputShorterThanTheRenderIsFollowedBySilence)
{
    auto rig = makeRig();
    const auto mono = TestSignals::noise (1, 300);
    rig.host->setBlockSize (128);
    rig.host->setInput (mono);
    expectRendered (*rig.host, 1000);

    const auto& out = rig.host->getOutput();
    // A mono track feeds both inputs of a stereo insert.
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (TestSignals::maxDifference (out, ch, 0, mono, 0, 0, 300), 0.0f);
        EXPECT_EQ (out.getMagnitude (ch, 300, 700), 0.0f);
    }
}

TEST (OfflineHost, Layouts)
{
    using L = OfflineHost::Layout;
    struct Case
    {
        L layout;
        int ins, outs;
        bool passes;
    };
    const Case cases[] {
        { L::stereo, 2, 2, true },
        { L::mono, 1, 1, true },
        { L::noneToMono, 0, 1, false },
        { L::noneToStereo, 0, 2, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.layout);
        auto host = OfflineHost::inProcess (true);
        hearTrackOnly (*host);
        juce::String error;
        ASSERT_TRUE (host->setLayout (c.layout, error)) << error;
        const auto input = TestSignals::noise (2, 600);
        host->setInput (input);
        expectRendered (*host, 600);

        EXPECT_EQ (host->getProcessor().getTotalNumInputChannels(), c.ins);
        EXPECT_EQ (host->getProcessor().getTotalNumOutputChannels(), c.outs);
        const auto& out = host->getOutput();
        ASSERT_EQ (out.getNumChannels(), c.outs);
        for (int ch = 0; ch < c.outs; ++ch)
        {
            if (c.passes)
                EXPECT_EQ (TestSignals::maxDifference (out, ch, 0, input, ch, 0, 600), 0.0f);
            else
                EXPECT_EQ (out.getMagnitude (ch, 0, 600), 0.0f);
        }
    }

    auto stereoOnly = makeRig (true);
    juce::String error;
    EXPECT_FALSE (stereoOnly.host->setLayout (L::mono, error));
    EXPECT_TRUE (error.contains ("mono")) << error;
    EXPECT_FALSE (stereoOnly.host->setLayout (L::noneToStereo, error));
    EXPECT_TRUE (stereoOnly.host->setLayout (L::stereo, error)) << error;
}

//==============================================================================
TEST (OfflineHost, ParameterChangesLandOnTheFirstBlockAtOrAfterTheirTime)
{
    auto rig = makeRig();
    rig.host->setBlockSize (512);
    juce::String error;
    auto* gain = rig.recorder->gain;
    const auto n = [gain] (float plain) { return gain->convertTo0to1 (plain); };

    ASSERT_TRUE (rig.host->scheduleValue (0, "gain", n (2.0f), error)) << error;
    ASSERT_TRUE (rig.host->scheduleValue (1025, "gain", n (3.0f), error));
    ASSERT_TRUE (rig.host->scheduleValue (1000, "gain", n (4.0f), error)); // earlier, though added later
    ASSERT_TRUE (rig.host->scheduleValue (1024, "gain", n (5.0f), error)); // same block as 1000: applied after it
    ASSERT_TRUE (rig.host->scheduleText (3072, "gain", "7.5", error));
    ASSERT_TRUE (rig.host->scheduleText (3072, "Mode", "Wild", error)); // by name, any case
    ASSERT_TRUE (rig.host->scheduleText (3072, "mode", "Hard", error));

    expectRendered (*rig.host, 512 * 8);

    const std::vector<float> gains { 2.0f, 2.0f, 5.0f, 3.0f, 3.0f, 3.0f, 7.5f, 7.5f };
    ASSERT_EQ (rig.recorder->gains.size(), gains.size());
    for (size_t i = 0; i < gains.size(); ++i)
        EXPECT_NEAR (rig.recorder->gains[i], gains[i], 1.0e-4) << "block " << i;
    EXPECT_EQ (rig.recorder->modes, (std::vector<int> { 0, 0, 0, 0, 0, 0, 1, 1 }));

    EXPECT_FALSE (rig.host->scheduleText (0, "volume", "1", error));
    EXPECT_TRUE (error.contains ("volume")) << error;
}

TEST (OfflineHost, ReachesLiteHiddenParametersInProcess)
{
    auto host = OfflineHost::inProcess (true);
    auto& processor = dynamic_cast<QuillmoxProcessor&> (host->getProcessor());

    // Hidden from the host, yet a session of the same host can set them.
    ASSERT_EQ (processor.getParameters().size(), 3);
    juce::String error;
    ASSERT_TRUE (host->scheduleText (0, "chaos", "75%", error)) << error;
    ASSERT_TRUE (host->scheduleText (500, "swing", "60%", error)) << error;
    ASSERT_TRUE (host->setText ("mix", "25%", error)) << error;
    expectRendered (*host, 1024);

    EXPECT_NEAR (processor.chaos01(), 0.75f, 1.0e-4f);
    EXPECT_EQ (processor.findParameter ("swing")->getCurrentValueAsText(), "60%");
    EXPECT_EQ (processor.findParameter ("mix")->getCurrentValueAsText(), "25%");
    EXPECT_FALSE (host->setText ("nope", "1", error));
}

TEST (OfflineHost, StateRoundTripsInProcess)
{
    for (const bool lite : { true, false })
    {
        SCOPED_TRACE (lite ? "lite" : "full");
        auto first = OfflineHost::inProcess (lite);
        juce::String error;
        for (const auto& [id, text] : { std::pair { "chaos", "80%" }, { "mix", "10%" }, { "cut", "1/16" },
                                        { "trim", "-6 dB" }, { "keep", "On" }, { "fillevery", "4 bars" } })
            ASSERT_TRUE (first->setText (id, text, error)) << error;
        expectRendered (*first, 2048);
        const auto state = first->getState();
        ASSERT_GT (state.getSize(), 0u);

        auto second = OfflineHost::inProcess (lite);
        second->setState (state);

        auto& a = dynamic_cast<QuillmoxProcessor&> (first->getProcessor());
        auto& b = dynamic_cast<QuillmoxProcessor&> (second->getProcessor());
        for (const char* id : { "chaos", "cut", "keep", "fillevery", "filllength", "groove", "rev", "pitch", "pan",
                                "filter", "stutter", "volume", "reverb", "delay", "drive", "trim", "trackdelay",
                                "transpose", "sens", "mix", "swing", "bypass" })
        {
            ASSERT_NE (b.findParameter (id), nullptr) << id;
            EXPECT_FLOAT_EQ (b.findParameter (id)->getValue(), a.findParameter (id)->getValue()) << id;
        }
        EXPECT_EQ (b.findParameter ("chaos")->getCurrentValueAsText(), "80%");
    }
}

//==============================================================================
TEST (OfflineHost, TicksEvery33MillisecondsBetweenBlocks)
{
    struct Case
    {
        int blockSize;
        std::vector<juce::int64> tickAt; // rendered samples when each tick ran
    };
    // At 48 kHz a tick is due every 1584 samples.
    const Case cases[] {
        { 512, { 2048, 3584, 5120, 6656, 8192, 9728 } },
        { 4096, { 4096, 4096, 8192, 8192, 8192 } },
        { 1584, { 1584, 3168, 4752, 6336, 7920, 9504 } }, // due exactly on a block start: that block
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.blockSize);
        auto rig = makeRig();
        rig.host->setBlockSize (c.blockSize);
        std::vector<juce::int64> ticks;
        std::vector<size_t> blocksBefore;
        rig.host->setTickHook ([&]
        {
            ticks.push_back (rig.host->getRenderedSamples());
            blocksBefore.push_back (rig.recorder->sizes.size());
        });
        expectRendered (*rig.host, 10240);

        ASSERT_EQ (ticks, c.tickAt);
        EXPECT_EQ (rig.host->getNumTicks(), (int) c.tickAt.size());
        for (size_t i = 0; i < ticks.size(); ++i)
            EXPECT_EQ ((juce::int64) blocksBefore[i] * c.blockSize, ticks[i]) << "tick " << i;
    }
}

TEST (OfflineHost, ObserverBracketsEachProcessBlockCall)
{
    auto rig = makeRig();
    rig.host->setBlockSizes ({ 0, 64, 100 });
    std::vector<std::pair<bool, size_t>> events; // entering?, blocks the processor had seen
    rig.host->setBlockObserver ([&] (bool entering) { events.emplace_back (entering, rig.recorder->sizes.size()); });
    expectRendered (*rig.host, 500);

    const auto blocks = rig.recorder->sizes.size();
    ASSERT_EQ (events.size(), 2 * blocks);
    for (size_t i = 0; i < blocks; ++i)
    {
        EXPECT_EQ (events[2 * i], std::make_pair (true, i));
        EXPECT_EQ (events[2 * i + 1], std::make_pair (false, i + 1));
    }
}

TEST (OfflineHost, BarsFollowTempoAndSignature)
{
    struct Case
    {
        double rate, bpm;
        int numerator, denominator;
        double bars;
        juce::int64 samples;
    };
    const Case cases[] {
        { 48000.0, 120.0, 4, 4, 8.0, 768000 },
        { 44100.0, 90.0, 3, 4, 2.0, 176400 },
        { 48000.0, 120.0, 6, 8, 1.0, 72000 },
        { 48000.0, 140.0, 4, 4, 0.5, 41143 }, // rounded to the nearest sample
    };
    for (const auto& c : cases)
    {
        auto rig = makeRig();
        rig.host->setSampleRate (c.rate);
        rig.host->playHead().setTempo (c.bpm);
        rig.host->playHead().setTimeSignature (c.numerator, c.denominator);
        juce::String error;
        ASSERT_TRUE (rig.host->renderBars (c.bars, error)) << error;
        EXPECT_EQ (rig.host->getRenderedSamples(), c.samples);
        EXPECT_EQ (rig.recorder->preparedRate, c.rate);
    }
}

TEST (OfflineHost, LoadPluginErrors)
{
    const auto folder = juce::File::createTempFile ("bundles");
    ASSERT_TRUE (folder.createDirectory());
    const auto notABundle = folder.getChildFile ("readme.txt");
    notABundle.replaceWithText ("hello");
    const auto emptyVst3 = folder.getChildFile ("Empty.vst3");
    const auto emptyLv2 = folder.getChildFile ("Empty.lv2");
    emptyVst3.createDirectory();
    emptyLv2.createDirectory();

    const std::pair<juce::File, const char*> cases[] {
        { folder.getChildFile ("Missing.vst3"), "no plug-in at" },
        { notABundle, "not a .vst3 or .lv2 bundle" },
        { emptyVst3, "no VST3 plug-in found" },
        { emptyLv2, "no LV2 plug-in found" },
    };
    for (const auto& [file, message] : cases)
    {
        juce::String error;
        EXPECT_EQ (OfflineHost::loadPlugin (file, error), nullptr) << file.getFullPathName();
        EXPECT_TRUE (error.contains (message)) << error;
        EXPECT_TRUE (error.contains (file.getFullPathName())) << error;
        EXPECT_FALSE (error.containsChar ('\n')) << error;
    }
    folder.deleteRecursively();
}
