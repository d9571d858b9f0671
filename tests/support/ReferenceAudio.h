#pragma once
// Renders compared with stored reference audio under an error bound, so that a pin holds on any
// machine: FFTW picks its SIMD codelets by CPU, and those change the last bits of a render.
//
// The references are gzip-compressed little-endian 32-bit floats in tests/reference/<name>.f32.gz.
// Q3_UPDATE_REFERENCE_AUDIO=1 makes every comparison store the render as its new reference
// (`make reference-audio`); Q3_EXACT_RENDER_PINS=1 adds the bit-exact hashes of this machine;
// Q3_PORTABLE_FFT=1 renders the product's pins with FFTW's plans without SIMD codelets.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace q3reference
{

constexpr double kErrorBoundDb = -100.0; // error level relative to the reference's level

inline bool environmentFlag(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '1';
}

inline bool exactPinsRequested()
{
    return environmentFlag("Q3_EXACT_RENDER_PINS");
}

inline std::filesystem::path referencePath(const std::string& name)
{
    return std::filesystem::path(Q3_SOURCE_DIR) / "tests/reference" / (name + ".f32.gz");
}

inline bool readReference(const std::filesystem::path& path, std::vector<float>& samples)
{
    gzFile in = gzopen(path.c_str(), "rb");
    if (in == nullptr) return false;
    samples.clear();
    float chunk[4096];
    int bytes = 0;
    while ((bytes = gzread(in, chunk, sizeof chunk)) > 0)
        samples.insert(samples.end(), chunk, chunk + bytes / static_cast<int>(sizeof(float)));
    gzclose(in);
    return bytes == 0;
}

inline bool writeReference(const std::filesystem::path& path, const std::vector<float>& samples)
{
    std::filesystem::create_directories(path.parent_path());
    gzFile out = gzopen(path.c_str(), "wb9");
    if (out == nullptr) return false;
    const auto bytes = static_cast<unsigned>(samples.size() * sizeof(float));
    const bool ok = samples.empty() || gzwrite(out, samples.data(), bytes) == static_cast<int>(bytes);
    return gzclose(out) == Z_OK && ok;
}

// The difference's RMS against the reference's RMS in dB; a silent reference counts against full
// scale. -inf when equal.
inline double errorDb(const std::vector<float>& render, const std::vector<float>& reference)
{
    double diff = 0.0, level = 0.0;
    for (size_t i = 0; i < render.size(); ++i)
    {
        const double d = double(render[i]) - double(reference[i]);
        diff += d * d;
        level += double(reference[i]) * double(reference[i]);
    }
    if (level <= 0.0) level = double(render.size());
    return 10.0 * std::log10(diff / level);
}

// Samples are the whole render in a fixed order (e.g. block by block, left then right).
inline ::testing::AssertionResult matchesReference(const std::string& name, const std::vector<float>& render)
{
    const std::filesystem::path path = referencePath(name);
    if (environmentFlag("Q3_UPDATE_REFERENCE_AUDIO"))
    {
        if (!writeReference(path, render)) return ::testing::AssertionFailure() << "cannot write " << path;
        return ::testing::AssertionSuccess() << name << ": reference stored";
    }
    std::vector<float> reference;
    if (!readReference(path, reference)) return ::testing::AssertionFailure() << "no reference audio " << path;
    if (reference.size() != render.size())
        return ::testing::AssertionFailure()
               << name << ": " << render.size() << " samples against " << reference.size() << " stored";
    const double error = errorDb(render, reference);
    std::printf("[ reference ] %s: error %.1f dB (bound %.0f dB)\n", name.c_str(), error, kErrorBoundDb);
    if (!(error <= kErrorBoundDb))
        return ::testing::AssertionFailure() << name << ": error " << error << " dB against the stored render, bound "
                                             << kErrorBoundDb << " dB";
    return ::testing::AssertionSuccess();
}

} // namespace q3reference
