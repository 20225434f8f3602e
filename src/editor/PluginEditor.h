#pragma once

#include "editor/AboutHotspot.h"
#include "editor/AboutPanel.h"
#include "editor/BonePile.h"
#include "editor/FillTag.h"
#include "editor/KindTag.h"
#include "editor/LoopDisplay.h"
#include "editor/LoopName.h"
#include "editor/MixWithTag.h"
#include "editor/PitchKnob.h"
#include "editor/TipWindow.h"
#include "editor/TrimSlider.h"
#include "look/CentredCaps.h"
#include "look/KnobLook.h"
#include "look/MenuLook.h"
#include "look/PwButton.h"
#include "look/Theme.h"
#include "look/ValueBox.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>
#include <optional>

class QuillmoxProcessor;

// Where the loop display and the bone pile sit on the full editor's design canvas.
namespace Layout
{
    inline const juce::Rectangle<int> slab { 40, 116, 672, 236 };     // the display in the ADVANCED view
    inline const juce::Rectangle<int> pileRow { 40, 362, 768, 32 };
}

// The full edition's editor: every control on an 848 x 656 design canvas scaled
// uniformly to the window, in a simple view (loop, bone pile, CHAOS, MIX, the header)
// and an ADVANCED one that shows every other control, light or dark.
//
// Its text helpers are static: every component of both editions, the cards and the
// looks measure and draw their text through them, with no editor object. (Defined in
// look/EditorText.cpp.)
class QuillmoxEditor : public juce::AudioProcessorEditor,
                       public juce::FileDragAndDropTarget,
                       public juce::Timer
{
public:
    // The interface font at a point height: demi-bold when bold, else medium.
    static juce::Font font (float size, bool bold);

    // The width text takes when drawn by drawSpaced, without trailing space: every
    // character's own width plus tracking between neighbours; 0 for "".
    static float spacedWidth (const juce::Font& font, const juce::String& text, float tracking);

    // Draws text one character at a time from x, baseline y, each character starting on
    // a whole unit (rounded half to even) and the next one tracking further on than its
    // width; characters are never kerned against each other.
    static void drawSpaced (juce::Graphics& g, const juce::Font& font, const juce::String& text,
                            float x, float y, float tracking);

    //==============================================================================
    explicit QuillmoxEditor (QuillmoxProcessor&);
    ~QuillmoxEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool isInterestedInFileDrag (const juce::StringArray&) override;
    void fileDragEnter (const juce::StringArray&, int, int) override;
    void fileDragExit (const juce::StringArray&) override;
    void filesDropped (const juce::StringArray&, int, int) override;
    void timerCallback() override;

    // The poll's parts: the THRU and CAPTURE buttons with their recording progress, and
    // whether any setting only the ADVANCED view shows is away from where it starts.
    void refreshCapture();
    bool hiddenSettings() const;

    // What the last tick found changed and repainted, one flag each (0: nothing).
    enum TickChange : unsigned
    {
        tickBypass = 1u << 0, tickTexts = 1u << 1, tickCapture = 1u << 2, tickStatus = 1u << 3,
        tickDelay = 1u << 4, tickPattern = 1u << 5, tickPile = 1u << 6, tickDot = 1u << 7,
        tickMixWith = 1u << 8, tickNote = 1u << 9, tickFill = 1u << 10, tickFillTag = 1u << 11,
        tickKind = 1u << 12, tickPreview = 1u << 13, tickPlay = 1u << 14, tickUpdate = 1u << 15
    };
    unsigned lastTick = 0;

    // The UPDATE button: shown while the update check knows a newer version, opening its page.
    void refreshUpdate();
    void updateClicked();

    // The set the painters use: dark when the editor's flag is set, light otherwise
    // and for no editor.
    static const Theme& themeFor (const QuillmoxEditor* editor) { return editor != nullptr && editor->dark ? Theme::dark() : Theme::light(); }
    const Theme& theme() const { return themeFor (this); }

    // The product mark, size x size with its top-left corner at (x, y), in this
    // editor's colours.
    void drawMark (juce::Graphics&, float x, float y, float size) const;

    // Shows the simple or the ADVANCED view, as the processor's flag says.
    void applyView();
    // Switches the theme and keeps the choice in the settings.
    void setDark (bool dark);
    // The common set-up of a knob, its value box and its attachment.
    void setupKnob (juce::Slider& slider, ValueBox& box, const char* parameterId, float doubleClickValue,
                    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& attachment,
                    std::function<std::optional<float> (const juce::String&)> parse);
    // The value boxes' texts and the CUT switch from the parameters.
    void refreshTexts();
    // Repaints what shows the loop after the loop changed.
    void loopChanged();

    // The loop, preset and capture menu under the loop name; returns before the choice.
    void showLoopMenu();

    // The dialogs behind the loop menu. Each opens and returns; the answer comes later
    // and does nothing once the editor has gone.
    // A question card over the canvas; onYes runs on OK. An empty okText makes a notice.
    void ask (const juce::String& title, const juce::String& message, const juce::String& okText,
              std::function<void()> onYes);
    void askPresetName();
    void savePresetNamed (const juce::String& name);
    void confirmDeletePreset (const juce::File& presetFolder);
    void confirmDeleteAllPresets();
    void confirmTrashAll();
    // The system's chooser for a folder of loops (true) or one loop file.
    void openChooser (bool folder);

    // The die's random source: one per thread, kept for the process's life, seeded
    // randomly on first use. Message thread only.
    static juce::Random& dieRandom();

    //==============================================================================
    QuillmoxProcessor& processor;
    std::unique_ptr<juce::FileChooser> chooser;
    LoopName loopName;
    KindTag kindTag;
    MixWithTag mixWithTag;
    FillTag fillTag;
    float shownFill = -1.0f;
    juce::String patternText { "New every bar" };
    bool dark = false;
    juce::Component content;
    juce::AffineTransform canvasTransform;
    bool constructed = false;
    KnobLook knobLook;
    MenuLook menuLook;
    PwButton prevButton, nextButton, randomButton, darkButton;
    LoopDisplay display;
    BonePile bonePile;
    juce::OwnedArray<PwButton> cutButtons;
    PwButton grooveButton, advancedButton, updateButton;
    juce::String shownUpdate;
    juce::Slider chaosKnob, swingKnob, mixKnob, sensSlider;
    TrimSlider trimSlider;
    PitchKnob pitchKnob;
    ValueBox chaosBox, swingBox, mixBox, pitchBox, trimBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>
        chaosAttachment, swingAttachment, mixAttachment, sensAttachment, transposeAttachment, trimAttachment;
    PwButton revButton, pitchButton, panButton, filterButton, stutterButton, volumeButton, reverbButton,
             delayButton, driveButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>
        grooveAttachment, revAttachment, pitchAttachment, panAttachment, filterAttachment, stutterAttachment,
        volumeAttachment, reverbAttachment, delayAttachment, driveAttachment;
    using AboutHotspot = ::AboutHotspot;
    AboutHotspot aboutHotspot;
    using AboutPanel = ::AboutPanel;
    AboutPanel aboutPanel;
    using TipWindow = ::TipWindow;
    TipWindow tipWindow;
    int seenCut = -1;
    bool seenKeep = false;
    bool seenBypassed = false;
    int seenPatternVersion = -1;
    int seenPlayingStep = -2;
    double seenPlayingBeat = -1.0;
    bool seenPreviewing = false;
    bool seenPreview = false;
    bool seenThru = false;
    juce::String seenStatus;

    //==============================================================================
    static constexpr int designWidth = 848, designHeight = 656;
    static constexpr double minOpeningScale = 0.6, maxOpeningScale = 2.0;
    static constexpr int minWidth = 509, minHeight = 394, maxWidth = 2544, maxHeight = 1968;
    static constexpr int pollMs = 33;

    // The nine effect switches in the order they are declared, and in the order they
    // are added to the canvas.
    std::array<PwButton*, 9> effectSwitches();
    std::array<PwButton*, 9> effectSwitchesWired();

private:
    void buildHeader();
    void buildControls();
    void buildSwitches();
    void randomLoop();
    void layOut (bool advancedView);
};
