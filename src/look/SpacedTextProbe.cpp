/*
 * Keeps a pointer to the one live probe, through which the static record call reaches that probe's
 * list; without a probe, records are dropped.
 */
#include "look/SpacedTextProbe.h"

namespace
{
    SpacedTextProbe* current = nullptr;
}

SpacedTextProbe::SpacedTextProbe()
{
    jassert (current == nullptr);
    current = this;
}

SpacedTextProbe::~SpacedTextProbe()
{
    if (current == this)
        current = nullptr;
}

juce::StringArray SpacedTextProbe::texts() const
{
    juce::StringArray s;
    for (const auto& d : records)
        s.add (d.text);
    return s;
}

// The pointer refers into records, so a later record or clear can invalidate it.
const SpacedTextProbe::Drawn* SpacedTextProbe::find (const juce::String& text) const
{
    for (const auto& d : records)
        if (d.text == text)
            return &d;
    return nullptr;
}

bool SpacedTextProbe::active()
{
    return current != nullptr;
}

void SpacedTextProbe::record (Drawn d)
{
    if (current != nullptr)
        current->records.push_back (std::move (d));
}
