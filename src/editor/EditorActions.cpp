// What the full editor's header buttons do beyond stepping and switching: the die that
// picks a random loop.
#include "editor/PluginEditor.h"

#include "loops/Loops.h"
#include "loops/StarterLoops.h"
#include "processor/PluginProcessor.h"

namespace
{
    constexpr int dieFaces = 6;
    constexpr int dieTries = 8;
}

juce::Random& QuillmoxEditor::dieRandom()
{
    thread_local juce::Random random = []
    {
        juce::Random r;
        r.setSeedRandomly();
        return r;
    }();
    return random;
}

void QuillmoxEditor::randomLoop()
{
    auto& random = dieRandom();

    // The die turns and shows a new face, never the one it showed.
    randomButton.pressTime = juce::Time::getMillisecondCounterHiRes();
    int f = randomButton.face;
    while (f == randomButton.face)
        f = 1 + random.nextInt (dieFaces);
    randomButton.face = f;
    randomButton.startTimer (PwButton::animationTickMs);
    randomButton.repaint();

    QuillmoxProcessor::move ("Dice: a random loop");

    std::shared_ptr<const LoopData> current;
    {
        const juce::SpinLock::ScopedLockType sl (processor.loopLock);
        current = processor.loop;
    }

    if (current != nullptr && current->index < 0)
    {
        // A file loop draws from its own sounds, never itself; files that do not load
        // are dropped and another is drawn.
        auto list = processor.soundList();
        const juce::File own (juce::File::isAbsolutePath (current->file) ? current->file : juce::String());
        for (int i = 0; i < list.size(); ++i)
        {
            if (Loops::sameFile (list.getReference (i), own))
            {
                list.remove (i);
                break;
            }
        }

        for (int tries = 0; tries < dieTries && ! list.isEmpty(); ++tries)
        {
            const int k = random.nextInt (list.size());
            if (processor.loadFile (list.getReference (k)))
                break;
            list.remove (k);
        }
    }
    else
    {
        // A starter loop, or none: another starter loop. With a single one there is
        // nothing else to draw, and it plays again.
        const int n = StarterLoops::count();
        const int cur = current != nullptr ? current->index : 0;
        processor.loadStarter (n > 1 ? (cur + 1 + random.nextInt (n - 1)) % n : 0);
    }

    loopChanged();
}
