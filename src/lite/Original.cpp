/*
 * Draws the THRU arrow and pill, and starts or stops THRU on a click. The button keeps no
 * recording state of its own: painting and clicking both read the processor's current values.
 * Progress is worked out from the beat clock at each paint rather than counted up, so a late or
 * skipped repaint cannot make it drift.
 */
#include "lite/Original.h"

#include "lite/Content.h"
#include "lite/LiteText.h"
#include "look/ThemeSetting.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
    // The arrow in front of the pill, and the pill's left edge.
    constexpr float arrowFrom = 2.0f, arrowTo = 24.0f, arrowWidth = 1.6f;
    constexpr float headBack = 21.0f, headTip = 29.0f, headHalf = 4.5f;
    constexpr float pillLeft = 34.5f;
    constexpr int pillInset = 34;
    constexpr juce::uint8 progressAlpha = 0x47;
    constexpr float edgeWidth = 2.0f;
    constexpr float textSize = 10.0f, textTracking = 1.6f;
}

LiteEditor::Original::Original (LiteEditor& owner) : editor (owner)
{
}

// Beats since the recording's start, wrapped to one bar and divided by its length: start 8, clock
// 14 and 4 beats a bar give fmod (6, 4) / 4 = 0.5. It falls back to 0 at each new bar line.
double LiteEditor::Original::barProgress() const
{
    const auto& p = editor.processor;
    if (! p.isRecording())
        return 0.0;
    const double s = p.recStartBeat.load(), c = p.beatClock.load();
    // Written as a negated test so that a NaN on either side also gives 0. An infinite clock
    // passes the comparison but would make fmod return NaN, hence the second check.
    if (! (s >= 0.0 && s <= c) || ! std::isfinite (c))
        return 0.0;
    const double b = editor.barBeats();
    return juce::jlimit (0.0, 1.0, std::fmod (c - s, b) / b);
}

void LiteEditor::Original::draw (juce::Graphics& g, bool hovered)
{
    const auto& theme = ThemeSetting::theme();
    // Read once, so that the arrow and the pill agree within one paint even if the flag changes
    // meanwhile.
    const bool on = editor.processor.liteThru.load();

    const float cy = (float) getHeight() / 2.0f;
    // Half a unit is left free on each side for the 1-unit outline: a width of 100 gives bw = 65,
    // a pill from 34.5 to 99.5. The clamps keep a very narrow button from getting a negative
    // width.
    const float bw = juce::jmax (juce::jmax ((float) getWidth() - (float) pillInset, 0.0f) - 1.0f, 0.0f);
    const float bh = (float) getHeight() - 1.0f;
    const juce::Rectangle<float> box (pillLeft, 0.5f, bw, bh);
    const float corner = bh / 2.0f;

    g.setColour (on ? theme.accent : theme.inkSoft);
    juce::Path arrow;
    arrow.startNewSubPath (arrowFrom, cy);
    arrow.lineTo (arrowTo, cy);
    g.strokePath (arrow, juce::PathStrokeType (arrowWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    juce::Path head;
    head.addTriangle (headBack, cy - headHalf, headTip, cy, headBack, cy + headHalf);
    g.fillPath (head);

    juce::Path pill;
    pill.addRoundedRectangle (box, corner);

    juce::Colour textColour;
    if (on)
    {
        g.setColour (theme.accent);
        g.fillPath (pill);

        if (const double p = barProgress(); p > 0.0)
        {
            {
                // The inner scope restores the clip before the edge is drawn; otherwise the edge
                // would be cut off at the shaded part's end.
                const juce::Graphics::ScopedSaveState saved (g);
                g.reduceClipRegion (juce::Rectangle<int> (pillInset, 0, juce::roundToInt (juce::jmax ((float) p * bw, 0.0f)),
                                                          juce::roundToInt (bh)));
                g.setColour (theme.ink.withAlpha (progressAlpha));
                g.fillPath (pill);
            }
            const juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (pill);
            g.setColour (juce::Colours::white);
            // The bright edge is centred on the progress point: with bw = 65 and p = 0.4 it covers
            // 59.5 to 61.5. Clipping to the pill trims it at the rounded ends.
            g.fillRect (juce::Rectangle<float> (pillLeft + (float) std::min (p, 1.0) * bw - 1.0f, 0.5f, edgeWidth, bh));
        }
        textColour = theme.background;
    }
    else
    {
        if (hovered)
        {
            g.setColour (theme.panel);
            g.fillPath (pill);
        }
        g.setColour (theme.line);
        g.strokePath (pill, juce::PathStrokeType (1.0f));
        textColour = theme.ink;
    }

    g.setColour (textColour);
    const auto font = QuillmoxEditor::font (textSize, true);
    LiteText::drawCentred (g, font, "THRU", pillLeft + bw / 2.0f, LiteText::baselineCentredOn (font, 0.5f + bh / 2.0f), textTracking);
}

void LiteEditor::Original::mouseUp (const juce::MouseEvent& e)
{
    if (! getLocalBounds().contains (e.getPosition()))
        return;
    auto& p = editor.processor;
    if (p.liteThru.load())
        p.stopThru();
    else
        p.recStart (true);
    repaint();
    editor.content->repaint();
}
