/*
 * Finds the hits in a loop, labels each as kick, snare, hat or other, and judges whether the whole
 * loop is drums or percussion. hitsIn turns jumps in short-frame energy into sorted sample
 * positions, and kindsIn compares band energies around them; analyse, findHits, classify and
 * detectKind build on these two, reading the audio through Mono. region cuts a new loop out of the
 * kept full recording and analyses it. peaks, hits and hitKinds are snapshots, so analyse has to
 * run again after audio or sampleRate changes.
 */
#include "loops/LoopData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The periodicity sums and the hit filters dominate analysis. On x86-64 they have an
// AVX2 build beside the baseline one, chosen at run time from what the CPU offers.
#if (defined (__GNUC__) || defined (__clang__)) && defined (__x86_64__) && defined (__ELF__)
 #define QUILLMOX_CPU_CLONES __attribute__ ((target_clones ("avx2", "default")))
 #define QUILLMOX_AVX2_PATH 1
 #include <immintrin.h>
#else
 #define QUILLMOX_CPU_CLONES
 #define QUILLMOX_AVX2_PATH 0
#endif

namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    // Splits the audio into count stretches, keeps the largest magnitude of any channel in each,
    // and scales the largest of all to 1. Ten samples in four stretches give 0-2, 2-5, 5-7 and
    // 7-10, ends excluded. Silence stays at 0, and empty audio gives count zeros.
    std::vector<float> peaksOf (const juce::AudioBuffer<float>& audio, int count)
    {
        std::vector<float> peaks ((size_t) std::max (0, count), 0.0f);
        // 64-bit, because the products below overflow an int: 16384 stretches over 200000 samples
        // already reach 3.3 billion.
        const auto samples = (juce::int64) audio.getNumSamples();
        if (samples <= 0 || audio.getNumChannels() <= 0 || count <= 0)
            return peaks;

        float largest = 0.0f;
        for (int i = 0; i < count; ++i)
        {
            // At least one sample each, so short audio repeats samples instead of leaving holes: 3
            // samples in 8 stretches read 0, 0, 0, 1, 1, 1, 2, 2.
            const auto from = samples * i / count;
            const auto to = std::min (std::max (samples * (i + 1) / count, from + 1), samples);
            float peak = 0.0f;
            for (int c = 0; c < audio.getNumChannels(); ++c)
                peak = std::max (peak, audio.getMagnitude (c, (int) from, (int) (to - from)));
            peaks[(size_t) i] = peak;
            largest = std::max (largest, peak);
        }

        if (largest > 0.0f)
            for (auto& p : peaks)
                p /= largest;
        return peaks;
    }

    // The mean of the channels, in single precision, read on the fly: for a minute of
    // stereo a copy would be 11 MB of fresh memory to fault in and fill. Only material
    // with more than two channels is mixed down into a buffer of its own.
    class Mono
    {
    public:
        // Holds pointers into audio, so the buffer must outlive this object and keep its size
        // meanwhile. With no channels first stays null and size() is 0, which callers have to
        // check before indexing.
        explicit Mono (const juce::AudioBuffer<float>& audio)
            : count (std::max (0, audio.getNumSamples()))
        {
            const int channels = audio.getNumChannels();
            if (channels <= 0)
                return;
            first = audio.getReadPointer (0);
            if (channels == 2)
                second = audio.getReadPointer (1);
            if (channels <= 2)
                return;

            mixed.reset (new float[(size_t) count]);
            std::copy_n (first, count, mixed.get());
            for (int c = 1; c < channels; ++c)
            {
                const float* x = audio.getReadPointer (c);
                for (int i = 0; i < count; ++i)
                    mixed[(size_t) i] += x[i];
            }
            const auto divisor = (float) channels;
            for (int i = 0; i < count; ++i)
                mixed[(size_t) i] /= divisor;
            first = mixed.get();
        }

        float operator[] (size_t i) const { return second != nullptr ? (first[i] + second[i]) / 2.0f : first[i]; }
        size_t size() const { return first != nullptr ? (size_t) count : 0; }

    private:
        int count;
        const float* first = nullptr;
        const float* second = nullptr;
        std::unique_ptr<float[]> mixed;
    };

    // For powers, hence 10 and not 20. The added 1e-12 keeps the logarithm finite and puts silence
    // at -120 dB.
    double decibels (double x) { return 10.0 * std::log10 (x + 1e-12); }

    using Float4 = float __attribute__ ((vector_size (16)));
    using Double4 = double __attribute__ ((vector_size (32)));

    // Goes through memcpy because p need not be aligned: the lags start at any sample.
    Float4 load4 (const float* p)
    {
        Float4 v;
        std::memcpy (&v, p, sizeof (v));
        return v;
    }

    // Σ a[i]·b[i]: each product rounded to single precision, summed in double. Sixteen
    // products a step into four accumulators of four lanes, reduced in a fixed order, so
    // the AVX2 path below gives the same bits.
    double productSum (const float* a, const float* b, int n)
    {
        // A change to the step, the accumulators or the order of the final additions has to be
        // made in lagSumsAvx2 too, or results would depend on the CPU.
        Double4 s0 {}, s1 {}, s2 {}, s3 {};
        int i = 0;
        for (; i + 16 <= n; i += 16)
        {
            s0 += __builtin_convertvector (load4 (a + i) * load4 (b + i), Double4);
            s1 += __builtin_convertvector (load4 (a + i + 4) * load4 (b + i + 4), Double4);
            s2 += __builtin_convertvector (load4 (a + i + 8) * load4 (b + i + 8), Double4);
            s3 += __builtin_convertvector (load4 (a + i + 12) * load4 (b + i + 12), Double4);
        }
        const Double4 s = (s0 + s1) + (s2 + s3);
        double total = (s[0] + s[1]) + (s[2] + s[3]);
        // With n = 237 the vector loop covers 224 products and this one the last 13.
        for (; i < n; ++i)
            total += (double) (a[i] * b[i]);
        return total;
    }

    // out[l] = productSum (a, a + firstLag + l, n) for every l below count.
    void lagSumsPlain (const float* a, int n, int firstLag, int count, double* out)
    {
        for (int l = 0; l < count; ++l)
            out[l] = productSum (a, a + firstLag + l, n);
    }

   #if QUILLMOX_AVX2_PATH
    // The lanes of s0 to s3 match those in productSum. Multiply and add stay separate steps, as a
    // fused multiply-add would skip the rounding to single precision and change the last bits.
    __attribute__ ((target ("avx2"))) void lagSumsAvx2 (const float* a, int n, int firstLag, int count, double* out)
    {
        for (int l = 0; l < count; ++l)
        {
            const float* b = a + firstLag + l;
            __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
            int i = 0;
            for (; i + 16 <= n; i += 16)
            {
                const __m256 p0 = _mm256_mul_ps (_mm256_loadu_ps (a + i), _mm256_loadu_ps (b + i));
                const __m256 p1 = _mm256_mul_ps (_mm256_loadu_ps (a + i + 8), _mm256_loadu_ps (b + i + 8));
                s0 = _mm256_add_pd (s0, _mm256_cvtps_pd (_mm256_castps256_ps128 (p0)));
                s1 = _mm256_add_pd (s1, _mm256_cvtps_pd (_mm256_extractf128_ps (p0, 1)));
                s2 = _mm256_add_pd (s2, _mm256_cvtps_pd (_mm256_castps256_ps128 (p1)));
                s3 = _mm256_add_pd (s3, _mm256_cvtps_pd (_mm256_extractf128_ps (p1, 1)));
            }
            alignas (32) double lanes4[4];
            _mm256_store_pd (lanes4, _mm256_add_pd (_mm256_add_pd (s0, s1), _mm256_add_pd (s2, s3)));
            double total = (lanes4[0] + lanes4[1]) + (lanes4[2] + lanes4[3]);
            for (; i < n; ++i)
                total += (double) (a[i] * b[i]);
            out[l] = total;
        }
    }
   #endif

    // Reads a up to index firstLag + count + n - 2, so the caller must have that much signal left.
    // The CPU is asked once, on the first call.
    void lagSums (const float* a, int n, int firstLag, int count, double* out)
    {
       #if QUILLMOX_AVX2_PATH
        static const bool avx2 = __builtin_cpu_supports ("avx2");
        if (avx2)
            return lagSumsAvx2 (a, n, firstLag, count, out);
       #endif
        lagSumsPlain (a, n, firstLag, count, out);
    }

    // Σ x[i] in double.
    QUILLMOX_CPU_CLONES double plainSum (const float* x, int n)
    {
        Double4 s0 {}, s1 {};
        int i = 0;
        for (; i + 8 <= n; i += 8)
        {
            s0 += __builtin_convertvector (load4 (x + i), Double4);
            s1 += __builtin_convertvector (load4 (x + i + 4), Double4);
        }
        const Double4 s = s0 + s1;
        double total = (s[0] + s[1]) + (s[2] + s[3]);
        for (; i < n; ++i)
            total += (double) x[i];
        return total;
    }

    // Finds sudden rises in loudness and returns their sample positions in strictly ascending
    // order. Position 0 is in every result, even for silence or audio too short to analyse.
    std::vector<int> hitsIn (const Mono& mono, int channels, double sampleRate, float sens)
    {
        std::vector<int> result { 0 };

        // p runs from 1 at sens 0 through 0 at 50 to -1 at 100. The threshold then goes 12, 6, 4
        // dB, the spacing 0.1, 0.05, 0.035 s, and the energy floor lies 30, 40, 50 dB under the
        // loudest frame. Both bases give 1 at p = 0, so the curves meet there.
        const double p = sens < 0.0f ? 1.0 : (50.0 - std::min ((double) sens, 100.0)) / 50.0;
        const double threshold = 6.0 * std::pow (p > 0.0 ? 2.0 : 1.5, p);
        const double spacing = 0.05 * std::pow (p > 0.0 ? 2.0 : 1.43, p);
        const double floorFactor = std::pow (10.0, (((double) sens - 50.0) * -0.2 - 40.0) / 10.0);

        const int n = (int) mono.size();
        if (n < 64 || channels < 1)
            return result;

        // Frames of 4 ms, 176 samples at 44100 Hz. Samples after the last whole frame get no
        // energy value.
        const int h = std::max (16, (int) std::round (0.004 * sampleRate));
        const int frames = n / h;
        if (frames < 4)
            return result;

        // Four frames at a time, each summed in its own order: the same sums, four
        // dependency chains in flight instead of one.
        std::vector<double> energy ((size_t) frames), difference ((size_t) frames);
        int frame = 0;
        for (; frame + 4 <= frames; frame += 4)
        {
            size_t start[4];
            double e[4] = {}, d[4] = {}, previous[4];
            for (int k = 0; k < 4; ++k)
            {
                // Starts from the sample before the frame, so the first difference is a real step
                // and not a jump from 0.
                start[k] = (size_t) (frame + k) * (size_t) h;
                previous[k] = start[k] > 0 ? (double) mono[start[k] - 1] : 0.0;
            }
            for (int j = 0; j < h; ++j)
            {
                for (int k = 0; k < 4; ++k)
                {
                    const double v = mono[start[k] + (size_t) j];
                    e[k] += v * v;
                    d[k] += (v - previous[k]) * (v - previous[k]);
                    previous[k] = v;
                }
            }
            for (int k = 0; k < 4; ++k)
            {
                energy[(size_t) (frame + k)] = e[k] / h;
                difference[(size_t) (frame + k)] = d[k] / h;
            }
        }
        for (; frame < frames; ++frame)
        {
            const auto start = (size_t) frame * (size_t) h;
            double e = 0.0, d = 0.0, previous = start > 0 ? (double) mono[start - 1] : 0.0;
            for (int j = 0; j < h; ++j)
            {
                const double v = mono[start + (size_t) j];
                e += v * v;
                d += (v - previous) * (v - previous);
                previous = v;
            }
            energy[(size_t) frame] = e / h;
            difference[(size_t) frame] = d / h;
        }
        // Starts above zero, so in pure silence the floor is still positive and every frame falls
        // below it.
        double loudest = 1e-12;
        for (double e : energy)
            loudest = std::max (loudest, e);

        std::vector<double> energyDb ((size_t) frames), differenceDb ((size_t) frames);
        for (int i = 0; i < frames; ++i)
        {
            energyDb[(size_t) i] = decibels (energy[(size_t) i]);
            differenceDb[(size_t) i] = decibels (difference[(size_t) i]);
        }

        // dB is monotonic, so dB(max(x, y)) is max(dB(x), dB(y)).
        std::vector<double> flux ((size_t) frames, 0.0);
        const double energyFloor = floorFactor * loudest;
        // flux is the rise in dB over the louder of the two frames before: energy in full,
        // sample-to-sample difference at half weight, which favours bright sounds. If both go from
        // -40 to -20 dB, flux is 0.5 * 20 + 20 = 30. Frames 0 and 1 lack two predecessors and stay
        // at 0.
        for (int j = 2; j < frames; ++j)
        {
            const auto u = (size_t) j;
            if (energy[u] < energyFloor)
                continue;
            flux[u] = 0.5 * std::max (0.0, differenceDb[u] - std::max (differenceDb[u - 1], differenceDb[u - 2]))
                    + std::max (0.0, energyDb[u] - std::max (energyDb[u - 1], energyDb[u - 2]));
        }

        // At 44100 Hz and sens 50 this is 0.05 * 44100 / 176 = 12.5, rounded to 13 frames.
        const int gap = std::max (2, (int) std::round (spacing * sampleRate / h));
        const int back = (int) (0.001 * sampleRate);
        const int earliest = (int) (0.03 * sampleRate);
        // Lets the first peak pass the distance test wherever it lies.
        int last = -gap;

        for (int k = 2; k < frames; ++k)
        {
            const double f = flux[(size_t) k];
            if (f < threshold)
                continue;

            // A peak is no lower than the two frames on either side. Two equal adjacent frames
            // both pass; once the first is a hit, the gap of at least 2 drops the second.
            bool isPeak = true;
            for (int m = k - 2; m <= std::min (k + 2, frames - 1); ++m)
                if (flux[(size_t) m] > f)
                    isPeak = false;
            if (! isPeak || k - last < gap)
                continue;

            // flux only names a frame, so the onset is refined on samples: the first one in frames
            // k - 1 to k + 3 that reaches a fifth of the loudest there, then moved back 1 ms, 44
            // samples at 44100 Hz.
            const int from = (k - 1) * h;
            const int to = (int) std::min<juce::int64> ((juce::int64) (k + 4) * h, n);
            float loud = 0.0f;
            for (int i = from; i < to; ++i)
                loud = std::max (loud, std::abs (mono[(size_t) i]));
            const float level = 0.2f * loud;
            int onset = from;
            for (int i = from; i < to; ++i)
            {
                if (std::abs (mono[(size_t) i]) >= level)
                {
                    onset = i;
                    break;
                }
            }
            onset = std::max (0, onset - back);

            // The hit at 0 stands for anything in the first 30 ms. The second test keeps the list
            // ascending, which kindsIn needs to treat the next entry as the end of this hit.
            if (onset < earliest || onset <= result.back())
                continue;

            result.push_back (onset);
            // Moves only for an accepted hit, so a rejected peak does not hold back the ones after
            // it.
            last = k;
            if (result.size() >= 256)
                break;
        }
        return result;
    }

    // Band energies around one hit for the kind rules.
    struct Bands
    {
        // Sums of squares, not averages. The p fields cover the stretch before the hit and the a
        // fields its attack, in the low, middle and high band; all is the unfiltered attack and
        // tail the unfiltered stretch from 0.15 s after the hit.
        double pl = 0, pm = 0, ph = 0, al = 0, am = 0, ah = 0, all = 0, tail = 0;
    };

    // Where each measure of one hit is taken, in samples.
    struct HitWindow
    {
        // Absolute sample indices, ends excluded. The filters settle between from and preStart,
        // the time before the hit runs up to attackStart, and the attack up to bandsEnd. The tail
        // begins at tailStart and ends at to.
        juce::int64 at = 0, from = 0, preStart = 0, attackStart = 0, bandsEnd = 0, tailStart = 0, to = 0;
    };

    // Adds to b, which therefore has to start zeroed.
    void measureOne (const Mono& mono, const HitWindow& w, double gL, double gH, Bands& b)
    {
        // l1 and l2 are a two-stage low-pass, h5 a single stage with a higher corner. The bands
        // l2, h5 - l2 and x - h5 add up to x again.
        double l1 = 0.0, l2 = 0.0, h5 = 0.0;
        const auto filter = [&] (double x)
        {
            l1 += (x - l1) * gL;
            l2 += (l1 - l2) * gL;
            h5 += (x - h5) * gH;
        };

        // The filters start from zero, so they run over these samples unmeasured to keep that
        // start out of the sums.
        for (juce::int64 i = w.from; i < std::min (w.preStart, w.to); ++i)
            filter (mono[(size_t) i]);

        for (juce::int64 i = w.preStart; i < std::min (w.attackStart, w.to); ++i)
        {
            const double x = mono[(size_t) i];
            filter (x);
            const double low = l2, mid = h5 - l2, high = x - h5;
            b.pl += low * low;
            b.pm += mid * mid;
            b.ph += high * high;
        }

        for (juce::int64 i = w.attackStart; i < w.bandsEnd; ++i)
        {
            const double x = mono[(size_t) i];
            filter (x);
            const double low = l2, mid = h5 - l2, high = x - h5;
            b.al += low * low;
            b.am += mid * mid;
            b.ah += high * high;
            b.all += x * x;
        }

        for (juce::int64 i = w.tailStart; i < w.to; ++i)
        {
            const double x = mono[(size_t) i];
            b.tail += x * x;
        }
    }

    // measureLanes writes its four lane reads out by hand, so this number cannot change on its
    // own.
    constexpr int lanes = 4;
    using DoubleLanes = double __attribute__ ((vector_size (lanes * sizeof (double))));

    // measureOne for four ordinary hits (from <= preStart <= attackStart < bandsEnd) side
    // by side, one hit per vector lane: each lane does the same operations in the same
    // order as measureOne, so the results agree to the bit; the filters' long dependency
    // chains just run four at a time.
    QUILLMOX_CPU_CLONES void measureLanes (const Mono& mono, const std::vector<HitWindow>& windows, const size_t* which,
                                           double gL, double gH, std::vector<Bands>& bands)
    {
        // Window edges relative to each lane's first sample, as doubles (exact below 2^53)
        // so that the lane tests are plain double compares.
        DoubleLanes preRel {}, attackRel {}, endRel {}, tailEndRel {};
        juce::int64 start[lanes], tailStart[lanes];
        juce::int64 last[lanes], tailLast[lanes];
        juce::int64 length = 0, tailLength = 0;
        for (int k = 0; k < lanes; ++k)
        {
            const auto& w = windows[which[k]];
            start[k] = w.from;
            // A hit this close to the end has no tail: its lane reads a sample inside the
            // loop (its tail window starts past the last one) and adds nothing.
            tailStart[k] = w.tailStart < w.to ? w.tailStart : w.from;
            // The last offset each lane may read. min (j, last) holds a shorter lane there while
            // the longest goes on, so a read does not run past the end of the signal.
            last[k] = std::max<juce::int64> (0, w.bandsEnd - w.from - 1);
            tailLast[k] = std::max<juce::int64> (0, w.to - w.tailStart - 1);
            preRel[k] = (double) (w.preStart - w.from);
            attackRel[k] = (double) (w.attackStart - w.from);
            endRel[k] = (double) (w.bandsEnd - w.from);
            tailEndRel[k] = (double) (w.to - w.tailStart);
            length = std::max (length, w.bandsEnd - w.from);
            tailLength = std::max (tailLength, w.to - w.tailStart);
        }

        const DoubleLanes zero {};
        DoubleLanes l1 {}, l2 {}, h5 {};
        DoubleLanes pl {}, pm {}, ph {}, al {}, am {}, ah {}, all {}, tail {};

        // A lane past its own end keeps reading its last sample and adds nothing.
        for (juce::int64 j = 0; j < length; ++j)
        {
            const DoubleLanes x = { (double) mono[(size_t) (start[0] + std::min (j, last[0]))],
                                    (double) mono[(size_t) (start[1] + std::min (j, last[1]))],
                                    (double) mono[(size_t) (start[2] + std::min (j, last[2]))],
                                    (double) mono[(size_t) (start[3] + std::min (j, last[3]))] };
            const double at = (double) j;

            l1 += (x - l1) * gL;
            l2 += (l1 - l2) * gL;
            h5 += (x - h5) * gH;
            const DoubleLanes low = l2, mid = h5 - l2, high = x - h5;

            // Comparisons give one mask per lane, and ?: picks lane by lane. inPre needs no active
            // test because attackRel lies below endRel for ordinary hits.
            const auto active = at < endRel;
            const auto inAttack = active & (at >= attackRel);
            const auto inPre = (at >= preRel) & (at < attackRel);
            pl += inPre ? low * low : zero;
            pm += inPre ? mid * mid : zero;
            ph += inPre ? high * high : zero;
            al += inAttack ? low * low : zero;
            am += inAttack ? mid * mid : zero;
            ah += inAttack ? high * high : zero;
            all += inAttack ? x * x : zero;
        }

        for (juce::int64 j = 0; j < tailLength; ++j)
        {
            const DoubleLanes x = { (double) mono[(size_t) (tailStart[0] + std::min (j, tailLast[0]))],
                                    (double) mono[(size_t) (tailStart[1] + std::min (j, tailLast[1]))],
                                    (double) mono[(size_t) (tailStart[2] + std::min (j, tailLast[2]))],
                                    (double) mono[(size_t) (tailStart[3] + std::min (j, tailLast[3]))] };
            const auto active = (double) j < tailEndRel;
            tail += active ? x * x : zero;
        }

        for (int k = 0; k < lanes; ++k)
        {
            // Overwrites the entry, where measureOne adds to it; the two agree because bands
            // starts zeroed.
            auto& b = bands[which[k]];
            b.pl = pl[k];
            b.pm = pm[k];
            b.ph = ph[k];
            b.al = al[k];
            b.am = am[k];
            b.ah = ah[k];
            b.all = all[k];
            b.tail = tail[k];
        }
    }

    // Labels each position by its energy in three bands, measured against the strongest hit in the
    // same list. The same hit can thus get another label when the other positions change. Empty
    // audio gives other for each position.
    std::vector<Bone> kindsIn (const Mono& mono, int channels, double sampleRate,
                               const std::vector<int>& hitPositions)
    {
        std::vector<Bone> result (hitPositions.size(), Bone::other);
        const int n = (int) mono.size();
        if (hitPositions.empty() || n <= 0 || channels < 1)
            return result;

        // At 44100 Hz: 2646 samples of attack, a tail beginning 6615 after the hit and 441 samples
        // for the filters to settle.
        const int attack = std::max (32, (int) (0.06 * sampleRate));
        const int tailOffset = (int) (0.15 * sampleRate);
        const int lead = (int) (0.01 * sampleRate);
        // One-pole coefficients for corners at 150 Hz and 5 kHz. At 44100 Hz gL is about 0.021 and
        // gH about 0.51, the share of the gap to the input closed per sample.
        const double aL = std::exp (-twoPi * 150.0 / sampleRate);
        const double aH = std::exp (-twoPi * 5000.0 / sampleRate);
        const double gL = 1.0 - aL, gH = 1.0 - aH;

        std::vector<HitWindow> windows (hitPositions.size());
        std::vector<Bands> bands (hitPositions.size());
        std::vector<size_t> regular;
        regular.reserve (hitPositions.size());

        for (size_t k = 0; k < hitPositions.size(); ++k)
        {
            const juce::int64 at = hitPositions[k];
            const juce::int64 next = k + 1 < hitPositions.size() ? hitPositions[k + 1] : n;
            HitWindow w;
            w.at = at;
            w.from = std::max<juce::int64> (0, at - attack - lead);
            w.to = std::min<juce::int64> (n, at + tailOffset + attack);
            // The bands are only read up to the end of the attack window; after it the
            // filters feed nothing, and the tail is measured on the plain signal.
            w.bandsEnd = std::min ({ (juce::int64) n, at + attack, next + attack / 4 });
            w.preStart = std::max (w.from, at - attack);
            w.attackStart = std::max (w.from, at);
            w.tailStart = std::max (w.from, at + tailOffset);
            windows[k] = w;

            // measureLanes needs an attack that is not empty and lies inside the signal.
            // Duplicates, positions out of order and positions outside the audio go to measureOne,
            // whose loops then run short or not at all.
            if (at >= 0 && at < n && next > at)
                regular.push_back (k);
            else
                measureOne (mono, w, gL, gH, bands[k]);
        }

        // Ordinary hits eight at a time, the rest one by one.
        size_t r = 0;
        // Ten ordinary hits make two passes of four here, and the last two go through measureOne.
        for (; r + lanes <= regular.size(); r += lanes)
            measureLanes (mono, windows, &regular[r], gL, gH, bands);
        for (; r < regular.size(); ++r)
            measureOne (mono, windows[regular[r]], gL, gH, bands[regular[r]]);

        // The small start values avoid a division by zero when a band is silent in every hit.
        double ml = 1e-12, mm = 1e-12, mh = 1e-12;
        for (const auto& b : bands)
        {
            ml = std::max (ml, b.al);
            mm = std::max (mm, b.am);
            mh = std::max (mh, b.ah);
        }

        for (size_t k = 0; k < bands.size(); ++k)
        {
            const auto& b = bands[k];
            // Takes off 0.6 of the energy from just before the hit, so a bass note ringing on
            // counts less as a kick. With al = 4, pl = 1 and ml = 4, rl is 3.4 and sl is sqrt
            // (0.85) = 0.92.
            const double rl = std::max (0.0, b.al - 0.6 * b.pl);
            const double rm = std::max (0.0, b.am - 0.6 * b.pm);
            const double rh = std::max (0.0, b.ah - 0.6 * b.ph);
            const double sl = std::sqrt (rl / ml), sm = std::sqrt (rm / mm), sh = std::sqrt (rh / mh);
            const double z = std::max (b.all, 1e-12);
            // Attack and tail windows are equally long unless cut short, so their sums compare
            // directly. A steady sound has about the same sum in both and fails.
            const bool decays = 0.8 * b.all > b.tail;

            // The order matters: kick wins when the snare rule fits too. A hat needs low and
            // middle both weak against the list's strongest, and a hit that fits no rule stays
            // other.
            if (sl > 0.5 && b.al / z > 0.25 && b.al > 1.5 * b.pl && decays)
                result[k] = Bone::kick;
            else if (sm > 0.3 && sh > 0.25 && b.ah / z > 0.02 && decays)
                result[k] = Bone::snare;
            else if (sl < 0.3 && sm < 0.3 && sh > 0.25 && rh > 0.1 * (rl + rm + rh))
                result[k] = Bone::hat;
        }
        return result;
    }

}

//==============================================================================
std::shared_ptr<LoopData> LoopData::region (const LoopData& source, int a, int b)
{
    // a and b count samples of the full recording when one is kept, not of the source's own
    // region.
    const auto& whole = source.full != nullptr ? *source.full : source.audio;
    const int length = whole.getNumSamples();

    // An empty source still gives one (silent) sample rather than a cut at -1.
    const int start = a < 0 ? 0 : std::max (0, std::min (a, length - 1));
    // Gives at least one sample, even for b <= a. With 1000 samples, 990 to 2000 becomes 990 to
    // 1000, and 1200 to 1300 becomes 999 to 1000.
    const int end = b > start ? std::min (b, std::max (length, start + 1)) : start + 1;

    auto loop = std::make_shared<LoopData>();
    loop->name = source.name;
    loop->tag = source.tag;
    loop->file = source.file;
    loop->index = source.index;
    loop->sampleRate = source.sampleRate;
    // Passing the whole recording on lets a region of a region reach outside its parent.
    loop->full = source.full;
    loop->fullPeaks = source.fullPeaks;
    loop->regionStart = start;
    loop->regionEnd = end;

    loop->audio.setSize (whole.getNumChannels(), end - start);
    loop->audio.clear();
    // Falls short of end - start only for an empty source, and the cleared buffer then stays
    // silent.
    const int available = std::max (0, std::min (end, length) - start);
    for (int c = 0; c < whole.getNumChannels(); ++c)
        if (available > 0)
            loop->audio.copyFrom (c, 0, whole, c, start, available);

    const int sourceSamples = source.audio.getNumSamples();
    // Without a set tempo, one is worked out from the source's beats and length: 8 beats in 176400
    // samples at 44100 Hz give 8 * 60 * 44100 / 176400 = 120.
    if (source.bpm > 0.0)
        loop->bpm = source.bpm;
    else if (sourceSamples >= 1)
        loop->bpm = std::max (1, source.foundBeats) * 60.0 * source.sampleRate / sourceSamples;
    else
        loop->bpm = 120.0;

    // At 120 bpm and 44100 Hz a beat is 22050 samples, so 88200 samples make 4 beats, and 80000
    // (3.6) round to 4 as well. bpm is not adjusted to the rounding.
    const double samplesPerBeat = loop->sampleRate * 60.0 / loop->bpm;
    loop->beats = loop->foundBeats = std::max (1, (int) std::round ((end - start) / samplesPerBeat));

    loop->analyse();
    return loop;
}

void LoopData::analyse()
{
    // Renews the three derived fields together. hitKinds matches hits index by index, so replacing
    // one alone would break the pairing.
    computePeaks (8192);
    const Mono mono (audio);
    hits = hitsIn (mono, audio.getNumChannels(), sampleRate, 50.0f);
    hitKinds = kindsIn (mono, audio.getNumChannels(), sampleRate, hits);
}

void LoopData::computePeaks (int count)
{
    peaks = peaksOf (audio, count);
}

void LoopData::keepAsFull()
{
    // A copy, so later changes to audio leave the kept recording alone. From here on region counts
    // its positions in it.
    full = std::make_shared<juce::AudioBuffer<float>> (audio);
    regionStart = 0;
    regionEnd = audio.getNumSamples();
    fullPeaks = peaksOf (audio, 16384);
}

double LoopData::ownTempo() const
{
    // The tempo at which beats fills the audio exactly, which can differ from bpm: 4 beats in
    // 80000 samples at 44100 Hz give 132.3.
    const int samples = audio.getNumSamples();
    return samples > 0 ? beats * 60.0 * sampleRate / samples : 120.0;
}

//==============================================================================
std::vector<int> LoopData::findHits (float sens) const
{
    return hitsIn (Mono (audio), audio.getNumChannels(), sampleRate, sens);
}

std::vector<Bone> LoopData::classify (const std::vector<int>& hitPositions) const
{
    return kindsIn (Mono (audio), audio.getNumChannels(), sampleRate, hitPositions);
}

LoopData::KindAnalysis LoopData::detectKind() const
{
    // Collects evidence and decides at the end. Audio under 2048 samples or under 8 level frames
    // returns early, with kind as constructed.
    KindAnalysis analysis;
    const int channels = audio.getNumChannels();
    const int n = audio.getNumSamples();
    if (channels < 1 || n < 2048)
        return analysis;

    // The envelope, decimated to about 12 kHz.
    const int step = std::max (1, (int) std::round (sampleRate / 12000.0));
    // 44100 Hz gives step 4 and rate 11025. Each value is the signed mean of step samples over all
    // channels, so the waveform's pitch survives for the periodicity test.
    const int envLength = n / step;
    const double rate = sampleRate / step;
    std::vector<float> env ((size_t) envLength, 0.0f);
    {
        const auto divisor = (float) (channels * step);
        for (int c = 0; c < channels; ++c)
        {
            const auto* x = audio.getReadPointer (c);
            for (int i = 0; i < envLength; ++i)
            {
                float s = 0.0f;
                for (int j = 0; j < step; ++j)
                    s += x[i * step + j];
                env[(size_t) i] += s;
            }
        }
        for (auto& e : env)
            e /= divisor;
    }

    std::vector<float> squares ((size_t) envLength);
    for (int i = 0; i < envLength; ++i)
        squares[(size_t) i] = env[(size_t) i] * env[(size_t) i];

    const int frameLength = std::max (1, (int) (0.01 * rate));
    const int frameCount = envLength / frameLength;
    if (frameCount < 8)
        return analysis;

    std::vector<float> levels ((size_t) frameCount);
    for (int i = 0; i < frameCount; ++i)
        levels[(size_t) i] = (float) std::sqrt (plainSum (squares.data() + (size_t) i * (size_t) frameLength, frameLength)
                                                / frameLength);
    std::sort (levels.begin(), levels.end());
    // The 95th percentile stands for loud, so a single spike does not set the scale: of 200 sorted
    // frames it is index 190, and the median index 100. A low ratio means short hits with quiet
    // between them.
    const float p95 = std::max (1e-9f, levels[(size_t) (frameCount * 0.95)]);
    analysis.dynamicRatio = levels[(size_t) (frameCount / 2)] / p95;

    // At 11025 Hz the window is 474 samples and the lags run from 16 to 137, the periods of
    // roughly 660 down to 80 Hz.
    const int window = (int) (0.043 * rate);
    const int lagMax = (int) (rate / 80.0);
    const int lagMin = (int) (rate / 660.0);
    if (window > 0 && window + lagMax < envLength)
    {
        std::vector<float> values;
        const int hop = std::max (1, window / 2);
        const int lags = lagMax - lagMin + 1;

        // Windows overlap by half, so each window's products over its second half are
        // the next window's over its first: those sums are kept and used twice.
        const bool halvesMeet = window == 2 * hop;
        std::vector<double> firstHalf ((size_t) lags), secondHalf ((size_t) lags);
        int heldFor = -1; // the window whose first half secondHalf holds

        for (int start = 0; start + window + lagMax < envLength; start += hop)
        {
            const float* w = env.data() + start;
            const float* sq = squares.data() + start;
            const double e = plainSum (sq, window);
            // Skips windows too quiet to judge. heldFor stays where it was, so the next loud
            // window computes its first half afresh.
            if (std::sqrt (e / window) < 0.1 * p95)
                continue;

            if (halvesMeet)
            {
                if (heldFor == start)
                    std::swap (firstHalf, secondHalf);
                else
                    lagSums (w, hop, lagMin, lags, firstHalf.data());
                lagSums (w + hop, hop, lagMin, lags, secondHalf.data());
                heldFor = start + hop;
            }

            // Each lagged energy is the previous one slid by a sample.
            double lagged = plainSum (sq + lagMin, window);
            double best = 0.0;
            for (int lag = lagMin; lag <= lagMax; ++lag)
            {
                // Adds the sample entering at the far end and drops the one leaving at the near
                // end.
                if (lag > lagMin)
                    lagged += (double) sq[lag + window - 1] - (double) sq[lag - 1];
                const auto l = (size_t) (lag - lagMin);
                const double c1 = halvesMeet ? firstHalf[l] + secondHalf[l] : productSum (w, w + lag, window);
                // Normalised correlation, about 1 when the window repeats itself after lag
                // samples. The max guards the root against a slid sum that rounding took below
                // zero, and as best starts at 0, negative correlations do not count.
                best = std::max (best, c1 / std::sqrt (e * std::max (0.0, lagged) + 1e-12));
            }
            values.push_back ((float) best);
        }
        if (! values.empty())
        {
            // The median over the windows loud enough to judge. nth_element reorders values, so
            // their order in time is gone afterwards.
            const auto middle = values.begin() + (std::ptrdiff_t) (values.size() / 2);
            std::nth_element (values.begin(), middle, values.end());
            analysis.periodicity = *middle;
        }
    }

    const Mono mono (audio);
    const auto found = hitsIn (mono, channels, sampleRate, 50.0f);
    const auto kinds = kindsIn (mono, channels, sampleRate, found);
    // Includes the entry at 0 that hitsIn puts in every list.
    analysis.hitCount = (int) found.size();
    for (auto k : kinds)
    {
        analysis.kicks += k == Bone::kick ? 1 : 0;
        analysis.snares += k == Bone::snare ? 1 : 0;
        analysis.hats += k == Bone::hat ? 1 : 0;
    }

    // With 4 kicks and a ratio of 0.5 the loop is not spiky, so periodicity decides: 0.6 makes it
    // drums, 0.8 percussion. A single kick needs a snare and a spiky level.
    const bool spiky = analysis.dynamicRatio < 0.35f;
    const bool drums = (analysis.kicks >= 2 && (spiky || (analysis.kicks >= 4 && analysis.periodicity < 0.75f)))
                    || (analysis.kicks == 1 && analysis.snares >= 1 && spiky);
    analysis.kind = drums ? LoopKind::drums : LoopKind::percussion;
    return analysis;
}
