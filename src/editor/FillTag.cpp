/*
 * Shows the two fill settings as clickable pills. The parameters hold the state: settings reads
 * them, texts turns them into words, and paint measures those words and stores where each pill
 * landed. mouseUp tests the click against those stored rectangles, so hit testing follows the last
 * paint, and then writes the next choice back to the parameter. refresh notices changes made
 * elsewhere, such as by the host.
 */
#include "editor/FillTag.h"

#include "editor/PluginEditor.h"
#include "editor/TagPill.h"
#include "processor/Params.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <optional>

namespace
{
    constexpr float pillGap = 4.0f;
    // These must match the number of choices in each parameter, since the step wraps around at
    // them.
    constexpr int everyChoices = 5, lengthChoices = 3;

    // The next choice of a choice parameter, set with host notification and no gesture.
    void stepChoice (QuillmoxProcessor& p, const char* id, int choices)
    {
        if (auto* param = p.findParameter (id))
        {
            // The host's value runs from 0 to 1, so it is converted to a choice index, stepped and
            // converted back. With 5 choices, index 4 goes to (4 + 1) % 5 = 0.
            const float v = param->convertFrom0to1 (param->getValue());
            const int next = ((int) std::lround (v) + 1) % choices;
            param->setValueNotifyingHost (param->convertTo0to1 ((float) next));
        }
    }

    // A point inside a rectangle, its right and bottom edges excluded.
    bool inside (juce::Rectangle<float> r, juce::Point<float> p)
    {
        // With the far edges excluded an empty rectangle contains no point, so the length pill
        // cannot be hit while fills are off.
        return p.x >= r.getX() && p.y >= r.getY() && p.x < r.getRight() && p.y < r.getBottom();
    }
}

FillTag::FillTag (QuillmoxEditor* e) : editor (e)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setRepaintsOnMouseActivity (true);
}

std::pair<int, int> FillTag::settings() const
{
    if (editor == nullptr)
        return { 0, 0 };
    const auto* every = editor->processor.raw ("fillevery");
    const auto* length = editor->processor.raw ("filllength");
    return { every != nullptr ? (int) every->load() : 0, length != nullptr ? (int) length->load() : 0 };
}

std::pair<juce::String, juce::String> FillTag::texts() const
{
    const auto [rawEvery, rawLength] = settings();
    // Clamped because both values index the name tables below.
    const int e = juce::jlimit (0, 4, rawEvery), l = juce::jlimit (0, 2, rawLength);
    const juce::String first = e < 1 ? "FILL OFF"
                             : e == 1 ? "FILL EVERY BAR"
                                      : "FILL EVERY " + juce::String (Params::fillEveryNames[e]).toUpperCase();
    // An empty second text is also the signal for "off" that paint uses to leave out the length
    // pill.
    const juce::String second = e >= 1 ? juce::String (Params::fillLengthNames[l]).toUpperCase() : juce::String();
    return { first, second };
}

bool FillTag::refresh()
{
    // seen starts at -1, -1, which no valid choice equals, so the first call repaints.
    const auto now = settings();
    if (now == seen)
        return false;
    seen = now;
    repaint();
    return true;
}

void FillTag::paint (juce::Graphics& g)
{
    const auto& t = QuillmoxEditor::themeFor (editor);
    const auto [first, second] = texts();
    const bool on = second.isNotEmpty();
    const float w1 = TagPill::width (first), w2 = on ? TagPill::width (second) : 0.0f;
    // Centres the pills as one group. In a width of 200 with pills of 90 and 50, the first starts
    // at (200 - 144) / 2 = 28 and the second at 28 + 90 + 4 = 122.
    const float x1 = ((float) getWidth() - (on ? w1 + pillGap + w2 : w1)) / 2.0f;
    const float h = (float) getHeight();

    everyPill = { x1, 0.5f, w1, h - 1.0f };
    lengthPill = on ? juce::Rectangle<float> (x1 + w1 + pillGap, 0.5f, w2, h - 1.0f) : juce::Rectangle<float>();

    std::optional<juce::Point<float>> mouse;
    if (isMouseOver())
        mouse = getLocalPoint (nullptr, juce::Desktop::getMousePosition()).toFloat();

    TagPill::draw (g, first, everyPill.getX(), h, on ? t.accent : t.inkSoft, mouse && inside (everyPill, *mouse), t.panel);
    if (on)
        TagPill::draw (g, second, lengthPill.getX(), h, t.accent, mouse && inside (lengthPill, *mouse), t.panel);

    setTooltip ("FILL: every bar or every 2, 4 or 8 bars the last beat, 2 beats or bar plays a fill at a CHAOS of its "
                "own (from halfway between CHAOS and 100 %, at least 60 %, up to 100 %), busier towards the end and "
                "landing on a clean 1, with PITCH set at random for it (back to yours after). The CHAOS ring and PITCH "
                "light while it plays. Click a pill to change it");
}

void FillTag::mouseMove (const juce::MouseEvent&)
{
    // Moving from one pill to the other stays inside the component, so the highlight needs a
    // repaint on every move.
    repaint();
}

void FillTag::mouseUp (const juce::MouseEvent& e)
{
    if (editor != nullptr)
    {
        if (inside (everyPill, e.position))
            stepChoice (editor->processor, "fillevery", everyChoices);
        else if (inside (lengthPill, e.position))
            stepChoice (editor->processor, "filllength", lengthChoices);
    }
    // A new choice changes the text and so the pill widths; the repaint places both rectangles
    // again for the next click.
    repaint();
}
