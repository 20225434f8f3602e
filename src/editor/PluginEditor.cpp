// The full editor's frame: construction, the scaled canvas, the layout of both views,
// the view switch and the theme switch.
#include "editor/PluginEditor.h"

#include "look/ProductMark.h"
#include "look/ThemeSetting.h"
#include "processor/PluginProcessor.h"
#include "support/Update.h"

#include <cmath>

namespace
{
    // Rounding the window to whole pixels nudges the scale: 0.6 opens at 509 x 394, which reads
    // back as about 0.6002. Differences up to this leave the stored setting as it is.
    constexpr double scaleTolerance = 0.001;

    constexpr int advancedShift = 4;   // CHAOS moves left, MIX right in the ADVANCED view
    // Shared by the header's buttons so that they sit on one row, 26 high from y 49.
    constexpr int headerButton = 26, headerY = 49;

    // addChildComponent, unlike addAndMakeVisible, leaves the child's visible flag alone, and that
    // flag starts off.
    void addHidden (juce::Component& parent, juce::Component& child)
    {
        parent.addChildComponent (child);
    }
}

//==============================================================================
QuillmoxEditor::QuillmoxEditor (QuillmoxProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      loopName (this), kindTag (this), mixWithTag (this), fillTag (this),
      knobLook (this), menuLook (this),
      prevButton ("Previous loop", PwButton::Icon::prev, this),
      nextButton ("Next loop", PwButton::Icon::next, this),
      randomButton ("Random loop", PwButton::Icon::dice, this),
      darkButton ("Dark mode", PwButton::Icon::moon, this),
      display (this), bonePile (this),
      grooveButton ("Groove", PwButton::Icon::groove, this),
      advancedButton ("Advanced", PwButton::Icon::none, this),
      updateButton ("Update", PwButton::Icon::none, this),
      revButton ("Rev", PwButton::Icon::reverse, this),
      pitchButton ("Pitch", PwButton::Icon::pitch, this),
      panButton ("Pan", PwButton::Icon::pan, this),
      filterButton ("Filter", PwButton::Icon::filter, this),
      stutterButton ("Stutter", PwButton::Icon::stutter, this),
      volumeButton ("Volume", PwButton::Icon::volume, this),
      reverbButton ("Reverb", PwButton::Icon::reverb, this),
      delayButton ("Delay", PwButton::Icon::delay, this),
      driveButton ("Drive", PwButton::Icon::drive, this),
      aboutPanel (this),
      tipWindow (this)
{
    // PitchKnob is a Slider subclass, so its pointer is cast to give the braced list one element
    // type.
    for (auto* s : { &chaosKnob, &swingKnob, &mixKnob, static_cast<juce::Slider*> (&pitchKnob) })
    {
        s->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        s->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    }
    sensSlider.setSliderStyle (juce::Slider::LinearVertical);
    sensSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    sensSlider.setName (KnobLook::sensName);

    dark = ThemeSetting::dark();
    // An opaque component promises JUCE that it covers its whole area, so paint must leave no
    // gaps.
    setOpaque (true);

    // The build steps and the adds below put children on the editor itself for now; the loop
    // further down moves them to the canvas, so a control added after that loop would stay
    // unscaled.
    buildHeader();

    addAndMakeVisible (loopName);
    display.setComponentID ("display");
    addAndMakeVisible (display);
    addAndMakeVisible (bonePile);

    buildSwitches();
    buildControls();

    aboutHotspot.setComponentID ("aboutlogo");
    aboutHotspot.onClick = [this]
    {
        // Controls added after the panel lie above it, so it must be raised when shown or they
        // would cover it. The false leaves keyboard focus where it is.
        aboutPanel.setVisible (true);
        aboutPanel.toFront (false);
    };
    addAndMakeVisible (aboutHotspot);
    aboutPanel.setComponentID ("about");
    addHidden (*this, aboutPanel);

    advancedButton.setComponentID ("advanced");
    advancedButton.onClick = [this]
    {
        // The flag lives on the processor, so the chosen view outlasts this editor; applyView only
        // reads it.
        processor.advanced = ! processor.advanced;
        applyView();
    };
    addAndMakeVisible (advancedButton);
    updateButton.accent = true;
    updateButton.setComponentID ("update");
    updateButton.onClick = [this] { updateClicked(); };
    addHidden (*this, updateButton);

    kindTag.setComponentID ("kindtag");
    fillTag.setComponentID ("fill");
    mixWithTag.setComponentID ("mixwith");
    addAndMakeVisible (kindTag);
    addAndMakeVisible (fillTag);
    addAndMakeVisible (mixWithTag);

    // Everything but the tip window goes onto the canvas, in the order it was added;
    // tips draw unscaled above it.
    content.setComponentID ("content");
    // The canvas itself lets clicks through, while the controls on it still receive them.
    content.setInterceptsMouseClicks (false, true);
    addAndMakeVisible (content);
    // Moving a child changes the list getChildren() refers to, so the pointers are copied out
    // before any is moved.
    juce::Array<juce::Component*> children;
    for (auto* child : getChildren())
        if (child != &tipWindow && child != &content)
            children.add (child);
    for (auto* child : children)
    {
        // Carries the visible flag across the move, so the About panel and the UPDATE button stay
        // hidden.
        const bool visible = child->isVisible();
        removeChildComponent (child);
        content.addChildComponent (child);
        child->setVisible (visible);
    }
    // The canvas was added after the tip window and would otherwise cover the tips.
    tipWindow.toFront (false);
    tipWindow.tipsOn = ThemeSetting::showTips();

    // A positive scale held by the processor wins; otherwise the one in the settings is used.
    const double saved = processor.uiScale > 0.0 ? processor.uiScale : ThemeSetting::scale();
    // Done after the move to the canvas, so JUCE's corner resizer stays a direct child of the
    // editor and isn't scaled.
    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    // A scale that isn't finite becomes 0, which the limits raise to 0.6. The upper limit of 2.0
    // applies only to opening: the window can then be dragged up to 2544 x 1968, three times the
    // design size.
    const double s0 = juce::jlimit (minOpeningScale, maxOpeningScale, std::isfinite (saved) ? saved : 0.0);
    setSize (juce::roundToInt (designWidth * s0), juce::roundToInt (designHeight * s0));

    // Until here resized() only lays out. From now on it also records the scale, beginning with
    // the call made by applyView below.
    constructed = true;
    // Passing the loaded value changes no choice; it gives the value boxes, the tip window and the
    // dark button their first colours, icon and texts.
    setDark (dark);
    applyView();
    startTimer (pollMs);
    Update::start (Update::product, Update::currentVersion);
}

// Detaches the sliders from any look set on them before the members are destroyed, since JUCE
// expects no component to be using a look when that look is deleted.
QuillmoxEditor::~QuillmoxEditor()
{
    for (auto* s : { &chaosKnob, &swingKnob, &mixKnob, &sensSlider, static_cast<juce::Slider*> (&pitchKnob),
                     static_cast<juce::Slider*> (&trimSlider) })
        s->setLookAndFeel (nullptr);
}

void QuillmoxEditor::buildHeader()
{
    prevButton.setTooltip ("Previous loop");
    nextButton.setTooltip ("Next loop");
    randomButton.setTooltip ("Random loop from the folder");
    randomButton.accent = true;
    darkButton.setTooltip ("Dark mode");
    for (auto* b : { &prevButton, &nextButton, &randomButton, &darkButton })
        addAndMakeVisible (*b);

    // The processor steps first, so the repaint shows the new loop.
    prevButton.onClick = [this] { processor.stepLoop (-1); loopChanged(); };
    nextButton.onClick = [this] { processor.stepLoop (+1); loopChanged(); };
    randomButton.onClick = [this] { randomLoop(); };
    darkButton.onClick = [this]
    {
        setDark (! dark);
        // setDark has already flipped the flag, so this names the mode just switched to.
        QuillmoxProcessor::move (dark ? "dark mode" : "light mode");
    };
}

//==============================================================================
void QuillmoxEditor::drawMark (juce::Graphics& g, float x, float y, float size) const
{
    ProductMark::draw (g, theme(), x, y, size);
}

void QuillmoxEditor::loopChanged()
{
    repaint();
    loopName.repaint();
    display.repaint();
}

//==============================================================================
void QuillmoxEditor::resized()
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // The smaller ratio makes the whole canvas fit, and the spare space is split evenly. A 1000 x
    // 656 window gives ratios of 1.18 and 1.0, so the scale is 1 and 76 units stay free on the
    // left and right.
    const float s = juce::jmin (w / (float) designWidth, h / (float) designHeight);
    canvasTransform = juce::AffineTransform::scale (s).translated ((w - (float) designWidth * s) / 2.0f,
                                                                    (h - (float) designHeight * s) / 2.0f);
    // The bounds stay at the design size and the transform does the scaling, so layOut can work in
    // fixed design units at any window size.
    content.setBounds (0, 0, designWidth, designHeight);
    content.setTransform (canvasTransform);

    if (constructed)
    {
        // The processor takes the scale at each resize, the settings only when it has really
        // changed.
        processor.uiScale = s;
        if (std::abs ((double) s - ThemeSetting::scale()) > scaleTolerance)
            ThemeSetting::setScale (s);
    }

    layOut (processor.advanced);
}

void QuillmoxEditor::layOut (bool adv)
{
    // The header hangs together from right to left: each button is placed from its right-hand
    // neighbour, so moving the dark button moves the row, the loop name and the tags. The name
    // gets what lies between the arrows, x 510 to 702.
    darkButton.setBounds (782, headerY, headerButton, headerButton);
    randomButton.setBounds (darkButton.getX() - 42, headerY, headerButton, headerButton);
    nextButton.setBounds (randomButton.getX() - 34, headerY, headerButton, headerButton);
    prevButton.setBounds (nextButton.getX() - 226, headerY, headerButton, headerButton);
    loopName.setBounds (prevButton.getRight() + 4, 40, nextButton.getX() - 4 - (prevButton.getRight() + 4), 44);
    kindTag.setBounds (loopName.getX() + loopName.getWidth() / 2 - 50, loopName.getBottom() - 2, 100, 16);
    advancedButton.setBounds (prevButton.getX() - 96, headerY, 84, headerButton);
    updateButton.setBounds (advancedButton.getX() - 76, headerY, 66, headerButton);
    aboutHotspot.setBounds (36, 36, 268, 52);

    // In the simple view the display spans x 40 to 808, like the bone pile. The ADVANCED width
    // ends at 712 and frees the space for the TRIM and PITCH column.
    display.setBounds (Layout::slab.withWidth (adv ? Layout::slab.getWidth() : 768));
    bonePile.setBounds (Layout::pileRow);

    // Buttons 25 high at steps of 24 overlap by one unit, so neighbouring edges coincide.
    for (int i = 0; i < cutButtons.size(); ++i)
        cutButtons[i]->setBounds (67, 422 + 24 * i, 66, 25);
    sensSlider.setBounds (39, 424, 16, 93);

    // The nine switches form one rounded block: two columns, Drive across both.
    struct Place { PwButton* b; int x, y, w, segment; };
    // Columns and rows overlap by one unit here too: cells 25 wide at steps of 24, 24 high at
    // steps of 23. Drive ends at x 204, level with the right column.
    const Place grid[] = {
        { &pitchButton, 155, 422, 25, 6 }, { &revButton, 179, 422, 25, 7 },
        { &panButton, 155, 445, 25, 2 },   { &filterButton, 179, 445, 25, 2 },
        { &stutterButton, 155, 468, 25, 2 }, { &volumeButton, 179, 468, 25, 2 },
        { &delayButton, 155, 491, 25, 2 }, { &reverbButton, 179, 491, 25, 2 },
        { &driveButton, 155, 514, 49, 5 },
    };
    for (const auto& p : grid)
    {
        p.b->setBounds (p.x, p.y, p.w, 24);
        p.b->segment = p.segment;
    }

    // Without the shift the knob centres are at x 274, 424 and 574, evenly spaced about the canvas
    // centre; ADVANCED spreads the outer two to 270 and 578.
    const int shift = adv ? advancedShift : 0;
    chaosKnob.setBounds (226 - shift, 432, 96, 96);
    chaosBox.setBounds (214 - shift, 538, 120, 24);
    swingKnob.setBounds (376, 432, 96, 96);
    swingBox.setBounds (364, 538, 120, 24);
    mixKnob.setBounds (526 + shift, 432, 96, 96);
    mixBox.setBounds (514 + shift, 538, 120, 24);
    mixWithTag.setBounds (514 + shift, 582, 120, 16);
    fillTag.setBounds (621, 582, 220, 16);

    // The TRIM and PITCH column right of the narrowed display.
    const int trimY = Layout::slab.getY() + (Layout::slab.getHeight() - 219) / 2;
    // With trimY at 124 the slider ends at 188, its box runs from 192 to 216, the knob from 254 to
    // 297 and its box from 303 to 327, all centred near x 762.
    trimSlider.setBounds (750, trimY, 24, 64);
    trimBox.setBounds (716, trimSlider.getBottom() + 4, 92, 24);
    pitchKnob.setBounds (741, trimBox.getBottom() + 38, 43, 43);
    pitchBox.setBounds (716, trimBox.getBottom() + 87, 92, 24);

    // The width follows the button's own ideal width, and halving it keeps the button centred on x
    // 731.
    const int gw = grooveButton.idealWidth() + 24;
    grooveButton.setBounds (731 - gw / 2, 462, gw, 36);

    aboutPanel.setBounds (0, 0, designWidth, designHeight);
}

//==============================================================================
void QuillmoxEditor::applyView()
{
    const bool a = processor.advanced;
    // Sending a notification would run onClick, which flips the flag and calls this method again.
    advancedButton.setToggleState (a, juce::dontSendNotification);
    advancedButton.setTooltip (a ? "Back to the simple view (what you set here keeps working)"
                                 : "All the controls: CUT, TRIM, PITCH, SENS, SWING, DELAY, the CHAOS effects, GROOVE, "
                                   "and each slice's pitch, volume and effects (a dot here: some of them are in use)");

    for (juce::Component* c : { static_cast<juce::Component*> (&trimSlider), static_cast<juce::Component*> (&trimBox),
                                static_cast<juce::Component*> (&pitchKnob), static_cast<juce::Component*> (&pitchBox),
                                static_cast<juce::Component*> (&sensSlider), static_cast<juce::Component*> (&grooveButton),
                                static_cast<juce::Component*> (&swingKnob), static_cast<juce::Component*> (&swingBox),
                                static_cast<juce::Component*> (&display.delayBox), static_cast<juce::Component*> (&fillTag) })
        c->setVisible (a);
    for (auto* b : effectSwitches())
        b->setVisible (a);
    for (auto* b : cutButtons)
        b->setVisible (a);

    // Leaving ADVANCED closes the effects bar, drops the chosen slice (-1 means none) and sets the
    // display's view back to start 0, width 1. Entering it leaves these alone.
    if (! a)
    {
        if (display.fxBar.isVisible() || display.fxSlice >= 0)
        {
            display.fxBar.setVisible (false);
            display.fxSlice = -1;
            display.repaint();
        }
        display.viewStart = 0.0;
        display.viewWidth = 1.0;
        display.repaint();
        display.hoverSlice = -1;
    }

    // The window size hasn't changed, so JUCE won't call this by itself, yet the bounds differ
    // between the views.
    resized();
    repaint();
    display.repaint();
    bonePile.repaint();
}

void QuillmoxEditor::setDark (bool d)
{
    // Must come first: theme() reads this flag, and everything below takes its colours from there.
    dark = d;
    ThemeSetting::setDark (d);

    // The icon and tooltip show the mode a click leads to, not the current one.
    darkButton.icon = d ? PwButton::Icon::sun : PwButton::Icon::moon;
    darkButton.setTooltip (d ? "Light mode" : "Dark mode");
    darkButton.repaint();

    const auto& t = theme();
    for (auto* box : { &chaosBox, &swingBox, &mixBox, &pitchBox, &trimBox })
        box->applyTheme (t);
    // JUCE's tooltip drawing looks its colours up by id, so they are set again at each switch.
    tipWindow.setColour (juce::TooltipWindow::backgroundColourId, t.background);
    tipWindow.setColour (juce::TooltipWindow::textColourId, t.ink);
    tipWindow.setColour (juce::TooltipWindow::outlineColourId, t.line);

    refreshTexts();
    repaint();
    content.repaint();
    for (auto* child : content.getChildren())
        child->repaint();
}

// Keep nine entries: with fewer, the array would end in null pointers, which applyView calls
// through.
std::array<PwButton*, 9> QuillmoxEditor::effectSwitches()
{
    return { &revButton, &pitchButton, &panButton, &filterButton, &stutterButton, &volumeButton,
             &reverbButton, &delayButton, &driveButton };
}

// Differs from effectSwitches only in the seventh and eighth places, where delay comes before
// reverb.
std::array<PwButton*, 9> QuillmoxEditor::effectSwitchesWired()
{
    return { &revButton, &pitchButton, &panButton, &filterButton, &stutterButton, &volumeButton,
             &delayButton, &reverbButton, &driveButton };
}

