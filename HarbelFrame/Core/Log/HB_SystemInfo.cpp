/*
 * Condenses raw processor registers into one SIMD level and gathers machine facts from /proc,
 * /sys, sysconf and uname for the start-up log. readCpuIdBits collects the registers and
 * computeProcessorLevel judges them without touching the hardware, so the judgement can be run on
 * made-up bits; getProcessorLevel joins the two and caches the result. The load-time constants
 * near the end are built from that level, and takesVexRoad reads the one flag that can change
 * afterwards. The report helpers turn a missing file or value into 0 or an empty string, so
 * printSystemReport needs no error handling of its own.
 */
#include "Core/Log/HB_SystemInfo.h"

#include "Core/Log/HB_STD_Log.h"

#include <atomic>
#include <cpuid.h>
#include <dlfcn.h>
#include <fstream>
#include <set>
#include <sys/utsname.h>
#include <unistd.h>
#include <utility>

namespace HB_SystemInfo
{
namespace
{

// Level 0 is a valid result, so the mark for "not computed yet" has to lie outside 0 to 10.
constexpr int32_t kLevelUnknown = -1;
std::atomic<int32_t> gProcessorLevel{kLevelUnknown}; // written once; racing writers agree

bool has(uint32_t word, int bit)
{
    return (word >> bit) & 1u;
}

// With ecx = 0 xgetbv returns XCR0, split over edx and eax. The instruction faults unless the
// operating system has set OSXSAVE, so the caller must test that bit first.
uint64_t readXcr0()
{
    uint32_t low = 0;
    uint32_t high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<uint64_t>(high) << 32) | low;
}

// "key : value" lines of a /proc-style file; the value of the first line whose key matches.
std::string firstValue(const char* path, const std::string& key)
{
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line))
    {
        // Only the first colon separates, so a value that contains colons stays whole.
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        // /proc/cpuinfo pads its keys with tabs: "cpu MHz\t\t: 2400.000" must compare equal to
        // "cpu MHz".
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.pop_back();
        if (name != key) continue;
        const size_t start = line.find_first_not_of(" \t", colon + 1);
        return start == std::string::npos ? std::string() : line.substr(start);
    }
    return {};
}

std::string readFirstLine(const char* path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// A missing or empty file gives 0, and so does a number too large for the type, since std::stoll
// throws for that as well.
int64_t readInteger(const char* path)
{
    try
    {
        const std::string text = readFirstLine(path);
        return text.empty() ? 0 : std::stoll(text);
    }
    catch (const std::exception&)
    {
        return 0; // not a number: the value is missing
    }
}

// The number of CPUs in a list such as "0-3,8,10-11"; 0 for a missing file.
int64_t countCpuList(const char* path)
{
    const std::string list = readFirstLine(path);
    int64_t count = 0;
    size_t pos = 0;
    while (pos < list.size())
    {
        const size_t comma = list.find(',', pos);
        const std::string range =
            list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        const size_t dash = range.find('-');
        try
        {
            // A range counts both its ends: "0-3,8,10-11" gives 4 + 1 + 2 = 7.
            if (dash == std::string::npos)
                count += range.empty() ? 0 : 1;
            else
                count += std::stoll(range.substr(dash + 1)) - std::stoll(range.substr(0, dash)) + 1;
        }
        catch (const std::exception&)
        {
            // One unreadable range voids the whole count instead of returning a partial one.
            return 0;
        }
        // Needed for the loop to end: npos + 1 wraps to 0 and would start the list again.
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return count;
}

// Distinct (physical id, core id) pairs of /proc/cpuinfo.
int64_t countPhysicalCores()
{
    std::ifstream file("/proc/cpuinfo");
    // Hardware threads of one core repeat the same pair and collapse in the set, while the package
    // keeps equal core ids of different sockets apart: two sockets of 4 cores with 2 threads each
    // list 16 entries but leave 8 pairs.
    std::set<std::pair<std::string, std::string>> cores;
    std::string line;
    std::string package;
    while (std::getline(file, line))
    {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        // Skips the colon and the blank after it; the length test keeps substr from throwing on a
        // line that ends at the colon.
        const std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : std::string();
        // The package is remembered because its line comes before the "core id" line of the same
        // processor block.
        if (line.rfind("physical id", 0) == 0) package = value;
        if (line.rfind("core id", 0) == 0) cores.emplace(package, value);
    }
    return static_cast<int64_t>(cores.size());
}

std::string osName()
{
    std::string name;
    std::ifstream file("/etc/os-release");
    std::string line;
    while (std::getline(file, line))
        if (line.rfind("PRETTY_NAME=", 0) == 0) name = line.substr(12);
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    utsname system{};
    if (uname(&system) == 0)
        name += std::string(name.empty() ? "" : " ") + system.sysname + " " + system.release;
    return name;
}

std::string machineName()
{
    utsname system{};
    return uname(&system) == 0 ? std::string(system.machine) : std::string();
}

// Frequencies in Hz: nominal, lowest and highest.
struct Frequencies
{
    double nominal = 0.0;
    double lowest = 0.0;
    double highest = 0.0;
};

Frequencies readFrequencies()
{
    Frequencies f;
    constexpr double kHzPerKHz = 1000.0;
    f.lowest =
        static_cast<double>(readInteger("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_min_freq")) * kHzPerKHz;
    f.highest =
        static_cast<double>(readInteger("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq")) * kHzPerKHz;
    f.nominal =
        static_cast<double>(readInteger("/sys/devices/system/cpu/cpu0/cpufreq/base_frequency")) * kHzPerKHz;
    // Without a base_frequency file the first processor's "cpu MHz" stands in: "2400.000" becomes
    // 2.4e9 Hz.
    if (f.nominal == 0.0)
    {
        try
        {
            const std::string mhz = firstValue("/proc/cpuinfo", "cpu MHz");
            f.nominal = mhz.empty() ? 0.0 : std::stod(mhz) * 1e6;
        }
        catch (const std::exception&)
        {
            f.nominal = 0.0;
        }
    }
    return f;
}

int64_t cacheLineSize()
{
    const long size = sysconf(_SC_LEVEL1_DCACHE_LINESIZE);
    // sysconf gives 0 or -1 when it does not know the size.
    if (size > 0) return size;
    return readInteger("/sys/devices/system/cpu/cpu0/cache/index0/coherency_line_size");
}

} // namespace

// A ladder: the first missing feature ends the climb, so a higher feature bit never counts without
// all the lower ones.
int32_t computeProcessorLevel(const CpuIdBits& bits)
{
    if (bits.maxLeaf == 0) return 0;
    const uint32_t c = bits.leaf1Ecx;
    const uint32_t d = bits.leaf1Edx;
    const uint32_t b7 = bits.leaf7Ebx;
    int32_t level = 0;
    // FPU, CMOV, MMX, FXSR, SSE
    if (!(has(d, 0) && has(d, 15) && has(d, 23) && has(d, 24) && has(d, 25))) return level;
    level = 1;
    if (!has(d, 26)) return level; // SSE2
    level = 2;
    if (!has(c, 0)) return level; // SSE3
    level = 3;
    if (!has(c, 9)) return level; // SSSE3
    level = 4;
    if (!has(c, 19)) return level; // SSE4.1
    level = 5;
    if (!(has(c, 20) && has(c, 23))) return level; // SSE4.2, POPCNT
    level = 6;
    // Both masks are compared whole, as every register set in them must be saved. An xcr0 of 0x3
    // gives 0x2 under the first mask, so the level stays 6 even with the AVX bit set; 0x7 passes
    // it but gives 0 under the second, which limits the level to 8.
    constexpr uint64_t kSseAvxState = 0x6;  // XMM and YMM registers saved
    constexpr uint64_t kAvx512State = 0xE0; // opmask, upper ZMM halves, ZMM16..31
    if (!(has(c, 27) && has(c, 28) && (bits.xcr0 & kSseAvxState) == kSseAvxState))
        return level; // OSXSAVE, AVX
    level = 7;
    if (!has(b7, 5)) return level; // AVX2
    level = 8;
    if (!(has(b7, 16) && (bits.xcr0 & kAvx512State) == kAvx512State)) return level; // AVX-512F
    level = 9;
    if (!(has(b7, 17) && has(b7, 30) && has(b7, 31))) return level; // DQ, BW, VL
    return 10;
}

// Whatever cannot be read stays 0, which computeProcessorLevel takes as a missing feature.
CpuIdBits readCpuIdBits()
{
    CpuIdBits bits;
    uint32_t a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(0, &a, &b, &c, &d)) return bits;
    bits.maxLeaf = a;
    if (bits.maxLeaf == 0) return bits;
    __get_cpuid(1, &a, &b, &c, &d);
    bits.leaf1Ecx = c;
    bits.leaf1Edx = d;
    if (bits.maxLeaf >= 7 && __get_cpuid_count(7, 0, &a, &b, &c, &d)) bits.leaf7Ebx = b;
    if (has(bits.leaf1Ecx, 27)) bits.xcr0 = readXcr0(); // OSXSAVE: xgetbv is allowed
    return bits;
}

int32_t getProcessorLevel()
{
    int32_t level = gProcessorLevel.load(std::memory_order_relaxed);
    if (level == kLevelUnknown)
    {
        level = computeProcessorLevel(readCpuIdBits());
        // Relaxed order is enough, since no other data is published along with the level.
        gProcessorLevel.store(level, std::memory_order_relaxed);
    }
    return level;
}

namespace
{
// Must stay above gTakesVexRoad, which copies it: initializers within one source file run in order
// of definition.
const bool gHasVex = getProcessorLevel() >= kProcessorLevelAVX;
} // namespace

// asked once at load: the audio path only reads them
const bool detail::gHasAvx2 = getProcessorLevel() >= kProcessorLevelAVX2;
// FMA3 is not part of the level, so its bit is read separately, and only once the level suffices.
const bool detail::gHasAvx512Fma =
    getProcessorLevel() >= kProcessorLevelAVX512 && has(readCpuIdBits().leaf1Ecx, 12); // FMA3
std::atomic<bool> detail::gTakesVexRoad{gHasVex};

void allowVexRoad(bool allowed) noexcept
{
    // Allowing cannot switch the road on for a processor without AVX.
    detail::gTakesVexRoad.store(gHasVex && allowed, std::memory_order_relaxed);
}

FeatureRead readSSE3Feature()
{
    const std::string flags = firstValue("/proc/cpuinfo", "flags");
    if (flags.empty()) return FeatureRead::Unreadable;
    // The added blanks let the search match a whole word even when the flag is first or last in
    // the list.
    const std::string padded = " " + flags + " ";
    return padded.find(" pni ") != std::string::npos ? FeatureRead::WithSSE3 : FeatureRead::WithoutSSE3;
}

std::string getExecutablePath()
{
    // Looks up this function's own address, so code in a shared library gets the library's path
    // and not the host program's.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&getExecutablePath), &info) == 0 || !info.dli_fname) return {};
    return info.dli_fname;
}

// The arguments read files and build strings before debugPrintFmt checks for muting, so this costs
// the same when muted and does not belong on a real-time thread.
void printSystemReport()
{
    HB_STD::debugPrintFmt("Path: '{}'", getExecutablePath());
    HB_STD::debugPrintFmt("OS: {}", osName());
    HB_STD::debugPrintFmt(
        "CPU Vendor: '{}'\nCPU Type: '{}'\nCPU Architecture: '{}'\nBinary: '{} {}'\nMachine "
        "Model: '{}'\n",
        firstValue("/proc/cpuinfo", "vendor_id"), firstValue("/proc/cpuinfo", "model name"), machineName(),
        "x86", "64 bit", readFirstLine("/sys/devices/virtual/dmi/id/product_name"));
    const Frequencies f = readFrequencies();
    const int64_t pageCount = sysconf(_SC_PHYS_PAGES);
    const int64_t pageSize = sysconf(_SC_PAGESIZE);
    // Both factors are tested because sysconf returns -1 on failure, and two failures would
    // multiply to 1.
    const int64_t memory = pageCount > 0 && pageSize > 0 ? pageCount * pageSize : 0;
    HB_STD::debugPrintFmt(
        "Logical/Physical Cores: {}/{} P-/E-Cores: {}/{} Frequency: {}GHz (Range: {} to {}Ghz) "
        "RAM: {}GB CLS: {}bytes\n",
        static_cast<int64_t>(sysconf(_SC_NPROCESSORS_ONLN)), countPhysicalCores(),
        countCpuList("/sys/devices/cpu_core/cpus"), countCpuList("/sys/devices/cpu_atom/cpus"),
        f.nominal / 1e9, f.lowest / 1e9, f.highest / 1e9, memory / (int64_t{1} << 30), cacheLineSize());
}

} // namespace HB_SystemInfo
