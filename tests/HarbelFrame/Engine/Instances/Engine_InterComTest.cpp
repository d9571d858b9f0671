/*
 * Checks a message queue from both ends: posts written as escaped text into a ring and popped
 * again, and texts handed in for parsing and delivery to modules. In a text, \@ opens the receiver
 * list, \# the subject and \+ the value. The posting tests call queueMessage and read back through
 * the helpers pop and queued, while the delivery tests feed setParameterComplex and compare what
 * recording modules received. Modules are reached in two ways, by class name through a broadcast
 * or by key through the engine's lookup. Subject and value are no longer offered by the queue once
 * a delivery has ended.
 */
#include "ReadableParamName.h"
#include "Engine/Instances/HB_InterCom.h"

#include "Core/Params/HB_Types.h"
#include "Engine/Manager/HB_EngineMessages.h"
#include "ModuleTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

// Several expected numbers below hang on these two sizes: 64 entries allow 63 counted messages,
// and 512 bytes an entry leave 511 characters before the terminating zero. A change here means
// changing the literals 63, 64 and 511 too.
constexpr int32_t kCapacity = 64;
constexpr int32_t kEntrySize = 512;

using Commands = std::vector<std::pair<std::string, std::string>>;

// A std::string must not be built from a null pointer, so null becomes a visible marker that tests
// can also expect, as for a pop from an empty ring.
std::string orNull(const char* text)
{
    return text ? text : "(null)";
}

// A module that records its commands; on the InterCom message it asks the sender for subject and
// value, as a module reached by a class broadcast does.
class Receiver : public moduletest::TestModule
{
  public:
    Receiver(HB_AudioMan* owner, const char* name) : TestModule(owner, name) {}

    // The broadcast itself carries no text: it is a signal, and the receiver fetches subject and
    // value from the sender. A module addressed by name gets its command without this message,
    // which is why broadcasts and commands are recorded apart.
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override
    {
        if (message != HB_Message_InterCom)
        {
            TestModule::receiveMessage(sender, message, value, data);
            return;
        }
        ++broadcasts;
        // The sender arrives as a plain HB_Object, so the cast also checks that it is the queue.
        // On failure ASSERT_NE returns from this function, and the null pointer is not used below.
        auto* interCom = dynamic_cast<HB_InterComObject*>(sender);
        ASSERT_NE(interCom, nullptr);
        receiveCommand(interCom->getMessageSubject(), interCom->getMessageValue());
    }
    void receiveCommand(const char* command, const char* argument) override
    {
        // The strings are copied, so tests can compare them after the delivery, when the queue has
        // withdrawn its pointers.
        commands.emplace_back(orNull(command), orNull(argument));
    }

    int32_t broadcasts = 0;
    Commands commands;
};

// Finds modules by key in the test tree.
class InterComEngine : public moduletest::TestEngine
{
  public:
    // The key is the part of a module's name before the colon: "LFO1" finds the module named
    // "LFO1: LFO 1". Without a main loop there is no tree to search, and the result is null.
    HB_AudioObject* findModuleByName(const char* name) override
    {
        return getMainLoop() ? HB_AudioObject::findByKey(getMainLoop(), name) : nullptr;
    }
};

// Reading kParamTransmit takes the oldest message out of the ring, so two calls give two different
// messages. The text is copied at once, which keeps it intact when later posts reuse the entry.
std::string pop(HB_InterComObject& interCom)
{
    return orNull(static_cast<const char*>(interCom.getParameterData(HB_InterComObject::kParamTransmit)));
}

// Reads the count in place, as a float, without taking a message out.
float queued(HB_InterComObject& interCom)
{
    return *static_cast<const float*>(interCom.getParameterPointer(HB_InterComObject::kParamQueued));
}

// ---------------------------------------------------------------------------------------------
// Formatting a post

struct FormatCase
{
    // May name several receivers, separated by commas within this one string.
    const char* receiver;
    const char* subject;
    const char* value;
    // The exact text expected in the ring. A doubled backslash in the source is a single one in
    // the text, so a marker takes two characters.
    const char* text;
};

class InterComFormat : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P(InterComFormat, PostWritesEscapedFieldsWithNothingBetween)
{
    const FormatCase& c = GetParam();
    // No owner is needed here, since posting and popping work on the object's own ring.
    HB_InterComObject interCom(nullptr, "iCom", kCapacity, kEntrySize);
    interCom.queueMessage(c.receiver, c.subject, c.value);
    EXPECT_FLOAT_EQ(queued(interCom), 1.f);
    EXPECT_EQ(pop(interCom), c.text);
    EXPECT_FLOAT_EQ(queued(interCom), 0.f);
}

// The second case shows that commas pass through unchanged, both between receivers and inside a
// subject. The third shows that empty fields still get their markers, which makes a text of six
// characters.
INSTANTIATE_TEST_SUITE_P(InterCom, InterComFormat,
                         ::testing::Values(FormatCase{"MidiLearnPane", "MIDI_ASSIGN_MAP_CHANGED", "12",
                                                      "\\@MidiLearnPane\\#MIDI_ASSIGN_MAP_CHANGED\\+12"},
                                           FormatCase{"Preferences,MidiAssignMenu", "a,b", "c d",
                                                      "\\@Preferences,MidiAssignMenu\\#a,b\\+c d"},
                                           FormatCase{"", "", "", "\\@\\#\\+"}), ReadableParamName());

// ---------------------------------------------------------------------------------------------
// Parsing

struct ParseCase
{
    const char* name;
    std::string text;
    // The most characters the parser may read; it can end the reading before the text's
    // terminating zero.
    int32_t limit;
    // Also gives the expected return value, since the parser returns the number of receivers it
    // kept.
    std::vector<std::string> receivers;
    std::string subject;
    std::string value;
};

class InterComParse : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(InterComParse, FieldsFollowTheEscapes)
{
    const ParseCase& c = GetParam();
    HB_InterComObject::Message message;
    std::memset(&message, 'Q', sizeof(message)); // stale bytes: every field must start empty
    const int32_t count = HB_InterComObject::parseInterComMessage(message, c.text.c_str(), c.limit);
    // This has to be an ASSERT: the loop below indexes c.receivers up to count, so a wrong count
    // must end the test first.
    ASSERT_EQ(count, static_cast<int32_t>(c.receivers.size()));
    for (int32_t r = 0; r < count; ++r)
        EXPECT_EQ(message.receivers[r], c.receivers[static_cast<size_t>(r)]) << r;
    // Unused receiver slots must read as empty strings, not merely be left out of the count.
    for (int32_t r = count; r < HB_InterComObject::kMaxReceivers; ++r)
        EXPECT_STREQ(message.receivers[r], "") << r;
    EXPECT_EQ(message.subject, c.subject);
    EXPECT_EQ(message.value, c.value);
}

// A name field keeps 31 characters, so the 40-character name must come back as its first 31. The
// same limit holds for receivers and the subject.
const std::string k40(40, 'n');
const std::string k31(31, 'n');

INSTANTIATE_TEST_SUITE_P(
    InterCom, InterComParse,
    ::testing::Values(
        ParseCase{"ThreeReceivers",
                  "\\@Preferences,MidiLearnPane,MidiAssignMenu\\#s,t\\+v,w",
                  512,
                  {"Preferences", "MidiLearnPane", "MidiAssignMenu"},
                  "s,t",
                  "v,w"},
        ParseCase{"LeadingTextIsValue", "lead\\@R\\#s", 512, {"R"}, "s", "lead"},
        ParseCase{"NoReceivers", "just text, here", 512, {}, "", "just text, here"},
        ParseCase{"OtherEscapeStays", "\\@R\\#s\\+a\\nb\\", 512, {"R"}, "s", "a\\nb\\"},
        ParseCase{"OrderIsFree", "\\+v\\#s\\@R", 512, {"R"}, "s", "v"},
        ParseCase{"LaterAtAddsReceiver", "\\@A\\#s\\@B", 512, {"A", "B"}, "s", ""},
        ParseCase{"CommaAfterListIsText", "\\@A\\+x,y\\#p,q", 512, {"A"}, "p,q", "x,y"},
        ParseCase{"LimitStopsReading", "\\@A\\#subject", 5, {"A"}, "", ""},
        ParseCase{"BackslashAtLimitIsText", "ab\\#s", 3, {}, "", "ab\\"},
        ParseCase{"LongNamesAreCut", "\\@" + k40 + "\\#" + k40, 512, {k31}, k31, ""},
        ParseCase{"NinthReceiverDropped",
                  "\\@1,2,3,4,5,6,7,8,9\\#s",
                  512,
                  {"1", "2", "3", "4", "5", "6", "7", "8"},
                  "s",
                  ""},
        ParseCase{"LongValueIsCut", "\\+" + std::string(2000, 'v'), 4000, {}, "", std::string(1023, 'v')}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(InterCom, NullTextParsesToEmptyFields)
{
    HB_InterComObject::Message message;
    std::memset(&message, 'Q', sizeof(message));
    // Null text is accepted input: it yields no receivers, and the stale bytes must still give way
    // to empty strings.
    EXPECT_EQ(HB_InterComObject::parseInterComMessage(message, nullptr, 512), 0);
    EXPECT_STREQ(message.subject, "");
    EXPECT_STREQ(message.value, "");
}

// ---------------------------------------------------------------------------------------------
// The ring

TEST(InterCom, EmptyRingYieldsNothingAndKeepsCountAtZero)
{
    HB_InterComObject interCom(nullptr, "iCom", kCapacity, kEntrySize);
    // A pop from the empty ring must change neither the count nor the read position, or the post
    // that follows would be miscounted or missed.
    EXPECT_EQ(interCom.getParameterData(HB_InterComObject::kParamTransmit), nullptr);
    EXPECT_FLOAT_EQ(queued(interCom), 0.f);
    interCom.queueMessage("R", "s", "v");
    EXPECT_EQ(pop(interCom), "\\@R\\#s\\+v");
    EXPECT_EQ(interCom.getParameterData(HB_InterComObject::kParamTransmit), nullptr);
    EXPECT_FLOAT_EQ(queued(interCom), 0.f);
}

TEST(InterCom, FullRingLogsAndKeepsTheCountedTextsInOrder)
{
    LogCapture log;
    HB_InterComObject interCom(nullptr, "iCom", kCapacity, kEntrySize);
    // Capacity less one is the most that is counted, so these 63 posts fill the ring without a log
    // line.
    for (int32_t i = 0; i < kCapacity - 1; ++i)
        interCom.queueMessage("R", "s", std::to_string(i).c_str());
    EXPECT_FLOAT_EQ(queued(interCom), 63.f);
    EXPECT_FALSE(log.contains("Too many messages queued"));
    // The 64th post is logged and not counted. The texts 0 to 62 must still come out whole and in
    // order, with nothing after them.
    interCom.queueMessage("R", "s", "overflow");
    EXPECT_TRUE(log.contains("Too many messages queued"));
    EXPECT_FLOAT_EQ(queued(interCom), 63.f);
    for (int32_t i = 0; i < kCapacity - 1; ++i)
        EXPECT_EQ(pop(interCom), "\\@R\\#s\\+" + std::to_string(i)) << i;
    EXPECT_EQ(pop(interCom), "(null)");
    EXPECT_FLOAT_EQ(queued(interCom), 0.f);
}

TEST(InterCom, RingWrapsAroundItsEntries)
{
    HB_InterComObject interCom(nullptr, "iCom", kCapacity, kEntrySize);
    // Two posts and two pops a round make 384 messages over 64 entries, so the ring is passed six
    // times while no more than two messages wait.
    for (int32_t i = 0; i < 3 * kCapacity; ++i)
    {
        interCom.queueMessage("R", "s", std::to_string(i).c_str());
        interCom.queueMessage("R", "t", std::to_string(i).c_str());
        EXPECT_EQ(pop(interCom), "\\@R\\#s\\+" + std::to_string(i));
        EXPECT_EQ(pop(interCom), "\\@R\\#t\\+" + std::to_string(i));
    }
    EXPECT_FLOAT_EQ(queued(interCom), 0.f);
}

// The editor's read loop holds the mutex: a post (as from the render) drops its message instead
// of waiting.
TEST(InterCom, PostWhileTheMutexIsHeldDropsTheMessage)
{
    LogCapture log;
    HB_InterComObject interCom(nullptr, "iCom", kCapacity, kEntrySize);
    {
        std::lock_guard<std::mutex> reader(HB_InterComObject::interComMutex);
        // The post needs a second thread because this one already owns the mutex. The join returns
        // only because the post gives up at once; a waiting lock would hang the test here.
        std::thread poster([&] { interCom.queueMessage("ViewMan", "COM_LATENCY_EMERGENCY", "reset"); });
        poster.join();
        EXPECT_FLOAT_EQ(queued(interCom), 0.f);
    }
    EXPECT_TRUE(
        log.contains("HB_InterComObject::queueMessage busy, message dropped: \"COM_LATENCY_EMERGENCY\""))
        << log.text();
    // The dropped message is not kept for later delivery: the ring is still empty after the mutex
    // is released, and the sender has to post again.
    EXPECT_EQ(interCom.getParameterData(HB_InterComObject::kParamTransmit), nullptr);
    interCom.queueMessage("ViewMan", "COM_LATENCY_EMERGENCY", "reset");
    EXPECT_EQ(pop(interCom), "\\@ViewMan\\#COM_LATENCY_EMERGENCY\\+reset");
}

// With two entries the uncounted post lands in the entry before the unread one: a text written
// past its entry would spoil the unread text.
TEST(InterCom, OversizedPostIsCutAtItsEntry)
{
    LogCapture log;
    HB_InterComObject interCom(nullptr, "iCom", 2, kEntrySize);
    interCom.queueMessage("R", "s", "kept");
    interCom.queueMessage("R", "s", std::string(2000, 'x').c_str());
    EXPECT_TRUE(log.contains("Too many messages queued"));
    EXPECT_EQ(pop(interCom), "\\@R\\#s\\+kept");

    HB_InterComObject fresh(nullptr, "iCom", kCapacity, kEntrySize);
    fresh.queueMessage("R", "s", std::string(2000, 'x').c_str());
    const std::string text = pop(fresh);
    // The 512-byte entry holds 511 characters and a terminating zero. Markers and short fields
    // take the first 8, so 503 of the 2000 x's remain.
    EXPECT_EQ(text.size(), static_cast<size_t>(kEntrySize - 1));
    EXPECT_EQ(text.substr(0, 8), "\\@R\\#s\\+");
}

// ---------------------------------------------------------------------------------------------
// Parameters

struct RecordCase
{
    int32_t index;
    const char* shortName;
    const char* longName;
    uint32_t type;
    float maximum;
    float defaultValue;
    uint32_t flags;
};

class InterComRecords : public ::testing::TestWithParam<RecordCase>
{
};

TEST_P(InterComRecords, ReportMaximaFromTheRing)
{
    const RecordCase& c = GetParam();
    HB_InterComObject interCom(nullptr, "iCom", kCapacity, kEntrySize);
    const HB_parameter* info = interCom.getParamInfo(c.index);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->shortName, c.shortName);
    EXPECT_STREQ(info->longName, c.longName);
    EXPECT_EQ(info->type, c.type);
    EXPECT_FLOAT_EQ(info->minValue, 0.f);
    // For the two text parameters the maximum is the entry size less one, 512 - 1 = 511. For the
    // count it is the capacity, 64, although no more than 63 messages are counted.
    EXPECT_FLOAT_EQ(info->maxValue, c.maximum);
    EXPECT_FLOAT_EQ(info->defaultValue, c.defaultValue);
    EXPECT_EQ(info->flags, c.flags);
}

INSTANTIATE_TEST_SUITE_P(
    InterCom, InterComRecords,
    ::testing::Values(RecordCase{0, "iMSG", "intercom MSG", 1540u, 511.f, 1.f, 0x8001180u},
                      RecordCase{1, "iMSGt", "MSG transmit", 1540u, 511.f, 1.f, 0x8000180u},
                      RecordCase{2, "MSGqd", "messages queued", 3u, 64.f, 0.f, 0u}), ReadableParamName());

TEST(InterCom, OnlyQueuedCountHasAPlaceAndOnlyTransmitPops)
{
    HB_InterComObject interCom(nullptr, "iCom", kCapacity, kEntrySize);
    EXPECT_EQ(interCom.getNumParameters(), 3);
    EXPECT_EQ(interCom.getParamInfo(-1), nullptr);
    EXPECT_EQ(interCom.getParamInfo(3), nullptr);
    // The two message parameters have no value to point at; their texts pass through
    // setParameterComplex and getParameterData instead.
    EXPECT_EQ(interCom.getParameterPointer(0), nullptr);
    EXPECT_EQ(interCom.getParameterPointer(1), nullptr);
    EXPECT_EQ(interCom.getVoiceDataSize(), 0);
    EXPECT_EQ(interCom.getDataSize(), 0);
    interCom.queueMessage("R", "s", "v");
    EXPECT_FLOAT_EQ(interCom.getParameterValue(HB_InterComObject::kParamQueued), 1.f);
    // Asking for these two as data gives null and must not consume the waiting message, which the
    // count of 1 below confirms.
    EXPECT_EQ(interCom.getParameterData(HB_InterComObject::kParamMessage), nullptr);
    EXPECT_EQ(interCom.getParameterData(HB_InterComObject::kParamQueued), nullptr);
    EXPECT_FLOAT_EQ(queued(interCom), 1.f);
}

// ---------------------------------------------------------------------------------------------
// Delivery in the engine

struct DeliveryCase
{
    const char* name;
    std::string text;
    Commands lfo1;
    Commands lfo2;
    int32_t broadcasts; // per module
    // When null, the test demands an entirely empty log, so an unexpected complaint fails the
    // case.
    const char* logged; // a log line, or none
};

class InterComDelivery : public ::testing::TestWithParam<DeliveryCase>
{
};

TEST_P(InterComDelivery, ReachesTheAddressedModules)
{
    const DeliveryCase& c = GetParam();
    InterComEngine engine;
    auto* lfo1 = new Receiver(&engine, "LFO1: LFO 1");
    auto* lfo2 = new Receiver(&engine, "LFO2: LFO 2");
    auto* interCom = new HB_InterComObject(&engine, "iCom", kCapacity, kEntrySize);
    engine.addModule(lfo1);
    engine.addModule(lfo2);
    engine.addModule(interCom);
    // Capturing starts after the modules are in place, so the log checks below cover the delivery
    // alone.
    LogCapture log;
    interCom->setParameterComplex(HB_InterComObject::kParamMessage, c.text.c_str(),
                                  static_cast<int32_t>(c.text.size() + 1));
    EXPECT_EQ(lfo1->commands, c.lfo1);
    EXPECT_EQ(lfo2->commands, c.lfo2);
    EXPECT_EQ(lfo1->broadcasts, c.broadcasts);
    EXPECT_EQ(lfo2->broadcasts, c.broadcasts);
    if (c.logged)
        EXPECT_TRUE(log.contains(c.logged)) << log.text();
    else
        EXPECT_EQ(log.text(), "");
    // The pointers are withdrawn when the delivery ends, so a module that needs the strings later
    // must copy them while it handles the command.
    EXPECT_EQ(interCom->getMessageSubject(), nullptr);
    EXPECT_EQ(interCom->getMessageValue(), nullptr);
}

// A class listed twice is broadcast once, and a known class without modules here passes silently,
// whereas an unknown name is logged and the remaining receivers are still served. In the longest
// text, 11 characters of markers and short fields plus 499 of value make 510, or 511 with the
// terminating zero.
INSTANTIATE_TEST_SUITE_P(
    InterCom, InterComDelivery,
    ::testing::Values(
        DeliveryCase{"ClassBroadcast",
                     "\\@AudioObject\\#SUBJ\\+VAL",
                     {{"SUBJ", "VAL"}},
                     {{"SUBJ", "VAL"}},
                     1,
                     nullptr},
        DeliveryCase{"ClassNamedTwiceBroadcastsOnce",
                     "\\@AudioObject,AudioObject\\#s\\+v",
                     {{"s", "v"}},
                     {{"s", "v"}},
                     1,
                     nullptr},
        DeliveryCase{"OtherClassReachesNone", "\\@ViewMan\\#s\\+v", {}, {}, 0, nullptr},
        DeliveryCase{"OneModule", "\\@LFO1\\#s\\+v", {{"s", "v"}}, {}, 0, nullptr},
        DeliveryCase{
            "ModulesInTextOrder", "\\@LFO2,LFO1\\#s\\+1,2", {{"s", "1,2"}}, {{"s", "1,2"}}, 0, nullptr},
        DeliveryCase{"UnknownNameLogsAndGoesOn",
                     "\\@Nobody,LFO2\\#s\\+v",
                     {},
                     {{"s", "v"}},
                     0,
                     "HB_InterComObject::setParameterComplex addressee not found for name: \"Nobody\""},
        DeliveryCase{"NoReceiversDeliversNothing", "LFO1 s v", {}, {}, 0, nullptr},
        DeliveryCase{"LongestTextIsDelivered",
                     "\\@LFO1\\#s\\+" + std::string(510 - 11, 'v'),
                     {{"s", std::string(499, 'v')}},
                     {},
                     0,
                     nullptr}),
    [](const ::testing::TestParamInfo<DeliveryCase>& info) { return std::string(info.param.name); });

TEST(InterCom, ParsesNoFurtherThanTheGivenSizeOrOneEntry)
{
    InterComEngine engine;
    auto* lfo1 = new Receiver(&engine, "LFO1: LFO 1");
    auto* interCom = new HB_InterComObject(&engine, "iCom", kCapacity, kEntrySize);
    engine.addModule(lfo1);
    engine.addModule(interCom);
    // The front part, \@LFO1\#s\+, is 11 characters long, so the whole text has 711. A size of 800
    // is capped at the entry size, leaving 512 - 11 = 501 v's; a size of 20 is used as given,
    // leaving 9.
    const std::string text = "\\@LFO1\\#s\\+" + std::string(700, 'v');
    interCom->setParameterComplex(HB_InterComObject::kParamMessage, text.c_str(), 800);
    interCom->setParameterComplex(HB_InterComObject::kParamMessage, text.c_str(), 20);
    EXPECT_EQ(lfo1->commands,
              (Commands{{"s", std::string(kEntrySize - 11, 'v')}, {"s", std::string(9, 'v')}}));
}

TEST(InterCom, OtherParametersAndMissingTextsDeliverNothing)
{
    InterComEngine engine;
    auto* lfo1 = new Receiver(&engine, "LFO1: LFO 1");
    auto* interCom = new HB_InterComObject(&engine, "iCom", kCapacity, kEntrySize);
    engine.addModule(lfo1);
    engine.addModule(interCom);
    const char text[] = "\\@LFO1\\#s\\+v";
    // The same text is delivered by the last call in this test, so the silence up to there comes
    // from the parameter chosen or the null text, not from the wording.
    interCom->setParameterComplex(HB_InterComObject::kParamTransmit, text, sizeof(text));
    interCom->setParameterComplex(HB_InterComObject::kParamQueued, text, sizeof(text));
    interCom->setParameterComplex(HB_InterComObject::kParamMessage, nullptr, 0);
    EXPECT_TRUE(lfo1->commands.empty());
    interCom->setParameterComplex(HB_InterComObject::kParamMessage, text, sizeof(text));
    EXPECT_EQ(lfo1->commands, (Commands{{"s", "v"}}));
}

TEST(InterCom, ClassNamesFollowTheClassBits)
{
    // A name's position is the bit number of its class flag: "AudioObject" at 1 goes with 1 << 1,
    // "AudioCircuit" at 2 with 1 << 2. Reordering the table would make a name address a different
    // class.
    const char* const expected[HB_InterComObject::kNumClassNames] = {
        "AudioMan",    "AudioObject", "AudioCircuit", "AudioMetaProcess", "AudioModulator", "AudioMixer",
        "AudioEffect", "AudioProxy",  "ViewMan",      "ViewObject",       "ViewControl",    "ViewGraphic",
        "ViewColour",  "ViewSurface", "ViewFilter",   "ViewSceneObject"};
    for (int32_t bit = 0; bit < HB_InterComObject::kNumClassNames; ++bit)
        EXPECT_STREQ(HB_InterComObject::kClassNames[bit], expected[bit]) << bit;
    EXPECT_EQ(kAOFlagAudioObject, 1u << 1);
    EXPECT_EQ(kAOFlagCircuit, 1u << 2);
}

} // namespace
