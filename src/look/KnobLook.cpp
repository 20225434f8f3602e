/*
 * Draws rotary sliders as a round body with a pointer and arcs around it, and linear sliders as a
 * thin track with a round thumb. Both drawing methods ask the editor for its theme at the start of
 * each paint, so no colour is kept between paints. Rotary shapes scale with the knob, while the
 * thickness of linear ones is fixed. The linear method has three layouts: a bar measured from
 * zero, one measured from the bottom and one measured from the left.
 */
#include "look/KnobLook.h"

#include "editor/PluginEditor.h"

#include <cmath>

namespace
{
    // Knob geometry in hundredths of the knob's smaller side.
    constexpr float arcRadius = 46.9f, arcWidth = 5.2f;
    // The ring's diameter must stay twice ringInset, or the ring moves off the knob's centre. Its
    // line is one hundredth wide around a radius of 35.5, so its outer edge meets the body's
    // radius of 36.
    constexpr float bodyDiameter = 72.0f, ringInset = 35.5f, ringDiameter = 71.0f;
    constexpr float pointerLength = 36.0f, pointerWidth = 3.4f;
    constexpr float noArc = 0.01f;          // radians: no value arc this close to its start
    constexpr float stubWithin = 0.02f;     // a fill marker this close to the start is a stub
    constexpr float stubHalf = 0.03f;

    constexpr float disabledFade = 0.35f;
    constexpr float thumb = 10.0f;
    constexpr float tickWidth = 10.0f, tickHeight = 1.5f;

    // Scales the alpha the colour already has, so a translucent theme colour stays in proportion:
    // an opaque 255 becomes 89.
    juce::Colour faded (juce::Colour c, bool fade)
    {
        if (! fade)
            return c;
        return c.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (c.getAlpha() * disabledFade)));
    }

    // Angles are in radians, clockwise from twelve o'clock. The butt ends stop the arc exactly at
    // from and to; rounded ends would run past the value.
    void strokeArc (juce::Graphics& g, juce::Point<float> c, float radius, float from, float to, float width)
    {
        juce::Path arc;
        arc.addCentredArc (c.x, c.y, radius, radius, 0.0f, from, to, true);
        g.strokePath (arc, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }

    void fillBar (juce::Graphics& g, float x, float y, float w, float h, float corner = 1.0f)
    {
        g.fillRoundedRectangle (x, y, w, h, corner);
    }
}

KnobLook::KnobLook (QuillmoxEditor* e) : editor (e) {}

juce::Font KnobLook::getLabelFont (juce::Label& label)
{
    return label.getFont();
}

void KnobLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                 float sliderPos, float startAngle, float endAngle, juce::Slider& slider)
{
    const auto& t = QuillmoxEditor::themeFor (editor);
    const auto& props = slider.getProperties();
    const bool bipolar = (bool) props.getWithDefault ("bipolar", false);
    // The default of -1 means no marker, because the test further down draws one from 0 upwards.
    const double fill = (double) props.getWithDefault ("fill", -1.0);

    // One hundredth of the smaller side: a 60 x 80 area gives 0.6, so the body is 43.2 across and
    // centred in the longer direction.
    const float u = (float) juce::jmin (width, height) / 100.0f;
    const juce::Point<float> c ((float) x + (float) width / 2.0f, (float) y + (float) height / 2.0f);

    const float angle = startAngle + sliderPos * (endAngle - startAngle);
    const float from = bipolar ? (startAngle + endAngle) / 2.0f : startAngle;

    // The ends are sorted, so a bipolar value left of the middle still gives an arc from the
    // smaller to the larger angle.
    if (std::abs (angle - from) > noArc)
    {
        g.setColour (t.ink);
        strokeArc (g, c, arcRadius * u, juce::jmin (angle, from), juce::jmax (angle, from), arcWidth * u);
    }

    // Drawn after the value arc at the same radius and width, so it covers that arc where they
    // overlap. A marker at the start would have no length, so it becomes a stub 0.06 radians long.
    if (fill >= 0.0)
    {
        const float fa = startAngle + (float) fill * (endAngle - startAngle);
        g.setColour (t.accent);
        if (std::abs (fa - from) < stubWithin)
            strokeArc (g, c, arcRadius * u, from - stubHalf, from + stubHalf, arcWidth * u);
        else
            strokeArc (g, c, arcRadius * u, juce::jmin (fa, from), juce::jmax (fa, from), arcWidth * u);
    }

    g.setColour (t.knob);
    g.fillEllipse (c.x - bodyDiameter * u / 2.0f, c.y - bodyDiameter * u / 2.0f, bodyDiameter * u, bodyDiameter * u);

    g.setColour (t.ink);
    g.drawEllipse (c.x - ringInset * u, c.y - ringInset * u, ringDiameter * u, ringDiameter * u, u);
    // Angle 0 points straight up because y grows downwards; a quarter turn puts the tip at c.x +
    // 36 * u.
    g.drawLine (c.x, c.y, c.x + pointerLength * u * std::sin (angle), c.y - pointerLength * u * std::cos (angle),
                pointerWidth * u);
}

void KnobLook::drawLinearSlider (juce::Graphics& g, int xi, int yi, int wi, int hi,
                                 float sliderPos, float, float, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto& t = QuillmoxEditor::themeFor (editor);
    const float x = (float) xi, y = (float) yi, width = (float) wi, height = (float) hi;
    const float cx = x + width / 2.0f, cy = y + height / 2.0f;
    const bool vertical = style == juce::Slider::LinearVertical || style == juce::Slider::LinearBarVertical;
    const bool sens = slider.getName() == sensName || slider.getComponentID() == sensName;

    if (vertical && ! sens)
    {
        // TRIM: the value runs from 0 dB to the thumb, and the zero tick stays in the track.
        const auto range = slider.getRange();
        // The y position of the zero tick. An empty range puts it in the middle, a range wholly
        // above zero at the bottom and one wholly below zero at the top.
        float z = 0.0f;
        if (range.getLength() <= 0.0)
            z = y + height / 2.0f;
        else if (range.getStart() > 0.0)
            z = y + height;
        else if (range.getEnd() < 0.0)
            z = y;
        else
            z = (float) slider.getPositionOfValue (0.0);

        g.setColour (t.line);
        fillBar (g, cx - 1.0f, y, 2.0f, height);
        fillBar (g, cx - tickWidth / 2.0f, z - tickHeight / 2.0f, tickWidth, tickHeight, tickHeight / 2.0f);
        g.setColour (t.ink);
        // Works on either side of zero: with z at 60, a thumb at 40 gives a bar from 40 to 60, and
        // a thumb at 80 one from 60 to 80.
        fillBar (g, cx - 1.0f, juce::jmin (z, sliderPos), 2.0f, std::abs (sliderPos - z));
        g.fillEllipse (cx - thumb / 2.0f, sliderPos - thumb / 2.0f, thumb, thumb);
        return;
    }

    // Read after the TRIM branch has returned, so it affects just the two layouts below.
    const bool fade = ! slider.isEnabled();
    if (vertical)
    {
        g.setColour (faded (t.line, fade));
        fillBar (g, cx - 1.0f, y, 2.0f, height);
        g.setColour (faded (t.ink, fade));
        // The filled part hangs from the thumb to the track's end: with y 10, height 100 and the
        // thumb at 30 it is 80 high.
        fillBar (g, cx - 1.0f, sliderPos, 2.0f, y + height - sliderPos);
        g.fillEllipse (cx - thumb / 2.0f, sliderPos - thumb / 2.0f, thumb, thumb);
        return;
    }

    g.setColour (faded (t.line, fade));
    fillBar (g, x, cy - 1.0f, width, 2.0f);
    g.setColour (faded (t.ink, fade));
    fillBar (g, x, cy - 1.0f, sliderPos - x, 2.0f);
    g.fillEllipse (sliderPos - thumb / 2.0f, cy - thumb / 2.0f, thumb, thumb);
}
