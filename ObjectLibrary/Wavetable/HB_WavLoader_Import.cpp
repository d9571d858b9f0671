// Module presets (".qvm" scripts), the Import of frames from another preset or a WAV file, and
// the Export of a table as a wavetable file.
//
// Import and Export name their file relative to the running script's folder. Presets arrive
// from archives and the clipboard, so the name may not leave that folder: absolute names, ".."
// elements and targets whose resolved path (links followed) lies outside are refused, and a
// script without a folder (pasted text) can neither import nor export.
#include "Wavetable/HB_WavLoader.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Text/HB_STD_Text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace
{

// A file of exactly this size is refused as well: 16u << 20 is 16,777,216 bytes, so the largest
// preset read has 16,777,215.
constexpr uintmax_t kMaxPresetBytes = 16u << 20; // the preset text buffer
constexpr int kMinCycle = 2;
constexpr uint32_t kMinSingleCycle = 32; // shortest file taken as one whole cycle

// Source-loading codes.
constexpr int kSourceMissing = 1;
constexpr int kSourceUnreadable = 2;
constexpr int kSourceTooShort = 5;
constexpr int kSourceScriptFailed = 9;

// Samples per cycle named in a WAV file's path ("-WT256"), else 2048.
uint32_t cycleLengthOf(const std::string& path)
{
    // Upper-casing a copy lets "-wt256" match too. No marker is a prefix of another, so the order
    // of the list matters only for a path that holds two of them: the one listed first, with the
    // shorter cycle, wins.
    std::string upper = path;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    static const struct
    {
        const char* marker;
        uint32_t length;
    } markers[] = {{"-WT64", 64}, {"-WT128", 128}, {"-WT256", 256}, {"-WT512", 512}, {"-WT1024", 1024}};
    for (const auto& m : markers)
        if (upper.find(m.marker) != std::string::npos) return m.length;
    return HB_WavLoader::kSamplesPerFrame;
}

// Compares element by element instead of as text, so "/a/presets2" is not taken to lie in
// "/a/presets". Both paths must already be resolved, because links and ".." are not interpreted
// here. A child equal to the folder counts as inside.
bool isInside(const fs::path& child, const fs::path& folder)
{
    auto c = child.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++c)
    {
        if (f->empty()) continue; // a trailing separator
        if (c == child.end() || *c != *f) return false;
    }
    return true;
}

} // namespace

// Owns the data that loadImportSource found: samples points into wav or nested, so the frames can
// be read only while this object lives. It holds a complete loader by value, and importFrames
// creates it on the heap.
struct HB_WavLoader::ImportSource
{
    explicit ImportSource(int32_t nestedDepth) : nested(nestedDepth) {}

    const float* samples = nullptr; // into wav or into the nested loader's Main table
    uint32_t numSamples = 0;
    uint32_t checksum = 0;
    uint32_t samplesPerCycle = 0;
    uint32_t frameCount = 0;
    HB_WavFile wav;
    HB_WavLoader nested;
    char displayName[kTextSize] = {};
    std::string path;
};

bool HB_WavLoader::loadModulePreset(const char* filePath, int newCapacity, int samplesPerFrame, float* progress)
{
    // The length must stay below the size of the path member so that the terminator fits too.
    if (filePath == nullptr || std::strlen(filePath) >= sizeof path)
    {
        HB_STD::debugPrint("QVM path too long (%d characters)", filePath != nullptr ? int(std::strlen(filePath)) : 0);
        return false;
    }
    std::error_code error;
    const uintmax_t size = fs::file_size(filePath, error);
    if (error) return false;
    if (size >= kMaxPresetBytes)
    {
        HB_STD::debugPrint("QVM file too large: %s", filePath);
        return false;
    }
    std::ifstream file(filePath, std::ios::binary);
    if (!file) return false;
    std::string text(size_t(size), '\0');
    file.read(text.data(), std::streamsize(size));
    // Keeps only the bytes really read, in case the file got shorter after its size was taken.
    text.resize(size_t(file.gcount()));
    // Must come before the script runs: Import and Export resolve their names against the folder
    // of this path.
    setPath(filePath);
    if (executeScript(newCapacity, samplesPerFrame, text.c_str(), progress) != kScriptOK)
    {
        HB_STD::debugPrint("QVM loader aborted with error");
        return false;
    }
    return true;
}

// Sets resolved only on success. With the script at "/p/a.qvm", the name "sub/x.wav" gives
// "/p/sub/x.wav" if no links are involved.
bool HB_WavLoader::resolveInFolder(const char* name, std::string& resolved) const
{
    if (name == nullptr || name[0] == 0 || path[0] == 0)
    {
        HB_STD::debugPrint("Wave path refused: the script has no folder or the name is empty");
        return false;
    }
    const fs::path relative(name);
    const bool climbs = std::any_of(relative.begin(), relative.end(), [](const fs::path& e) { return e == ".."; });
    // On Windows "C:x.wav" has a root name without being absolute, and joining it to the folder
    // could drop the folder.
    if (relative.is_absolute() || relative.has_root_name() || climbs)
    {
        HB_STD::debugPrint("Wave path refused: '%s' leaves the script's folder", name);
        return false;
    }
    std::error_code error;
    const fs::path folder = fs::weakly_canonical(fs::absolute(fs::path(path), error).parent_path(), error);
    // weakly_canonical accepts a path whose last part does not exist yet, which Export needs for a
    // new file, and follows links in the part that does exist. The check above sees only the
    // spelling of the name; this one catches a link that points elsewhere.
    const fs::path target = fs::weakly_canonical(folder / relative, error);
    if (error || !isInside(target, folder))
    {
        HB_STD::debugPrint("Wave path refused: '%s' resolves outside the script's folder", name);
        return false;
    }
    resolved = target.string();
    return true;
}

int HB_WavLoader::loadImportSource(ImportSource& importSource, const char* sourcePath)
{
    HB_STD::debugPrint("Wave path: '%s'", sourcePath);
    importSource.displayName[0] = 0;
    std::error_code error;
    const fs::path file(sourcePath);
    if (!fs::exists(file, error)) return kSourceMissing;
    const std::string extension = file.extension().string();
    // Stays in force for an unknown extension and for a WAV file that fails to load or has no
    // channels.
    int result = kSourceUnreadable;
    if (extension == ".qvm" || extension == ".QVM") // Linux names are case-sensitive: these two only
    {
        HB_STD::debugPrint("Loading qvm file %s", sourcePath);
        HB_WavLoader& nested = importSource.nested;
        // Set before the load so that an error line of the nested script names the nested file.
        nested.setFileName(file.filename().string().c_str());
        if (nested.loadModulePreset(sourcePath, kMaxFrames, kSamplesPerFrame, nullptr))
        {
            importSource.samples = nested.mainTable;
            importSource.samplesPerCycle = kSamplesPerFrame;
            // A nested script starts with frameCount at its full capacity, so a preset without
            // NumFrames offers kMaxFrames frames, not just those it filled.
            importSource.frameCount = uint32_t(nested.frameCount);
            importSource.numSamples = importSource.frameCount * kSamplesPerFrame;
            result = kScriptOK;
        }
        else
        {
            HB_STD::debugPrint("qvm_parseError message: %s", nested.info);
            result = kSourceScriptFailed;
        }
        std::snprintf(importSource.displayName, kTextSize, "%s", nested.info);
    }
    else if (extension == ".wav" || extension == ".WAV")
    {
        const uint32_t cycle = cycleLengthOf(sourcePath);
        HB_WavFile& wav = importSource.wav;
        if (wav.load(sourcePath) && wav.numChannels() > 0)
        {
            importSource.samples = wav.channel(0);
            importSource.numSamples = uint32_t(std::min<uint64_t>(wav.numSamples(), UINT32_MAX));
            result = kScriptOK;
            // With a cycle of 2048, 5000 samples give 2 frames and the last 904 samples are not
            // used; 600 samples become one cycle of 600; 20 samples are too short.
            if (cycle < importSource.numSamples)
            {
                importSource.samplesPerCycle = cycle;
                importSource.frameCount = importSource.numSamples / cycle;
            }
            else if (importSource.numSamples >= kMinSingleCycle)
            {
                importSource.samplesPerCycle = importSource.numSamples;
                importSource.frameCount = 1;
            }
            else
                result = kSourceTooShort;
            std::snprintf(importSource.displayName, kTextSize, "%s", wav.name);
        }
    }
    importSource.path = sourcePath;
    return result;
}

int HB_WavLoader::importFrames()
{
    // Each nested loader is one level deeper, so a preset that imports itself, directly or through
    // another, ends here instead of recursing without end.
    if (depth > kMaxDepth) return kImportTooDeep;
    // The range is inclusive and may be given in either order: Start 5 and End 2 give s = 2 and n
    // = 4.
    const int s = std::min(start, end);
    int n = std::abs(end - start) + 1;
    if (to + n > frameCount)
    {
        HB_STD::debugPrint("trying to import past number of frames");
        return kImportFailed;
    }
    std::string file;
    if (!resolveInFolder(importPath, file)) return kImportFailed;
    auto importSource = std::make_unique<ImportSource>(depth + 1);
    if (const int code = loadImportSource(*importSource, file.c_str()); code != kScriptOK)
    {
        HB_STD::debugPrint("Wave Import error: %d", code);
        return kImportFailed;
    }
    HB_STD::debugPrint("Loaded %s", importPath);
    const uint32_t sourceFrames = importSource->frameCount;
    if (sourceFrames < uint32_t(to))
    {
        HB_STD::debugPrint("Wave has fewer frames than From");
        return kFewerFramesThanFrom;
    }
    if (sourceFrames < uint32_t(to + n))
    {
        HB_STD::debugPrint("Wave has fewer frames than End, adjusting accordingly");
        // Example: From 2 with 4 frames wanted and 5 in the source leaves n = 3, the source frames
        // 2, 3 and 4.
        n = int(sourceFrames) - to;
    }
    const uint32_t cycleLength = importSource->samplesPerCycle;
    if (cycleLength < uint32_t(kMinCycle)) return kCycleTooShort;
    float stretched[kSamplesPerFrame];
    // Stretches a cycle to the full frame by repeating samples, without interpolation: a cycle of
    // 512 gives a step of 0.25, so each sample is used four times. The min in the loop keeps
    // accumulated rounding from reading past the cycle.
    const float step = float(cycleLength) / float(kSamplesPerFrame);
    for (int i = 0; i < n; ++i)
    {
        const float* cycle = importSource->samples + size_t(to + i) * cycleLength;
        float position = 0.0f;
        for (int j = 0; j < kSamplesPerFrame; ++j, position += step)
            stretched[j] = cycle[std::min(uint32_t(position), cycleLength - 1)];
        blendFrame(frame(target, s + i), stretched, kSamplesPerFrame, blend);
    }
    return kScriptOK;
}

void HB_WavLoader::exportFrames()
{
    std::string file;
    // A refused name only skips the export; runCommand gets no result from here and the script
    // goes on.
    if (!resolveInFolder(importPath, file)) return;
    HB_STD::debugPrint("Wave path: '%s'", file.c_str());
    HB_WaveSourceRecord record;
    record.samplesPerFrame = kSamplesPerFrame;
    record.frameCount = uint32_t(frameCount);
    writeWavetableWav(record, file.c_str(), info, table(source));
}
