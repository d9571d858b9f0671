#pragma once
/* The CPU reporter "CPU Rep: CPU Reporter": tells the user, through its parameters, which
   modules take the most processor time and what could lower it.

   While "Status" is 1 every module of the main loop tree times its process calls (the measuring
   flag of HB_AudioObject) and keeps its share of real time; the engine's idle timer calls update
   about every 50 ms, which lists the nine modulators and mixers with the highest load (voice-level
   modules scaled by the sounding notes), the total, the sample rate, the instruction set and the
   modules' hints. The machine texts come from /proc/cpuinfo, sysconf and cpufreq in /sys.

   Threads: update runs on the main thread (idle timer); it reads the modules' shares, which the
   audio thread writes, without locks. The texts are written by update only. The voice only
   copies the engine's tick count. */

#include "Model/HB_SimpleAudioObject.h"

#include <cstdint>
#include <vector>

struct HB_CPU_Reporter
{
    static constexpr int32_t kNumPlaces = 9;  // modules listed
    static constexpr int32_t kNumMeters = 10; // the places, then the total
    static constexpr int32_t kLineSize = 64;
    static constexpr int32_t kMachineSize = 256;
    static constexpr int32_t kAdviceSize = 512;
    static constexpr int32_t kMaxHints = 8;

    // Parameter numbers: persisted in presets, never renumber.
    enum Parameter : int32_t
    {
        kStatus = 0,
        kMeter0 = 1,   // 1..10; Meter9 is the total
        kModule0 = 11, // 11..20; Module9 is the total line
        kVoices = 21,
        kCpuTotal = 22,
        kCpuMake = 23,
        kCores = 24,
        kGHz = 25,
        kCpuFeatures = 26,
        kSampleRate = 27,
        kSuggest = 28,
        kNumParams = 29,
    };

    // The module's parameter block.
    struct Data
    {
        int32_t status; // 1 measures
    };
};

class HB_CPU_ReporterImpl : public HB_SimpleAudioObject
{
  public:
    // Copies the engine's tick count each block; produces no sound.
    class CPU_ReporterVoice : public HB_SimpleAudioObject::Voice
    {
      public:
        void attach(globalData*) override {}
        void reset() noexcept override {}
        void event(int32_t, float, float) noexcept override {}
        void processBlock(int32_t start, int32_t count) noexcept override;

        uint64_t lastTick = 0; // engine ticks of 16 samples
    };

    // Null when memory is short; the engine then runs without a reporter.
    static HB_CPU_ReporterImpl* create(HB_AudioMan* engine, const char* name);
    ~HB_CPU_ReporterImpl() override;

    int32_t getDataSize() override { return static_cast<int32_t>(sizeof(HB_CPU_Reporter::Data)); }
    const HB_parameter* getParamInfo(int32_t index) override;
    void* getParameterPointer(int32_t index) override;
    Voice* constructVoice(void* place) override { return new (place) CPU_ReporterVoice(); }
    int32_t getVoiceSize() override { return static_cast<int32_t>(sizeof(CPU_ReporterVoice)); }

    // Main thread, from the engine's idle timer.
    void update();
    const char* getLine(int32_t place) const { return mLines[place]; }
    float getMeter(int32_t place) const { return mMeters[place]; }
    const char* getAdvice() const { return mAdvice; }
    const char* getSampleRateText() const { return mSampleRateText; }

  private:
    HB_CPU_ReporterImpl(HB_AudioMan* engine, const char* name);

    struct Entry
    {
        HB_AudioObject* module;
        float load; // percent, scaled for voice-level modules
    };

    void describeMachine();
    int32_t readStatus();
    void setMeasuringTree(HB_AudioObject* first, bool on);
    void collect(HB_AudioObject* first, uint64_t limit, float scale, std::vector<Entry>& out);
    void reportModule(int32_t place, const Entry* entry, int32_t voices, char* advice, int32_t* hints);
    void reportTotal(float total);
    void reportSettings();
    void notify(int32_t parameter);

    // main thread: the texts and meters the parameters point at
    float mMeters[HB_CPU_Reporter::kNumMeters] = {};
    char mLines[HB_CPU_Reporter::kNumMeters][HB_CPU_Reporter::kLineSize] = {};
    float mVoices = 0.f;
    float mTotal = 0.f;
    char mMachine[HB_CPU_Reporter::kMachineSize] = {};
    char mFrequencies[HB_CPU_Reporter::kLineSize] = {};
    char mCores[HB_CPU_Reporter::kLineSize] = {};
    char mFeaturesText[HB_CPU_Reporter::kLineSize] = {};
    char mSampleRateText[HB_CPU_Reporter::kLineSize] = {};
    char mAdvice[HB_CPU_Reporter::kAdviceSize] = {};
    int32_t mLastInstructionSet = -1;
    int32_t mLastSampleRate = -1;
    int32_t mLastStatus = 0;
    float mReportedTotal = 0.f; // percent, unclamped
};
