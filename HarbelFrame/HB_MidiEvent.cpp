/*
 * Passes MIDI and gate events down singly linked chains by recursion: a receive method lets its
 * own element handle the event, then calls the forward method, which calls receive on the
 * successor. Handling by one element does not stop the walk, so later elements still see the same
 * record. The base handlers do nothing, which makes a plain element a pure relay. The walk ends at
 * an element without a successor.
 */
#include "HB_MidiEvent.h"

// ---------------------------------------------------------------------------------------------
// HB_MidiEventChain

bool HB_MidiEventChain::handleEvent(HB_MidiEvent*, uint32_t*)
{
    return false;
}

bool HB_MidiEventChain::receiveEvent(HB_MidiEvent* event, uint32_t* timeStamp)
{
    // The two results are taken first and joined afterwards; one || expression over both calls
    // would skip the forwarding as soon as this element returned true.
    const bool handled = handleEvent(event, timeStamp);
    const bool forwarded = forwardEvent(event, timeStamp);
    return handled || forwarded;
}

void HB_MidiEventChain::handleEventFields(int32_t, int32_t, uint32_t, float, float)
{
}

void HB_MidiEventChain::receiveEventFields(int32_t type, int32_t id, uint32_t timeStamp, float field1,
                                           float field2)
{
    handleEventFields(type, id, timeStamp, field1, field2);
    forwardEventFields(type, id, timeStamp, field1, field2);
}

bool HB_MidiEventChain::forwardEvent(HB_MidiEvent* event, uint32_t* timeStamp)
{
    return mNextMidi ? mNextMidi->receiveEvent(event, timeStamp) : false;
}

void HB_MidiEventChain::forwardEventFields(int32_t type, int32_t id, uint32_t timeStamp, float field1,
                                           float field2)
{
    if (mNextMidi) mNextMidi->receiveEventFields(type, id, timeStamp, field1, field2);
}

// ---------------------------------------------------------------------------------------------
// HB_GateEventChain

bool HB_GateEventChain::handleGate(HB_GateEvent*, void*)
{
    return false;
}

void HB_GateEventChain::receiveGate(HB_GateEvent* gate, void* context)
{
    if (gate && !handleGate(gate, context))
    {
        // The handler gets addresses of local copies, so its changes reach neither the record nor
        // later elements. In receiveGateFields the same pointers travel on, so changes made there
        // do.
        int32_t voice = gate->voice;
        int32_t state = gate->state;
        float value = gate->value;
        float value2 = gate->value2;
        handleGateFields(&voice, &state, &value, &value2, context);
    }
    // A null gate skips both handlers but is still forwarded.
    forwardGate(gate, context);
}

void HB_GateEventChain::handleGateFields(int32_t*, int32_t*, float*, float*, void*)
{
}

void HB_GateEventChain::receiveGateFields(int32_t* voice, int32_t* state, float* value, float* value2,
                                          void* context)
{
    handleGateFields(voice, state, value, value2, context);
    forwardGateFields(voice, state, value, value2, context);
}

void HB_GateEventChain::forwardGate(HB_GateEvent* gate, void* context)
{
    if (mNextGate) mNextGate->receiveGate(gate, context);
}

void HB_GateEventChain::forwardGateFields(int32_t* voice, int32_t* state, float* value, float* value2,
                                          void* context)
{
    if (mNextGate) mNextGate->receiveGateFields(voice, state, value, value2, context);
}
