// The full editor's parameter controls: the knobs and sliders with their value boxes,
// the GROOVE and effect switches and the CUT switch, and the texts they show.
#include "editor/PluginEditor.h"

#include "processor/Params.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
    // Angles run clockwise from the top: 225 degrees is lower left and 495, a full turn plus 135,
    // is lower right. The sweep is 270 degrees, and its middle, 2 pi, points straight up.
    constexpr float rotaryStart = 1.25f * juce::MathConstants<float>::pi;
    constexpr float rotaryEnd = 2.75f * juce::MathConstants<float>::pi;
    constexpr int knobDragPixels = 220;
    constexpr int grooveFontSize = 13;

    // One row per effect switch. Button and attachment are pointers to members, not to objects, so
    // the table is constant and each editor applies it to itself with this->*.
    struct Switch
    {
        PwButton QuillmoxEditor::* button;
        const char* parameter;
        // The attachment listens to its button and detaches when destroyed, so it has to go before
        // the button does.
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> QuillmoxEditor::* attachment;
        const char* tooltip;
    };

    // In the order they go onto the canvas.
    const Switch effectSwitchTable[] = {
        { &QuillmoxEditor::revButton, "rev", &QuillmoxEditor::revAttachment,
          "REVERSE: CHAOS may play a step backwards, so it swells into the next step" },
        { &QuillmoxEditor::pitchButton, "pitch", &QuillmoxEditor::pitchAttachment,
          "PITCH: CHAOS may pitch a step up or down, up to 12 semitones" },
        { &QuillmoxEditor::panButton, "pan", &QuillmoxEditor::panAttachment,
          "PAN: CHAOS may move a step to the left or right, further with more CHAOS (kicks and snares stay centred with GROOVE)" },
        { &QuillmoxEditor::filterButton, "filter", &QuillmoxEditor::filterAttachment,
          "FILTER: CHAOS may muffle a step (low-pass) or thin it out (high-pass), stronger with more CHAOS" },
        { &QuillmoxEditor::stutterButton, "stutter", &QuillmoxEditor::stutterAttachment,
          "STUTTER: CHAOS may cut a step in 2 or 4 equal pieces, each playing the slice's start (never 3)" },
        { &QuillmoxEditor::volumeButton, "volume", &QuillmoxEditor::volumeAttachment,
          "VOLUME: CHAOS may make a step quieter, like a ghost note (-3, -6 or -9 dB); from 50 % it may drop a step out "
          "(hollow number), never the downbeat or two in a row" },
        { &QuillmoxEditor::delayButton, "delay", &QuillmoxEditor::delayAttachment,
          "DELAY: from 30 % CHAOS a step may go to a tape delay, one CUT step long: subtle at 30 %; at 100 % more repeats "
          "(about 4 steps long), a resonant 300 Hz - 1.5 kHz band and audible wow and flutter" },
        { &QuillmoxEditor::reverbButton, "reverb", &QuillmoxEditor::reverbAttachment,
          "REVERB: from 30 % CHAOS a step may go to a plate reverb (the delay's echoes go in too): short and bright at 30 %, "
          "up to 2 s, darker and lower at 100 %" },
        { &QuillmoxEditor::driveButton, "drive", &QuillmoxEditor::driveAttachment,
          "DRIVE: tube saturation on the whole loop at the top of CHAOS (it starts at 70 % and is clearly heard from 80 %; "
          "full at 100 %), as loud as before (oversampled 2x)" },
    };

    const char* const cutTooltipHits = "Cut at every hit";
    // buildSwitches() indexes this by position in Params::cutNames, so a new cut needs an entry
    // here too.
    constexpr int cutSegments[4] { 4, 2, 2, 5 };

    // Rounds instead of truncating, so a stored 1.9999 still means choice 2. A missing parameter
    // counts as 0, the cut at every hit.
    int roundedChoice (const std::atomic<float>* value)
    {
        return value != nullptr ? juce::roundToInt (value->load()) : 0;
    }
}

//==============================================================================
void QuillmoxEditor::buildSwitches()
{
    for (int i = 0; i < (int) Params::cutNames.size(); ++i)
    {
        auto* b = cutButtons.add (new PwButton (Params::cutNames[(size_t) i], PwButton::Icon::none, this));
        b->segment = cutSegments[i];
        b->setTooltip (i == 0 ? juce::String (cutTooltipHits)
                              : "Cut every " + juce::String (Params::cutNames[(size_t) i]) + " note");
        b->setComponentID ("cut:" + juce::String (i));
        // The button's index is the value written to "cut", so cutNames has to keep the order of
        // the parameter's choices. refreshTexts() then lights the right button; the click itself
        // toggles nothing here.
        b->onClick = [this, i]
        {
            processor.setPlain ("cut", (float) i);
            refreshTexts();
        };
        addAndMakeVisible (*b);
    }

    grooveButton.label = "Groove";
    grooveButton.fontSize = (float) grooveFontSize;
    // The attachment passes on the button's toggle state after a click, so without this a click
    // would not change the parameter.
    grooveButton.setClickingTogglesState (true);
    grooveButton.setTooltip ("Keep the groove: kick spots only get kicks, snare spots only snares; hats and the rest get thrown around");
    grooveButton.setComponentID ("groove");
    addAndMakeVisible (grooveButton);
    grooveAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.parameters, "groove",
                                                                                               grooveButton);

    for (const auto& s : effectSwitchTable)
    {
        auto& b = this->*s.button;
        b.setTooltip (s.tooltip);
        b.setComponentID (s.parameter);
        b.setClickingTogglesState (true);
        addAndMakeVisible (b);
        this->*s.attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.parameters,
                                                                                                   s.parameter, b);
    }
}

void QuillmoxEditor::buildControls()
{
    // The number in each call is the double-click value, in the parameter's own unit. MIX shares
    // parseChaos with CHAOS, as both boxes show a percentage.
    setupKnob (chaosKnob, chaosBox, "chaos", 25.0f, chaosAttachment, Params::parseChaos);
    setupKnob (swingKnob, swingBox, "swing", 50.0f, swingAttachment, Params::parseSwing);
    setupKnob (mixKnob, mixBox, "mix", 100.0f, mixAttachment, Params::parseChaos);
    setupKnob (pitchKnob, pitchBox, "transpose", 0.0f, transposeAttachment, Params::parseSemis);
    setupKnob (trimSlider, trimBox, "trim", 0.0f, trimAttachment, Params::parseTrim);

    trimSlider.setTooltip ("TRIM: the diced loop's level, -24..+12 dB, all the way down = OFF (silent; MIX WITH LOOP's original "
                           "stays). Drag or scroll (Shift = fine), or click the number to type it (\"off\" too). "
                           "Double-click = 0 dB");
    pitchKnob.getProperties().set ("bipolar", true);
    // Has to follow setupKnob(), which gives every knob it sets up the common drag length of 220
    // pixels.
    pitchKnob.setMouseDragSensitivity (PitchKnob::dragPixels);
    pitchKnob.setTooltip ("PITCH: the whole loop up or down, -12..+12 semitones (sampler style: higher = faster and shorter). "
                          "Drag or scroll: semitones; hold Shift: cents. Double-click = 0");
    mixKnob.setTooltip ("The loop over what comes in on the track: 100% = the loop alone, lower = the dry track underneath");

    sensSlider.setLookAndFeel (&knobLook);
    sensSlider.setComponentID ("sens");
    sensSlider.setTooltip ("How easily HITS finds a hit: lower = only clear hits, higher = ghost notes and soft hits too");
    addAndMakeVisible (sensSlider);
    sensAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.parameters, "sens",
                                                                                             sensSlider);
    sensSlider.setDoubleClickReturnValue (true, 50.0);
    // SENS has no value box: paint() draws its percentage on the canvas, so a change has to
    // repaint the editor instead of calling refreshTexts().
    sensSlider.onValueChange = [this] { repaint(); };

    chaosKnob.setTooltip ("How often and how far steps jump: 0 = the plain loop");
    swingKnob.setTooltip ("50% = straight, 66% = triplet feel, 75% = most. Pushes every second 1/16 (1/8 with the 1/8 and 1/4 cuts)");
}

// Joins one slider and its value box to a parameter. The slider reaches it through the attachment,
// typed text through parse and setPlain, and both routes end in refreshTexts(), which writes the
// box from the parameter. The attachment goes into the editor's own member, passed by reference,
// so it outlives this call.
void QuillmoxEditor::setupKnob (juce::Slider& slider, ValueBox& box, const char* id, float doubleClickValue,
                                std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& attachment,
                                std::function<std::optional<float> (const juce::String&)> parse)
{
    slider.setLookAndFeel (&knobLook);
    slider.setRotaryParameters (rotaryStart, rotaryEnd, true);
    slider.setMouseDragSensitivity (knobDragPixels);
    slider.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    slider.setComponentID (id);
    addAndMakeVisible (slider);
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.parameters, id, slider);
    // Has to come after the attachment, which sets the parameter's default as the double-click
    // value while it is built and would replace this one.
    slider.setDoubleClickReturnValue (true, doubleClickValue);
    // Also set after the attachment, so the initial value it sends does not call refreshTexts()
    // while later controls are still to be set up.
    slider.onValueChange = [this] { refreshTexts(); };

    box.setComponentID ("value:" + juce::String (id));
    addAndMakeVisible (box);
    // The lambda keeps the id pointer, not a copy of the text, so callers must pass a string that
    // outlives the editor, such as a literal. An empty result from parse leaves the parameter
    // alone.
    box.onValueEntered = [this, id, parse = std::move (parse)] (const juce::String& text)
    {
        if (const auto v = parse (text))
            processor.setPlain (id, *v);
        // An entry that does not read shows the value again.
        refreshTexts();
    };
}

//==============================================================================
void QuillmoxEditor::refreshTexts()
{
    // A box being typed in is skipped, so a refresh cannot wipe the entry. Equal text is skipped
    // too, so lastTick gets tickTexts only for a real change.
    const auto setIfChanged = [this] (ValueBox& box, const juce::String& text)
    {
        if (! box.isBeingEdited() && box.getText() != text)
        {
            box.setText (text, juce::dontSendNotification);
            lastTick |= tickTexts;
        }
    };
    const auto value = [this] (const char* id)
    {
        const auto* v = processor.raw (id);
        return v != nullptr ? v->load() : 0.0f;
    };

    setIfChanged (chaosBox, Params::formatPercent (value ("chaos")));
    setIfChanged (swingBox, Params::formatPercent (value ("swing")));
    setIfChanged (mixBox, Params::formatPercent (value ("mix")));

    // During a fill step the box shows the fill's own transpose, in the accent colour.
    const int step = processor.shuffler.playingStep.load();
    // The range checks come first because they guard the inFill index; a step outside 0..maxSteps
    // - 1 counts as no fill.
    const bool inFill = step >= 0 && step < Shuffler::maxSteps && processor.shuffler.inFill[step].load() != 0;
    pitchBox.setColour (juce::Label::textColourId, inFill ? theme().accent : theme().ink);
    // With the knob at 0 and a fill transposed by 5, the box reads 5 during the fill's steps and 0
    // again after them.
    setIfChanged (pitchBox, Params::formatSemis (inFill ? processor.fillTranspose.load() : value ("transpose")));
    setIfChanged (trimBox, Params::formatTrim (value ("trim")));

    const int c = roundedChoice (processor.raw ("cut"));
    // Lights the one button whose index matches and clears the others, without notification, so
    // this does not act as a click.
    for (int i = 0; i < cutButtons.size(); ++i)
        cutButtons[i]->setToggleState (i == c, juce::dontSendNotification);
    sensSlider.setEnabled (c == 0);

    const bool keep = processor.keepOn();
    // The canvas captions depend on the cut: going from 1 to 2 turns "Swing 1/16" into "Swing
    // 1/8", and leaving 0 dims SENS. The seen values limit the full repaint to real changes, as
    // this method also runs for each knob movement.
    if (c != seenCut || keep != seenKeep)
    {
        seenCut = c;
        seenKeep = keep;
        lastTick |= tickTexts;
        repaint();
    }
}
