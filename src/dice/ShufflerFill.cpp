/*
 * Lays a temporary fill over the pattern by writing sources to bank 1 and words to fillFx, then
 * raising inFill, the flag sourceFor and wordFor use to choose between fill and pattern. Each
 * step's place in the window, p from 0 towards 1, steers the odds, so snares and stutters grow
 * likelier towards the end. All random choices share one generator state, so changing the order of
 * draws changes the fill a seed gives.
 */
#include "dice/Shuffler.h"
#include "dice/StepList.h"
#include "loops/SliceMap.h"

#include <algorithm>
#include <cmath>

void Shuffler::setFill (double start, double end, double barStart, double chaos, std::uint32_t seed,
                        const SliceMap* map, ShufflerFlavours flavours, float fillPitch) noexcept
{
    // Cleared before the early returns, so a call that cannot write a fill still removes the old
    // one.
    for (auto& flag : inFill)
        flag.exchange (0);
    fillTranspose.exchange (std::isfinite (fillPitch) ? std::clamp (fillPitch, -24.0f, 24.0f) : 0.0f);

    const int n = std::clamp (steps.load(), 0, maxSteps);
    if (map == nullptr || n < 2 || (int) map->startBeats.size() < n || (int) map->levels.size() < n)
        return;
    // A loop of no length has no window to fill (and would divide by zero below).
    const double length = map->lengthBeats;
    if (! (length > 0.0) || ! std::isfinite (length))
        return;

    // Bit 0 of the seed is dropped, so 6 and 7 give the same fill. The odd constant then sets that
    // bit, keeping the state from zero, where xorshift would stay stuck.
    std::uint32_t st = (seed & 0xFFFFFFFEu) ^ 0x68E31DA5u;
    const std::function<double()> dice = [&st] { return draw (st); };

    const StepList candidates = StepList::loudSlices (*map, *this, n);
    if (candidates.empty())
        return;

    const auto [kick, snare] = kickAndSnare (*map, candidates.span(), dice);

    // Adding the length first brings -1 in a 4-beat loop to 3.
    const double x = std::fmod (barStart + length, length);
    const auto* first = map->startBeats.data();
    int above = n;
    for (int j = 0; j < n; ++j)
        if (first[j] > x)
        {
            above = j;
            break;
        }
    const int current = std::max (0, above - 1);

    // From 3 to 1 in a 4-beat loop spans 2 beats; equal ends span the whole loop.
    const double span = (start < end ? end : end + length) - start;
    const double intensity = std::pow (std::max (0.0, chaos - 0.05) / 0.95, 1.1);
    const int flavourMask = flavours.mask();

    for (int j = 0; j < n; ++j)
    {
        if (j == current)
            continue;

        // In that window a step at beat 0 has d = -3, wrapped to 1, so p is 0.5.
        double d = first[j] - start;
        if (d < -0.000001)
            d += length;
        if (! (d >= -0.000001 && d < span - 0.000001))
            continue;
        const double p = d / std::max (span, 0.000001);

        // At p = 0.5, r below 0.5 takes the snare, below 0.62 the kick, and otherwise a second
        // draw picks a candidate.
        const double r = draw (st);
        int source = r < 0.3 + 0.4 * p ? snare
                   : r < 0.42 + 0.4 * p ? kick
                   : candidates[(size_t) pick (draw (st), candidates.size())];
        if (source < 0)
            source = candidates[0];

        // The mask belongs to the slice being played, not to the step it lands on.
        const int never = source < maxSteps ? sliceNever[source].load() : 0;
        auto allowed = [&] (int bit) { return (flavourMask & bit) != 0 && (never & bit) == 0; };

        int stutter = 0;
        // A family that is not allowed takes no draw, so switches also shift the later choices.
        if (allowed (FxMask::stutter) && draw (st) < 0.6 * p + 0.15)
            stutter = p > 0.5 ? 2 : 1;

        bool reverse = false;
        if (stutter == 0 && allowed (FxMask::reverse) && p < 0.5)
            reverse = draw (st) < 0.25 * intensity;

        int pan = 0;
        if (allowed (FxMask::pan) && draw (st) < 0.4 * intensity)
        {
            // The pan is 3 to 6 to either side.
            const int m = std::min ((int) (4.0 * draw (st)), 3);
            pan = draw (st) < 0.5 ? -(3 + m) : 3 + m;
        }

        int type = 0;
        if (allowed (FxMask::filter) && draw (st) < 0.25 * intensity)
            type = p > 0.5 ? 2 : 1;

        const bool reverb = allowed (FxMask::reverb) && draw (st) < 0.25 * intensity;
        const bool delay = allowed (FxMask::delay) && p > 0.6 && draw (st) < 0.35 * intensity;

        pattern[1][j].exchange (source);

        // Drawn even when no filter was chosen.
        const int strength = (int) (2.0 * draw (st)) > 0 ? 2 : 1;
        int word = reverse ? StepFx::reverse : 0;
        word = StepFx::withPan (word, std::clamp (pan, -7, 7));
        if (type != 0)
            word = StepFx::withFilter (word, type, strength);
        word = StepFx::withStutter (word, stutter);
        if (reverb)
            word |= StepFx::reverbSend;
        if (delay)
            word |= StepFx::delaySend;

        fillFx[j].exchange (word);
        // Raised last, so a thread that sees the flag finds the source and word in place.
        inFill[j].exchange (1);
    }
}
