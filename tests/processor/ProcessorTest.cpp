/*
 * Checks what a host, a preset and a user can observe of QuillmoxProcessor, built with true for
 * the Lite edition and false for the full one. The expected parameters sit in one table, from
 * which the full edition's list and Lite's hidden list are both checked. Values are read through
 * raw() in plain units and written through setPlain() or as typed text, so one helper serves
 * visible and hidden parameters alike. Constructing a processor also touches state outside the
 * instance, such as the log's name and liteFolders, which is why several tests look at those right
 * after construction.
 */
#include "harness/EditionFixture.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    // What one parameter must look like from outside. The numbers are plain units, not normalised;
    // for a choice they are indices, so "cut" with default 2 must read "1/8".
    struct ParamRow
    {
        const char* id;
        const char* name;
        float lo, hi, defaultValue;
        const char* defaultText;
    };

    // Row order is part of the contract: row i is compared with the parameter at index i, and
    // Lite's hidden list must follow the same order. Inserting a row in the middle therefore
    // expects every later parameter to move too.
    const std::vector<ParamRow> table {
        { "chaos", "Chaos", 0, 100, 25, "25%" },
        { "cut", "Cut", 0, 3, 2, "1/8" },
        { "keep", "Keep", 0, 1, 0, "Off" },
        { "fillevery", "Fill every", 0, 4, 2, "2 bars" },
        { "filllength", "Fill length", 0, 2, 0, "1 beat" },
        { "groove", "Groove", 0, 1, 1, "On" },
        { "rev", "Reverse", 0, 1, 1, "On" },
        { "pitch", "Pitch", 0, 1, 1, "On" },
        { "pan", "Pan", 0, 1, 1, "On" },
        { "filter", "Filter", 0, 1, 1, "On" },
        { "stutter", "Stutter", 0, 1, 1, "On" },
        { "volume", "Volume", 0, 1, 1, "On" },
        { "reverb", "Reverb", 0, 1, 1, "On" },
        { "delay", "Delay", 0, 1, 1, "On" },
        { "drive", "Drive", 0, 1, 1, "On" },
        { "trim", "Trim", -24.5f, 12, 0, "0 dB" },
        { "trackdelay", "Track delay", -100, 500, 0, "0 ms" },
        { "transpose", "Loop pitch", -12, 12, 0, "0 st" },
        { "sens", "Sens", 0, 100, 50, "50%" },
        { "mix", "Mix", 0, 100, 100, "100%" },
        { "swing", "Swing", 50, 75, 50, "50%" },
        { "bypass", "Bypass", 0, 1, 0, "Off" },
    };

    // Keeps the list's order, so comparing the result checks order as well as membership.
    // Parameters that are not ranged are skipped, as the plain base class has no getParameterID().
    juce::StringArray idsOf (const juce::Array<juce::AudioProcessorParameter*>& params)
    {
        juce::StringArray ids;
        for (auto* p : params)
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                ids.add (ranged->getParameterID());
        return ids;
    }

    // Plays the part of a user typing into a host's value field: text becomes a normalised value,
    // is set, and is read back as text. The new value stays on proc afterwards. The id must exist,
    // because the lookup result is used unchecked.
    juce::String textAfterTyping (QuillmoxProcessor& proc, const char* id, const juce::String& typed)
    {
        auto* p = proc.findParameter (id);
        p->setValueNotifyingHost (p->getValueForText (typed));
        return p->getCurrentValueAsText();
    }

    // Works for Lite's hidden parameters too, since raw() falls back to their holder. An unknown
    // id makes raw() return null, so pass only known ones.
    float plainOf (QuillmoxProcessor& proc, const char* id)
    {
        return proc.raw (id)->load();
    }

    using Layout = juce::AudioProcessor::BusesLayout;
    using Set = juce::AudioChannelSet;

    // With hasIn false the input list stays empty and the first argument is ignored. That differs
    // from passing a disabled set, which keeps an input bus with no channels; the bus rule is
    // tested with both.
    Layout layout (Set in, Set out, bool hasIn = true)
    {
        Layout l;
        if (hasIn)
            l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    }
}

using Processor = EditionFixture;

TEST_F (Processor, FullEditionShowsAll22ParametersAsTheTableGivesThem)
{
    QuillmoxProcessor proc (false);
    const auto& params = proc.getParameters();
    // Fatal on purpose: the loop below indexes params by table row, so a shorter parameter list
    // must stop the test here.
    ASSERT_EQ (params.size(), (int) table.size());

    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& row = table[i];
        SCOPED_TRACE (row.id);
        // The id and the range are only reachable through the ranged type, so a parameter of
        // another kind ends the test.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_FLOAT_EQ (p->getNormalisableRange().start, row.lo);
        EXPECT_FLOAT_EQ (p->getNormalisableRange().end, row.hi);
        EXPECT_FLOAT_EQ (plainOf (proc, row.id), row.defaultValue);
        EXPECT_EQ (p->getCurrentValueAsText(), row.defaultText);
        // Compares pointers: lookup by id must give the very object the host sees in its list.
        EXPECT_EQ (proc.findParameter (row.id), p);
    }
    EXPECT_EQ (proc.hiddenSet, nullptr);
}

TEST_F (Processor, LiteShowsTheHostCutMixBypassAndHidesTheRestInOrder)
{
    QuillmoxProcessor proc (true);
    // This order fixes the host's indices at cut 0, mix 1, bypass 2; the gesture test further down
    // counts on mix being 1.
    EXPECT_EQ (idsOf (proc.getParameters()), juce::StringArray ({ "cut", "mix", "bypass" }));

    ASSERT_NE (proc.hiddenSet, nullptr);
    juce::StringArray hiddenExpected;
    // Leaving out the three visible ids takes the 22 rows down to 19, still in table order.
    for (const auto& row : table)
        if (juce::String (row.id) != "cut" && juce::String (row.id) != "mix" && juce::String (row.id) != "bypass")
            hiddenExpected.add (row.id);
    EXPECT_EQ (idsOf (proc.hiddenSet->getParameters()), hiddenExpected);

    // Lookups fall back to the hidden holder.
    EXPECT_EQ (proc.raw ("chaos"), proc.hiddenSet->tree.getRawParameterValue ("chaos"));
    EXPECT_EQ (proc.raw ("nonsense"), nullptr);
    EXPECT_EQ (proc.getBypassParameter(), proc.findParameter ("bypass"));
    EXPECT_FALSE (proc.hiddenSet->getBus (true, 0)->isEnabledByDefault());
    EXPECT_EQ (proc.hiddenSet->getName(), "hidden");
}

TEST_F (Processor, FreshLiteInstanceStartsWithItsOwnValues)
{
    QuillmoxProcessor proc (true);
    EXPECT_EQ (proc.getName(), "QUILLMOX LITE");
    // Lite departs from the table here: chaos starts at 30 instead of 25, and mix below at 40
    // instead of 100.
    EXPECT_FLOAT_EQ (plainOf (proc, "chaos"), 30.0f);
    EXPECT_FLOAT_EQ (plainOf (proc, "mix"), 40.0f);
    EXPECT_EQ (proc.findParameter ("cut")->getCurrentValueAsText(), "1/8");
    EXPECT_EQ (proc.captureBars, 2);
    EXPECT_TRUE (proc.mixWithTrack);
    EXPECT_TRUE (proc.mixWithPinned);
    EXPECT_TRUE (proc.liteThru);
    EXPECT_TRUE (proc.isRecording());
    EXPECT_TRUE (QuillmoxProcessor::liteFolders);
    EXPECT_EQ (Log::currentName(), "QUILLMOX LITE");
    // The timer's first look sees no change.
    EXPECT_FLOAT_EQ (proc.chaosLastSeen(), 0.3f);

    const auto lines = logLines();
    ASSERT_FALSE (lines.isEmpty());
    // Only the end of the line is compared, so whatever stands before the two spaces is free to
    // vary.
    EXPECT_TRUE (lines[lines.size() - 1].endsWith ("  ---- QUILLMOX LITE 1.0.0 opened"));
}

TEST_F (Processor, FreshFullInstanceKeepsDefaultsAndLogsAsQuillmox)
{
    QuillmoxProcessor proc (false);
    EXPECT_EQ (proc.getName(), "QUILLMOX");
    EXPECT_FLOAT_EQ (plainOf (proc, "chaos"), 25.0f);
    EXPECT_EQ (proc.captureBars, 0);
    EXPECT_FALSE (proc.mixWithTrack);
    EXPECT_FALSE (proc.isRecording());
    EXPECT_FALSE (QuillmoxProcessor::liteFolders);
    EXPECT_EQ (Log::currentName(), "QUILLMOX");
    EXPECT_TRUE (proc.presetPath.isEmpty());

    const auto lines = logLines();
    ASSERT_FALSE (lines.isEmpty());
    EXPECT_TRUE (lines[lines.size() - 1].endsWith ("  ---- QUILLMOX 1.0.0 opened"));
}

// The inner block destroys both instances before the second count. Two lines, one per
// construction, must still be two afterwards.
TEST_F (Processor, TwoLiteInstancesAgreeAndDestroyingLogsNothing)
{
    {
        QuillmoxProcessor a (true);
        QuillmoxProcessor b (true);
        EXPECT_EQ (Log::currentName(), "QUILLMOX LITE");
        EXPECT_TRUE (QuillmoxProcessor::liteFolders);
        EXPECT_EQ (logLines().size(), 2);
    }
    EXPECT_EQ (logLines().size(), 2);
}

TEST_F (Processor, SmallOverridesAnswerAsAnEffect)
{
    QuillmoxProcessor proc (true);
    EXPECT_EQ (proc.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (proc.acceptsMidi());
    EXPECT_FALSE (proc.producesMidi());
    EXPECT_FALSE (proc.isMidiEffect());
    EXPECT_TRUE (proc.hasEditor());
    // JUCE asks for at least one program even from a plug-in without presets, because some hosts
    // cope badly with zero.
    EXPECT_EQ (proc.getNumPrograms(), 1);
    EXPECT_EQ (proc.getCurrentProgram(), 0);
    EXPECT_TRUE (proc.getProgramName (0).isEmpty());
    EXPECT_EQ (proc.getTotalNumInputChannels(), 2);
    EXPECT_EQ (proc.getTotalNumOutputChannels(), 2);
}

// VST3 hosts refuse a nameless program; under every other wrapper the one program
// stays nameless.
TEST_F (Processor, TheOneProgramIsNamedAfterThePlugInOnlyUnderVst3)
{
    using Processor = juce::AudioProcessor;
    struct Case { Processor::WrapperType wrapper; bool lite; const char* name; };
    const Case cases[] {
        { Processor::wrapperType_VST3, true, "QUILLMOX LITE" },
        { Processor::wrapperType_VST3, false, "QUILLMOX" },
        { Processor::wrapperType_LV2, true, "" },
        { Processor::wrapperType_AudioUnit, false, "" },
        { Processor::wrapperType_Standalone, true, "" },
        { Processor::wrapperType_Undefined, false, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (Processor::getWrapperTypeDescription (c.wrapper));
        // The AudioProcessor constructor picks up this setting, so it must come before proc is
        // built. It is put back straight after, or later processors would take on the same wrapper
        // type.
        Processor::setTypeOfNextNewPlugin (c.wrapper);
        QuillmoxProcessor proc (c.lite);
        Processor::setTypeOfNextNewPlugin (Processor::wrapperType_Undefined);
        ASSERT_EQ (proc.wrapperType, c.wrapper);
        EXPECT_EQ (proc.getProgramName (0), juce::String (c.name));
    }
}

TEST_F (Processor, BusRuleAcceptsMatchingOrInputlessLayoutsOnly)
{
    QuillmoxProcessor proc (true);
    struct Case { Layout l; bool accepted; const char* what; };
    // The cases spell out two conditions: the output is mono or stereo, and an enabled input has
    // the same layout as the output. Hence 5.1 to 5.1 fails although both sides match.
    const Case cases[] {
        { layout (Set::stereo(), Set::stereo()), true, "stereo to stereo" },
        { layout (Set::mono(), Set::mono()), true, "mono to mono" },
        { layout ({}, Set::mono(), false), true, "none to mono" },
        { layout ({}, Set::stereo(), false), true, "none to stereo" },
        { layout (Set::disabled(), Set::stereo()), true, "disabled input to stereo" },
        { layout (Set::mono(), Set::stereo()), false, "mono to stereo" },
        { layout (Set::stereo(), Set::mono()), false, "stereo to mono" },
        { layout (Set::stereo(), Set::create5point1()), false, "stereo to 5.1" },
        { layout (Set::create5point1(), Set::create5point1()), false, "5.1 to 5.1" },
        { layout (Set::stereo(), Set::disabled()), false, "no output" },
    };
    // Asked directly, as a wrapper asks for each layout a host proposes.
    for (const auto& c : cases)
        EXPECT_EQ (proc.isBusesLayoutSupported (c.l), c.accepted) << c.what;

    // Through the framework, with the input bus switched off.
    Layout off;
    // JUCE's setBusesLayout expects one entry per existing bus, so the input is listed as disabled
    // rather than left out.
    off.inputBuses.add (Set::disabled());
    off.outputBuses.add (Set::mono());
    EXPECT_TRUE (proc.setBusesLayout (off));
    EXPECT_EQ (proc.getTotalNumInputChannels(), 0);
}

TEST_F (Processor, ParameterTextsGoBothWays)
{
    QuillmoxProcessor proc (false);
    struct Case { const char* id; const char* typed; const char* shown; };
    // Covers rounding, clamping and fallback. Halves go to the even number, so 24.5 shows 24% and
    // 25.5 shows 26%. Out-of-range input stops at the end of the range: 250 gives 100%, -30 gives
    // -12 st. A small negative delay shows 0 ms without a minus sign, and trim's lowest value
    // reads OFF.
    const Case cases[] {
        { "chaos", "24.5", "24%" },
        { "chaos", "25.5 %", "26%" },
        { "chaos", "nonsense", "25%" },      // unreadable text gives the default
        { "sens", "abc", "50%" },
        { "mix", "250", "100%" },
        { "swing", "60%", "60%" },
        { "swing", "?", "50%" },
        { "trim", "off", "OFF" },
        { "trim", "-6", "-6 dB" },
        { "trim", "xyz", "0 dB" },
        { "trackdelay", "-12.3 ms", "-12 ms" },
        { "trackdelay", "-0.3", "0 ms" },
        { "trackdelay", "9999", "500 ms" },
        { "trackdelay", "late", "0 ms" },
        { "transpose", "0.5", "+0.50 st" },
        { "transpose", "-30", "-12 st" },
        { "cut", "1/16", "1/16" },
        { "fillevery", "8 bars", "8 bars" },
        { "filllength", "2 beats", "2 beats" },
        { "keep", "yes", "On" },
        { "keep", "FALSE", "Off" },
        { "keep", "7", "On" },
        { "bypass", "0", "Off" },
    };
    // One processor serves all rows, so each starts from the value the previous one left. That
    // gives the fallback rows their force: "nonsense" arrives while chaos shows 26% and must bring
    // back 25%, not leave it alone.
    for (const auto& c : cases)
        EXPECT_EQ (textAfterTyping (proc, c.id, c.typed), c.shown) << c.id << " <- " << c.typed;
}

TEST_F (Processor, SetPlainNotifiesInsideAGestureOnlyWhenTheValueMoves)
{
    QuillmoxProcessor proc (true);

    // Records the host's view as a list of strings, so both the order and the number of
    // notifications can be compared. The index is kept because it tells which parameter moved.
    struct Listener : juce::AudioProcessorListener
    {
        juce::StringArray events;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { events.add ("change " + juce::String (index)); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { events.add ("begin"); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { events.add ("end"); }
    } listener;
    proc.addListener (&listener);

    proc.setPlain ("mix", 40.0f);            // already there: nothing
    // On the 0 to 100 range this is a step of 0.00005 normalised, half the threshold.
    proc.setPlain ("mix", 40.005f);          // within 0.0001 normalised: nothing
    EXPECT_TRUE (listener.events.isEmpty());

    proc.setPlain ("mix", 70.0f);
    EXPECT_EQ (listener.events, juce::StringArray ({ "begin", "change 1", "end" }));
    EXPECT_FLOAT_EQ (proc.raw ("mix")->load(), 70.0f);

    proc.setPlain ("chaos", 55.0f);          // hidden: reaches the holder, not the host
    EXPECT_FLOAT_EQ (proc.raw ("chaos")->load(), 55.0f);
    // Still the three events from the mix change; the hidden parameter added none.
    EXPECT_EQ (listener.events.size(), 3);

    proc.setPlain ("mix", 1000.0f);          // clamps to the range's end
    EXPECT_FLOAT_EQ (proc.raw ("mix")->load(), 100.0f);
    // listener is declared after proc and so is destroyed first; without this, proc would hold a
    // dangling pointer while it is torn down.
    proc.removeListener (&listener);
}

TEST_F (Processor, DerivedValuesFollowTheirParameters)
{
    QuillmoxProcessor proc (false);
    auto set = [&proc] (const char* id, float v) { proc.setPlain (id, v); };

    struct FillCase { float raw; int bars; };
    // The parameter holds a choice index, not a number of bars: indices 0 to 4 stand for 0, 1, 2,
    // 4 and 8 bars.
    for (auto c : { FillCase { 0, 0 }, FillCase { 1, 1 }, FillCase { 2, 2 }, FillCase { 3, 4 }, FillCase { 4, 8 } })
    {
        set ("fillevery", c.raw);
        EXPECT_EQ (proc.fillEveryBars(), c.bars) << c.raw;
    }
    // Writes the atomic directly, since setPlain() would go through the parameter and its range.
    proc.raw ("fillevery")->store (2.9f); // truncation, not rounding
    EXPECT_EQ (proc.fillEveryBars(), 2);

    struct DriveCase { float chaos; bool on; float amount; };
    // Drive stays at 0 up to chaos 70, then rises in a straight line to 1.1 at 100. At 85 that is
    // 15 / 30 * 1.1 = 0.55. With the switch off it is 0 even at full chaos.
    for (auto c : { DriveCase { 100, false, 0 }, DriveCase { 70, true, 0 }, DriveCase { 50, true, 0 },
                    DriveCase { 85, true, 0.55f }, DriveCase { 100, true, 1.1f } })
    {
        set ("chaos", c.chaos);
        set ("drive", c.on ? 1.0f : 0.0f);
        EXPECT_NEAR (proc.driveAmount(), c.amount, 1.0e-4f) << c.chaos << " " << c.on;
    }

    struct TrimCase { float dB; float gain; };
    // The bottom of the range means silence, not -24.5 dB, so its gain is exactly 0. The rest
    // follow 10^(dB / 20): -6 gives 0.501187 and 12 gives 3.981072.
    for (auto c : { TrimCase { -24.5f, 0 }, TrimCase { 0, 1 }, TrimCase { -6, 0.501187f }, TrimCase { 12, 3.981072f } })
    {
        set ("trim", c.dB);
        EXPECT_NEAR (proc.trimTarget(), c.gain, 1.0e-4f) << c.dB;
    }

    set ("chaos", 42);
    EXPECT_FLOAT_EQ (proc.chaos01(), 0.42f);
    set ("keep", 1);
    set ("groove", 0);
    EXPECT_TRUE (proc.keepOn());
    EXPECT_FALSE (proc.grooveOn());
    set ("cut", 3);
    EXPECT_EQ (proc.cutIndex(), 3);
    set ("bypass", 1);
    EXPECT_TRUE (proc.isBypassed());

    // Each switch lands on its own flavour; "musical" never comes from a parameter.
    const char* switches[] { "rev", "pitch", "pan", "filter", "stutter", "volume", "reverb", "delay" };
    // Runs parallel to switches, entry by entry. Bit 2 is skipped, which is why the full mask is
    // 0x1fb and not 0x1ff.
    const int bits[] { 0, 1, 3, 4, 5, 6, 7, 8 };
    EXPECT_EQ (proc.flavours().mask(), 0x1fb);
    for (int i = 0; i < 8; ++i)
    {
        set (switches[i], 0);
        // Turning off "reverb", for example, clears bit 7 and leaves 0x17b. The switch goes back
        // on before the next round, so just one bit is missing at a time.
        EXPECT_EQ (proc.flavours().mask(), 0x1fb & ~(1 << bits[i])) << switches[i];
        set (switches[i], 1);
    }
}

TEST_F (Processor, EditorIsNeverNull)
{
    for (bool lite : { true, false })
    {
        QuillmoxProcessor proc (lite);
        // The caller owns the editor. Being declared after proc, it is deleted before the
        // processor it belongs to.
        std::unique_ptr<juce::AudioProcessorEditor> editor (proc.createEditor());
        ASSERT_NE (editor, nullptr);
        EXPECT_GT (editor->getWidth(), 0);
    }
}

TEST_F (Processor, StateRoundTripsBothParameterSets)
{
    juce::MemoryBlock blob;
    {
        // This instance is gone before the next one is built, so the values can only travel
        // through the blob. One parameter is hidden, one visible, and captureBars is not a
        // parameter at all.
        QuillmoxProcessor proc (true);
        proc.setPlain ("chaos", 77.0f);
        proc.setPlain ("mix", 12.0f);
        proc.captureBars = 4;
        proc.getStateInformation (blob);
    }
    // JUCE wraps the XML text in 9 bytes: a 4-byte magic number, a 4-byte length and a closing
    // zero. Anything larger holds some text.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (std::memcmp (blob.getData(), "VC2!", 4), 0);

    QuillmoxProcessor restored (true);
    restored.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (restored.raw ("chaos")->load(), 77.0f);
    EXPECT_FLOAT_EQ (restored.raw ("mix")->load(), 12.0f);
    EXPECT_EQ (restored.captureBars, 4);
    // Restoring must also bring the last seen chaos along (77 / 100), not leave it at Lite's
    // starting 0.3.
    EXPECT_FLOAT_EQ (restored.chaosLastSeen(), 0.77f);
    // The hidden child stays out of the main tree.
    EXPECT_FALSE (restored.parameters.state.getChildWithName ("LITEHIDDEN").isValid());
}

TEST_F (Processor, BadStateBlobsChangeNothing)
{
    QuillmoxProcessor proc (false);
    // 61 differs from the default of 25, so a bad blob that reset the parameters would be noticed
    // as well.
    proc.setPlain ("chaos", 61.0f);

    juce::MemoryBlock good;
    proc.getStateInformation (good);

    juce::MemoryBlock wrongRoot;
    // The framing is valid here and only the root tag is wrong, so the refusal has to come after
    // the XML is parsed.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OTHER"), wrongRoot);

    // Keeps the magic, the length and 4 bytes of text, while the length field still claims the
    // full document.
    juce::MemoryBlock truncated (good.getData(), 12);
    juce::MemoryBlock wrongMagic (good);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    juce::MemoryBlock zeroLength (good);
    // Bytes 4 to 7 are the length field; the magic before it and the text after it stay intact.
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);

    for (const auto& blob : { wrongRoot, truncated, wrongMagic, zeroLength, juce::MemoryBlock() })
    {
        proc.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_FLOAT_EQ (proc.raw ("chaos")->load(), 61.0f);
    }

    // A length field far beyond the data reads only what is there: a cut-off document,
    // which changes nothing either.
    const char overlong[] = "VC2!\xff\xff\xff\x7f<QUILLMOX";
    // sizeof counts the literal's closing zero too. The length bytes, read little-endian, claim
    // 0x7fffffff bytes.
    proc.setStateInformation (overlong, (int) sizeof (overlong));
    EXPECT_FLOAT_EQ (proc.raw ("chaos")->load(), 61.0f);

    // And the good blob still restores after all of them.
    proc.setPlain ("chaos", 20.0f);
    // Chaos stands at 20 by now, so reading 61 proves that the blob was applied.
    proc.setStateInformation (good.getData(), (int) good.getSize());
    EXPECT_FLOAT_EQ (proc.raw ("chaos")->load(), 61.0f);
}

TEST_F (Processor, AudioStartsLineNamesNoWrapperWhenThereIsNone)
{
    QuillmoxProcessor proc (true);
    proc.prepareToPlay (44100.0, 256);
    const auto lines = logLines();
    ASSERT_FALSE (lines.isEmpty());
    // The empty parentheses are where the wrapper would be named. The rate prints without
    // decimals, and 2 in / 2 out is the default stereo layout.
    EXPECT_TRUE (lines[lines.size() - 1].endsWith ("  Audio starts: 44100 Hz, 256-sample blocks, 2 in / 2 out channels ()"))
        << lines[lines.size() - 1];
}
