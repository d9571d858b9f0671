/*
 * Loads the whole file into memory, checks the RIFF/WAVE header, then walks the chunks in file
 * order and splits the interleaved samples into one vector per channel. The format chunk has to
 * come before the data chunk, because the data branch relies on the channel count it leaves in the
 * result. A file that cannot be opened yields no bytes and ends at the header check.
 */
#pragma once
// A reader for the 32-bit float WAV files q3host writes, shared by the tests that render through it.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace floatwav
{

struct WavData
{
    int channels = 0;
    int rate = 0;
    std::vector<std::vector<float>> samples; // per channel
};

// The samples of a 32-bit float WAV; empty channels when the file is not one.
inline WavData readFloatWav(const std::string& path)
{
    WavData wav;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32 = [&](size_t at)
    {
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return wav;
    // Chunk bodies are padded to an even length, so a size of 5 advances by 8 + 6 = 14 bytes.
    for (size_t at = 12; at + 8 <= bytes.size(); at += 8 + ((u32(at + 4) + 1) & ~1u))
    {
        const uint32_t size = u32(at + 4);
        // A chunk claiming more bytes than remain ends the walk, so cut-off sample data gives no
        // samples.
        if (at + 8 + size > bytes.size()) break;
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0)
        {
            uint16_t tag = 0, channels = 0;
            std::memcpy(&tag, bytes.data() + at + 8, 2);
            std::memcpy(&channels, bytes.data() + at + 10, 2);
            // Tag 3 is IEEE float; zero channels for other tags makes the data branch skip.
            wav.channels = tag == 3 ? channels : 0;
            wav.rate = static_cast<int>(u32(at + 12));
        }
        else if (std::memcmp(bytes.data() + at, "data", 4) == 0 && wav.channels > 0)
        {
            // Division drops an incomplete last frame: 20 bytes in stereo give 2 frames.
            const size_t frames = size / 4 / static_cast<size_t>(wav.channels);
            wav.samples.assign(static_cast<size_t>(wav.channels), std::vector<float>(frames));
            for (size_t f = 0; f < frames; ++f)
                for (int c = 0; c < wav.channels; ++c)
                    std::memcpy(&wav.samples[static_cast<size_t>(c)][f],
                                bytes.data() + at + 8 +
                                    (f * static_cast<size_t>(wav.channels) + static_cast<size_t>(c)) * 4,
                                4);
        }
    }
    return wav;
}

} // namespace floatwav
