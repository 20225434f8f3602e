#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class QuillmoxEditor;

// The full editor's one button: a small rounded box holding a 12 x 12 vector icon
// (optionally followed by a label) or a letter-spaced text, in the colours of the
// editor's theme. Owners write the public fields directly and repaint.
class PwButton : public juce::Button,
                 public juce::Timer
{
public:
    enum class Icon
    {
        none = 0, prev, next, dice, play, stop, moon, sun, lockClosed, lockOpen, record,
        groove, reverse, pitch, note, pan, filter, stutter, volume, reverb, delay, drive
    };

    // The name is the component name and the text a text button draws.
    PwButton (const juce::String& name, Icon icon, QuillmoxEditor* editor);

    int segment = 0;                      // place in a joined group: which corners are rounded
    juce::String label;                   // drawn right of the icon, in capitals
    std::function<void()> onPopupClick;   // a secondary click calls it instead of clicking
    float fontSize = 11.0f;
    bool dot = false;                     // an accent dot at the top right of a text button
    float progress = -1.0f;               // >= 0: filled from the left to this fraction
    bool accent = false;                  // accent fill, white content, hover lightening, a ring on press
    double pressTime = -1.0;              // high-resolution millisecond counter at the press; -1 none
    int face = 0;                         // die face drawn on the dice icon
    Icon icon;
    QuillmoxEditor* editor;

    // The width the button wants for its content.
    int idealWidth() const;

    // The press animation lasts this long; its timer ticks every animationTickMs.
    static constexpr double pressMs = 450.0;
    static constexpr int animationTickMs = 16;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    void timerCallback() override;

    // The rounded-corner flags of a segment: top left, top right, bottom left, bottom right.
    struct Corners { bool topLeft, topRight, bottomLeft, bottomRight; };
    static Corners cornersOf (int segment);

    // The pip centres of a die face, in icon units.
    static std::vector<juce::Point<float>> pipsOf (int face);

private:
    // A secondary press went to onPopupClick; its release is no click.
    bool popupPressed = false;
};

// The shape of an icon in a 12 x 12 box (origin top left, y down); filled tells whether
// it is painted filled or stroked. none and values outside 1..21 give an empty path.
juce::Path iconPath (PwButton::Icon icon, bool& filled);
