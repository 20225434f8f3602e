/*
 * Checks the question card that is laid over a parent component: where its parts lie, which keys
 * and clicks close it, when its callback runs and how it is painted. Questions are opened through
 * Card::ask and then found again among the parent's children. The callback runs within the key
 * press or click on the card, but the closed card is only hidden then and is deleted on a later
 * turn of the message loop. Tests that look for its removal therefore call
 * MessageLoop::runPending() first. The callbacks write into the Rig, so it has to outlive the
 * messages still waiting.
 */
#include "look/Card.h"
#include "look/Question.h"

#include "editor/PluginEditor.h"
#include "harness/Artifacts.h"
#include "harness/MessageLoop.h"
#include "harness/Pixels.h"
#include "harness/SyntheticMouse.h"
#include "look/SpacedTextProbe.h"

#include <gtest/gtest.h>

namespace
{
    // A parent the size of the full editor's canvas, and what the questions answered.
    struct Rig
    {
        // The middle of this parent is (424, 328), from which the expected positions below follow.
        Rig() { parent = std::make_unique<juce::Component>(); parent->setBounds (0, 0, 848, 656); }
        // The parent goes first and takes an open card with it; then the waiting messages run
        // while answers still exists, as members are destroyed after this body.
        ~Rig() { parent.reset(); MessageLoop::runPending(); }

        // Opens a question and gives back the card for the test to act on. The reference is good
        // only until the message loop has run after the card was closed, or until the parent goes.
        Question& ask (const juce::String& message, const juce::String& okText = "Save", bool withText = false,
                       const juce::String& initial = {})
        {
            Card::ask (*parent, Theme::light(), "Save preset", message, okText,
                       [this] (const juce::String& text) { answers.add (text); }, withText, initial, "Name");
            auto* card = dynamic_cast<Question*> (parent->findChildWithID ("questionCard"));
            EXPECT_NE (card, nullptr);
            return *card;
        }

        std::unique_ptr<juce::Component> parent;
        juce::StringArray answers;
    };

    // Calls the handler directly, so no window or keyboard focus is needed, and drops its result.
    void press (juce::Component& c, const juce::KeyPress& key) { c.keyPressed (key); }
    const juce::KeyPress returnKey (juce::KeyPress::returnKey), escapeKey (juce::KeyPress::escapeKey);
}

TEST (Card, AQuestionCoversItsParentWithTheCardCentred)
{
    Rig rig;
    auto& card = rig.ask ("One line.");
    EXPECT_EQ (card.getBounds(), rig.parent->getLocalBounds());
    EXPECT_EQ (rig.parent->getChildren().getLast(), &card) << "in front";
    EXPECT_TRUE (card.isVisible());

    const float mh = card.layout.getHeight();
    // Everything apart from the message text adds up to 122. A text 18 high gives a card of 140,
    // with its top at (656 - 140) / 2 = 258.
    const float h = mh + 50.0f + 22.0f + 30.0f + 20.0f;
    const auto box = card.box();
    // (848 - 420) / 2 = 214.
    EXPECT_FLOAT_EQ (box.getX(), 214.0f);
    EXPECT_FLOAT_EQ (box.getY(), (656.0f - h) / 2.0f);
    EXPECT_FLOAT_EQ (box.getWidth(), 420.0f);
    EXPECT_FLOAT_EQ (box.getHeight(), h);

    const int ix = 214, iy = juce::roundToInt (box.getY());
    // The button's right edge is at 288 + 110 = 398 of 420. Its top is 50 above the card's bottom:
    // 30 for its own height and 20 of margin.
    EXPECT_EQ (card.okButton.getBounds(), juce::Rectangle<int> (ix + 288, iy + juce::roundToInt (h) - 50, 110, 30));
    // Cancel ends at 184 + 96 = 280, which leaves a gap of 8 before OK.
    EXPECT_EQ (card.cancelButton.getBounds(), juce::Rectangle<int> (ix + 184, iy + juce::roundToInt (h) - 50, 96, 30));
    EXPECT_EQ (card.okButton.getRight(), ix + 420 - 22) << "22 inside the card's right edge";
    EXPECT_EQ (card.okButton.getComponentID(), "main");
    EXPECT_EQ (card.okButton.getButtonText(), "Save");
    EXPECT_EQ (card.cancelButton.getButtonText(), "Cancel");
    EXPECT_FALSE (card.input.isVisible());
    EXPECT_EQ (card.input.getParentComponent(), nullptr) << "no field";
}

TEST (Card, ThreeLinesMakeTheCardTwoLinesTallerAndItStaysCentred)
{
    // Two rigs, because ask finds the card by its ID and one parent must not hold two of them.
    Rig one, three;
    auto& a = one.ask ("A short message.");
    auto& b = three.ask ("First line of the message\nSecond line\nThird line");
    const float line = a.layout.getHeight();
    // The short message's layout is one line high, so the two further lines should add twice that;
    // 1 px is left for differences in line spacing.
    EXPECT_NEAR (b.box().getHeight() - a.box().getHeight(), 2.0f * line, 1.0f);
    EXPECT_NEAR (b.box().getCentreY(), 328.0f, 0.01f);
    EXPECT_NEAR (a.box().getCentreY(), 328.0f, 0.01f);
}

TEST (Card, WithAFieldTheInitialTextIsSelectedAndReturnAnswersWithTheTypedText)
{
    Rig rig;
    auto& card = rig.ask ("Name the preset.", "Save", true, "Funk break");
    const auto box = card.box();
    const int ix = 214, iy = juce::roundToInt (box.getY());
    // The field adds 48 to the height without one: 14 of space and its own 34.
    EXPECT_FLOAT_EQ (box.getHeight(), card.layout.getHeight() + 50.0f + 48.0f + 22.0f + 30.0f + 20.0f);
    // The field begins 50 + 14 = 64 below the card's top plus the text's height, and is 420 - 2 x
    // 22 = 376 wide.
    EXPECT_EQ (card.input.getBounds(), juce::Rectangle<int> (ix + 22, iy + juce::roundToInt (card.layout.getHeight()) + 64, 376, 34));
    EXPECT_EQ (card.input.getText(), "Funk break");
    // All ten characters of "Funk break" are selected, so the text inserted below replaces them
    // and is not added to them.
    EXPECT_EQ (card.input.getHighlightedRegion(), juce::Range<int> (0, 10));
    EXPECT_EQ (card.input.getTextToShowWhenEmpty(), "Name");

    card.input.insertTextAtCaret ("Boom bap");
    // The field tells of Return through the message queue.
    card.input.keyPressed (returnKey);
    MessageLoop::runPending();
    EXPECT_EQ (rig.answers, juce::StringArray ("Boom bap"));
}

TEST (Card, OnlyOkAnswersAndOnlyOnce)
{
    // act does everything to one open card; answered says whether the callback may run, and then
    // exactly once, even when the case presses or clicks twice.
    struct Case { const char* what; std::function<void (Question&)> act; bool answered; };
    const Case cases[] = {
        { "Return", [] (Question& q) { press (q, returnKey); }, true },
        { "OK clicked twice", [] (Question& q) { SyntheticMouse::click (q.okButton, { 5, 5 }); SyntheticMouse::click (q.okButton, { 5, 5 }); }, true },
        { "Return after OK", [] (Question& q) { SyntheticMouse::click (q.okButton, { 5, 5 }); press (q, returnKey); }, true },
        { "Escape", [] (Question& q) { press (q, escapeKey); }, false },
        { "Cancel", [] (Question& q) { SyntheticMouse::click (q.cancelButton, { 5, 5 }); }, false },
        { "a click on the veil", [] (Question& q) { SyntheticMouse::click (q, { 20, 20 }); }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig rig;
        auto& card = rig.ask ("Replace it?");
        // A SafePointer turns null when its component is deleted, so the test can ask about the
        // card after it may be gone.
        const juce::Component::SafePointer<Question> watch (&card);
        c.act (card);
        // Counted before the message loop runs, so the answer must have come during the click or
        // key press itself.
        EXPECT_EQ (rig.answers.size(), c.answered ? 1 : 0);
        if (c.answered)
        {
            EXPECT_EQ (rig.answers[0], "") << "no field: an empty text";
        }
        // Hidden at once, deleted on a later turn of the message loop.
        EXPECT_TRUE (card.finished);
        // The card has to be still there at this point: it was closed from inside its own handler,
        // and the next line reads it.
        ASSERT_NE (watch, nullptr);
        EXPECT_FALSE (card.isVisible());
        MessageLoop::runPending();
        EXPECT_EQ (watch, nullptr);
    }
}

TEST (Card, AClickOnTheCardOrAModifiedReturnDoesNothing)
{
    Rig rig;
    auto& card = rig.ask ("Replace it?");
    SyntheticMouse::click (card, card.box().getCentre());
    // false means the key was not taken. A Return with Ctrl, Cmd or Shift held must not count as
    // OK.
    EXPECT_FALSE (card.keyPressed (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::commandModifier, 0)));
    EXPECT_FALSE (card.keyPressed (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (card.keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (card.finished);
    EXPECT_TRUE (card.isVisible());
    // The same card still answers a plain Return, so the clicks and keys above have left it fully
    // working.
    EXPECT_TRUE (card.keyPressed (returnKey));
    EXPECT_EQ (rig.answers.size(), 1);
}

TEST (Card, ANoticeHasOneOkButtonInOksPlace)
{
    Rig rig;
    // An empty okText is what turns a question into a notice: the button then reads "OK" and
    // Cancel is not added to the card.
    auto& card = rig.ask ("Preset not saved: disk full.", {});
    EXPECT_EQ (card.okButton.getButtonText(), "OK");
    EXPECT_EQ (card.cancelButton.getParentComponent(), nullptr);
    EXPECT_EQ (card.okButton.getX(), 214 + 288);
    press (card, escapeKey);
    EXPECT_TRUE (rig.answers.isEmpty());
}

TEST (Card, ACardStillOpenWhenItsParentGoesIsDeletedWithItAndNeverAnswers)
{
    Rig rig;
    auto& card = rig.ask ("Replace it?");
    const juce::Component::SafePointer<Question> watch (&card);
    // Deletes the card together with its parent, with no turn of the message loop in between.
    rig.parent.reset();
    EXPECT_EQ (watch, nullptr);
    MessageLoop::runPending();
    EXPECT_TRUE (rig.answers.isEmpty());
}

TEST (Card, AnAnswerMayOpenTheNextQuestionOverTheSameParent)
{
    Rig rig;
    // The second question is opened from inside the first one's callback, while the first card is
    // still a child of the same parent.
    Card::ask (*rig.parent, Theme::light(), "Save", "Name?", "Save", [&] (const juce::String&)
    {
        Card::ask (*rig.parent, Theme::light(), "Replace", "It exists.", "Replace", [&] (const juce::String&) { rig.answers.add ("replaced"); });
    });
    auto* first = dynamic_cast<Question*> (rig.parent->findChildWithID ("questionCard"));
    ASSERT_NE (first, nullptr);
    press (*first, returnKey);
    // Removes the first card, so the second is then the only child and can be taken by index 0.
    MessageLoop::runPending();
    ASSERT_EQ (rig.parent->getNumChildComponents(), 1);
    auto* second = dynamic_cast<Question*> (rig.parent->getChildComponent (0));
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->title, "Replace");
    press (*second, returnKey);
    EXPECT_EQ (rig.answers, juce::StringArray ("replaced"));
}

TEST (Card, ButtonsAndFieldsPaintInTheCopiedColours)
{
    const auto& t = Theme::dark();
    Card::Look look (t);
    juce::TextButton main ("Save"), other ("Cancel");
    // The ID "main" marks the button for the strong fill; the card gives its OK button the same
    // ID.
    main.setComponentID ("main");
    for (auto* b : { &main, &other })
        b->setBounds (0, 0, 110, 30);

    struct Case { juce::TextButton* b; bool highlighted, down; juce::Colour fill; };
    const Case cases[] = {
        { &main, false, false, t.buttonOn }, { &main, false, true, t.buttonOn.darker (0.15f) },
        { &other, false, false, t.button }, { &other, true, false, t.background },
    };
    for (const auto& c : cases)
    {
        auto image = Pixels::blank (110, 30);
        juce::Graphics g (image);
        look.drawButtonBackground (g, *c.b, {}, c.highlighted, c.down);
        // Only the background is drawn here, so no letter can cover the sampled point.
        EXPECT_EQ (image.getPixelAt (55, 3), c.fill) << c.b->getButtonText() << c.highlighted << c.down;
    }

    SpacedTextProbe probe;
    auto image = Pixels::blank (110, 30);
    juce::Graphics g (image);
    look.drawButtonText (g, main, false, false);
    ASSERT_NE (probe.find ("SAVE"), nullptr);
    const auto font = QuillmoxEditor::font (11.0f, true);
    // The caption is drawn in capitals, so the width must be that of "SAVE" and not "Save". The
    // tracking of 1.54 is 0.14 of the font size 11.
    EXPECT_FLOAT_EQ (probe.find ("SAVE")->x, (110.0f - QuillmoxEditor::spacedWidth (font, "SAVE", 1.54f)) / 2.0f);
    // 0x4c is 76 of 255, so the selection is the accent at about 30 %.
    EXPECT_EQ (look.findColour (juce::TextEditor::highlightColourId), t.accent.withAlpha ((juce::uint8) 0x4c));
}

TEST (Card, PicturesOfAQuestionInBothThemes)
{
    for (const auto* t : { &Theme::light(), &Theme::dark() })
    {
        juce::Component parent;
        parent.setBounds (0, 0, 848, 656);
        Card::ask (parent, *t, "Save preset", "Name the preset. It is saved with its sample in Music / QUILLMOX Presets.",
                   "Save", [] (const juce::String&) {}, true, "Funk break", "Preset name");
        auto image = Pixels::of (parent, t->background);
        EXPECT_TRUE (Artifacts::writePng (image, "look", t == &Theme::dark() ? "question-dark.png" : "question-light.png"));
        // The veil over the parent, the panel of the card in the middle.
        EXPECT_TRUE (Pixels::near (image.getPixelAt (5, 5), t->background, 1));
        auto* card = dynamic_cast<Question*> (parent.findChildWithID ("questionCard"));
        ASSERT_NE (card, nullptr);
        // 10 px in from the card's bottom left corner there is neither text nor a button, as the
        // buttons start 184 px in.
        EXPECT_TRUE (Pixels::near (image.getPixelAt ((int) card->box().getX() + 10, (int) card->box().getBottom() - 10), t->panel, 1));
        // Closes the card, and the message loop then deletes it while its parent, a local of this
        // loop, still exists.
        card->finish (false);
        MessageLoop::runPending();
    }
}
