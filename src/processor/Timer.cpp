// The processor's housekeeping on the message thread, every 33 ms.
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
    constexpr juce::uint32 restMs = 400;   // a move is logged once it has rested this long
    constexpr float sensStep = 0.25f;      // SENS moves smaller than this keep the slices
    constexpr float chaosStep = 0.0005f;   // CHAOS moves smaller than this keep the pattern
    constexpr int nameLength = 40;
}

void QuillmoxProcessor::timerCallback()
{
    const juce::ScopedLock sl (messageThreadWork);
    const auto now = nowMs();
    logDueMoves (now);
    logParameterChanges (now);
    loading = false;

    if (advanced != advancedLogged)
    {
        advancedLogged = advanced;
        move (advanced ? "ADVANCED view" : "Simple view");
    }

    // Every new roll goes on the pile, with the fills the audio thread heard.
    fileRoll();
    noteFills();

    // THRU and CAPTURE: a grab's result becomes the loop, a grab that does not come back
    // is given up, and the bar counter decides when a recording's bars are complete.
    finishGrab();
    checkGrabTimeout();
    liteTimer();

    logChangedStates();
    freeRetired();
    resliceOrRollOnChanges();
}

// Every entry that has rested long enough, in key order.
void QuillmoxProcessor::logDueMoves (juce::uint32 now)
{
    for (auto it = pendingMoves.begin(); it != pendingMoves.end();)
    {
        if ((juce::uint32) (now - it->second.time) > restMs)
        {
            move (it->second.text);
            it = pendingMoves.erase (it);
        }
        else
        {
            ++it;
        }
    }
}

// A value is logged once it has rested, from the text logged before to the text it
// rested on, so a drag logs one line and a move that came back logs none. First sight
// and state loads are taken over silently.
void QuillmoxProcessor::logParameterChanges (juce::uint32 now)
{
    auto visit = [this, now] (juce::AudioProcessor& owner)
    {
        for (auto* p : owner.getParameters())
        {
            auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
            if (withId == nullptr || withId->getParameterID().isEmpty())
                continue;

            const auto text = p->getCurrentValueAsText();
            auto& seen = seenParams[withId->getParameterID()];
            if (loading || seen.logged.isEmpty())
            {
                seen.logged = seen.pending = text;
                seen.time = now;
            }
            else if (text != seen.pending)
            {
                seen.pending = text;
                seen.time = now;
            }
            else if (text != seen.logged && (juce::uint32) (now - seen.time) > restMs)
            {
                move (p->getName (nameLength) + ": " + seen.logged + " -> " + text);
                seen.logged = text;
            }
        }
    };

    visit (*this);
    if (hiddenSet != nullptr)
        visit (*hiddenSet);
}

// What the audio thread and the editors changed since the last tick, each logged once.
void QuillmoxProcessor::logChangedStates()
{
    if (nanSeen.load() && ! nanLogged.exchange (true))
        Log::write ("Sound was not a number (NaN) - that block was made silent and the loop started clean");

    if (shownMessage != shownLogged)
    {
        shownLogged = shownMessage;
        if (shownMessage.isNotEmpty())
            Log::write ("Shown: " + shownMessage);
    }

    if (const bool plays = playing.load(); plays != playingLogged)
    {
        playingLogged = plays;
        Log::write (plays ? Log::fmt ("Song plays (beat %.2f, %.2f BPM)", published.songBeat.load(), published.songBpm.load())
                          : juce::String ("Song stopped"));
    }

    if (const bool on = preview.load(); on != previewLogged)
    {
        previewLogged = on;
        Log::write (on ? "Play button on" : "Play button off");
    }

    if (const bool withTrack = mixWithTrack.load(); withTrack != mixWithLogged.load())
    {
        mixWithLogged.exchange (withTrack);
        if (! mixWithPinned.load())
            Log::write (withTrack ? "Audio comes in on the track: MIX blends WITH TRACK" : "MIX blends WITH LOOP");
    }

    if (const bool on = thru.load(); on != thruLogged)
    {
        thruLogged = on;
        Log::write (on ? "THRU on" : "THRU off");
    }
}

// The only place replaced loops and maps are let go of, so the audio thread never frees
// loop memory. Under the lock, as the publishing code swaps under it too.
void QuillmoxProcessor::freeRetired()
{
    const juce::SpinLock::ScopedLockType sl (loopLock);
    retired.freeUnused();
}

// What shapes the pattern changed: CUT or SENS cut the loop anew, CHAOS, GROOVE, the
// effect switches and KEEP switched off roll afresh (rollNow does nothing under KEEP).
void QuillmoxProcessor::resliceOrRollOnChanges()
{
    if (cutIndex() != slicesCut || std::abs (raw ("sens")->load() - sensSeen) > sensStep)
        rebuildSlices ({});

    // CHAOS is remembered only when it moved far enough, so slow automation still rolls.
    if (const float c = chaos01(); std::abs (c - chaosSeen) > chaosStep)
    {
        chaosSeen = c;
        rollNow();
    }

    const bool keep = keepOn();
    if (keepSeen && ! keep)
    {
        keepSeen = false;
        rollNow();
    }

    if (const bool groove = grooveOn(); groove != grooveSeen)
    {
        grooveSeen = groove;
        rollNow();
    }

    // The first sight after construction only remembers the switches.
    if (const int switches = flavours().mask(); switches != flavoursSeen)
    {
        const bool seenBefore = flavoursSeen >= 0;
        flavoursSeen = switches;
        if (seenBefore)
            rollNow();
    }

    keepSeen = keep;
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
