// The bundle's entry as a host sees it in-process: the one factory, its class, and instances with
// their host name, program name and buses.

#include "HB_VST3_Entry.h"
#include "Vst3TestRig.h"
#include "q3host/Vst3/Vst3Library.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

// Exercises the bundle through its exported entry points and then through processor instances, as
// a host would after loading it. The factory is one shared, reference-counted object, so the tests
// that fetch it release what they took, including the interfaces they query from it. The processor
// tests build a rig with a chosen number of engine inputs and a host name, and check how these
// shape the buses and the program list.
TEST(Vst3Entry, OneFactoryWhoseSecondCallAddsAReference)
{
    IPluginFactory* first = GetPluginFactory();
    ASSERT_NE(first, nullptr);
    // addRef returns the new count, so taking one off gives the count before the probe, and the
    // release undoes it. If the probe reads 1 here, the second GetPluginFactory must make the
    // later one read 2.
    const uint32 count = first->addRef() - 1;
    first->release();
    IPluginFactory* second = GetPluginFactory();
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->addRef() - 1, count + 1);
    first->release();
    // Both pointers name the same object, and these two releases return the references from the
    // two GetPluginFactory calls.
    second->release();
    first->release();
}

TEST(Vst3Entry, TheClassIsTheSynthesizer)
{
    IPluginFactory* f = GetPluginFactory();
    // The query hands back a reference of its own, released at the end along with the factory's.
    auto* f2 = q3host::queryVst3<IPluginFactory2>(f);
    ASSERT_NE(f2, nullptr);
    EXPECT_EQ(f->countClasses(), 1);
    PClassInfo2 info{};
    ASSERT_EQ(f2->getClassInfo2(0, &info), kResultOk);
    EXPECT_STREQ(info.category, "Audio Module Class");
    EXPECT_STREQ(info.name, "Quenta3");
    EXPECT_STREQ(info.subCategories, "Instrument|ostrel");
    EXPECT_STREQ(info.version, "3.0.2");
    EXPECT_STREQ(info.sdkVersion, "VST 3.7.8");
    EXPECT_EQ(info.classFlags, 2u);
    // the class names no vendor of its own in either form: the factory's applies
    EXPECT_STREQ(info.vendor, "");
    auto* f3 = q3host::queryVst3<IPluginFactory3>(f);
    ASSERT_NE(f3, nullptr);
    PClassInfoW wide{};
    // Filled beforehand so that a zero afterwards proves the call wrote an empty vendor, rather
    // than leaving the field as it was.
    wide.vendor[0] = u'x';
    ASSERT_EQ(f3->getClassInfoUnicode(0, &wide), kResultOk);
    EXPECT_EQ(wide.vendor[0], 0);
    EXPECT_EQ(wide.name[0], u'Q');
    f3->release();
    PFactoryInfo factory{};
    ASSERT_EQ(f->getFactoryInfo(&factory), kResultOk);
    EXPECT_STREQ(factory.vendor, "ostrel");
    EXPECT_EQ(factory.flags, PFactoryInfo::kUnicode);
    f2->release();
    f->release();
}

TEST(Vst3Entry, ModuleHooksAreCounted)
{
    // Compared against the count at the start, since the module may already have been entered in
    // this process. The two exits bring it back there.
    const int before = HB_VST3_moduleEntryCount();
    EXPECT_TRUE(ModuleEntry(nullptr));
    EXPECT_TRUE(ModuleEntry(nullptr));
    EXPECT_EQ(HB_VST3_moduleEntryCount(), before + 2);
    EXPECT_TRUE(ModuleExit());
    EXPECT_TRUE(ModuleExit());
    EXPECT_EQ(HB_VST3_moduleEntryCount(), before);
}

TEST(Vst3Processor, StartsWithTheProgramNamedInitializeAndRefusesASecondInitialize)
{
    vst3test::ProcessorRig rig;
    ASSERT_TRUE(rig.initialized);
    EXPECT_EQ(rig.processor->getEngine()->getProgramNameForState(), "initialize");
    // The rig has already initialised the processor, so this is the second call and must be
    // refused.
    EXPECT_EQ(rig.processor->initialize(nullptr), kResultFalse);
}

// Returns the name and leaves the rest of the bus's data in info for the caller's next checks. A
// refused call gives an empty name, which fails the comparison. Each call reuses info, so fields
// have to be checked before the next bus is asked for.
std::string busName(IComponent* c, MediaType type, BusDirection dir, int32 index, BusInfo& info)
{
    return c->getBusInfo(type, dir, index, info) == kResultOk ? utf16ToUtf8(info.name, 128, 256) : "";
}

TEST(Vst3Processor, TwoEngineInputsGiveInputSidechainOutputAndMidi)
{
    // With two engine inputs the first becomes the main bus and the second the auxiliary one.
    vst3test::ProcessorRig rig(2);
    IComponent* c = rig.processor;
    BusInfo info{};
    ASSERT_EQ(c->getBusCount(kAudio, kInput), 2);
    EXPECT_EQ(busName(c, kAudio, kInput, 0, info), "Audio Input");
    EXPECT_EQ(info.busType, kMain);
    EXPECT_EQ(busName(c, kAudio, kInput, 1, info), "Audio Sidechain");
    EXPECT_EQ(info.busType, kAux);
    EXPECT_EQ(busName(c, kAudio, kOutput, 0, info), "Audio Output");
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(busName(c, kEvent, kInput, 0, info), "Midi In");
    EXPECT_EQ(info.channelCount, 16);
    EXPECT_EQ(info.flags & BusInfo::kDefaultActive, BusInfo::kDefaultActive);

    // Without engine inputs there is no audio input bus at all, but the output stays.
    vst3test::ProcessorRig none(0);
    EXPECT_EQ(none.processor->getBusCount(kAudio, kInput), 0);
    EXPECT_EQ(none.processor->getBusCount(kAudio, kOutput), 1);
}

TEST(Vst3Processor, SixtyFourBitSetupIsRefusedAndChangesNothing)
{
    vst3test::ProcessorRig rig;
    ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
    ASSERT_EQ(rig.processor->setupProcessing(setup), kResultOk);
    // Differs from the accepted setup in mode, sample size and rate. If any of it were applied
    // before the refusal, the rate would read 96000 or the render mode would have left 0.
    ProcessSetup wide{kOffline, kSample64, 512, 96000.0};
    EXPECT_EQ(rig.processor->setupProcessing(wide), kResultFalse);
    EXPECT_EQ(rig.processor->canProcessSampleSize(kSample64), kResultFalse);
    EXPECT_EQ(rig.processor->globals().sampleRate, 48000.f);
    EXPECT_EQ(rig.processor->getEngine()->getRenderMode(), 0);
}

// The host-name rule: the name, or any piece of it, of the one host that lists programs itself.
TEST(Vst3Processor, HostNameDecidesTheProgramParameter)
{
    struct Case
    {
        const char* name;
        bool withheld;
    };
    // each case starts an engine: three cover the rule (the word in any case, an empty piece, a longer name)
    for (const Case& k : {Case{"CUBASE", true}, Case{"", true}, Case{"Cubase Pro", false}})
    {
        vst3test::ProcessorRig rig(0, k.name);
        // The host's name is looked for inside the word, not the word inside the name. An empty
        // name is part of any text and so matches, while the longer name contains the word but is
        // not contained in it. The program list goes together with the parameter.
        EXPECT_EQ(rig.processor->hasNoProgramParameter(), k.withheld) << k.name;
        EXPECT_EQ(rig.processor->getProgramListCount(), k.withheld ? 0 : 1) << k.name;
    }
}

} // namespace
