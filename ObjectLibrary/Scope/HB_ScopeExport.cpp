/*
 * Writes the recent history of scope traces 0 and 1 to a stereo WAV file. HB_Scope::exportWave
 * drives it all under mReaderMutex: it finds the folder, turns the window of the last plot into
 * ring indices, lets chooseFrames trim it and pick a gain, then builds a path from the cleaned
 * name and copies the frames out of the rings. A missing folder path, a window of one value or
 * less, or a file that won't open ends the export without a file.
 */
#include "Scope/HB_ScopeExport.h"

#include "Core/Log/HB_STD_Log.h"
#include "DSP/HB_WaveFileWriter.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Files/HB_PathHelpers.h"
#include "Files/HB_SpecialFolders.h"
#include "Scope/HB_Scope.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace HB_ScopeExport
{

std::string safeExportName(std::string_view name)
{
    name = name.substr(0, std::min(name.size(), static_cast<size_t>(kMaxNameLength)));
    // Without a NUL, find returns npos and the min keeps the whole length.
    name = name.substr(0, std::min(name.size(), name.find('\0')));
    std::string text = HB_STD::makeValidFileName(name);
    // The cast matters where char is signed: UTF-8 bytes from 128 up would be negative there and
    // turn into spaces.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    // Searching from the start after each erase also shrinks longer runs: "..." becomes ".." and
    // then ".".
    for (size_t at = text.find(".."); at != std::string::npos; at = text.find(".."))
        text.erase(at, 1);
    if (text.size() > kMaxNameBytes)
    {
        size_t cut = kMaxNameBytes;
        // If byte 200 continues a character, the cut moves back to that character's lead byte, so
        // the character is dropped whole.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut; // never inside a UTF-8 sequence
        text.resize(cut);
    }
    return text;
}

std::string exportFileName(const std::string& safeName, const std::tm& localTime, int32_t counter)
{
    char stamp[32];
    // When strftime returns 0 the buffer's contents are unspecified, so it is made an empty string
    // before use.
    if (std::strftime(stamp, sizeof(stamp), "%d-%m-%Y %H-%M-%S", &localTime) == 0) stamp[0] = 0;
    std::string name = "Sample " + safeName + " " + stamp;
    if (counter > 1) name += " (" + std::to_string(counter) + ")";
    return name + ".wav";
}

Frames chooseFrames(const float* ring0, const float* ring1, int32_t ringSize, int32_t start,
                    int32_t length) noexcept
{
    int32_t first = length;
    int32_t last = 0;
    float peak = 0.f;
    for (int32_t j = 0; j < length; ++j)
    {
        const int32_t at = (start + j) % ringSize;
        const float h = std::max(std::fabs(ring0[at]), std::fabs(ring1[at]));
        if (h > kStartLevel && first == length) first = j;
        if (h > kEndLevel) last = j;
        peak = std::max(peak, h);
    }
    // Without a value above kStartLevel, first is still length while last is at most length - 1,
    // so the count goes negative and selects the fallback below. Both channels share the gain,
    // which keeps their balance: a peak of 0.5 gives 2.
    Frames frames{peak > 0.f ? first : 0, last - first, peak > 0.f ? 1.f / peak : 1.f};
    if (frames.count < 0)
    {
        // nothing loud enough to start at: the first values of the window itself
        frames.first = 0;
        frames.count = std::min(length, kSilentFrames);
    }
    return frames;
}

} // namespace HB_ScopeExport

namespace
{

// True only when a folder was really made. An existing folder and a failure both give false, which
// is why exportFolder asks folderExists separately.
bool createFolder(const fs::path& folder)
{
    std::error_code error;
    return fs::create_directories(folder, error);
}

bool folderExists(const fs::path& folder)
{
    std::error_code error;
    return fs::is_directory(folder, error);
}

// The Export folder below the wavetable folder, created when missing; none without a wavetable
// folder path.
std::optional<fs::path> exportFolder()
{
    const HB_OptionalPath wavetables =
        SFindDirectory(kFolderWavetables, kDomainUser, "ostrel", "Tarvix", "Tarvix", kPathOnly);
    if (!wavetables || wavetables->empty()) return std::nullopt;
    const fs::path folder = *wavetables / "Export";
    if (createFolder(*wavetables)) HB_STD::debugPrint("Created Wavetables Directory");
    if (createFolder(folder)) HB_STD::debugPrint("Created Export Directory");
    if (!folderExists(folder))
    {
        HB_STD::debugPrint("doesn't exist?");
        if (createFolder(*wavetables)) HB_STD::debugPrint("Created Export Directory");
        if (!folderExists(folder)) HB_STD::debugPrint("Giving up, can't create export directory...");
    }
    return folder;
}

std::optional<fs::path> exportPath(const fs::path& folder, const std::string& name)
{
    // The time is taken once, so all candidate names carry the same stamp and differ only in the
    // counter.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string safe = HB_ScopeExport::safeExportName(name);
    // a second export in the same second gets a counter instead of overwriting the first
    return HB_STD::uniquePath(
        folder, HB_ScopeExport::exportFileName(safe, local, 1),
        [&](int32_t counter) { return HB_ScopeExport::exportFileName(safe, local, counter); }, 2);
}

} // namespace

void HB_Scope::exportWave()
{
    // Held until the file is closed, so any other user of this mutex waits for the disk write too.
    std::lock_guard<std::mutex> lock(mReaderMutex);
    int32_t length = mExportLength;
    if (length <= 1) return;
    const globalData* g = getOwnerGlobalData();
    const auto rate = static_cast<int32_t>(g ? g->sampleRate : 0.f);
    resolveChannels(); // traces 0 and 1 are always active: two channels
    HB_STD::debugPrint("numChannels %d", 2);
    const std::optional<fs::path> folder = exportFolder();
    if (!folder) return;

    // the window's older edge, counted back from the newest ring value; the ring holds less
    // history than the stores, and its gap of zeros lies just ahead of the newest value
    const int32_t back = std::min(mExportBack, kRingSize - 128);
    // A window longer than its distance back would run past the newest value.
    length = std::min(length, back);
    if (length <= 1) return;
    const int32_t newest = mRingNewest.load(std::memory_order_acquire);
    // In C++ the remainder of a negative number is negative, hence the second step: with a ring of
    // 1024, newest 100 and back 300, -200 becomes 824.
    const int32_t start = ((newest - back) % kRingSize + kRingSize) % kRingSize;
    const HB_ScopeExport::Frames frames =
        HB_ScopeExport::chooseFrames(getRing(0), getRing(1), kRingSize, start, length);

    // strnlen bounds the read even if the stored name fills its buffer without a terminator.
    const std::string name(mExportName, strnlen(mExportName, HB_ScopeExport::kMaxNameLength));
    const std::optional<fs::path> path = exportPath(*folder, name);
    if (!path) return;
    std::vector<float> left(static_cast<size_t>(frames.count));
    std::vector<float> right(static_cast<size_t>(frames.count));
    for (int32_t i = 0; i < frames.count; ++i)
    {
        // frames.first is an offset from the window start, not a ring index, so the sum has to
        // wrap again.
        const int32_t at = (start + frames.first + i) % kRingSize;
        left[static_cast<size_t>(i)] = getRing(0)[at] * frames.gain;
        right[static_cast<size_t>(i)] = getRing(1)[at] * frames.gain;
    }
    HB_STD::debugPrint("writing %d channels of %d samples @ %dHz to %s", 2, frames.count, rate,
                       path->string().c_str());
    HB_WaveFileWriter writer;
    if (!writer.open(*path, rate, 2)) return;
    float* channels[2] = {left.data(), right.data()};
    writer.write(channels, frames.count);
    writer.updateHeader();
    writer.close();
}
