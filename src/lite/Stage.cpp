#include "lite/Stage.h"

#include "look/ThemeSetting.h"
#include "processor/PluginProcessor.h"
#include "lite/Original.h"
#include "lite/Content.h"

LiteEditor::Stage::Stage (LiteEditor& owner) : editor (owner)
{
}

juce::Rectangle<float> LiteEditor::Stage::markInStage()
{
    constexpr float stageTop = 44.0f;
    return markBox.translated (0.0f, -stageTop);
}

void LiteEditor::Stage::paint (juce::Graphics& g)
{
    // A clock that went backwards gives a negative time, which draws the mark at rest.
    const double throwTime = editor.throwTime();
    const float t = editor.rollStart < 0.0 || throwTime >= 1.0 ? -1.0f : (float) throwTime;
    const int shown = t >= 0.0f && t < (float) tumblePart ? editor.tumbleFace : editor.face;
    drawMark (g, markInStage(), ThemeSetting::theme(), t, shown);
}

void LiteEditor::Stage::mouseUp (const juce::MouseEvent& e)
{
    const auto at = e.getPosition();
    if (! getLocalBounds().contains (at))
        return;
    // A click while the die still tumbles is no click at all.
    if (editor.rolling())
        return;

    auto& p = editor.processor;
    if (editor.loopLoaded())
    {
        // With THRU on the click only ends the recording: nothing is thrown.
        const bool thruWasOn = p.liteThru.load();
        p.liteClick();
        editor.thruButton->repaint();
        if (! thruWasOn)
            editor.startThrow();
    }
    else
    {
        p.liteClick();
        editor.thruButton->repaint();
    }
    editor.content->repaint();
}
