/*
 * Shows and switches what MIX blends with, the track or the clean loop. The processor's atomic
 * mixWithTrack holds the truth; refresh() compares it with the value last seen and repaints on a
 * change, and paint() reads it afresh for both pill and tooltip. A click flips it from this side.
 */
#include "editor/MixWithTag.h"

#include "editor/PluginEditor.h"
#include "editor/TagPill.h"
#include "processor/PluginProcessor.h"

MixWithTag::MixWithTag (QuillmoxEditor* e) : editor (e)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // paint() draws the pill differently under the mouse, so entering and leaving must repaint.
    setRepaintsOnMouseActivity (true);
}

bool MixWithTag::refresh()
{
    if (editor == nullptr)
        return false;
    const int track = editor->processor.mixWithTrack.load() ? 1 : 0;
    // seenTrack starts at -1, so the first call with an editor counts as a change.
    if (track == seenTrack)
        return false;
    seenTrack = track;
    repaint();
    return true;
}

void MixWithTag::paint (juce::Graphics& g)
{
    if (editor == nullptr)
        return;

    const bool track = editor->processor.mixWithTrack.load();
    // The tooltip is renewed only here, so a change of target needs a repaint for it to be right.
    setTooltip (track ? "MIX blends the shuffled loop with what comes in on the track (set when audio first came in). "
                        "Click: blend with the clean loop instead"
                      : "MIX blends the shuffled loop with the clean loop (nothing comes in on this track). "
                        "Audio coming in switches it to the track. Click: blend with the track instead");

    const auto& t = QuillmoxEditor::themeFor (editor);
    const juce::String text (track ? "With track" : "With loop");
    TagPill::draw (g, text, ((float) getWidth() - TagPill::width (text)) / 2.0f, (float) getHeight(), t.accent,
                   isMouseOver(), t.panel);
}

void MixWithTag::mouseUp (const juce::MouseEvent& e)
{
    if (editor == nullptr || ! getLocalBounds().contains (e.getPosition()))
        return;

    auto& p = editor->processor;
    const bool wasTrack = p.mixWithTrack.load();
    // Pinned first, so the audio thread never switches it back in between.
    p.mixWithPinned.store (true);
    // seenTrack is left alone, so the next refresh() notices the click's change too and returns
    // true.
    p.mixWithTrack.store (! wasTrack);
    p.mixWithLogged.store (! wasTrack);
    Log::write (wasTrack ? "MIX WITH LOOP (set by hand)" : "MIX WITH TRACK (set by hand)");
    repaint();
}
