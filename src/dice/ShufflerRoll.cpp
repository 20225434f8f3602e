#include "dice/Shuffler.h"
#include "dice/StepList.h"
#include "loops/SliceMap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

// A roll works in five phases, each drawing from its own dice state made from the seed:
//   jumps        move steps to other slices, further and more often as CHAOS (c) grows;
//   density      narrows the loop down to fewer distinct slices;
//   step effects give each step its effect word, or drop it;
//   built beat   lays a drum beat of the loop's own kick, snare and ghost slices over
//                the steps: all of them up to c = 0.55, fewer and fewer above;
//   count        tells the timer that a roll happened.
// The draws of every phase are fixed in number and order: the pile and the drag-out
// render replay rolls from their seeds, so no helper below may draw more or less.
namespace
{
    constexpr int maxSteps = Shuffler::maxSteps;

    // A value rising along a line: atZero when x is 0, perUnit more for each unit of x.
    struct Ramp
    {
        double atZero, perUnit;
        constexpr double at (double x) const noexcept { return perUnit * x + atZero; }
    };

    constexpr double evenOdds = 0.5; // the chance of a coin toss: a sign, a side

    //==============================================================================
    // Effect intensity (I) and send intensity (A) from CHAOS: effects begin at c = 0.05,
    // sends at c = 0.3, and both curve up to 1 at full CHAOS.
    constexpr double effectsFrom = 0.05, effectsSpan = 0.95, effectsCurve = 1.1;
    constexpr double sendsFrom = 0.3, sendsSpan = 0.7, sendsCurve = 1.2;

    // Every phase starts its own state from the seed; jumps take the seed as it is.
    constexpr std::uint32_t jumpsStateForZero = 0x9E3779B9u;
    constexpr std::uint32_t densitySalt = 0x2545F491u;
    constexpr std::uint32_t effectsSalt = 0x5BD1E995u;
    constexpr std::uint32_t beatSalt = 0x1B873593u;
    constexpr std::uint32_t alwaysStride = 0x9E3779B1u; // always effects: a state per step

    std::uint32_t phaseState (std::uint32_t seed, std::uint32_t salt) noexcept
    {
        return (seed & 0xFFFFFFFEu) ^ salt;
    }

    // Jumps: a GROOVE kick or snare trades places only with another of its kind; any other
    // step jumps up to a width of steps away, and under GROOVE lands on a kick or snare
    // only near full CHAOS.
    constexpr double kindTradePerChaos = 0.7;
    constexpr Ramp jumpChance { 0.3, 0.65 };
    constexpr Ramp grooveJumpChance { 0.35, 0.8 };
    constexpr Ramp jumpWidth { 0.3, 0.7 }; // as a share of the steps
    constexpr int jumpTries = 8;
    constexpr double ontoDrumsFrom = 0.7, ontoDrumsSpan = 0.3, ontoDrumsAtFull = 0.35;

    // Density: eight distinct slices stay at first; from c = 0.2 more and more of the
    // others stay too, until at full CHAOS every slice may be heard again.
    constexpr int fewestKept = 8;
    constexpr double densityFrom = 0.2, densitySpan = 0.8, densityCurve = 1.5;

    // Step effects: the chance of each family on one step, per unit of I (sends: of A).
    // Kicks and snares under GROOVE are damped: fewer pitch, reverse, filter, volume and
    // delay changes, and never panned or dropped.
    constexpr double reversePerI = 0.28;
    constexpr double pitchPerI = 0.65, pitchPerICubed = 0.1; // a little steeper near full I
    constexpr double panPerI = 0.7;
    constexpr double filterPerI = 0.35;
    constexpr double stutterPerI = 0.22;
    constexpr double volumePerI = 0.35;
    constexpr double reverbPerA = 0.24;
    constexpr double delayPerA = 0.16;
    constexpr double drumDampAtZero = 0.25, drumDampPerISquared = 0.5;
    constexpr double drumVolumeShare = 0.5;
    constexpr double drumDelayShare = 0.6;
    constexpr double lowPassShare = 0.6;      // of the filtered steps that are not kicks
    constexpr double dropsFrom = 0.5, dropMost = 0.16; // reached at c = 0.75
    constexpr int stepsPerDrop = 4;           // at most a quarter of the steps drop
    constexpr double alwaysLeastIntensity = 0.5;

    // The draws of one step, in the order they are made: each step but step 0 makes all
    // 17 whenever I is above 0, and then decides with them.
    struct StepDraw
    {
        enum : int
        {
            reverseWhether = 1,
            pitchWhether, pitchHowFar, pitchSign,
            panWhether, panHowFar,
            filterWhether, filterType, filterStrength,
            stutterWhether, stutterPieces,
            volumeWhether, volumeHowMuch,
            panSign,
            reverbWhether,
            delayWhether,
            dropWhether,
            count = dropWhether
        };
    };

    // The built beat: a 4-beat bar repeated over the loop, laid only below full CHAOS.
    // From c = 0.55 up, a growing share of the steps keeps what the earlier phases made.
    constexpr double beatBelow = 0.999999;
    constexpr double beatFadesFrom = 0.55, beatFadeSpan = 0.45;
    constexpr double barBeats = 4.0;

    // The kick on the one, then up to three more on these places (shuffled), one more
    // past each of these CHAOS values.
    constexpr std::array<double, 6> kickPlaces { 2.0, 2.5, 1.75, 3.5, 0.75, 3.25 };
    constexpr double extraKickFrom[] { 0.12, 0.3, 0.5 };

    // Snares on the backbeats, and above c = 0.3 sometimes one more on a late sixteenth.
    constexpr double backbeats[] { 1.0, 3.0 };
    constexpr double extraSnareFrom = 0.3, extraSnareChance = 0.6;
    constexpr double extraSnareLate = 3.75, extraSnareEarly = 1.75;

    // Ghost notes: a pool of other loud slices (two, up to six from c = 0.6), played in a
    // sequence of two or four over the ghost places. The places come in this order of
    // preference: the "and"s of 2 and 4 (either first), of 1 and 3, the beats, then the
    // off-beat sixteenths shuffled; more of them are taken as CHAOS grows.
    constexpr int fewestGhosts = 2;
    constexpr double ghostPoolFullAt = 0.6, ghostPoolGrowth = 4.0;
    constexpr int longSequence = 4, shortSequence = 2;
    constexpr std::array<double, 7> ghostEighths { 1.5, 3.5, 0.5, 2.5, 2.0, 1.0, 3.0 };
    constexpr std::array<double, 8> offBeatSixteenths { 0.75, 1.75, 2.75, 3.75, 0.25, 1.25, 2.25, 3.25 };
    constexpr int ghostPlaceCount = (int) (ghostEighths.size() + offBeatSixteenths.size());
    constexpr Ramp ghostPlacesTaken { 1.7, 6.5 };

    // A hit claims the nearest step when that step is free and lies within half its own
    // length of the hit (at least this far, in beats).
    constexpr double snapReachAtLeast = 0.13;
    constexpr double onTheBeat = 0.000001;
    constexpr double noStepNearer = 1e9;

    // A hit's effect word: whether it gets one at all rises with c, most for ghosts.
    constexpr Ramp kickHitFx { 0.2, 0.4 }, snareHitFx { 0.4, 0.5 }, ghostHitFx { 0.6, 0.4 };
    constexpr double ghostStutterFrom = 0.15;
    constexpr double twoPicksFrom = 0.4;
    constexpr int kickDropsUpTo = 5;          // a kick hit is tuned down by 1..5 semitones
    constexpr int hitPanNearest = 3, hitPanWidths = 4;
    constexpr int hitFilterStrengths = 2;

    // Kick and snare by score when the kinds don't name one: the score jitters by ±15 %.
    constexpr Ramp scoreJitter { 0.85, 0.3 };

    //==============================================================================
    bool isKickOrSnare (Bone b) noexcept { return b == Bone::kick || b == Bone::snare; }

    int withSign (double u, int magnitude) noexcept { return u < evenOdds ? -magnitude : magnitude; }

    int randomSemis (double u, bool musical) noexcept
    {
        return musical ? Shuffler::musicalSteps[std::min ((int) (3.0 * u), 2)]
                       : std::min ((int) (12.0 * u), 11) + 1;
    }

    int randomFilterStrength (double u, double intensity) noexcept
    {
        return std::min ((int) (u * (2.0 * intensity + 1.0)), 2) + 1;
    }

    int randomStutter (double u) noexcept { return u < evenOdds ? 1 : 2; }
    int randomQuieter (double u) noexcept { return std::min ((int) (3.0 * u), 2) + 1; }

    // Pan steps between about half and all of 3..7, wider as the intensity grows.
    struct PanReach
    {
        explicit PanReach (double intensity) noexcept
            : widest (std::clamp ((int) std::lround (4.0 * intensity + 3.0), 3, 7)),
              nearest ((widest + 1) / 2),
              rest (widest - nearest)
        {
        }

        int magnitude (double u) const noexcept { return std::min ((int) (u * (rest + 1)), rest) + nearest; }

        int widest, nearest, rest;
    };

    // std::lround for |x| < 2^52 without a library call: x minus its truncation is exact.
    long roundHalfAway (double x) noexcept
    {
        long t = (long) x;
        const double rest = x - (double) t;
        if (rest >= 0.5)
            ++t;
        else if (rest <= -0.5)
            --t;
        return t;
    }

    // Fields into a StepFx word: pan and pitch clamped, strength only with a filter type.
    int packWord (bool reverse, int pitch, int pan, int type, int strength, int stutter, int volume,
                  bool reverb, bool delay) noexcept
    {
        int w = reverse ? StepFx::reverse : 0;
        w = StepFx::withPitch (w, std::clamp (pitch, -12, 12));
        w = StepFx::withPan (w, std::clamp (pan, -7, 7));
        if (type != 0)
            w = StepFx::withFilter (w, type, strength);
        w = StepFx::withStutter (w, stutter);
        w = StepFx::withVolume (w, volume);
        if (reverb)
            w |= StepFx::reverbSend;
        if (delay)
            w |= StepFx::delaySend;
        return w;
    }

    //==============================================================================
    // withFx and kickAndSnare on any draw callable, so the roll's own calls inline.
    template <typename Draw>
    int forceFx (int word, int mask, double intensity, bool musical, bool kick, Draw&& draw)
    {
        if (mask == 0)
            return word;

        const int w = (word & StepFx::dropped) != 0 ? 0 : word;
        int pitch = StepFx::pitchOf (w);
        int pan = StepFx::panOf (w);
        int type = StepFx::filterTypeOf (w);
        int strength = StepFx::filterStrengthOf (w);
        int stutter = StepFx::stutterOf (w);
        int volume = StepFx::volumeOf (w);

        if ((mask & (FxMask::pitch | FxMask::musical)) != 0)
        {
            const bool musicalMode = (mask & FxMask::musical) != 0 || musical;
            const int size = std::abs (pitch);
            const bool keeps = pitch != 0 && (! musicalMode || size == 5 || size == 7 || size == 12);
            if (! keeps)
            {
                const int amount = randomSemis (draw(), musicalMode);
                pitch = withSign (draw(), amount);
            }
        }
        if ((mask & FxMask::pan) != 0 && pan == 0)
        {
            const int magnitude = PanReach (intensity).magnitude (draw());
            pan = withSign (draw(), magnitude);
        }
        if ((mask & FxMask::filter) != 0 && type == 0)
        {
            type = (draw() < lowPassShare || kick) ? 1 : 2;
            strength = randomFilterStrength (draw(), intensity);
        }
        if ((mask & FxMask::stutter) != 0 && stutter == 0)
            stutter = randomStutter (draw());
        if ((mask & FxMask::volume) != 0 && volume == 0)
            volume = randomQuieter (draw());

        return packWord ((w & StepFx::reverse) != 0 || (mask & FxMask::reverse) != 0, pitch, pan, type, strength,
                         stutter, volume, (mask & FxMask::reverb) != 0 || (w & StepFx::reverbSend) != 0,
                         (mask & FxMask::delay) != 0 || (w & StepFx::delaySend) != 0);
    }

    template <typename Draw>
    std::pair<int, int> findKickAndSnare (const Shuffler& s, const SliceMap& map, std::span<const int> candidates,
                                          Draw&& draw)
    {
        auto at = [] (const std::vector<float>& values, int k) {
            return k >= 0 && k < (int) values.size() ? (double) values[(size_t) k] : 0.0;
        };

        // One of the candidates of the kind (one draw); else the best jittered score.
        auto choose = [&] (Bone kind, int excluded, auto score) {
            int matches = 0;
            for (int k : candidates)
                if (k != excluded && map.kindOf (k) == kind)
                    ++matches;
            if (matches > 0)
            {
                int j = Shuffler::pick (draw(), matches);
                for (int k : candidates)
                    if (k != excluded && map.kindOf (k) == kind && j-- == 0)
                        return k;
            }

            int best = -1;
            double bestValue = -1.0;
            for (int k : candidates)
            {
                if (k == excluded)
                    continue;
                const double value = score (k) * scoreJitter.at (draw());
                if (value > bestValue)
                {
                    best = k;
                    bestValue = value;
                }
            }
            return best;
        };

        int kick = 0;
        if (s.muted[0].load() != 0 || map.kindOf (0) != Bone::kick)
            kick = choose (Bone::kick, -1, [&] (int k) { return at (map.levels, k) * at (map.lowShares, k); });
        const int snare = choose (Bone::snare, kick, [&] (int k) {
            return at (map.levels, k) * (1.0 - at (map.lowShares, k)) * at (map.highShares, k);
        });
        return { kick, snare };
    }

    // One draw of a state the caller owns.
    struct Dice
    {
        std::uint32_t& state;
        double operator()() const noexcept { return Shuffler::draw (state); }
    };

    int maskAt (const std::atomic<std::int32_t>* masks, int slice) noexcept
    {
        return slice >= 0 && slice < maxSteps ? masks[slice].load() : 0;
    }

    //==============================================================================
    // What one roll works from, and the steps as it makes them: the phases work on these
    // copies, and each unlocked step is stored into the Shuffler once at the end.
    struct Roll
    {
        double c = 0.0, intensity = 0.0, sends = 0.0;
        int n = 0;
        int flavourMask = 0;
        bool musical = false;
        bool groove = false;
        std::uint32_t seed = 0;
        const SliceMap* map = nullptr;

        std::array<Bone, maxSteps> kinds {}; // of slices 0..n-1, read once

        std::array<int, maxSteps> source {}, word {};
        std::array<std::uint8_t, maxSteps> locked {}, muted {};

        Bone kindOf (int k) const noexcept { return k >= 0 && k < n ? kinds[(size_t) k] : Bone::none; }
        bool isLocked (int m) const noexcept { return locked[(size_t) m] != 0; }
        bool allowed (int bit, int never) const noexcept { return (flavourMask & bit) != 0 && (never & bit) == 0; }
    };

    // A slice's always effects (those of its FxMask the switches allow) forced onto a word.
    template <typename Draw>
    int withAlwaysEffects (const Roll& r, int word, int always, bool kick, Draw&& draw)
    {
        return forceFx (word, always & r.flavourMask, std::max (alwaysLeastIntensity, r.intensity), r.musical,
                        kick, draw);
    }

    //==============================================================================
    // Phase 1: jumps.

    // Under GROOVE, the unskipped kicks and snares in index order, and where each slice
    // sits in its list.
    struct DrumLists
    {
        explicit DrumLists (const Roll& r) noexcept
        {
            if (! r.groove)
                return;
            for (int k = 0; k < r.n; ++k)
                if (r.muted[(size_t) k] == 0 && isKickOrSnare (r.kinds[(size_t) k]))
                {
                    auto& list = r.kinds[(size_t) k] == Bone::kick ? kicks : snares;
                    place[(size_t) k] = list.size();
                    list.add (k);
                }
        }

        // Another unskipped slice of step m's own kind, or m itself when there is none.
        int other (int m, Bone own, std::uint32_t& st) const noexcept
        {
            const auto& list = own == Bone::kick ? kicks : snares;
            const int at = list.size() > place[(size_t) m] && list[(size_t) place[(size_t) m]] == m
                         ? place[(size_t) m] : -1;
            const int f = list.size() - (at >= 0 ? 1 : 0);
            if (f < 1)
                return m;
            const int j = (int) (f * Shuffler::draw (st));
            return list[(size_t) (at >= 0 && j >= at ? j + 1 : j)];
        }

        StepList kicks, snares;
        std::array<int, maxSteps> place {};
    };

    // A GROOVE kick or snare step: now and then another slice of its kind.
    int tradeWithinKind (const Roll& r, const DrumLists& drums, int m, Bone own, std::uint32_t& st) noexcept
    {
        if (m != 0 && Shuffler::draw (st) < kindTradePerChaos * r.c)
            return drums.other (m, own, st);
        return m;
    }

    // Any other step: now and then a slice up to `width` steps either side, not a skipped
    // one, and under GROOVE a kick or snare only by a second chance that opens above c = 0.7.
    int jumpAway (const Roll& r, int m, long width, double chance, std::uint32_t& st) noexcept
    {
        if (! (Shuffler::draw (st) < chance))
            return m;

        const int n = r.n;
        int candidate = m;
        for (int t = 0; t < jumpTries && candidate == m; ++t)
        {
            const int offset = (int) roundHalfAway ((2.0 * Shuffler::draw (st) - 1.0) * (double) width);
            int q = (m + offset) % n; // |offset| <= n: 32 bits hold it
            if (q < 0)
                q += n;
            if (r.muted[(size_t) q] != 0)
                continue;
            if (! r.groove)
                candidate = q;
            else if (isKickOrSnare (r.kindOf (q)))
            {
                if (Shuffler::draw (st) < ontoDrumsAtFull * std::max (0.0, r.c - ontoDrumsFrom) / ontoDrumsSpan)
                    candidate = q;
            }
            else
                candidate = q;
        }
        return candidate;
    }

    void jumps (Roll& r) noexcept
    {
        std::uint32_t st = r.seed != 0 ? r.seed : jumpsStateForZero;
        const DrumLists drums (r);
        const long width = std::max (1L, std::lround (r.n * jumpWidth.at (r.c)));
        const double chance = r.groove ? std::min (1.0, grooveJumpChance.at (r.c)) : jumpChance.at (r.c);

        for (int m = 0; m < r.n; ++m)
        {
            if (r.isLocked (m))
                continue;

            const Bone own = r.kindOf (m);
            int source = m;
            if (r.groove && isKickOrSnare (own))
                source = tradeWithinKind (r, drums, m, own, st);
            else if (r.c > 0.0 && m > 0)
                source = jumpAway (r, m, width, chance, st);
            r.source[(size_t) m] = source;
        }
    }

    //==============================================================================
    // Phase 2: density.

    // How many distinct slices the steps may use at this CHAOS.
    int keptCount (int n, double c) noexcept
    {
        const double l = (c - densityFrom) / densitySpan;
        const double e = l < 0.0 ? 0.0 : std::pow (std::min (1.0, l), densityCurve);
        const long extra = std::lround ((n - fewestKept) * e);
        return extra < 0 ? fewestKept : (int) std::min<long> (n, extra + fewestKept);
    }

    // Slice 0; under GROOVE a kick and a snare when none is kept yet; then the rest of
    // the unskipped slices in shuffled order, until `keep` are kept.
    std::array<bool, maxSteps> chooseKept (const Roll& r, int keep, std::uint32_t& st) noexcept
    {
        StepList candidates;
        for (int k = 1; k < r.n; ++k)
            if (r.muted[(size_t) k] == 0)
                candidates.add (k);
        Shuffler::shuffle (candidates, st);

        std::array<bool, maxSteps> kept {};
        kept[0] = true;
        int count = 1;

        if (r.groove)
        {
            for (const Bone kind : { Bone::kick, Bone::snare })
            {
                bool held = false;
                for (int k = 0; k < r.n && ! held; ++k)
                    held = kept[(size_t) k] && r.kindOf (k) == kind;
                if (held)
                    continue;
                for (int k : candidates)
                    if (count < keep && ! kept[(size_t) k] && r.kindOf (k) == kind)
                    {
                        kept[(size_t) k] = true;
                        ++count;
                        break;
                    }
            }
        }

        for (int k : candidates)
            if (count < keep && ! kept[(size_t) k])
            {
                kept[(size_t) k] = true;
                ++count;
            }
        return kept;
    }

    // The kept slices in index order, and again grouped by kind (index order within).
    struct KeptSlices
    {
        KeptSlices (const Roll& r, const std::array<bool, maxSteps>& kept) noexcept
        {
            for (int k = 0; k < r.n; ++k)
                if (kept[(size_t) k])
                {
                    inOrder.add (k);
                    ++kindCount[(size_t) r.kinds[(size_t) k]];
                }
            for (int kind = 1; kind < 256; ++kind)
                kindStart[(size_t) kind] = kindStart[(size_t) kind - 1] + kindCount[(size_t) kind - 1];

            std::array<int, 256> next = kindStart;
            std::array<int, maxSteps> grouped {};
            for (int k : inOrder)
                grouped[(size_t) next[(size_t) r.kinds[(size_t) k]]++] = k;
            for (int i = 0; i < inOrder.size(); ++i)
                byKind.add (grouped[(size_t) i]);
        }

        // The kept slice a draw u picks: one of the same kind under GROOVE where there is one.
        int target (double u, Bone kind, bool groove) const noexcept
        {
            const auto k = (size_t) kind;
            const int sameKind = groove ? kindCount[k] : 0;
            return sameKind > 0 ? byKind[(size_t) (kindStart[k] + Shuffler::pick (u, sameKind))]
                                : inOrder[(size_t) Shuffler::pick (u, inOrder.size())];
        }

        StepList inOrder, byKind;
        std::array<int, 256> kindStart {}, kindCount {};
    };

    void density (Roll& r) noexcept
    {
        if (! (r.c > 0.0) || r.n <= fewestKept)
            return;
        const int keep = keptCount (r.n, r.c);
        if (keep >= r.n)
            return;

        std::uint32_t st = phaseState (r.seed, densitySalt);
        const auto kept = chooseKept (r, keep, st);
        const KeptSlices keptSlices (r, kept);

        // Every unlocked step on a slice that is not kept moves onto a kept one.
        for (int m = 0; m < r.n; ++m)
        {
            if (r.isLocked (m))
                continue;
            const int source = r.source[(size_t) m];
            if (source < 0 || source >= r.n || kept[(size_t) source])
                continue;
            r.source[(size_t) m] = keptSlices.target (Shuffler::draw (st), r.kinds[(size_t) source], r.groove);
        }
    }

    //==============================================================================
    // Phase 3: step effects.

    // The chance of each family on a step, worked out once per roll.
    struct StepChances
    {
        explicit StepChances (const Roll& r) noexcept
            : drop (r.c > dropsFrom ? dropMost * std::min (1.0, 2.0 * (r.c - dropsFrom)) : 0.0),
              drumDamp (drumDampPerISquared * r.intensity * r.intensity + drumDampAtZero),
              reverse (reversePerI * r.intensity),
              pitch ((pitchPerICubed * r.intensity * r.intensity + pitchPerI) * r.intensity),
              pan (panPerI * r.intensity),
              filter (filterPerI * r.intensity),
              stutter (stutterPerI * r.intensity),
              volume (volumePerI * r.intensity),
              reverb (reverbPerA * r.sends),
              delay (delayPerA * r.sends),
              panReach (r.intensity),
              intensity (r.intensity)
        {
        }

        double drop, drumDamp, reverse, pitch, pan, filter, stutter, volume, reverb, delay;
        PanReach panReach;
        double intensity;
    };

    // A step's effect word from its 17 draws. Every field is worked out and then selected,
    // so the random tests cost no mispredicted branches; the products keep the order of
    // the formulas.
    int randomWord (const double (&u)[StepDraw::count + 1], const StepChances& p, int allowed, bool drum,
                    bool kick) noexcept
    {
        const double damp = drum ? p.drumDamp : 1.0;
        auto has = [allowed] (int bit) { return (allowed & bit) != 0; };

        const bool reverse = has (FxMask::reverse) & (u[StepDraw::reverseWhether] < p.reverse * damp);

        const int amount = randomSemis (u[StepDraw::pitchHowFar], has (FxMask::musical));
        const bool pitched = has (FxMask::pitch) & (u[StepDraw::pitchWhether] < p.pitch * damp);
        const int pitch = pitched ? withSign (u[StepDraw::pitchSign], amount) : 0;

        const int magnitude = p.panReach.magnitude (u[StepDraw::panHowFar]);
        const bool panned = has (FxMask::pan) & ! drum & (u[StepDraw::panWhether] < p.pan);
        const int pan = panned ? withSign (u[StepDraw::panSign], magnitude) : 0;

        const bool filtered = has (FxMask::filter) & (u[StepDraw::filterWhether] < p.filter * damp);
        const int type = filtered ? ((u[StepDraw::filterType] < lowPassShare) | kick ? 1 : 2) : 0;
        const int strength = randomFilterStrength (u[StepDraw::filterStrength], p.intensity);

        const bool stuttered = has (FxMask::stutter) & (u[StepDraw::stutterWhether] < p.stutter) & ! reverse;
        const int stutter = stuttered ? randomStutter (u[StepDraw::stutterPieces]) : 0;

        const bool quieter = has (FxMask::volume)
                           & (u[StepDraw::volumeWhether] < p.volume * (drum ? drumVolumeShare : 1.0));
        const int volume = quieter ? randomQuieter (u[StepDraw::volumeHowMuch]) : 0;

        const bool reverb = has (FxMask::reverb) & (u[StepDraw::reverbWhether] < p.reverb);
        const bool delay = has (FxMask::delay)
                         & (u[StepDraw::delayWhether] < p.delay * (drum ? drumDelayShare : 1.0));

        return packWord (reverse, pitch, pan, type, strength, stutter, volume, reverb, delay);
    }

    bool isDropped (int word) noexcept { return (word & StepFx::dropped) != 0; }

    void stepEffects (const Shuffler& s, Roll& r) noexcept
    {
        const int n = r.n;
        std::uint32_t st = phaseState (r.seed, effectsSalt);
        const StepChances chances (r);

        // Locked dropped steps count towards the limit, and no two drops sit side by side.
        const int maxDrops = n / stepsPerDrop;
        int drops = 0;
        for (int m = 0; m < n; ++m)
            if (r.isLocked (m) && isDropped (r.word[(size_t) m]))
                ++drops;

        for (int m = 0; m < n; ++m)
        {
            if (r.isLocked (m))
                continue;

            const int source = r.source[(size_t) m];
            const int never = maskAt (s.sliceNever, source);
            const int always = maskAt (s.sliceAlways, source);
            const int allowed = r.flavourMask & ~never;
            const Bone kind = r.kindOf (source);
            const bool drum = r.groove && isKickOrSnare (kind);
            const bool kick = r.groove && kind == Bone::kick;
            int word = 0;

            if (m != 0 && r.intensity > 0.0)
            {
                double u[StepDraw::count + 1];
                for (int i = 1; i <= StepDraw::count; ++i)
                    u[i] = Shuffler::draw (st);

                const bool nextDropped = m + 1 < n && r.isLocked (m + 1) && isDropped (r.word[(size_t) (m + 1)]);
                const bool lastDropped = isDropped (r.word[(size_t) (m - 1)]);
                if (((allowed & FxMask::volume) != 0) && always == 0 && ! drum && ! nextDropped
                    && ! lastDropped && drops < maxDrops && u[StepDraw::dropWhether] < chances.drop)
                {
                    r.word[(size_t) m] = StepFx::dropped;
                    ++drops;
                    continue;
                }
                word = randomWord (u, chances, allowed, drum, kick);
            }

            if ((always & r.flavourMask) != 0)
            {
                std::uint32_t own = (((std::uint32_t) (m + 1) * alwaysStride) ^ r.seed) | 1u;
                word = withAlwaysEffects (r, word, always, kick, Dice { own });
            }
            r.word[(size_t) m] = word;
        }
    }

    //==============================================================================
    // Phase 4: the built beat.

    enum class Role { kick, snare, ghost };

    // The effect word of one beat hit: none, or one or two effects fitting its role.
    int hitWord (const Shuffler& s, const Roll& r, int slice, Role role, std::uint32_t& st) noexcept
    {
        if (slice < 0)
            return 0;

        const double c = r.c;
        const double chance = role == Role::kick ? kickHitFx.at (c) : role == Role::snare ? snareHitFx.at (c)
                                                                                         : ghostHitFx.at (c);
        if (Shuffler::draw (st) >= chance)
            return 0;

        // Kicks take pitch and filter only; snares also the sends; ghosts also reverse, pan
        // and, above a little CHAOS, stutter.
        const int never = maskAt (s.sliceNever, slice);
        int offer[8];
        int offered = 0;
        auto offerIf = [&] (int bit, bool when) {
            if (when && r.allowed (bit, never))
                offer[offered++] = bit;
        };
        offerIf (FxMask::pitch, true);
        offerIf (FxMask::filter, true);
        if (role != Role::kick)
        {
            offerIf (FxMask::reverse, role == Role::ghost);
            offerIf (FxMask::pan, role == Role::ghost);
            offerIf (FxMask::stutter, role == Role::ghost && c > ghostStutterFrom);
            offerIf (FxMask::reverb, true);
            offerIf (FxMask::delay, true);
        }
        if (offered == 0)
            return 0;

        const int picks = (c > twoPicksFrom && Shuffler::draw (st) < evenOdds) ? 2 : 1;
        bool reverse = false, reverb = false, delay = false;
        int pitch = 0, pan = 0, type = 0, strength = 0, stutter = 0;

        for (int p = 0; p < picks; ++p)
        {
            switch (offer[Shuffler::pick (Shuffler::draw (st), offered)])
            {
                case FxMask::pitch:
                {
                    const double sign = Shuffler::draw (st); // drawn for the kick too
                    if (role == Role::kick)
                        pitch = -(std::min ((int) (kickDropsUpTo * Shuffler::draw (st)), kickDropsUpTo - 1) + 1);
                    else
                        pitch = withSign (sign, randomSemis (Shuffler::draw (st), r.musical));
                    break;
                }
                case FxMask::pan:
                {
                    const int m = std::min ((int) (hitPanWidths * Shuffler::draw (st)), hitPanWidths - 1);
                    pan = withSign (Shuffler::draw (st), hitPanNearest + m);
                    break;
                }
                case FxMask::filter:
                    type = role == Role::kick ? 1 : role == Role::snare ? 2 : (Shuffler::draw (st) < evenOdds ? 1 : 2);
                    strength = std::min ((int) (hitFilterStrengths * Shuffler::draw (st)), hitFilterStrengths - 1) + 1;
                    break;
                case FxMask::reverse: reverse = true; break;
                case FxMask::stutter: stutter = 1; break;
                case FxMask::reverb:  reverb = true; break;
                case FxMask::delay:   delay = true; break;
                default: break;
            }
        }
        return packWord (reverse, pitch, pan, type, strength, stutter, 0, reverb, delay);
    }

    // The one, the extra kicks, the backbeats, an extra snare and every ghost place.
    constexpr int maxHits = 1 + (int) std::size (extraKickFrom) + (int) std::size (backbeats) + 1 + ghostPlaceCount;

    struct Hit
    {
        double beat; // within the 4-beat bar
        int slice;
    };

    // What the beat is made of: its kick, snare and ghost slices, their words, and the
    // hits of one bar in the order they claim their steps.
    struct Beat
    {
        int kick = -1, snare = -1;

        StepList ghosts; // the ghost pool
        int sequence[longSequence] {};
        int sequenceLength = shortSequence;

        int kickWord = 0, snareWord = 0;
        std::array<int, maxSteps> ghostWords {}; // by place in the ghost pool

        std::array<Hit, maxHits> hits {};
        int hitCount = 0;

        void add (double beat, int slice) noexcept { hits[(size_t) hitCount++] = { beat, slice }; }

        // The word a hit of this slice carries (step 0 always plays plainly).
        int wordFor (int slice, int step) const noexcept
        {
            if (step == 0)
                return 0;
            if (slice == kick)
                return kickWord;
            if (slice == snare)
                return snareWord;
            for (int i = 0; i < ghosts.size(); ++i)
                if (ghosts[(size_t) i] == slice)
                    return ghostWords[(size_t) i];
            return 0;
        }
    };

    // The ghost pool (shuffled loud slices other than kick and snare, more with c), and the
    // sequence of two or four ghosts that plays over the ghost places, led by the first.
    void chooseGhosts (Beat& beat, const StepList& candidates, double c, std::uint32_t& st) noexcept
    {
        StepList pool;
        for (int k : candidates)
            if (k != beat.kick && k != beat.snare)
                pool.add (k);
        Shuffler::shuffle (pool, st);

        const int growth = (int) std::lround (std::min (c / ghostPoolFullAt, 1.0) * ghostPoolGrowth);
        const int g = std::min (growth + fewestGhosts, pool.size());
        for (int i = 0; i < g; ++i)
            beat.ghosts.add (pool[(size_t) i]);
        if (g == 0)
            beat.ghosts.add (beat.snare >= 0 ? beat.snare : beat.kick);

        beat.sequenceLength = (beat.ghosts.size() >= 2 && Shuffler::draw (st) < evenOdds) ? longSequence
                                                                                          : shortSequence;
        for (int i = 0; i < beat.sequenceLength; ++i)
            beat.sequence[i] = beat.ghosts[(size_t) Shuffler::pick (Shuffler::draw (st), beat.ghosts.size())];
        beat.sequence[0] = beat.ghosts[0];
    }

    void chooseHitWords (Beat& beat, const Shuffler& s, const Roll& r, std::uint32_t& st) noexcept
    {
        beat.kickWord = hitWord (s, r, beat.kick, Role::kick, st);
        beat.snareWord = hitWord (s, r, beat.snare, Role::snare, st);
        for (int i = 0; i < beat.ghosts.size(); ++i)
            beat.ghostWords[(size_t) i] = hitWord (s, r, beat.ghosts[(size_t) i], Role::ghost, st);
    }

    void addKicks (Beat& beat, double c, std::uint32_t& st) noexcept
    {
        beat.add (0.0, beat.kick);

        auto places = kickPlaces;
        Shuffler::shuffle (places, st);
        int extra = 0;
        for (const double from : extraKickFrom)
            extra += c > from ? 1 : 0;
        for (int i = 0; i < extra; ++i)
            beat.add (places[(size_t) i], beat.kick);
    }

    void addSnares (Beat& beat, double c, std::uint32_t& st) noexcept
    {
        for (const double b : backbeats)
            beat.add (b, beat.snare);
        if (c > extraSnareFrom && Shuffler::draw (st) < extraSnareChance)
            beat.add (Shuffler::draw (st) < evenOdds ? extraSnareLate : extraSnareEarly, beat.snare);
    }

    void addGhosts (Beat& beat, double c, std::uint32_t& st) noexcept
    {
        std::array<double, ghostPlaceCount> places {};
        std::copy (ghostEighths.begin(), ghostEighths.end(), places.begin());
        if (Shuffler::draw (st) < evenOdds)
            std::swap (places[0], places[1]);
        if (Shuffler::draw (st) < evenOdds)
            std::swap (places[2], places[3]);
        auto sixteenths = offBeatSixteenths;
        Shuffler::shuffle (sixteenths, st);
        std::copy (sixteenths.begin(), sixteenths.end(), places.begin() + (std::ptrdiff_t) ghostEighths.size());

        const long rounded = std::lround (ghostPlacesTaken.at (c));
        const int taken = rounded <= 0 ? 1 : (int) std::min (rounded, (long) ghostPlaceCount);
        std::sort (places.begin(), places.begin() + taken);
        for (int k = 0; k < taken; ++k)
            beat.add (places[(size_t) k], beat.sequence[k % beat.sequenceLength]);
    }

    // The step whose start lies nearest to a beat, the lower one on a tie; -1 when none
    // lies nearer than 1e9. Where the starts ascend, the same answer comes from a binary
    // search from `from`, the first start at or after the previous, smaller beat.
    int nearestStep (const SliceMap& map, int n, bool ascending, double b, double& distance, int& from) noexcept
    {
        int best = -1;
        distance = noStepNearer;
        if (! ascending)
        {
            for (int j = 0; j < n; ++j)
            {
                const double d = std::abs (map.startBeats[(size_t) j] - b);
                if (d < distance)
                {
                    distance = d;
                    best = j;
                }
            }
            return best;
        }

        const auto* first = map.startBeats.data();
        const int i = (int) (std::lower_bound (first + from, first + n, b) - first);
        from = i;
        const double left = i > 0 ? std::abs (first[i - 1] - b) : 1e300;
        const double right = i < n ? std::abs (first[i] - b) : 1e300;
        int j = left <= right ? i - 1 : i;
        if (j < 0 || j >= n)
            return -1;
        while (j > 0 && first[j - 1] == first[j])
            --j;
        const double d = std::abs (first[j] - b);
        if (d < distance)
        {
            distance = d;
            best = j;
        }
        return best;
    }

    // The hit each step gets, as a slice (-1: none) and its word (`hold` where none).
    struct StepHits
    {
        std::array<int, maxSteps> slice, word;
    };

    // Every hit, repeated in every bar of the loop, claims its nearest step when that step
    // is still free and near enough; a hit that finds its step taken is lost. Step 0
    // always gets one.
    StepHits placeHits (const Beat& beat, const SliceMap& map, int n) noexcept
    {
        StepHits placed;
        placed.slice.fill (-1);
        placed.word.fill (StepFx::hold);

        bool ascending = true;
        for (int j = 1; j < n && ascending; ++j)
            ascending = map.startBeats[(size_t) j] >= map.startBeats[(size_t) j - 1];

        for (int h = 0; h < beat.hitCount; ++h)
        {
            const int slice = beat.hits[(size_t) h].slice;
            if (slice < 0)
                continue;
            int from = 0;
            for (double b = beat.hits[(size_t) h].beat; b < map.lengthBeats - onTheBeat; b += barBeats)
            {
                double distance = 0.0;
                const int step = nearestStep (map, n, ascending, b, distance, from);
                if (step < 0 || placed.slice[(size_t) step] >= 0)
                    continue;
                const double next = step + 1 < n ? map.startBeats[(size_t) step + 1] : map.lengthBeats;
                const double length = next - map.startBeats[(size_t) step];
                if (distance > std::max (snapReachAtLeast, length / 2.0))
                    continue;

                placed.slice[(size_t) step] = slice;
                placed.word[(size_t) step] = beat.wordFor (slice, step);
            }
        }
        if (placed.slice[0] < 0)
        {
            placed.slice[0] = std::max (beat.kick, 0);
            placed.word[0] = 0;
        }
        return placed;
    }

    // Each unlocked step takes the beat (step 0 always, the others unless a draw keeps
    // what the earlier phases made): its hit with the slice's always effects, or a hold.
    void applyBeat (const Shuffler& s, Roll& r, const StepHits& placed, std::uint32_t& st) noexcept
    {
        const double keepShare = std::clamp ((r.c - beatFadesFrom) / beatFadeSpan, 0.0, 1.0);
        for (int m = 0; m < r.n; ++m)
        {
            if (r.isLocked (m))
                continue;
            if (m != 0 && Shuffler::draw (st) < keepShare)
                continue;

            const int slice = placed.slice[(size_t) m];
            if (slice < 0)
            {
                r.word[(size_t) m] = StepFx::hold;
                continue;
            }
            int word = placed.word[(size_t) m];
            const int always = maskAt (s.sliceAlways, slice);
            if ((always & r.flavourMask) != 0)
                word = withAlwaysEffects (r, word, always, r.map->kindOf (slice) == Bone::kick, Dice { st });
            r.source[(size_t) m] = slice;
            r.word[(size_t) m] = word;
        }
    }

    bool beatRuns (const Roll& r, int stepCount) noexcept
    {
        return r.c > 0.0 && r.c < beatBelow && r.map != nullptr && r.n >= 2
            && (int) r.map->startBeats.size() >= stepCount && (int) r.map->levels.size() >= stepCount;
    }

    // Kick, snare and ghosts from the loud slices, their words, the bar of hits, and the
    // hits laid on the steps: the draws in exactly this order.
    void buildBeat (const Shuffler& s, Roll& r) noexcept
    {
        std::uint32_t st = phaseState (r.seed, beatSalt);

        const StepList candidates = StepList::loudSlices (*r.map, s, r.n);
        if (candidates.size() < 2)
            return;

        Beat beat;
        std::tie (beat.kick, beat.snare) = findKickAndSnare (s, *r.map, candidates.span(), Dice { st });
        chooseGhosts (beat, candidates, r.c, st);
        chooseHitWords (beat, s, r, st);
        addKicks (beat, r.c, st);
        addSnares (beat, r.c, st);
        addGhosts (beat, r.c, st);
        applyBeat (s, r, placeHits (beat, *r.map, r.n), st);
    }
}

//==============================================================================
void Shuffler::roll (float chaos, std::uint32_t seed, const SliceMap* map, bool groove,
                     ShufflerFlavours flavours) noexcept
{
    const float clamped = chaos > 0.0f ? std::min (chaos, 1.0f) : 0.0f;
    const int stepCount = std::clamp (steps.load(), 0, maxSteps);

    Roll r;
    r.c = clamped;
    r.intensity = std::pow (std::max (0.0, r.c - effectsFrom) / effectsSpan, effectsCurve);
    r.sends = std::pow (std::max (0.0, r.c - sendsFrom) / sendsSpan, sendsCurve);
    r.flavourMask = flavours.mask();
    r.musical = flavours.musical;
    r.groove = groove && map != nullptr && (int) map->kinds.size() >= stepCount;
    r.seed = seed;
    r.map = map;
    // A map older than the steps (CUT just changed) names only the slices it holds.
    r.n = map != nullptr ? std::min (stepCount, map->size()) : stepCount;
    if (map != nullptr)
        for (int k = 0; k < r.n; ++k)
            r.kinds[(size_t) k] = map->kindOf (k);

    // Playback never hears a pattern caught between two phases: each unlocked step is
    // stored once, at the end.
    for (int m = 0; m < r.n; ++m)
    {
        r.source[(size_t) m] = pattern[0][m].load();
        r.word[(size_t) m] = stepFx[m].load();
        r.locked[(size_t) m] = locked[m].load();
        r.muted[(size_t) m] = muted[m].load();
    }

    if (r.n > 0)
    {
        jumps (r);
        density (r);
        stepEffects (*this, r);
        if (beatRuns (r, stepCount))
            buildBeat (*this, r);

        // Each step's source before its word, as every writer of the pattern does.
        for (int m = 0; m < r.n; ++m)
        {
            if (r.isLocked (m))
                continue;
            pattern[0][m].exchange (r.source[(size_t) m]);
            stepFx[m].exchange (r.word[(size_t) m]);
        }
    }
    rollCount.fetch_add (1);
}

int Shuffler::withFx (int word, int mask, double intensity, bool musical, bool kick,
                      const std::function<double()>& draw)
{
    return forceFx (word, mask, intensity, musical, kick, draw);
}

std::pair<int, int> Shuffler::kickAndSnare (const SliceMap& map, std::span<const int> candidates,
                                            const std::function<double()>& draw) const
{
    return findKickAndSnare (*this, map, candidates, draw);
}
