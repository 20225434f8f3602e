// The 22 parameters: layouts, lookup by ID, setting with host notification and the
// values the audio and message threads derive from them.
#include "processor/Params.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
    using FloatAttributes = juce::AudioParameterFloatAttributes;

    // The kind picks the parameter class and its text: choice and toggle get JUCE's own classes,
    // while the other five become float parameters that differ only in how their values are
    // written and parsed.
    enum class Kind { percent, choice, toggle, trim, millis, semis, swing };

    // One row of the table. For choice and toggle rows makeParameter reads only the ID, name, kind
    // and default; lo, hi and step shape the float kinds alone, where a step of 0 leaves the range
    // continuous. A choice's default is an index into its names.
    struct ParamSpec
    {
        const char* id;
        const char* name;
        Kind kind;
        float lo, hi, step, defaultValue;
    };

    // Table order is layout order; IDs, names and choices are saved in states and
    // automation and never change.
    constexpr ParamSpec specs[] = {
        { "chaos",      "Chaos",       Kind::percent, 0.0f,   100.0f, 0.0f,  25.0f },
        { "cut",        "Cut",         Kind::choice,  0.0f,   3.0f,   1.0f,  2.0f },
        { "keep",       "Keep",        Kind::toggle,  0.0f,   1.0f,   1.0f,  0.0f },
        { "fillevery",  "Fill every",  Kind::choice,  0.0f,   4.0f,   1.0f,  2.0f },
        { "filllength", "Fill length", Kind::choice,  0.0f,   2.0f,   1.0f,  0.0f },
        { "groove",     "Groove",      Kind::toggle,  0.0f,   1.0f,   1.0f,  1.0f },
        { "rev",        "Reverse",     Kind::toggle,  0.0f,   1.0f,   1.0f,  1.0f },
        { "pitch",      "Pitch",       Kind::toggle,  0.0f,   1.0f,   1.0f,  1.0f },
        { "pan",        "Pan",         Kind::toggle,  0.0f,   1.0f,   1.0f,  1.0f },
        { "filter",     "Filter",      Kind::toggle,  0.0f,   1.0f,   1.0f,  1.0f },
        { "stutter",    "Stutter",     Kind::toggle,  0.0f,   1.0f,   1.0f,  1.0f },
        { "volume",     "Volume",      Kind::toggle,  0.0f,   1.0f,   1.0f,  1.0f },
        { "reverb",     "Reverb",      Kind::toggle,  0.0f,   1.0f,   1.0f,  1.0f },
        { "delay",      "Delay",       Kind::toggle,  0.0f,   1.0f,   1.0f,  1.0f },
        { "drive",      "Drive",       Kind::toggle,  0.0f,   1.0f,   1.0f,  1.0f },
        { "trim",       "Trim",        Kind::trim,    -24.5f, 12.0f,  0.1f,  0.0f },
        { "trackdelay", "Track delay", Kind::millis,  -100.0f, 500.0f, 0.1f, 0.0f },
        { "transpose",  "Loop pitch",  Kind::semis,   -12.0f, 12.0f,  0.01f, 0.0f },
        { "sens",       "Sens",        Kind::percent, 0.0f,   100.0f, 0.0f,  50.0f },
        { "mix",        "Mix",         Kind::percent, 0.0f,   100.0f, 0.0f,  100.0f },
        { "swing",      "Swing",       Kind::swing,   50.0f,  75.0f,  0.0f,  50.0f },
        { "bypass",     "Bypass",      Kind::toggle,  0.0f,   1.0f,   1.0f,  0.0f },
    };
    // Checks the number of rows but not their order, which must also match Index below.
    static_assert (std::size (specs) == 22);

    // One name per row of specs, in the same order. cacheRawValues stores by row number and the
    // getters ask by these names, so a row moved in one list alone would make a getter read
    // another parameter.
    enum Index { chaos, cut, keep, fillevery, filllength, groove, rev, pitch, pan, filter, stutter,
                 volume, reverb, delay, drive, trim, trackdelay, transpose, sens, mix, swing, bypass };

    // Mode 0 takes all rows, mode 1 the three lite ones and any other mode the remaining 19. The
    // last two never share an ID and together cover the table, so a lookup can try one tree and
    // then the other.
    bool inLayout (int mode, const ParamSpec& p)
    {
        const juce::String id (p.id);
        const bool liteVisible = id == "cut" || id == "mix" || id == "bypass";
        return mode == 0 || (mode == 1 ? liteVisible : ! liteVisible);
    }

    // Any ID not tested here gets the fill length names, so a new choice row needs its own branch.
    juce::StringArray choicesOf (const juce::String& id)
    {
        juce::StringArray names;
        auto add = [&names] (const auto& table) { for (auto* n : table) names.add (n); };
        if (id == "cut")            add (Params::cutNames);
        else if (id == "fillevery") add (Params::fillEveryNames);
        else                        add (Params::fillLengthNames);
        return names;
    }

    // The framework's reading of typed numbers: the leading number, 0 when there is none.
    float leadingNumber (const juce::String& text)
    {
        const float v = text.getFloatValue();
        // A NaN would slip through a range clamp, because every comparison with it is false.
        return std::isnan (v) ? 0.0f : v;
    }

    // Builds a parameter in two passes: the first switch returns choices and toggles at once, the
    // second gives a float kind its text functions before the shared construction at the end.
    std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParamSpec& p)
    {
        // The 1 is JUCE's version hint, which goes into the parameter's identity for Audio Unit
        // hosts.
        const juce::ParameterID pid { p.id, 1 };

        switch (p.kind)
        {
            case Kind::choice:
                return std::make_unique<juce::AudioParameterChoice> (pid, p.name, choicesOf (p.id), (int) p.defaultValue);

            case Kind::toggle:
                return std::make_unique<juce::AudioParameterBool> (pid, p.name, p.defaultValue > 0.5f);

            default:
                break;
        }

        // Text the percent and swing parsers reject puts the parameter back at its default, such
        // as 25 for chaos or 100 for mix. The lambdas hold a copy since they live on in the
        // parameter after this call.
        const float fallback = p.defaultValue;
        auto attributes = FloatAttributes();

        switch (p.kind)
        {
            case Kind::percent:
                attributes = attributes.withStringFromValueFunction ([] (float v, int) { return Params::formatPercent (v); })
                                       .withValueFromStringFunction ([fallback] (const juce::String& t) { return Params::parseChaos (t).value_or (fallback); });
                break;
            case Kind::swing:
                attributes = attributes.withStringFromValueFunction ([] (float v, int) { return Params::formatPercent (v); })
                                       .withValueFromStringFunction ([fallback] (const juce::String& t) { return Params::parseSwing (t).value_or (fallback); });
                break;
            case Kind::trim:
                attributes = attributes.withStringFromValueFunction ([] (float v, int) { return Params::formatTrim (v); })
                                       .withValueFromStringFunction ([] (const juce::String& t) { return Params::parseTrim (t).value_or (0.0f); });
                break;
            case Kind::millis:
                attributes = attributes.withStringFromValueFunction ([] (float v, int) { return Params::formatMillis (v); })
                                       .withValueFromStringFunction (leadingNumber);
                break;
            case Kind::semis:
                attributes = attributes.withStringFromValueFunction ([] (float v, int) { return Params::formatSemis (v); })
                                       .withValueFromStringFunction (leadingNumber);
                break;
            // Both have returned above; naming them keeps the switch complete, so a compiler can
            // warn when a new kind is added.
            case Kind::choice:
            case Kind::toggle:
                break;
        }

        return std::make_unique<juce::AudioParameterFloat> (pid, p.name, juce::NormalisableRange<float> (p.lo, p.hi, p.step),
                                                            p.defaultValue, attributes);
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout QuillmoxProcessor::createLayout (int mode)
{
    Layout layout;
    for (const auto& p : specs)
        if (inLayout (mode, p))
            layout.add (makeParameter (p));
    return layout;
}

// Looks in the main tree first, then in the hidden set if there is one; null when neither has the
// ID. The value is in plain units: 25 for a chaos of 25%, not 0.25.
std::atomic<float>* QuillmoxProcessor::raw (const juce::String& id) const
{
    if (auto* v = parameters.getRawParameterValue (id))
        return v;
    return hiddenSet != nullptr ? hiddenSet->tree.getRawParameterValue (id) : nullptr;
}

juce::RangedAudioParameter* QuillmoxProcessor::findParameter (const juce::String& id) const
{
    if (auto* p = parameters.getParameter (id))
        return p;
    return hiddenSet != nullptr ? hiddenSet->tree.getParameter (id) : nullptr;
}

// Takes plain units, not 0 to 1; an unknown ID is ignored.
void QuillmoxProcessor::setPlain (const char* id, float value)
{
    auto* p = findParameter (id);
    if (p == nullptr)
        return;

    const auto& range = p->getNormalisableRange();
    // Clamped first, then normalised: a track delay of 200 ms on -100 to 500 becomes 300 / 600 =
    // 0.5.
    const float n = p->convertTo0to1 (juce::jlimit (range.start, range.end, value));
    // An unchanged value sends the host nothing. The tolerance is finer than the smallest step in
    // the table, track delay's 0.1 / 600, or about 0.00017.
    if (std::abs (p->getValue() - n) <= 0.0001f)
        return;

    // The gesture brackets the change so that a host recording automation sees it as one complete
    // touch.
    p->beginChangeGesture();
    p->setValueNotifyingHost (n);
    p->endChangeGesture();
}

// Looks each ID up once so the getters below can go by index. Both trees must exist by then, or
// the rows of the absent one stay null.
void QuillmoxProcessor::cacheRawValues()
{
    for (size_t i = 0; i < std::size (specs); ++i)
    {
        rawValues[i] = raw (specs[i].id);
        jassert (rawValues[i] != nullptr);
    }
}

float QuillmoxProcessor::chaos01() const   { return rawAt (Index::chaos) / 100.0f; }
bool QuillmoxProcessor::keepOn() const     { return rawAt (Index::keep) > 0.5f; }
bool QuillmoxProcessor::grooveOn() const   { return rawAt (Index::groove) > 0.5f; }
bool QuillmoxProcessor::isBypassed() const { return rawAt (Index::bypass) > 0.5f; }

float QuillmoxProcessor::trackDelayMs() const { return rawAt (Index::trackdelay); }
float QuillmoxProcessor::mix01() const        { return rawAt (Index::mix) / 100.0f; }
bool QuillmoxProcessor::reverbOn() const      { return rawAt (Index::reverb) > 0.5f; }

double QuillmoxProcessor::swingAmount() const
{
    return juce::jlimit (0.5, 0.75, (double) rawAt (Index::swing) / 100.0);
}

float QuillmoxProcessor::transposeSemis() const
{
    const float t = rawAt (Index::transpose);
    // The limits are wider than the parameter's own 12 semitones either way. The finite test comes
    // first because jlimit would hand a NaN straight back.
    return std::isfinite (t) ? juce::jlimit (-24.0f, 24.0f, t) : 0.0f;
}

double QuillmoxProcessor::fillLengthBeats() const
{
    const float v = rawAt (Index::filllength);
    // Clamped as a float before the cast, since converting a float too big for an int is
    // undefined. A huge value becomes 3, then index 2; a non-finite one gives index 0.
    const int i = std::isfinite (v) ? juce::jlimit (0, 2, (int) juce::jlimit (-1.0f, 3.0f, v)) : 0;
    return Params::fillLengthBeats[(size_t) i];
}

int QuillmoxProcessor::cutIndex() const
{
    // Rounds to the nearest index, where the two fill getters truncate: 1.6 gives 2 here.
    return juce::jlimit (0, 3, (int) std::lround (rawAt (Index::cut)));
}

int QuillmoxProcessor::fillEveryBars() const
{
    // Bars by choice index, so the order must follow Params::fillEveryNames; the default index 2
    // gives 2 bars.
    static constexpr int bars[] { 0, 1, 2, 4, 8 };
    const float v = rawAt (Index::fillevery);
    const int i = std::isfinite (v) ? juce::jlimit (0, 4, (int) juce::jlimit (-1.0f, 5.0f, v)) : 0;
    return bars[i];
}

// Drive follows chaos: nothing up to 70%, then a straight ramp to 1.1 at 100%. At 85% it is 0.15 /
// 0.3 * 1.1 = 0.55. With the toggle off it is 0 at any chaos.
float QuillmoxProcessor::driveAmount() const
{
    if (rawAt (Index::drive) <= 0.5f)
        return 0.0f;
    const float x = (chaos01() - 0.7f) / 0.3f * 1.1f;
    return x < 0.0f ? 0.0f : juce::jmin (x, 1.1f);
}

float QuillmoxProcessor::trimTarget() const
{
    const float t = rawAt (Index::trim);
    // Decibels to gain: 0 gives 1, 12 gives about 3.98. The bottom of the range is full silence:
    // -24.5 to -24.3 give exactly 0, while -24.2, the next step, gives about 0.062.
    return t <= -24.25f ? 0.0f : std::pow (10.0f, t / 20.0f);
}

ShufflerFlavours QuillmoxProcessor::flavours() const
{
    ShufflerFlavours f;
    f.reverse = rawAt (Index::rev) > 0.5f;
    f.pitch = rawAt (Index::pitch) > 0.5f;
    // No parameter switches this one, so it stays off whatever the others say. Drive is not among
    // the flags either; driveAmount supplies it.
    f.musical = false;
    f.pan = rawAt (Index::pan) > 0.5f;
    f.filter = rawAt (Index::filter) > 0.5f;
    f.stutter = rawAt (Index::stutter) > 0.5f;
    f.volume = rawAt (Index::volume) > 0.5f;
    f.reverb = rawAt (Index::reverb) > 0.5f;
    f.delay = rawAt (Index::delay) > 0.5f;
    return f;
}
