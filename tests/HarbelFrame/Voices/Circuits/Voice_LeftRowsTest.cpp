// A row a voice's render left unwritten stays uncopied at its next refresh only while the engine's
// row it came from stands. The shown voice's publish is what moves the engine's rows of voice
// modules: a row it wrote reaches, at the next refresh, every voice that left it, and a row that
// turns unread while it moves is taken again.

#include "Voice_SimpleCircuitTestRig.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

using simplevoicetest::SimpleVoiceRig;

namespace
{

// A modulator of five rows that, as the modulation graph notes its unwritten rows, leaves rows 0,
// 2 and 3 of its outputs (kLeft) to the voices of `leavers` and writes `value` over the others.
class LeavingModule : public HB_AudioObject
{
  public:
    static constexpr int32_t kOutputs = 5;
    static constexpr uint32_t kLeft = 0b01101;

    explicit LeavingModule(HB_AudioMan* owner) : HB_AudioObject(owner, "Mod1: Mod")
    {
        setModuleProperties(0, 0, 2, kOutputs, kOutputs);
    }
    int32_t getVoiceDataSize() override { return 16; }
    int32_t getDataSize() override { return 16; }
    bool wantsModulatedCopy() override { return false; }

    void process(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept override
    {
        const int32_t first = getFirstModulationOutput();
        if (first <= 0 || first + kOutputs > std::min(g->modSignalCount, 63)) return;
        const bool leaves = leavers[static_cast<size_t>(record->voice)];
        uint64_t rows = 0;
        for (int32_t k = 0; k < kOutputs; ++k)
        {
            if (leaves && ((kLeft >> k) & 1u) != 0)
            {
                rows |= uint64_t{1} << (first + k);
                continue;
            }
            for (int32_t q = *start * 4; q < (*start + *count) * 4; ++q)
                g->modSignals[first + k][q] = value + static_cast<float>(16 * k + q);
        }
        g->idleRows = (g->idleRows & globalData::kNoGraphRows) != 0 ? rows : g->idleRows & rows;
        if (readAfter == record->voice) engineGlobals->activeSignals[0] &= ~(1u << (first - 1));
    }

    std::array<bool, 32> leavers{};
    float value = 0.f;
    int32_t readAfter = -1; // the voice after whose render the first row turns unread
    globalData* engineGlobals = nullptr;
};

bool sameRow(const float* a, const float* b)
{
    return std::memcmp(a, b, sizeof(float) * 16) == 0;
}

} // namespace

// Voices 0 and 1 leave three of the rows, voice 2 (the last assigned, shown) writes them in every
// render but where the case has it leave them too; in one case the first row is read (active)
// until the first voice's render of the third block, and the voices after it leave it in that
// block already. Each voice that leaves an unread row holds the engine's row as it stood before the
// block or after it (the voices' order is the lanes'), and every voice's saved values are its rows'
// last quarter, those left and those written.
TEST(VoiceLeftRows, AVoiceThatLeftARowHoldsTheEnginesRowAtEachRefresh)
{
    struct Case
    {
        const char* what;
        bool shownLeaves;
        bool readAtFirst;
        bool grouped; // the voices open together, else each renders whole in turn
    };
    const Case cases[] = {
        {"the shown voice writes it", false, false, true},
        {"the shown voice writes it, voice by voice", false, false, false},
        {"every voice leaves it", true, false, true},
        {"it turns unread within a block, between two voices' refreshes", false, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SimpleVoiceRig rig(4);
        rig.circuit->keepQuietVoices = false;
        rig.circuit->setVoiceGrouping(c.grouped);
        auto* module = new LeavingModule(&rig.engine);
        rig.circuit->add(module);
        module->setHost(rig.engine.getHost());
        module->engineGlobals = &rig.engine.globals;
        module->leavers = {true, true, c.shownLeaves};
        rig.engage();
        const int32_t first = module->getFirstModulationOutput();
        ASSERT_GT(first, 0);
        ASSERT_LT(first + LeavingModule::kOutputs, 24);
        if (c.readAtFirst) rig.engine.globals.activeSignals[0] |= 1u << (first - 1);
        for (const int32_t key : {60, 62, 64})
            rig.noteOn(0, key);
        float before[LeavingModule::kOutputs][16];
        for (int32_t block = 0; block < 8; ++block)
        {
            module->value = static_cast<float>(100 * (block + 1));
            module->readAfter = c.readAtFirst && block == 2 ? 0 : -1;
            for (int32_t k = 0; k < LeavingModule::kOutputs; ++k)
                std::memcpy(before[k], rig.engineRow(first + k), sizeof(before[k]));
            rig.render();
            for (int32_t voice = 0; voice < 3; ++voice)
            {
                const float* saved = rig.circuit->getHandle(voice)->savedValues;
                for (int32_t r = 0; r < rig.engine.globals.modSignalCount; ++r)
                    EXPECT_EQ(std::bit_cast<uint32_t>(saved[r]),
                              std::bit_cast<uint32_t>(rig.voiceRow(voice, r)[15]))
                        << "block " << block << ", voice " << voice << ", row " << r;
            }
            for (int32_t k = 0; k < LeavingModule::kOutputs; ++k)
            {
                // while the first row is read each voice's row holds its own held value
                if (((LeavingModule::kLeft >> k) & 1u) == 0 || (c.readAtFirst && k == 0 && block < 3))
                    continue;
                const float* engine = rig.engineRow(first + k);
                for (int32_t voice = 0; voice < 2; ++voice)
                {
                    const float* own = rig.voiceRow(voice, first + k);
                    EXPECT_TRUE(sameRow(own, before[k]) || sameRow(own, engine))
                        << "block " << block << ", voice " << voice << ", output " << k << ": " << own[0]
                        << " where the engine held " << before[k][0] << ", then " << engine[0];
                }
            }
        }
        const float shown = c.shownLeaves ? 0.f : 800.f;
        EXPECT_EQ(rig.engineRow(first)[0], shown) << "the shown voice's row is the engine's";
    }
}
