/*
 * Keeps expression values by key, channel and note id, and adds them to the modulation signals of
 * the voices that play those notes. Events arrive through handleEvent and are stored in the
 * handler of every expression of their type; gates keep mVoiceTable up to date and purge old
 * values when a note starts. process then looks up each voice's note and writes its value into the
 * block. Handlers and addExpression move the shared counter mExpressionChanges, which lets process
 * skip voices that had nothing to do.
 */
#include "Voices/Midi/ModExpressionHelper.h"

#include "Core/Log/HB_STD_Log.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Manager/HB_EngineMessages.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Midi/HB_MidiEvent.h"
#include "Model/HB_Circuit.h"
#include "Model/HB_ParameterProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{

constexpr int32_t kValuesPerTick = 4; // modulation values per 16 samples
constexpr int32_t kValuesPerBlock = 16;

bool startsNote(int32_t state) noexcept
{
    return state == 1 || state == 3 || state == 4;
}

// The expression's value for the voice is 0 whatever its note, and already stored as such:
// findValue of an empty table is its base value, and stamps nothing.
bool givesNothing(const ModExpressionHelper::ModExpression& e, int32_t voice) noexcept
{
    return e.handler.getCount() == 0 && e.handler.getBaseValue() == 0.0 && e.voiceValues[voice] == 0.0;
}

} // namespace

ModExpressionHelper::ModExpressionHelper(HB_AudioMan* owner, const char* name) : HB_AudioObject(owner, name)
{
    setModuleProperties(kAOFlagMidiEvents | kAOFlagGateEvents | kAOFlagSplittable, 0, 1, 0, 0);
    // State -1 marks an entry that has had no gate: isSharedByAnotherVoice ignores it because it
    // needs a state above 0, while identifyVoice does not take it for released, which is 0.
    for (Gate& entry : mVoiceTable)
        entry = Gate{-1, -1, -1, -1, -1};
    ModExpressionHelper::activate();
}

ModExpressionHelper::~ModExpressionHelper() = default;

void ModExpressionHelper::addExpression(const char* sourceName, int32_t type, int32_t holdAfterRelease,
                                        double scale)
{
    // Each expression has its own allocation, so its address stays the same when the list grows.
    auto expression = std::make_unique<ModExpression>();
    std::snprintf(expression->sourceName, kSourceNameSize, "%s", sourceName ? sourceName : "");
    expression->type = type;
    expression->holdAfterRelease = holdAfterRelease != 0;
    expression->scale = scale;
    expression->handler.countChangesIn(&mExpressionChanges);
    mExpressions.push_back(std::move(expression));
    // A voice marked quiet before this expression existed must look at the list again.
    ++mExpressionChanges;
}

void ModExpressionHelper::init()
{
    HB_AudioMan* engine = getOwner();
    for (auto& e : mExpressions)
    {
        // Resolves names for the expressions added so far, so addExpression calls belong before
        // init. Index 0 counts as not found and is reported.
        e->sourceIndex = engine ? engine->findModulationSource(e->sourceName) : 0;
        if (e->sourceIndex == 0)
            HB_STD::debugPrint("ALERT! ModExpressions for '%s' I found index %d", e->sourceName,
                               e->sourceIndex);
    }
}

void ModExpressionHelper::activate()
{
    for (auto& e : mExpressions)
    {
        e->handler.reset();
        // The stored values must go together with the handlers' tables; otherwise a released voice
        // with holdAfterRelease would bring back a value from before the reset.
        std::fill(std::begin(e->voiceValues), std::end(e->voiceValues), 0.0);
    }
}

void ModExpressionHelper::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    if (message == HB_Message_ResetPlayState) activate();
    HB_AudioObject::receiveMessage(sender, message, value, data);
}

uint64_t ModExpressionHelper::currentTick() const
{
    const globalData* g = getOwnerGlobalData();
    return g ? g->totalTicks : 0;
}

// ---------------------------------------------------------------------------------------------
// Events

bool ModExpressionHelper::storeValue(ModExpression& e, const HB_MidiEvent& event, double value)
{
    // a value no voice could use: not a number, or a key or channel no voice plays (-1: any)
    if (!std::isfinite(value) || event.key < -1 || event.key > 127 || event.channel < -1 ||
        event.channel > 15)
        return false;
    // The scale is applied on storing, so process uses the looked-up value as it is.
    e.handler.update(event.key, event.channel, event.noteId, currentTick(), value * e.scale);
    return true;
}

bool ModExpressionHelper::handleExpressionEvent(const HB_MidiEvent& event)
{
    bool taken = false;
    // storeValue stands left of the || so that it runs for every matching expression, even after
    // one has taken the event.
    for (auto& e : mExpressions)
        if (e->type == event.type) taken = storeValue(*e, event, event.value) || taken;
    return taken;
}

bool ModExpressionHelper::handleEvent(HB_MidiEvent* event, uint32_t*)
{
    return event && handleExpressionEvent(*event);
}

// ---------------------------------------------------------------------------------------------
// Gates

bool ModExpressionHelper::handleGate(HB_GateEvent* gate, void* context)
{
    if (!gate) return false;
    Gate note;
    note.voice = gate->voice;
    note.state = gate->state;
    note.key = gate->key;
    note.channel = gate->channel;
    note.noteId = gate->noteId;
    // The context must point to a globalData or be null; handleGateChange falls back to
    // currentTick for null.
    return handleGateChange(note, static_cast<globalData*>(context));
}

// Compares the whole identity of the note and skips the asking voice, whose entry may still
// describe its previous note.
bool ModExpressionHelper::isSharedByAnotherVoice(const Gate& gate) const
{
    for (int32_t v = 0; v < kMaxVoices; ++v)
    {
        const Gate& other = mVoiceTable[v];
        if (v != gate.voice && other.state > 0 && other.key == gate.key && other.channel == gate.channel &&
            other.noteId == gate.noteId)
            return true;
    }
    return false;
}

bool ModExpressionHelper::handleGateChange(const Gate& gate, globalData* g)
{
    if (!isVoice(gate.voice)) return true; // the voice table holds 32 voices
    Gate& entry = mVoiceTable[gate.voice];
    if (gate.state == 0)
    {
        // Key, channel and note id stay in the entry, so expressions can still follow the note
        // during its release.
        entry.state = 0;
        return true;
    }
    // Other states leave the table as it is.
    if (!startsNote(gate.state)) return true;
    // When voices 3 and 4 start the same note, the gate of voice 3 purges; voice 4 then finds
    // voice 3 playing and leaves the values alone, so those already in use survive.
    if (!isSharedByAnotherVoice(gate))
    {
        const uint64_t now = g ? g->totalTicks : currentTick();
        for (auto& e : mExpressions)
            e->handler.purgeNote(gate.key, gate.channel, gate.noteId, now, kPurgeTicks);
    }
    entry.key = gate.key;
    entry.channel = gate.channel;
    entry.noteId = gate.noteId;
    entry.state = gate.state;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Per voice

ModExpressionHelper::VoiceNote ModExpressionHelper::identifyVoice(int32_t voice) noexcept
{
    VoiceNote note;
    // The voice manager has priority over the gate table. If it cannot supply a note id, the id
    // becomes -1 and key and channel come from the simpler query.
    if (mVoiceManager)
    {
        int32_t active = 0;
        if (!mVoiceManager->getChannelNoteAndNoteID(voice, &note.channel, &note.key, &active, &note.noteId))
        {
            note.noteId = -1;
            mVoiceManager->getChannelAndNote(voice, &note.channel, &note.key, &active);
        }
        note.active = active != 0;
        return note;
    }
    const Gate& entry = mVoiceTable[voice];
    note.key = entry.key;
    note.channel = entry.channel;
    note.noteId = entry.noteId;
    note.active = entry.state != 0;
    return note;
}

void ModExpressionHelper::process(int32_t* start, int32_t* count, circuitModule* record,
                                  globalData* g) noexcept
{
    if (!start || !count || !record || !g) return;
    const int32_t voice = record->voice;
    if (!isVoice(voice)) return;
    // every expression gave this voice nothing when no handler changed since: it would again
    if (givesNothingAgain(voice)) return;
    VoiceNote note;
    bool identified = false;
    const uint64_t now = g->totalTicks;
    // Start 1 and count 2 cover values 4 to 11, since 4 + 8 = 12 fits in 16. Start 3 and count 2
    // would end at 20, so nothing is written.
    const int32_t first = *start * kValuesPerTick;
    const int32_t n = *count * kValuesPerTick;
    const bool inBlock = *start >= 0 && first + n <= kValuesPerBlock;
    for (auto& e : mExpressions)
    {
        // an expression without values gives this voice the 0 it already holds: nothing to do
        if (givesNothing(*e, voice)) continue;
        // The voice is identified at most once per call, and not at all when no expression needs
        // it.
        if (!identified)
        {
            note = identifyVoice(voice);
            identified = true;
        }
        double value;
        // After the release the last stored value is used, so later events no longer move this
        // voice.
        if (e->holdAfterRelease && !note.active)
        {
            value = e->voiceValues[voice];
        }
        else
        {
            value = e->handler.findValue(note.key, note.channel, note.noteId, now);
            // Stored before the range checks below, so the held value stays current even when this
            // call writes no samples.
            e->voiceValues[voice] = value;
        }
        if (*count < 1 || value == 0.0 || !inBlock) continue;
        if (!g->modSignals || e->sourceIndex < 0 || e->sourceIndex >= g->modSignalCount) continue;
        float* values = g->modSignals[e->sourceIndex] + first;
        const float v = static_cast<float>(value);
        // Pressure replaces what the signal holds, while other types add to it, so several
        // expressions can share one source.
        if (e->type == kMidiEventMpePressure)
            for (int32_t j = 0; j < n; ++j)
                values[j] = v;
        else
            for (int32_t j = 0; j < n; ++j)
                values[j] += v;
    }
    // Still unidentified means every expression was skipped as empty. Remembering the counter lets
    // later calls return early until a change moves it on.
    if (!identified) mQuietSince[voice] = mExpressionChanges;
}
