// Which parts of an oscillator's voice records are mapped on the main thread: the engine's block
// comes as fresh zero pages, and a page the main thread does not map is faulted in by the audio
// thread's first write to it.

#include "Core/HB_RealTimeThread.h"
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

struct FreshOscillator
{
    FreshOscillator()
    {
        osc = new Osc(&engine, "Osc1: Oscillator 1", 0, 0);
        engine.addModule(osc);
        engine.engageOnFreshPages();
    }
    const uint8_t* record() { return reinterpret_cast<const uint8_t*>(osc->voiceAt(0)); }
    // the additive renderer's part, less the pages it shares with its neighbours
    bool additiveResident()
    {
        const auto at = reinterpret_cast<uintptr_t>(record());
        const uintptr_t begin = (at + offsetof(Osc::Voice, tuner) + kVoicePage - 1) & ~(kVoicePage - 1);
        const uintptr_t end = (at + offsetof(Osc::Voice, phaseResetMode)) & ~(kVoicePage - 1);
        return residentPages(reinterpret_cast<const void*>(begin), end - begin);
    }
    void chooseRender(float value)
    {
        int32_t index = Osc::kRender;
        osc->parameterChanged(&index, &value, nullptr);
    }

    FreshBlock block;
    FreshBlockEngine engine{block};
    Osc* osc = nullptr; // owned by the engine's tree
};

} // namespace

TEST(OscVoiceMemory, AWavetableVoiceHasItsOwnPartsMappedAndNotThePartials)
{
    FreshOscillator fresh;
    ASSERT_NE(fresh.osc->voiceAt(0), nullptr);
    EXPECT_TRUE(residentPages(fresh.record(), offsetof(Osc::Voice, tuner)));
    EXPECT_TRUE(residentPages(fresh.record() + offsetof(Osc::Voice, phaseResetMode),
                              sizeof(Osc::Voice) - offsetof(Osc::Voice, phaseResetMode)));
    EXPECT_FALSE(fresh.additiveResident());
}

// A state, a preset or the editor choosing the additive renderer (the main thread) maps the
// partials before a voice plays them; the audio thread (host automation) maps nothing.
TEST(OscVoiceMemory, TheAdditiveRendererIsMappedWhenChosenOnTheMainThreadOnly)
{
    FreshOscillator onAudio;
    std::thread audio(
        [&]
        {
            HB_RealTime::Scope role(HB_RealTime::Role::kAudio);
            onAudio.chooseRender(1.f);
        });
    audio.join();
    EXPECT_FALSE(onAudio.additiveResident());

    FreshOscillator onMain;
    onMain.chooseRender(0.f);
    EXPECT_FALSE(onMain.additiveResident());
    onMain.chooseRender(1.f);
    EXPECT_TRUE(onMain.additiveResident());
}

// A patch that plays additive from the start has its partials mapped when the module is
// activated, as a loaded state's values reach the block without a change notice.
TEST(OscVoiceMemory, AnAdditivePatchIsMappedAtActivation)
{
    FreshOscillator fresh;
    static_cast<Osc::Params*>(fresh.osc->getDataBlock())->render = 1;
    fresh.osc->activate();
    EXPECT_TRUE(fresh.additiveResident());
}
