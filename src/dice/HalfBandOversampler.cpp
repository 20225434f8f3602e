/*
 * Doubles the sample rate of two channels and halves it again with half-band FIR filters. prepare
 * must come first, as it designs the filters and sizes the buffers. For each chunk, up fills
 * upBuffer, the caller may alter it through upSampled, and down, called with the same n, filters
 * it back. Each line keeps past samples at its front with the new chunk behind them, and the
 * newest are moved to the front for the next call. Vector routines compute the groups of eight,
 * and scalar loops finish the rest with the same sums.
 */
#include "dice/HalfBandOversampler.h"

#include "dice/FastMath.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cstring>

#if defined (__x86_64__) || defined (__i386__)
 #include <immintrin.h>
 #define QUILLMOX_HALFBAND_X86 1
#else
 #define QUILLMOX_HALFBAND_X86 0
#endif

namespace
{
    // One symmetric sum as the JUCE stage forms it: from zero, pair by pair, the
    // older sample of each pair first.
    inline float symmetric (const float* line, int at, int history, const float* taps, int count) noexcept
    {
        // The taps mirror about the centre, so two samples share one tap. With history 5 and three
        // taps the pairs are at and at + 5, at + 1 and at + 4, at + 2 and at + 3. Float addition
        // depends on its order, so regrouping these sums would change the last bits.
        float out = 0.0f;
        for (int j = 0; j < count; ++j)
            out += (line[at + j] + line[at + history - j]) * taps[j];
        return out;
    }

   #if QUILLMOX_HALFBAND_X86
    // vectorised() asks for FMA as well, though the routines here use only AVX2; a processor with
    // AVX2 alone takes the scalar loops.
    const bool haveAvx2 = FastMath::vectorised();

    // Groups of eight neighbouring sums, `groups` of them side by side so that their
    // chains of additions overlap; each sum in the same order, without fused steps.
    template <int groups>
    __attribute__ ((target ("avx2"))) inline void symmetric8 (const float* line, int at, int history,
                                                             const float* taps, int count, __m256* out) noexcept
    {
        for (int g = 0; g < groups; ++g)
            out[g] = _mm256_setzero_ps();
        for (int j = 0; j < count; ++j)
        {
            const __m256 tap = _mm256_set1_ps (taps[j]);
            for (int g = 0; g < groups; ++g)
            {
                // Lane i of group g is the sum that starts at at + 8 * g + i, so both pointers
                // move by whole samples and the loads are unaligned. A fused multiply-add would
                // round once instead of twice and break the match with symmetric().
                const float* older = line + at + 8 * g + j;
                const float* newer = line + at + 8 * g + history - j;
                const __m256 pair = _mm256_add_ps (_mm256_loadu_ps (older), _mm256_loadu_ps (newer));
                out[g] = _mm256_add_ps (out[g], _mm256_mul_ps (pair, tap));
            }
        }
    }

    __attribute__ ((target ("avx2"))) inline void storeUp (float* out, __m256 even, __m256 odd) noexcept
    {
        // Unpacking works within each 128-bit half: lo holds pairs 0, 1, 4, 5 and hi holds 2, 3,
        // 6, 7. The two permutes put them back in time order, even phase before odd.
        const __m256 lo = _mm256_unpacklo_ps (even, odd);
        const __m256 hi = _mm256_unpackhi_ps (even, odd);
        _mm256_storeu_ps (out, _mm256_permute2f128_ps (lo, hi, 0x20));
        _mm256_storeu_ps (out + 8, _mm256_permute2f128_ps (lo, hi, 0x31));
    }

    constexpr int wideGroups = 4;

    __attribute__ ((target ("avx2"))) int upAvx2 (const float* line, float* out, int n, int history,
                                                 const float* taps, int count, float centre) noexcept
    {
        const int middle = (history + 1) / 2;
        const __m256 centreTap = _mm256_set1_ps (centre);
        __m256 even[wideGroups];
        int p = 0;
        // Returns how many input samples were done, so the caller can finish the rest. For n = 45
        // this loop does 32, the next one 8, and 5 are left to the scalar loop.
        for (; p + 8 * wideGroups <= n; p += 8 * wideGroups)
        {
            symmetric8<wideGroups> (line, p, history, taps, count, even);
            for (int g = 0; g < wideGroups; ++g)
                storeUp (out + 2 * (p + 8 * g), even[g],
                         _mm256_mul_ps (_mm256_loadu_ps (line + p + 8 * g + middle), centreTap));
        }
        for (; p + 8 <= n; p += 8)
        {
            symmetric8<1> (line, p, history, taps, count, even);
            storeUp (out + 2 * p, even[0], _mm256_mul_ps (_mm256_loadu_ps (line + p + middle), centreTap));
        }
        return p;
    }

    __attribute__ ((target ("avx2"))) int downAvx2 (const float* even, const float* odd, float* out, int n, int history,
                                                   const float* taps, int count, float centre) noexcept
    {
        const __m256 centreTap = _mm256_set1_ps (centre);
        __m256 sum[wideGroups];
        int p = 0;
        for (; p + 8 * wideGroups <= n; p += 8 * wideGroups)
        {
            symmetric8<wideGroups> (even, p, history, taps, count, sum);
            for (int g = 0; g < wideGroups; ++g)
                _mm256_storeu_ps (out + p + 8 * g,
                                  _mm256_add_ps (sum[g], _mm256_mul_ps (_mm256_loadu_ps (odd + p + 8 * g), centreTap)));
        }
        for (; p + 8 <= n; p += 8)
        {
            symmetric8<1> (even, p, history, taps, count, sum);
            _mm256_storeu_ps (out + p, _mm256_add_ps (sum[0], _mm256_mul_ps (_mm256_loadu_ps (odd + p), centreTap)));
        }
        return p;
    }
   #endif
}

void HalfBandOversampler::prepare (int maxSamples)
{
    // At least one sample, so that the buffers are never empty; up and down clamp n to this size.
    maxBlock = std::max (1, maxSamples);

    // The settings juce::dsp::Oversampling uses for its first stage at maximum quality.
    const auto upFilter = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (0.10f * 0.5f, -90.0f);
    const auto downFilter = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (0.12f * 0.5f, -75.0f);
    upOrder = (int) upFilter->getFilterOrder();
    downOrder = (int) downFilter->getFilterOrder();

    // Both orders are even, so each filter's history is half its order; only the
    // even taps and the centre are used, as in the JUCE stage.
    upHistory = upOrder / 2;
    downHistory = downOrder / 2;
    // The centre tap sits at an odd index, so it meets only odd-phase samples. With downHistory 5,
    // output p needs up-sampled sample 2p - 5, which is odd-phase sample p - 3, and 5 / 2 + 1 = 3.
    oddDelay = downHistory / 2 + 1;

    // Stops before the centre because the other half mirrors these taps. An order of 10 gives
    // history 5 and keeps fir[0], fir[2] and fir[4], with fir[5] as the centre.
    const auto evenTaps = [] (const float* fir, int history, std::vector<float>& taps) {
        taps.clear();
        for (int k = 0; k < history; k += 2)
            taps.push_back (fir[k]);
    };
    evenTaps (upFilter->getRawCoefficients(), upHistory, upTaps);
    evenTaps (downFilter->getRawCoefficients(), downHistory, downTaps);
    upCentre = upFilter->getRawCoefficients()[upHistory];
    downCentre = downFilter->getRawCoefficients()[downHistory];

    for (int c = 0; c < channels; ++c)
    {
        // Room for the history plus the longest chunk; assigning zeros also clears what an earlier
        // prepare left behind.
        upLine[c].assign ((size_t) (upHistory + maxBlock), 0.0f);
        upBuffer[c].assign ((size_t) (2 * maxBlock), 0.0f);
        evenLine[c].assign ((size_t) (downHistory + maxBlock), 0.0f);
        oddLine[c].assign ((size_t) (oddDelay + maxBlock), 0.0f);
    }
}

// Silences the past samples but keeps sizes and taps, so it allocates nothing.
void HalfBandOversampler::reset() noexcept
{
    for (int c = 0; c < channels; ++c)
        for (auto* v : { &upLine[c], &upBuffer[c], &evenLine[c], &oddLine[c] })
            std::fill (v->begin(), v->end(), 0.0f);
}

void HalfBandOversampler::up (const float* const* input, int n) noexcept
{
    // Samples beyond maxBlock are not processed, since the lines have no room for them.
    n = std::min (n, maxBlock);
    const int count = (int) upTaps.size();
    // The centre tap's sample: with upHistory 5 this is 3, two samples older than the newest one
    // at p + 5.
    const int middle = (upHistory + 1) / 2;
    for (int c = 0; c < channels; ++c)
    {
        float* line = upLine[c].data();
        float* out = upBuffer[c].data();
        // Up-sampling puts a zero between input samples, which halves the level; doubling the
        // input makes up for it. Those zeros are also why each output phase needs only its own
        // taps.
        for (int p = 0; p < n; ++p)
            line[upHistory + p] = 2 * input[c][p];

        int p = 0;
       #if QUILLMOX_HALFBAND_X86
        if (haveAvx2)
            p = upAvx2 (line, out, n, upHistory, upTaps.data(), count, upCentre);
       #endif
        for (; p < n; ++p)
        {
            out[2 * p] = symmetric (line, p, upHistory, upTaps.data(), count);
            out[2 * p + 1] = line[p + middle] * upCentre;
        }
        // Keeps the newest upHistory samples for the next chunk. The ranges overlap when n is
        // smaller than the history, hence memmove.
        std::memmove (line, line + n, sizeof (float) * (size_t) upHistory);
    }
}

void HalfBandOversampler::down (float* const* output, int n) noexcept
{
    n = std::min (n, maxBlock);
    const int count = (int) downTaps.size();
    for (int c = 0; c < channels; ++c)
    {
        const float* in = upBuffer[c].data();
        float* even = evenLine[c].data();
        float* odd = oddLine[c].data();
        // Separates the interleaved phases: the even one goes through the symmetric taps, the odd
        // one only through the centre.
        for (int p = 0; p < n; ++p)
        {
            even[downHistory + p] = in[2 * p];
            odd[oddDelay + p] = in[2 * p + 1];
        }

        int p = 0;
       #if QUILLMOX_HALFBAND_X86
        if (haveAvx2)
            p = downAvx2 (even, odd, output[c], n, downHistory, downTaps.data(), count, downCentre);
       #endif
        for (; p < n; ++p)
            output[c][p] = symmetric (even, p, downHistory, downTaps.data(), count) + odd[p] * downCentre;

        // Each phase keeps as much past as its own delay needs, so chunks of different lengths
        // join without a gap.
        std::memmove (even, even + n, sizeof (float) * (size_t) downHistory);
        std::memmove (odd, odd + n, sizeof (float) * (size_t) oddDelay);
    }
}
