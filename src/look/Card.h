#pragma once

#include "look/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// What every overlay card shares: the look of its buttons and text fields, the painter
// of its veil, box and title, and the question card. Cards are components laid over a
// parent (never separate windows) whose component IDs end in "Card".
class Card
{
public:
    // The buttons and text fields of a card, in copies of the colours of the theme the
    // card opened with, so a later theme switch leaves an open card as it is.
    class Look : public juce::LookAndFeel_V4
    {
    public:
        explicit Look (const Theme& theme);

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
        void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
        void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

        juce::Colour background, panel, line, button, ink, inkSoft, accent, buttonOn, inkOn;
    };

    // Paints the veil over the whole card component, the card box and the title into
    // the component being painted; returns the content area under the title.
    static juce::Rectangle<float> paintCard (juce::Graphics& g, juce::Component& card, juce::Rectangle<float> box,
                                             const Look& look, const juce::String& title);

    // Opens a question card over the whole parent and returns at once. onDone gets the
    // field's text ("" without a field) when the answer is OK, and is never called for
    // Cancel, Escape, a click outside or a card still open when the parent goes. An
    // empty okText makes a notice: one button "OK" and no Cancel.
    static void ask (juce::Component& parent, const Theme& theme, const juce::String& title, const juce::String& message,
                     const juce::String& okText, std::function<void (const juce::String&)> onDone,
                     bool withText = false, const juce::String& initialText = {}, const juce::String& placeholder = {});

    // The component ID of the main (OK) button of every card.
    static constexpr const char* mainButtonId = "main";
};
