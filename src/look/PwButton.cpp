/*
 * Draws a themed button as an icon, an icon with a label, or letter-spaced text, and gives a
 * secondary press a callback of its own. paintButton works from the public fields at each paint:
 * cornersOf shapes the outline, iconPath supplies the icon and pipsOf the marks on the die. The
 * press animation hangs on pressTime, which paintButton turns into a fraction falling from 1 to 0
 * and timerCallback clears once pressMs has passed. mouseDown and mouseUp share popupPressed,
 * which ties a secondary press to its release.
 */
#include "look/PwButton.h"

#include "editor/PluginEditor.h"

#include <cmath>

namespace
{
    constexpr float cornerSize = 6.0f;
    constexpr float disabledOpacity = 0.4f;
    constexpr float hoverBrightening = 0.12f;
    constexpr juce::uint8 progressAlpha = 0x47;
    constexpr float flashFillAlpha = 0.85f;
    constexpr float ringAlpha = 0.6f;
    constexpr float ringWidth = 1.5f;
    // Compared with the falling press fraction: above 0.4 means the first 270 of the 450 ms.
    constexpr float whiteContentFlash = 0.4f;
    constexpr float trackingPerPoint = 0.14f;
    constexpr float iconUnits = 12.0f;
    constexpr float labelledIconSize = 14.0f;
    constexpr float labelGap = 6.0f;
    constexpr float pipDiameter = 1.8f;
    constexpr float maxSwell = 0.25f;
    constexpr float dotInset = 9.0f, dotTop = 4.0f, dotSize = 5.0f;

    // Turns an opacity into a byte, 0.85 giving 217. The ends are cut off first because a value
    // outside 0 to 1 would not fit the cast.
    juce::uint8 alphaOf (float a)
    {
        if (a <= 0.0f)
            return 0;
        if (a >= 1.0f)
            return 255;
        return (juce::uint8) juce::roundToInt (a * 255.0f);
    }

    juce::Path svg (const char* data)
    {
        return juce::Drawable::parseSVGPath (data);
    }

    juce::Path rounded (float x, float y, float w, float h, float corner)
    {
        juce::Path p;
        p.addRoundedRectangle (x, y, w, h, corner);
        return p;
    }

    void addEllipse (juce::Path& p, float x, float y, float w, float h)
    {
        p.addEllipse (x, y, w, h);
    }
}

//==============================================================================
juce::Path iconPath (PwButton::Icon icon, bool& filled)
{
    using I = PwButton::Icon;
    // Reset first, so the stroked icons need not touch it; play, stop and record set it.
    filled = false;
    juce::Path p;
    switch (icon)
    {
        case I::prev:    return svg ("M7.5 2.5 4 6l3.5 3.5");
        case I::next:    return svg ("M4.5 2.5 8 6 4.5 9.5");
        // The die's outline without its pips: paintButton adds them, since they depend on face and
        // are filled, not stroked.
        case I::dice:    return rounded (1.5f, 1.5f, 9.0f, 9.0f, 2.0f);
        case I::play:    filled = true; return svg ("M3 1.8v8.4L10 6z");
        case I::stop:    filled = true; return rounded (2.5f, 2.5f, 7.0f, 7.0f, 1.0f);
        case I::moon:    return svg ("M9.8 7.6A4.2 4.2 0 0 1 4.4 2.2a4.2 4.2 0 1 0 5.4 5.4z");
        case I::sun:
            p = svg ("M6 .8v1.3M6 9.9v1.3M.8 6h1.3M9.9 6h1.3M2.3 2.3l.9.9M8.8 8.8l.9.9M2.3 9.7l.9-.9M8.8 3.2l.9-.9");
            addEllipse (p, 3.8f, 3.8f, 4.4f, 4.4f);
            return p;
        case I::lockClosed:
            p = rounded (2.0f, 5.5f, 8.0f, 5.5f, 1.0f);
            p.addPath (svg ("M4 5.5V3.6a2 2 0 0 1 4 0v1.9"));
            return p;
        case I::lockOpen:
            p = rounded (2.0f, 5.5f, 8.0f, 5.5f, 1.0f);
            p.addPath (svg ("M4 5.5V3.6a2 2 0 0 1 3.9-.6"));
            return p;
        case I::record:  filled = true; addEllipse (p, 2.5f, 2.5f, 7.0f, 7.0f); return p;
        case I::groove:
            p.startNewSubPath (3.2f, 8.8f);
            p.lineTo (8.8f, 3.2f);
            addEllipse (p, 0.7f, 7.3f, 2.6f, 2.6f);
            addEllipse (p, 2.1f, 8.7f, 2.6f, 2.6f);
            addEllipse (p, 7.3f, 0.7f, 2.6f, 2.6f);
            addEllipse (p, 8.7f, 2.1f, 2.6f, 2.6f);
            return p;
        case I::reverse: return svg ("M10.5 6H2M5 3 2 6l3 3");
        case I::pitch:   return svg ("M3.8 10.5V1.8M1.6 4l2.2-2.2L6 4M8.2 1.5v8.7M6 8l2.2 2.2 2.2-2.2");
        case I::note:
            p = svg ("M7.6 8.6V1.5c.6 1.6 2.8 2 2.8 4");
            addEllipse (p, 2.0f, 7.1f, 5.4f, 3.6f);
            return p;
        case I::pan:     return svg ("M1.5 6h9M3.8 3.7 1.5 6l2.3 2.3M8.2 3.7 10.5 6 8.2 8.3");
        case I::filter:  return svg ("M1 3.8h4.6c1.8 0 2.4.9 3 2.6L10.8 10.5");
        case I::stutter: return svg ("M2 3.5v5M4.6 3.5v5M8.6 1.5v9");
        case I::volume:  return svg ("M1.5 4.4h2.2L6.6 2v8L3.7 7.6H1.5zM8.6 4.2c.9 1 .9 2.6 0 3.6");
        case I::reverb:  return svg ("M2 1.5v9M2 2.5c2.5.3 3.3 6.6 9 7.8");
        case I::delay:   return svg ("M2 1.5v9M6 3.5v5M10 5v2");
        case I::drive:
            return svg ("M6 11c2.4 0 3.8-1.6 3.8-3.6 0-2.4-2-3.4-2.4-6.2C5.6 2.6 5 4 5.2 5.4 4.4 5 4 4.3 4 3.6 "
                        "2.8 4.8 2.2 6 2.2 7.4 2.2 9.4 3.6 11 6 11z");
        case I::none:
        default:
            return {};
    }
}

//==============================================================================
PwButton::PwButton (const juce::String& name, Icon i, QuillmoxEditor* e)
    : juce::Button (name), icon (i), editor (e)
{
}

// Segment 0 has its bit in all four masks and rounds every corner; 1 rounds the left side, 3 the
// right, 4 the top and 5 the bottom; 6 to 9 round one corner each, in the order of the struct.
// Segment 2, negative values and values from 10 up round none.
PwButton::Corners PwButton::cornersOf (int s)
{
    // Each corner's segments as a bit mask, taken only below its own limit.
    const auto bit = [s] (int mask, int limit) { return s >= 0 && s < limit && ((mask >> s) & 1) != 0; };
    // Bit s of a mask answers for segment s: 0x53 has bits 0, 1, 4 and 6, so those segments round
    // the top left. Testing the limit before the shift also keeps the shift count between 0 and 9.
    return { bit (0x53, 7), bit (0x99, 8), bit (0x123, 9), bit (0x229, 10) };
}

std::vector<juce::Point<float>> PwButton::pipsOf (int f)
{
    switch (f)
    {
        case 1: return { { 6.0f, 6.0f } };
        case 2: return { { 3.9f, 3.9f }, { 8.1f, 8.1f } };
        case 4: return { { 3.9f, 3.9f }, { 8.1f, 3.9f }, { 3.9f, 8.1f }, { 8.1f, 8.1f } };
        case 5: return { { 3.9f, 3.9f }, { 8.1f, 3.9f }, { 6.0f, 6.0f }, { 3.9f, 8.1f }, { 8.1f, 8.1f } };
        case 6: return { { 3.9f, 3.9f }, { 8.1f, 3.9f }, { 3.9f, 6.0f }, { 8.1f, 6.0f }, { 3.9f, 8.1f }, { 8.1f, 8.1f } };
        // Face 3 and every value outside 1 to 6, the initial 0 included, show three pips on the
        // diagonal.
        default: return { { 4.2f, 4.2f }, { 7.8f, 7.8f }, { 6.0f, 6.0f } };
    }
}

int PwButton::idealWidth() const
{
    if (icon != Icon::none && label.isEmpty())
        return 26;

    const float tracking = trackingPerPoint * fontSize;
    const auto font = QuillmoxEditor::font (fontSize, false);
    const auto measured = (label.isNotEmpty() ? label : getButtonText()).toUpperCase();
    const float tw = QuillmoxEditor::spacedWidth (font, measured, tracking) + tracking;
    // paintButton needs 14 for the icon and 6 for the gap, so 60 leaves 20 free on each side. A
    // plain text gets 6 on each side, but never less than 38 in all.
    if (label.isNotEmpty())
        return juce::roundToInt (tw + 60.0f);
    return juce::jmax (38, juce::roundToInt (tw + 12.0f));
}

//==============================================================================
void PwButton::mouseDown (const juce::MouseEvent& e)
{
    // On Linux JUCE reports only the right button as the popup combination (Ctrl is
    // the command key there); on macOS a Ctrl-click too.
    if (e.mods.isPopupMenu() && onPopupClick)
    {
        popupPressed = true;
        // The callback may delete this button; the safe pointer is then null and no member is
        // touched.
        const juce::Component::SafePointer<PwButton> self (this);
        onPopupClick();
        if (self != nullptr)
            setState (buttonNormal);
        return;
    }
    // A popup press whose release went elsewhere leaves the flag set; clearing it keeps this
    // press's own release from being swallowed.
    popupPressed = false;
    juce::Button::mouseDown (e);
}

void PwButton::mouseUp (const juce::MouseEvent& e)
{
    // juce::Button never saw this press, so the release is kept from it too and no click comes of
    // it.
    if (popupPressed)
    {
        popupPressed = false;
        setState (buttonNormal);
        return;
    }
    juce::Button::mouseUp (e);
}

void PwButton::timerCallback()
{
    // pressTime is cleared before the last repaint, so that paint sees no press and draws the
    // button at rest.
    if (juce::Time::getMillisecondCounterHiRes() - pressTime > pressMs)
    {
        pressTime = -1.0;
        stopTimer();
    }
    repaint();
}

//==============================================================================
void PwButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto& t = QuillmoxEditor::themeFor (editor);
    const float w = (float) getWidth(), h = (float) getHeight();

    float f = 0.0f;
    // Falls evenly from 1 at the press to 0 after 450 ms: 90 ms in, it is 0.8. The limit covers a
    // paint that comes late, before the timer has cleared pressTime.
    if (pressTime >= 0.0)
        f = 1.0f - (float) juce::jlimit (0.0, 1.0, (juce::Time::getMillisecondCounterHiRes() - pressTime) / pressMs);

    const bool enabled = isEnabled();
    const bool on = getToggleState() && enabled;
    // Half a pixel is left free on each side, so the 1-pixel outline lies wholly inside the
    // bounds.
    const float W = juce::jmax (w - 1.0f, 0.0f), H = juce::jmax (h - 1.0f, 0.0f);

    // One layer fades overlapping parts as a whole. A return before the matching end at the bottom
    // would leave it open.
    if (! enabled)
        g.beginTransparencyLayer (disabledOpacity);

    const auto c = cornersOf (segment);
    juce::Path shape;
    shape.addRoundedRectangle (0.5f, 0.5f, W, H, cornerSize, cornerSize,
                               c.topLeft, c.topRight, c.bottomLeft, c.bottomRight);

    juce::Colour fill = on ? t.buttonOn : t.button;
    if (accent)
        fill = isOver() ? t.accent.brighter (hoverBrightening) : t.accent;
    g.setColour (fill);
    g.fillPath (shape);
    g.setColour (accent || on ? fill : t.line);
    g.strokePath (shape, juce::PathStrokeType (1.0f));

    if (progress >= 0.0f)
    {
        const juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (shape);
        // With W 100 and progress 0.25, p is 25: the tint runs from 0.5 to 25.5 and the white line
        // straddles its end, from 24.5 to 26.5. The clip keeps both within the rounded shape.
        const float p = juce::jlimit (0.0f, 1.0f, progress) * W;
        g.setColour ((on ? t.inkOn : t.ink).withAlpha (progressAlpha));
        g.fillRect (juce::Rectangle<float> (0.5f, 0.5f, p, H));
        g.setColour (juce::Colours::white);
        g.fillRect (juce::Rectangle<float> (p - 0.5f, 0.5f, 2.0f, H));
    }

    if (f > 0.0f)
    {
        if (icon != Icon::dice)
        {
            g.setColour (t.accent.withAlpha (alphaOf (flashFillAlpha * f)));
            g.fillPath (shape);
        }
        if (accent)
        {
            g.setColour (t.accent.withAlpha (alphaOf (ringAlpha * f)));
            g.drawRoundedRectangle (0.5f + f, 0.5f + f, juce::jmax (W - 2.0f * f, 0.0f), juce::jmax (H - 2.0f * f, 0.0f),
                                    cornerSize, ringWidth);
        }
    }

    const juce::Colour content = (accent || f > whiteContentFlash) ? juce::Colours::white
                                                                   : (on ? t.inkOn : t.inkSoft);
    const auto font = QuillmoxEditor::font (fontSize, false);
    const float tracking = trackingPerPoint * fontSize;
    // Centres ascent and descent together: with h 26, ascent 10 and descent 3, the baseline is
    // 16.5 and the text spans 6.5 to 19.5.
    const float baseline = h / 2.0f + (font.getAscent() - font.getDescent()) / 2.0f;

    if (icon != Icon::none)
    {
        const float S = label.isNotEmpty() ? labelledIconSize : iconUnits;
        const float k = S / iconUnits;
        const auto upperLabel = label.toUpperCase();
        const float L = label.isNotEmpty() ? QuillmoxEditor::spacedWidth (font, upperLabel, tracking) + tracking + labelGap : 0.0f;
        const float x0 = (w - (L + S)) / 2.0f, y0 = (h - S) / 2.0f;

        auto T = juce::AffineTransform::scale (k).translated (x0, y0);
        if (icon == Icon::dice && f > 0.0f)
        {
            // The die turns once, fast at first and slowing to rest, and swells mid-turn.
            const float cx = x0 + 6.0f * k, cy = y0 + 6.0f * k;
            // Turn and swell are both neutral at f 1 and f 0, so the die starts and ends upright.
            // Halfway, at 225 ms, f * f is 0.25: three quarters of the turn are done and the die
            // is at its largest, 1.25.
            const float swell = 1.0f + maxSwell * std::sin (juce::MathConstants<float>::pi * f);
            T = T.followedBy (juce::AffineTransform::rotation (juce::MathConstants<float>::twoPi * f * f, cx, cy))
                 .followedBy (juce::AffineTransform::scale (swell, swell, cx, cy));
        }

        bool filled = false;
        const auto path = iconPath (icon, filled);
        g.setColour (icon == Icon::record && ! on ? t.accent : content);
        // The transform moves the path's points but does not widen the pen, so the stroke width is
        // multiplied by k itself.
        if (filled)
            g.fillPath (path, T);
        else
            g.strokePath (path, juce::PathStrokeType (1.5f * k, juce::PathStrokeType::curved, juce::PathStrokeType::rounded), T);

        g.setColour (content);
        if (icon == Icon::dice)
        {
            const float d = pipDiameter * k;
            for (auto pip : pipsOf (face))
            {
                pip.applyTransform (T);
                g.fillEllipse (pip.x - d / 2.0f, pip.y - d / 2.0f, d, d);
            }
        }

        if (label.isNotEmpty())
            QuillmoxEditor::drawSpaced (g, font, upperLabel, x0 + S + labelGap, baseline, tracking);
    }
    else
    {
        const auto caps = getButtonText().toUpperCase();
        const float tw = QuillmoxEditor::spacedWidth (font, caps, tracking);
        g.setColour (content);
        QuillmoxEditor::drawSpaced (g, font, caps, (w - (tw + tracking)) / 2.0f, baseline, tracking);
        if (dot)
        {
            g.setColour (t.accent);
            g.fillEllipse (w - dotInset, dotTop, dotSize, dotSize);
        }
    }

    if (! enabled)
        g.endTransparencyLayer();
}
