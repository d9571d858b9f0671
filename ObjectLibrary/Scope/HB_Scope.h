#pragma once
/* HB_Scope: the oscilloscope module ("Scope: Scope").

   The audio thread taps four trace channels (audio left/right/sum, modulation sources or
   matrix destinations, chosen by Mode1-Mode4 and Mod1-Mod4) once per sub-block, reduces them to
   one value per A input samples (A = 4 up to 64 kHz, doubled per doubling of the rate) and writes
   each value into a recent-history ring and a min/max history store. The editor reads two
   complex parameters, the main plot (0) and the overview (46); each read builds its record from
   the stores on the reader's thread (HB_ScopeDisplay.cpp). The WAV export of traces 0 and 1
   (HB_ScopeExport.cpp) runs on the reader's thread too, after a read, when Save asked for one.

   Threads: the capture never waits for a reader and never frees or moves its arrays. The stores
   are sized once, at the first activate (their size depends on the history length only), and
   published with a release flag; later activates only clear them. A plot may therefore mix the
   values of two audio blocks. Readers (plot builds, export) are serialised by mReaderMutex,
   which the audio thread never takes. The modulation list's matrix tables are built once on a
   reader thread and published to the capture with a release flag; a destination trace reads the
   matrix's mean modulation, a racy float the display tolerates. */

#include "Core/Params/HB_ConstantTables.h"
#include "Core/Params/HB_DataGraphPlot.h"
#include "Core/Params/HB_Types.h"
#include "Core/System/HB_STD_Memory.h"
#include "Model/HB_AudioObject.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class HB_ModMatrix;

// --- the records handed to the editor (little-endian, byte layout fixed) ---

// The scope's names for the framework's plot record: a trace is a curve of the record, its span
// the curve's sample count, its layout and point form the curve's kind and style, the tick grid
// the axis spacing and phase, the tick legend the title.
using HB_ScopePlot = HB_DataGraphPlot;
inline constexpr int32_t kScopeMaxTraces = HB_DataGraphPlot::kMaxCurves;
inline constexpr int32_t kScopePoints = 2048;
template <int32_t kTraces> using HB_ScopePlotRecord = HB_DataGraphPlotRecord<kTraces, kScopePoints>;

using HB_ScopeMainPlot = HB_ScopePlotRecord<4>;
using HB_ScopeOverviewPlot = HB_ScopePlotRecord<2>;

static_assert(sizeof(HB_ScopeMainPlot) == 33160);
static_assert(sizeof(HB_ScopeOverviewPlot) == 16776);

// --- the min/max history of one trace channel ---

struct HB_ScopeHistory
{
    static constexpr int32_t kLevel1Factor = 16;
    static constexpr int32_t kLevel2Factor = 256;

    HB_ScopeHistory() = default;
    HB_ScopeHistory(const HB_ScopeHistory&) = delete;
    HB_ScopeHistory& operator=(const HB_ScopeHistory&) = delete;
    ~HB_ScopeHistory();

    // Sizes the arrays for capacity values (a multiple of 256); keeps them when unchanged.
    void allocate(int32_t newCapacity);
    // All arrays and indexes to zero.
    void clear() noexcept;
    void rewind() noexcept; // the indexes only
    void release();
    // Audio thread.
    void write(float value) noexcept;
    // The indexes of count writes of +0 into a store that holds only +0: the same store as the writes.
    void skipZeros(int32_t count) noexcept;
    int32_t wrap(int64_t index) const noexcept;
    // A value of one of the arrays: the capture stores into the newest cells while readers read.
    static float at(const float* values, int32_t index) noexcept
    {
        return std::atomic_ref<float>(const_cast<float&>(values[index])).load(std::memory_order_relaxed);
    }
    static void put(float* values, int32_t index, float value) noexcept
    {
        std::atomic_ref<float>(values[index]).store(value, std::memory_order_relaxed);
    }
    // Maximum and minimum of count values from start (positions wrap at capacity).
    void queryMinMax(int32_t start, int32_t count, float& maximum, float& minimum) const noexcept;

    int32_t capacity = 0;
    int32_t level1Factor = kLevel1Factor;
    int32_t level2Factor = kLevel2Factor;
    float* raw = nullptr;
    float* level1Max = nullptr;
    float* level1Min = nullptr;
    float* level2Max = nullptr;
    float* level2Min = nullptr;
    std::atomic<int32_t> writeIndex{0}; // audio thread stores, readers load
    int32_t level2Cell = 0;
    int32_t level1Cell = 0;
    bool written = false; // since the last clear; write and clear never run at once
};

// --- channel assignment ---

struct HB_ScopeChannels
{
    bool active[4];
    int32_t mode[4];   // 1 audio L, 2 audio R, 3 sum, 4 + j source of slot j, 11 + j target, 0 none
    int32_t source[4]; // modulation source number (source modes)
    int32_t target[4]; // modulation-list index - source count (target modes)
    int32_t count;     // traces in use
};

// Inputs: Mode1-Mode4, Mod1-Mod4, the number of modulation sources.
HB_ScopeChannels resolveScopeChannels(const int32_t modes[4], const int32_t mods[4],
                                      int32_t sourceCount) noexcept;

class HB_Scope : public HB_AudioObject
{
  public:
    static constexpr int32_t kNumParameters = 65;
    static constexpr int32_t kVoiceDataBytes = 2960;
    static constexpr int32_t kDataBytes = 232; // 58 words
    static constexpr int32_t kRingSize = 49152;
    static constexpr int32_t kTraces = 4;
    static constexpr uint32_t kAllTraces = (1u << kTraces) - 1;
    static constexpr int32_t kModuleTableSize = 64;
    static constexpr float kUnusedValue = -10000.f;

    // Parameters (persisted indexes: never renumber).
    enum Param : int32_t
    {
        kPlot = 0,
        kUpdate = 1,
        kState1 = 2,
        kMode1 = 6,
        kFreeze = 10,
        kAuto = 11,
        kZoom = 12,
        kScroll = 13,
        kScale1 = 14,
        kShift1 = 18,
        kMod1 = 22,
        kWindow = 26,
        kFilter = 27,
        kSync = 28,
        kSpeed = 29,
        kPlay = 30,
        kPlayS = 31,
        kAGlow = 32,
        kCrtRef = 33,
        kTglRef = 34,
        kSelRef = 35,
        kGZoom = 36,
        kGridY = 37,
        kRPhP = 38,
        kRPhFc = 39,
        kRPhQ = 40,
        kSave = 41,
        kFile = 42,
        kTickMd = 43,
        kTickCtx = 44,
        kSamplVw = 45,
        kPlotOV = 46,
        kVisual = 47,
        kSpecRng = 48,
        kSubBinI = 53,
        kStiff = 54,
        kFixdMax = 55,
        kFixdBar = 56,
        kSpecX1 = 57,
        kSpecN0 = 61,
        kWavPath = 62,
        kFFTSize = 63,
        kSpecTlt = 64,
    };

    // Words of the parameter block.
    enum Word : int32_t
    {
        wState1 = 0,
        wMode1 = 4,
        wFreeze = 8,
        wAuto = 9,
        wZoom = 10,
        wScroll = 11,
        wScale1 = 12,
        wShift1 = 16,
        wMod1 = 20,
        wVisual = 24,
        wFilter = 25,
        wSync = 26,
        wSpeed = 27,
        wPlay = 28,
        wPlayS = 29,
        wAGlow = 30,
        wCrtRef = 31,
        wTglRef = 32,
        wSelRef = 33,
        wGZoom = 34,
        wGridY = 35,
        wRPhP = 36,
        wRPhFc = 37,
        wRPhQ = 38,
        wTickMd = 39,
        wTickCtx = 40,
        wSamplVw = 41,
        wWindow = 42,
        wFFTSize = 43,
        wSpecRng = 45,
        wSpecTlt = 57,
        kNumWords = 58,
    };
    static_assert(kNumWords * 4 == kDataBytes);

    // The voice block: capture count and reset request, the rest reserved.
    struct VoiceBlock
    {
        uint64_t capturedCount; // values captured since the last reset
        int32_t resetRequest;   // non-zero: the next main build clears the history
    };

    HB_Scope(HB_AudioMan* owner, const char* name, float historySeconds);
    ~HB_Scope() override;

    int32_t getVoiceDataSize() override { return kVoiceDataBytes; }
    int32_t getDataSize() override { return kDataBytes; }
    const HB_parameter* getParamInfo(int32_t index) override;
    int32_t getOptionNames(int32_t index, const HB_Name32** names) override;
    void* getParameterPointer(int32_t index) override;
    void* getParameterData(int32_t index) override;
    void parameterChanged(int32_t* index, float* value, float* secondValue) override;
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    HB_ProcessFunction getProcessFunction(globalData* g) override;
    // The engine's setSampleRate: clears the history, unfreezes, sleeps until the next read.
    void activate() override;
    void handleGateFields(int32_t* voice, int32_t* state, float* value, float* value2,
                          void* context) override;
    virtual void gateReceived(int32_t voice, int32_t gate) noexcept;

    // --- capture (audio thread): no allocation, no lock ---
    void capture(int32_t start, int32_t count, circuitModule* record, globalData* g) noexcept;
    static int32_t decimationFactor(float sampleRate) noexcept;

    // --- readers (the thread reading the parameters); each takes the reader lock ---
    HB_ScopeMainPlot* buildMainPlot();
    HB_ScopeOverviewPlot* buildOverview();
    HB_ScopeOverviewPlot* buildOverviewWithMarker();
    void exportWave();
    // Runs the export that Save asked for, if any.
    void runPendingExport();
    bool isExportPending() const noexcept { return mExportRequested.load(std::memory_order_acquire); }
    // Off: every capture writes its values, also +0 over +0, and every build reads them (tests
    // compare both roads).
    void allowSilentSkips(bool allow) noexcept;
    // Captures of trace k that skipped their writes so (audio thread; for tests).
    uint64_t getSilentSkips(int32_t k) const noexcept { return mSilentSkipCount[static_cast<size_t>(k)]; }

    // From a parameter block (none: the module's own).
    HB_ScopeChannels resolveChannels(const void* block = nullptr) noexcept;
    int32_t getTargetCount() const noexcept { return mTargetCount; }
    int32_t getCapacity() const noexcept
    {
        return mHistoryReady.load(std::memory_order_acquire) ? mCapacity : 0;
    }
    const HB_ScopeHistory& getHistory(int32_t k) const noexcept { return mHistory[static_cast<size_t>(k)]; }
    const float* getRing(int32_t k) const noexcept { return ringOf(k); }
    bool isAsleep() const noexcept { return mAsleep.load(std::memory_order_relaxed); }
    double getIdleSeconds() const noexcept { return mIdleSeconds.load(std::memory_order_relaxed); }
    // Window of the last main build, for the export: values back from the newest ring value
    // to the window's older edge, and the window length.
    int32_t getExportBack() const noexcept { return mExportBack; }
    int32_t getExportLength() const noexcept { return mExportLength; }

  private:
    int32_t intWord(int32_t word) const noexcept;
    float floatWord(int32_t word) const noexcept;
    // The stored value limited to the parameter's range (NaN gives minimum): stored words are
    // not trusted to hold in-range values.
    double rangedWord(int32_t word, double minimum, double maximum) const noexcept;
    void setIntWord(int32_t word, int32_t value) noexcept;
    VoiceBlock* voiceBlock() noexcept;
    void refreshSourceParameters();
    void countTargets();
    void buildModulationList();
    // The matrix modules that offer destinations, depth first from the tree's root.
    std::vector<HB_ModMatrix*> findMatrices();
    // The mean modulation of modulation-list destination `target`; 0 without tables or matrix.
    float targetMean(int32_t target) const noexcept;
    // The matrix and its destination (from 0) of destination `target`; false while unknown.
    bool findTarget(int32_t target, const HB_ModMatrix** matrix, int32_t* destination) const noexcept;
    const char* sourceName(int32_t source);
    bool isSourceBipolar(int32_t source);
    // Asks the capture to clear the histories of the traces in mask (bit t: trace t); any thread.
    void requestHistoryClear(uint32_t mask) noexcept;
    bool historyClearPending(int32_t t) const noexcept;
    // Audio thread: clears the asked histories when no reader holds them; never waits.
    void tryClearHistories() noexcept;
    void noteBuildTime(uint64_t started, bool main);

    // capture helpers (audio thread)
    void storeValue(int32_t k, int32_t& ring, float value) noexcept;
    // Whether trace k's values of this call are all +0 and its ring and history already hold only +0,
    // so that its writes would change nothing but the indexes.
    bool writesOnlySilence(int32_t k, int32_t mode, int32_t samples, int32_t factor, int32_t ringStart,
                           bool silentAudio, const float* scopeRow, float mean) const noexcept;
    // Trace k's capture of this call as writesOnlySilence finds it: the counters and indexes moved;
    // returns the values it stands for.
    int32_t skipSilence(int32_t k, int32_t samples, int32_t factor, int32_t& ring) noexcept;
    // Moves "upd1" on; any thread.
    void markUpdated() noexcept;
    // The traces whose ring and history hold only +0 now, as mSilentRun counts them.
    uint32_t silentTraces() const noexcept;
    // Stores the silent word when it changed.
    void publishSilentTraces(uint32_t silent) noexcept;

    // display helpers (reader thread, HB_ScopeDisplay.cpp)
    void nameTrace(int32_t t, int32_t mode, const HB_ScopeChannels& channels, bool& bipolar);
    double chooseWindowStart(int32_t t, double E, double span, int32_t newest, bool frozen, bool sweep);
    double pitchSyncStart(double E, double span, int32_t newest);
    // flat: the trace's points hold +0 and its history only +0, so neither is read
    void fillTrace(int32_t t, double p, double span, int32_t newest, int32_t reserve, bool sweep, bool flat);
    void layoutTrace(int32_t t, int32_t lane, int32_t lanes, bool bipolar, bool flat);
    void buildTickLegend(double length, double position);
    double estimatePeriod(const HB_ScopeHistory& store, int32_t newest);
    HB_ScopeOverviewPlot* fillOverview();

    // construction thread
    int32_t mCapacity = 0;
    std::vector<HB_parameter> mParams; // this instance's table, copied from the shared one
    // reader threads: build timing
    uint64_t mMainBuilds = 0;
    uint64_t mOverviewBuilds = 0;
    // "upd1": moves while the traces show something new (values above silence have come in the last
    // history length, or a display setting changed) and rests otherwise, so a display bound to it
    // can rest with them; written by the capture and by parameter changes, read by the editor
    float mUpdateCounter = 1.f;
    std::atomic<uint32_t> mUpdateSteps{0};
    HB_ScopeMainPlot* mMainPlot = nullptr;
    HB_ScopeOverviewPlot* mOverviewPlot = nullptr;

    // audio thread writes, readers read (published by mHistoryReady)
    std::array<HB_ScopeHistory, kTraces> mHistory;
    // kTraces rings of kRingSize, one after the other: zeroed pages, mapped as the capture reaches them
    std::unique_ptr<float, HB_STD::TrackedDeleter> mRings;
    float* ringOf(int32_t k) const noexcept { return mRings.get() + static_cast<size_t>(k) * kRingSize; }
    std::atomic<bool> mHistoryReady{false};
    // traces whose history a reader or activate asked cleared: only the capture writes the
    // histories, so it clears them too, between its writes
    std::atomic<uint32_t> mHistoryClears{0};
    std::atomic<double> mCaptureTempo{120.0}; // the transport's tempo at the last capture
    std::atomic<int32_t> mRingNewest{0};      // ring index of the newest value, stored after the values
    std::atomic<bool> mNegativeSeen[kTraces] = {};
    std::atomic<bool> mSourceChanged[kTraces] = {};
    std::atomic<bool> mNormalisedDisplay[kTraces] = {};
    std::atomic<bool> mAsleep{true};
    std::atomic<double> mIdleSeconds{60.0};
    // audio thread only
    float mAccumulator[kTraces] = {};
    int32_t mSampleCounter[kTraces] = {}; // input samples summed into the accumulator
    int32_t mCaptureRemainder = 0;        // samples not yet making a whole value (A > 4)
    int32_t mQuietValues = INT32_MAX;     // values captured since the last one above silence
    // per trace: +0 values stored one after the other into its ring and history (kAllSilent: all of
    // both are +0, as at construction), and the ring index its last capture ended at
    static constexpr int32_t kAllSilent = INT32_MAX / 2;
    int32_t mSilentRun[kTraces] = {kAllSilent, kAllSilent, kAllSilent, kAllSilent};
    int32_t mRingEnd[kTraces] = {};
    bool mSilentSkips = true;
    uint32_t mSilentPublished = kAllTraces; // the word last stored
    // audio thread stores, readers load after the write indexes: bit k, trace k's history holds only
    // +0, so a build reads none of it. Cleared before a capture writes a value into the trace, set
    // once its run of +0 covers the history again.
    std::atomic<uint32_t> mSilentTraces{kAllTraces};
    std::array<uint64_t, kTraces> mSilentSkipCount{};

    // reader threads: modulation list, built once; the capture reads the two target tables
    // (entry i: destination i after the sources) once mTargetTablesReady is set
    std::unique_ptr<HB_Name32[]> mTargetNames; // mTargetCount entries
    std::vector<HB_ModMatrix*> mTargetModules;
    std::vector<int32_t> mTargetDestinations;
    std::atomic<bool> mTargetTablesReady{false};
    std::array<HB_AudioObject*, kModuleTableSize> mSourceModules{};
    int32_t mTargetCount = 0;
    bool mTargetsCounted = false;

    // reader threads: display state
    std::mutex mReaderMutex;
    int32_t mLastMode[kTraces] = {-1, -1, -1, -1};
    float mSmoothedPeak[kTraces] = {1.f, 1.f, 1.f, 1.f};
    int32_t mLastWriteIndex[kTraces] = {};
    int32_t mWriteSeen[kTraces] = {}; // w[k] of the current build
    uint32_t mSilentSeen = 0;         // the silent word of the current build
    double mSyncAnchor = 0.0;
    float mTransition = 0.f;
    double mScrollOffset = 0.0;
    double mScrollEnd = 0.0;
    double mTrace0Start = -1.0; // the window start trace 0 chose in the current build
    int32_t mExportBack = 0;
    int32_t mExportLength = 0;
    uint8_t mSampleViewDots = 0;
    float* mScratch = nullptr; // period estimate: 2 x 8192 floats, 16-byte aligned, tracked

    // parameter threads: set by Save, taken by a reader
    std::atomic<bool> mExportRequested{false};
    char mExportName[512] = "filename";
    char mWavPath[512] = {};
    float mFixedMaxMeter = -1.f;
    float mFixedBarMeter = -1.f;
};
