#pragma once
/* The buffered voice circuit's side toward the module that mixes its voices: what the mixer reads
   of the voices (their records, channels and status bytes), which HB_AbstractBufferedVoiceCircuit
   provides, and what the circuit asks of the mixer. Threads as the circuit's. */

#include <cstdint>

class globalData;

// A voice's five status bytes, as the state provider hands them out.
struct HB_VoiceStatus
{
    uint8_t voiceListSize = 0; // voices the voice manager knows
    uint8_t groupVoices = 0;   // voices in the voice's stack; 1 for a free voice
    uint8_t groupTag = 0;      // low byte of the stack's id; 0 for a free voice
    uint8_t indexInGroup = 0;  // the voice's place in its stack; 1 for a free voice
    uint8_t heldTag = 0;       // low byte of the channel of the voice's first note; 0 when free
};

// What a voice mixer reads of the voice circuit while it renders.
class HB_BufferedVoiceCircuitStateProvider
{
  public:
    virtual ~HB_BufferedVoiceCircuitStateProvider() = default;
    virtual int32_t getNumVoices() = 0;
    virtual int32_t getNumAssignedVoices() = 0;
    // None for a voice index out of range or before setup.
    // The whole record: a finished voice kept without a render has it brought up to date first,
    // in the sub-block it was kept in (see getVoiceOutputs).
    virtual globalData* getVoiceGlobalData(int32_t voice) = 0;
    // The record for reading what the voice itself produced: its channel buffers, modSignalCount,
    // totalTicks and the values and rows of the outputs isOwnModulationOutput names. The rest
    // (what the voice passes on from the engine, gate flags and other fields) may lag behind the
    // engine's record while the voice is finished and kept. None as above.
    virtual globalData* getVoiceOutputs(int32_t voice) { return getVoiceGlobalData(voice); }
    // True when index is one of the circuit's own modulation outputs whose value and row
    // getVoiceOutputs shows.
    virtual bool isOwnModulationOutput(int32_t) { return false; }
    // All zero for a voice index out of range.
    virtual HB_VoiceStatus getVoiceState(int32_t voice) = 0;
    virtual int32_t getLastVoice() = 0;     // 0 when none
    virtual int32_t getLastVoiceTime() = 0; // sample of the last assignment, 0 when none
    // True when every channel buffer of the voice is known to hold +0 only (false: not known).
    virtual bool areVoiceChannelsClear(int32_t) { return false; }
    // Bit c of out[i], i < count: channel c of voice i holds +0 only over ticks [start, start + n) of
    // the sub-block at totalTicks ticks, as the voice's last module found it (0: not known), in one
    // call a sub-block; false, out untouched, when no voice's channels are known.
    virtual bool getPlusZeroChannels(int32_t, uint64_t, int32_t, int32_t, uint64_t*) { return false; }
    // Bit i, i < count (<= 32): voice i was kept without a render in the circuit's sub-block at hand,
    // so its channels' state aside, what getVoiceOutputs shows of its own outputs stands as the
    // sub-block before left it. *subBlock: the circuit's count of sub-blocks, one more each (0, and
    // no bits, when not known).
    virtual uint32_t getKeptVoices(int32_t, uint64_t* subBlock)
    {
        *subBlock = 0;
        return 0;
    }
    // Whether the sub-block at hand rendered the voices on several lanes: their records and channels
    // were then last written on other cores.
    virtual bool renderedOnSeveralLanes() { return false; }
    // getVoiceOutputs of voices 0 .. count-1 (count <= 32) into outputs, in one call a sub-block;
    // bit i of the result is areVoiceChannelsClear(i).
    virtual uint32_t getAllVoiceOutputs(int32_t count, globalData** outputs)
    {
        uint32_t clear = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            outputs[i] = getVoiceOutputs(i);
            if (areVoiceChannelsClear(i)) clear |= 1u << i;
        }
        return clear;
    }
};

// The module that mixes the buffered voices (a grid mixer); it reads the voices through the
// provider it is given (none detaches).
class HB_ABufferedVoiceMixer
{
  public:
    virtual ~HB_ABufferedVoiceMixer() = default;
    virtual void setVoiceStateProvider(HB_BufferedVoiceCircuitStateProvider* provider) = 0;
    // The channel buffers of a voice that the mixer reads (bit c: channel c, as
    // HB_AudioObject::getChannelsRead); every channel unless the mixer knows.
    virtual uint64_t getVoiceChannelsRead() const { return ~uint64_t{0}; }
};
