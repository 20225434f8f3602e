#pragma once
#include <juce_core/juce_core.h>

// The test program points HOME and the XDG folders at a fresh temporary folder
// before any test runs, so nothing a test does reaches the user's own files.
namespace TestHome
{
    // The temporary home folder of this test run.
    juce::File folder();
}
