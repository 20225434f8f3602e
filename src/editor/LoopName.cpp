/*
 * Draws the loop's name and subtitle in the header and opens the loop menu on a click. Each paint
 * asks texts() for the current wording, which takes one snapshot of the loop under the processor's
 * lock and works from that copy. The mouse handlers only keep the hover flag and trigger repaints,
 * or call the editor's showLoopMenu(). A null editor is allowed: the texts are then empty and
 * clicks do nothing.
 */
#include "editor/LoopName.h"

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
    constexpr float nameLine = 15.4f, subtitleLine = 12.1f;
    constexpr float subtitleTracking = 1.54f;
    constexpr float chevronWidth = 10.0f;
    constexpr double fallbackTempo = 120.0;

    std::shared_ptr<const LoopData> currentLoop (QuillmoxProcessor& p)
    {
        // The lock covers just the pointer copy; the shared_ptr keeps the loop alive afterwards.
        const juce::SpinLock::ScopedLockType sl (p.loopLock);
        return p.loop;
    }
}

LoopName::LoopName (QuillmoxEditor* e) : editor (e)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTooltip ("Choose a loop or a folder");
}

LoopName::Texts LoopName::texts() const
{
    Texts t;
    if (editor == nullptr)
        return t;
    auto& p = editor->processor;
    const auto loop = currentLoop (p);
    t.haveLoop = loop != nullptr;
    t.name = loop != nullptr ? loop->name : juce::String ("No loop yet");

    // A message takes the subtitle's place even when a loop is there, so tag and tempo return once
    // it is empty.
    if (p.shownMessage.isNotEmpty())
    {
        t.subtitle = p.shownMessage;
        t.message = true;
    }
    else if (loop != nullptr)
    {
        const int samples = loop->audio.getNumSamples();
        // Halfway tempi go to the even neighbour.
        const double bpm = samples > 0 ? std::nearbyint ((double) loop->beats * 60.0 * loop->sampleRate / (double) samples)
                                       : fallbackTempo;
        t.subtitle = loop->tag + juce::String::fromUTF8 (" \xc2\xb7 ") + juce::String ((juce::int64) bpm) + " BPM";
    }
    else
    {
        t.subtitle = "Starter loops";
    }
    return t;
}

void LoopName::paint (juce::Graphics& g)
{
    const auto& th = QuillmoxEditor::themeFor (editor);
    const float w = (float) getWidth(), h = (float) getHeight();

    if (hovered)
    {
        g.setColour (th.panel);
        g.fillRoundedRectangle (0.0f, 3.0f, w, juce::jmax (h - 6.0f, 0.0f), 6.0f);
    }

    const auto t = texts();
    // Centres both lines as one block: a height of 40 leaves 12.5, so y0 is 6.25.
    const float y0 = (h - nameLine - subtitleLine) / 2.0f;
    g.setColour (t.haveLoop ? th.ink : th.inkSoft);
    g.setFont (QuillmoxEditor::font (14.0f, false));
    // The box is taller than the line but has the same middle: y0 - 4 + 23.4 / 2 is y0 + 7.7, half
    // of nameLine. Change these numbers together.
    g.drawText (t.name, juce::Rectangle<float> (4.0f, y0 - 4.0f, w - 8.0f, 23.4f), juce::Justification::centred, true);

    const auto f = QuillmoxEditor::font (11.0f, false);
    const auto caps = t.subtitle.toUpperCase();
    const float k = QuillmoxEditor::spacedWidth (f, caps, subtitleTracking) + subtitleTracking;
    // Text and chevron are centred as a unit, so the text sits 5 px left of the middle.
    const float x = w / 2.0f - (k + chevronWidth) / 2.0f;
    // Baseline that puts the font's ascent and descent evenly about the middle of the subtitle
    // line.
    const float b = y0 + nameLine + subtitleLine / 2.0f + (f.getAscent() - f.getDescent()) / 2.0f;
    g.setColour (t.message ? th.accent : th.inkSoft);
    QuillmoxEditor::drawSpaced (g, f, caps, x, b, subtitleTracking);

    juce::Path chevron;
    chevron.startNewSubPath (x + k + 3.0f, b - 5.0f);
    chevron.lineTo (x + k + 6.0f, b - 2.0f);
    chevron.lineTo (x + k + 9.0f, b - 5.0f);
    g.setColour (th.inkSoft);
    g.strokePath (chevron, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void LoopName::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void LoopName::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void LoopName::mouseUp (const juce::MouseEvent& e)
{
    // Releasing outside the component cancels the click.
    if (editor != nullptr && getLocalBounds().contains (e.getPosition()))
        editor->showLoopMenu();
}
