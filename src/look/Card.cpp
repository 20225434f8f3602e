/*
 * Gives the pop-up cards their shared appearance and opens a question card. The look draws buttons
 * and text fields from the theme's colours, telling the main button from the others by its
 * component ID. A card's paint calls paintCard for the veil, box and title, then lays out its own
 * content in the rectangle that comes back.
 */
#include "look/Card.h"

#include "editor/PluginEditor.h"
#include "look/Question.h"

namespace
{
    constexpr juce::uint8 veilAlpha = 0xE0;
    constexpr float boxCorner = 12.0f;
    constexpr float titleSize = 19.0f;
    constexpr float titleInset = 22.0f, titleTop = 18.0f, titleHeight = 26.0f, contentTop = 50.0f;
    constexpr float buttonCorner = 6.0f;
    constexpr float pressedDarkening = 0.15f;
    constexpr float buttonTextSize = 11.0f, buttonTracking = 1.54f;
    constexpr float disabledTextAlpha = 0.5f;
    constexpr juce::uint8 selectionAlpha = 0x4c;

    // Inset by half a unit so that a 1-unit outline stays within the component: 80 x 28 gives a 79
    // x 27 shape at 0.5, 0.5. A component of zero size gives an empty shape, not a negative one.
    juce::Rectangle<float> shapeOf (const juce::Component& c)
    {
        return { 0.5f, 0.5f, juce::jmax ((float) c.getWidth() - 1.0f, 0.0f), juce::jmax ((float) c.getHeight() - 1.0f, 0.0f) };
    }

    bool isMain (const juce::Component& c)
    {
        return c.getComponentID() == Card::mainButtonId;
    }
}

// Text fields and carets using this look take these colours unless they set their own. Field
// backgrounds and outlines are not set here, as the two text editor overrides below draw them.
Card::Look::Look (const Theme& t)
    : background (t.background), panel (t.panel), line (t.line), button (t.button), ink (t.ink),
      inkSoft (t.inkSoft), accent (t.accent), buttonOn (t.buttonOn), inkOn (t.inkOn)
{
    setColour (juce::TextEditor::textColourId, ink);
    setColour (juce::TextEditor::highlightColourId, accent.withAlpha (selectionAlpha));
    setColour (juce::TextEditor::highlightedTextColourId, ink);
    setColour (juce::CaretComponent::caretColourId, ink);
}

// The colour JUCE passes in is ignored. The main button reacts only to being pressed, by a darker
// fill inside an unchanged outline; the others react only to the highlight, by taking the
// background colour.
void Card::Look::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool highlighted, bool down)
{
    const auto shape = shapeOf (b);
    if (isMain (b))
    {
        g.setColour (down ? buttonOn.darker (pressedDarkening) : buttonOn);
        g.fillRoundedRectangle (shape, buttonCorner);
        g.setColour (buttonOn);
    }
    else
    {
        g.setColour (highlighted ? background : button);
        g.fillRoundedRectangle (shape, buttonCorner);
        g.setColour (line);
    }
    g.drawRoundedRectangle (shape, buttonCorner, 1.0f);
}

void Card::Look::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    auto colour = isMain (b) ? inkOn : ink;
    // The cast selects withAlpha's 0..255 overload instead of the 0..1 float one: an opaque colour
    // goes from 255 to 128.
    if (! b.isEnabled())
        colour = colour.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (colour.getAlpha() * disabledTextAlpha)));

    const auto font = QuillmoxEditor::font (buttonTextSize, true);
    // Upper case is applied before measuring, since the centring below needs the width of the text
    // as drawn.
    const auto text = b.getButtonText().toUpperCase();
    const float w = QuillmoxEditor::spacedWidth (font, text, buttonTracking);
    const float baseline = (float) b.getHeight() / 2.0f + (font.getAscent() - font.getDescent()) / 2.0f;
    g.setColour (colour);
    QuillmoxEditor::drawSpaced (g, font, text, ((float) b.getWidth() - w) / 2.0f, baseline, buttonTracking);
}

void Card::Look::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (background);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, buttonCorner);
}

void Card::Look::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& field)
{
    // Passing true counts focus held by a child of the field as well.
    g.setColour (field.hasKeyboardFocus (true) ? ink : line);
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, buttonCorner, 1.0f);
}

// Returns the area below the title for the card's content, inset at the sides but reaching the
// box's bottom edge, so any bottom margin is up to the caller. A 300 x 180 box at 70, 130 gives
// 256 x 130 at 92, 180. The veil fills the whole card component, not just the box, so the card
// must span everything it is to dim.
juce::Rectangle<float> Card::paintCard (juce::Graphics& g, juce::Component& card, juce::Rectangle<float> box,
                                        const Look& look, const juce::String& title)
{
    g.setColour (look.background.withAlpha (veilAlpha));
    g.fillRect (card.getLocalBounds());

    g.setColour (look.panel);
    g.fillRoundedRectangle (box, boxCorner);
    g.setColour (look.line);
    g.drawRoundedRectangle (box.getX() + 0.5f, box.getY() + 0.5f, juce::jmax (box.getWidth() - 1.0f, 0.0f),
                            juce::jmax (box.getHeight() - 1.0f, 0.0f), boxCorner, 1.0f);

    g.setColour (look.ink);
    g.setFont (QuillmoxEditor::font (titleSize, true));
    const float inner = juce::jmax (box.getWidth() - 2.0f * titleInset, 0.0f);
    // The last argument lets a title too long for the inner width end in an ellipsis.
    g.drawText (title, juce::Rectangle<float> (box.getX() + titleInset, box.getY() + titleTop, inner, titleHeight),
                juce::Justification::centredLeft, true);

    return { box.getX() + titleInset, box.getY() + contentTop, inner, juce::jmax (box.getHeight() - contentTop, 0.0f) };
}

// The caller gets neither an answer nor a handle back. onDone is moved into the question, so
// whatever it captures must stay valid for as long as the card can be open.
void Card::ask (juce::Component& parent, const Theme& theme, const juce::String& title, const juce::String& message,
                const juce::String& okText, std::function<void (const juce::String&)> onDone,
                bool withText, const juce::String& initialText, const juce::String& placeholder)
{
    // Not owned by the parent: an answered card deletes itself, and an open one goes
    // with its parent.
    new Question (parent, theme, title, message, okText, std::move (onDone), withText, initialText, placeholder);
}
