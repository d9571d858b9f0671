#pragma once
/* The engine's event record and the two event chains.

   Every module carries an HB_MidiEventChain and an HB_GateEventChain. The engine links the
   modules that receive events behind its own chain elements at engage, in tree order; an event
   then passes from element to element and each element may act on it. A chain element does not
   own its successor. Events travel as records (handleEvent) or, when no element consumed the
   record, as loose fields (handleEventFields). Time stamps are sample offsets relative to the
   start of the current sub-block. */

#include <cstdint>

// Event types the module model itself reads.
inline constexpr int32_t kMidiEventVoiceReset = 41; // id: the voice index

struct HB_MidiEvent
{
    int32_t type = 0;
    int32_t id = 0;     // channel, parameter index or voice index, by type
    float field1 = 0.f; // key or controller number, by type
    float field2 = 0.f; // velocity or value, by type
    uint32_t timeStamp = 0;
    int32_t key = -1;
    int32_t channel = 0;
    int32_t noteId = -1;
    int32_t controller = 0;
    double value = 0.0; // field2 at full precision
};

// A gate record: the voice it belongs to, the gate state and two values.
struct HB_GateEvent
{
    int32_t voice = 0;
    int32_t state = 0;
    float value = 0.f;
    float value2 = 0.f;
};

class HB_MidiEventChain
{
  public:
    virtual ~HB_MidiEventChain() = default;

    // True: consumed here. The base consumes nothing.
    virtual bool handleEvent(HB_MidiEvent* event, uint32_t* timeStamp);
    // handleEvent, then always forwardEvent; true when either consumed it.
    virtual bool receiveEvent(HB_MidiEvent* event, uint32_t* timeStamp);
    virtual void handleEventFields(int32_t type, int32_t id, uint32_t timeStamp, float field1, float field2);
    virtual void receiveEventFields(int32_t type, int32_t id, uint32_t timeStamp, float field1, float field2);
    virtual bool forwardEvent(HB_MidiEvent* event, uint32_t* timeStamp);
    virtual void forwardEventFields(int32_t type, int32_t id, uint32_t timeStamp, float field1, float field2);

    HB_MidiEventChain* getNextMidiChain() const { return mNextMidi; }
    void setNextMidiChain(HB_MidiEventChain* next) { mNextMidi = next; }

  private:
    HB_MidiEventChain* mNextMidi = nullptr; // not owned; none at the end of the chain
};

class HB_GateEventChain
{
  public:
    virtual ~HB_GateEventChain() = default;

    virtual bool handleGate(HB_GateEvent* gate, void* context);
    // When handleGate did not consume it, handleGateFields with copies of the gate's fields; then
    // forwardGate in either case.
    virtual void receiveGate(HB_GateEvent* gate, void* context);
    virtual void handleGateFields(int32_t* voice, int32_t* state, float* value, float* value2, void* context);
    virtual void receiveGateFields(int32_t* voice, int32_t* state, float* value, float* value2,
                                   void* context);
    virtual void forwardGate(HB_GateEvent* gate, void* context);
    virtual void forwardGateFields(int32_t* voice, int32_t* state, float* value, float* value2,
                                   void* context);

    HB_GateEventChain* getNextGateChain() const { return mNextGate; }
    void setNextGateChain(HB_GateEventChain* next) { mNextGate = next; }

  private:
    HB_GateEventChain* mNextGate = nullptr; // not owned; none at the end of the chain
};
