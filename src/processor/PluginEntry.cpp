// The entry point each plug-in binary exports; the edition is fixed per plug-in.
#include "processor/PluginProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuillmoxProcessor (QUILLMOX_EDITION_LITE != 0);
}
