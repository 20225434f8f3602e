#pragma once

#include "look/Card.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A question card: a title, a message, an optional one-line text field, OK and usually
// Cancel, over the whole of its parent (Card::ask opens one). It answers once: OK
// (the button, Return) calls onDone with the field's text; Cancel, Escape and a click
// outside the card do not. An answered card hides and deletes itself on a later turn
// of the message loop; a card still open when its parent goes is deleted with it,
// unanswered.
class Question : public juce::Component,
                 private juce::ComponentListener
{
public:
    Question (juce::Component& parent, const Theme& theme, const juce::String& title, const juce::String& message,
              const juce::String& okText, std::function<void (const juce::String&)> onDone,
              bool withText, const juce::String& initialText, const juce::String& placeholder);
    ~Question() override;

    // The one way a question ends; later calls do nothing.
    void finish (bool ok);

    // The card box in the component's coordinates.
    juce::Rectangle<float> box() const;

    Card::Look look;
    juce::String title;
    juce::String message;
    juce::TextLayout layout;
    std::function<void (const juce::String&)> onDone;
    juce::TextEditor input;
    juce::TextButton okButton;
    juce::TextButton cancelButton;
    bool withText = false;
    bool finished = false;

    static constexpr const char* componentId = "questionCard";
    static constexpr float width = 420.0f;
    static constexpr float messageWidth = 376.0f;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

private:
    void componentBeingDeleted (juce::Component&) override;

    juce::Component::SafePointer<juce::Component> watched;
};
