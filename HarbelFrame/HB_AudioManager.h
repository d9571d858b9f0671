#pragma once
/* HB_AudioMan: the one engine object per plug-in instance.

   Every format wrapper creates it (through the product's subclass), engages it and renders
   through it. The engine owns the module tree: HB_AudioMan::addModule puts every top-level
   module under the main loop circuit "main: Main Output", the root of the tree, and registers
   it with the engine's object host, through which the engine broadcasts its numbered messages.
   The engine owns globalData, the render state that every process function receives, and
   answers the modules' parameter calls (parameters are set and read by engine-wide index).

   This file holds what the module model relies on so far; the parameter store, engage, the
   render, the event queue and the host exchange arrive with their own subsystems. Until the
   parameter manager exists the engine knows no parameters and answers as it does without one.

   Threads: construction, addModule and the parameter calls run on the host's main thread; the
   parameter calls also arrive from host automation threads and the audio thread. */

#include "HB_Object.h"

#include <cstdint>

class HB_AudioObject;
class HB_CircuitObject;
class HB_ParaMan;
class globalData;
struct HB_parameter;
struct HB_CircuitModTable;

// Host notification: code 1 a parameter changed (value: its index), 2 the patch file name changed,
// 3 the latency changed, 8 a controller assignment changed.
using HB_HostCallback = void (*)(int32_t code, int32_t value, void* data);

class HB_AudioMan : public HB_Object
{
  public:
    static constexpr int32_t kOwnHostCapacity = 256;

    // Without a host the engine makes its own ("AudioHost") and registers with it.
    HB_AudioMan(HB_ObjectHost* host, int32_t numChannels, int32_t slotCount);
    HB_AudioMan(const HB_AudioMan&) = delete;
    HB_AudioMan& operator=(const HB_AudioMan&) = delete;
    ~HB_AudioMan() override;

    const char* getName() const override;

    // The first call creates the main loop circuit; every module becomes its last child and is
    // registered with the engine's object host.
    virtual void addModule(HB_AudioObject* module);
    HB_CircuitObject* getMainLoop() const { return mMainLoop; }

    // The render state; none before engage.
    virtual globalData* getGlobalData();

    virtual void setHostCallback(HB_HostCallback callback, void* data);
    // Calls the host callback only while the engine is engaged.
    virtual void callHostCallback(int32_t code, int32_t value);

    // --- parameters: engine-wide (internal) or published index ---
    virtual int32_t getNumParameters(bool published);
    // None (and an alert) for an index the engine does not know.
    virtual const HB_parameter* getParamInfo(int32_t index, bool published);
    virtual void setParameterValue(int32_t index, bool published, float value);
    virtual float getParameterValue(int32_t index, bool published);
    // The engine-wide index of a module's parameter; -1 when none.
    virtual int32_t findParameterIndex(int32_t moduleID, int32_t parameterIndex);
    HB_ParaMan* getParaMan() const { return mParaMan; }

    // Uniform in [low, high) from the engine's own multiply-with-carry generator.
    virtual float getRandom(float low, float high);

    // A circuit's routing parameter changed; nothing to do in the base engine.
    virtual void circuitRoutingChanged(HB_CircuitObject* circuit, int32_t routingIndex, int32_t value);

    // The engine-wide modulation entries that circuits apply around their modules; empty until
    // the parameter manager fills them.
    HB_CircuitModTable* getCircuitModTable() { return mCircuitModTable; }

    int32_t getNumChannels() const { return mNumChannels; }
    int32_t getSlotCount() const { return mSlotCount; }

  protected:
    static constexpr int32_t kStateConstructed = 0;
    static constexpr int32_t kStateEngaging = 1;
    static constexpr int32_t kStateEngaged = 2;

    int32_t mState = kStateConstructed;

  private:
    HB_CircuitObject* mMainLoop = nullptr; // owns the module tree
    HB_ParaMan* mParaMan = nullptr;        // created by engage
    globalData* mGlobals = nullptr;        // laid out by engage
    HB_ObjectHost* mOwnHost = nullptr;     // made when none was given
    HB_HostCallback mHostCallback = nullptr;
    void* mHostCallbackData = nullptr;
    HB_CircuitModTable* mCircuitModTable = nullptr; // owned
    int32_t mNumChannels;
    int32_t mSlotCount;
    // random generator state (two 16-bit multiply-with-carry halves)
    int32_t mRandomZ = 5687865;
    int32_t mRandomW = 65107134;
};
