/*
 * Drives a ValueBox through whole edits: opening the field, typing, and ending with Return, Escape
 * or loss of focus. The Box helper puts the label in a parent component, exposes the framework's
 * end-of-edit handlers and collects what onValueEntered reports, so tests can run each step
 * directly without waiting for messages. The tests cover clicks, colours, the field's width and
 * position, the length limit, and which edits reach the owner.
 */
#include "look/ValueBox.h"

#include "editor/PluginEditor.h"
#include "harness/SyntheticMouse.h"

#include <gtest/gtest.h>

namespace
{
    // The framework's label ends an edit from the field's key handlers, which reach it
    // through the message queue; a test calls them directly instead.
    struct Box : ValueBox
    {
        using juce::Label::textEditorReturnKeyPressed;
        using juce::Label::textEditorEscapeKeyPressed;
        using juce::Label::textEditorFocusLost;

        Box (const juce::String& text, int width = 80, int height = 24)
        {
            window.setBounds (0, 0, 200, 100);
            window.addAndMakeVisible (*this);
            setFont (QuillmoxEditor::font (18, true));
            setBounds (0, 0, width, height);
            // Set silently, so the starting text does not count as an edit.
            setText (text, juce::dontSendNotification);
            // The callback captures this, so it is tied to this one Box.
            onValueEntered = [this] (const juce::String& s) { entered.add (s); };
        }

        // The window is a member and is destroyed before the ValueBox base, so the label is
        // detached while both are still whole.
        ~Box() override { window.removeChildComponent (this); }

        // What a single click does (the click itself is tested on a window of its own);
        // the field it opened, or null.
        juce::TextEditor* open()
        {
            showEditor();
            // The label owns the field; the pointer is valid only until the edit ends.
            return getCurrentTextEditor();
        }

        // The framework's label takes a click only inside a chain of components that
        // ends in a window, so a click test puts one on the desktop (never shown).
        bool onDesktop()
        {
            window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            // No peer means no native window could be made, and the click test is then skipped.
            return window.getPeer() != nullptr;
        }

        // What typing does: the field filters the text, then tells its listeners.
        void type (juce::TextEditor& field, const juce::String& s)
        {
            field.insertTextAtCaret (s);
            // The framework sends this notice through the message queue, so it is called here
            // directly for its effects to be there when type returns. An empty std::function would
            // throw, hence the check.
            if (field.onTextChange)
                field.onTextChange();
        }

        juce::Component window;
        juce::StringArray entered;
    };

    int textWidth (const juce::Font& f, const juce::String& s)
    {
        return juce::GlyphArrangement::getStringWidthInt (f, s);
    }
}

TEST (ValueBox, ASingleClickOpensTheFieldWithAllTextSelectedAndTypingReplacesIt)
{
    Box box ("40%");
    if (! box.onDesktop())
        GTEST_SKIP() << "needs a display";
    EXPECT_EQ (box.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::IBeamCursor));

    // A press that dragged, or a popup click, is no click.
    SyntheticMouse::drag (box, { 10, 12 }, { { 30, 12 } });
    // The drag starts and ends inside the box, so it is the movement that rules it out, not the
    // place of release.
    EXPECT_FALSE (box.isBeingEdited());
    SyntheticMouse::click (box, { 40, 12 }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (box.isBeingEdited());

    SyntheticMouse::click (box, { 40, 12 });
    auto* opened = box.getCurrentTextEditor();
    ASSERT_NE (opened, nullptr);
    auto& field = *opened;
    EXPECT_EQ (field.getText(), "40%");
    // The whole three-character text is selected; without that, typing 55 would add to "40%"
    // instead of replacing it.
    EXPECT_EQ (field.getHighlightedRegion(), juce::Range<int> (0, 3));

    box.type (field, "55");
    EXPECT_EQ (field.getText(), "55");
    // Ending the edit destroys the field, so the reference must not be used after this call.
    box.textEditorReturnKeyPressed (field);
    EXPECT_FALSE (box.isBeingEdited());
    EXPECT_EQ (box.entered, juce::StringArray ("55"));
    EXPECT_EQ (box.getText(), "55");
}

TEST (ValueBox, TheFieldHasNoBoxOfItsOwnAndTheLabelsFont)
{
    Box box ("40%");
    // Themed before opening, so the colours checked below must reach a field that does not exist
    // yet.
    box.applyTheme (Theme::dark());
    auto* opened = box.open();
    ASSERT_NE (opened, nullptr);
    auto& field = *opened;

    EXPECT_EQ (field.getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (field.getLeftIndent(), 2);
    EXPECT_EQ (field.getTopIndent(), 0);
    for (const auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                           juce::TextEditor::focusedOutlineColourId, juce::TextEditor::shadowColourId })
        EXPECT_EQ (field.findColour (id).getAlpha(), 0) << std::hex << id;

    EXPECT_EQ (field.getFont().getTypefaceStyle(), box.getFont().getTypefaceStyle());
    EXPECT_FLOAT_EQ (field.getFont().getHeightInPoints(), 18.0f);
    // The theme reaches the field: selection, selected text and caret.
    EXPECT_EQ (field.findColour (juce::TextEditor::textColourId), Theme::dark().ink);
    EXPECT_EQ (field.findColour (juce::TextEditor::highlightColourId), Theme::dark().line);
    EXPECT_EQ (field.findColour (juce::TextEditor::highlightedTextColourId), Theme::dark().ink);
    EXPECT_EQ (field.findColour (juce::CaretComponent::caretColourId), Theme::dark().ink);
}

TEST (ValueBox, ThemeColoursTheLabelForEitherSet)
{
    for (const auto* t : { &Theme::light(), &Theme::dark() })
    {
        // A new box for each set, so colours from the first cannot linger and pass for the second.
        Box box ("40%");
        box.applyTheme (*t);
        EXPECT_EQ (box.findColour (juce::Label::textColourId), t->ink);
        EXPECT_EQ (box.findColour (juce::Label::textWhenEditingColourId), t->ink);
        EXPECT_EQ (box.findColour (juce::Label::backgroundWhenEditingColourId), juce::Colours::transparentBlack);
        EXPECT_EQ (box.findColour (juce::Label::outlineWhenEditingColourId), juce::Colours::transparentBlack);
    }
}

TEST (ValueBox, TheFieldIsAsWideAsItsTextPlusEightCentredInTheBox)
{
    struct Case { const char* what; juce::String typed; float size; int boxWidth; };
    const Case cases[] = {
        { "a value", "40%", 18, 80 },
        { "one digit", "7", 18, 80 },
        { "emptied: a 0 is measured", "", 18, 80 },
        { "emptied, small font: the narrow width", "", 5, 80 },
        { "wider than the box", "0123456789012345", 18, 80 },
        { "odd spare width", "40%", 18, 81 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Box box ("100%", c.boxWidth);
        // Replaces the constructor's 18-point font before the field is opened, so the field is
        // created with the size under test.
        box.setFont (QuillmoxEditor::font (c.size, true));
        auto* opened = box.open();
        ASSERT_NE (opened, nullptr);
        auto& field = *opened;
        field.selectAll();
        // Deleting the selection is typing an empty text.
        box.type (field, c.typed);
        ASSERT_EQ (field.getText(), c.typed);

        const int tw = textWidth (box.getFont(), c.typed.isEmpty() ? juce::String ("0") : c.typed);
        // A text 30 wide in a box of 80 gives a field of 38 at x = (80 - 38) / 2 = 21; in a box of
        // 81 the spare 43 halves to 21 as well, as integer division drops the rest. Text of width
        // 7 gives 16, the same as width 8 does through tw + 8, so the field never gets narrower
        // than that. A long text stops at the box width, with x at 0.
        const int expected = tw < 8 ? 16 : std::min (tw + 8, c.boxWidth);
        EXPECT_EQ (field.getWidth(), expected);
        EXPECT_EQ (field.getX(), (c.boxWidth - expected) / 2);
        EXPECT_EQ (field.getY(), 0);
        EXPECT_EQ (field.getHeight(), 24);
    }
}

TEST (ValueBox, TheFieldFitsItsTextAsSoonAsItOpens)
{
    Box box ("40%");
    auto* opened = box.open();
    ASSERT_NE (opened, nullptr);
    auto& field = *opened;
    // No text has been typed, so the fitting must happen on opening and cannot wait for a text
    // change.
    EXPECT_EQ (field.getWidth(), textWidth (box.getFont(), "40%") + 8);
    EXPECT_LT (field.getWidth(), box.getWidth());
}

TEST (ValueBox, TheFieldTakesSixteenCharactersAndRefusesTheSeventeenth)
{
    Box box ("40%");
    auto* opened = box.open();
    ASSERT_NE (opened, nullptr);
    auto& field = *opened;
    // Opening selected the old text, so these sixteen characters replace it and fill the field
    // exactly.
    box.type (field, "1234567890123456");
    EXPECT_EQ (field.getText().length(), 16);
    // Nothing is selected now and the field is full, so the extra character is dropped and the
    // text stays as it was.
    box.type (field, "7");
    EXPECT_EQ (field.getText(), "1234567890123456");
    // Pasting more than fits keeps only what fits.
    field.selectAll();
    // Of 26 letters the first sixteen, a to p, are kept: a long paste is cut, not refused whole.
    box.type (field, "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ (field.getText(), "abcdefghijklmnop");
}

TEST (ValueBox, EndingAnEditReportsOnlyAChangedText)
{
    enum class End { returnKey, escape, focusLost };
    struct Case { const char* what; juce::String typed; End end; juce::StringArray entered; juce::String shown; };
    // "Changed" means that the final text differs from the shown one, not that keys were pressed:
    // typing 40% over 40% reports nothing. Losing focus commits just as Return does; only Escape
    // restores the old text.
    const Case cases[] = {
        { "Return, unchanged", "40%", End::returnKey, {}, "40%" },
        { "Return, changed", "55", End::returnKey, { "55" }, "55" },
        { "Return, unreadable: the owner judges it", "abc", End::returnKey, { "abc" }, "abc" },
        { "Escape discards", "55", End::escape, {}, "40%" },
        { "leaving the field keeps the text", "55", End::focusLost, { "55" }, "55" },
        { "leaving unchanged", "40%", End::focusLost, {}, "40%" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Box box ("40%");
        auto* opened = box.open();
        ASSERT_NE (opened, nullptr);
        auto& field = *opened;
        // The opened text is selected, so the typed text replaces it.
        box.type (field, c.typed);
        switch (c.end)
        {
            case End::returnKey: box.textEditorReturnKeyPressed (field); break;
            case End::escape:    box.textEditorEscapeKeyPressed (field); break;
            case End::focusLost: box.textEditorFocusLost (field); break;
        }
        EXPECT_FALSE (box.isBeingEdited());
        // Comparing whole lists also catches a value that is reported twice.
        EXPECT_EQ (box.entered, c.entered);
        EXPECT_EQ (box.getText(), c.shown);
    }
}

TEST (ValueBox, WithoutAnOwnerActionAnEditChangesOnlyTheText)
{
    Box box ("40%");
    // The box must cope with having no callback, as calling an empty std::function throws.
    box.onValueEntered = nullptr;
    auto* opened = box.open();
    ASSERT_NE (opened, nullptr);
    auto& field = *opened;
    box.type (field, "55");
    box.textEditorReturnKeyPressed (field);
    EXPECT_EQ (box.getText(), "55");
}
