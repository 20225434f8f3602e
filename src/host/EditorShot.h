#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// quillmox-host's --editor-shot: a plug-in's editor opened in a real top-level window,
// left to run for a while with the message loop going (its timers tick, a loaded
// plug-in's own view attaches and paints), then the window's picture saved as a PNG.
class EditorShot
{
public:
    static constexpr int runMs = 1000;
    // A picture of one colour is an editor that has not painted yet: it gets more time,
    // in steps of this, up to the limit.
    static constexpr int retryMs = 100;
    static constexpr int giveUpMs = 10000;

    // True with the file written and a line saying so; false with a one-line error. Runs
    // the message loop of this thread and ends it, so it is the last thing a program does
    // with that loop.
    static bool take (juce::AudioProcessor& processor, const juce::File& png, juce::String& said, juce::String& error);

    // The picture of a top-level component as the screen shows it (views embedded in it
    // included), or as it paints itself where the screen cannot be read.
    static juce::Image pictureOf (juce::Component& window);

    // True when every pixel has the colour of the first.
    static bool isOneColour (const juce::Image& image);
};
