/*
 * Shows a modal-style card over its parent and reports the answer through a callback. The
 * constructor lays out the message, adds the controls, covers the parent and takes the focus; box
 * derives the card's place from the message height, and paint, resized and mouseUp all rely on it.
 * Buttons, keys and outside clicks meet in finish, which lets the first answer through and
 * schedules the deletion. The card owns itself, so it must be created with new.
 */
#include "look/Question.h"

#include "editor/PluginEditor.h"

namespace
{
    constexpr float messageSize = 13.5f;
    constexpr float fieldSize = 14.0f;
    constexpr int fieldLeftIndent = 10, fieldTopIndent = 8;
    constexpr float titleBand = 50.0f, fieldBand = 48.0f, buttonGap = 22.0f, buttonHeight = 30.0f, bottomGap = 20.0f;
    constexpr int inset = 22, fieldTop = 64, fieldWidth = 376, fieldHeight = 34;
    constexpr int okLeft = 288, okWidth = 110, okFromBottom = 50, cancelStep = 104, cancelWidth = 96;
}

Question::Question (juce::Component& parent, const Theme& theme, const juce::String& t, const juce::String& m,
                    const juce::String& okText, std::function<void (const juce::String&)> done,
                    bool text, const juce::String& initialText, const juce::String& placeholder)
    : look (theme), title (t), message (m), onDone (std::move (done)), withText (text)
{
    setLookAndFeel (&look);
    setWantsKeyboardFocus (true);

    // Laid out before setBounds below, because resized places the controls by the layout's height.
    juce::AttributedString s;
    s.append (message, QuillmoxEditor::font (messageSize, false), look.ink);
    s.setJustification (juce::Justification::left);
    s.setWordWrap (juce::AttributedString::byWord);
    layout.createLayout (s, messageWidth);

    okButton.setButtonText (okText.isEmpty() ? juce::String ("OK") : okText);
    okButton.setComponentID (Card::mainButtonId);
    okButton.onClick = [this] { finish (true); };
    addAndMakeVisible (okButton);

    // An empty okText makes a plain notice: the button reads OK and there is no Cancel, though
    // Escape and an outside click still close it.
    if (okText.isNotEmpty())
    {
        cancelButton.setButtonText ("Cancel");
        cancelButton.onClick = [this] { finish (false); };
        addAndMakeVisible (cancelButton);
    }

    if (withText)
    {
        input.setFont (QuillmoxEditor::font (fieldSize, false));
        input.setIndents (fieldLeftIndent, fieldTopIndent);
        input.setText (initialText, false);
        input.setTextToShowWhenEmpty (placeholder, look.inkSoft);
        input.onReturnKey = [this] { finish (true); };
        input.onEscapeKey = [this] { finish (false); };
        addAndMakeVisible (input);
    }

    setComponentID (componentId);
    setBounds (parent.getLocalBounds());
    setVisible (true);
    parent.addChildComponent (this);
    toFront (false);
    watched = &parent;
    parent.addComponentListener (this);

    // The focus comes last, since a component can take it only once it is showing in its parent.
    if (withText)
    {
        input.grabKeyboardFocus();
        input.selectAll();
    }
    else
    {
        grabKeyboardFocus();
    }
}

Question::~Question()
{
    if (watched != nullptr)
        watched->removeComponentListener (this);
    // look is a member and is destroyed before the Component base, which must not be left pointing
    // at it.
    setLookAndFeel (nullptr);
}

void Question::componentBeingDeleted (juce::Component& parent)
{
    // The parent does not own its cards: an unanswered one goes with it, and its
    // callback, which may point into the parent's owner, never runs.
    parent.removeComponentListener (this);
    // Cleared first, so the destructor does not reach for the dying parent again.
    watched = nullptr;
    delete this;
}

juce::Rectangle<float> Question::box() const
{
    const float mh = layout.getHeight();
    // A message 32 high gives 32 + 50 + 22 + 30 + 20 = 154, or 202 with the field.
    const float h = mh + titleBand + (withText ? fieldBand : 0.0f) + buttonGap + buttonHeight + bottomGap;
    return { ((float) getWidth() - width) / 2.0f, ((float) getHeight() - h) / 2.0f, width, h };
}

void Question::paint (juce::Graphics& g)
{
    const auto content = Card::paintCard (g, *this, box(), look, title);
    layout.draw (g, { content.getX(), content.getY(), content.getWidth(), juce::jmax (layout.getHeight(), 0.0f) });
}

void Question::resized()
{
    const auto b = box();
    const int ix = juce::roundToInt (b.getX()), iy = juce::roundToInt (b.getY());
    // For that 202-high card the field spans 96 to 130 and the buttons 152 to 182, which keeps the
    // gap of 22 and the 20 below.
    input.setBounds (ix + inset, iy + juce::roundToInt (layout.getHeight()) + fieldTop, fieldWidth, fieldHeight);
    okButton.setBounds (ix + okLeft, iy + juce::roundToInt (b.getHeight()) - okFromBottom, okWidth, (int) buttonHeight);
    cancelButton.setBounds (okButton.getX() - cancelStep, okButton.getY(), cancelWidth, (int) buttonHeight);
}

bool Question::keyPressed (const juce::KeyPress& key)
{
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;
    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        finish (true);
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        finish (false);
        return true;
    }
    return false;
}

void Question::mouseUp (const juce::MouseEvent& e)
{
    if (! box().contains (e.position))
        finish (false);
}

void Question::finish (bool ok)
{
    if (finished)
        return;
    // Set before anything else runs, so a second answer arriving during the callback is ignored.
    finished = true;

    // The callback may delete the parent and this card with it, so it runs from local copies and
    // no member is used after it.
    const auto callback = onDone;
    const auto text = withText ? input.getText() : juce::String();

    // Deleting here would destroy a button or field whose own handler is still running. If the
    // parent takes the card first, the safe pointer is null and nothing is deleted twice.
    juce::MessageManager::callAsync ([self = juce::Component::SafePointer<Question> (this)]
    {
        if (auto* card = self.getComponent())
            delete card;
    });

    setVisible (false);
    if (ok && callback)
        callback (text);
}
