// THRU and CAPTURE on the message thread: arming, clicking off, cancelling, asking the
// audio thread for bars, the LITE die, the status line, and the bar counter that
// decides when a recording's bars are complete.
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // Tolerances of the bar counter, in beats.
    constexpr double startSlack = 0.25;       // a take may start at a bar line this far into its bar
    constexpr double soundSlack = 0.05;       // sound this close before a bar line began in that bar
    constexpr double cycleSlack = 0.3;        // a host loop counts as heard whole this close to its length
    constexpr double midBarLead = 0.02;       // a mid-bar loop is taken this far past the next bar line
    constexpr double grabSlackMs = 6000.0;    // a grab may take this much longer than its bars

    juce::String barsWord (int n, bool single) { return juce::String (n) + (single ? " bar" : " bars"); }

    double positive (double value, double fallback) { return value > 0.0 && std::isfinite (value) ? value : fallback; }
}

int QuillmoxProcessor::maxRecordBars() const
{
    const double bpm = published.songBpm.load();
    const double seconds = bpm > 0.0 ? 43.0 * bpm : 43.0 * 120.0;
    const double bars = std::floor (seconds / 60.0 / positive (beatsPerBar.load(), 4.0));
    return (int) std::clamp (bars, 1.0, 8.0);
}

void QuillmoxProcessor::rearmRecording()
{
    recEndBeat = -1.0;
    recStartBeat = -1.0;
    recClickedOff = false;
    comeRoundBeat = -1.0;
}

void QuillmoxProcessor::withdrawGrab()
{
    capture.requestBars = 0;
    grabPending = false;
}

// The request's fields go first and its bars last, with a serial of its own between: the
// audio thread takes the bars by exchange, and its answer carries the serial.
void QuillmoxProcessor::askGrab (bool beforeJump, bool waitForBars, int barsBack, int bars)
{
    grabSerial = grabSerial == std::numeric_limits<int>::max() ? 1 : grabSerial + 1;
    capture.beforeJump = beforeJump;
    capture.waitForBars = waitForBars;
    capture.requestBack = barsBack;
    capture.requestSerial = grabSerial;
    capture.requestBars = bars;
    grabPending = true;
    grabAskedMs = nowMsHiRes();
    grabAskedBlock = published.blockCount.load();
}

//==============================================================================
void QuillmoxProcessor::recStart (bool thruMode)
{
    if (lite)
    {
        liteThru = true;
    }
    else
    {
        thru = thruMode;
        capturing = ! thruMode;
        if (thruMode)
            preview = false;
    }

    rearmRecording();
    recWaiting = false;
    recArmedBeat = beatClock.load();
    cycleCountSeen = published.cycleCount.load(); // a loop that came round before arming does not count
    withdrawGrab();

    juce::String text = (lite || thruMode) ? "THRU on: the track" : "CAPTURE on: QUILLMOX plays on";
    text << ", recording from the next bar line";
    if (! lite && captureBars != 0)
        text << " (" << barsWord (captureBars, captureBars == 1) << ")";
    move (text);
}

void QuillmoxProcessor::stopThru()
{
    if (! isRecording() || recClickedOff.load() || grabPending.load())
        return;

    liteTimer();
    if (grabPending.load() || ! isRecording())
        return;

    const double start = recStartBeat.load();
    if (start < 0.0)
    {
        recCancel();
        return;
    }

    const double clock = beatClock.load();
    const double bpb = positive (beatsPerBar.load(), 4.0);
    int bars = 1;
    if (start <= clock)
    {
        const double h = std::floor ((clock - start) / bpb + 0.000001);
        bars = h < 0.0 ? 1 : (int) std::min ((double) maxRecordBars(), h + 1.0);
    }
    recEndBeat = start + bars * bpb;
    recClickedOff = true;
    move ("THRU clicked off: finishing bar " + juce::String (bars));
}

bool QuillmoxProcessor::endRecording()
{
    const bool wasRecording = isRecording();
    liteThru = false;
    thru = false;
    capturing = false;
    rearmRecording();
    recWaiting = false;
    return wasRecording;
}

void QuillmoxProcessor::recCancel()
{
    const bool wasRecording = endRecording();
    withdrawGrab();
    if (wasRecording)
        move (lite ? "THRU off (the dice)" : "Recording stopped (nothing taken)");
}

void QuillmoxProcessor::captureNow (int barsBack, int bars)
{
    if (bars < 1)
        bars = captureBars >= 1 ? captureBars : 4;
    const int n = juce::jlimit (1, 8, bars);
    barsBack = std::max (0, barsBack);

    const bool songPlays = playing.load();
    // While the song plays the request waits until the history holds the bars.
    askGrab (false, songPlays, barsBack, n);

    const double bpm = published.songBpm.load();
    const double tempo = bpm > 0.0 ? bpm : 120.0;
    grabTimeoutMs = ((double) barsBack + n) * positive (beatsPerBar.load(), 4.0) * 60000.0 / tempo + grabSlackMs;

    const juce::String back = barsBack != 0 ? " ending " + juce::String (barsBack) + " bar(s) back" : juce::String();
    Log::write (Log::fmt ("CAPTURE pressed: %d bars%s; song %s at beat %.2f, %.2f BPM; THRU %s; DELAY %.1f ms; %d input channels",
                          n, back.toRawUTF8(), songPlays ? "playing" : "stopped", published.songBeat.load(), bpm,
                          thru.load() ? "on" : "off", (double) raw ("trackdelay")->load(), getTotalNumInputChannels()));
}

void QuillmoxProcessor::liteGrab (int bars, int barsBack, const juce::String& reason)
{
    recWaiting = false;
    const int n = juce::jlimit (1, 8, bars);
    move ((lite || thru.load() ? "THRU: " : "CAPTURE: ") + reason + " - taking " + barsWord (n, bars < 2));
    captureNow (barsBack, n);
}

void QuillmoxProcessor::liteClick()
{
    if (liteThru.load())
    {
        move ("Dice: stop THRU");
        stopThru();
        return;
    }

    std::shared_ptr<const LoopData> current;
    {
        const juce::SpinLock::ScopedLockType sl (loopLock);
        current = loop;
    }
    if (current == nullptr)
    {
        recStart (true);
        move ("Dice: nothing recorded yet - THRU records");
        return;
    }

    liteRandomize (false);
    cyclesSinceRoll = 0;
    std::shared_ptr<const SliceMap> map;
    {
        const juce::SpinLock::ScopedLockType sl (loopLock);
        map = slices;
    }
    const auto seed = nextRollSeed();
    shuffler.roll (chaos01(), seed, map.get(), grooveOn(), flavours());
    ++patternVersion;
}

juce::String QuillmoxProcessor::recStatus() const
{
    if (! isRecording())
        return {};

    const double clock = beatClock.load();
    const double bpb = positive (beatsPerBar.load(), 4.0);
    const double start = recStartBeat.load(), end = recEndBeat.load();

    int bar = 0;
    if (start >= 0.0 && start <= clock)
    {
        const double u = std::floor ((clock - start) / bpb);
        const double most = end > start ? (double) std::lround ((end - start) / bpb) : 8.0;
        bar = u < 0.0 ? 1 : (int) std::min (most, u + 1.0);
    }
    const int of = (lite || captureBars < 1) ? 0 : std::min ({ maxRecordBars(), captureBars, 8 });

    if (grabPending.load() || recClickedOff.load())
        return "FINISHING BAR " + juce::String (std::max (1, bar));
    if (! playing.load())
        return "PLAY THE SONG TO RECORD";
    if (recWaiting.load())
        return "WAITING FOR SOUND";
    if (bar < 1)
        return "RECORDS FROM THE NEXT BAR";
    return "RECORDING BAR " + juce::String (bar) + (of != 0 ? " OF " + juce::String (of) : juce::String());
}

//==============================================================================
// One step of the bar counter. Every step first takes the song's loop and jump counters,
// so what happened while nothing was recorded is never acted on later.
void QuillmoxProcessor::liteTimer()
{
    const int cycles = published.cycleCount.load();
    const int jumps = published.jumpCount.load();
    const bool loopCameRound = cycles != cycleCountSeen;
    const bool songJumped = jumps != jumpCountSeen;
    cycleCountSeen = cycles;
    jumpCountSeen = jumps;

    if (! isRecording() || grabPending.load())
        return;

    // Stopping the song drops a take in progress.
    if (! playing.load())
    {
        rearmRecording();
        recWaiting = false;
        return;
    }

    const bool automatic = lite || captureBars < 1;
    const double clock = beatClock.load();
    const double bpb = positive (beatsPerBar.load(), 4.0);
    const double bpm = published.songBpm.load();
    const double tempo = bpm > 0.0 ? bpm : 120.0;
    const double songEnd = published.songEndBeat.load();
    const double inBar = std::max (0.0, songEnd - std::floor (songEnd / bpb + 0.0001) * bpb);
    const double barClock = clock - inBar;
    const int limit = maxRecordBars();

    if (songJumped)
    {
        comeRoundBeat = -1.0;
        takeBarsBeforeJump (limit, tempo);
        return;
    }

    // A host loop that starts mid-bar is taken at the next bar line.
    if (comeRoundBeat >= 0.0)
    {
        if (clock >= comeRoundBeat)
        {
            comeRoundBeat = -1.0;
            liteGrab (comeRoundBars, 0, "the loop came round");
        }
        return;
    }

    if (loopCameRound && automatic && published.soundEndBeat.load() > recArmedBeat.load())
    {
        const int cycleBars = published.cycleBars.load();
        const double cycleBeat = published.cycleBeat.load();
        if (cycleBars > limit)
        {
            // Too long to take whole: record its first bars from the one just begun.
            recEndBeat = barClock + limit * bpb;
            recStartBeat = barClock;
            recClickedOff = false;
            move ("THRU: the loop is over " + juce::String (limit) + " bars - recording its first " + juce::String (limit));
            return;
        }
        if (cycleBeat - published.playStartBeat.load() >= cycleBars * bpb - cycleSlack)
        {
            // The take is the cycle just heard, ending where it came round.
            const double offset = published.cycleOffset.load();
            if (offset > 0.0)
            {
                comeRoundBars = cycleBars;
                comeRoundBeat = cycleBeat + (bpb - offset) + midBarLead;
                recWaiting = false;
                move ("THRU: the loop came round (it starts mid-bar) - taking it at the next bar line");
                return;
            }
            liteGrab (cycleBars, 0, "the loop came round");
            return;
        }
    }

    // The track comes in delay beats late: sound is judged on the clock of the track.
    const double delay = tempo * (capture.delaySamples.load() / std::max (sampleRate, 1.0)) / 60.0;
    const double trackClock = clock - delay;
    const double soundEnd = published.soundEndBeat.load();
    const double trackSoundEnd = soundEnd - delay;
    const double silence = trackClock - trackSoundEnd;
    const double armedAt = recArmedBeat.load();
    double start = recStartBeat.load();

    if (start < 0.0)
    {
        if (soundEnd <= armedAt || silence >= bpb)
        {
            recWaiting = true;
            return;
        }
        recWaiting = false;

        const double soundStart = published.soundStartBeat.load();
        const bool soundBeganInThisBar = soundStart - delay >= barClock - soundSlack && soundStart > armedAt - soundSlack;
        const bool thisBarCounts = barClock >= published.playStartBeat.load() - startSlack
                                && (inBar < startSlack || soundBeganInThisBar);
        start = thisBarCounts ? barClock : barClock + bpb;
        const int bars = automatic ? limit : std::min ({ limit, captureBars, 8 });
        recEndBeat = start + bars * bpb;
        recStartBeat = start;
        return;
    }

    const double end = recEndBeat.load();

    // The sound stopped: keep the bars that held sound, reaching back to them.
    if (automatic && trackClock >= start && silence >= bpb && inBar > soundSlack && inBar < bpb - startSlack)
    {
        if (trackSoundEnd <= start + soundSlack)
        {
            rearmRecording();
            recWaiting = true;
            return;
        }
        const int bars = std::max (1, (int) std::ceil ((trackSoundEnd - start) / bpb - 0.02));
        const double endAt = start + bars * bpb;
        if (end + 0.01 > endAt)
        {
            liteGrab (bars, std::max (0, (int) std::lround ((barClock - endAt) / bpb)), "the sound stopped");
            return;
        }
    }

    if (clock >= end)
    {
        const juce::String reason = recClickedOff.load() ? "clicked off" : automatic ? "8 bars" : "its bars are done";
        liteGrab ((int) std::lround ((end - start) / bpb), std::max (0, (int) std::lround ((barClock - end) / bpb)), reason);
    }
}

// The song jumped by something that is not whole bars: the whole bars recorded before
// the jump are taken from the state the audio thread saved just before it.
void QuillmoxProcessor::takeBarsBeforeJump (int limit, double tempo)
{
    const double start = recStartBeat.load();
    if (start < 0.0 || recWaiting.load())
    {
        rearmRecording();
        return;
    }

    const double bpb = positive (beatsPerBar.load(), 4.0);
    const double jumpBeat = published.jumpBeat.load();
    const double have = std::floor ((std::min (recEndBeat.load(), jumpBeat) - start) / bpb + 0.001);
    if (have <= 0.0)
    {
        rearmRecording();
        return;
    }

    const int take = (int) std::min ({ (double) limit, have, 8.0 });
    const int back = std::max (0, (int) std::lround ((jumpBeat - published.jumpFromInBar.load() - (start + take * bpb)) / bpb));
    recWaiting = false;
    move ((lite || thru.load() ? "THRU: " : "CAPTURE: ")
          + juce::String ("the song jumped (a cycle that isn't whole bars) - taking the ")
          + barsWord (take, take == 1) + " before it");

    askGrab (true, false, back, take);
    Log::write (Log::fmt ("CAPTURE pressed: %d bars from before the jump (%d bar(s) back); song at beat %.2f, %.2f BPM",
                          take, back, published.songBeat.load(), published.songBpm.load()));
    grabTimeoutMs = bpb * (take + back) * 60000.0 / tempo + grabSlackMs;
}
