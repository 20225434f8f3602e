// The processor's housekeeping on the message thread, every 33 ms.
#include "processor/PluginProcessor.h"

void QuillmoxProcessor::timerCallback()
{
    if (! valuesAnnounced)
    {
        valuesAnnounced = true;
        announceValuesToHost();
    }
}

// An LV2 host takes its first picture of the parameters from the bundle's defaults and
// hears of later changes only; the values set while constructing (LITE's start values)
// came before the wrapper listened. Tell it once, on the first tick. The other formats
// read the values when they attach.
void QuillmoxProcessor::announceValuesToHost()
{
    if (wrapperType != wrapperType_LV2)
        return;

    for (auto* p : getParameters())
        p->sendValueChangedMessageToListeners (p->getValue());
}

juce::uint32 QuillmoxProcessor::nowMs() const
{
    return clockForTests ? (juce::uint32) (juce::int64) clockForTests() : juce::Time::getMillisecondCounter();
}

double QuillmoxProcessor::nowMsHiRes() const
{
    return clockForTests ? clockForTests() : juce::Time::getMillisecondCounterHiRes();
}

void QuillmoxProcessor::queueMove (const juce::String& key, const juce::String& text)
{
    pendingMoves[key] = { text, nowMs() };
}
