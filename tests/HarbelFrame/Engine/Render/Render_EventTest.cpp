// The event record: type numbers, the 40-byte stored form, building from fields with the key
// rounding, the debug text, and the two chain interfaces.

#include "Core/Text/HB_String.h"
#include "Engine/Midi/HB_MidiEvent.h"
#include "TestSupport.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <vector>

namespace
{

// Views the bytes as 32-bit words in the machine's own byte order. Bytes beyond the last whole
// word are dropped, so 42 bytes would still give 10 words.
std::vector<int32_t> words(const std::string& bytes)
{
    std::vector<int32_t> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

// Fields are set by hand because fromFields fills only those its type uses; a note, for instance,
// keeps noteId at -1.
HB_MidiEvent sample()
{
    HB_MidiEvent e;
    e.type = 29;
    e.id = 3;
    e.field1 = 61.f;
    e.field2 = 0.25f;
    e.timeStamp = 1234;
    e.key = 61;
    e.channel = 3;
    e.noteId = 77;
    e.controller = 5;
    e.value = 0.25;
    return e;
}

} // namespace

// The type number is written into the stored form as its second word, so renumbering a type would
// change the meaning of events already stored.
TEST(RenderEvent, TypeNumbersAreFixed)
{
    EXPECT_EQ(kMidiEventNoteOn, 0);
    EXPECT_EQ(kMidiEventNoteOff, 1);
    EXPECT_EQ(kMidiEventController, 3);
    EXPECT_EQ(kMidiEventPitchBend, 4);
    EXPECT_EQ(kMidiEventPressure, 6);
    EXPECT_EQ(kMidiEventAllSoundOff, 8);
    EXPECT_EQ(kMidiEventParameter, 9);
    EXPECT_EQ(kMidiEventSustain, 10);
    EXPECT_EQ(kMidiEventCtrlA, 18);
    EXPECT_EQ(kMidiEventChannelCtrlA, 22);
    EXPECT_EQ(kMidiEventNoteVolume, 26);
    EXPECT_EQ(kMidiEventNotePitchWheel, 36);
    EXPECT_EQ(kMidiEventMpePitchBend, 37);
    EXPECT_EQ(kMidiEventPitchBendRange, 40);
    EXPECT_EQ(kMidiEventVoiceReset, 41);
    EXPECT_EQ(kMidiEventRemoved, 42);
    // Shares the number of kMidiEventNotePitchWheel, so the types from 37 up lie beyond it.
    EXPECT_EQ(kMidiEventLastQueued, 36);
}

// Ten words of 4 bytes make the 40: tag, type, id, two floats, time stamp, key, channel, noteId
// and controller. The double in value is left out.
TEST(RenderEvent, StoredFormIsFortyBytesStartingWith999)
{
    const HB_MidiEvent e = sample();
    EXPECT_EQ(e.getSerializedSize(), 40);
    std::ostringstream out;
    e.serialize(out);
    const std::string bytes = out.str();
    ASSERT_EQ(bytes.size(), 40u);
    const std::vector<int32_t> w = words(bytes);
    EXPECT_EQ(w[0], 999);
    EXPECT_EQ(w[1], 29);
    EXPECT_EQ(w[2], 3);
    float f1 = 0.f;
    float f2 = 0.f;
    // The floats are stored as bit patterns, so w[3] read as an integer would not be 61. Copying
    // the bytes recovers the number.
    std::memcpy(&f1, &w[3], 4);
    std::memcpy(&f2, &w[4], 4);
    EXPECT_EQ(f1, 61.f);
    EXPECT_EQ(f2, 0.25f);
    EXPECT_EQ(w[5], 1234);
    EXPECT_EQ(w[6], 61);
    EXPECT_EQ(w[7], 3);
    EXPECT_EQ(w[8], 77);
    EXPECT_EQ(w[9], 5);
}

TEST(RenderEvent, DeserializeReadsBackEverythingButTheDouble)
{
    std::ostringstream out;
    sample().serialize(out);
    std::istringstream in(out.str());
    HB_MidiEvent e;
    // Neither zero nor the 0.25 of the sample, so both a reset and a read of value would show.
    e.value = -3.0;
    e.deserialize(in);
    EXPECT_EQ(e.type, 29);
    EXPECT_EQ(e.id, 3);
    EXPECT_EQ(e.field1, 61.f);
    EXPECT_EQ(e.field2, 0.25f);
    EXPECT_EQ(e.timeStamp, 1234u);
    EXPECT_EQ(e.key, 61);
    EXPECT_EQ(e.channel, 3);
    EXPECT_EQ(e.noteId, 77);
    EXPECT_EQ(e.controller, 5);
    EXPECT_EQ(e.value, -3.0); // not part of the stored form
}

// The tag is followed by nine words, a full 40 bytes, so it is the tag and not a short stream that
// causes the refusal. The reader stops right behind the tag, which leaves 1000 as the next word.
TEST(RenderEvent, DeserializeOfAnotherTagChangesNothing)
{
    std::ostringstream out;
    writeInt32(out, 998);
    for (int i = 0; i < 9; ++i)
        writeInt32(out, 1000 + i);
    std::istringstream in(out.str());
    HB_MidiEvent e = sample();
    e.deserialize(in);
    EXPECT_EQ(e.type, 29);
    EXPECT_EQ(e.id, 3);
    EXPECT_EQ(e.timeStamp, 1234u);
    EXPECT_EQ(e.noteId, 77);
    // nothing more was read
    int32_t next = 0;
    readInt32(in, next);
    EXPECT_EQ(next, 1000);
}

TEST(RenderEvent, AStreamThatEndsEarlyChangesNothing)
{
    std::ostringstream out;
    sample().serialize(out);
    // 22 bytes hold five whole words, tag to field2, and half of the time stamp. Type and id could
    // be read, yet must not reach the event until the whole record has arrived.
    const std::string cut = out.str().substr(0, 22);
    std::istringstream in(cut);
    HB_MidiEvent e;
    e.type = 5;
    e.id = 9;
    e.deserialize(in);
    EXPECT_EQ(e.type, 5);
    EXPECT_EQ(e.id, 9);
    EXPECT_EQ(e.field1, 0.f);
}

// The key is floor(field + 0.5): 59.5 gives 60, -0.5 gives 0 and -0.51 gives floor(-0.01) = -1.
// std::round would turn -0.5 into -1. Nothing is clamped to the MIDI range, as 127.5 giving 128
// shows.
TEST(RenderEvent, NoteNumbersRoundHalfUp)
{
    struct Case
    {
        float field;
        int32_t key;
    };
    const Case cases[] = {{59.5f, 60}, {59.49f, 59}, {60.f, 60},    {0.4f, 0},
                          {-0.5f, 0},  {-1.f, -1},   {127.5f, 128}, {-0.51f, -1}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(HB_MidiEvent::roundKey(c.field), c.key) << c.field;
        EXPECT_EQ(HB_MidiEvent::fromFields(kMidiEventNoteOn, 0, 0, c.field, 100.f).key, c.key) << c.field;
    }
}

TEST(RenderEvent, AValueThatIsNoNumberIsNeverAKey)
{
    EXPECT_EQ(HB_MidiEvent::roundKey(std::numeric_limits<float>::quiet_NaN()), -1);
    EXPECT_EQ(HB_MidiEvent::roundKey(std::numeric_limits<float>::infinity()), -1);
    EXPECT_EQ(HB_MidiEvent::roundKey(-std::numeric_limits<float>::infinity()), -1);
    // Finite, but above the int32_t maximum of 2147483647; converting such a float to an integer
    // is undefined in C++, so the range has to be tested before the cast.
    EXPECT_EQ(HB_MidiEvent::roundKey(3e9f), -1);
    // A controller number falls back to 0, where a key falls back to -1.
    EXPECT_EQ(HB_MidiEvent::fromFields(kMidiEventController, 0, 0, std::nanf(""), 1.f).controller, 0);
}

TEST(RenderEvent, FieldBuildingSetsTheDefaultsByType)
{
    const HB_MidiEvent note = HB_MidiEvent::fromFields(kMidiEventNoteOn, 5, 40, 59.5f, 100.f);
    EXPECT_EQ(note.type, 0);
    EXPECT_EQ(note.id, 5);
    EXPECT_EQ(note.timeStamp, 40u);
    EXPECT_EQ(note.key, 60);
    EXPECT_EQ(note.channel, 5);
    EXPECT_EQ(note.value, 100.0);
    EXPECT_EQ(note.noteId, -1);

    const HB_MidiEvent pressure = HB_MidiEvent::fromFields(kMidiEventPressure, 2, 0, -1.f, 0.5f);
    EXPECT_EQ(pressure.key, -1); // floor(-0.5)
    EXPECT_EQ(pressure.channel, 2);

    const HB_MidiEvent controller = HB_MidiEvent::fromFields(kMidiEventController, 1, 0, 7.9f, 0.5f);
    // Controller numbers are cut, not rounded: the key rule would make 8 of 7.9.
    EXPECT_EQ(controller.controller, 7);
    EXPECT_EQ(controller.key, -1);
    EXPECT_EQ(controller.channel, 1);
    EXPECT_EQ(controller.value, 0.5);

    // These types take channel from id and value from field2, but field1 does not become a key.
    for (int32_t type : {4, 5, 8, 10, 18, 21, 22, 25})
    {
        const HB_MidiEvent e = HB_MidiEvent::fromFields(type, 9, 0, 1.f, 0.75f);
        EXPECT_EQ(e.channel, 9) << type;
        EXPECT_EQ(e.value, 0.75) << type;
        EXPECT_EQ(e.key, -1) << type;
    }
    // For these types id 9 and field2 0.75 are not copied into channel and value, so a handler has
    // to read id, field1 and field2 themselves.
    for (int32_t type : {26, 30, 36, 37, 40})
    {
        const HB_MidiEvent e = HB_MidiEvent::fromFields(type, 9, 0, 60.f, 0.75f);
        EXPECT_EQ(e.channel, 0) << type; // only the fields given
        EXPECT_EQ(e.value, 0.0) << type;
        EXPECT_EQ(e.key, -1) << type;
        EXPECT_EQ(e.noteId, -1) << type;
    }
}

TEST(RenderEvent, DebugTextNamesTheFields)
{
    LogCapture log;
    HB_MidiEvent e = HB_MidiEvent::fromFields(3, 2, 17, 1.5f, 0.25f);
    e.print();
    EXPECT_TRUE(log.contains("HB_MidiEvent( type 3, id 2, field1 1.50, field2 0.25, timestamp 17 )"))
        << log.text();
}

namespace
{

// Records the types it receives, whole events in seen and the field form in fields. It passes
// nothing on itself, so whatever reaches a second element was forwarded by the base class.
class Element : public HB_MidiEventChain
{
  public:
    explicit Element(bool consume) : mConsume(consume) {}
    bool handleEvent(HB_MidiEvent* event, uint32_t*) override
    {
        seen.push_back(event->type);
        return mConsume;
    }
    void handleEventFields(int32_t type, int32_t, uint32_t, float, float) override { fields.push_back(type); }
    std::vector<int32_t> seen;
    std::vector<int32_t> fields;

  private:
    bool mConsume;
};

} // namespace

// For types 37 to 40 the handler's result does not stop the event: first returns true, and second
// still sees each type once and in order.
TEST(RenderEvent, ChainTypesOnlyTravelAlongTheChain)
{
    Element first(true);
    Element second(false);
    first.setNextMidiChain(&second);
    for (int32_t type = kMidiEventMpePitchBend; type <= kMidiEventPitchBendRange; ++type)
    {
        HB_MidiEvent e = HB_MidiEvent::fromFields(type, 1, 0, 0.f, 0.5f);
        uint32_t time = 0;
        // forwarded even though the first element consumed it
        EXPECT_TRUE(first.receiveEvent(&e, &time));
    }
    EXPECT_EQ(first.seen, (std::vector<int32_t>{37, 38, 39, 40}));
    EXPECT_EQ(second.seen, (std::vector<int32_t>{37, 38, 39, 40}));

    HB_MidiEvent e;
    uint32_t time = 0;
    EXPECT_FALSE(second.receiveEvent(&e, &time)); // the end of the chain consumes nothing
    // Forwarding skips the element's own handler; otherwise a 0 would stand before the 40 in
    // second.fields below.
    second.forwardEventFields(0, 0, 0, 0.f, 0.f); // and forwards nothing
    first.receiveEventFields(40, 0, 0, 2.f, 0.f);
    EXPECT_EQ(first.fields, (std::vector<int32_t>{40}));
    EXPECT_EQ(second.fields, (std::vector<int32_t>{40}));
}
