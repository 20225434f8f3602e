/*
 * Paints the canvas from the editor's and processor's state at that moment and keeps none of its
 * own. paint() takes its words from statusText() and messageText(). The editor's timer repaints
 * this component when its state key changes, so a value newly used in these texts needs a place in
 * LiteEditor::currentStateKey(), or another trigger, to show up by itself.
 */
#include "lite/Content.h"

#include "editor/PluginEditor.h"
#include "lite/LiteText.h"
#include "look/ThemeSetting.h"
#include "processor/PluginProcessor.h"

namespace
{
    constexpr float centreX = 220.0f;

    // The status line, at the stage's bottom edge.
    constexpr float statusBaseline = 270.0f, statusSize = 10.5f, statusTracking = 2.1f;
    // The caption under the value box.
    constexpr float captionBaseline = 402.0f, captionSize = 11.0f, captionTracking = 1.54f;
    // The message line ends at the right margin, never starts left of the drag-out box's
    // end, and is centred on its dot.
    constexpr float messageRight = 422.0f, messageLeftmost = 130.0f, messageMiddle = 416.0f;
    constexpr float messageSize = 10.0f, messageTracking = 1.4f;
    // 412.5 plus half of 7 is 416, the message line's middle.
    constexpr float dotGap = 13.0f, dotTop = 412.5f, dotSize = 7.0f;
    // While bypassed.
    constexpr float bypassedBaseline = 272.0f, bypassedSize = 14.0f, bypassedTracking = 2.8f;

    const juce::String middleDot = juce::String::fromUTF8 ("  \xc2\xb7  ");
}

LiteEditor::Content::Content (LiteEditor& owner) : editor (owner)
{
}

// The first match wins, so the order is a ranking: a throw hides the recording states, and those
// hide the hints for an idle editor.
juce::String LiteEditor::Content::statusText() const
{
    if (editor.lastBypassed)
        return {};

    const auto& p = editor.processor;
    const bool recording = p.isRecording();
    // 0 when not recording or while the clock is still before the recording's start.
    const int bar = editor.recordingBar();

    if (editor.rolling())
        return "ROLLING...";
    if (recording && ! p.playing.load())
        return "THRU: PLAY THE SONG TO RECORD";
    if (recording && p.recWaiting.load())
        return "THRU: WAITING FOR SOUND";
    // A pending grab can come with bar 0, so the text starts at 1.
    if (p.grabPending.load() || (recording && p.recClickedOff.load()))
        return "THRU: FINISHING BAR " + juce::String (juce::jmax (1, bar)) + "...";
    if (bar >= 1)
        return "THRU: RECORDING BAR " + juce::String (bar) + " - CLICK THRU TO STOP";
    if (p.liteThru.load())
        return "THRU: RECORDS FROM THE NEXT BAR";
    if (editor.loopLoaded())
    {
        const auto* chaos = p.raw ("chaos");
        const float value = chaos != nullptr ? chaos->load() : 0.0f;
        // A value that isn't finite shows as 0, since rounding it to an int has no defined result;
        // 62.4 reads "CHAOS 62 %".
        return "CLICK THE DICE TO ROLL" + middleDot + "CHAOS " + juce::String (juce::roundToInt (std::isfinite (value) ? value : 0.0f)) + " %";
    }
    return "CLICK THRU TO RECORD";
}

juce::String LiteEditor::Content::messageText() const
{
    const auto& p = editor.processor;
    if (p.shownMessage.isNotEmpty())
        return p.shownMessage.toUpperCase();
    return p.playing.load() ? "PLAYING THE TRACK" : "WAITING FOR AUDIO";
}

void LiteEditor::Content::paint (juce::Graphics& g)
{
    const auto& theme = ThemeSetting::theme();
    g.fillAll (theme.background);

    const bool bypassed = editor.lastBypassed;
    // What is drawn until the layer ends is blended as one picture at dimmedAlpha. The background
    // is filled before it and stays solid. Begin and end must pair, so both test the same local
    // copy.
    if (bypassed)
        g.beginTransparencyLayer (dimmedAlpha);

    if (const auto status = statusText(); status.isNotEmpty())
    {
        g.setColour (theme.accent);
        LiteText::drawCentred (g, QuillmoxEditor::font (statusSize, true), status, centreX, statusBaseline, statusTracking);
    }

    g.setColour (theme.inkSoft);
    LiteText::drawCentred (g, QuillmoxEditor::font (captionSize, false), "MIX", centreX, captionBaseline, captionTracking);

    const auto& p = editor.processor;
    const bool shown = p.shownMessage.isNotEmpty();
    const bool playing = p.playing.load();
    const auto message = messageText();
    const auto font = QuillmoxEditor::font (messageSize, false);
    const float w = QuillmoxEditor::spacedWidth (font, message, messageTracking);
    // A message 100 wide starts at 322 with its dot at 309; one wider than 292 starts at 130.
    const float x = juce::jmax (messageRight - w, messageLeftmost);
    // The dot lights up for playback or a shown message, the text below only for a message.
    g.setColour (playing || shown ? theme.accent : theme.inkSoft.withAlpha ((juce::uint8) 0x80));
    g.fillEllipse (x - dotGap, dotTop, dotSize, dotSize);
    g.setColour (shown ? theme.accent : theme.inkSoft);
    QuillmoxEditor::drawSpaced (g, font, message, x, LiteText::baselineCentredOn (font, messageMiddle), messageTracking);

    if (bypassed)
    {
        g.endTransparencyLayer();
        // After the layer, so it has full strength. It takes the place of the status line, which
        // is empty while bypassed.
        g.setColour (theme.accent);
        LiteText::drawCentred (g, QuillmoxEditor::font (bypassedSize, true), "BYPASSED", centreX, bypassedBaseline, bypassedTracking);
    }
}
