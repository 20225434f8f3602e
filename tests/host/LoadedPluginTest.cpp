// The built bundles, loaded through the framework's VST3 and LV2 hosting as a DAW loads them.
#include "TestSignals.h"

#include "harness/BuiltBundles.h"
#include "host/OfflineHost.h"
#include "platform/Folders.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <algorithm>

namespace
{
    using BuiltBundles::Bundle;
    using BuiltBundles::isLv2EnabledPort;
    using BuiltBundles::load;
    using BuiltBundles::named;

    std::vector<Bundle> bundles() { return BuiltBundles::all(); }

    // The one program's name as a VST3 host reads it, from the component's unit
    // information (the framework's VST3 hosting lists programs only when there are several).
    juce::String vst3ProgramName (juce::AudioProcessor& processor)
    {
        struct Visitor : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
            Steinberg::Vst::IComponent* component = nullptr;
        } visitor;
        if (auto* instance = dynamic_cast<juce::AudioPluginInstance*> (&processor))
            instance->getExtensions (visitor);
        if (visitor.component == nullptr)
            return "(not a VST3)";

        Steinberg::Vst::IUnitInfo* units = nullptr;
        if (visitor.component->queryInterface (Steinberg::Vst::IUnitInfo_iid, reinterpret_cast<void**> (&units)) != Steinberg::kResultOk
            || units == nullptr)
            return "(no unit information)";

        juce::String name = "(not one list of one program)";
        Steinberg::Vst::ProgramListInfo list {};
        if (units->getProgramListCount() == 1 && units->getProgramListInfo (0, list) == Steinberg::kResultOk
            && list.programCount == 1)
        {
            Steinberg::Vst::String128 text {};
            if (units->getProgramName (list.id, 0, text) == Steinberg::kResultOk)
                name = juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
        }
        units->release();
        return name;
    }

    std::vector<juce::String> pluginParameterNames (juce::AudioProcessor& processor)
    {
        std::vector<juce::String> names;
        for (auto* p : processor.getParameters())
            if (! isLv2EnabledPort (*p))
                names.push_back (p->getName (1024));
        return names;
    }
}

TEST (LoadedPlugin, NameAndHostVisibleParameters)
{
    if (bundles().empty())
        GTEST_SKIP() << "the plug-ins are not built on this platform";

    for (const auto& b : bundles())
    {
        SCOPED_TRACE (b.label);
        auto host = load (b);
        ASSERT_NE (host, nullptr);
        EXPECT_TRUE (host->isLoadedPlugin());
        EXPECT_EQ (host->getProcessor().getName(), b.lite ? "QUILLMOX LITE" : "QUILLMOX");
        // VST3 hosts refuse a nameless program.
        if (! b.lv2)
        {
            EXPECT_EQ (vst3ProgramName (host->getProcessor()), b.lite ? "QUILLMOX LITE" : "QUILLMOX");
        }

        std::vector<juce::String> expected;
        if (b.lite)
        {
            expected = { "Cut", "Mix", "Bypass" };
        }
        else
        {
            QuillmoxProcessor reference (false);
            for (auto* p : reference.getParameters())
                expected.push_back (p->getName (1024));
            ASSERT_EQ (expected.size(), 22u);
        }

        auto names = pluginParameterNames (host->getProcessor());
        // LV2 lists parameters in the order of their URIs, VST3 in the plug-in's own order.
        if (b.lv2)
        {
            std::sort (names.begin(), names.end());
            std::sort (expected.begin(), expected.end());
        }
        EXPECT_EQ (names, expected);
    }
}

// With no loop and MIX at 0 %, a fresh instance lets the track through once it has heard
// a tenth of a second of it (MIX turns to the track by itself).
TEST (LoadedPlugin, TrackPassesAtMixZero)
{
    if (bundles().empty())
        GTEST_SKIP() << "the plug-ins are not built on this platform";

    constexpr double rate = 48000.0;
    constexpr int length = 24000;
    constexpr int heard = 7200; // past the switch after 4800 samples of sound
    const auto sine = TestSignals::sine (2, length, rate);

    for (const auto& b : bundles())
    {
        SCOPED_TRACE (b.label);
        auto host = load (b);
        ASSERT_NE (host, nullptr);
        juce::String error;
        ASSERT_TRUE (host->setText ("mix", "0%", error)) << error;
        host->setSampleRate (rate);
        BuiltBundles::setBlockSizes (*host, b, { 512, 100, 1 });
        host->setInput (sine);
        ASSERT_TRUE (host->render (length, error)) << error;

        const auto& out = host->getOutput();
        ASSERT_EQ (out.getNumChannels(), 2);
        ASSERT_EQ (out.getNumSamples(), length);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LT (TestSignals::maxDifference (out, ch, heard, sine, ch, heard, length - heard), 1.0e-6f) << "channel " << ch;
    }
}

TEST (LoadedPlugin, ParametersSetByNameAndReportedIdSurviveState)
{
    if (bundles().empty())
        GTEST_SKIP() << "the plug-ins are not built on this platform";

    for (const auto& b : bundles())
    {
        SCOPED_TRACE (b.label);
        auto host = load (b);
        ASSERT_NE (host, nullptr);
        auto* mix = named (*host, "Mix");
        ASSERT_NE (mix, nullptr);

        juce::String error;
        ASSERT_TRUE (host->setText ("mix", "25%", error)) << error; // the name, in any case
        EXPECT_NEAR (mix->getValue(), 0.25f, 1.0e-4f);
        const auto id = OfflineHost::idOf (*mix);
        ASSERT_TRUE (host->setText (id, "30%", error)) << id << ": " << error;
        EXPECT_NEAR (mix->getValue(), 0.30f, 1.0e-4f);
        EXPECT_FALSE (host->setText ("chaos-not-here", "1", error));

        ASSERT_TRUE (host->render (1024, error)) << error;
        const auto state = host->getState();
        ASSERT_GT (state.getSize(), 0u);

        auto second = load (b);
        ASSERT_NE (second, nullptr);
        second->setState (state);
        ASSERT_TRUE (second->render (1024, error)) << error;
        auto* restored = named (*second, "Mix");
        ASSERT_NE (restored, nullptr);
        EXPECT_NEAR (restored->getValue(), 0.30f, 1.0e-4f);
    }
}

// A state the plug-in saved in process reaches a loaded bundle of the same edition, as a
// project saved with the plug-in reaches it in a host; the framework's hosting ignores
// the plug-in's own bytes unless they come in the form the format's wrapper keeps.
TEST (LoadedPlugin, TakesAStateSavedInProcess)
{
    if (bundles().empty())
        GTEST_SKIP() << "the plug-ins are not built on this platform";

    for (const auto& b : bundles())
    {
        SCOPED_TRACE (b.label);
        auto maker = OfflineHost::inProcess (b.lite);
        juce::String error;
        ASSERT_TRUE (maker->setText ("mix", "30%", error)) << error;
        ASSERT_TRUE (maker->setText ("cut", "1/4", error)) << error;
        const auto state = maker->getState();

        auto host = load (b);
        ASSERT_NE (host, nullptr);
        host->setState (state);
        ASSERT_TRUE (host->render (512, error)) << error;
        auto* mix = named (*host, "Mix");
        auto* cut = named (*host, "Cut");
        ASSERT_NE (mix, nullptr);
        ASSERT_NE (cut, nullptr);
        EXPECT_NEAR (mix->getValue(), 0.30f, 1.0e-4f);
        EXPECT_NEAR (cut->getValue(), 1.0f, 1.0e-4f); // the last of four choices

        // The hosting's own state still goes back in as it came out.
        ASSERT_TRUE (host->setText ("mix", "55%", error)) << error;
        ASSERT_TRUE (host->render (512, error)) << error; // the change reaches the plug-in with a block
        const auto hosted = host->getState();
        auto second = load (b);
        ASSERT_NE (second, nullptr);
        second->setState (hosted);
        ASSERT_TRUE (second->render (512, error)) << error;
        auto* restored = named (*second, "Mix");
        ASSERT_NE (restored, nullptr);
        EXPECT_NEAR (restored->getValue(), 0.55f, 1.0e-4f);
    }
}

// What a host reads of the start values before the plug-in's timer has ticked: a VST3
// host as soon as it has made the instance, an LV2 host (whose first picture is the
// bundle's defaults) from the first block on. LITE starts MIX at 40 %, away from its
// default of 100 %; the full edition starts at the defaults, none of LITE's values.
TEST (LoadedPlugin, StartValuesReachTheHostWithTheFirstBlock)
{
    if (bundles().empty())
        GTEST_SKIP() << "the plug-ins are not built on this platform";

    const auto logFile = Folders::makerLogs().getChildFile ("QUILLMOX LITE.log");
    for (const auto& b : bundles())
    {
        SCOPED_TRACE (b.label);
        logFile.deleteFile();

        auto host = load (b);
        ASSERT_NE (host, nullptr);
        auto* mix = named (*host, "Mix");
        ASSERT_NE (mix, nullptr);
        const float expectedMix = b.lite ? 0.4f : 1.0f;
        if (! b.lv2)
        {
            EXPECT_NEAR (mix->getValue(), expectedMix, 1.0e-4f) << "as soon as it is made";
        }

        // No waiting: the first block, right after the host prepared the instance.
        juce::String error;
        ASSERT_TRUE (host->render (256, error)) << error;
        EXPECT_NEAR (mix->getValue(), expectedMix, 1.0e-4f);
        // LV2 hosting formats values itself; VST3 asks the plug-in for its text.
        if (! b.lv2)
        {
            EXPECT_EQ (mix->getCurrentValueAsText(), b.lite ? "40%" : "100%");
        }
        if (! b.lite)
        {
            auto* chaos = named (*host, "Chaos");
            ASSERT_NE (chaos, nullptr);
            EXPECT_NEAR (chaos->getValue(), 0.25f, 1.0e-4f); // LITE starts it at 30 %
            continue;
        }

        // The instance opened, then the host started its audio, naming the wrapper it loaded.
        auto lines = juce::StringArray::fromLines (logFile.loadFileAsString());
        lines.removeEmptyStrings();
        ASSERT_GE (lines.size(), 2) << logFile.getFullPathName();
        EXPECT_TRUE (lines[0].endsWith ("  ---- QUILLMOX LITE 1.0.0 opened")) << lines[0];
        const juce::String wrapper = b.lv2 ? "LV2" : "VST3";
        EXPECT_TRUE (lines.joinIntoString ("\n").contains ("  Audio starts: 48000 Hz, 512-sample blocks, 2 in / 2 out channels ("
                                                            + wrapper + ")")) << lines.joinIntoString ("\n");
    }
}

// What an LV2 host reads in the bundle's Turtle files: no empty maintainer addresses
// ("<>"), parameter defaults and bounds as decimals (a bare "100" is an integer, the
// parameters are floats).
TEST (LoadedPlugin, Lv2BundleDescribesItselfCleanly)
{
    if (bundles().empty())
        GTEST_SKIP() << "the plug-ins are not built on this platform";

    for (const auto& b : bundles())
    {
        if (! b.lv2)
            continue;
        SCOPED_TRACE (b.label);
        const juce::File bundle (b.path);
        const auto dsp = bundle.getChildFile ("dsp.ttl").loadFileAsString();
        ASSERT_TRUE (dsp.contains ("doap:maintainer")) << dsp;
        EXPECT_TRUE (dsp.contains ("foaf:name \"Pelderwin\""));
        EXPECT_FALSE (dsp.contains ("<>"));

        int bounds = 0;
        for (const auto& line : juce::StringArray::fromLines (dsp))
        {
            const auto t = line.trim();
            for (const char* key : { "lv2:default ", "lv2:minimum ", "lv2:maximum " })
            {
                if (! t.startsWith (key))
                    continue;
                ++bounds;
                const auto value = t.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false)
                                    .trimCharactersAtEnd (";.\t ");
                EXPECT_TRUE (value.containsAnyOf (".eE")) << t;
            }
        }
        EXPECT_GE (bounds, b.lite ? 9 : 66); // three of each per parameter
    }
}
