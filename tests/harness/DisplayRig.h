#pragma once

#include "harness/DisplayLoop.h"
#include "harness/FullEditorRig.h"
#include "harness/Pixels.h"
#include "harness/SyntheticMouse.h"
#include "loops/SliceMap.h"

// The full editor on a small synthesised loop of eight one-beat slices, with its loop
// display driven by made-up mouse events and read back through the processor.
struct DisplayRig
{
    explicit DisplayRig (bool advanced = true, int beats = 8, int cut = 3, float quiet = 0.04f)
    {
        rig.processor.advanced = advanced;
        rig.processor.setPlain ("cut", (float) cut);   // 3: one slice a beat
        rig.processor.setLoop (DisplayLoop::make (beats, quiet), {});
        rig.open();
        plainPattern();
    }

    LoopDisplay& display() { return rig.editor->display; }
    QuillmoxProcessor& processor() { return rig.processor; }
    Shuffler& shuffler() { return rig.processor.shuffler; }

    std::shared_ptr<const LoopData> loop()
    {
        const juce::SpinLock::ScopedLockType sl (rig.processor.loopLock);
        return rig.processor.loop;
    }
    std::shared_ptr<const SliceMap> slices()
    {
        const juce::SpinLock::ScopedLockType sl (rig.processor.loopLock);
        return rig.processor.slices;
    }

    // Every step plays its own slice, with no effects, locks or skips.
    void plainPattern()
    {
        auto& s = shuffler();
        for (int i = 0; i < Shuffler::maxSteps; ++i)
        {
            s.pattern[0][i] = i;
            s.stepFx[i] = 0;
            s.locked[i] = 0;
            s.muted[i] = 0;
        }
    }

    float sliceCentre (int slice) { return display().beatX (slice + 0.5); }

    SyntheticMouse::Press at (juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        return { p, p, mods, 1, false };
    }

    void down (juce::Point<float> p, juce::ModifierKeys mods = {}, int clicks = 1)
    {
        display().mouseDown (SyntheticMouse::event (display(), { p, p, mods, clicks, false }));
        from = p;
    }
    // dragged: whether the framework counts the press as dragged by now.
    void move (juce::Point<float> p, bool dragged, juce::ModifierKeys mods = {})
    {
        display().mouseDrag (SyntheticMouse::event (display(), { p, from, mods, 1, dragged }));
    }
    void up (juce::Point<float> p, bool dragged, juce::ModifierKeys mods = {}, int clicks = 1)
    {
        display().mouseUp (SyntheticMouse::event (display(), { p, from, mods, clicks, dragged }));
    }
    void hover (juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        display().mouseMove (SyntheticMouse::event (display(), { p, p, mods, 1, false }));
    }
    void click (juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        down (p, mods);
        up (p, false, mods);
    }
    // Both presses and releases reach the handlers, then the double click.
    void doubleClick (juce::Point<float> p)
    {
        click (p);
        down (p, {}, 2);
        up (p, false, {}, 2);
        display().mouseDoubleClick (SyntheticMouse::event (display(), { p, p, {}, 2, false }));
    }
    // A drag the framework reports as one from the first move on.
    void drag (juce::Point<float> a, std::initializer_list<juce::Point<float>> path, juce::ModifierKeys mods = {})
    {
        down (a, mods);
        auto last = a;
        for (auto p : path)
        {
            move (p, true, mods);
            last = p;
        }
        up (last, true, mods);
    }

    static inline const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };
    static inline const juce::ModifierKeys shift { juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier };
    static inline const juce::ModifierKeys alt { juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier };
    static inline const juce::ModifierKeys command { juce::ModifierKeys::commandModifier | juce::ModifierKeys::leftButtonModifier };

    // The display alone, as the editor paints it, on the canvas colour.
    juce::Image paint()
    {
        return Pixels::of (display(), QuillmoxEditor::themeFor (rig.editor.get()).background);
    }

    FullEditorRig rig;
    juce::Point<float> from;
};
