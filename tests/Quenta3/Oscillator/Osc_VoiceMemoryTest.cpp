// Which parts of an oscillator's voice records are mapped on the main thread: the engine's block
// comes as fresh zero pages, and a page the main thread does not map is faulted in by the audio
// thread's first write to it.

#include "Core/System/HB_RealTimeThread.h"
#include "ModuleTestSupport.h"
#include "Oscillator/Quenta3_Oscillator.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Osc = Quenta3_Oscillator;

const size_t kVoicePage = static_cast<size_t>(sysconf(_SC_PAGESIZE));

// A fresh anonymous mapping for the engine's block: its pages are mapped by their first writes,
// as the plug-in's block is (the ordinary test engine clears its block, which maps every page).
struct FreshBlock
{
    ~FreshBlock()
    {
        if (base != nullptr) munmap(base, bytes);
    }
    void* base = nullptr;
    size_t bytes = 0;
};

class FreshBlockEngine : public moduletest::TestEngine
{
  public:
    // the block outlives the engine: the modules' destructors still read their memory
    explicit FreshBlockEngine(FreshBlock& block) : mBlock(block) {}

    void engageOnFreshPages()
    {
        HB_CircuitObject* root = getMainLoop();
        const int32_t dataBytes = HB_AudioObject::computeDataMemorySize(root);
        mBlock.bytes = static_cast<size_t>(dataBytes + HB_AudioObject::computeVoiceMemorySize(root)) + 16;
        mBlock.base = mmap(nullptr, mBlock.bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(mBlock.base, MAP_FAILED);
        auto* data = static_cast<uint8_t*>(mBlock.base);
        uint8_t* voice = data + dataBytes;
        root->assignMemory(&voice, &data, &globals);
        root->initTree();
        root->activateTree();
    }

  private:
    FreshBlock& mBlock;
};

// Whether every page of [begin, begin + bytes) is resident (true) or none is (false); a mixture
// fails the test.
bool residentPages(const void* begin, size_t bytes)
{
    const auto first = reinterpret_cast<uintptr_t>(begin) & ~(kVoicePage - 1);
    const auto end = reinterpret_cast<uintptr_t>(begin) + bytes;
    std::vector<unsigned char> pages((end - first + kVoicePage - 1) / kVoicePage);
    EXPECT_EQ(mincore(reinterpret_cast<void*>(first), end - first, pages.data()), 0);
    size_t resident = 0;
    for (unsigned char page : pages)
        resident += page & 1;
    std::string map;
    for (unsigned char page : pages)
        map += (page & 1) ? '#' : '.';
    EXPECT_TRUE(resident == 0 || resident == pages.size()) << map;
    return resident == pages.size();
}

// A part of a voice record as offsets, and the settings that use it.
struct RecordPart
{
    const char* name;
    size_t begin, end;
};
const size_t kSlotState = offsetof(Q3_OscFXState, lastEffect);
const RecordPart kSlotWork[2] = {
    {"slot 1 work", offsetof(Osc::Voice, fxState), offsetof(Osc::Voice, fxState) + kSlotState},
    {"slot 2 work", offsetof(Osc::Voice, fxState) + sizeof(Q3_OscFXState),
     offsetof(Osc::Voice, fxState) + sizeof(Q3_OscFXState) + kSlotState}};
const RecordPart kPartials = {"partials", offsetof(Osc::Voice, tuner), offsetof(Osc::Voice, phaseResetMode)};

struct FreshOscillator
{
    FreshOscillator()
    {
        osc = new Osc(&engine, "Osc1: Oscillator 1", 0, 0);
        engine.addModule(osc);
        engine.engageOnFreshPages();
    }
    // every page the part touches
    bool resident(const RecordPart& part)
    {
        const auto at = reinterpret_cast<uintptr_t>(osc->voiceAt(0));
        return residentPages(reinterpret_cast<const void*>(at + part.begin), part.end - part.begin);
    }
    // none of the pages the part holds whole (those it shares with its neighbours are theirs)
    bool absent(const RecordPart& part)
    {
        const auto at = reinterpret_cast<uintptr_t>(osc->voiceAt(0));
        const uintptr_t begin = (at + part.begin + kVoicePage - 1) & ~(kVoicePage - 1);
        const uintptr_t end = (at + part.end) & ~(kVoicePage - 1);
        return !residentPages(reinterpret_cast<const void*>(begin), end - begin);
    }
    // as the parameter manager reports a change: to the module, or to the slot's container
    void chooseRender(float value)
    {
        int32_t index = Osc::kRender;
        osc->parameterChanged(&index, &value, nullptr);
    }
    void chooseEffect(int slot, float value)
    {
        int32_t index = Q3_OscFXSlot::kFX;
        osc->getSlotContainer(slot)->parameterChanged(&index, &value, nullptr);
    }

    FreshBlock block;
    FreshBlockEngine engine{block};
    Osc* osc = nullptr; // owned by the engine's tree
};

struct Choice
{
    const RecordPart& part;
    void (*choose)(FreshOscillator&);
};
const Choice kChoices[] = {
    {kPartials, [](FreshOscillator& o) { o.chooseRender(1.f); }},
    {kSlotWork[0], [](FreshOscillator& o) { o.chooseEffect(0, 3.f); }},
    {kSlotWork[1], [](FreshOscillator& o) { o.chooseEffect(1, 21.f); }},
};

} // namespace

TEST(OscVoiceMemory, AWavetableVoiceHasItsOwnPartsMappedAndNotThePartialsOrEffectWork)
{
    FreshOscillator fresh;
    ASSERT_NE(fresh.osc->voiceAt(0), nullptr);
    const RecordPart common[] = {{"tables and state", 0, offsetof(Osc::Voice, fxState)},
                                 {"slot 2 state", kSlotWork[1].end, offsetof(Osc::Voice, tuner)},
                                 {"tail", offsetof(Osc::Voice, phaseResetMode), sizeof(Osc::Voice)}};
    for (const RecordPart& part : common)
        EXPECT_TRUE(fresh.resident(part)) << part.name;
    for (const RecordPart& part : {kPartials, kSlotWork[0], kSlotWork[1]})
        EXPECT_TRUE(fresh.absent(part)) << part.name;
}

// A state, a preset or the editor choosing the additive renderer or an effect (the main thread)
// maps its part before a voice plays it; the audio thread (host automation) maps nothing.
TEST(OscVoiceMemory, APartIsMappedWhenChosenOnTheMainThreadOnly)
{
    for (const Choice& choice : kChoices)
    {
        FreshOscillator onAudio;
        std::thread audio(
            [&]
            {
                HB_RealTime::Scope role(HB_RealTime::Role::kAudio);
                choice.choose(onAudio);
            });
        audio.join();
        EXPECT_TRUE(onAudio.absent(choice.part)) << choice.part.name;

        FreshOscillator onMain;
        onMain.chooseRender(0.f);
        onMain.chooseEffect(0, 0.f);
        onMain.chooseEffect(1, 0.f);
        EXPECT_TRUE(onMain.absent(choice.part)) << choice.part.name;
        choice.choose(onMain);
        EXPECT_TRUE(onMain.resident(choice.part)) << choice.part.name;
    }
}

// A patch that uses the parts from the start has them mapped when the module is activated, as a
// loaded state's values reach the block without a change notice.
TEST(OscVoiceMemory, APatchsPartsAreMappedAtActivation)
{
    FreshOscillator fresh;
    auto& params = *static_cast<Osc::Params*>(fresh.osc->getDataBlock());
    params.render = 1;
    params.fx[1].fx = 7;
    fresh.osc->activate();
    EXPECT_TRUE(fresh.resident(kPartials));
    EXPECT_TRUE(fresh.resident(kSlotWork[1]));
    EXPECT_TRUE(fresh.absent(kSlotWork[0]));
}
