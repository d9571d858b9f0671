#pragma once
/* What the engine learns about the machine it runs on: the processor's SIMD level (from the
   processor identification instructions and the operating system's saved-register mask) and the
   four lines of the start-up system report (executable path, operating system, processor,
   cores and memory). On Linux the report's values come from /proc/cpuinfo, sysconf, /sys and
   /etc/os-release, the executable's path from dladdr.

   Threads: any. The processor level is computed once per process and cached in an atomic. */

#include <atomic>
#include <cstdint>
#include <string>

namespace HB_SystemInfo
{

// The registers the level depends on, as the identification instructions report them.
struct CpuIdBits
{
    uint32_t maxLeaf = 0;  // leaf 0 eax; 0: the processor reports no identification
    uint32_t leaf1Ecx = 0; // leaf 1
    uint32_t leaf1Edx = 0;
    uint32_t leaf7Ebx = 0; // leaf 7, sub-leaf 0; 0 when maxLeaf < 7
    uint64_t xcr0 = 0;     // registers the operating system saves; 0 without OSXSAVE
};

// 0 none, 1 SSE with FPU, CMOV, MMX, FXSR, 2 SSE2, 3 SSE3, 4 SSSE3, 5 SSE4.1, 6 SSE4.2 and
// POPCNT, 7 AVX, 8 AVX2, 9 AVX-512F, 10 AVX-512 with DQ, BW and VL. Each needs all lower ones.
int32_t computeProcessorLevel(const CpuIdBits& bits);
constexpr int32_t kProcessorLevelAVX = 7;
constexpr int32_t kProcessorLevelAVX2 = 8;
constexpr int32_t kProcessorLevelAVX512 = 10;

// This processor's bits and level (the level computed once per process).
CpuIdBits readCpuIdBits();
int32_t getProcessorLevel();

namespace detail
{
// fixed at load (allowVexRoad aside): the calls below are inline reads on the per-voice roads
extern const bool gHasAvx2;
extern const bool gHasAvx512Fma;
extern std::atomic<bool> gTakesVexRoad; // AVX and not turned off
} // namespace detail

// Whether the processor has AVX2, asked once at load. Real-time safe: reads a constant.
inline bool hasAvx2() noexcept
{
    return detail::gHasAvx2;
}
// Whether the processor has AVX-512 with DQ, BW and VL (level 10) and fused multiply-add (FMA3), asked
// once at load. Real-time safe: reads a constant.
inline bool hasAvx512Fma() noexcept
{
    return detail::gHasAvx512Fma;
}

// Whether kernels compiled again with the VEX encoding take that road: where the processor has
// AVX, unless turned off. Both roads give the same bits; tests and benchmarks turn it off to
// compare them. Real-time safe: one relaxed load.
inline bool takesVexRoad() noexcept
{
    return detail::gTakesVexRoad.load(std::memory_order_relaxed);
}
void allowVexRoad(bool allowed) noexcept;

// Whether the processor has SSE3, read from /proc/cpuinfo ("pni"); none when unreadable.
enum class FeatureRead
{
    Unreadable,
    WithoutSSE3,
    WithSSE3
};
FeatureRead readSSE3Feature();

// Logs the report's four lines: "Path: ", "OS: " (the operating system's name on any
// platform), the processor block and the cores line. A value the system lacks reads as 0 or "".
void printSystemReport();

// The file-system path of the binary that holds this code; "" when unknown.
std::string getExecutablePath();

} // namespace HB_SystemInfo
