// quillmox-host: renders QUILLMOX offline, driven as a DAW would drive it.
#include "host/HostTool.h"
#include "platform/VirtualDisplay.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char* argv[])
{
    // Before the framework meets the display: a bare one lacks atoms its windows need.
    VirtualDisplay::prepareWindowAtoms();
    const juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto outcome = HostTool::run (args);
    std::cout << outcome.out;
    std::cerr << outcome.err;
    return outcome.status;
}
