/*
 * Shows the track delay and lets the mouse change it, with the parameter itself as the store.
 * Dragging and double-clicking both go through set(), which clamps, notifies the host and calls
 * refresh(), so a change shows at once. Changes from elsewhere appear when refresh() next finds
 * that the value has moved away from lastShown.
 */
#include "editor/DelayBox.h"

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
    constexpr float fontSize = 11.0f;
    constexpr float tracking = 1.54f;
    constexpr float valueGap = 7.0f;
    constexpr float msPerPixel = 0.5f, fineMsPerPixel = 0.1f;
    constexpr float shownChange = 0.05f;
    constexpr float underlineDrop = 4.0f;
}

DelayBox::DelayBox (QuillmoxEditor* e) : editor (e)
{
    setComponentID ("trackdelay");
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    setRepaintsOnMouseActivity (true);
    setTooltip ("Track delay: how late this track's sound reaches QUILLMOX (a plugin before it that adds delay). "
                "CAPTURE learns it; capture and playback both follow it. Drag up / down (Shift = fine), "
                "double-click for 0");
}

juce::RangedAudioParameter* DelayBox::parameter() const
{
    // Null without an editor; value() then reads 0 and set() changes nothing.
    return editor != nullptr ? editor->processor.findParameter ("trackdelay") : nullptr;
}

float DelayBox::value() const
{
    if (auto* p = parameter())
        return p->convertFrom0to1 (p->getValue());
    return 0.0f;
}

void DelayBox::set (float ms)
{
    if (auto* p = parameter())
        p->setValueNotifyingHost (p->convertTo0to1 (juce::jlimit (lowest, highest, ms)));
    refresh();
}

void DelayBox::refresh()
{
    const float v = value();
    // lastShown starts at -1000, outside the allowed range, so the first call repaints.
    if (std::abs (v - lastShown) > shownChange)
    {
        lastShown = v;
        repaint();
    }
}

// Going through int also drops the sign of a rounded zero: -0.3 gives "0 MS". 2.5 gives "2 MS" and
// 3.5 gives "4 MS".
juce::String DelayBox::textOf (float ms)
{
    // Halfway values go to the even neighbour, as the current rounding mode does.
    return juce::String ((int) std::nearbyint (ms)) + " MS";
}

void DelayBox::mouseDown (const juce::MouseEvent&)
{
    dragStart = value();
    // Opens the gesture that mouseUp closes, so the host can take the whole drag as one change.
    if (auto* p = parameter())
        p->beginChangeGesture();
}

void DelayBox::mouseDrag (const juce::MouseEvent& e)
{
    // Every event starts from the press again, so Shift rescales the whole distance.
    const float dy = std::nearbyint ((float) e.getDistanceFromDragStartY());
    const float step = e.mods.isShiftDown() ? fineMsPerPixel : msPerPixel;
    // Up is negative dy and raises the value, in tenths of a millisecond. From 12 ms, 10 pixels up
    // gives 17, or 13 with Shift.
    const float v = std::nearbyint ((dragStart - dy * step) * 10.0f) / 10.0f;
    set (v);
}

void DelayBox::mouseUp (const juce::MouseEvent&)
{
    if (auto* p = parameter())
        p->endChangeGesture();
    repaint();
}

void DelayBox::mouseDoubleClick (const juce::MouseEvent&)
{
    set (0.0f);
}

void DelayBox::paint (juce::Graphics& g)
{
    const auto& t = QuillmoxEditor::themeFor (editor);
    const auto font = QuillmoxEditor::font (fontSize, false);
    const float baseline = (float) getHeight() / 2.0f + (font.getAscent() - font.getDescent()) / 2.0f;

    g.setColour (t.inkSoft);
    QuillmoxEditor::drawSpaced (g, font, "DELAY", 0.0f, baseline, tracking);

    const float v = value();
    const int n = (int) std::nearbyint (v);
    const auto text = textOf (v);
    const float x = QuillmoxEditor::spacedWidth (font, "DELAY", tracking) + valueGap;
    // Uses the rounded number, so the accent appears only when the text is not 0.
    g.setColour (n != 0 ? t.accent : t.inkSoft);
    QuillmoxEditor::drawSpaced (g, font, text, x, baseline, tracking);

    if (isMouseOverOrDragging())
    {
        g.setColour (t.line);
        g.fillRect (x, baseline + underlineDrop, QuillmoxEditor::spacedWidth (font, text, tracking), 1.0f);
    }
}
