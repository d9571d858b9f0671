/*
 * Places held notes on the Control's voice stacks. onNoteOn first settles doubles, then passes the
 * note to allocatePoly or allocateMono, which rank the stacks through chooseBy and start the note;
 * onStackReleased brings back a note that is still held after a mono release. onParameterChanged
 * stores rounded settings and pushes on what derives from them: fades to the Control, the policy
 * into an atomic pointer, mono mode to the hold module. The note paths need an attached Control
 * with at least one stack, which setPolyphony and onAttach request.
 */
#include "Voice/Quenta3_PolyVoiceLogic.h"

#include "Core/Log/HB_STD_Log.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Manager/HB_EngineMessages.h"
#include "Voices/Midi/HB_MIDI_Hold.h"

#include <algorithm>
#include <cmath>

using HB_VoiceManager::HeldNote;
using HB_VoiceManager::kReleaseChoke;
using HB_VoiceManager::kReleaseNormal;
using HB_VoiceManager::makeStackRequest;
using HB_VoiceManager::VoiceStack;

namespace
{

constexpr uint32_t kParamFlags = kParamFlagAutomatable | kParamFlagNotifyModule; // 0x84

// Rounds half away from zero; host values beyond the int range or not finite give 0.
int32_t roundHalfAway(float value)
{
    // The bound lies below 2147483647, so the rounded result fits the cast: 2.5 gives 3, -2.5
    // gives -3, and 3.0e9 gives 0.
    if (!std::isfinite(value) || std::fabs(value) > 2.0e9f) return 0;
    return (int32_t)std::lround(value);
}

HB_parameter intParameter(const char* shortName, const char* longName, int32_t minimum, int32_t maximum,
                          int32_t defaultValue)
{
    return HB_parameter(shortName, longName, k_int, kUnitGeneric, (float)minimum, (float)maximum,
                        (float)defaultValue)
        .withFlags(kParamFlags);
}

} // namespace

Quenta3_PolyVoiceLogic::Quenta3_PolyVoiceLogic(HB_AudioMan* owner, const char* name)
    : VoiceLogicModule(owner, name)
{
    registerParameters();
}

Quenta3_PolyVoiceLogic::~Quenta3_PolyVoiceLogic() = default;

// Where labels are given, the maximum is the index of the last one, so adding a label means
// raising the maximum too. The defaults repeat the member initialisers in the class; change both
// together.
void Quenta3_PolyVoiceLogic::registerParameters()
{
    addParameter(kParamVoices, intParameter("Voices", "Voices", 1, 16, 8), &numVoices);
    addParameter(kParamVoicing, intParameter("Voicing", "Voicing", 0, 2, 0), &voicing,
                 {"Poly", "Mono", "Legato"});
    addParameter(
        kParamDoubleNotes,
        intParameter("DblNote", "Double Notes", 0, 2, 0).withLinkedName("VoAloc").withAlias("ReAlloc"),
        &doubleNotes, {"Allow Duplicate Notes", "Allow on other Channels", "Never allow"});
    addParameter(
        kParamVoiceAllocation,
        intParameter("VoAloc", "Voice Allocation", 0, 1, 1).withExtraFlags(0x10000).withRevision(21410),
        &voiceAllocation, {"Continue", "Iterate"});
    addParameter(kParamOverlapMono, intParameter("OvlMono", "Overlap Mono", 0, 1, 0), &overlapMono,
                 {"Off", "On"});
    addParameter(kParamStealPolicy,
                 intParameter("StlPol", "Steal Policy", 0, 2, 2).withRevision(21391).withLinkedName("VoAloc"),
                 &stealPolicy, {"Steal Closest", "Steal Oldest", "Adaptive Stealing"});
    addParameter(kParamStealMode,
                 intParameter("StlMod", "Steal Mode", 0, 2, 0).withRevision(21293).withLinkedName("VoAloc"),
                 &stealMode, {"Continue Stolen Voice", "Steal with Min Latency", "Steal with Min Clicking"});
}

// ---------------------------------------------------------------- attachment and settings

void Quenta3_PolyVoiceLogic::setPolyphony(int32_t count)
{
    if (!control) return;
    // A negative count is clamped before the cast, because -1 would otherwise become 4294967295.
    control->configureStacks(makeStackRequest((uint32_t)std::max(count, 0), 1));
}

void Quenta3_PolyVoiceLogic::onAttach()
{
    if (!control) return;
    control->configureStacks(makeStackRequest(control->getNumVoices(), 1));
    // onParameterChanged returns early while no Control is attached, so fade settings changed in
    // that time reach the Control here.
    useNewNoteStealBehaviour();
    selectPolicy(); // a value stored while detached takes effect now
}

// Callers must have checked control, which is used here unguarded. Fades are enabled just for
// Iterate with one of the two "Steal with" modes. Example: Iterate with stealMode 2 sets a steal
// fade of 8 and a release fade of 2; stealMode 1 sets 2 and 2. With fades off, both lengths keep
// their former values in the Control.
void Quenta3_PolyVoiceLogic::useNewNoteStealBehaviour()
{
    bool fade = false;
    if (voiceAllocation == kIterate)
    {
        if (stealMode == kStealMinLatency || stealMode == kStealMinClicking)
            fade = true;
        else if (stealMode != kContinueStolenVoice)
            HB_STD::debugPrint("Quenta3_PolyVoiceLogic::useNewNoteStealBehaviour: Missing case! %d",
                               stealMode);
    }
    control->setFadeEnabled(fade);
    if (!fade) return;
    control->setStealFadeLength(stealMode == kStealMinClicking ? minClickingFadeLength
                                                               : minLatencyFadeLength);
    control->setReleaseFadeLength(releaseFadeLength);
}

// A value other than 1 or 2 selects the closest policy. The release store pairs with the acquire
// load in chooseBy, and the pointer refers to a member, so it stays valid as long as this object.
void Quenta3_PolyVoiceLogic::selectPolicy()
{
    const VoiceStealPolicy* policy = &closestPolicy;
    if (stealPolicy == 1) policy = &oldestPolicy;
    if (stealPolicy == 2) policy = &adaptivePolicy;
    currentPolicy.store(policy, std::memory_order_release);
}

void Quenta3_PolyVoiceLogic::applyVoicingToHold()
{
    HB_AudioMan* engine = getOwner();
    if (!engine) return;
    // The cast gives null when the module found is of another type, and mono mode is then left
    // alone. Legato counts as mono here.
    if (auto* hold = dynamic_cast<HB_MIDI_Hold*>(engine->findModuleByName("Hold")))
        hold->setMonoMode(isMono());
}

void Quenta3_PolyVoiceLogic::onParameterChanged(int32_t id, float value)
{
    if (!control) return;
    const int32_t rounded = roundHalfAway(value);
    switch (id)
    {
    case kParamVoicing:
        voicing = rounded;
        HB_STD::debugPrint("Voicing: %d -> %d", (int32_t)std::floor(value + 0.5f), voicing);
        // Reads voicing through isMono, so the new value has to be stored first.
        applyVoicingToHold();
        break;
    case kParamDoubleNotes:
        doubleNotes = rounded;
        break;
    case kParamVoiceAllocation:
        voiceAllocation = rounded;
        useNewNoteStealBehaviour();
        break;
    case kParamStealPolicy:
        stealPolicy = rounded;
        selectPolicy();
        break;
    case kParamStealMode:
        stealMode = rounded;
        useNewNoteStealBehaviour();
        break;
    default: // "Voices" and "OvlMono": the parameter manager has stored them
        break;
    }
}

void Quenta3_PolyVoiceLogic::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value,
                                            void* data)
{
    VoiceLogicModule::receiveMessage(sender, message, value, data);
    // The value is the revision the state was saved at: 21594 is converted, 21595 is left as
    // loaded.
    if (message != HB_Message_StateSet || value < 1 || value > kLastOldRevision) return;
    // Older states kept the allocation inside "DblNote"; convert, telling the host.
    if (isMono())
    {
        // Read before the calls below reset "DblNote". A mono state with duplicates allowed
        // becomes Iterate; one with "DblNote" at 2 becomes Continue. Both end with "DblNote" at 0.
        const bool wasDuplicates = doubleNotes == kAllowDuplicates;
        setParameter(kParamVoiceAllocation, true, wasDuplicates ? 1.0f : 0.0f);
        setParameter(kParamDoubleNotes, true, 0.0f);
    }
    else if (voicing == kPoly)
    {
        setParameter(kParamVoiceAllocation, true, 1.0f);
    }
}

// ---------------------------------------------------------------- stack choice

VoiceStack* Quenta3_PolyVoiceLogic::chooseBy(ScoreKind kind, int32_t key, const VoiceStack* except)
{
    // Loaded once per scan, so the scores compared come from one policy even if the parameter's
    // thread switches it midway.
    const VoiceStealPolicy* policy = currentPolicy.load(std::memory_order_acquire);
    VoiceStack* chosen = nullptr;
    uint64_t best = VoiceStealPolicy::kNeverChoose;
    const uint32_t count = control->getNumStacks();
    for (uint32_t i = 0; i < count; ++i)
    {
        VoiceStack* stack = control->getStack(i);
        if (stack == except) continue;
        uint64_t score = VoiceStealPolicy::kNeverChoose;
        switch (kind)
        {
        case kScoreAllocation:
            score = policy->scoreForAllocation(stack, key);
            break;
        case kScoreMonoAllocation:
            score = policy->scoreForMonoAllocation(stack, key);
            break;
        case kScoreChoke:
            score = policy->scoreForChoke(stack, key);
            break;
        case kScoreSteal:
            score = policy->scoreForSteal(stack, key);
            break;
        case kScoreReturn:
            score = policy->scoreForReturn(stack);
            break;
        }
        // The comparison must stay strict: with <= a stack scored kNeverChoose would be returned,
        // and ties would go to the last stack.
        if (score < best)
        {
            best = score;
            chosen = stack;
        }
    }
    return chosen;
}

// Counts stacks whose first voice sounds, leaving out choked ones: these may still sound but have
// already given up their place. Pass null to leave out no stack.
uint32_t Quenta3_PolyVoiceLogic::countBusy(const VoiceStack* except)
{
    uint32_t busy = 0;
    const uint32_t count = control->getNumStacks();
    for (uint32_t i = 0; i < count; ++i)
    {
        const VoiceStack* stack = control->getStack(i);
        const HB_VoiceManager::AVoiceHandle* first = stack->getFirstVoice();
        if (stack != except && first && first->sounding && stack->state != HB_VoiceManager::kStackChoked)
            ++busy;
    }
    return busy;
}

// Turns the voice count into a number of stacks. With 16 voices on 8 stacks, perStack is 2 and the
// limit 8; with 8 voices on 16 stacks the division gives 0, so perStack becomes 1 and the limit is
// 8. The floor of 1 also keeps the last division from dividing by zero.
uint32_t Quenta3_PolyVoiceLogic::getVoiceLimit()
{
    const uint32_t voices = (uint32_t)std::max(numVoices, 0);
    const uint32_t stacks = control->getNumStacks();
    const uint32_t perStack = (stacks > 0 && voices / stacks > 0) ? voices / stacks : 1;
    return voices / perStack;
}

void Quenta3_PolyVoiceLogic::enforceVoiceLimit(VoiceStack* keep, const HeldNote* note)
{
    // The + 1 stands for keep, which is about to play. With a limit of 8, seven other busy stacks
    // pass, while eight lead to a choke. At most one stack is choked per call, and keep itself
    // can't be the victim.
    if (countBusy(keep) + 1 <= getVoiceLimit()) return;
    if (VoiceStack* victim = chooseBy(kScoreChoke, note->key, keep))
        control->releaseStack(victim, kReleaseChoke);
}

// ---------------------------------------------------------------- notes

bool Quenta3_PolyVoiceLogic::shouldHandleDoubleNoteForStack(VoiceStack* stack, const HeldNote* note)
{
    const bool holding = stack->isHolding();
    // In Poly a released stack that still rings counts as a double as well; in Mono and Legato the
    // stack must still be holding.
    if (!holding && !(stack->isSounding() && voicing == kPoly)) return false;
    if (stack->getKey() != note->key) return false;
    switch (doubleNotes)
    {
    case kAllowDuplicates:
        return false;
    case kAllowOnOtherChannels:
        // Example: key 60 plays on channel 2 and arrives again on channel 3. Poly lets both sound,
        // while a mono voicing treats the second as a double.
        return isMono() || stack->getChannel() == note->channel;
    case kNeverAllow:
        return true;
    default:
        HB_STD::debugPrint("Quenta3_PolyVoiceLogic::shouldHandleDoubleNoteForStack: Missing case!");
        return false;
    }
}

// Iterate chokes each matching stack and goes on to place the note. Continue hands the note to the
// first match and is done. An unknown allocation value is logged and the note is still placed.
void Quenta3_PolyVoiceLogic::onNoteOn(HeldNote* note)
{
    if (!note || !control || control->getNumStacks() == 0) return;
    const uint32_t count = control->getNumStacks();
    switch (voiceAllocation)
    {
    case kIterate:
        for (uint32_t i = 0; i < count; ++i)
        {
            VoiceStack* stack = control->getStack(i);
            if (shouldHandleDoubleNoteForStack(stack, note)) control->releaseStack(stack, kReleaseChoke);
        }
        break;
    case kContinue:
        for (uint32_t i = 0; i < count; ++i)
        {
            VoiceStack* stack = control->getStack(i);
            if (!shouldHandleDoubleNoteForStack(stack, note)) continue;
            // The last argument is 0 just for a legato note on a stack that still holds; a
            // released stack gets 1 even in Legato.
            control->startNote(note, stack, (voicing == kLegato && stack->isHolding()) ? 0 : 1);
            return;
        }
        break;
    default:
        HB_STD::debugPrint("Quenta3_PolyVoiceLogic::onNoteOn: Missing case! %d", voiceAllocation);
        break;
    }
    if (isMono())
        allocateMono(note);
    else
        allocatePoly(note);
}

void Quenta3_PolyVoiceLogic::allocatePoly(HeldNote* note)
{
    // The + 1 is the new note: with a limit of 8 and 8 busy stacks, 9 > 8 sets atLimit.
    const bool atLimit = countBusy(nullptr) + 1 > getVoiceLimit();
    // At the limit, Continue uses the steal ranking, which prefers a sounding stack to an idle
    // one. Iterate keeps the allocation ranking, which prefers an idle stack, and makes room by
    // choking another one below.
    VoiceStack* chosen =
        chooseBy((atLimit && voiceAllocation == kContinue) ? kScoreSteal : kScoreAllocation, note->key);
    if (!chosen) return; // the note stays held and waiting
    // Must run before startNote, since the count adds the new note itself.
    if (voiceAllocation == kIterate) enforceVoiceLimit(chosen, note);
    control->startNote(note, chosen, 1);
}

void Quenta3_PolyVoiceLogic::allocateMono(HeldNote* note)
{
    // The latest-started stack of the note's channel that still sounds or holds.
    VoiceStack* current = nullptr;
    // Mono works per channel: stacks playing other channels are passed over and keep sounding.
    const uint32_t count = control->getNumStacks();
    for (uint32_t i = 0; i < count; ++i)
    {
        VoiceStack* stack = control->getStack(i);
        if (!(stack->isSounding() || stack->isHolding()) || stack->getChannel() != note->channel) continue;
        if (!current || stack->getLatestStart() > current->getLatestStart()) current = stack;
    }
    if (current)
    {
        // Continue stays on the channel's current stack, held or not. Iterate does so just for a
        // legato note while that stack still holds; otherwise it moves on to another stack.
        if (voiceAllocation == kContinue)
        {
            control->startNote(note, current, (voicing == kLegato && current->isHolding()) ? 0 : 1);
            return;
        }
        if (voicing == kLegato && current->isHolding())
        {
            control->startNote(note, current, 0);
            return;
        }
    }
    VoiceStack* chosen = chooseBy(kScoreMonoAllocation, note->key);
    // onNoteOn has made sure that there is at least one stack, so index 0 exists.
    if (!chosen) chosen = control->getStack(0);
    // The mono ranking puts stacks that don't hold first, so a holding choice means that no free
    // one was found. The channel then reuses its own stack instead of taking one from another
    // channel.
    VoiceStack* target = (current && chosen->isHolding()) ? current : chosen;
    if (current && target == current) HB_STD::debugPrint("allocating same voice?!?");
    if (current && current != target)
    {
        // With "OvlMono" on, the old stack gets a normal release and can overlap the new note;
        // otherwise it is choked.
        const bool overlap = voiceAllocation == kIterate && overlapMono == 1;
        control->releaseStack(current, overlap ? kReleaseNormal : kReleaseChoke);
    }
    enforceVoiceLimit(target, note);
    control->startNote(note, target, 1);
}

// Picks the held note with the highest serial, thus the latest one: of serials 5 and 9 on the
// stack's channel, 9 returns. A stack without a first voice gives channel -1, which accepts notes
// of any channel.
HeldNote* Quenta3_PolyVoiceLogic::findReturnNote(const VoiceStack* stack)
{
    const int32_t channel = stack->getFirstVoice() ? stack->getChannel() : -1;
    HeldNote* found = nullptr;
    const uint32_t count = control->getNumHeldNotes();
    for (uint32_t i = 0; i < count; ++i)
    {
        HeldNote* held = control->getHeldNote(i);
        if (channel >= 0 && held->channel != channel) continue;
        if (!found || held->serial > found->serial) found = held;
    }
    return found;
}

void Quenta3_PolyVoiceLogic::onStackReleased(VoiceStack* stack)
{
    // In Poly a release brings no note back.
    if (!stack || !control || control->getNumStacks() == 0 || !isMono() || control->getNumHeldNotes() == 0)
        return;
    HeldNote* note = findReturnNote(stack);
    if (!note) return;
    // Example: 60 is held, 64 is played and released, and 60 returns. Legato and Continue play it
    // on the same stack; Mono with Iterate looks for another one.
    if (voicing == kLegato || voiceAllocation == kContinue)
    {
        control->startNote(note, stack, voicing == kLegato ? 0 : 1);
        return;
    }
    VoiceStack* target = chooseBy(kScoreReturn, note->key, stack);
    // With a single stack the exclusion leaves no candidate, so the released stack takes the note
    // itself.
    if (!target) target = stack;
    control->startNote(note, target, 1);
    // Skipped when the same stack was restarted, as the choke would cut off the note just started.
    if (target != stack) control->releaseStack(stack, kReleaseChoke);
}
