/*
 * Paints a tick box with a label and flips the tips flag on a click. The flag is read from the
 * editor's tip window at each paint, so no copy here can go stale. Without an editor the box shows
 * unticked and clicks do nothing.
 */
#include "editor/TipsCheck.h"

#include "editor/PluginEditor.h"
#include "look/ThemeSetting.h"
#include "processor/Log.h"

TipsCheck::TipsCheck (QuillmoxEditor* e) : editor (e)
{
    setComponentID ("aboutTips");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void TipsCheck::paint (juce::Graphics& g)
{
    const auto& t = QuillmoxEditor::themeFor (editor);
    const float h = (float) getHeight();
    const float y = h / 2.0f - 6.0f;
    const bool on = editor != nullptr && editor->tipWindow.tipsOn;
    if (on)
    {
        g.setColour (t.ink);
        g.fillRoundedRectangle ({ 1.0f, y, 12.0f, 12.0f }, 3.0f);
        juce::Path tick;
        tick.startNewSubPath (4.0f, y + 6.2f);
        tick.lineTo (6.2f, y + 8.8f);
        tick.lineTo (10.2f, y + 3.2f);
        g.setColour (t.panel);
        g.strokePath (tick, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    else
    {
        g.setColour (t.inkSoft);
        g.drawRoundedRectangle ({ 1.5f, y + 0.5f, 11.0f, 11.0f }, 3.0f, 1.0f);
    }

    const auto font = QuillmoxEditor::font (labelSize, false);
    g.setColour (isMouseOver() ? t.ink : t.inkSoft);
    QuillmoxEditor::drawSpaced (g, font, label, 20.0f, h / 2.0f + (font.getAscent() - font.getDescent()) / 2.0f, tracking);
}

void TipsCheck::mouseUp (const juce::MouseEvent& e)
{
    // Letting go outside the component cancels the click.
    if (editor == nullptr || ! getLocalBounds().contains (e.getPosition()))
        return;

    auto& tips = editor->tipWindow;
    tips.tipsOn = ! tips.tipsOn;
    Log::write (tips.tipsOn ? "Move: Show tips on" : "Move: Show tips off");
    // The flag acts only at the next tip lookup, so a tip already up is taken down at once.
    if (! tips.tipsOn)
        tips.hideTip();
    ThemeSetting::setShowTips (tips.tipsOn);
    repaint();
}
