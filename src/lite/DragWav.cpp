/*
 * Draws the box and, once a drag has gone far enough, renders the current pattern to a file and
 * hands it to the system's drag and drop. mouseDown() re-arms the gesture and mouseDrag() uses it
 * up. Without a loaded loop the box is faded and a drag does nothing.
 */
#include "lite/DragWav.h"

#include "dice/StepFx.h"
#include "lite/LiteText.h"
#include "look/ThemeSetting.h"
#include "platform/ExternalDrag.h"
#include "processor/PluginProcessor.h"

namespace
{
    constexpr float corner = 6.0f;
    constexpr float textSize = 10.5f, textTracking = 1.47f;
    constexpr juce::uint8 unloadedAlpha = 0x80;

    // "⤓ DRAG WAV": a downwards arrow to a bar in front.
    const juce::String label = juce::String::fromUTF8 ("\xe2\xa4\x93 DRAG WAV");
}

LiteEditor::DragWav::DragWav (LiteEditor& owner) : editor (owner)
{
}

void LiteEditor::DragWav::draw (juce::Graphics& g, bool hovered)
{
    const auto& theme = ThemeSetting::theme();
    const bool loaded = editor.loopLoaded();
    const juce::Rectangle<float> r (0.5f, 0.5f, juce::jmax ((float) getWidth() - 1.0f, 0.0f),
                                    juce::jmax ((float) getHeight() - 1.0f, 0.0f));
    // No highlight without a loop, as a drag would do nothing then.
    if (hovered && loaded)
    {
        g.setColour (theme.panel);
        g.fillRoundedRectangle (r, corner);
    }
    g.setColour (theme.line);
    g.drawRoundedRectangle (r, corner, 1.0f);

    g.setColour (loaded ? theme.ink : theme.inkSoft.withAlpha (unloadedAlpha));
    const auto font = QuillmoxEditor::font (textSize, false);
    LiteText::drawCentred (g, font, label, r.getCentreX(), LiteText::baselineCentredOn (font, r.getCentreY()), textTracking);
}

int LiteEditor::DragWav::currentBone() const
{
    const auto& p = editor.processor;
    int bone = 0;
    // No early exit: a later match replaces an earlier one, so the last in the pile wins.
    for (size_t i = 0; i < p.pile.size(); ++i)
        if (p.isCurrentPattern ((int) i))
            bone = p.pile[i].id;
    return bone;
}

std::vector<int> LiteEditor::DragWav::patternWords() const
{
    return editor.processor.shuffler.stepWords();
}

void LiteEditor::DragWav::mouseDown (const juce::MouseEvent&)
{
    // Cleared on each press; otherwise only the first drag-out would ever work.
    armed = false;
}

void LiteEditor::DragWav::mouseDrag (const juce::MouseEvent& e)
{
    // Called again and again during a drag. Returning here leaves armed unset, so a later move of
    // the same press can still start the drag-out.
    if (armed || e.getDistanceFromDragStart() <= dragThreshold || ! editor.loopLoaded())
        return;

    // One drag-out per press, whether or not the render works.
    armed = true;
    const int bone = currentBone();
    const auto path = editor.processor.renderPattern (patternWords(), bone);
    // A failed render ends the attempt; as armed stays set, it isn't repeated on each further
    // move.
    if (path.isEmpty())
        return;
    const juce::File file (path);
    if (file.existsAsFile())
        ExternalDrag::start (file, this);
}
