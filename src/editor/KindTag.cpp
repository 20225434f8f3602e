/*
 * Draws a clickable pill that names the loop's kind and moves it to the other kind on a click. The
 * editor polls refresh, which compares the processor's atomic kind with the last one seen and asks
 * for a repaint on a change; paint then reads the kind afresh and sets both text and tooltip from
 * it. Without a loop, painting and clicking return early.
 */
#include "editor/KindTag.h"

#include "editor/PluginEditor.h"
#include "editor/TagPill.h"
#include "processor/PluginProcessor.h"

namespace
{
    bool haveLoop (QuillmoxProcessor& p)
    {
        // Held just for this test, so the answer describes that moment and pins nothing for the
        // caller.
        const juce::SpinLock::ScopedLockType sl (p.loopLock);
        return p.loop != nullptr;
    }
}

KindTag::KindTag (QuillmoxEditor* e) : editor (e)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setRepaintsOnMouseActivity (true);
}

bool KindTag::refresh()
{
    if (editor == nullptr)
        return false;
    const int kind = (int) editor->processor.loopKind.load();
    if (kind == seenKind)
        return false;
    seenKind = kind;
    repaint();
    return true;
}

void KindTag::paint (juce::Graphics& g)
{
    if (editor == nullptr || ! haveLoop (editor->processor))
        return;

    const bool drums = editor->processor.loopKind.load() == LoopKind::drums;
    setTooltip (drums ? "QUILLMOX heard drums: cuts at every hit, GROOVE keeps kicks and snares in place. "
                        "Click if it's wrong (Drums / Perc)"
                      : "QUILLMOX heard percussion (no kick and snare): cuts at every hit, GROOVE off. "
                        "Click if it's wrong (Drums / Perc)");

    const auto& t = QuillmoxEditor::themeFor (editor);
    const juce::String text (drums ? "Drums" : "Perc");
    TagPill::draw (g, text, ((float) getWidth() - TagPill::width (text)) / 2.0f, (float) getHeight(), t.accent,
                   isMouseOver(), t.panel);
}

void KindTag::mouseUp (const juce::MouseEvent& e)
{
    if (editor == nullptr || ! getLocalBounds().contains (e.getPosition()) || ! haveLoop (editor->processor))
        return;

    auto& p = editor->processor;
    // Kind 0 goes to 1, and 1 wraps back to 0.
    const int next = ((int) p.loopKind.load() + 1) % 2;
    p.setLoopKind ((LoopKind) next);
    editor->repaint();
}
