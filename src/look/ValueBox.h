#pragma once

#include "look/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A knob's value as centred text that a single click turns into an inline field for
// typing a new one. The field shows no box of its own and is only as wide as its text,
// so it still looks like the label with a caret in it. The owner parses what is typed.
class ValueBox : public juce::Label
{
public:
    ValueBox();

    // Called with the text when an edit ends with a changed text (Return or leaving the
    // field; Escape discards the edit). Empty: nothing happens.
    std::function<void (const juce::String&)> onValueEntered;

    // The colours both editors give a box for a theme, on starting and on every switch.
    void applyTheme (const Theme& theme);

    static constexpr int maxLength = 16;

protected:
    void textWasEdited() override;
    void editorShown (juce::TextEditor* field) override;

private:
    void fitField (juce::TextEditor& field);
};
