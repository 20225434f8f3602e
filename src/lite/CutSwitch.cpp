/*
 * Draws the caption and segments and writes a picked segment's index to the "cut" parameter. No
 * selection is stored: paint() reads the parameter back, so a host's change and a click show in
 * the same way. Painting and hit testing share segmentWidth(), which keeps them in step.
 */
#include "lite/CutSwitch.h"

#include "lite/LiteText.h"
#include "look/ThemeSetting.h"
#include "processor/Params.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
    constexpr int segments = 4;
    constexpr float captionSize = 11.0f, captionTracking = 1.54f;
    constexpr float outlineCorner = 6.0f, segmentCorner = 4.5f, segmentInset = 2.0f;
    constexpr float textSize = 10.0f, textTracking = 0.6f;
}

LiteEditor::CutSwitch::CutSwitch (LiteEditor& owner) : editor (owner)
{
}

float LiteEditor::CutSwitch::segmentWidth() const
{
    // At the editor's 188 x 24 this is (188 - 36) / 4 = 38.
    return (float) (getWidth() - captionWidth) / (float) segments;
}

int LiteEditor::CutSwitch::segmentAt (juce::Point<int> p) const
{
    // A release is delivered here even when the pointer has left the component, so the height has
    // to be checked.
    if (p.y < 0 || p.y >= getHeight())
        return -1;
    const float sw = segmentWidth();
    // The left edge belongs to a segment and the right one doesn't: with 38 wide segments, x = 74
    // is segment 1, not 0.
    for (int i = 0; i < segments; ++i)
        if ((float) captionWidth + (float) i * sw <= (float) p.x && (float) p.x < (float) captionWidth + (float) (i + 1) * sw)
            return i;
    return -1;
}

void LiteEditor::CutSwitch::paint (juce::Graphics& g)
{
    const auto& theme = ThemeSetting::theme();
    const float sw = segmentWidth();
    const float h = (float) getHeight();
    const auto* cut = editor.processor.raw ("cut");
    const float value = cut != nullptr ? cut->load() : 0.0f;
    // -1 matches no segment, so a value that isn't finite highlights none.
    const int selected = std::isfinite (value) ? juce::roundToInt (value) : -1;

    const auto captionFont = QuillmoxEditor::font (captionSize, false);
    g.setColour (theme.inkSoft);
    QuillmoxEditor::drawSpaced (g, captionFont, "CUT", 0.0f, LiteText::baselineCentredOn (captionFont, h / 2.0f), captionTracking);

    g.setColour (theme.line);
    // Half a pixel in, so the 1 pixel stroke stays inside the bounds. The lower limits stop a very
    // small component from giving negative sizes.
    g.drawRoundedRectangle (juce::Rectangle<float> ((float) captionWidth + 0.5f, 0.5f, juce::jmax (segments * sw - 1.0f, 0.0f),
                                                    juce::jmax (h - 1.0f, 0.0f)),
                            outlineCorner, 1.0f);

    for (int i = 0; i < segments; ++i)
    {
        // The inset leaves a 38 wide segment a 34 wide fill, clear of the outline.
        const juce::Rectangle<float> inner ((float) captionWidth + (float) i * sw + segmentInset, segmentInset,
                                            juce::jmax (sw - 2.0f * segmentInset, 0.0f), juce::jmax (h - 2.0f * segmentInset, 0.0f));
        const bool isSelected = i == selected;
        if (isSelected)
        {
            g.setColour (theme.ink);
            g.fillRoundedRectangle (inner, segmentCorner);
        }
        g.setColour (isSelected ? theme.background : theme.ink);
        const auto font = QuillmoxEditor::font (textSize, isSelected);
        // Names are looked up by the index mouseUp() writes, so their order must match the
        // parameter's values.
        LiteText::drawCentred (g, font, juce::String (Params::cutNames[(size_t) i]).toUpperCase(), inner.getCentreX(),
                               LiteText::baselineCentredOn (font, inner.getCentreY()), textTracking);
    }
}

void LiteEditor::CutSwitch::mouseUp (const juce::MouseEvent& e)
{
    const int i = segmentAt (e.getPosition());
    if (i < 0)
        return;
    // The plain index, not a 0 to 1 fraction: the third segment sets 2.
    editor.processor.setPlain ("cut", (float) i);
    repaint();
}
