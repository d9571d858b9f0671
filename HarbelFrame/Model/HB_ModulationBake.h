#pragma once
/* HB_ModulationBake: "BakeModulation" turns what one modulation source contributes right now into
   stored parameter values.

   Every parameter the source modulates, through a matrix slot (HB_ModMatrix) or through a
   module's own source selector and depth pair, moves by the amount the source adds at this
   moment; when the source is one of the controls "Control A" to "Control D" the control is reset
   afterwards, so the sound stays while the control is free again. The deltas go through the
   matrix's live value chain (via, curve, rectify, depth, percent scale, quantise with clamping)
   without trigger, hold, slew or any per-voice state, and reach the parameters only through the
   engine's parameter operations.

   The engine delivers the command to every module; a matrix slot hands it to receiveCommand,
   which acts only for the first slot of the processor chain.

   Threads: the thread that delivers the command; the bake keeps nothing between commands and may
   allocate (the delta map). */

#include <cstdint>
#include <functional>
#include <map>

class HB_AudioMan;
class HB_ParameterProcessor;
class globalData;
struct HB_parameter;

class HB_ModulationBake
{
  public:
    static constexpr int32_t kNumControls = 4;      // "Control A" to "Control D"
    static constexpr int32_t kFirstResetEvent = 18; // event types 18..21 reset controls A..D
    static constexpr int32_t kMaxSources = 128;     // source numbers with a latest value

    // One target of a matrix slot that is on.
    struct HB_ModMatrixSlotInfo
    {
        int32_t source = 0;
        int32_t via = 0;
        int32_t targetParameter = 0; // engine-wide index
        float depth = 0.f;           // percent
        float viaDepth = 0.f;        // percent
        int32_t curve = 0;
        int32_t quantize = 0;
        int32_t rectify = 0;
        int32_t slew = 0;
        bool clamp = true; // the slot's own clampsModulatedValues
    };

    // Engine-wide parameter index -> summed delta, in ascending index.
    using Deltas = std::map<int32_t, float>;
    using SlotCallback = std::function<void(const HB_ModMatrixSlotInfo&)>;

    // slot: the matrix slot that received the command; its engine does the parameter work.
    explicit HB_ModulationBake(HB_ParameterProcessor* slot);

    // The named command as a matrix slot receives it; bakes when it is "BakeModulation" with a
    // source name and the slot is the first of the chain. True when it baked.
    bool receiveCommand(const char* command, const char* argument);
    void bakeModulation(const char* sourceName);
    Deltas getBakeDeltas(const char* sourceName);
    // Every target with a Dest above 0 of every matrix slot of the chain that is on, chain order.
    void forEachActiveSlot(const SlotCallback& callback);
    // A control's value from its "MIDI" parameter (bipolar controls -1..1), else the latest value.
    float getBakeSourceValue(int32_t source);
    // The matrix value chain from via to quantise on the source value v; y: the via source's
    // value; current: the target's stored value.
    static float computeBakeDelta(const HB_ModMatrixSlotInfo& slot, const HB_parameter& target, float v,
                                  float y, float current);

  private:
    // 0..3 for the names a control is reset by, -1 for others.
    static int32_t resettingControl(const char* name);
    // 0..3 when source is the number of a name a control is read by, -1 otherwise.
    int32_t controlOfSource(int32_t source);
    bool isBipolar(int32_t control);
    void addSlotDeltas(int32_t source, float v, Deltas& deltas);
    void addSelectorDeltas(int32_t source, float v, Deltas& deltas);
    // Sets a parameter and tells the host when the value changed.
    void setAndNotify(int32_t index, float value);
    void resetControl(int32_t control);

    HB_ParameterProcessor* mSlot;
    HB_AudioMan* mEngine;
    globalData* mGlobals; // none before the engine has one
};
