// The voice circuit's gate events: around every note event it compares its voices before and
// after the voice manager acted, and sends each voice whose note started or ended one gate record
// through the engine's gate-event chain (globalData::gateSink), in the sub-block where the event
// falls. Before the gates it tells its modules when the first key goes down and when the last
// key goes up (engine messages 85 and 84), which shared ("Single") envelopes wait for.
//
// Audio thread, inside event delivery while no lane runs: the snapshot lives on the stack and the
// messages walk the circuit's own subtree; nothing allocates or waits.

#include "Voices/Circuits/HB_SimpleBufferedVoiceCircuit.h"

#include "Engine/Manager/HB_EngineMessages.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Midi/HB_MidiEvent.h"

#include <algorithm>

namespace
{

bool hasBit(uint32_t bits, int32_t voice)
{
    return ((bits >> voice) & 1u) != 0;
}

void sendToTree(HB_Tree* first, HB_Object* sender, HB_AOMessage message)
{
    for (HB_Tree* node = first; node; node = node->getNextSibling())
        if (HB_AudioObject* module = HB_AudioObject::asModule(node))
        {
            module->receiveMessage(sender, message, 0, nullptr);
            sendToTree(module->getFirstChild(), sender, message);
        }
}

} // namespace

HB_SimpleBufferedVoiceCircuit::GateSnapshot HB_SimpleBufferedVoiceCircuit::takeGateSnapshot() noexcept
{
    GateSnapshot s;
    s.heldNotes = getVoiceManager().getNumHeldNotes();
    const int32_t n = std::min<int32_t>(static_cast<int32_t>(voiceEntries.size()), kMaxVoices);
    for (int32_t v = 0; v < n; ++v)
    {
        const BufferedVoiceHandle* h = voiceEntries[static_cast<size_t>(v)].handle;
        if (!h) continue;
        s.starts[v] = h->noteStarts;
        if (h->current.gate > 0.5f) s.open |= 1u << v;
        if (const VoiceEntry* entry = getVoiceEntry(v); entry && entry->silent == 0) s.sounding |= 1u << v;
    }
    return s;
}

void HB_SimpleBufferedVoiceCircuit::sendGateEvents(const GateSnapshot& before) noexcept
{
    const uint32_t held = getVoiceManager().getNumHeldNotes();
    if (before.heldNotes == 0 && held > 0) sendToTree(getFirstChild(), this, HB_Message_NotesStarted);
    if (before.heldNotes > 0 && held == 0) sendToTree(getFirstChild(), this, HB_Message_NotesReleased);

    globalData* g = getOwnerGlobalData();
    HB_GateEventChain* sink = g ? g->gateSink : nullptr;
    if (!sink) return;
    const int32_t n = std::min<int32_t>(static_cast<int32_t>(voiceEntries.size()), kMaxVoices);
    for (int32_t v = 0; v < n; ++v)
    {
        const BufferedVoiceHandle* h = voiceEntries[static_cast<size_t>(v)].handle;
        if (!h) continue;
        HB_GateEvent gate;
        if (h->noteStarts != before.starts[v])
        {
            const bool sounded = hasBit(before.open, v) || hasBit(before.sounding, v);
            gate.state = !sounded                ? HB_GateEvent::kGateOn
                         : h->lastStartTriggered ? HB_GateEvent::kGateRestart
                                                 : HB_GateEvent::kGateLegato;
        }
        else if (hasBit(before.open, v) && !(h->current.gate > 0.5f))
            gate.state = HB_GateEvent::kGateOff;
        else
            continue;
        gate.voice = static_cast<int32_t>(h->voiceNumber);
        gate.value = h->current.velocity;
        gate.value2 = static_cast<float>(h->getNote());
        gate.key = h->getNote();
        gate.channel = h->getChannel();
        sink->receiveGate(&gate, g);
    }
}
