#pragma once

// Block versions of the library's sine (double) and tanh (float) for the audio
// thread. On processors with AVX2 and FMA they run vectorised, within 2 ulp of the
// library functions; elsewhere they call the library.
namespace FastMath
{
    bool vectorised() noexcept;

    void sin (const double* in, double* out, int count) noexcept;
    void tanh (const float* in, float* out, int count) noexcept;
}
