/*
 * Captures audio, modulation sources and matrix destination means as four decimated traces and
 * serves plots of them on request. On the audio thread scopeProcess forwards to capture, which
 * resolves what each trace shows, averages the samples and appends every value to a short ring and
 * a long min/max history. Readers call getParameterData, which builds a plot and then runs a
 * pending export. The two sides meet through release/acquire atomics and mReaderMutex, which the
 * audio side tries but does not wait for. activate must allocate the histories before capture
 * stores anything, and destination traces read 0 until the modulation list is built. A trace that
 * has been zero long enough is advanced by its indexes alone.
 */
#include "Scope/HB_Scope.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/System/HB_STD_Memory.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Manager/HB_EngineMessages.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Meters/HB_StopWatch.h"
#include "Model/HB_Circuit.h"
#include "Model/HB_ModulationMatrix.h"
#include "Model/HB_ValueMenu.h"
#include "Patch/HB_ModSourceName.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>

namespace
{

constexpr uint32_t kBlockType = 0x104; // complex, binary
constexpr uint32_t kTextType = 0x604;  // complex, text
// Distance between two channels in the bus scratch buffer. It equals the 4 units of 16 samples
// that one capture call can cover at most.
constexpr int32_t kScopeBlockSamples = 64;
// Captures add up their own duration; past this limit they stop storing until mIdleSeconds is
// lowered again.
constexpr double kIdleLimitSeconds = 10.0;
constexpr int32_t kRingGapStart = 51; // zeros ahead of the newest ring value
constexpr int32_t kRingGapLength = 20;
constexpr float kSilence = 1e-5f; // -100 dB: below a pixel even at the traces' largest automatic gain
constexpr uint32_t kUpdateSteps = 4096; // "upd1" runs through k / 4096, inside its range 0 to 1

HB_parameter scopeRow(const char* shortName, const char* longName, uint32_t type, float minimum,
                      float maximum, float defaultValue, uint32_t flags)
{
    return HB_parameter(shortName, longName, type, kUnitGeneric, minimum, maximum, defaultValue)
        .withFlags(flags);
}

// Appends four rows whose names end in 1 to 4, so the four parameters of a group get consecutive
// indexes. A short stem has at most 5 characters: with the digit and the terminator that fills 7
// of the 8 bytes.
void addNumbered(std::vector<HB_parameter>& table, const char* shortStem, const char* longStem, uint32_t type,
                 float minimum, float maximum, const float (&defaults)[4], uint32_t flags)
{
    for (int i = 0; i < 4; ++i)
    {
        char shortName[8];
        char longName[40];
        HB_STD::sprintv(shortName, "%s%d", shortStem, i + 1);
        HB_STD::sprintv(longName, "%s%d", longStem, i + 1);
        table.push_back(scopeRow(shortName, longName, type, minimum, maximum, defaults[i], flags));
    }
}

// The shared table, built once and never written afterwards; each instance copies it.
const std::vector<HB_parameter>& sharedTable()
{
    // A function-local static is initialised once even when several threads construct scopes at
    // the same time.
    static const std::vector<HB_parameter> table = []
    {
        constexpr uint32_t noLearn = kParamFlagNoMidiLearn;
        std::vector<HB_parameter> t;
        // The push order is the parameter numbering: getParamInfo returns the row at the
        // parameter's index, and wordOf relies on the runs of neighbouring rows. A row inserted or
        // moved here must be matched in the index constants and in wordOf.
        t.reserve(HB_Scope::kNumParameters);
        t.push_back(scopeRow("Plot1", "Plot1", kBlockType, 0, sizeof(HB_ScopeMainPlot), 1, 0x400));
        t.push_back(scopeRow("upd1", "Update1", k_meter, 0, 1, 0, 0));
        addNumbered(t, "State", "State", k_int, 0, 1, {1, 0, 0, 0}, noLearn);
        addNumbered(t, "Mode", "Mode", k_int, 0, 12, {1, 2, 0, 0}, noLearn);
        t.push_back(scopeRow("Freeze", "Freeze", k_int, 0, 1, 0, 0x21008100));
        t.push_back(scopeRow("Auto", "Auto", k_int, 0, 1, 0, noLearn));
        t.push_back(scopeRow("Zoom", "Zoom", k_float, 0, 20000, 0, 0x1008001));
        t.push_back(scopeRow("Scroll", "Scroll", k_float, 0, 10000, 0, 0x1008001));
        addNumbered(t, "Scale", "Vertical Scale", k_float, -48, 48, {0, 0, 0, 0}, 0x1000001);
        addNumbered(t, "Shift", "Vertical Shift", k_float, -100, 100, {0, 0, 0, 0}, 0x1000001);
        // The range 0 to 0 is a placeholder: refreshSourceParameters writes the real maximum into
        // the instance's copy once the sources and destinations are counted.
        addNumbered(t, "Mod", "ModSource", k_int, 0, 0, {0, 0, 0, 0}, 0x1000080);
        t.push_back(scopeRow("Window", "Window", k_int, 0, 7, 5, noLearn));
        t.push_back(scopeRow("Filter", "Filter", k_float, 0, 100, 100, noLearn));
        t.push_back(scopeRow("Sync", "Sync", k_int, 0, 1, 0, noLearn));
        t.push_back(scopeRow("Speed", "Playback Speed", k_int, 0, 2, 0, noLearn));
        t.push_back(scopeRow("Play", "Play Frozen", k_int, 0, 1, 0, noLearn));
        t.push_back(scopeRow("PlayS", "Play Snapshot", k_int, 0, 1, 0, noLearn));
        t.push_back(scopeRow("AGlow", "Afterglow", k_float, 0, 100, 50, noLearn));
        t.push_back(scopeRow("CrtRef", "Create Snapshot", k_int, 0, 1, 0, noLearn));
        t.push_back(scopeRow("TglRef", "Toggle Snapshot", k_int, 0, 1, 0, noLearn));
        t.push_back(scopeRow("SelRef", "Select Snapshot", k_int, 0, 3, 0, noLearn));
        t.push_back(scopeRow("GZoom", "Global Zoom Level", k_int, 0, 2, 0, noLearn));
        t.push_back(scopeRow("GridY", "Grid Y Level", k_int, 0, 3, 1, noLearn));
        t.push_back(scopeRow("RPhP", "RePhase Poles", k_int, 0, 4, 0, noLearn));
        t.push_back(scopeRow("RPhFc", "RePhase Frequency", k_float, 0, 100, 50, noLearn));
        t.push_back(scopeRow("RPhQ", "RePhase Q", k_float, 0, 100, 0, noLearn));
        t.push_back(scopeRow("Save", "Save", k_int, 0, 1, 0, 0x1008180));
        t.push_back(scopeRow("File", "File Name Export", kTextType, 0, 512, 0, 0x8000000));
        t.push_back(scopeRow("TickMd", "Tick Mode", k_int, 0, 3, 0, noLearn));
        t.push_back(scopeRow("TickCtx", "Tick Context", k_int, 0, 1, 1, noLearn));
        t.push_back(scopeRow("SamplVw", "Sample View", k_int, 0, 1, 1, noLearn));
        t.push_back(
            scopeRow("PlotOV", "Overview Plot", kBlockType, 0, sizeof(HB_ScopeOverviewPlot), 1, 0x400));
        t.push_back(scopeRow("Visual", "Visuals", k_int, 0, 1, 0, noLearn));
        t.push_back(scopeRow("SpecRng", "Spectrum Range", k_float, 12, 120, 60, noLearn));
        t.push_back(scopeRow("SpecSft", "Spectrum Shift", k_float, -60, 60, 0, noLearn));
        t.push_back(scopeRow("SpecMin", "Spectrum Min Octaves", k_float, 0, 6, 0, noLearn));
        t.push_back(scopeRow("SpecMax", "Spectrum Max Octaves", k_float, -4, 0, 0, noLearn));
        t.push_back(scopeRow("SpecSmt", "Spectrum Smooth", k_float, 0, 100, 50, noLearn));
        t.push_back(scopeRow("SubBinI", "Sub Bin Interpolator", k_int, 0, 3, 3, noLearn));
        t.push_back(scopeRow("Stiff", "Stiffness", k_float, 0, 100, 25, noLearn));
        // This row and the next are meters outside the data block. They separate two runs of
        // stored parameters, which wordOf has to bridge.
        t.push_back(scopeRow("FixdMax", "Fixed Max Value", k_meter, -1, 100, -1, noLearn));
        t.push_back(scopeRow("FixdBar", "Fixed Bar Width", k_meter, -1, 100, -1, noLearn));
        t.push_back(scopeRow("SpecX1", "Spectrum X1", k_float, 0, 90, 0, noLearn));
        t.push_back(scopeRow("SpecX2", "Spectrum X2", k_float, 10, 100, 100, noLearn));
        t.push_back(scopeRow("SpecY1", "Spectrum Y1", k_float, 0, 90, 0, noLearn));
        t.push_back(scopeRow("SpecY2", "Spectrum Y2", k_float, 10, 100, 100, noLearn));
        t.push_back(scopeRow("SpecN0", "Spectrum Normalize Peak", k_int, 0, 1, 0, noLearn));
        t.push_back(scopeRow("WavPath", "Wav Import File Path", kTextType, 0, 512, 0, 0x8000080));
        t.push_back(scopeRow("FFTSize", "FFT Size", k_int, 0, 2, 2, noLearn));
        t.push_back(scopeRow("SpecTlt", "Spectrum Tilt", k_float, -6, 6, 0, noLearn));
        return t;
    }();
    return table;
}

// --- value lists ---
const HB_Name32 kScopeModeNames[] = {
    "Off",          "Audio L",       "Audio R",      "Audio Sum",        "Mod Source 1",
    "Mod Source 2", "Mod Source 3",  "Mod Source 4", "Parameter Lowres", "Parameter Hires",
    "Gate Events",  "Render Chunks", "Host Sync"};
const HB_Name32 kFreezeNames[] = {"Realtime", "Frozen"};
const HB_Name32 kWindowNames[] = {
    "Off", "Hann", "Hamming", "Blackman", "Blackman-Nuttall", "Blackman-Harris", "Nuttall", "Flattop"};
const HB_Name32 kSyncNames[] = {"Pitch", "Center Edge"};
const HB_Name32 kSpeedNames[] = {"Original", "Half", "Quarter"};
const HB_Name32 kOnOffNames[] = {"Off", "On"};
const HB_Name32 kGZoomNames[] = {"1 x", "4 x", "16 x"};
const HB_Name32 kGridYNames[] = {"Off", "Baseline", "Few Lines", "Many Lines"};
const HB_Name32 kTickModeNames[] = {"Off", "Samples", "Time", "Beats"};
const HB_Name32 kTickContextNames[] = {"Buffer", "Window"};
const HB_Name32 kSampleViewNames[] = {"Line", "Dots"};
const HB_Name32 kVisualNames[] = {"Waveform", "Spectrum"};
const HB_Name32 kSubBinNames[] = {"Blocks", "Linear", "Cubic Y", "Cubic XY"};
const HB_Name32 kNormalizeNames[] = {"Off", "Peak @ 0dB"};
const HB_Name32 kFFTSizeNames[] = {"2048", "4096", "8192"};

// Takes the length from the array type, so the returned count follows the table when entries are
// added. The parameter's maximum in sharedTable still has to be changed by hand.
template <size_t n> int32_t list(const HB_Name32 (&table)[n], const HB_Name32** names)
{
    *names = table;
    return static_cast<int32_t>(n);
}

// Storage word of every parameter with a word; -1 for the others.
int32_t wordOf(int32_t index)
{
    using S = HB_Scope;
    // The two leading rows, the plot and the update meter, have no word, hence the offset. Freeze
    // is row 10 and lives in word 8.
    if (index >= S::kState1 && index <= S::kMod1 + 3) return index - 2;
    switch (index)
    {
    case S::kWindow:
        return S::wWindow;
    case S::kVisual:
        return S::wVisual;
    case S::kFFTSize:
        return S::wFFTSize;
    case S::kTickMd:
        return S::wTickMd;
    case S::kTickCtx:
        return S::wTickCtx;
    case S::kSamplVw:
        return S::wSamplVw;
    case S::kSpecTlt:
        return S::wSpecTlt;
    default:
        break;
    }
    // Filter to RPhQ is one unbroken run in both numberings, so the distance from its first member
    // carries over.
    if (index >= S::kFilter && index <= S::kRPhQ) return S::wFilter + (index - S::kFilter);
    if (index >= S::kSpecRng && index <= S::kStiff) return S::wSpecRng + (index - S::kSpecRng);
    // SpecRng to Stiff takes 7 words. The two meters behind Stiff take none, so SpecX1 follows at
    // offset 7 and SpecN0 ends the run at offset 11.
    if (index >= S::kSpecX1 && index <= S::kSpecN0) return S::wSpecRng + 7 + (index - S::kSpecX1);
    return -1;
}

// Plain function for the engine's process pointer. The record's module must be an HB_Scope, as the
// cast does not check it.
void scopeProcess(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept
{
    static_cast<HB_Scope*>(record->module)->capture(*start, *count, record, g);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// History store

HB_ScopeHistory::~HB_ScopeHistory()
{
    release();
}

// Nulls each pointer and sets the capacity to 0, so a second call frees nothing, clear returns
// early and wrap yields 0 instead of dividing by zero. It takes no lock: the caller must keep
// readers and the writer away.
void HB_ScopeHistory::release()
{
    for (float** block : {&raw, &level1Max, &level1Min, &level2Max, &level2Min})
    {
        if (*block) HB_FREE(*block);
        *block = nullptr;
    }
    capacity = 0;
}

void HB_ScopeHistory::allocate(int32_t newCapacity)
{
    // The same capacity keeps the arrays and also their contents; clear is the call that empties
    // them.
    if (newCapacity == capacity && raw) return;
    release();
    capacity = newCapacity;
    // zeroed pages, taken as the scope first writes them
    auto block = [](int32_t n)
    {
        return static_cast<float*>(
            HB_STD::trackedCalloc(sizeof(float) * static_cast<size_t>(n), 16, __FILE__, __LINE__));
    };
    // The capacity must be a multiple of kLevel2Factor. The divisions below round down, so a
    // remainder would leave the last raw values without a level cell.
    raw = block(capacity);
    level1Max = block(capacity / kLevel1Factor);
    level1Min = block(capacity / kLevel1Factor);
    level2Max = block(capacity / kLevel2Factor);
    level2Min = block(capacity / kLevel2Factor);
    rewind();
}

// Needs readers kept out, because the arrays change while the write index still points into them.
// tryClearHistories holds the reader mutex for this.
void HB_ScopeHistory::clear() noexcept
{
    if (!raw) return;
    // still all zero (the skipped silence moves only the indexes): a memset would only take the pages
    if (written)
    {
        const auto bytes = [](int32_t n) { return sizeof(float) * static_cast<size_t>(n); };
        std::memset(raw, 0, bytes(capacity));
        std::memset(level1Max, 0, bytes(capacity / kLevel1Factor));
        std::memset(level1Min, 0, bytes(capacity / kLevel1Factor));
        std::memset(level2Max, 0, bytes(capacity / kLevel2Factor));
        std::memset(level2Min, 0, bytes(capacity / kLevel2Factor));
    }
    rewind();
}

// Expects zeroed arrays. write advances before it stores, so the first value after a rewind lands
// in raw cell 1 and is merged into level cell 0, whose old content must be the zero that raw cell
// 0 also holds.
void HB_ScopeHistory::rewind() noexcept
{
    writeIndex.store(0, std::memory_order_relaxed);
    level1Cell = 0;
    level2Cell = 0;
    written = false;
}

void HB_ScopeHistory::write(float value) noexcept
{
    // writeIndex names the newest value, not the next free cell, so it is advanced first. The
    // relaxed load is enough, since the writer reads back its own index.
    int32_t w = writeIndex.load(std::memory_order_relaxed) + 1;
    if (w >= capacity) w = 0;
    written = true;
    put(raw, w, value);
    // level cells: the min and max of their values so far, the first value starting a cell
    const auto level = [w, value](int32_t factor, int32_t& cell, float* maxima, float* minima)
    {
        // An index divisible by the factor opens a new cell and overwrites what the previous lap
        // left there. With factor F, index 3F replaces cell 3 and index 3F + 1 widens it.
        const bool first = w % factor == 0;
        if (first) cell = w / factor;
        put(maxima, cell, first ? value : std::max(at(maxima, cell), value));
        put(minima, cell, first ? value : std::min(at(minima, cell), value));
    };
    level(kLevel1Factor, level1Cell, level1Max, level1Min);
    level(kLevel2Factor, level2Cell, level2Max, level2Min);
    // Published last: a reader that acquires the index also sees the raw value and the level cells
    // belonging to it.
    writeIndex.store(w, std::memory_order_release);
}

// Has the effect of count writes of +0 without touching an array. That holds only while every cell
// is already +0, which writesOnlySilence establishes before skipSilence comes here.
void HB_ScopeHistory::skipZeros(int32_t count) noexcept
{
    if (count <= 0 || capacity <= 0) return;
    // Added in 64 bits so that a large count cannot overflow. With capacity 1024, index 1020 and 8
    // zeros the sum is 1028 and the new index 4.
    const auto last = static_cast<int32_t>(
        (static_cast<int64_t>(writeIndex.load(std::memory_order_relaxed)) + count) % capacity);
    // a write leaves the level cells those of its index
    level1Cell = last / kLevel1Factor;
    level2Cell = last / kLevel2Factor;
    writeIndex.store(last, std::memory_order_release);
}

int32_t HB_ScopeHistory::wrap(int64_t index) const noexcept
{
    if (capacity <= 0) return 0;
    // The remainder of a negative number is negative in C++, so one capacity is added back: with
    // capacity 1024, index -1 becomes 1023, the last cell.
    const int64_t r = index % capacity;
    return static_cast<int32_t>(r < 0 ? r + capacity : r);
}

// Walks the range once, taking at each position the largest cell that starts there and fits into
// what remains. With a level 2 factor of 256, the 262 values from 250 on need the six up to 255 in
// finer steps and then a single level 2 cell. The range may wrap past the end; a count above the
// capacity is cut to one lap, and an empty range or store gives 0 and 0.
void HB_ScopeHistory::queryMinMax(int32_t start, int32_t count, float& maximum, float& minimum) const noexcept
{
    maximum = 0.f;
    minimum = 0.f;
    if (!raw || count <= 0) return;
    int32_t index = wrap(start);
    int32_t remaining = std::min(count, capacity);
    // Starts from the first value rather than 0, so a range from -0.5 to -0.2 reports a maximum of
    // -0.2.
    float hi = at(raw, index);
    float lo = hi;
    while (remaining > 0)
    {
        // Both tests are needed: a cell entered in the middle, or one longer than the remainder,
        // would bring in values from outside the range.
        if (index % kLevel2Factor == 0 && remaining >= kLevel2Factor)
        {
            hi = std::max(hi, at(level2Max, index / kLevel2Factor));
            lo = std::min(lo, at(level2Min, index / kLevel2Factor));
            index += kLevel2Factor;
            remaining -= kLevel2Factor;
        }
        else if (index % kLevel1Factor == 0 && remaining >= kLevel1Factor)
        {
            hi = std::max(hi, at(level1Max, index / kLevel1Factor));
            lo = std::min(lo, at(level1Min, index / kLevel1Factor));
            index += kLevel1Factor;
            remaining -= kLevel1Factor;
        }
        else
        {
            const float v = at(raw, index);
            hi = std::max(hi, v);
            lo = std::min(lo, v);
            ++index;
            --remaining;
        }
        if (index >= capacity) index = 0; // cells never straddle the end: capacity is a multiple of 256
    }
    maximum = hi;
    minimum = lo;
}

// ---------------------------------------------------------------------------------------------
// Channel assignment

HB_ScopeChannels resolveScopeChannels(const int32_t modes[4], const int32_t mods[4],
                                      int32_t sourceCount) noexcept
{
    // A mod value of 0 means none, values below sourceCount name a modulation source, and higher
    // ones a matrix destination counted from sourceCount. With sourceCount 100, mods of 0, 5, 103,
    // 0 give two entries: trace 1 shows source 5 in mode 4, and trace 2 shows destination 3 in
    // mode 12.
    HB_ScopeChannels c{};
    int32_t entryMode[4] = {};
    int32_t entrySource[4] = {};
    int32_t entryTarget[4] = {};
    int32_t entries = 0;
    for (int32_t k = 0; k < 4; ++k)
    {
        // The stored modes reach the result only when no source is chosen, and then only as the
        // active flags of the third and fourth trace. The other cases overwrite these flags.
        c.active[k] = modes[k] != 0;
        if (mods[k] > 0 && mods[k] < sourceCount)
        {
            // Base of the source modes 4 to 7; the trace position is added below. Destinations use
            // base 11 and so end up in 11 to 14. Both ranges are tested again in capture,
            // groupInput and writesOnlySilence.
            entryMode[entries] = 4;
            entrySource[entries++] = mods[k];
        }
        else if (mods[k] > 0 && mods[k] >= sourceCount)
        {
            entryMode[entries] = 11;
            entryTarget[entries++] = mods[k] - sourceCount;
        }
    }
    // Nothing chosen: the first two traces show the left and right audio input.
    if (entries == 0)
    {
        c.mode[0] = 1;
        c.mode[1] = 2;
        c.active[0] = c.active[1] = true;
        c.count = 2;
        return c;
    }
    // A single choice is shown against the audio sum. It always sits on the second trace, so its
    // mode is 5 for a source or 12 for a destination, whichever slot it was chosen in.
    if (entries == 1)
    {
        c.mode[0] = 3;
        c.mode[1] = entryMode[0] + 1;
        c.source[1] = entrySource[0];
        c.target[1] = entryTarget[0];
        c.active[0] = c.active[1] = true;
        c.active[2] = c.active[3] = false;
        c.count = 2;
        return c;
    }
    // Two or more choices fill the traces from the front without gaps and leave no trace for
    // audio.
    for (int32_t j = 0; j < 4; ++j)
    {
        c.active[j] = j < entries;
        c.mode[j] = j < entries ? entryMode[j] + j : 0;
        c.source[j] = j < entries ? entrySource[j] : 0;
        c.target[j] = j < entries ? entryTarget[j] : 0;
    }
    c.count = entries;
    return c;
}

// ---------------------------------------------------------------------------------------------
// Construction

HB_Scope::HB_Scope(HB_AudioMan* owner, const char* name, float historySeconds)
    : HB_AudioObject(owner, name), mParams(sharedTable()),
      mRings(static_cast<float*>(
          HB_STD::trackedCalloc(sizeof(float) * kTraces * kRingSize, 16, __FILE__, __LINE__)))
{
    setModuleProperties(kAOFlagGateEvents | kAOFlagSplittable, kNumParameters, 2, 0, 0);
    // 48000 * 0.25 is 12000 stored values per second, the rate that decimationFactor yields at 48
    // kHz. The count is rounded up to whole level 2 cells: with a factor of 256, 10 seconds are
    // 120000 values, or 468.75 cells, which become 469 cells and 120064 values. At least one cell
    // remains for a zero or negative length.
    const double values = std::ceil(static_cast<double>(historySeconds) * 48000.0 * 0.25);
    const int32_t cells =
        std::max(1, static_cast<int32_t>(std::ceil(values / HB_ScopeHistory::kLevel2Factor)));
    mCapacity = cells * HB_ScopeHistory::kLevel2Factor;
    mScratch = static_cast<float*>(HB_MALLOC(sizeof(float) * 2 * 8192));
    mMainPlot = static_cast<HB_ScopeMainPlot*>(HB_MALLOC(sizeof(HB_ScopeMainPlot)));
    mOverviewPlot = static_cast<HB_ScopeOverviewPlot*>(HB_MALLOC(sizeof(HB_ScopeOverviewPlot)));
    std::memset(static_cast<void*>(mMainPlot), 0, sizeof(HB_ScopeMainPlot));
    std::memset(static_cast<void*>(mOverviewPlot), 0, sizeof(HB_ScopeOverviewPlot));
    // The heads are set after the memset, which would otherwise wipe them.
    mMainPlot->head = HB_ScopePlot::cleared(4, kScopePoints);
    mOverviewPlot->head = HB_ScopePlot::cleared(2, kScopePoints);
}

HB_Scope::~HB_Scope()
{
    HB_FREE(mMainPlot);
    HB_FREE(mOverviewPlot);
    HB_FREE(mScratch);
}

// ---------------------------------------------------------------------------------------------
// Parameter block access

int32_t HB_Scope::intWord(int32_t word) const noexcept
{
    // The parameter words are 4 bytes each and hold an int or a float depending on the parameter;
    // intWord and floatWord are two views of the same block. getDataBlock is not const, hence the
    // cast, and without a block the value reads as 0.
    auto* block = static_cast<const int32_t*>(const_cast<HB_Scope*>(this)->getDataBlock());
    return block ? block[word] : 0;
}

float HB_Scope::floatWord(int32_t word) const noexcept
{
    auto* block = static_cast<const float*>(const_cast<HB_Scope*>(this)->getDataBlock());
    return block ? block[word] : 0.f;
}

double HB_Scope::rangedWord(int32_t word, double minimum, double maximum) const noexcept
{
    const double value = floatWord(word);
    // Written so that NaN fails the comparison and yields the minimum. With a range of 0 to 100,
    // NaN and -5 both give 0, and 130 gives 100.
    return value >= minimum ? std::min(value, maximum) : minimum;
}

void HB_Scope::setIntWord(int32_t word, int32_t value) noexcept
{
    if (auto* block = static_cast<int32_t*>(getDataBlock())) block[word] = value;
}

HB_Scope::VoiceBlock* HB_Scope::voiceBlock() noexcept
{
    return static_cast<VoiceBlock*>(getVoiceData(0));
}

// ---------------------------------------------------------------------------------------------
// Parameters

const HB_parameter* HB_Scope::getParamInfo(int32_t index)
{
    // The returned pointer leads into this instance's own copy of the table, because the Mod rows
    // are patched per instance. Each call refreshes those rows first.
    if (index < 0 || index >= kNumParameters) return nullptr;
    refreshSourceParameters();
    return &mParams[static_cast<size_t>(index)];
}

// The trace-source menu is the product's "ScopeMenu", registered under its sub name.
void HB_Scope::refreshSourceParameters()
{
    // The count must exist before the maximum is derived from it. 60 sources and 40 destinations
    // make the highest choice 99; an empty list keeps the maximum at 0 rather than -1.
    if (!mTargetsCounted) countTargets();
    HB_AudioMan* owner = getOwner();
    const HB_ValueMenu* menu =
        owner ? HB_ValueMenu::lookup("ScopeMenu", owner->getProcessDescription()->sub) : nullptr;
    for (int32_t k = 0; k < kTraces; ++k)
    {
        HB_parameter& p = mParams[static_cast<size_t>(kMod1 + k)];
        p.maxValue = static_cast<float>(std::max(0, mTargetCount - 1));
        if (menu) p.setMenuName(menu->getName().c_str());
    }
}

// The engine's sources, then one entry per matrix destination. The walk fills the producer table.
void HB_Scope::countTargets()
{
    // Establishes the numbering used for the Mod values: the sources come first, then the
    // destinations of each matrix in the order findMatrices returns them.
    HB_AudioMan* owner = getOwner();
    mTargetCount = owner ? std::max(0, owner->getNumModulationSources()) : 0;
    for (const HB_ModMatrix* matrix : findMatrices())
        mTargetCount += matrix->getNumDestinations();
    // Starts at the root, because the modules of interest can sit anywhere in the tree and not
    // just below this object.
    HB_Tree* root = this;
    while (root->getParent())
        root = root->getParent();
    std::function<void(HB_Tree*)> walk = [&](HB_Tree* node)
    {
        for (; node; node = node->getNextSibling())
        {
            if (HB_AudioObject* module = asModule(node))
                for (int32_t o = 0; o < module->getNumModulationOutputs(); ++o)
                {
                    // A module's outputs have consecutive source numbers. Numbers outside the
                    // table are dropped, and if two modules claim the same number the one visited
                    // later stays.
                    const int32_t source = module->getFirstModulationOutput() + o;
                    if (source >= 0 && source < kModuleTableSize)
                        mSourceModules[static_cast<size_t>(source)] = module;
                }
            walk(node->getFirstChild());
        }
    };
    walk(root);
    // Later calls from getParamInfo and getOptionNames then skip the walk, so the count stays as
    // it is even if the tree changes.
    mTargetsCounted = true;
}

// Slots whose name starts with 'X' or 'Y' (the XY slots) are not listed.
std::vector<HB_ModMatrix*> HB_Scope::findMatrices()
{
    // The walk visits a node before its children and siblings in order. That order decides the
    // destination numbers, so countTargets and buildModulationList must both take their matrices
    // from here.
    std::vector<HB_ModMatrix*> matrices;
    HB_Tree* root = this;
    while (root->getParent())
        root = root->getParent();
    std::function<void(HB_Tree*)> walk = [&](HB_Tree* node)
    {
        for (; node; node = node->getNextSibling())
        {
            // dynamic_cast of a null pointer is null, so nodes that are no module drop out along
            // with modules that are no matrix.
            auto* matrix = dynamic_cast<HB_ModMatrix*>(asModule(node));
            if (matrix && matrix->getName()[0] != 'X' && matrix->getName()[0] != 'Y')
                matrices.push_back(matrix);
            walk(node->getFirstChild());
        }
    };
    walk(root);
    return matrices;
}

void HB_Scope::buildModulationList()
{
    // Built once and then left alone: findTarget reads the tables from the audio thread without a
    // lock, so they must not grow or move after they are published. countTargets has to run first,
    // as its count sizes the array.
    if (mTargetNames) return;
    mTargetNames = std::make_unique<HB_Name32[]>(static_cast<size_t>(std::max(1, mTargetCount)));
    HB_AudioMan* owner = getOwner();
    // Limits the names to the counted length, should the engine report more sources now than when
    // they were counted.
    const int32_t sources = std::min(mTargetCount, owner ? std::max(0, owner->getNumModulationSources()) : 0);
    for (int32_t i = 0; i < sources; ++i)
        HB_STD::copyString32(mTargetNames[static_cast<size_t>(i)], sourceName(i));
    // the tree may have changed since the count: the list keeps the counted length
    int32_t i = sources;
    for (HB_ModMatrix* matrix : findMatrices())
        for (int32_t d = 0; d < matrix->getNumDestinations() && i < mTargetCount; ++d, ++i)
        {
            HB_STD::sprintvUnchecked(mTargetNames[static_cast<size_t>(i)], "%s:Dest%d",
                                     matrix->getStoredKey(), d + 1);
            // These two tables start at the first destination and leave the sources out. With 100
            // sources, Mod value 103 has its name at index 103 but its matrix at index 3, the
            // target number that resolveScopeChannels computes.
            mTargetModules.push_back(matrix);
            mTargetDestinations.push_back(d);
        }
    // If the walk finds fewer destinations than were counted, the rest of the list gets empty
    // names. These entries have no matrix, so findTarget returns false for them.
    for (; i < mTargetCount; ++i)
        mTargetNames[static_cast<size_t>(i)][0] = 0;
    // Pairs with the acquire in findTarget: a capture that sees the flag also sees both tables
    // complete.
    mTargetTablesReady.store(true, std::memory_order_release);
}

bool HB_Scope::findTarget(int32_t target, const HB_ModMatrix** matrix, int32_t* destination) const noexcept
{
    // The flag is tested before the vectors are touched, since they may be growing until it is
    // set. On false the two outputs are left unwritten.
    if (!mTargetTablesReady.load(std::memory_order_acquire) || target < 0 ||
        target >= static_cast<int32_t>(mTargetModules.size()))
        return false;
    *matrix = mTargetModules[static_cast<size_t>(target)];
    *destination = mTargetDestinations[static_cast<size_t>(target)];
    return true;
}

float HB_Scope::targetMean(int32_t target) const noexcept
{
    const HB_ModMatrix* matrix = nullptr;
    int32_t destination = 0;
    // An unknown destination, or tables not yet published, gives a flat trace at 0.
    return findTarget(target, &matrix, &destination) ? matrix->getMeanModulation(destination) : 0.f;
}

const char* HB_Scope::sourceName(int32_t source)
{
    HB_AudioMan* owner = getOwner();
    const char* name = owner ? owner->getModulationSourceName(source) : nullptr;
    return name ? name : "";
}

bool HB_Scope::isSourceBipolar(int32_t source)
{
    const char* entry = getOwner() ? getOwner()->getModulationSourceName(source) : nullptr;
    // The name pointer is taken as the start of an HB_ModSourceName record, and the flags byte is
    // read at its offset from there. This depends on getModulationSourceName returning a pointer
    // into such a record, not to a separate copy of the text.
    return entry && (static_cast<uint8_t>(entry[offsetof(HB_ModSourceName, flags)]) & 0x1) != 0;
}

int32_t HB_Scope::getOptionNames(int32_t index, const HB_Name32** names)
{
    // Returns the number of entries. For a parameter without a list it returns 0 and leaves the
    // caller's pointer as it was.
    if (!names) return 0;
    if (index >= kMode1 && index < kMode1 + 4) return list(kScopeModeNames, names);
    if (index >= kMod1 && index < kMod1 + 4)
    {
        // The order matters: the list is sized by the count and is not rebuilt afterwards.
        if (!mTargetsCounted) countTargets();
        buildModulationList();
        *names = mTargetNames.get();
        return mTargetCount;
    }
    switch (index)
    {
    case kFreeze:
        return list(kFreezeNames, names);
    case kWindow:
        return list(kWindowNames, names);
    case kSync:
        return list(kSyncNames, names);
    case kSpeed:
        return list(kSpeedNames, names);
    case kTglRef:
        return list(kOnOffNames, names);
    case kGZoom:
        return list(kGZoomNames, names);
    case kGridY:
        return list(kGridYNames, names);
    case kTickMd:
        return list(kTickModeNames, names);
    case kTickCtx:
        return list(kTickContextNames, names);
    case kSamplVw:
        return list(kSampleViewNames, names);
    case kVisual:
        return list(kVisualNames, names);
    case kSubBinI:
        return list(kSubBinNames, names);
    case kSpecN0:
        return list(kNormalizeNames, names);
    case kFFTSize:
        return list(kFFTSizeNames, names);
    default:
        return 0;
    }
}

void* HB_Scope::getParameterPointer(int32_t index)
{
    // Parameters kept in members are answered by the switch, the others by their word in the data
    // block. The plots and Save have neither and give null; the plots are fetched through
    // getParameterData.
    if (index < 0 || index >= kNumParameters)
    {
        HB_STD::debugPrint("ALERT! Requesting inexistant parameter %d in HB_Scope::getParameterPointer",
                           index);
        return nullptr;
    }
    switch (index)
    {
    case kUpdate:
        return &mUpdateCounter;
    case kFile:
        return mExportName;
    case kWavPath:
        return mWavPath;
    case kFixdMax:
        return &mFixedMaxMeter;
    case kFixdBar:
        return &mFixedBarMeter;
    default:
        break;
    }
    const int32_t word = wordOf(index);
    auto* block = static_cast<int32_t*>(getDataBlock());
    return word >= 0 && block ? block + word : nullptr;
}

void* HB_Scope::getParameterData(int32_t index)
{
    // meters: the render reads them
    std::atomic_ref<float>(mFixedMaxMeter)
        .store(intWord(wFreeze) == 0 ? 100.f : -1.f, std::memory_order_relaxed);
    if (intWord(wVisual) == 0) std::atomic_ref<float>(mFixedBarMeter).store(-1.f, std::memory_order_relaxed);
    const uint64_t started = HB_StopWatch::machAbsoluteTime();
    // The Visual setting picks the builder: the overview with a marker in the spectrum view, the
    // ordinary one otherwise.
    if (index == kPlotOV)
    {
        HB_ScopeOverviewPlot* plot = intWord(wVisual) == 1 ? buildOverviewWithMarker() : buildOverview();
        noteBuildTime(started, false);
        return plot;
    }
    if (index == kPlot)
    {
        HB_ScopeMainPlot* plot = buildMainPlot();
        noteBuildTime(started, true);
        runPendingExport();
        return plot;
    }
    return nullptr;
}

void HB_Scope::noteBuildTime(uint64_t started, bool main)
{
    uint64_t& builds = main ? mMainBuilds : mOverviewBuilds;
    // Counted separately per plot, and printed only for every millionth build. The figure is the
    // duration of that one build, not an average.
    if (++builds % 1000000 != 0) return;
    const double ms = static_cast<double>(HB_StopWatch::machAbsoluteTime() - started) * 1e-6;
    HB_STD::debugPrint(main ? "Main %f" : "Overview %f", ms);
}

// Save only marks the request: the export writes a file and must not run on the audio thread
// or inside a state restore. A reader takes it after its next main-plot build.
void HB_Scope::parameterChanged(int32_t* index, float* value, float*)
{
    if (!index) return;
    markUpdated(); // a display setting: the picture changes without new values
    if (*index >= kMod1 && *index < kMod1 + 4)
        mSourceChanged[*index - kMod1].store(true, std::memory_order_relaxed);
    else if (*index == kSave && value && *value != 0.f)
    {
        HB_STD::debugPrint("gonna save!!!");
        mExportRequested.store(true, std::memory_order_release);
    }
}

void HB_Scope::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    // The base class goes first, so that a request raised while it handles the message is dropped
    // too. A Save still waiting for its plot build is dropped with it.
    HB_AudioObject::receiveMessage(sender, message, value, data);
    // a restored state may carry Save = 1: that is no request to export
    if (message == HB_Message_StateSet) mExportRequested.store(false, std::memory_order_release);
}

void HB_Scope::runPendingExport()
{
    // The exchange reads and clears in one step, so two readers cannot both take the same request.
    // Several Saves before the next build count as one.
    if (mExportRequested.exchange(false, std::memory_order_acq_rel)) exportWave();
}

HB_ProcessFunction HB_Scope::getProcessFunction(globalData*)
{
    return &scopeProcess;
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void HB_Scope::activate()
{
    // The reset is only requested here; the voice data may be in use, so the flag goes through an
    // atomic.
    for (int32_t v = 0; v < getVoiceCount(); ++v)
        if (auto* voice = static_cast<VoiceBlock*>(getVoiceData(v)))
            std::atomic_ref<int32_t>(voice->resetRequest).store(1, std::memory_order_relaxed);
    if (!mHistoryReady.load(std::memory_order_relaxed))
    {
        // the first activate, at engage (main thread): the capacity depends on the history length
        // only, so the arrays are made once and never move afterwards, and a reader never sees
        // them freed
        std::lock_guard<std::mutex> lock(mReaderMutex);
        for (auto& store : mHistory)
            store.allocate(mCapacity);
        // Stored after all arrays exist. capture acquires this flag before it touches a history
        // and therefore sees valid pointers.
        mHistoryReady.store(true, std::memory_order_release);
    }
    else
    {
        // also on the audio thread (a preset load resets the tree): never wait for a reader
        requestHistoryClear(kAllTraces);
        tryClearHistories();
    }
    // The scope starts asleep: 60 seconds lies beyond kIdleLimitSeconds, so captures return early
    // until the idle time is lowered.
    mAsleep.store(true, std::memory_order_relaxed);
    mIdleSeconds.store(60.0, std::memory_order_relaxed);
    setParameter(kFreeze, false, 0.f);
}

void HB_Scope::requestHistoryClear(uint32_t mask) noexcept
{
    // Ored in, so that requests for different traces add up until one clear serves them all.
    mHistoryClears.fetch_or(mask, std::memory_order_relaxed);
}

bool HB_Scope::historyClearPending(int32_t t) const noexcept
{
    return (mHistoryClears.load(std::memory_order_relaxed) & (1u << t)) != 0;
}

void HB_Scope::tryClearHistories() noexcept
{
    // Checked without the lock first, because capture calls this every time and there is usually
    // nothing to do.
    if (mHistoryClears.load(std::memory_order_relaxed) == 0) return;
    std::unique_lock<std::mutex> lock(mReaderMutex, std::try_to_lock);
    if (!lock.owns_lock()) return; // a reader builds a plot: the next capture tries again
    // Taken only once the lock is held. After a failed try the bits are still set, and bits added
    // during the clearing stay for the next call.
    const uint32_t mask = mHistoryClears.exchange(0, std::memory_order_relaxed);
    for (int32_t t = 0; t < kTraces; ++t)
        if (mask & (1u << t)) mHistory[static_cast<size_t>(t)].clear();
}

void HB_Scope::handleGateFields(int32_t* voice, int32_t* state, float*, float*, void*)
{
    if (voice && state) gateReceived(*voice, *state);
}

void HB_Scope::gateReceived(int32_t voice, int32_t gate) noexcept
{
    // Acts on gate value 1 only, and only with Auto switched on. The voice number comes from
    // outside and is checked before it is used. The flag is the same one that activate raises.
    if (gate != 1 || intWord(wAuto) == 0 || voice < 0 || voice >= getVoiceCount()) return;
    if (auto* block = static_cast<VoiceBlock*>(getVoiceData(voice)))
        std::atomic_ref<int32_t>(block->resetRequest).store(1, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------
// Capture (audio thread)

HB_ScopeChannels HB_Scope::resolveChannels(const void* block) noexcept
{
    // capture passes the block of its record; a null argument falls back to the module's own. With
    // no block at all, modes and mods stay 0, which resolves to left and right audio.
    const auto* words = static_cast<const int32_t*>(block ? block : getDataBlock());
    int32_t modes[4] = {};
    int32_t mods[4] = {};
    if (words)
        for (int32_t k = 0; k < 4; ++k)
        {
            modes[k] = words[wMode1 + k];
            mods[k] = words[wMod1 + k];
        }
    HB_AudioMan* owner = getOwner();
    return resolveScopeChannels(modes, mods, owner ? owner->getNumModulationSources() : 0);
}

int32_t HB_Scope::decimationFactor(float sampleRate) noexcept
{
    // Doubles the factor each time the rate passes 64, 128, 256 kHz and so on: 48000 gives 4,
    // 96000 gives 8 and 192000 gives 16, 12000 values per second each time. The factor stays a
    // multiple of 4, so it is always reached at the end of a 4-sample group. The upper bound ends
    // the loop even for an infinite rate.
    int32_t factor = 4;
    double limit = 64000.0;
    while (sampleRate > limit && factor < (1 << 20))
    {
        factor *= 2;
        limit *= 2.0;
    }
    return factor;
}

void HB_Scope::markUpdated() noexcept
{
    // Every call changes the meter, which is how a viewer can notice new data: after 4095 / 4096
    // it returns to 0. As 4096 is a power of two, overflow of the counter causes no jump.
    const uint32_t step = (mUpdateSteps.fetch_add(1, std::memory_order_relaxed) + 1) % kUpdateSteps;
    std::atomic_ref<float>(mUpdateCounter)
        .store(static_cast<float>(step) / static_cast<float>(kUpdateSteps), std::memory_order_relaxed);
}

void HB_Scope::allowSilentSkips(bool allow) noexcept
{
    mSilentSkips = allow;
    // Switching the skips off publishes an empty mask at once, since silentTraces then returns 0.
    publishSilentTraces(silentTraces());
}

uint32_t HB_Scope::silentTraces() const noexcept
{
    if (!mSilentSkips) return 0;
    uint32_t silent = 0;
    // A trace counts as silent once its run of +0 values is as long as the larger of ring and
    // history. By then every older value has been overwritten in both.
    for (int32_t k = 0; k < kTraces; ++k)
        if (mSilentRun[k] >= std::max(kRingSize, mHistory[static_cast<size_t>(k)].capacity))
            silent |= 1u << k;
    return silent;
}

void HB_Scope::publishSilentTraces(uint32_t silent) noexcept
{
    // mSilentPublished is the writer's own copy of the mask. It saves a store to the shared word
    // when nothing changed.
    if (silent == mSilentPublished) return;
    mSilentPublished = silent;
    mSilentTraces.store(silent, std::memory_order_relaxed);
}

void HB_Scope::storeValue(int32_t k, int32_t& ring, float value) noexcept
{
    // ring names the newest cell, so it moves before the store. It is a reference: the caller gets
    // the new position back.
    ring = ring + 1 >= kRingSize ? 0 : ring + 1;
    ringOf(k)[ring] = value;
    mHistory[static_cast<size_t>(k)].write(value);
}

namespace
{
// Whether all n values are zeros of either sign (none: no input, which reads as +0).
bool isSilent(const float* x, int32_t n) noexcept
{
    if (!x) return true;
    // Collects the bits of all values and strips the sign at the end, so -0 passes while NaN and
    // the tiniest nonzero number do not. Having no early exit keeps the loop simple to vectorise.
    uint32_t bits = 0;
    for (int32_t i = 0; i < n; ++i)
        bits |= std::bit_cast<uint32_t>(x[i]);
    return (bits & 0x7fffffffu) == 0u;
}

// Sum of one group of 4 input samples from sample i, in units that make value = accumulator / A.
// targetMean: the destination's mean modulation (target modes).
float groupInput(int32_t mode, int32_t i, const float* left, const float* right, const float* scopeRow,
                 float targetMean) noexcept
{
    // A group contributes the sum of its samples, and capture divides by the factor. Four samples
    // of 0.5 give 2; at factor 8 two groups give 4 / 8 = 0.5. A missing channel adds 0.
    auto sum4 = [i](const float* x) { return x ? x[i] + x[i + 1] + x[i + 2] + x[i + 3] : 0.f; };
    switch (mode)
    {
    case 1:
        return sum4(left);
    case 2:
        return sum4(right);
    case 3:
        return (sum4(left) + sum4(right)) * 0.5f;
    case 4:
    case 5:
    case 6:
    case 7:
        // Control signals carry one value per 4 samples, so it is weighted by 4 to match the audio
        // sums: 0.3 gives 1.2 per group, and 2.4 / 8 is 0.3 again.
        return scopeRow ? scopeRow[i / 4] * 4.f : 0.f;
    case 11:
    case 12:
    case 13:
    case 14:
        return targetMean * 4.f; // one value per 4 samples, as a source
    default:
        return 0.f;
    }
}
} // namespace

// Decides whether a capture of this trace would store nothing but +0 over cells that are +0
// already. A false answer costs only time, as the values are then written normally; a wrong true
// would leave old or missing values in the trace.
bool HB_Scope::writesOnlySilence(int32_t k, int32_t mode, int32_t samples, int32_t factor, int32_t ringStart,
                                 bool silentAudio, const float* scopeRow, float mean) const noexcept
{
    // the store's ring positions go on, and every cell of ring and history already holds +0
    if (!mSilentSkips || ringStart != mRingEnd[k] ||
        mSilentRun[k] < std::max(kRingSize, mHistory[static_cast<size_t>(k)].capacity))
        return false;
    // +0 plus any zero is +0, so an empty accumulator and inputs of zeros give values of +0; a counter
    // past the factor (the rate moved) stores after its next group instead
    if (std::bit_cast<uint32_t>(mAccumulator[k]) != 0u || mSampleCounter[k] >= factor) return false;
    // silentAudio covers both channels, so a left-only trace is still written normally while the
    // right channel carries sound.
    if (mode >= 1 && mode <= 3) return silentAudio;
    if (mode >= 4 && mode <= 7) return isSilent(scopeRow, samples / 4);
    if (mode >= 11 && mode <= 14) return (std::bit_cast<uint32_t>(mean) & 0x7fffffffu) == 0u;
    return true; // the other modes add nothing
}

int32_t HB_Scope::skipSilence(int32_t k, int32_t samples, int32_t factor, int32_t& ring) noexcept
{
    // Gives the count and the remainder the sample loop would reach. With the counter at 4, 16
    // samples and factor 8, the total is 20: 2 values, and the counter is at 4 again. The gap
    // ahead of the ring needs no writing either, since the whole ring is zero.
    const int32_t total = mSampleCounter[k] + samples;
    const int32_t values = total / factor;
    mSampleCounter[k] = total % factor;
    mHistory[static_cast<size_t>(k)].skipZeros(values);
    ring = (ring + values) % kRingSize;
    mRingEnd[k] = ring;
    ++mSilentSkipCount[static_cast<size_t>(k)];
    return values;
}

void HB_Scope::capture(int32_t start, int32_t count, circuitModule* record, globalData* g) noexcept
{
    // start and count are in units of 16 samples within a block of 64: start 1 and count 2 cover
    // samples 16 to 47.
    if (!record || !g || count <= 0 || start < 0 || start + count > 4) return;
    const auto* words = static_cast<const int32_t*>(record->dataBlock);
    // Leaving before the idle time is added means a frozen scope does not go to sleep by waiting.
    if (!words || words[wFreeze] != 0) return;
    // fetch_add returns the old sum, so the same duration is added again to get the new one. A
    // full block at 48 kHz lasts 1.33 ms, so 10 seconds are about 7500 captures.
    const double idle = mIdleSeconds.fetch_add(count * 16 * g->samplePeriodD, std::memory_order_relaxed) +
                        count * 16 * g->samplePeriodD;
    if (idle > kIdleLimitSeconds)
    {
        mAsleep.store(true, std::memory_order_relaxed);
        return;
    }
    auto* voice = static_cast<VoiceBlock*>(record->voiceData);
    // The acquire matches the release in activate. Before that point the histories have no arrays
    // to write to.
    if (!voice || !mHistoryReady.load(std::memory_order_acquire)) return;
    // Runs before anything is stored, so values of this call are not erased by a request made
    // earlier.
    tryClearHistories();
    mCaptureTempo.store(g->tempo, std::memory_order_relaxed);

    const int32_t factor = decimationFactor(g->sampleRate);
    const HB_ScopeChannels channels = resolveChannels(record->dataBlock);
    const int32_t first = start * 16;
    const int32_t samples = count * 16;
    // A channel the block does not have gives null, which isSilent and groupInput read as zeros.
    auto channel = [&](int32_t c) -> const float*
    {
        const int32_t index = GetBufferChannelOffset(*record, record->inputOffset, c);
        return g->busScratch && index < g->numChannels ? g->busScratch + index * kScopeBlockSamples + first
                                                       : nullptr;
    };
    const float* left = channel(0);
    const float* right = channel(1);
    const bool silentAudio = mSilentSkips && isSilent(left, samples) && isSilent(right, samples);
    // All traces write the same positions of their own rings, derived from the voice's running
    // count and not from a stored index. mRingEnd later shows whether this start continues the
    // last capture.
    const int32_t ringStart = static_cast<int32_t>(voice->capturedCount % kRingSize);
    int32_t ring = ringStart;
    bool audible = false;
    int32_t stored = 0;
    for (int32_t k = 0; k < kTraces; ++k)
    {
        const int32_t mode = channels.mode[k];
        const bool isSource = mode >= 4 && mode <= 7;
        const int32_t source = channels.source[k];
        // Source 0 means none. Each unit of 16 samples has 4 control values, hence start * 4.
        const float* scopeRow = isSource && g->modSignals && source > 0 && source < g->modSignalCount
                                    ? g->modSignals[source] + start * 4
                                    : nullptr;
        const bool isTarget = mode >= 11 && mode <= 14;
        // read once: the mean changes while the matrix's targets run, never during this call
        const float mean = isTarget ? targetMean(channels.target[k]) : 0.f;
        const bool signedInput = isSource || isTarget;
        // True for audio and matrix destinations, false for modulation sources and unused traces.
        mNormalisedDisplay[k].store((mode >= 1 && mode <= 3) || isTarget, std::memory_order_relaxed);
        ring = ringStart;
        if (writesOnlySilence(k, mode, samples, factor, ringStart, silentAudio, scopeRow, mean))
        {
            const int32_t values = skipSilence(k, samples, factor, ring);
            // The traces advance in step, so the values are counted on the first one only.
            stored += k == 0 ? values : 0;
            continue;
        }
        // before the first value: a build that sees the value's write index sees the word cleared
        publishSilentTraces(mSilentPublished & ~(1u << k));
        // the ring's positions go on from the last capture's: else the run of +0 starts again
        if (ringStart != mRingEnd[k]) mSilentRun[k] = 0;
        for (int32_t i = 0; i < samples; i += 4)
        {
            mAccumulator[k] += groupInput(mode, i, left, right, scopeRow, mean);
            mSampleCounter[k] += 4;
            // The remainder of a group sequence stays in the accumulator and counter until the
            // next call: factors above 16 need more than one unit of 16 samples per value.
            if (mSampleCounter[k] < factor) continue;
            const float value = mode >= 1 && mode <= 14 ? mAccumulator[k] / static_cast<float>(factor) : 0.f;
            mAccumulator[k] = 0.f;
            mSampleCounter[k] = 0;
            if (signedInput && value < 0.f) mNegativeSeen[k].store(true, std::memory_order_relaxed);
            audible = audible || std::fabs(value) > kSilence;
            stored += k == 0 ? 1 : 0;
            storeValue(k, ring, value);
            // Only +0 extends the run; -0 has other bits and restarts it, because the skip relies
            // on cells that are exactly +0. The run stops rising at kAllSilent and so cannot
            // overflow.
            mSilentRun[k] = std::bit_cast<uint32_t>(value) == 0u ? std::min(mSilentRun[k] + 1, kAllSilent) : 0;
        }
        float* r = ringOf(k);
        // With the newest value at 100, cells 151 to 170 are zeroed, modulo the ring size. One
        // call stores at most 64 / 4 = 16 values, fewer than the 20 cells of the gap, so the gaps
        // of successive calls overlap and leave no old values between them.
        for (int32_t j = 0; j < kRingGapLength; ++j)
            r[(ring + kRingGapStart + j) % kRingSize] = 0.f;
        mRingEnd[k] = ring;
    }
    // Repeats the traces' own arithmetic for the shared count: a remainder of 4 plus 64 samples at
    // factor 8 gives 8 values and leaves 4. If it departs from a trace's counter, the next
    // ringStart differs from mRingEnd and the run of zeros restarts.
    const int32_t total = mCaptureRemainder + samples;
    voice->capturedCount += static_cast<uint64_t>(total / factor);
    mCaptureRemainder = total % factor;
    // Published after the ring contents, so a reader that acquires the position finds the values
    // up to it written.
    mRingNewest.store(ring, std::memory_order_release);
    if (mSilentPublished != kAllTraces) publishSilentTraces(silentTraces()); // all set: none was cleared
    // the traces change while a value above silence is still inside the history
    mQuietValues = audible ? 0 : std::min(mQuietValues, mCapacity - stored) + stored;
    // The quiet count stops at the capacity: with 1000, a count of 995 and 8 new values, it
    // becomes min(995, 992) + 8 = 1000. From then on the whole history is below the threshold, and
    // viewers are no longer told of changes.
    if (stored > 0 && mQuietValues < mCapacity) markUpdated();
}
