// A held note's resting pitch calls inside the voice circuit with the product's voice logic: the
// rest reads the logic's voicing inline, so a switch between poly and mono must make the next call.

#include "ModuleTestSupport.h"
#include "Pitch/Quenta3_Pitches.h"
#include "Voice/Quenta3_PolyVoiceLogic.h"
#include "Voice_SimpleCircuitTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

using simplevoicetest::Circuit;
using Logic = Quenta3_PolyVoiceLogic;

// The voice circuit with the product's voice logic and PG1, wired as the module set wires them.
struct VoicingRig
{
    VoicingRig()
    {
        engine.globals.sampleRate = 48000.f;
        engine.globals.samplePeriod = 1.f / 48000.f;
        engine.globals.sampleRateD = 48000.0;
        circuit = new simplevoicetest::RigCircuit(&engine, 4, false);
        engine.circuit = circuit;
        engine.addModule(circuit);
        logic = new Logic(&engine, "Logic1: Voice Logic");
        circuit->addVoiceLogic(logic);
        logic->setHost(engine.getHost());
        pitch = new Quenta3_Pitches(&engine, "PG1: Pitches 1", "Pitch 1");
        circuit->add(pitch);
        pitch->setHost(engine.getHost());
        pitch->setVoiceCircuit(circuit);
        record = voicetest::engageVoiceTree(engine, gateFlags, circuit);
        engine.globals.activeSignals[0] = engine.globals.activeSignals[1] = ~0u;
        for (int32_t i = 0; i < Quenta3_Pitches::kNumParams; ++i)
            moduletest::writeStoredParameter(pitch, i, pitch->getParamInfo(i)->defaultValue);
    }

    // The parameter manager's write of "Voicing": stored, then the logic told.
    void setVoicing(int32_t voicing)
    {
        int32_t index = Logic::kParamVoicing;
        float value = static_cast<float>(voicing);
        *static_cast<int32_t*>(logic->getParameterPointer(index)) = voicing;
        logic->parameterChanged(&index, &value, nullptr);
    }

    // One block as the product's render runs it.
    void block()
    {
        pitch->prepareBlock();
        int32_t start = 0, count = 4;
        circuit->getProcessFunction (&engine.globals)(&start, &count, &record, &engine.globals);
        engine.globals.totalTicks += 4;
    }

    // Whether the block's pitch call was left out.
    bool blockLeftOut()
    {
        const uint64_t before = pitch->getSteadyCallsLeftOut();
        block();
        return pitch->getSteadyCallsLeftOut() != before;
    }

    simplevoicetest::VoiceSourceEngine engine;
    simplevoicetest::RigCircuit* circuit = nullptr;
    Logic* logic = nullptr;
    Quenta3_Pitches* pitch = nullptr;
    std::vector<int32_t> gateFlags;
    circuitModule record{};
};

} // namespace

// A held note rests; the voicing switched under it makes the next call (the memo's key holds the
// logic's answer), after which the note rests again.
TEST(PitchRest, AVoicingSwitchMakesTheNextCall)
{
    struct Case
    {
        const char* name;
        int32_t from, to;
    };
    const Case cases[] = {
        {"poly to mono", Logic::kPoly, Logic::kMono},
        {"poly to legato", Logic::kPoly, Logic::kLegato},
        {"mono to poly", Logic::kMono, Logic::kPoly},
    };
    for (const Case& c : cases)
    {
        VoicingRig rig;
        ASSERT_EQ(rig.circuit->getVoiceManager().getLogic(), rig.logic) << c.name;
        rig.setVoicing(c.from);
        rig.circuit->handleEventFields(kMidiEventNoteOn, 0, 0, 60.f, 100.f);
        for (int block = 0; block < 8; ++block)
            rig.block();
        ASSERT_TRUE(rig.blockLeftOut()) << c.name << ": the held note never rests";
        rig.setVoicing(c.to);
        EXPECT_FALSE(rig.blockLeftOut()) << c.name << ": the switch's block";
        bool restsAgain = false;
        for (int block = 0; block < 4 && !restsAgain; ++block)
            restsAgain = rig.blockLeftOut();
        EXPECT_TRUE(restsAgain) << c.name;
    }
}
