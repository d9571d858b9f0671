/*
 * Drives a Quenta3_PolyVoiceLogic attached to a voice manager Control and checks which stack each
 * note lands on. Parameter writes go through LogicEngine, which stores the rounded value and then
 * calls parameterChanged; notes go in through the Control, which consults the attached logic.
 * Results are read back from stack states, held keys per stack and the recorded voice calls. Order
 * matters: before attach a parameter is only stored, and the recorded calls must be drained before
 * the step whose calls are to be counted.
 */
#include "Voice/Quenta3_PolyVoiceLogic.h"

#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Manager/HB_EngineMessages.h"
#include "Voices/Midi/HB_MIDI_Hold.h"

#include "AllocationCounter.h"
#include "TestSupport.h"
#include "VoiceManagerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using HB_VoiceManager::kStackChoked;
using HB_VoiceManager::kStackLegato;
using HB_VoiceManager::kStackReleased;
using HB_VoiceManager::kStackRetriggered;
using HB_VoiceManager::VoiceStack;
using voicetest::HandleCall;
using P = Quenta3_PolyVoiceLogic;

namespace
{

// Stands in for the parameter manager (store rounded, then notify) and for the module lookup.
class LogicEngine : public HB_AudioMan
{
  public:
    LogicEngine() : HB_AudioMan(nullptr, 2, 0) {}

    // Answers only to the name "Hold", and gives null while the hold pointer is unset, so a test
    // can take the module away by clearing that pointer.
    HB_AudioObject* findModuleByName(const char* name) override
    {
        return (hold && std::strcmp(name, "Hold") == 0) ? hold : nullptr;
    }
    void setParameterValue(int32_t index, bool, float value) override
    {
        // The pointer is set in the LogicRig constructor body, after the logic has been built, so
        // a write arriving during construction is dropped here.
        if (!logic) return;
        // The engine's index counts across modules and the logic's own starts at 0, so the
        // module's first index is taken off before the lookup and the notification.
        int32_t local = index - logic->getFirstParameterIndex();
        // An index outside the table has no storage, so nothing is written, yet the module is
        // still notified. Rounding is to the nearest integer and nothing is clamped: 1.4 becomes 1
        // and 7 stays 7, which lets tests store values beyond a parameter's range.
        if (auto* storage = static_cast<int32_t*>(logic->getParameterPointer(local)))
            *storage = (int32_t)std::floor(value + 0.5f);
        // The module receives the unrounded value, while its storage already holds the rounded
        // one.
        logic->parameterChanged(&local, &value, nullptr);
    }
    // Records the call instead of reaching a host, so that a test can count how often the logic
    // reported something.
    void callHostCallback(int32_t code, int32_t index) override { hostCalls.emplace_back(code, index); }

    HB_AudioObject* logic = nullptr;
    HB_AudioObject* hold = nullptr;
    std::vector<std::pair<int32_t, int32_t>> hostCalls;
};

struct LogicRig
{
    // In voices(voices) the inner name is the constructor parameter and the outer one the member.
    // The engine learns about the logic only here, once the logic is fully built.
    explicit LogicRig(uint32_t voices = 8) : voices(voices), logic(&engine, "Logic1: Voice Logic")
    {
        engine.logic = &logic;
    }
    ~LogicRig() { control().setLogic(nullptr); } // the logic dies before the voices' control

    // The parameter manager's write: store rounded, then notify the module.
    void set(int32_t index, float value) { engine.setParameterValue(index, false, value); }
    void attach() { control().setLogic(&logic); }

    HB_VoiceManager::Control& control() { return voices.control; }
    VoiceStack& stack(uint32_t i) { return voices.stack(i); }
    void down(int32_t key, int32_t channel = 0) { control().noteOn(0, channel, key, 100); }
    void up(int32_t key, int32_t channel = 0) { control().noteOff(0, channel, key); }
    std::vector<int32_t> held() { return voicetest::heldKeys(control()); }
    int countStates(uint32_t state)
    {
        int n = 0;
        for (uint32_t i = 0; i < control().getNumStacks(); ++i)
            n += stack(i).state == state ? 1 : 0;
        return n;
    }
    // Empties the call log and keeps only the note-ons. Calls of other kinds are lost too, so some
    // tests call this just to discard what earlier notes produced.
    std::vector<HandleCall> noteOns()
    {
        std::vector<HandleCall> ons;
        for (const HandleCall& c : voices.takeCalls())
            if (c.kind == HandleCall::kOn) ons.push_back(c);
        return ons;
    }

    // Declaration order is construction order: the logic is given the engine's address, so the
    // engine has to come first. Destruction runs backwards, logic first, which is why the
    // destructor detaches it from the control.
    LogicEngine engine;
    voicetest::ControlRig voices;
    Quenta3_PolyVoiceLogic logic;
};

// Identifies the policy by its dynamic type. A null pointer fails each cast and gives "none". The
// adaptive type is tried before the closest one, so the answer would hold even if adaptive derived
// from closest.
std::string policyName(const VoiceStealPolicy* policy)
{
    if (dynamic_cast<const Quenta3OldestPolicy*>(policy)) return "oldest";
    if (dynamic_cast<const Quenta3ClosestOnOldestChokePolicy*>(policy)) return "adaptive";
    return dynamic_cast<const Quenta3ClosestPolicy*>(policy) ? "closest" : "none";
}

} // namespace

// ---------------------------------------------------------------- parameters

TEST(Quenta3PolyVoiceLogic, ParameterTable)
{
    LogicRig rig;
    // A row's position is the parameter index, so the rows have to stay in the order of the
    // logic's own table. A revision of 0 means that no revision is checked.
    const struct
    {
        const char* shortName;
        const char* longName;
        float minimum, maximum, defaultValue;
        int32_t revision;
        uint32_t extraFlags;
        const char* linked;
        std::vector<std::string> names;
    } cases[] = {
        {"Voices", "Voices", 1, 16, 8, 0, 0, "", {}},
        {"Voicing", "Voicing", 0, 2, 0, 0, 0, "", {"Poly", "Mono", "Legato"}},
        {"DblNote",
         "Double Notes",
         0,
         2,
         0,
         0,
         0,
         "VoAloc",
         {"Allow Duplicate Notes", "Allow on other Channels", "Never allow"}},
        {"VoAloc", "Voice Allocation", 0, 1, 1, 21410, 0x10000, "", {"Continue", "Iterate"}},
        {"OvlMono", "Overlap Mono", 0, 1, 0, 0, 0, "", {"Off", "On"}},
        {"StlPol",
         "Steal Policy",
         0,
         2,
         2,
         21391,
         0,
         "VoAloc",
         {"Steal Closest", "Steal Oldest", "Adaptive Stealing"}},
        {"StlMod",
         "Steal Mode",
         0,
         2,
         0,
         21293,
         0,
         "VoAloc",
         {"Continue Stolen Voice", "Steal with Min Latency", "Steal with Min Clicking"}},
    };
    EXPECT_EQ(rig.logic.countParameters(false), 7);
    for (int32_t i = 0; i < 7; ++i)
    {
        const auto& c = cases[i];
        const HB_parameter* info = rig.logic.getParamInfo(i);
        ASSERT_NE(info, nullptr) << i;
        EXPECT_STREQ(info->shortName, c.shortName);
        EXPECT_STREQ(info->longName, c.longName);
        // Only the low byte of the type is compared; higher bits may hold anything.
        EXPECT_EQ(info->type & 0xff, (uint32_t)k_int) << c.shortName;
        EXPECT_EQ(info->unit, 0) << c.shortName;
        EXPECT_EQ(info->minValue, c.minimum) << c.shortName;
        EXPECT_EQ(info->maxValue, c.maximum) << c.shortName;
        EXPECT_EQ(info->defaultValue, c.defaultValue) << c.shortName;
        EXPECT_EQ(info->flags, 0x84u) << c.shortName;
        // Just this one bit is compared, so other extra flags do not fail the row.
        EXPECT_EQ(info->extraFlags & 0x10000u, c.extraFlags) << c.shortName;
        if (c.revision)
        {
            EXPECT_EQ(info->revision, c.revision) << c.shortName;
        }
        // The length is capped at eight characters, so a name filling that space without a
        // terminator would not be read past its end.
        EXPECT_EQ(std::string(info->linkedName, strnlen(info->linkedName, 8)), c.linked) << c.shortName;
        EXPECT_NE(rig.logic.getParameterPointer(i), nullptr) << c.shortName;

        const HB_Name32* names = nullptr;
        const int32_t count = rig.logic.getOptionNames(i, &names);
        // Has to be fatal: the loop below indexes both lists up to this count. Voices has no
        // option names, so its count is 0 and the loop is skipped.
        ASSERT_EQ(count, (int32_t)c.names.size()) << c.shortName;
        for (int32_t n = 0; n < count; ++n)
            EXPECT_EQ(std::string(names[n]), c.names[n]) << c.shortName;
    }
    const HB_parameter* dbl = rig.logic.getParamInfo(P::kParamDoubleNotes);
    // A second string sits behind the terminator of the short name. "DblNote" takes seven
    // characters plus the terminator, so "ReAlloc" starts at offset 8.
    EXPECT_STREQ(dbl->shortName + std::strlen(dbl->shortName) + 1, "ReAlloc");

    // Index 7 is one past the last parameter. Lookups outside the table give null or 0, and a
    // parameter without option names leaves the caller's pointer as it was.
    const HB_Name32* untouched = nullptr;
    EXPECT_EQ(rig.logic.getParamInfo(7), nullptr);
    EXPECT_EQ(rig.logic.getParamInfo(-1), nullptr);
    EXPECT_EQ(rig.logic.getParameterPointer(7), nullptr);
    EXPECT_EQ(rig.logic.getOptionNames(7, &untouched), 0);
    EXPECT_EQ(rig.logic.getOptionNames(P::kParamVoices, &untouched), 0);
    EXPECT_EQ(untouched, nullptr);
    EXPECT_EQ(rig.logic.getVoiceDataSize(), 0);
    EXPECT_EQ(rig.logic.getDataSize(), 0);
}

TEST(Quenta3PolyVoiceLogic, AttachDealsOneVoicePerStackAndSetPolyphonyReshapes)
{
    LogicRig rig(8);
    // Starts from two stacks of four voices so that the change made by attach is visible: the same
    // eight voices become eight stacks of one.
    rig.voices.control.configureStacks(HB_VoiceManager::makeStackRequest(2, 4));
    rig.logic.setPolyphony(3); // detached: nothing
    EXPECT_EQ(rig.control().getNumStacks(), 2u);
    rig.attach();
    EXPECT_EQ(rig.control().getStackLayout(), HB_VoiceManager::makeStackRequest(8, 1));
    rig.logic.setPolyphony(3);
    EXPECT_EQ(rig.control().getNumStacks(), 3u);
    // A negative polyphony ends up as no stacks at all.
    rig.logic.setPolyphony(-4);
    EXPECT_EQ(rig.control().getNumStacks(), 0u);
    rig.down(60); // no stacks: the note waits
    EXPECT_EQ(rig.control().getHeldNote(0)->waiting, 1u);
}

TEST(Quenta3PolyVoiceLogic, StealPolicyFollowsStlPol)
{
    LogicRig rig;
    // The default Steal Policy is 2, so the adaptive policy is current even before a control is
    // attached.
    EXPECT_EQ(policyName(rig.logic.getCurrentPolicy()), "adaptive");
    rig.attach();
    const struct
    {
        float value;
        const char* expected;
    } cases[] = {{1, "oldest"},  {0, "closest"},  {2, "adaptive"},
                 {7, "closest"}, {-3, "closest"}, {1.4f, "oldest"}};
    // The cases share one rig, so each value has to replace the policy left by the one before. 7
    // follows the adaptive case and must turn it into closest, not leave it alone; 1.4 is rounded
    // to 1 and gives oldest.
    for (const auto& c : cases)
    {
        rig.set(P::kParamStealPolicy, c.value);
        EXPECT_EQ(policyName(rig.logic.getCurrentPolicy()), c.expected) << c.value;
    }
}

TEST(Quenta3PolyVoiceLogic, StealPolicyStoredBeforeAttachTakesEffectOnAttach)
{
    LogicRig rig;
    rig.set(P::kParamStealPolicy, 1); // stored, but no Control yet
    // The getter reports the policy in force, not the stored parameter: 1 is already stored, but
    // the choice is made only when a control is attached.
    EXPECT_EQ(policyName(rig.logic.getCurrentPolicy()), "adaptive");
    rig.attach();
    EXPECT_EQ(policyName(rig.logic.getCurrentPolicy()), "oldest");
}

TEST(Quenta3PolyVoiceLogic, FadeSettingsFollowAllocationAndStealMode)
{
    // Fades need both Iterate (1) and a steal mode of 1 or 2. Row {0, 2} therefore stays disabled,
    // because Continue overrides the mode. The unknown mode 5 is logged and ends with the same
    // settings as mode 0: no fade, lengths 4 and 4.
    const struct
    {
        float allocation, mode;
        bool enabled;
        int32_t stealLength, releaseLength;
        const char* logged;
    } cases[] = {
        {1, 0, false, 4, 4, nullptr},
        {1, 1, true, 2, 2, nullptr},
        {1, 2, true, 8, 2, nullptr},
        {0, 2, false, 4, 4, nullptr},
        {1, 5, false, 4, 4, "Quenta3_PolyVoiceLogic::useNewNoteStealBehaviour: Missing case! 5"},
    };
    for (const auto& c : cases)
    {
        // A new rig per row keeps fade lengths from an earlier row from passing for the result of
        // this one.
        LogicRig rig;
        rig.attach();
        LogCapture log;
        rig.set(P::kParamVoiceAllocation, c.allocation);
        rig.set(P::kParamStealMode, c.mode);
        const std::string label = std::to_string(c.allocation) + "/" + std::to_string(c.mode);
        EXPECT_EQ(rig.control().isFadeEnabled(), c.enabled) << label;
        EXPECT_EQ(rig.control().getStealFadeLength(), c.stealLength) << label;
        EXPECT_EQ(rig.control().getReleaseFadeLength(), c.releaseLength) << label;
        if (c.logged)
        {
            EXPECT_TRUE(log.contains(c.logged)) << label;
        }
    }
}

TEST(Quenta3PolyVoiceLogic, AttachAppliesStoredFadeSettings)
{
    LogicRig rig;
    // Voice Allocation is left at its default, Iterate, so the mode alone is enough to enable
    // fades once attach applies it. Until then the control keeps its own setting.
    rig.set(P::kParamStealMode, 2);
    EXPECT_FALSE(rig.control().isFadeEnabled());
    rig.attach();
    EXPECT_TRUE(rig.control().isFadeEnabled());
    EXPECT_EQ(rig.control().getStealFadeLength(), 8);
}

TEST(Quenta3PolyVoiceLogic, VoicingLogsAndSwitchesTheHoldModule)
{
    LogicRig rig;
    // Declared after the rig, so it is destroyed first, while the engine it was given still
    // exists.
    HB_MIDI_Hold hold(&rig.engine, "Hold: Hold", false);
    rig.engine.hold = &hold;
    rig.attach();
    LogCapture log;
    rig.set(P::kParamVoicing, 2);
    EXPECT_TRUE(log.contains("Voicing: 2 -> 2"));
    // Legato (2) and Mono (1) both turn the latch on; only Poly (0) turns it off.
    EXPECT_TRUE(hold.isLatchMode());
    EXPECT_TRUE(rig.logic.isMonophonic());
    rig.set(P::kParamVoicing, 0);
    EXPECT_FALSE(hold.isLatchMode());
    EXPECT_FALSE(rig.logic.isMonophonic());
    rig.set(P::kParamVoicing, 1);
    EXPECT_TRUE(hold.isLatchMode());
    // From here the lookup finds nothing, and the voicing change must still reach isMonophonic.
    rig.engine.hold = nullptr; // no hold module: only the log line
    rig.set(P::kParamVoicing, 0);
    EXPECT_FALSE(rig.logic.isMonophonic());
}

TEST(Quenta3PolyVoiceLogic, HostValuesThatAreNotNumbersReadAsZero)
{
    LogicRig rig;
    rig.attach();
    int32_t index = P::kParamStealPolicy;
    float value = std::nanf("");
    rig.logic.parameterChanged(&index, &value, nullptr);
    EXPECT_EQ(policyName(rig.logic.getCurrentPolicy()), "closest");
    // Has no expectation of its own; the call just has to return.
    index = 99; // not in the table: ignored
    rig.logic.parameterChanged(&index, &value, nullptr);
}

TEST(Quenta3PolyVoiceLogic, OldStatesAreConverted)
{
    // Conversion applies to revisions 1 to 21594; 0, negative numbers and 21595 leave the values
    // alone. With a mono or legato voicing, Double Notes 0 gives Iterate, another value gives
    // Continue, and Double Notes ends at 0. In poly, allocation becomes Iterate and Double Notes
    // stays: {100, 0, 2} ends as 1 and 2, with one host call instead of two.
    const struct
    {
        int32_t revision;
        float voicing, doubles;
        int32_t expectAllocation, expectDoubles;
        size_t hostCalls;
    } cases[] = {
        {21594, 1, 0, 1, 0, 2}, {21594, 2, 2, 0, 0, 2}, {1, 1, 1, 0, 0, 2},  {100, 0, 2, 1, 2, 1},
        {21595, 1, 2, 0, 2, 0}, {0, 1, 2, 0, 2, 0},     {-5, 0, 2, 0, 2, 0},
    };
    for (const auto& c : cases)
    {
        LogicRig rig;
        rig.attach();
        rig.set(P::kParamVoicing, c.voicing);
        rig.set(P::kParamDoubleNotes, c.doubles);
        // Starts from Continue, so that a conversion to Iterate shows as a change from 0 to 1.
        rig.set(P::kParamVoiceAllocation, 0);
        // The writes above may have reported to the host as well; only calls caused by the message
        // are to be counted.
        rig.engine.hostCalls.clear();
        rig.logic.receiveMessage(nullptr, HB_Message_StateSet, c.revision, nullptr);
        const std::string label = std::to_string(c.revision) + " voicing " + std::to_string(c.voicing);
        EXPECT_EQ(*static_cast<int32_t*>(rig.logic.getParameterPointer(P::kParamVoiceAllocation)),
                  c.expectAllocation)
            << label;
        EXPECT_EQ(*static_cast<int32_t*>(rig.logic.getParameterPointer(P::kParamDoubleNotes)),
                  c.expectDoubles)
            << label;
        EXPECT_EQ(rig.engine.hostCalls.size(), c.hostCalls) << label;
    }
}

// ---------------------------------------------------------------- poly

TEST(Quenta3PolyVoiceLogic, PolyDuplicatesSoundOnTwoStacks)
{
    // Double Notes is at its default, which allows duplicates, so the second 60 is treated like
    // any other new key.
    LogicRig rig(4);
    rig.attach();
    rig.down(60);
    rig.down(60);
    EXPECT_EQ(rig.held(), (std::vector<int32_t>{60, 60, -1, -1}));
}

TEST(Quenta3PolyVoiceLogic, DoubleNoteRules)
{
    // Second key 60 after a first key 60 on channel 0: which stacks hold afterwards, and whether
    // the first stack was choked.
    const struct
    {
        const char* label;
        float voicing, doubles, allocation;
        int32_t channel;
        std::vector<int32_t> held;
        bool firstChoked;
    } cases[] = {
        {"other channels, continue, same channel", 0, 1, 0, 0, {60, -1, -1, -1}, false},
        {"other channels, continue, other channel", 0, 1, 0, 3, {60, 60, -1, -1}, false},
        {"other channels, iterate, same channel", 0, 1, 1, 0, {-1, 60, -1, -1}, true},
        {"never, poly, other channel", 0, 2, 1, 5, {-1, 60, -1, -1}, true},
        {"never, poly, continue", 0, 2, 0, 5, {60, -1, -1, -1}, false},
        {"duplicates, iterate", 0, 0, 1, 0, {60, 60, -1, -1}, false},
    };
    for (const auto& c : cases)
    {
        LogicRig rig(4);
        rig.attach();
        // Under Continue a double is played again on the stack that already holds it, so stack 0
        // keeps 60 and is not choked. Under Iterate the note moves to stack 1 and stack 0 is
        // choked. Rule 1 sees a double only on the same channel, rule 2 on any channel: channel 5
        // still counts under rule 2, while channel 3 under rule 1 gets a second stack.
        rig.set(P::kParamVoicing, c.voicing);
        rig.set(P::kParamDoubleNotes, c.doubles);
        rig.set(P::kParamVoiceAllocation, c.allocation);
        rig.down(60, 0);
        // Drops the first note's calls, so exactly one note-on should remain for the second.
        rig.voices.takeCalls();
        rig.down(60, c.channel);
        EXPECT_EQ(rig.held(), c.held) << c.label;
        EXPECT_EQ(rig.stack(0).state == kStackChoked, c.firstChoked) << c.label;
        const auto ons = rig.noteOns();
        ASSERT_EQ(ons.size(), 1u) << c.label;
        // Even when the stack is reused, the repeated key starts as a fresh attack, and the stack
        // takes over the new channel.
        EXPECT_EQ(ons[0].retriggerOrMode, 1) << c.label;
        EXPECT_EQ(ons[0].channel, c.channel) << c.label;
    }
}

TEST(Quenta3PolyVoiceLogic, MonoComparesNoChannelForDoubles)
{
    for (float voicing : {1.0f, 2.0f})
    {
        LogicRig rig(4);
        rig.attach();
        rig.set(P::kParamVoicing, voicing);
        // In poly these same settings would hold 60 on two stacks when the channels differ. Mono
        // and legato skip the channel comparison, so the second press reuses stack 0 and moves it
        // to channel 9.
        rig.set(P::kParamDoubleNotes, 1);
        rig.set(P::kParamVoiceAllocation, 0);
        rig.down(60, 0);
        rig.down(60, 9); // same key on another channel: the double is handled on the same stack
        EXPECT_EQ(rig.held(), (std::vector<int32_t>{60, -1, -1, -1})) << voicing;
        EXPECT_EQ(rig.stack(0).getChannel(), 9) << voicing;
    }
}

TEST(Quenta3PolyVoiceLogic, ContinueStealsASoundingStackAtTheLimit)
{
    LogicRig rig(8);
    rig.attach();
    // The limit counts sounding voices and is lower than the number of stacks: four keys reach it
    // with four stacks still idle.
    rig.set(P::kParamVoices, 4);
    rig.set(P::kParamVoiceAllocation, 0);
    for (int32_t key : {60, 62, 64, 65})
        rig.down(key);
    // Distances from 67 are 7, 5, 3 and 2, so stack 3, holding 65, gives up its voice.
    rig.down(67);
    // The fifth note takes a sounding stack (closest key, 65) although idle stacks exist.
    EXPECT_EQ(rig.held(), (std::vector<int32_t>{60, 62, 64, 67, -1, -1, -1, -1}));
}

TEST(Quenta3PolyVoiceLogic, IterateChokesToKeepTheVoiceLimit)
{
    LogicRig rig(8);
    rig.attach();
    rig.set(P::kParamVoices, 4);
    for (int32_t key : {60, 62, 64, 65})
        rig.down(key);
    // Iterate is the default allocation. The fifth voice goes over the limit of four, so one has
    // to be choked: 60 on stack 0 because it started first, although 65 is nearer to 67.
    rig.down(67);
    // The note takes an idle stack; adaptive stealing chokes the held stack started first.
    EXPECT_EQ(rig.held(), (std::vector<int32_t>{-1, 62, 64, 65, 67, -1, -1, -1}));
    EXPECT_EQ(rig.stack(0).state, kStackChoked);
    EXPECT_EQ(rig.countStates(kStackChoked), 1);
}

TEST(Quenta3PolyVoiceLogic, VoiceLimitFromVoicesAndStacks)
{
    // Eight keys held in Iterate mode; stacks still counted busy afterwards.
    const struct
    {
        float voices;
        int busy;
    } cases[] = {{3, 3}, {4, 4}, {12, 8}, {16, 8}, {1, 1}};
    // The effective limit is the smaller of Voices and the stack count: 12 and 16 both end at
    // eight, while 3 keeps three of the eight keys.
    for (const auto& c : cases)
    {
        LogicRig rig(8);
        rig.attach();
        rig.set(P::kParamVoices, c.voices);
        for (int32_t key = 60; key < 68; ++key)
            rig.down(key);
        int busy = 0;
        // A choked stack still sounds while it fades, so it has to be left out or the count would
        // exceed the limit.
        for (uint32_t i = 0; i < 8; ++i)
            busy += (rig.stack(i).isSounding() && rig.stack(i).state != kStackChoked);
        EXPECT_EQ(busy, c.busy) << c.voices;
    }
}

TEST(Quenta3PolyVoiceLogic, MissingCasesAreLoggedAndStillAllocate)
{
    LogicRig rig(4);
    rig.attach();
    LogCapture log;
    // An unknown Double Notes value is logged and treated as no double, so the second 60 gets its
    // own stack. The unknown allocation 5 is logged too, and 62 still finds the third stack.
    rig.set(P::kParamVoiceAllocation, 0);
    rig.set(P::kParamDoubleNotes, 7);
    rig.down(60);
    rig.down(60); // no double: a second stack
    EXPECT_TRUE(log.contains("Quenta3_PolyVoiceLogic::shouldHandleDoubleNoteForStack: Missing case!"));
    rig.set(P::kParamVoiceAllocation, 5);
    rig.down(62);
    EXPECT_TRUE(log.contains("Quenta3_PolyVoiceLogic::onNoteOn: Missing case! 5"));
    EXPECT_EQ(rig.held(), (std::vector<int32_t>{60, 60, 62, -1}));
}

// ---------------------------------------------------------------- mono and legato

TEST(Quenta3PolyVoiceLogic, LegatoGlidesAndReturnsWithoutRetrigger)
{
    LogicRig rig(4);
    rig.attach();
    // Allocation stays at Iterate, yet legato keeps playing on stack 0 instead of moving to the
    // next one as Mono does.
    rig.set(P::kParamVoicing, 2);
    rig.down(60);
    EXPECT_EQ(rig.noteOns()[0].retriggerOrMode, 1);
    rig.down(64);
    EXPECT_EQ(rig.held(), (std::vector<int32_t>{64, -1, -1, -1}));
    EXPECT_EQ(rig.stack(0).state, kStackLegato);
    auto ons = rig.noteOns();
    ASSERT_EQ(ons.size(), 1u);
    EXPECT_EQ(ons[0].key, 64);
    EXPECT_EQ(ons[0].retriggerOrMode, 0);

    // 60 is still down, so letting go of 64 returns the stack to it. The flag stays 0 because the
    // return is a glide, not a new attack.
    rig.up(64);
    EXPECT_EQ(rig.held(), (std::vector<int32_t>{60, -1, -1, -1}));
    ons = rig.noteOns();
    ASSERT_EQ(ons.size(), 1u);
    EXPECT_EQ(ons[0].key, 60);
    EXPECT_EQ(ons[0].retriggerOrMode, 0);

    // No key is left to return to, so the stack gets a normal release and is not choked.
    rig.up(60);
    EXPECT_EQ(rig.held(), (std::vector<int32_t>{-1, -1, -1, -1}));
    EXPECT_EQ(rig.stack(0).state, kStackReleased);
}

TEST(Quenta3PolyVoiceLogic, MonoContinueReturnsWithRetrigger)
{
    LogicRig rig(4);
    rig.attach();
    rig.set(P::kParamVoicing, 1);
    // Continue keeps both notes and the return on stack 0; what sets Mono apart from Legato here
    // is the retrigger flag of 1 on the way back.
    rig.set(P::kParamVoiceAllocation, 0);
    rig.down(60);
    rig.down(64);
    EXPECT_EQ(rig.held(), (std::vector<int32_t>{64, -1, -1, -1}));
    rig.noteOns();
    rig.up(64);
    const auto ons = rig.noteOns();
    ASSERT_EQ(ons.size(), 1u);
    EXPECT_EQ(ons[0].key, 60);
    EXPECT_EQ(ons[0].retriggerOrMode, 1);
    EXPECT_EQ(rig.held(), (std::vector<int32_t>{60, -1, -1, -1}));
}

TEST(Quenta3PolyVoiceLogic, MonoReturnStaysOnTheReleasedChannel)
{
    LogicRig rig(4);
    rig.attach();
    rig.set(P::kParamVoicing, 2);
    rig.down(50, 1); // another channel, held on its own stack
    rig.down(60, 0);
    rig.down(64, 0);
    // Stack 1 goes back to 60, which shares channel 0 with the released key; the 50 held on
    // channel 1 stays on stack 0.
    rig.up(64, 0);
    EXPECT_EQ(rig.stack(1).getKey(), 60);
    EXPECT_EQ(rig.stack(0).getKey(), 50);
}

TEST(Quenta3PolyVoiceLogic, MonoIterateMovesStacksAndOverlapReleasesNormally)
{
    const struct
    {
        float overlap;
        uint32_t previousState;
    } cases[] = {{1, kStackReleased}, {0, kStackChoked}};
    for (const auto& c : cases)
    {
        LogicRig rig(4);
        rig.attach();
        // With Iterate the second key moves to stack 1. Overlap Mono decides how stack 0 ends: on
        // gives it a normal release, off chokes it.
        rig.set(P::kParamVoicing, 1);
        rig.set(P::kParamOverlapMono, c.overlap);
        rig.down(60);
        rig.down(64);
        EXPECT_EQ(rig.held(), (std::vector<int32_t>{-1, 64, -1, -1})) << c.overlap;
        EXPECT_EQ(rig.stack(0).state, c.previousState) << c.overlap;
        EXPECT_EQ(rig.stack(1).state, kStackRetriggered) << c.overlap;

        // Mono with Iterate: releasing 64 takes 60 back on another stack and chokes the released one.
        rig.up(64);
        EXPECT_EQ(rig.countStates(kStackRetriggered), 1) << c.overlap;
        EXPECT_EQ(rig.stack(1).state, kStackChoked) << c.overlap;
        // Copied into a variable because begin and end must come from the same vector. The key is
        // counted, not looked up by position, as the stack that takes 60 back is left open.
        std::vector<int32_t> held = rig.held();
        EXPECT_EQ(std::count(held.begin(), held.end(), 60), 1) << c.overlap;
    }
}

TEST(Quenta3PolyVoiceLogic, PolyIgnoresStackReleases)
{
    LogicRig rig(4);
    rig.attach();
    rig.down(60);
    rig.down(64);
    rig.noteOns();
    // In poly a release brings no earlier key back, although 60 is still held.
    rig.up(64);
    EXPECT_TRUE(rig.noteOns().empty());
    // Poly voicing has to return without using the stack, so a null pointer is acceptable here.
    rig.logic.onStackReleased(nullptr);
}

TEST(Quenta3PolyVoiceLogic, NoteHandlingAllocatesNothing)
{
    if (!AllocationCounter::available()) GTEST_SKIP() << "allocations are not counted under the sanitizer";
    for (float voicing : {0.0f, 1.0f, 2.0f})
    {
        LogicRig rig(8);
        rig.attach();
        rig.set(P::kParamVoicing, voicing);
        // Ten keys against four voices make the poly rounds run into the limit, and steal mode 2
        // enables fades under the default Iterate, so choking is exercised as well as plain
        // note-ons.
        rig.set(P::kParamVoices, 4);
        rig.set(P::kParamStealMode, 2);
        rig.voices.calls.reserve(4096); // the fakes' call log, not the code under test
        AllocationCounter::start();
        for (int round = 0; round < 3; ++round)
        {
            for (int32_t key = 60; key < 70; ++key)
                rig.down(key, key % 3);
            // Releases only the odd keys, 69 down to 61, on the channel each was pressed on. The
            // even keys are still down when allNotesOff arrives, and in mono the releases can also
            // trigger returns to held keys.
            for (int32_t key = 69; key >= 60; key -= 2)
                rig.up(key, key % 3);
            rig.control().allNotesOff(0);
        }
        rig.control().reset();
        // Counting stops before the expectation, so allocations made by the test framework are not
        // included.
        const int allocations = AllocationCounter::stop();
        EXPECT_EQ(allocations, 0) << voicing;
    }
}
