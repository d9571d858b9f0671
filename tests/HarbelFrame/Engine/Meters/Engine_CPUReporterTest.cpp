// The CPU reporter inside an engaged engine: the machine texts, what an update lists, scales and
// advises, and which parameters it tells the host about.

#include "Engine/Meters/HB_CPU_Reporter.h"

#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Meters/HB_NoteCount.h"
#include "EngineManTestSupport.h"
#include "Patch/HB_ParaMan.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using R = HB_CPU_Reporter;

// Answers a fixed number of sounding notes.
class FixedNotes : public iNoteCountOperator
{
  public:
    // Both arguments are ignored, so the answer is the same whichever channel and key the reporter
    // asks about.
    int32_t getNoteCount(int16_t, int16_t) override { return notes; }
    void noteReleased(int16_t, int16_t) override {}
    int32_t notes = 0;
};

// A module without voice data: replicating it writes nothing.
class ShareModule : public enginetest::ParamModule
{
  public:
    ShareModule(HB_AudioMan* owner, const char* name, uint32_t flags) : ParamModule(owner, name, flags) {}
    int32_t getVoiceDataSize() override { return 0; }
    // Null until a test sets hint; the advice test switches it from a text back to null to see the
    // suggestion come and go.
    const char* getCpuHint() override { return hint; }
    const char* hint = nullptr;
};

// The data pointer is the one given to setHostCallback, here the fixture's notified list. Calls
// with a code other than 1 are dropped, so an empty list speaks only about code 1.
void recordCallback(int32_t code, int32_t index, void* data)
{
    if (code == 1) static_cast<std::vector<int32_t>*>(data)->push_back(index);
}

// Tests give a module a CPU share together with the tick it was taken at, so its age is totalTicks
// minus that tick. With totalTicks at 1000, a share of tick 990 is 10 ticks old and still listed,
// one of tick 800 is not.
class EngineCPUReporter : public ::testing::Test
{
  protected:
    EngineCPUReporter()
    {
        // Must be in place before engage(), because the tests use the module pointers it fills.
        // The modules are handed over through addModule; the fixture never deletes them.
        engine.build = [this](enginetest::TestAudioMan& e)
        {
            filter = new ShareModule(&e, "Flt1: Filter 1", kAOFlagAudioModulator);
            mixer = new ShareModule(&e, "Mix: Mixer", kAOFlagAudioMixer);
            plain = new ShareModule(&e, "Dly: Delay", 0);
            voiceLevel = new ShareModule(&e, "Osc1: Oscillator 1", kAOFlagAudioModulator);
            e.addModule(filter);
            e.addModule(mixer);
            e.addModule(plain);
            e.addModule(voiceLevel); // last: replicating it reaches no sibling
        };
        engine.engage();
        // Attached only after engage(), so notified holds nothing from the engaging itself.
        engine.setHostCallback(&recordCallback, &notified);
        reporter = engine.getCpuReporter();
        globals().sampleRate = 48000.f;
        globals().totalTicks = 1000;
    }

    globalData& globals() { return *engine.getGlobalData(); }
    // Writes straight into the parameter's memory and does nothing else; the change takes effect
    // when the next update() notices it.
    void setStatus(int32_t on)
    {
        static_cast<R::Data*>(reporter->getParameterPointer(R::kStatus))->status = on;
    }
    int32_t engineIndex(int32_t parameter) { return reporter->getFirstParameterIndex() + parameter; }
    // Tells whether the parameter was reported at least once since notified was last cleared, not
    // how often. The host hears engine-wide indexes, hence the reporter's first index is added.
    bool wasNotified(int32_t parameter) const
    {
        for (int32_t index : notified)
            if (index == reporter->getFirstParameterIndex() + parameter) return true;
        return false;
    }
    // Reads the parameter's memory as zero-terminated text, so it fits the text parameters but not
    // kStatus, whose memory is an R::Data.
    std::string text(int32_t parameter)
    {
        return static_cast<const char*>(reporter->getParameterPointer(parameter));
    }

    enginetest::TestAudioMan engine;
    ShareModule* filter = nullptr;
    ShareModule* mixer = nullptr;
    ShareModule* plain = nullptr;
    ShareModule* voiceLevel = nullptr;
    HB_CPU_ReporterImpl* reporter = nullptr;
    std::vector<int32_t> notified;
};

TEST_F(EngineCPUReporter, EngageMakesItUnderTheCoreWithMachineTexts)
{
    ASSERT_NE(reporter, nullptr);
    EXPECT_STREQ(reporter->getName(), "CPU Rep: CPU Reporter");
    EXPECT_EQ(reporter->getParent(), static_cast<HB_Tree*>(engine.getParaMan()));
    // rfind with start position 0 can match only at the beginning, so this is a starts-with check
    // that leaves the machine-dependent rest open.
    EXPECT_EQ(text(R::kCpuMake).rfind("Machine: ", 0), 0u);
    EXPECT_EQ(text(R::kCores).rfind("Cores: ", 0), 0u);
    EXPECT_NE(text(R::kCores).find("(L)"), std::string::npos);
    EXPECT_EQ(text(R::kGHz).rfind("GHz: ", 0), 0u);
    EXPECT_EQ(text(R::kSampleRate), "-");
    EXPECT_EQ(text(R::kSuggest), "Run Module Performance Test for suggestions.");
    ASSERT_NE(reporter->getParamInfo(R::kSuggest), nullptr);
    EXPECT_STREQ(reporter->getParamInfo(R::kModule0 + 9)->shortName, "Module9");
    // kNumParams is one past the last parameter and must give null.
    EXPECT_EQ(reporter->getParamInfo(R::kNumParams), nullptr);
}

// A share of 30 at the current tick is recent, so the untouched placeholder and the silent host
// come from the status alone.
TEST_F(EngineCPUReporter, StatusOffChangesNothing)
{
    filter->setCpuShare(30.f, 1000);
    reporter->update();
    EXPECT_TRUE(notified.empty());
    EXPECT_EQ(text(R::kModule0), "-");
    EXPECT_FALSE(filter->isMeasured());
}

// Measuring follows the status change that update() sees, not the write itself, so each setStatus
// needs an update() before the flags are checked.
TEST_F(EngineCPUReporter, StatusSwitchesMeasuringOfTheWholeTree)
{
    LogCapture log;
    setStatus(1);
    reporter->update();
    EXPECT_TRUE(log.contains("Status Changed"));
    EXPECT_TRUE(filter->isMeasured());
    EXPECT_TRUE(voiceLevel->isMeasured());
    setStatus(0);
    reporter->update();
    EXPECT_FALSE(filter->isMeasured());
    EXPECT_FALSE(plain->isMeasured());
}

// No module has a share here. The first update replaces the initial texts and reports them; the
// second arrives at the same values and must stay silent.
TEST_F(EngineCPUReporter, IdleEngineNotifiesOnlyChanges)
{
    setStatus(1);
    reporter->update();
    for (int32_t place = 0; place < R::kNumPlaces; ++place)
    {
        EXPECT_EQ(text(R::kModule0 + place), "n/a");
        EXPECT_TRUE(wasNotified(R::kModule0 + place));
    }
    EXPECT_EQ(reporter->getMeter(9), 0.f);
    EXPECT_EQ(text(R::kSampleRate), "SampleRate: 48000");
    EXPECT_TRUE(wasNotified(R::kSampleRate));
    EXPECT_TRUE(wasNotified(R::kCpuFeatures));
    EXPECT_EQ(text(R::kSuggest), "None available.");
    EXPECT_TRUE(wasNotified(R::kSuggest));

    // nothing changed: the host hears nothing, the empty advice included
    notified.clear();
    reporter->update();
    EXPECT_TRUE(notified.empty());
}

// Order goes by load and not by adding: the mixer's 5 precedes the filter's 3. Place 9 holds the
// total, 5 + 3 = 8, so the delay's 50 is missing from the sum as well as from the list.
TEST_F(EngineCPUReporter, ListsModulatorsAndMixersByLoadWithTotal)
{
    setStatus(1);
    filter->setCpuShare(3.f, 1000);
    mixer->setCpuShare(5.f, 990);
    plain->setCpuShare(50.f, 1000); // neither modulator nor mixer
    reporter->update();
    // The compared text ends at the decimal point, which leaves the number of decimals open.
    EXPECT_EQ(text(R::kModule0).rfind("Mix: Mixer (5.", 0), 0u) << text(R::kModule0);
    EXPECT_EQ(text(R::kModule0 + 1).rfind("Flt1: Filter 1 (3.", 0), 0u);
    EXPECT_EQ(text(R::kModule0 + 2), "n/a");
    EXPECT_FLOAT_EQ(reporter->getMeter(0), 5.f);
    EXPECT_FLOAT_EQ(reporter->getMeter(9), 8.f);
    EXPECT_EQ(text(R::kModule0 + 9).rfind("CPU Total (8.", 0), 0u);
}

// A load of 2.5 times 4 sounding notes puts 10 on the meter, while the text keeps the single load
// and the factor apart.
TEST_F(EngineCPUReporter, VoiceLevelModuleIsScaledBySoundingNotes)
{
    FixedNotes notes;
    notes.notes = 4;
    HB_MultiChannelMIDI_NoteCount counter;
    counter.setup(&notes, 16);
    engine.setNoteCounter(&counter);
    // The 8 given here must not become the factor; that comes from the note counter's 4.
    voiceLevel->replicateVoiceData(8, 0);
    voiceLevel->setCpuShare(2.5f, 1000);
    setStatus(1);
    reporter->update();
    EXPECT_FLOAT_EQ(reporter->getMeter(0), 10.f);
    const std::string line = text(R::kModule0);
    EXPECT_EQ(line.rfind("Osc1: Oscillator 1 (2.5", 0), 0u) << line;
    EXPECT_NE(line.find(" x 4 voices)"), std::string::npos) << line;
    // The counter and its notes are locals that die before the fixture's engine, so the engine has
    // to drop the pointer first.
    engine.setNoteCounter(nullptr);
}

// Age outweighs load: 80 would lead the list if it were recent, and it must not reach the total
// either.
TEST_F(EngineCPUReporter, StaleModulesAreNotListed)
{
    setStatus(1);
    filter->setCpuShare(80.f, 800); // 200 ticks ago
    reporter->update();
    EXPECT_EQ(text(R::kModule0), "n/a");
    EXPECT_EQ(reporter->getMeter(9), 0.f);
}

TEST_F(EngineCPUReporter, AdviceFromRateAndHints)
{
    setStatus(1);
    globals().sampleRate = 96000.f;
    filter->hint = "Fewer filters. ";
    filter->setCpuShare(1.f, 1000);
    reporter->update();
    // The module's hint comes before the rate advice, and the parts are joined as they are, each
    // bringing its own trailing space.
    EXPECT_EQ(text(R::kSuggest), "Fewer filters. Reduce Samplerate. ");

    globals().sampleRate = 48000.f;
    filter->hint = nullptr;
    notified.clear();
    // The advice is worked out anew: with both reasons gone the text falls back to its default,
    // and that change is reported.
    reporter->update();
    EXPECT_EQ(text(R::kSuggest), "None available.");
    EXPECT_TRUE(wasNotified(R::kSuggest));
}

// The test never calls update() itself, so the text can leave its placeholder only through
// idleTick.
TEST_F(EngineCPUReporter, TheIdleTimerRunsTheUpdate)
{
    setStatus(1);
    engine.idleTick(true);
    EXPECT_EQ(text(R::kModule0), "n/a");
}

} // namespace
