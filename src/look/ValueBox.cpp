/*
 * Makes a label that turns into a text field on a click and passes the entered text to
 * onValueEntered. applyTheme sets the colours on the label, editorShown dresses each new field,
 * and fitField keeps that field centred and as wide as its text.
 */
#include "look/ValueBox.h"

#include "editor/PluginEditor.h"

namespace
{
    // The field is its text's width plus this, never less than the narrow width.
    constexpr int fieldMargin = 8;
    constexpr int narrowText = 8;
    constexpr int narrowField = 16;
}

ValueBox::ValueBox()
{
    // A single click starts editing, and losing the focus keeps the entry instead of discarding
    // it.
    setEditable (true, false, false);
    setJustificationType (juce::Justification::centred);
    setBorderSize (juce::BorderSize<int> (0, 2, 0, 2));
    setMouseCursor (juce::MouseCursor::IBeamCursor);
    setFont (QuillmoxEditor::font (19.0f, true));
}

void ValueBox::applyTheme (const Theme& theme)
{
    setColour (juce::Label::textColourId, theme.ink);
    setColour (juce::Label::textWhenEditingColourId, theme.ink);
    setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    // The label hands its explicit colours on to the field it makes.
    setColour (juce::TextEditor::highlightColourId, theme.line);
    setColour (juce::TextEditor::highlightedTextColourId, theme.ink);
    setColour (juce::CaretComponent::caretColourId, theme.ink);
    repaint();
}

void ValueBox::textWasEdited()
{
    if (onValueEntered)
        onValueEntered (getText());
}

void ValueBox::editorShown (juce::TextEditor* field)
{
    if (field == nullptr)
        return;

    field->setJustification (juce::Justification::centred);
    field->setInputRestrictions (maxLength);
    field->setIndents (2, 0);
    // Text already in the field keeps its old font and colour unless they are applied to all of
    // it.
    field->applyFontToAllText (getFont());
    field->applyColourToAllText (field->findColour (juce::TextEditor::textColourId));
    for (const auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                           juce::TextEditor::focusedOutlineColourId, juce::TextEditor::shadowColourId })
        field->setColour (id, juce::Colours::transparentBlack);

    fitField (*field);
    field->onTextChange = [this, field] { fitField (*field); };
    field->selectAll();
}

void ValueBox::fitField (juce::TextEditor& field)
{
    const auto text = field.getText();
    // An empty field is measured as a single 0, so the caret keeps some room.
    const int textWidth = juce::GlyphArrangement::getStringWidthInt (getFont(), text.isEmpty() ? juce::String ("0") : text);
    // A text 30 wide gives a field of 38 and one 5 wide gives 16; a long text stops at the label's
    // own width.
    const int width = textWidth < narrowText ? narrowField : juce::jmin (textWidth + fieldMargin, getWidth());
    field.setBounds ((getWidth() - width) / 2, 0, width, getHeight());
}
