#pragma once

#include "processor/Capture.h"

#include <juce_core/juce_core.h>

// What finishing a recording does to a grabbed window before it becomes the loop: the
// shift that lines its hits up with the song's 1/16 grid, the check of the shifted
// audio, the capture file's name and the saved level. Message thread; no processor state.
namespace CaptureTake
{
    // Samples to take the window later by (0 = leave it) so that its hits sit on the grid;
    // never earlier audio, never past the margin, never onto a grid step farther from the
    // hits than their own. Worked out at the window's own sample rate.
    int lineUpShift (const Capture::Result& result);

    // Hits at SENS 50 that sound like a kick, snare or hat.
    int drumHits (const juce::AudioBuffer<float>& audio, double sampleRate);

    // "Capture " + the time + " " + the tempo + " BPM.wav" in the folder, numbered when taken.
    juce::File newFile (const juce::File& folder, const juce::Time& when, double bpm);

    // 20 log10 of the largest absolute sample, -120 when silent or quieter.
    double levelDb (const juce::AudioBuffer<float>& audio);
}
