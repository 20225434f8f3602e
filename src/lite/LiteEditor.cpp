/*
 * Builds the square window, lays it out at one fixed design size and follows the processor by
 * polling. Each timer tick compares bypass, the two roll counters and a key of the displayed state
 * with the copies from the last tick, and repaints what differs. A throw is a start time in
 * rollStart, negative when there is none: startThrow() sets it, rolling() and throwTime() read it,
 * and stepThrow() clears it. The timer runs at tumbleMs during a throw and at idleMs otherwise.
 */
#include "lite/LiteEditor.h"

#include "editor/PluginEditor.h"
#include "lite/About.h"
#include "lite/Content.h"
#include "lite/CutSwitch.h"
#include "lite/DragWav.h"
#include "lite/KnobLook.h"
#include "lite/NameButton.h"
#include "lite/Original.h"
#include "lite/Stage.h"
#include "look/ThemeSetting.h"
#include "processor/Params.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
    constexpr double maxRecordedBars = 8.0;   // the bar count shown while no end is known
    constexpr double fallbackBarBeats = 4.0;  // bars of a host that gives no time signature
    constexpr double mixDoubleClickValue = 40.0;
    // Clockwise from the top: the sweep is 1.5 pi, and its middle, 2 pi, points straight up.
    constexpr float knobStart = juce::MathConstants<float>::pi * 1.25f;
    constexpr float knobEnd = juce::MathConstants<float>::pi * 2.75f;

    const char* const stageTip = "Click to roll: a new pattern, CHAOS and fill from the recorded bars. Nothing changes "
                                 "until the next click. New sound from the track: THRU";
    const char* const nameTip = "About QUILLMOX LITE: donate, website, tips";
    const char* const dragTip = "Drag the pattern playing now into your DAW (a WAV, saved in Music / QUILLMOX Renders)";
    const char* const thruTip = "THRU: hear the track as it comes in while it is recorded in whole bars (up to 8). It "
                                "stops by itself when the DAW's loop comes round (taking the whole loop) or the track "
                                "goes silent; or click again: it finishes the bar. Then the dice rolls a new pattern "
                                "from what it recorded";
    const char* const cutTip = "CUT: where the track is cut into pieces - every hit, 1/16, 1/8 or 1/4 notes";
    const char* const mixTip = "The diced sound over the track: 100 % = only the dice, lower = the track underneath";
    const char* const boxTip = "Click to type a value";

    // The die's random faces: one generator per thread, seeded at random on first use.
    int randomFace()
    {
        thread_local juce::Random random;
        // The range's end is excluded, so this gives 1 to 6.
        return random.nextInt ({ 1, 7 });
    }

    // A parameter's plain value as a whole number, whatever the float holds.
    int wholeNumber (float value, bool round)
    {
        if (! std::isfinite (value))
            return 0;
        // Held within what an int can store before the conversion, which would otherwise be
        // undefined for huge values.
        const double v = juce::jlimit (-1.0e9, 1.0e9, (double) value);
        return round ? juce::roundToInt (v) : (int) v;
    }

    float rawValue (const QuillmoxProcessor& p, const char* id)
    {
        const auto* value = p.raw (id);
        // An id with no raw value reads as 0 instead of being followed through a null pointer.
        return value != nullptr ? value->load() : 0.0f;
    }

    const char* flag (bool b) { return b ? "1" : "0"; }
}

// The children receive a reference to an editor that is still being built, so a child's
// constructor may keep it but must not use it.
LiteEditor::LiteEditor (QuillmoxProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      knobLook (std::make_unique<KnobLook>()),
      content (std::make_unique<Content> (*this)),
      stage (std::make_unique<Stage> (*this)),
      nameButton (std::make_unique<NameButton> (*this)),
      dragWav (std::make_unique<DragWav> (*this)),
      thruButton (std::make_unique<Original> (*this)),
      cutSwitch (std::make_unique<CutSwitch> (*this)),
      about (std::make_unique<About> (*this)),
      tipWindow (this, tipsDelayMs)
{
    stage->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    nameButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    thruButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    cutSwitch->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    dragWav->setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    // These look different under the pointer, so they need a repaint when it enters or leaves.
    nameButton->setRepaintsOnMouseActivity (true);
    dragWav->setRepaintsOnMouseActivity (true);
    thruButton->setRepaintsOnMouseActivity (true);

    stage->setTooltip (stageTip);
    nameButton->setTooltip (nameTip);
    dragWav->setTooltip (dragTip);
    thruButton->setTooltip (thruTip);
    cutSwitch->setTooltip (cutTip);

    // An id ending in "Card" would exempt a child from the bypass dimming; see
    // applyBypassDimming().
    stage->setComponentID ("stage");
    nameButton->setComponentID ("name");
    dragWav->setComponentID ("dragwav");
    thruButton->setComponentID ("thru");
    cutSwitch->setComponentID ("cut");
    about->setComponentID ("about");
    content->setComponentID ("content");
    mixKnob.setComponentID ("mix");
    mixBox.setComponentID ("mixvalue");

    addAndMakeVisible (*content);
    // The casts give the braced list one element type.
    for (juce::Component* c : { (juce::Component*) stage.get(), (juce::Component*) nameButton.get(),
                                (juce::Component*) dragWav.get(), (juce::Component*) thruButton.get(),
                                (juce::Component*) cutSwitch.get(), (juce::Component*) &mixKnob })
        content->addAndMakeVisible (c);
    // Added without being shown; it stays hidden until something opens it.
    content->addChildComponent (*about);

    mixKnob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    mixKnob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    mixKnob.setRotaryParameters (knobStart, knobEnd, true);
    mixKnob.setLookAndFeel (knobLook.get());
    mixKnob.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    // Runs for a drag and for a host's change alike, since the attachment moves the knob for both.
    mixKnob.onValueChange = [this]
    {
        refreshValues();
        content->repaint();
    };

    content->addAndMakeVisible (mixBox);
    mixBox.setLookAndFeel (knobLook.get());
    mixBox.setFont (QuillmoxEditor::font (18.0f, true));
    mixBox.setTooltip (boxTip);
    mixBox.onValueEntered = [this] (const juce::String& text)
    {
        // An entry that yields no number leaves the parameter alone, and the refresh below brings
        // the box back to the real value.
        if (const auto value = Params::parseNumber (text, 0.0f, 100.0f))
            processor.setPlain ("mix", *value);
        refreshValues();
    };
    colourValues();
    refreshValues();

    mixAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.parameters, "mix", mixKnob);
    // Has to follow the attachment, which sets the double-click value to the parameter's default.
    mixKnob.setDoubleClickReturnValue (true, mixDoubleClickValue);
    mixKnob.setTooltip (mixTip);

    applyTipsSetting();

    // The layout scales by width alone, so the window has to stay square.
    constrainer.setFixedAspectRatio (1.0);
    constrainer.setSizeLimits (minSize, minSize, maxSize, maxSize);
    setConstrainer (&constrainer);
    setResizable (true, true);
    // Calls resized() at once, so the children must all exist by now.
    setSize (designSize, designSize);

    // Opening the editor shows what was there: no new face, no throw.
    lastRollCount = processor.shuffler.rollCount.load();
    lastAutoRolls = processor.autoRolls.load();

    // Started last, so the first tick finds the counters above already set.
    startTimer (idleMs);
}

LiteEditor::~LiteEditor()
{
    // Neither may refer to the look while it is destroyed.
    mixKnob.setLookAndFeel (nullptr);
    mixBox.setLookAndFeel (nullptr);
}

//==============================================================================
void LiteEditor::resized()
{
    content->setBounds (0, 0, designSize, designSize);
    // Children keep design coordinates at any window size and this one transform scales them all:
    // a 660 wide window gives 1.5.
    content->setTransform (juce::AffineTransform::scale ((float) getWidth() / (float) designSize));

    stage->setBounds (0, 44, 440, 226);
    nameButton->setBounds (14, 10, 250, 28);
    mixKnob.setBounds (182, 288, 76, 76);
    mixBox.setBounds (180, 366, 80, 24);
    dragWav->setBounds (18, 404, 98, 24);
    // Centred on the middle of the mark.
    thruButton->setBounds (12, (int) (markBox.getCentreY() - 12.0f), 84, 24);
    cutSwitch->setBounds (240, 13, 188, 24);
    about->setBounds (0, 0, designSize, designSize);
}

void LiteEditor::colourValues()
{
    // The box is handed the theme, so this must run again after each change of it.
    mixBox.applyTheme (ThemeSetting::theme());
}

void LiteEditor::refreshValues()
{
    // From the parameter itself: a host's change reaches the knob (and so this) before
    // the raw value the processor reads has followed.
    const auto* mix = processor.findParameter ("mix");
    const float value = mix != nullptr ? mix->convertFrom0to1 (mix->getValue()) : rawValue (processor, "mix");
    const auto text = Params::formatPercent (value);
    // Skipped during typing so a moving parameter can't overwrite the entry. Sending no
    // notification keeps the update from counting as one.
    if (! mixBox.isBeingEdited() && mixBox.getText() != text)
        mixBox.setText (text, juce::dontSendNotification);
}

void LiteEditor::applyTipsSetting()
{
    // Tips are turned off by the delay alone; the tip window itself stays.
    tipDelay = ThemeSetting::showTips() ? tipsDelayMs : noTipsDelayMs;
    tipWindow.setMillisecondsBeforeTipAppears (tipDelay);
}

//==============================================================================
double LiteEditor::now() const
{
    // Milliseconds in both cases, as throwMs is compared with them.
    return clockForTests ? clockForTests() : juce::Time::getMillisecondCounterHiRes();
}

double LiteEditor::throwTime() const
{
    // The part of the throw that has passed: 0 at the start, 0.5 halfway, 1 or more when over, and
    // -1 without a throw.
    return rollStart < 0.0 ? -1.0 : (now() - rollStart) / throwMs;
}

bool LiteEditor::rolling() const
{
    if (rollStart < 0.0)
        return false;
    // Goes by the clock, so a throw counts as over even before stepThrow() has cleared it.
    const double t = throwTime();
    return t >= 0.0 && t < 1.0;
}

void LiteEditor::startThrow()
{
    // A throw started during another replaces it and runs its full time.
    rollStart = now();
    startTimer (tumbleMs);
}

double LiteEditor::barBeats() const
{
    const double b = processor.beatsPerBar.load();
    // Zero, negative and non-finite signatures fall back to 4, so callers can divide by this.
    return std::isfinite (b) && b > 0.0 ? b : fallbackBarBeats;
}

int LiteEditor::recordingBar (bool recording, double s, double e, double c, double b)
{
    if (! recording || ! std::isfinite (s) || ! std::isfinite (c) || s < 0.0 || s > c)
        return 0;
    // Checked here as well, since this overload takes any number from its caller.
    if (! std::isfinite (b) || b <= 0.0)
        b = fallbackBarBeats;

    // Worked out in doubles and held to the bars a recording can have before any of
    // it becomes an int, so no clock or signature can make the conversion undefined.
    const double k = std::floor ((c - s) / b);
    // Negated so that a NaN ends up here too; it would slip past k < 0.
    if (! (k >= 0.0))
        return 1;
    // An end that is not finite or not after the start counts as unknown.
    const double limit = std::isfinite (e) && e > s ? std::round ((e - s) / b) : maxRecordedBars;
    const double bar = std::min (limit, k + 1.0);
    return (int) juce::jlimit (0.0, 1.0e6, bar);
}

int LiteEditor::recordingBar() const
{
    // These are separate reads, not one snapshot, so they may not fit together; a start later than
    // the clock simply gives 0.
    return recordingBar (processor.isRecording(), processor.recStartBeat.load(), processor.recEndBeat.load(),
                         processor.beatClock.load(), barBeats());
}

bool LiteEditor::loopLoaded() const
{
    // Held only for the pointer test. The loop can change as soon as this returns, so use the
    // answer for display or as a first check, not as leave to touch the loop.
    const juce::SpinLock::ScopedLockType sl (processor.loopLock);
    return processor.loop != nullptr;
}

juce::String LiteEditor::currentStateKey() const
{
    // Clicked-off and waiting count only during a recording, as in Content::statusText(), so stale
    // flags cause no repaint.
    const bool recording = processor.isRecording();
    juce::String key;
    key.preallocateBytes (64);
    key << flag (processor.playing.load())
        << flag (processor.grabPending.load())
        << flag (loopLoaded())
        << processor.shownMessage
        << flag (ThemeSetting::dark())
        << recordingBar()
        << flag (recording && processor.recClickedOff.load())
        << flag (recording && processor.recWaiting.load())
        << wholeNumber (rawValue (processor, "chaos"), true)
        << flag (processor.liteThru.load())
        << wholeNumber (rawValue (processor, "cut"), false);
    return key;
}

//==============================================================================
void LiteEditor::timerCallback()
{
    // First, so that lastBypassed is up to date before anything is repainted. The roll checks come
    // before stepThrow(), so a throw they start is stepped in the same tick.
    applyBypassDimming();
    followAutoRolls();
    if (processor.liteThru.load())
        thruButton->repaint(); // its bar progress moves
    followRolls();
    stepThrow();

    auto key = currentStateKey();
    if (key != stateKey)
    {
        // Stored before the repaint, so one change asks for one repaint.
        stateKey = std::move (key);
        content->repaint();
    }
}

// Fades the children one by one, because an alpha on the canvas would fade the overlay as well.
// The canvas dims its own painting with the same dimmedAlpha.
void LiteEditor::applyBypassDimming()
{
    const bool bypassed = processor.isBypassed();
    if (bypassed == lastBypassed)
        return;
    lastBypassed = bypassed;

    // The overlay and any card opened on the canvas keep their full strength.
    const float alpha = bypassed ? dimmedAlpha : 1.0f;
    for (auto* child : content->getChildren())
    {
        if (child == about.get() || child->getComponentID().endsWith ("Card"))
            continue;
        child->setAlpha (alpha); // a child already there is left alone
    }
    content->repaint();
}

// A finished recording that became the new loop was rolled by the processor itself.
void LiteEditor::followAutoRolls()
{
    const int rolls = processor.autoRolls.load();
    if (rolls == lastAutoRolls)
        return;
    // Takes over the latest count, so several rolls between two ticks make one throw.
    lastAutoRolls = rolls;
    startThrow();
    thruButton->repaint();
}

// Every roll shows a face other than the one before.
void LiteEditor::followRolls()
{
    const int n = processor.shuffler.rollCount.load();
    if (n == lastRollCount)
        return;
    lastRollCount = n;
    // Unsigned, so a counter that has wrapped below zero still gives 1 to 6: -1 becomes
    // 4294967295, remainder 3, face 4.
    const int f = (int) ((juce::uint32) n % 6u) + 1;
    // On a repeat it moves on by one, with 6 going to 1: count 7 gives face 2, or 3 if 2 was
    // already showing.
    face = f != face ? f : f % 6 + 1;
    stage->repaint();
}

void LiteEditor::stepThrow()
{
    if (rollStart < 0.0)
        return;

    const double t = throwTime();
    // A time below 0 means the clock went backwards; the throw ends then instead of waiting for
    // the clock to catch up.
    if (t >= 1.0 || (float) t < 0.0f)
    {
        rollStart = -1.0;
        stage->repaint();
        // Only when the rate differs, as starting a timer again restarts its countdown.
        if (getTimerInterval() != idleMs)
            startTimer (idleMs);
        return;
    }

    // Faces change only in the first part of the throw; after that the last one stays while the
    // repaints go on.
    if (t < tumblePart)
        tumbleFace = randomFace();
    stage->repaint();
    // Puts a throw that finds the timer on a slower rate back on the fast one, without restarting
    // it on every tick.
    if (getTimerInterval() > 20)
        startTimer (tumbleMs);
}
