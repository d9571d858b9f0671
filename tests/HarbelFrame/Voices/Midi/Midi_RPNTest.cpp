/*
 * Feeds controller sequences to the RPN module and checks the pitch bend range events that it adds
 * to the chain. The fixture scales a 7-bit number to 0..1 and passes it to receiveEvent(), and a
 * recorder at the next place in the chain collects the forwarded controllers together with the new
 * events. Controllers 101 and 100 select the parameter and 6 and 38 carry its value. The module
 * keeps the selection, the value and the channel between calls, so the order of the calls in each
 * test matters.
 */
#include "Voices/Midi/HB_MIDI_RPNs.h"

#include "ModuleTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

// The next element of the chain: records what reaches it and can take records.
class ChainRecorder : public HB_MidiEventChain
{
  public:
    bool handleEvent(HB_MidiEvent* event, uint32_t*) override
    {
        // The event is copied before the answer is given, so a refused range event shows up in
        // records and again in fields.
        records.push_back(*event);
        return takeRecords;
    }
    void handleEventFields(int32_t type, int32_t id, uint32_t timeStamp, float field1, float field2) override
    {
        fields.push_back(HB_MidiEvent::fromFields(type, id, timeStamp, field1, field2));
    }

    bool takeRecords = true;
    std::vector<HB_MidiEvent> records;
    std::vector<HB_MidiEvent> fields;
};

class MidiRPN : public ::testing::Test
{
  protected:
    MidiRPN()
    {
        // The engine's tree owns the module, so the fixture keeps a plain pointer and never
        // deletes it.
        rpns = new HB_MIDI_RPNs(&engine, "RPNs: RPNs");
        engine.addModule(rpns);
        rpns->setNextMidiChain(&next);
    }

    // Sends controller number with a 7-bit value on channel; returns whether it was taken.
    bool cc(int32_t number, int32_t value7, int32_t channel)
    {
        // 24 becomes 24 / 127, about 0.189, and the module has to scale and round it back to
        // exactly 24.
        return ccValue(number, value7 / 127.0, channel);
    }
    bool ccValue(int32_t number, double value, int32_t channel)
    {
        HB_MidiEvent e = HB_MidiEvent::fromFields(kMidiEventController, channel, 0,
                                                  static_cast<float>(number), static_cast<float>(value));
        // fromFields() is given floats, so the value is set again here in double precision.
        e.value = value;
        uint32_t time = 0;
        return rpns->receiveEvent(&e, &time);
    }
    std::vector<HB_MidiEvent> ranges() const
    {
        std::vector<HB_MidiEvent> out;
        // The records also hold each forwarded controller, so the range events have to be picked
        // out by type.
        for (const HB_MidiEvent& e : next.records)
            if (e.type == kMidiEventPitchBendRange) out.push_back(e);
        return out;
    }

    moduletest::TestEngine engine;
    HB_MIDI_RPNs* rpns = nullptr;
    ChainRecorder next;
};

TEST_F(MidiRPN, DeclaresAModuleWithoutParametersOrData)
{
    EXPECT_EQ(rpns->getNumParameters(), 0);
    EXPECT_EQ(rpns->getNumChannels(), 1);
    EXPECT_EQ(rpns->getDataSize(), 0);
    EXPECT_EQ(rpns->getVoiceDataSize(), 0);
    EXPECT_EQ(rpns->getChannel(), 0);
    // 127 in both halves is the null RPN, which selects nothing. The data bytes start at -1,
    // because 0 would be a valid value.
    EXPECT_EQ(rpns->getRpnMsb(), 127);
    EXPECT_EQ(rpns->getRpnLsb(), 127);
    EXPECT_EQ(rpns->getValueMsb(), -1);
    EXPECT_EQ(rpns->getValueLsb(), -1);
}

TEST_F(MidiRPN, PitchBendSensitivityBecomesARangeEvent)
{
    LogCapture log;
    cc(101, 0, 2);
    cc(100, 0, 2);
    cc(6, 24, 2);
    auto sent = ranges();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 2);
    EXPECT_EQ(sent[0].channel, 2);
    EXPECT_FLOAT_EQ(sent[0].field1, 24.f);
    EXPECT_EQ(sent[0].field2, 0.f);
    EXPECT_DOUBLE_EQ(sent[0].value, 24.0);
    EXPECT_TRUE(log.contains("HB_MIDI_RPNs sends Pitch Bend Range 24.00 on channel 2"));
    EXPECT_TRUE(log.contains("RPN_MSB 0"));
    EXPECT_TRUE(log.contains("RPN_LSB 0"));
    EXPECT_TRUE(log.contains("Value_MSB 24"));
    cc(38, 0, 2); // the fine part: 0 cents sends 24 again
    sent = ranges();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_DOUBLE_EQ(sent[1].value, 24.0);
}

TEST_F(MidiRPN, FinePartAddsHundredths)
{
    // The coarse part alone already sends 12. The fine part then sends the sum 12 + 50 / 100 =
    // 12.5, so there are two events.
    cc(101, 0, 0);
    cc(100, 0, 0);
    cc(6, 12, 0);
    cc(38, 50, 0);
    const auto sent = ranges();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_FLOAT_EQ(sent[0].field1, 12.f);
    EXPECT_FLOAT_EQ(sent[1].field1, 12.5f);
}

TEST_F(MidiRPN, LsbAloneSendsItsHundredths)
{
    cc(101, 0, 0);
    cc(100, 0, 0);
    cc(38, 50, 0);
    const auto sent = ranges();
    ASSERT_EQ(sent.size(), 1u);
    // No coarse part has arrived, and its -1 counts as 0: 0 + 50 / 100 = 0.5.
    EXPECT_FLOAT_EQ(sent[0].field1, 0.5f);
}

TEST_F(MidiRPN, SendsNothingForOtherOrNoSelection)
{
    cc(6, 64, 0); // before any selection: the constructed null RPN
    cc(101, 0, 0);
    cc(100, 1, 0); // fine tuning
    cc(6, 64, 0);
    cc(101, 127, 0);
    cc(100, 127, 0); // closed with the null RPN
    cc(6, 5, 0);
    EXPECT_TRUE(ranges().empty());
    // The 64 was stored under the fine tuning selection, which sends no event. The 5 came after
    // the null RPN and did not replace it.
    EXPECT_EQ(rpns->getValueMsb(), 64);
}

TEST_F(MidiRPN, ChannelChangeRestartsTheSequence)
{
    LogCapture log;
    // The module starts on channel 0 with the null RPN, so moving to channel 1 interrupts nothing
    // and gives no warning.
    cc(101, 0, 1);
    EXPECT_FALSE(log.contains("Warning")); // nothing was selected on channel 0
    // Channel 1 had an MSB without an LSB. The change to channel 3 drops that MSB to -1, so the
    // LSB alone does not complete a selection and the data entry below sends nothing.
    cc(100, 0, 3);
    EXPECT_TRUE(
        log.contains("Warning: MIDI RPN sequence started on channel 3 but wasn't yet finished on channel 1"));
    cc(6, 2, 3);
    EXPECT_EQ(rpns->getChannel(), 3);
    EXPECT_EQ(rpns->getRpnMsb(), -1);
    EXPECT_EQ(rpns->getRpnLsb(), 0);
    EXPECT_TRUE(ranges().empty());
}

TEST_F(MidiRPN, DataEntryOnAnotherChannelDropsTheSelection)
{
    cc(101, 0, 4);
    cc(100, 0, 4);
    // The selection was complete on channel 4, but a range for channel 9 must not come from it.
    // The module moves to channel 9 and forgets the selection.
    cc(6, 12, 9);
    EXPECT_TRUE(ranges().empty());
    EXPECT_EQ(rpns->getChannel(), 9);
}

TEST_F(MidiRPN, ControllerValuesAreRoundedAndLimited)
{
    struct Case
    {
        double value;
        int32_t expected;
    };
    // 0.5 * 127 = 63.5 rounds up to 64. 3.0 is limited to 127, and -0.4, which gives about -51, is
    // limited to 0.
    const Case cases[] = {{0.5, 64}, {0.0, 0}, {1.0, 127}, {3.0, 127}, {-0.4, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        ccValue(6, 0.0, 0); // ignored under the null RPN
        ccValue(101, c.value, 0);
        EXPECT_EQ(rpns->getRpnMsb(), c.expected);
    }
}

TEST_F(MidiRPN, ValueThatIsNotANumberIsIgnored)
{
    cc(101, 0, 0);
    ccValue(100, std::numeric_limits<double>::quiet_NaN(), 0);
    // Controller 101 wrote only the MSB, so the LSB still has the 127 it was constructed with.
    EXPECT_EQ(rpns->getRpnLsb(), 127);
    ccValue(100, std::numeric_limits<double>::infinity(), 0);
    EXPECT_EQ(rpns->getRpnLsb(), 127);
}

TEST_F(MidiRPN, NeverTakesEventsAndFallsBackToFields)
{
    next.takeRecords = false;
    // The answer is false even for the controllers that the module uses, so the caller goes on
    // handling them.
    EXPECT_FALSE(cc(101, 0, 5));
    EXPECT_FALSE(cc(100, 0, 5));
    EXPECT_FALSE(cc(6, 48, 5));
    ASSERT_EQ(ranges().size(), 1u);
    // Only the range event is repeated as fields, because the module made it itself. The refused
    // controllers are left to the caller through the false result.
    ASSERT_EQ(next.fields.size(), 1u);
    EXPECT_EQ(next.fields[0].type, kMidiEventPitchBendRange);
    EXPECT_EQ(next.fields[0].id, 5);
    EXPECT_EQ(next.fields[0].timeStamp, 0u);
    EXPECT_FLOAT_EQ(next.fields[0].field1, 48.f);
    // every controller, taken or not, went on down the chain
    EXPECT_EQ(next.records.size(), 4u);
}

TEST_F(MidiRPN, OtherTypesAndControllersAreIgnored)
{
    HB_MidiEvent note = HB_MidiEvent::fromFields(kMidiEventNoteOn, 0, 0, 60.f, 100.f);
    // The number would select an MSB if the module looked at it before the event's type.
    note.controller = 101;
    uint32_t time = 0;
    rpns->receiveEvent(&note, &time);
    cc(7, 0, 0);
    EXPECT_EQ(rpns->getRpnMsb(), 127);
}

} // namespace
