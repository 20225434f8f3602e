#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QuillmoxEditor;

// The About panel's SHOW TIPS check box. Its state is the editor's tip window's; a
// click flips it, writes it to the settings file and hides any tip showing.
class TipsCheck : public juce::Component
{
public:
    explicit TipsCheck (QuillmoxEditor* editor);

    QuillmoxEditor* editor;

    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    static constexpr const char* label = "SHOW TIPS";
    static constexpr float labelSize = 11.0f, tracking = 1.54f;
};
