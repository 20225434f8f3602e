/*
 * Draws the processor's pile as numbered cells beside a DRAG WAV box and turns mouse input into
 * pile edits or a WAV drag. Painting, hit testing and tooltips read the pile afresh and name a
 * bone by its index, so an index holds only until the pile changes. mouseDown stores the target
 * under the pointer; mouseDrag and mouseUp work from it, and dragStarted keeps one press from
 * being both drag and click. Edits raise the processor's pileVersion, which refresh() compares
 * with the last one it saw.
 */
#include "editor/BonePile.h"

#include "dice/StepFx.h"
#include "editor/PluginEditor.h"
#include "platform/ExternalDrag.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float tracking = 1.54f;
    constexpr float textCentreY = 16.0f;
    constexpr float cellTop = 4.0f, cellHeight = 24.0f, cellCorner = 4.0f;
    constexpr float boxTop = 4.0f, boxBottom = 28.0f, boxCorner = 6.0f;
    constexpr float rowHeight = 32.0f;
    // The remainder has no leading zero: bone 142 shows 42 and bone 107 shows 7.
    constexpr int shownDigits = 100;   // a cell shows the bone number's last two digits
    constexpr float iconLabelGap = 19.0f;

    // The baseline that centres a line of text on centreY, with y growing downwards. An ascent of
    // 10, a descent of 3 and centre 16 give 19.5, so the text spans 9.5 to 22.5.
    float baselineFor (const juce::Font& f, float centreY)
    {
        return centreY + (f.getAscent() - f.getDescent()) / 2.0f;
    }

    const juce::Path& dragIcon()
    {
        static const juce::Path icon = juce::Drawable::parseSVGPath ("M6 1.5v7M3 5.8 6 8.8l3-3M2 10.5h8");
        return icon;
    }
}

BonePile::BonePile (QuillmoxEditor* e) : editor (e) {}

//==============================================================================
int BonePile::hitTestAt (juce::Point<float> p) const
{
    const float w = (float) getWidth();
    // Tested before the cells, so the box wins where a long pile runs under it, and it answers
    // even without an editor.
    if (p.x >= w - boxWidth && p.x < w && p.y >= boxTop && p.y < boxBottom)
        return box;

    if (editor == nullptr)
        return nothing;
    const int n = (int) editor->processor.pile.size();
    if (n > 0 && p.y >= 0.0f && p.y < rowHeight)
    {
        for (int i = 0; i < n; ++i)
        {
            const float x = firstCell + cellPitch * (float) i;
            // The target is 20 wide, the full pitch, though a cell is drawn 17 wide, so neighbours
            // meet without gap or overlap. Cell 0 takes 90.5 up to 110.5 and cell 1 starts there,
            // so x = 111 gives 1.
            if (p.x >= x - 1.5f && p.x < x + 18.5f)
                return i;
        }
    }
    return nothing;
}

juce::String BonePile::tooltipFor (int target) const
{
    if (target == box)
        return "Drag the pattern playing now into your DAW: one pass at the song tempo, as a WAV "
               "(saved in Music / QUILLMOX Renders)";
    if (editor == nullptr || target < 0 || target >= (int) editor->processor.pile.size())
        return {};

    auto& p = editor->processor;
    const auto id = juce::String (p.pile[(size_t) target].id);
    // The same test as in mouseUp, so the text matches what a click will do.
    if (p.isCurrentPattern (target) && p.keepOn())
        return "Roll " + id + ": held (KEEP is on) - click to let new patterns roll again";
    const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    return "Roll " + id + ": click to bring it back (KEEP turns on)" + dot + "right-click to star it (kept with the project)"
           + dot + "drag it into your DAW";
}

bool BonePile::refresh()
{
    if (editor == nullptr || editor->processor.pileVersion == seenPileVersion)
        return false;
    seenPileVersion = editor->processor.pileVersion;
    repaint();
    return true;
}

//==============================================================================
void BonePile::paint (juce::Graphics& g)
{
    const auto& t = QuillmoxEditor::themeFor (editor);
    const float w = (float) getWidth();
    const auto label = QuillmoxEditor::font (11.0f, false);
    const float labelBaseline = baselineFor (label, textCentreY);

    g.setColour (t.inkSoft);
    QuillmoxEditor::drawSpaced (g, label, "BONE PILE", 0.0f, labelBaseline, tracking);

    const int n = editor != nullptr ? (int) editor->processor.pile.size() : 0;
    if (n == 0)
    {
        g.setColour (t.inkSoft.withAlpha ((juce::uint8) 0x99));
        QuillmoxEditor::drawSpaced (g, label, "EVERY ROLL LANDS HERE", firstCell, labelBaseline, tracking);
    }

    // HELD needs the playing pattern to be in the pile as well as KEEP to be on, so the loop notes
    // whether it met it.
    bool anyCurrent = false;
    const auto numbers = QuillmoxEditor::font (10.0f, true);
    for (int i = 0; i < n; ++i)
    {
        const auto& bone = editor->processor.pile[(size_t) i];
        const float x = firstCell + cellPitch * (float) i;
        const bool current = editor->processor.isCurrentPattern (i);
        anyCurrent = anyCurrent || current;

        if (current)
        {
            g.setColour (t.buttonOn);
            g.fillRoundedRectangle (x, cellTop, cellWidth, cellHeight, cellCorner);
            g.setColour (t.inkOn);
        }
        else
        {
            if (i == hover)
            {
                g.setColour (t.panel);
                g.fillRoundedRectangle (x, cellTop, cellWidth, cellHeight, cellCorner);
            }
            g.setColour (t.line);
            g.drawRoundedRectangle (x + 0.5f, cellTop + 0.5f, cellWidth - 1.0f, cellHeight - 1.0f, cellCorner, 1.0f);
            g.setColour (t.inkSoft);
        }

        // Centred in (x, 5, 17, 24), never shortened.
        const juce::String number (bone.id % shownDigits);
        const float nw = QuillmoxEditor::spacedWidth (numbers, number, 0.0f);
        QuillmoxEditor::drawSpaced (g, numbers, number, x + (cellWidth - nw) / 2.0f,
                                    baselineFor (numbers, 5.0f + cellHeight / 2.0f), 0.0f);

        g.setColour (t.accent);
        if (! bone.fills.empty())
            g.fillEllipse (x + 13.0f, 3.0f, 5.0f, 5.0f);
        if (bone.starred)
            g.fillRoundedRectangle (x + 2.0f, 30.0f, 13.0f, 2.5f, 1.25f);
    }

    if (n > 0 && anyCurrent && editor->processor.keepOn())
    {
        g.setColour (t.accent);
        QuillmoxEditor::drawSpaced (g, label, "HELD", firstCell + cellPitch * (float) (n - 1) + cellWidth + 10.0f,
                                    labelBaseline, tracking);
    }

    // The DRAG WAV box: icon, gap and label centred together.
    const juce::Rectangle<float> boxArea (w - boxWidth + 0.5f, 4.5f, boxWidth - 1.0f, 23.0f);
    g.setColour (hover == box ? t.panel : t.button);
    g.fillRoundedRectangle (boxArea, boxCorner);
    g.setColour (t.line);
    g.drawRoundedRectangle (boxArea, boxCorner, 1.0f);

    const float tw = QuillmoxEditor::spacedWidth (label, "DRAG WAV", tracking);
    // 46 is half of boxWidth, so b is the left edge that centres the group. With w = 800 and a
    // label 61 wide, 708 + 46 - 80 / 2 = 714; the label then ends at 714 + 19 + 61 = 794, leaving
    // 6 pixels on either side.
    const float b = std::round (w - boxWidth + 46.0f - (tw + iconLabelGap) / 2.0f);
    g.setColour (t.inkSoft);
    g.strokePath (dragIcon(), juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                  juce::AffineTransform::translation (b, 10.0f));
    QuillmoxEditor::drawSpaced (g, label, "DRAG WAV", b + iconLabelGap, labelBaseline, tracking);
}

//==============================================================================
void BonePile::updateHover (juce::Point<float> p)
{
    const int now = hitTestAt (p);
    if (now != hover)
    {
        hover = now;
        repaint();
    }
    // Cursor and tooltip are set even when hover stays the same, because the pile or KEEP can
    // change while the pointer rests on one cell.
    setMouseCursor (hover == nothing ? juce::MouseCursor::NormalCursor
                    : hover == box   ? juce::MouseCursor::DraggingHandCursor
                                     : juce::MouseCursor::PointingHandCursor);
    setTooltip (tooltipFor (hover));
}

void BonePile::mouseMove (const juce::MouseEvent& e)
{
    updateHover (e.position);
}

void BonePile::mouseExit (const juce::MouseEvent&)
{
    hover = nothing;
    repaint();
}

void BonePile::mouseDown (const juce::MouseEvent& e)
{
    // Kept for the whole gesture, so a drag carries the bone it began on, not the one the pointer
    // has reached since.
    pressed = hitTestAt (e.position);
    dragStarted = false;
}

void BonePile::mouseDrag (const juce::MouseEvent& e)
{
    if (dragStarted || pressed == nothing || e.getDistanceFromDragStart() < dragThreshold || e.mods.isPopupMenu())
        return;
    // Set before startDrag(), so later moves start no second drag and mouseUp ignores the release,
    // even if the render gave no file.
    dragStarted = true;
    startDrag();
}

void BonePile::mouseUp (const juce::MouseEvent& e)
{
    if (dragStarted || editor == nullptr)
        return;

    const int a = hitTestAt (e.position);
    // A click counts only when press and release name the same cell. The box and nothing are
    // negative, so a plain click on them ends here.
    if (a != pressed || pressed < 0 || a >= (int) editor->processor.pile.size())
        return;

    if (e.mods.isPopupMenu())
        toggleStar (a);
    else if (editor->processor.isCurrentPattern (a) && editor->processor.keepOn())
        letGo();
    else
        bringBack (a);
    repaintEditor();
}

//==============================================================================
std::vector<int> BonePile::playingSteps() const
{
    return editor->processor.shuffler.stepWords();
}

void BonePile::startDrag()
{
    if (editor == nullptr)
        return;
    auto& p = editor->processor;
    const int n = (int) p.pile.size();

    std::vector<int> steps;
    int bone = 0;
    if (pressed >= 0 && pressed < n)
    {
        steps = p.pile[(size_t) pressed].steps;
        bone = p.pile[(size_t) pressed].id;
    }
    else
    {
        // The box, or a cell that left the pile since the press: the pattern playing
        // now, named after the bone that holds it.
        steps = playingSteps();
        // The loop has no early exit, so the last of several matching bones gives the number; with
        // no match it stays 0.
        if (pressed == box)
            for (int i = 0; i < n; ++i)
                if (p.isCurrentPattern (i))
                    bone = p.pile[(size_t) i].id;
    }

    const auto path = p.renderPattern (steps, bone);
    if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
        ExternalDrag::start (juce::File (path), this);
}

void BonePile::toggleStar (int index)
{
    auto& p = editor->processor;
    auto& bone = p.pile[(size_t) index];
    // The text is chosen from the old state, so this has to come before the flip.
    QuillmoxProcessor::move ("Bone " + juce::String (bone.id) + (bone.starred ? " unstarred" : " starred"));
    bone.starred = ! bone.starred;
    ++p.pileVersion;
}

void BonePile::letGo()
{
    auto& p = editor->processor;
    p.keepPileEdits();
    // getValue() is normalised to 0..1, so 0.5 separates off from on, and a KEEP that is already
    // off is not set again.
    if (auto* keep = p.findParameter ("keep"); keep != nullptr && keep->getValue() >= 0.5f)
        p.setPlain ("keep", 0.0f);
    ++p.pileVersion;
}

void BonePile::bringBack (int index)
{
    auto& p = editor->processor;
    const auto bone = p.pile[(size_t) index];   // a copy: keepPileEdits may rewrite the pile

    // Entries come from saved state too: one cut for another slicing (another step
    // count, or a slice the current map does not have) would play slices that are not
    // there, so it leaves the pattern alone.
    int sliceCount = 0;
    {
        // The lock covers only the look at the slice map; just the count leaves this block. No map
        // counts as 0 slices, so a step naming slice 0 or higher is refused.
        const juce::SpinLock::ScopedLockType sl (p.loopLock);
        sliceCount = p.slices != nullptr ? p.slices->size() : 0;
    }
    // Slices count from 0: with 8 of them a step naming slice 7 fits and one naming 8 does not.
    // One such step refuses the whole bone.
    const bool fits = (int) bone.steps.size() == p.shuffler.steps.load()
                      && std::all_of (bone.steps.begin(), bone.steps.end(),
                                      [sliceCount] (int w) { return StepFx::sliceOfPacked (w) < sliceCount; });
    if (! fits)
    {
        // The refusal comes before the first write, so this method leaves pile, KEEP and pattern
        // as they were.
        QuillmoxProcessor::move ("Bone " + juce::String (bone.id) + " not brought back (cut for other slices)");
        return;
    }

    const int fills = (int) bone.fills.size();
    QuillmoxProcessor::move ("Bone " + juce::String (bone.id) + " brought back (held"
                             + (fills > 0 ? ", its " + juce::String (fills) + " fills" : juce::String()) + ")");

    p.keepPileEdits();
    p.setKeep (true);

    const int n = std::min ((int) bone.steps.size(), Shuffler::maxSteps);
    for (int i = 0; i < n; ++i)
    {
        // Each packed word holds a slice and an effect word. They are split here and stored under
        // the same step index, which keeps the two arrays paired.
        p.shuffler.pattern[0][i].exchange (StepFx::sliceOfPacked (bone.steps[(size_t) i]));
        p.shuffler.stepFx[i].exchange (StepFx::wordOfPacked (bone.steps[(size_t) i]));
    }
    p.currentBone = bone.id;
    p.holdFills (bone.fills, p.shuffler.rollCount.load());

    // The counters move last, once steps, bone number and fills are in place; pileVersion is the
    // one refresh() watches.
    ++p.pileVersion;
    p.patternVersion.fetch_add (1);
}

void BonePile::repaintEditor()
{
    repaint();
    if (editor != nullptr)
        editor->repaint();
}
