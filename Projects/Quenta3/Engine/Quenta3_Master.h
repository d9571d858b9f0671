#pragma once
/* Quenta3_Master, the module "MainMix: Main Mixer": the last step of the engine's main loop. It
   works in place on the eight lanes the grid mixer fills (Main L/R, Bus 1..3 L/R, from its output
   lane): Main is scaled by "VolMain", then each bus is added into Main at its own volume. The bus
   lanes are left as they are. Volumes are percent and ramp over one process call.

   Threads: built and initialised on the engine's set-up thread; mixBuses runs on the audio
   thread and touches only the ramp state in its voice data and the main loop's lanes. */

#include "Engine/Quenta3_GainRamp.h"
#include "Model/HB_AudioObject.h"

#include <cstdint>

class Quenta3_Master : public HB_AudioObject
{
  public:
    enum Param : int32_t // persisted in presets: never renumber
    {
        kParamVolMain,
        kParamVolBus1,
        kParamVolBus2,
        kParamVolBus3,
        kNumParams
    };
    static_assert(kNumParams == 4);
    static constexpr int32_t kNumLanes = 8; // Main L, Main R, Bus 1 L .. Bus 3 R

    struct RampState
    {
        Quenta3_GainRamp ramps[kNumParams];
        uint8_t noRamp; // the next call jumps to the targets
    };

    Quenta3_Master(HB_AudioMan* owner, const char* name);

    int32_t getVoiceDataSize() override { return static_cast<int32_t>(sizeof(RampState)); }
    int32_t getDataSize() override { return kNumParams * static_cast<int32_t>(sizeof(float)); }
    void init() override;
    const HB_parameter* getParamInfo(int32_t index) override;
    int32_t getOptionNames(int32_t index, const HB_Name32** names) override;
    void* getParameterPointer(int32_t index) override;
    HB_ProcessFunction getProcessFunction(globalData* g) override;
    // The sample-rate step: the next call jumps to the targets.
    void activate() override;

    static void mixBuses(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept;

  private:
    // The call's span of the eight lanes (from lanes, a whole block apart) after the ramps' retarget.
    static void mixLanes(RampState& s, float* lanes, int32_t n) noexcept;
    // mixLanes with every call in it compiled for AVX, where the VEX road is taken
    // (HB_SystemInfo::takesVexRoad): the same operations, eight samples to a register.
    [[gnu::target("avx"), gnu::flatten]] static void mixLanesVex(RampState& s, float* lanes,
                                                                 int32_t n) noexcept;
    static bool restsOnPlusZero(RampState& s, const float* lanes, int32_t n) noexcept;
    RampState* state();
};
