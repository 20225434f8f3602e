/*
 * Declares a look whose overrides supply the painting, fonts and sizes of menus, alert windows and
 * text buttons. Its only state per object is the editor pointer, through which the painting code
 * finds the current theme.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QuillmoxEditor;

// The full editor's popup menus, alert windows and text buttons, in the colours of the
// editor's theme, picked at every call.
class MenuLook : public juce::LookAndFeel_V4
{
public:
    explicit MenuLook (QuillmoxEditor* editor);

    // Held but not owned: this class never deletes it. drawAlertBox leaves out the mark when it is
    // null.
    QuillmoxEditor* editor;

    // Ignores the colour passed in and chooses by the button's text.
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    // The shortcut text and the icon are not drawn. textColour may be null, which means the
    // theme's ink.
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& text) override;
    juce::Font getPopupMenuFont() override;
    // Must return enough width for the insets that drawPopupMenuItem takes around the text.
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    int getPopupMenuBorderSize() override;

    // An inactive item and its arrow are drawn at this alpha of inkSoft.
    static constexpr juce::uint8 inactiveAlpha = 0x73;
};
