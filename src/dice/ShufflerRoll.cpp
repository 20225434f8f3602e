#include "dice/Shuffler.h"
#include "dice/StepList.h"
#include "loops/SliceMap.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
    bool isKickOrSnare (Bone b) noexcept { return b == Bone::kick || b == Bone::snare; }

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

    // Pan steps between about half and all of 3..7, wider as the intensity grows.
    int panMagnitude (double u, double intensity) noexcept
    {
        const int lp = std::clamp ((int) std::lround (4.0 * intensity + 3.0), 3, 7);
        const int h = (lp + 1) / 2;
        const int r = lp - h;
        return std::min ((int) (u * (r + 1)), r) + h;
    }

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

    int randomSemis (double u, bool musical) noexcept
    {
        return musical ? Shuffler::musicalSteps[std::min ((int) (3.0 * u), 2)]
                       : std::min ((int) (12.0 * u), 11) + 1;
    }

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
                pitch = draw() < 0.5 ? -amount : amount;
            }
        }
        if ((mask & FxMask::pan) != 0 && pan == 0)
        {
            const int magnitude = panMagnitude (draw(), intensity);
            pan = draw() < 0.5 ? -magnitude : magnitude;
        }
        if ((mask & FxMask::filter) != 0 && type == 0)
        {
            type = (draw() < 0.6 || kick) ? 1 : 2;
            strength = std::min ((int) (draw() * (2.0 * intensity + 1.0)), 2) + 1;
        }
        if ((mask & FxMask::stutter) != 0 && stutter == 0)
            stutter = draw() < 0.5 ? 1 : 2;
        if ((mask & FxMask::volume) != 0 && volume == 0)
            volume = std::min ((int) (3.0 * draw()), 2) + 1;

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
                const double value = score (k) * (0.85 + 0.3 * draw());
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

    enum class Role { kick, snare, ghost };

    struct RollInputs
    {
        double c = 0.0, intensity = 0.0, sends = 0.0;
        int n = 0;
        int flavourMask = 0;
        bool musical = false;
        bool groove = false;
        std::uint32_t seed = 0;
        const SliceMap* map = nullptr;

        std::array<Bone, Shuffler::maxSteps> kinds {}; // of slices 0..n-1, read once

        // The steps as this roll makes them, stored into the Shuffler once at the end.
        std::array<int, Shuffler::maxSteps> source {}, word {};
        std::array<std::uint8_t, Shuffler::maxSteps> locked {}, muted {};

        Bone kindOf (int k) const noexcept { return k >= 0 && k < n ? kinds[(size_t) k] : Bone::none; }
        bool allowed (int bit, int never) const noexcept { return (flavourMask & bit) != 0 && (never & bit) == 0; }
    };

    int maskAt (const std::atomic<std::int32_t>* masks, int slice) noexcept
    {
        return slice >= 0 && slice < Shuffler::maxSteps ? masks[slice].load() : 0;
    }

    //==============================================================================
    void jumps (RollInputs& in) noexcept
    {
        const int n = in.n;
        const double c = in.c;
        std::uint32_t st = in.seed != 0 ? in.seed : 0x9E3779B9u;

        // The unskipped kicks and snares in index order, where each slice sits in its list.
        StepList kicks, snares;
        std::array<int, Shuffler::maxSteps> place {};
        if (in.groove)
            for (int k = 0; k < n; ++k)
                if (in.muted[(size_t) k] == 0 && isKickOrSnare (in.kinds[(size_t) k]))
                {
                    auto& list = in.kinds[(size_t) k] == Bone::kick ? kicks : snares;
                    place[(size_t) k] = list.size();
                    list.add (k);
                }

        const long width = std::max (1L, std::lround (n * (0.3 + 0.7 * c)));

        for (int m = 0; m < n; ++m)
        {
            if (in.locked[(size_t) m] != 0)
                continue;

            int source = m;
            const Bone own = in.kindOf (m);
            if (in.groove && isKickOrSnare (own))
            {
                if (m != 0 && Shuffler::draw (st) < 0.7 * c)
                {
                    const auto& list = own == Bone::kick ? kicks : snares;
                    const int at = list.size() > place[(size_t) m] && list[(size_t) place[(size_t) m]] == m
                                 ? place[(size_t) m] : -1;
                    const int f = list.size() - (at >= 0 ? 1 : 0);
                    if (f >= 1)
                    {
                        const int j = (int) (f * Shuffler::draw (st));
                        source = list[(size_t) (at >= 0 && j >= at ? j + 1 : j)];
                    }
                }
            }
            else if (c > 0.0 && m > 0)
            {
                const double u = Shuffler::draw (st);
                const double chance = in.groove ? std::min (1.0, 0.35 + 0.8 * c) : 0.3 + 0.65 * c;
                if (u < chance)
                {
                    int candidate = m;
                    for (int t = 0; t < 8 && candidate == m; ++t)
                    {
                        const int offset = (int) roundHalfAway ((2.0 * Shuffler::draw (st) - 1.0) * (double) width);
                        int q = (m + offset) % n; // |offset| <= n: 32 bits hold it
                        if (q < 0)
                            q += n;
                        if (in.muted[(size_t) q] != 0)
                            continue;
                        if (! in.groove)
                            candidate = q;
                        else if (isKickOrSnare (in.kindOf (q)))
                        {
                            if (Shuffler::draw (st) < 0.35 * std::max (0.0, c - 0.7) / 0.3)
                                candidate = q;
                        }
                        else
                            candidate = q;
                    }
                    source = candidate;
                }
            }
            in.source[(size_t) m] = source;
        }
    }

    void density (RollInputs& in) noexcept
    {
        const int n = in.n;
        const double c = in.c;
        if (! (c > 0.0) || n < 9)
            return;

        const double l = (c - 0.2) / 0.8;
        const double e = l < 0.0 ? 0.0 : std::pow (std::min (1.0, l), 1.5);
        const long extra = std::lround ((n - 8) * e);
        const int keep = extra < 0 ? 8 : (int) std::min<long> (n, extra + 8);
        if (keep >= n)
            return;

        std::uint32_t st = (in.seed & 0xFFFFFFFEu) ^ 0x2545F491u;
        StepList candidates;
        for (int k = 1; k < n; ++k)
            if (in.muted[(size_t) k] == 0)
                candidates.add (k);
        Shuffler::shuffle (candidates, st);

        std::array<bool, Shuffler::maxSteps> kept {};
        kept[0] = true;
        int count = 1;

        if (in.groove)
        {
            for (const Bone kind : { Bone::kick, Bone::snare })
            {
                bool held = false;
                for (int k = 0; k < n && ! held; ++k)
                    held = kept[(size_t) k] && in.kindOf (k) == kind;
                if (held)
                    continue;
                for (int k : candidates)
                    if (count < keep && ! kept[(size_t) k] && in.kindOf (k) == kind)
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

        // The kept slices in index order, and again grouped by kind (index order within).
        StepList keptSlices, byKind;
        std::array<int, 256> kindStart {}, kindCount {};
        for (int k = 0; k < n; ++k)
            if (kept[(size_t) k])
            {
                keptSlices.add (k);
                ++kindCount[(size_t) in.kinds[(size_t) k]];
            }
        for (int kind = 1; kind < 256; ++kind)
            kindStart[(size_t) kind] = kindStart[(size_t) kind - 1] + kindCount[(size_t) kind - 1];
        {
            std::array<int, 256> next = kindStart;
            std::array<int, Shuffler::maxSteps> grouped {};
            for (int k : keptSlices)
                grouped[(size_t) next[(size_t) in.kinds[(size_t) k]]++] = k;
            for (int i = 0; i < keptSlices.size(); ++i)
                byKind.add (grouped[(size_t) i]);
        }

        for (int m = 0; m < n; ++m)
        {
            if (in.locked[(size_t) m] != 0)
                continue;
            const int source = in.source[(size_t) m];
            if (source < 0 || source >= n || kept[(size_t) source])
                continue;

            const double u = Shuffler::draw (st);
            const auto kind = (size_t) in.kinds[(size_t) source];
            const int sameKind = in.groove ? kindCount[kind] : 0;
            const int target = sameKind > 0 ? byKind[(size_t) (kindStart[kind] + Shuffler::pick (u, sameKind))]
                                            : keptSlices[(size_t) Shuffler::pick (u, keptSlices.size())];

            in.source[(size_t) m] = target;
        }
    }

    void stepEffects (Shuffler& s, RollInputs& in) noexcept
    {
        const int n = in.n;
        const double c = in.c;
        const double fx = in.intensity;
        std::uint32_t st = (in.seed & 0xFFFFFFFEu) ^ 0x5BD1E995u;

        const int maxDrops = n / 4;
        int drops = 0;
        for (int m = 0; m < n; ++m)
            if (in.locked[(size_t) m] != 0 && (in.word[(size_t) m] & StepFx::dropped) != 0)
                ++drops;
        const double dropChance = c > 0.5 ? 0.16 * std::min (1.0, 2.0 * (c - 0.5)) : 0.0;
        const double dampKickSnare = 0.5 * fx * fx + 0.25;
        const double reverseChance = 0.28 * fx;
        const double pitchChance = (0.1 * fx * fx + 0.65) * fx;
        const double panChance = 0.7 * fx;
        const double filterChance = 0.35 * fx;
        const double stutterChance = 0.22 * fx;
        const double volumeChance = 0.35 * fx;
        const double reverbChance = 0.24 * in.sends;
        const double delayChance = 0.16 * in.sends;
        const int panSteps = std::clamp ((int) std::lround (4.0 * fx + 3.0), 3, 7);
        const int panHalf = (panSteps + 1) / 2;
        const int panRest = panSteps - panHalf;

        for (int m = 0; m < n; ++m)
        {
            if (in.locked[(size_t) m] != 0)
                continue;

            const int source = in.source[(size_t) m];
            const int never = maskAt (s.sliceNever, source);
            const int always = maskAt (s.sliceAlways, source);
            const int allowed = in.flavourMask & ~never;
            const Bone kind = in.kindOf (source);
            const bool kickSnare = in.groove && isKickOrSnare (kind);
            const bool kick = in.groove && kind == Bone::kick;
            int word = 0;

            if (m != 0 && fx > 0.0)
            {
                double u[18];
                for (int i = 1; i <= 17; ++i)
                    u[i] = Shuffler::draw (st);

                // Every field is worked out and then selected, so the random tests cost no
                // mispredicted branches; the products keep the order of the formulas.
                const double damp = kickSnare ? dampKickSnare : 1.0;
                const bool nextDropped = m + 1 < n && in.locked[(size_t) (m + 1)] != 0
                                         && (in.word[(size_t) (m + 1)] & StepFx::dropped) != 0;
                const bool lastDropped = (in.word[(size_t) (m - 1)] & StepFx::dropped) != 0;

                if (((allowed & FxMask::volume) != 0) && always == 0 && ! kickSnare && ! nextDropped
                    && ! lastDropped && drops < maxDrops && u[17] < dropChance)
                {
                    in.word[(size_t) m] = StepFx::dropped;
                    ++drops;
                    continue;
                }

                const bool reverse = ((allowed & FxMask::reverse) != 0) & (u[1] < reverseChance * damp);

                const int amount = randomSemis (u[3], ((allowed & FxMask::musical) != 0));
                const bool pitched = ((allowed & FxMask::pitch) != 0) & (u[2] < pitchChance * damp);
                const int pitch = pitched ? (u[4] < 0.5 ? -amount : amount) : 0;

                const int magnitude = std::min ((int) (u[6] * (panRest + 1)), panRest) + panHalf;
                const bool panned = ((allowed & FxMask::pan) != 0) & ! kickSnare & (u[5] < panChance);
                const int pan = panned ? (u[14] < 0.5 ? -magnitude : magnitude) : 0;

                const bool filtered = ((allowed & FxMask::filter) != 0) & (u[7] < filterChance * damp);
                const int type = filtered ? ((u[8] < 0.6) | kick ? 1 : 2) : 0;
                const int strength = std::min ((int) (u[9] * (2.0 * fx + 1.0)), 2) + 1;

                const bool stuttered = ((allowed & FxMask::stutter) != 0) & (u[10] < stutterChance) & ! reverse;
                const int stutter = stuttered ? (u[11] < 0.5 ? 1 : 2) : 0;

                const bool quieter = ((allowed & FxMask::volume) != 0) & (u[12] < volumeChance * (kickSnare ? 0.5 : 1.0));
                const int volume = quieter ? std::min ((int) (3.0 * u[13]), 2) + 1 : 0;

                const bool reverb = ((allowed & FxMask::reverb) != 0) & (u[15] < reverbChance);
                const bool delay = ((allowed & FxMask::delay) != 0) & (u[16] < delayChance * (kickSnare ? 0.6 : 1.0));

                word = packWord (reverse, pitch, pan, type, strength, stutter, volume, reverb, delay);
            }

            if ((always & in.flavourMask) != 0)
            {
                std::uint32_t own = (((std::uint32_t) (m + 1) * 0x9E3779B1u) ^ in.seed) | 1u;
                word = forceFx (word, always & in.flavourMask, std::max (0.5, fx), in.musical, kick, Dice { own });
            }
            in.word[(size_t) m] = word;
        }
    }

    //==============================================================================
    // The effect word of one beat hit.
    int hitWord (const Shuffler& s, RollInputs& in, int slice, Role role, std::uint32_t& st) noexcept
    {
        if (slice < 0)
            return 0;

        const double c = in.c;
        const double chance = role == Role::kick ? 0.4 * c + 0.2 : role == Role::snare ? 0.5 * c + 0.4 : 0.4 * c + 0.6;
        if (Shuffler::draw (st) >= chance)
            return 0;

        const int never = maskAt (s.sliceNever, slice);
        int offer[8];
        int offered = 0;
        auto offerIf = [&] (int bit, bool when) {
            if (when && in.allowed (bit, never))
                offer[offered++] = bit;
        };
        offerIf (FxMask::pitch, true);
        offerIf (FxMask::filter, true);
        if (role != Role::kick)
        {
            offerIf (FxMask::reverse, role == Role::ghost);
            offerIf (FxMask::pan, role == Role::ghost);
            offerIf (FxMask::stutter, role == Role::ghost && c > 0.15);
            offerIf (FxMask::reverb, true);
            offerIf (FxMask::delay, true);
        }
        if (offered == 0)
            return 0;

        const int picks = (c > 0.4 && Shuffler::draw (st) < 0.5) ? 2 : 1;
        bool reverse = false, reverb = false, delay = false;
        int pitch = 0, pan = 0, type = 0, strength = 0, stutter = 0;

        for (int p = 0; p < picks; ++p)
        {
            switch (offer[Shuffler::pick (Shuffler::draw (st), offered)])
            {
                case FxMask::pitch:
                {
                    const int sign = Shuffler::draw (st) >= 0.5 ? 1 : -1;
                    if (role == Role::kick)
                        pitch = -(std::min ((int) (5.0 * Shuffler::draw (st)), 4) + 1);
                    else
                        pitch = sign * randomSemis (Shuffler::draw (st), in.musical);
                    break;
                }
                case FxMask::pan:
                {
                    const int m = std::min ((int) (4.0 * Shuffler::draw (st)), 3);
                    pan = Shuffler::draw (st) < 0.5 ? -(3 + m) : 3 + m;
                    break;
                }
                case FxMask::filter:
                    type = role == Role::kick ? 1 : role == Role::snare ? 2 : (Shuffler::draw (st) < 0.5 ? 1 : 2);
                    strength = std::min ((int) (2.0 * Shuffler::draw (st)), 1) + 1;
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

    // The step whose start lies nearest to a beat, the lower one on a tie; -1 when none
    // lies nearer than 1e9. Where the starts ascend, the same answer comes from a binary
    // search from `from`, the first start at or after the previous, smaller beat.
    int nearestStep (const SliceMap& map, int n, bool ascending, double b, double& distance, int& from) noexcept
    {
        int best = -1;
        distance = 1e9;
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

    void buildBeat (Shuffler& s, RollInputs& in) noexcept
    {
        const int n = in.n;
        const double c = in.c;
        const SliceMap& map = *in.map;
        std::uint32_t st = (in.seed & 0xFFFFFFFEu) ^ 0x1B873593u;
        const Dice dice { st };
        const double v = std::clamp ((c - 0.55) / 0.45, 0.0, 1.0);

        const StepList candidates = StepList::loudSlices (map, s, n);
        if (candidates.size() < 2)
            return;

        const auto [kick, snare] = findKickAndSnare (s, map, candidates.span(), dice);

        StepList pool;
        for (int k : candidates)
            if (k != kick && k != snare)
                pool.add (k);
        Shuffler::shuffle (pool, st);
        const int g = std::min ((int) std::lround (std::min (c / 0.6, 1.0) * 4.0) + 2, pool.size());
        StepList ghosts;
        for (int i = 0; i < g; ++i)
            ghosts.add (pool[(size_t) i]);
        if (g == 0)
            ghosts.add (snare >= 0 ? snare : kick);

        const int sequenceLength = (ghosts.size() >= 2 && Shuffler::draw (st) < 0.5) ? 4 : 2;
        int sequence[4] {};
        for (int i = 0; i < sequenceLength; ++i)
            sequence[i] = ghosts[(size_t) Shuffler::pick (Shuffler::draw (st), ghosts.size())];
        sequence[0] = ghosts[0];

        const int kickWord = hitWord (s, in, kick, Role::kick, st);
        const int snareWord = hitWord (s, in, snare, Role::snare, st);
        std::array<int, Shuffler::maxSteps> ghostWords {};
        for (int i = 0; i < ghosts.size(); ++i)
            ghostWords[(size_t) i] = hitWord (s, in, ghosts[(size_t) i], Role::ghost, st);

        struct Hit { double beat; int slice; };
        std::array<Hit, 32> hits {};
        int hitCount = 0;
        hits[(size_t) hitCount++] = { 0.0, kick };

        std::array<double, 6> kickBeats { 2.0, 2.5, 1.75, 3.5, 0.75, 3.25 };
        Shuffler::shuffle (kickBeats, st);
        const int kicks = (c > 0.12 ? 1 : 0) + (c > 0.3 ? 1 : 0) + (c > 0.5 ? 1 : 0);
        for (int i = 0; i < kicks; ++i)
            hits[(size_t) hitCount++] = { kickBeats[(size_t) i], kick };

        hits[(size_t) hitCount++] = { 1.0, snare };
        hits[(size_t) hitCount++] = { 3.0, snare };
        if (c > 0.3 && Shuffler::draw (st) < 0.6)
            hits[(size_t) hitCount++] = { Shuffler::draw (st) < 0.5 ? 3.75 : 1.75, snare };

        std::array<double, 15> ghostBeats { 1.5, 3.5, 0.5, 2.5, 2.0, 1.0, 3.0 };
        if (Shuffler::draw (st) < 0.5)
            std::swap (ghostBeats[0], ghostBeats[1]);
        if (Shuffler::draw (st) < 0.5)
            std::swap (ghostBeats[2], ghostBeats[3]);
        std::array<double, 8> offBeats { 0.75, 1.75, 2.75, 3.75, 0.25, 1.25, 2.25, 3.25 };
        Shuffler::shuffle (offBeats, st);
        std::copy (offBeats.begin(), offBeats.end(), ghostBeats.begin() + 7);
        const long rounded = std::lround (6.5 * c + 1.7);
        const int q = rounded <= 0 ? 1 : (int) std::min (rounded, 15L);
        std::sort (ghostBeats.begin(), ghostBeats.begin() + q);
        for (int k = 0; k < q; ++k)
            hits[(size_t) hitCount++] = { ghostBeats[(size_t) k], sequence[k % sequenceLength] };

        std::array<int, Shuffler::maxSteps> hitSlice, hitWords;
        hitSlice.fill (-1);
        hitWords.fill (StepFx::hold);

        bool ascending = true;
        for (int j = 1; j < n && ascending; ++j)
            ascending = map.startBeats[(size_t) j] >= map.startBeats[(size_t) j - 1];

        for (int h = 0; h < hitCount; ++h)
        {
            const int slice = hits[(size_t) h].slice;
            if (slice < 0)
                continue;
            int from = 0;
            for (double b = hits[(size_t) h].beat; b < map.lengthBeats - 0.000001; b += 4.0)
            {
                double distance = 0.0;
                const int step = nearestStep (map, n, ascending, b, distance, from);
                if (step < 0 || hitSlice[(size_t) step] >= 0)
                    continue;
                const double next = step + 1 < n ? map.startBeats[(size_t) step + 1] : map.lengthBeats;
                const double length = next - map.startBeats[(size_t) step];
                if (distance > std::max (0.13, length / 2.0))
                    continue;

                int word = 0;
                if (step == 0)
                    word = 0;
                else if (slice == kick)
                    word = kickWord;
                else if (slice == snare)
                    word = snareWord;
                else
                    for (int i = 0; i < ghosts.size(); ++i)
                        if (ghosts[(size_t) i] == slice)
                        {
                            word = ghostWords[(size_t) i];
                            break;
                        }
                hitSlice[(size_t) step] = slice;
                hitWords[(size_t) step] = word;
            }
        }
        if (hitSlice[0] < 0)
        {
            hitSlice[0] = std::max (kick, 0);
            hitWords[0] = 0;
        }

        for (int m = 0; m < n; ++m)
        {
            if (in.locked[(size_t) m] != 0)
                continue;
            if (m != 0 && Shuffler::draw (st) < v)
                continue;

            const int slice = hitSlice[(size_t) m];
            if (slice < 0)
            {
                in.word[(size_t) m] = StepFx::hold;
                continue;
            }
            int word = hitWords[(size_t) m];
            const int always = maskAt (s.sliceAlways, slice) & in.flavourMask;
            if (always != 0)
                word = forceFx (word, always, std::max (0.5, in.intensity), in.musical,
                                map.kindOf (slice) == Bone::kick, dice);
            in.source[(size_t) m] = slice;
            in.word[(size_t) m] = word;
        }
    }
}

//==============================================================================
void Shuffler::roll (float chaos, std::uint32_t seed, const SliceMap* map, bool groove,
                     ShufflerFlavours flavours) noexcept
{
    const float clamped = chaos > 0.0f ? std::min (chaos, 1.0f) : 0.0f;
    const int stepCount = std::clamp (steps.load(), 0, maxSteps);

    RollInputs in;
    in.c = clamped;
    in.intensity = std::pow (std::max (0.0, in.c - 0.05) / 0.95, 1.1);
    in.sends = std::pow (std::max (0.0, in.c - 0.3) / 0.7, 1.2);
    in.flavourMask = flavours.mask();
    in.musical = flavours.musical;
    in.groove = groove && map != nullptr && (int) map->kinds.size() >= stepCount;
    in.seed = seed;
    in.map = map;
    // A map older than the steps (CUT just changed) names only the slices it holds.
    in.n = map != nullptr ? std::min (stepCount, map->size()) : stepCount;
    if (map != nullptr)
        for (int k = 0; k < in.n; ++k)
            in.kinds[(size_t) k] = map->kindOf (k);

    // The phases work on copies; each unlocked step is stored once at the end, so
    // playback never hears a pattern caught between two phases.
    for (int m = 0; m < in.n; ++m)
    {
        in.source[(size_t) m] = pattern[0][m].load();
        in.word[(size_t) m] = stepFx[m].load();
        in.locked[(size_t) m] = locked[m].load();
        in.muted[(size_t) m] = muted[m].load();
    }

    if (in.n > 0)
    {
        jumps (in);
        density (in);
        stepEffects (*this, in);
        if (in.c > 0.0 && in.c < 0.999999 && map != nullptr && in.n >= 2
            && (int) map->startBeats.size() >= stepCount && (int) map->levels.size() >= stepCount)
            buildBeat (*this, in);

        // Each step's source before its word, as every writer of the pattern does.
        for (int m = 0; m < in.n; ++m)
        {
            if (in.locked[(size_t) m] != 0)
                continue;
            pattern[0][m].exchange (in.source[(size_t) m]);
            stepFx[m].exchange (in.word[(size_t) m]);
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
