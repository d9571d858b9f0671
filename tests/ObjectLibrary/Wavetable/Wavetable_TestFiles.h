/*
 * Integers are appended low byte first, and the builders nest: fmtBody makes a body, chunk adds id
 * and size, riff wraps the chunks, and wave joins the usual two.
 */
#pragma once
// Builds RIFF WAVE files byte by byte for the wavetable tests, so every header field can be set
// (or damaged) on purpose.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace WavetableTestFiles
{

inline void appendU16(std::string& out, uint16_t v)
{
    out.push_back(char(v & 0xFF));
    out.push_back(char(v >> 8));
}

inline void appendU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}

// declaredSize goes into the header unchecked, so it may differ from the body. id needs at least
// four characters.
inline std::string chunk(const char* id, const std::string& body, uint32_t declaredSize)
{
    std::string out(id, 4);
    appendU32(out, declaredSize);
    out += body;
    // Chunks start at even offsets; the pad byte is not part of the declared size.
    if (body.size() % 2 != 0) out.push_back(0);
    return out;
}

inline std::string chunk(const char* id, const std::string& body)
{
    return chunk(id, body, uint32_t(body.size()));
}

struct Format
{
    uint16_t tag = 1;
    uint16_t channels = 1;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    uint16_t blockAlign = 0; // 0: computed
};

inline std::string fmtBody(const Format& f)
{
    // Bits are rounded up to whole bytes: 12 bits in mono give 1 * (19 / 8) = 2.
    const uint16_t align = f.blockAlign != 0 ? f.blockAlign : uint16_t(f.channels * ((f.bits + 7) / 8));
    std::string body;
    appendU16(body, f.tag);
    appendU16(body, f.channels);
    appendU32(body, f.rate);
    appendU32(body, f.rate * align);
    appendU16(body, align);
    appendU16(body, f.bits);
    return body;
}

inline std::string riff(const std::string& chunks)
{
    std::string out = "RIFF";
    // The 4 counts the "WAVE" that follows the size.
    appendU32(out, uint32_t(4 + chunks.size()));
    return out + "WAVE" + chunks;
}

// A whole file: fmt of f, then a data chunk holding bytes.
inline std::string wave(const Format& f, const std::string& bytes)
{
    return riff(chunk("fmt ", fmtBody(f)) + chunk("data", bytes));
}

// Copies memory as it is, so T must be trivially copyable and the host little-endian.
template <class T> std::string bytesOf(const std::vector<T>& values)
{
    std::string out(values.size() * sizeof(T), '\0');
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

inline void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

} // namespace WavetableTestFiles
