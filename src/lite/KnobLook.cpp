/*
 * Draws the rotary knob from back to front: value arc, body disc, ring, pointer. Sizes are
 * hundredths of the smaller side, so the drawing scales with the knob.
 */
#include "lite/KnobLook.h"

#include "look/ThemeSetting.h"

#include <cmath>

namespace
{
    // In hundredths of the knob's smaller side.
    constexpr float arcRadius = 46.9f, arcWidth = 5.2f;
    constexpr float bodyDiameter = 68.0f, ringWidth = 1.3f;
    constexpr float pointerLength = 34.0f, pointerWidth = 3.2f;
    // Skips the arc at the bottom of the range, where it would have next to no length.
    constexpr float minArc = 0.01f; // radians: less draws no arc
}

void LiteEditor::KnobLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                             float startAngle, float endAngle, juce::Slider&)
{
    const auto& theme = ThemeSetting::theme();
    // A 76 x 76 knob gives 0.76. The arc's outer edge is at 46.9 + 2.6 = 49.5 hundredths, just
    // inside the half side of 50.
    const float s = (float) juce::jmin (width, height) / 100.0f;
    const float cx = (float) x + (float) width / 2.0f;
    const float cy = (float) y + (float) height / 2.0f;
    const float angle = startAngle + sliderPos * (endAngle - startAngle);

    g.setColour (theme.ink);
    if (angle - startAngle > minArc)
    {
        juce::Path arc;
        arc.addCentredArc (cx, cy, arcRadius * s, arcRadius * s, 0.0f, startAngle, angle, true);
        g.strokePath (arc, juce::PathStrokeType (arcWidth * s, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }

    const float r = bodyDiameter * s / 2.0f;
    g.setColour (theme.knob);
    g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);

    g.setColour (theme.ink);
    g.drawEllipse (juce::Rectangle<float> (cx - r, cy - r, 2.0f * r, 2.0f * r).reduced (0.5f * s), ringWidth * s);
    // Angles run clockwise from the top, hence sine for x and minus cosine for y. The length of 34
    // is the body's radius, so the pointer ends at the disc's edge.
    g.drawLine (cx, cy, cx + pointerLength * s * std::sin (angle), cy - pointerLength * s * std::cos (angle), pointerWidth * s);
}
