/*
 * Supplies a numbered list of drum loops: the audio files of one folder, drum and break names
 * first, or one-bar patterns synthesised here when the folder holds none. The folder is listed
 * afresh on each request, so a number keeps its meaning only while the folder's contents stay the
 * same. For a synthesised bar, the pattern places hits, each hit adds its voice sample by sample
 * to a stereo buffer, and the sum is then levelled and analysed. Voices are written for one fixed
 * sample rate, and noise comes from a seed set by the pattern number, so a bar renders the same
 * way each time.
 */
#include "loops/StarterLoops.h"

#include "loops/Loops.h"
#include "platform/Folders.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
    constexpr double rate = 48000.0;
    constexpr double twoPi = 6.283185307179586476925286766559;

    // The tempo sets both the bar's length and the spacing of its sixteenths.
    struct Definition
    {
        const char* name;
        const char* genre;
        double bpm;
    };

    constexpr Definition defs[StarterLoops::synthesisedCount] = {
        { "Dusty Funk Break", "Breaks", 96.0 },
        { "Boom Bap Kit", "Hip-hop", 90.0 },
        { "Techno Rumble", "Techno", 128.0 },
        { "Jungle Roller", "DnB", 172.0 },
        { "Trap Hat Run", "Trap", 140.0 },
        { "Garage Shuffle", "UKG", 132.0 },
    };

    // xorshift32; each step gives a noise value in [-1, 1).
    class Rng
    {
    public:
        // A zero state would stay zero through the shifts and give constant output, so it is
        // replaced by 1.
        explicit Rng (std::uint32_t seed) : x (seed != 0 ? seed : 1u) {}

        float next()
        {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            // The low 24 bits fit a float exactly: 0 maps to -1 and 0xFFFFFF to just under 1.
            return (float) (x & 0xFFFFFFu) * (1.0f / 8388608.0f) - 1.0f;
        }

    private:
        std::uint32_t x;
    };

    enum class Drum { kick, snare, ghost, hat, openHat, clap, rim };

    // Lengths are in samples at 48000 Hz, so 28800 is 0.6 s. The voice stops there whatever its
    // envelope has left. A new drum needs a case here as well as in voiceValue, or its length is 0
    // and it stays silent.
    int voiceLength (Drum drum)
    {
        switch (drum)
        {
            case Drum::kick: return 28800;
            case Drum::snare: return 14400;
            case Drum::ghost: return 5760;
            case Drum::hat: return 5760;
            case Drum::openHat: return 16800;
            case Drum::clap: return 14400;
            case Drum::rim: return 5760;
        }
        return 0;
    }

    // Memory of a single hit, started fresh in addDrum so that hits do not affect one another's
    // filters or phase.
    struct VoiceState
    {
        double phase = 0.0;
        float y = 0.0f;
        float previousNoise = 0.0f;
    };

    // Mixes a 190 Hz tone that fades quickly with noise that lasts longer. Taking the difference
    // from the previous noise value removes the lows, and the one-pole step then softens the top.
    double snareValue (VoiceState& s, double t, float noise)
    {
        s.phase += twoPi * 190.0 / rate;
        s.y += 0.45f * (noise - s.previousNoise - s.y);
        return 0.55 * std::sin (s.phase) * std::exp (-t / 0.06) + 0.7 * s.y * std::exp (-t / 0.13);
    }

    // The difference thins out the lows and the negative feedback lifts the top further; decay is
    // the only thing that separates the closed hat from the open one.
    double hatValue (VoiceState& s, double t, float noise, double decay)
    {
        s.y = (noise - s.previousNoise) - 0.2f * s.y;
        return 0.35 * s.y * std::exp (-t / decay);
    }

    double voiceValue (Drum drum, VoiceState& s, double t, float noise)
    {
        switch (drum)
        {
            case Drum::kick:
            {
                // The pitch falls from 166 Hz towards 46 Hz and is near 90 Hz after 30 ms. Adding
                // to a running phase keeps the sine continuous while its frequency changes.
                s.phase += twoPi * (46.0 + 120.0 * std::exp (-t / 0.03)) / rate;
                double w = std::exp (-t / 0.26) * std::sin (s.phase);
                // A noise click fades out over the first 3 ms to mark the attack.
                if (t < 0.003)
                    w += (1.0 - t / 0.003) * 0.4 * noise;
                // The tanh thickens the body and holds the value within -1 to 1.
                return std::tanh (1.6 * w);
            }
            case Drum::snare: return snareValue (s, t, noise);
            case Drum::ghost: return snareValue (s, t, noise) * 0.35;
            case Drum::hat: return hatValue (s, t, noise, 0.03);
            case Drum::openHat: return hatValue (s, t, noise, 0.16);
            case Drum::clap:
            {
                s.y += 0.35f * (noise - s.previousNoise - s.y);
                // Three short bursts at 0, 11 and 22 ms ride on a longer tail. Each burst has
                // fallen to about 5% when its 9 ms window closes, so the cut leaves only a small
                // step.
                double env = 0.6 * std::exp (-t / 0.15);
                if (t < 0.009)
                    env += std::exp (-t / 0.003);
                if (t >= 0.011 && t < 0.020)
                    env += std::exp (-(t - 0.011) / 0.003);
                if (t >= 0.022 && t < 0.031)
                    env += std::exp (-(t - 0.022) / 0.003);
                return s.y * env;
            }
            case Drum::rim:
                // The phase is left unwrapped because the second partial, at 0.47 of it or 822.5
                // Hz, would jump if it were folded back at a full turn.
                s.phase += twoPi * 1750.0 / rate;
                return 0.5 * (std::sin (s.phase) + 0.6 * std::sin (0.47 * s.phase)) * std::exp (-t / 0.018);
        }
        return 0.0;
    }

    // Adds one hit; a hit past the bar's end is cut there and never wraps.
    void addDrum (juce::AudioBuffer<float>& out, Drum drum, double time, float gain, float pan, Rng& rng)
    {
        const int length = out.getNumSamples();
        const auto start = (juce::int64) std::lround (time * rate);
        if (start < 0 || start >= length)
            return;

        const int count = (int) std::min<juce::int64> (voiceLength (drum), length - start);
        // Equal-power panning: the squares of the two gains add up to gain squared. At pan 0 both
        // sides get about 0.71 of the gain, at 0.3 about 0.59 and 0.81. pan must stay within -1 to
        // 1 or a root turns negative.
        const float left = gain * std::sqrt ((1.0f - pan) * 0.5f);
        const float right = gain * std::sqrt ((1.0f + pan) * 0.5f);
        auto* l = out.getWritePointer (0) + start;
        auto* r = out.getWritePointer (1) + start;

        VoiceState state;
        for (int j = 0; j < count; ++j)
        {
            const double t = j / rate;
            // A value is drawn for each sample even by drums that ignore it, so adding a hit to a
            // pattern changes the noise of the hits added after it.
            const float noise = rng.next();
            const auto v = (float) voiceValue (drum, state, t, noise);
            // This must follow voiceValue, which needs the value from the sample before; set
            // earlier, the difference would be 0.
            state.previousNoise = noise;
            l[j] += v * left;
            r[j] += v * right;
        }
    }

    // Positions count sixteenths from the bar's start, and a fraction plays late: at 96 BPM a
    // sixteenth is 156.25 ms, so 3.12 falls 18.75 ms after the fourth one. An unknown k adds
    // nothing.
    void addPattern (int k, juce::AudioBuffer<float>& out, double sixteenth, Rng& rng)
    {
        const auto hit = [&] (Drum d, double position, float gain, float pan)
        {
            addDrum (out, d, position * sixteenth, gain, pan, rng);
        };

        switch (k)
        {
            case 0:
                for (double p : { 0.0, 3.12, 10.0 }) hit (Drum::kick, p, 0.9f, 0.0f);
                for (double p : { 4.0, 12.0 }) hit (Drum::snare, p, 0.9f, 0.0f);
                for (double p : { 7.12, 9.12, 15.12 }) hit (Drum::ghost, p, 1.0f, 0.0f);
                // Hats on the beat are louder than those between beats.
                for (int m = 0; m <= 14; m += 2) hit (Drum::hat, m, m % 4 == 0 ? 0.9f : 0.6f, 0.3f);
                hit (Drum::openHat, 14.0, 0.6f, 0.3f);
                break;
            case 1:
                for (double p : { 0.0, 7.18, 10.0 }) hit (Drum::kick, p, 0.95f, 0.0f);
                for (double p : { 4.0, 12.0 }) hit (Drum::snare, p, 1.0f, 0.0f);
                for (int m = 0; m <= 14; m += 2) hit (Drum::hat, m, 0.7f, -0.2f);
                hit (Drum::rim, 15.18, 0.5f, 0.0f);
                break;
            case 2:
                for (double p : { 0.0, 4.0, 8.0, 12.0 }) hit (Drum::kick, p, 1.0f, 0.0f);
                for (double p : { 2.0, 6.0, 10.0, 14.0 }) hit (Drum::openHat, p, 0.7f, 0.25f);
                for (double p : { 4.0, 12.0 }) hit (Drum::clap, p, 0.7f, 0.0f);
                for (int m = 1; m <= 15; m += 2) hit (Drum::hat, m, 0.35f, -0.3f);
                break;
            case 3:
                for (double p : { 0.0, 10.0 }) hit (Drum::kick, p, 0.9f, 0.0f);
                for (double p : { 4.0, 12.0 }) hit (Drum::snare, p, 1.0f, 0.0f);
                for (double p : { 7.0, 9.0, 14.0, 15.0 }) hit (Drum::ghost, p, 1.2f, 0.0f);
                for (int m = 0; m <= 15; ++m) hit (Drum::hat, m, m % 2 == 0 ? 0.55f : 0.35f, 0.2f);
                break;
            case 4:
                for (double p : { 0.0, 6.0, 11.0 }) hit (Drum::kick, p, 1.0f, 0.0f);
                hit (Drum::clap, 8.0, 0.9f, 0.0f);
                for (int m = 0; m <= 15; ++m)
                {
                    // Steps 12 and 13 are split into four hits each, a run of eight; otherwise
                    // even steps and step 15 get a single hat.
                    if (m == 12 || m == 13)
                        for (double q : { 0.0, 0.25, 0.5, 0.75 }) hit (Drum::hat, m + q, 0.45f, 0.2f);
                    else if (m % 2 == 0 || m >= 14)
                        hit (Drum::hat, m, 0.6f, 0.2f);
                }
                break;
            case 5:
                for (double p : { 0.0, 7.3, 10.0 }) hit (Drum::kick, p, 0.95f, 0.0f);
                for (double p : { 4.0, 12.0 }) hit (Drum::snare, p, 0.9f, 0.0f);
                for (double p : { 3.3, 11.3 }) hit (Drum::rim, p, 0.6f, 0.0f);
                for (int m = 0; m <= 15; ++m)
                {
                    if (m % 2 == 0)
                        hit (Drum::hat, m, 0.3f, -0.25f);
                    else
                        hit (Drum::hat, m + 0.3, 0.5f, -0.25f);
                }
                break;
            default:
                break;
        }
    }

    // One bar of definition k, rendered and analysed like a loaded file.
    std::shared_ptr<LoopData> synthesise (int k)
    {
        // k is not checked here, so callers must bring it into the range of defs first.
        const auto& def = defs[k];
        // Four beats in samples: at 96 BPM that is 2.5 s or 120000 samples.
        const int length = (int) std::lround (4.0 * 60.0 / def.bpm * rate);

        auto loop = std::make_shared<LoopData>();
        loop->name = def.name;
        loop->tag = def.genre;
        loop->index = k;
        loop->sampleRate = rate;
        loop->beats = loop->foundBeats = 4;
        loop->bpm = 0.0;
        loop->audio.setSize (2, length);
        loop->audio.clear();

        // k + 1 keeps the first pattern's seed from being 0.
        Rng rng ((std::uint32_t) (k + 1) * 0x9E3779B1u);
        addPattern (k, loop->audio, (60.0 / def.bpm) * 0.25, rng);

        // One peak for both channels preserves the stereo balance. The loudest sample ends at tanh
        // (1.2) * 0.75, about 0.63, and one at half the peak at about 0.40, so quieter parts gain
        // on the loud ones. A silent bar is left alone to avoid dividing by 0.
        const float peak = std::max (loop->audio.getMagnitude (0, 0, length), loop->audio.getMagnitude (1, 0, length));
        if (peak > 0.0f)
            for (int c = 0; c < 2; ++c)
            {
                auto* x = loop->audio.getWritePointer (c);
                for (int j = 0; j < length; ++j)
                    x[j] = std::tanh (1.2f * x[j] / peak) * 0.75f;
            }

        loop->analyse();
        loop->keepAsFull();
        return loop;
    }

    // The remainder keeps the sign of i, hence the second step: for i = -1 and n = 6 it is -1,
    // then 5. n must be above 0.
    int wrap (int i, int n)
    {
        return ((i % n) + n) % n;
    }
}

juce::File StarterLoops::folder()
{
    if (folderForTests.getFullPathName().isNotEmpty())
        return folderForTests;
    return Folders::systemMakerData().getChildFile ("QUILLMOX").getChildFile ("Starter Loops");
}

juce::Array<juce::File> StarterLoops::files()
{
    // Sorts by group first and by name inside a group, so "Zoo Drum.wav" comes before "Bass.wav".
    // Only the file's own name decides the group, not its folder's.
    struct Order
    {
        static int rank (const juce::File& f)
        {
            const auto name = f.getFileName();
            if (name.startsWithIgnoreCase ("Breakbeat Drums"))
                return -1;
            if (name.containsIgnoreCase ("drum") || name.containsIgnoreCase ("break"))
                return 0;
            return 1;
        }

        bool operator() (const juce::File& a, const juce::File& b) const
        {
            const int ra = rank (a), rb = rank (b);
            if (ra != rb)
                return ra < rb;
            const int byName = Loops::compareNames (a.getFileName(), b.getFileName());
            if (byName != 0)
                return byName < 0;
            // The same name in two sub-folders: the path decides, so the order is stable.
            return a.getFullPathName().compare (b.getFullPathName()) < 0;
        }
    };

    // The sort replaces the folder-by-folder order, and the numbering used by fileName and make
    // rests on it.
    auto list = Loops::folderSounds (folder());
    if (list.size() > 1)
        std::sort (list.begin(), list.end(), Order {});
    return list;
}

// The result is never 0, since the synthesised patterns take over when there are no files.
int StarterLoops::count()
{
    const int n = files().size();
    return n > 0 ? n : synthesisedCount;
}

// Wraps i just as make does, so both refer to the same file; without files the name is empty.
juce::String StarterLoops::fileName (int i)
{
    const auto list = files();
    if (list.isEmpty())
        return {};
    return list.getReference (wrap (i, list.size())).getFileName();
}

juce::String StarterLoops::cleanName (const juce::String& name)
{
    // The last "bpm" goes, together with the digits and separators before it: "Funk_120bpm_A"
    // becomes "Funk_A". A name that starts with "bpm" or lacks it is only trimmed.
    const int at = name.lastIndexOfIgnoreCase ("bpm");
    if (at <= 0)
        return name.trim();

    int runStart = at;
    while (runStart > 0)
    {
        const auto c = name[runStart - 1];
        if (! ((c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '.' || c == '_'))
            break;
        --runStart;
    }
    return (name.substring (0, runStart) + name.substring (at + 3)).trim();
}

std::shared_ptr<LoopData> StarterLoops::make (int i)
{
    const auto list = files();
    const int n = list.size();
    if (n == 0)
        return synthesise (wrap (i, synthesisedCount));

    const int idx = wrap (i, n);
    const auto& file = list.getReference (idx);
    // The reason for a failed load is dropped, because a synthesised bar takes the file's place.
    juce::String ignored;
    if (auto loop = Loops::loadFile (file, ignored))
    {
        loop->index = idx;
        loop->name = cleanName (file.getFileNameWithoutExtension());
        loop->tag = loop->detectKind().kind == LoopKind::percussion ? "Percussion" : "Drums";
        return loop;
    }

    // An unreadable file is stood in for by a synthesised bar, but keeps its place in
    // the list so that saved state still names this file.
    auto stand = synthesise (idx % synthesisedCount);
    // synthesise stored its pattern number, which is 2 for place 8, so the place in the list is
    // put back.
    stand->index = idx;
    return stand;
}

// Unlike fileName this does not wrap: a number outside the patterns gives an empty string.
juce::String StarterLoops::synthesisedName (int i)
{
    return i >= 0 && i < synthesisedCount ? juce::String (defs[i].name) : juce::String();
}

juce::String StarterLoops::synthesisedGenre (int i)
{
    return i >= 0 && i < synthesisedCount ? juce::String (defs[i].genre) : juce::String();
}
