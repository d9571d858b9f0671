// The bundle's VST3 entry: the process-wide factory, the class it registers and the module hooks.

#include "HB_VST3_Entry.h"

#include "Core/Log/HB_STD_Log.h"
#include "Engine/Instances/HB_PluginClassIds.h"
#include "HB_VST3_Processor.h"
#include "Platform/vst3/Vst3Base.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>

using namespace Steinberg;

namespace
{

// The same value is written out again in the constructor of HB_VST3_Processor_Q3MD. This one goes
// into the class id and that one selects the engine, so the two have to change together.
constexpr uint32_t kPluginCode = 0x51334D44; // 'Q3MD'

std::mutex gFactoryMutex;
Vst3PluginFactory* gFactory = nullptr; // the process-wide factory; cleared when it is destroyed
std::atomic<int> gModuleEntries{0};

// Forgets the factory when the host releases its last reference.
class HB_VST3_Factory final : public Vst3PluginFactory
{
  public:
    using Vst3PluginFactory::Vst3PluginFactory;
    ~HB_VST3_Factory() override
    {
        // std::mutex is not recursive, so code that already holds gFactoryMutex must not release
        // the last reference: this destructor would then wait on its own thread.
        const std::lock_guard<std::mutex> lock(gFactoryMutex);
        if (gFactory == this) gFactory = nullptr;
    }
};

// The processor has several FUnknown bases, so the cast goes through one of them, IAudioProcessor,
// to be unambiguous. A constructor that throws is logged and gives null, since no exception may
// unwind into the host.
FUnknown* createProcessor(void*)
{
    try
    {
        auto* processor = new HB_VST3_Processor_Q3MD();
        return static_cast<Vst::IAudioProcessor*>(processor);
    }
    catch (...)
    {
        HB_STD::logBoundaryException("VST3 createInstance");
        return nullptr;
    }
}

PFactoryInfo factoryInfo()
{
    PFactoryInfo info{};
    copyText(info.vendor, sizeof(info.vendor), "ostrel");
    copyText(info.url, sizeof(info.url), "https://www.ostrel.com");
    copyText(info.email, sizeof(info.email), "mailto:support@ostrel.com");
    info.flags = PFactoryInfo::kUnicode;
    return info;
}

} // namespace

const PClassInfo2& HB_VST3_classInfo()
{
    // Filled on the first call by the initializer of a local static, which the language runs once
    // even when threads arrive together. Later calls return the same object.
    static const PClassInfo2 info = []
    {
        PClassInfo2 c{};
        HB_ClassId id;
        makePluginClassId(id, kPluginCode);
        id.toBytes(reinterpret_cast<uint8_t*>(c.cid));
        c.cardinality = PClassInfo::kManyInstances;
        copyText(c.category, sizeof(c.category), "Audio Module Class");
        copyText(c.name, sizeof(c.name), "Quenta3");
        c.classFlags = 2; // kSimpleModeSupported
        copyText(c.subCategories, sizeof(c.subCategories), "Instrument|ostrel");
        std::snprintf(c.version, sizeof(c.version), "%d.%d.%d", 3, 0, 2);
        copyText(c.sdkVersion, sizeof(c.sdkVersion), "VST 3.7.8");
        return c;
    }();
    return info;
}

// Each successful call gives the caller one reference: the call that builds the factory hands over
// its creation reference, later ones add their own. Once the last is released the pointer is null
// again and the next call builds a new factory.
IPluginFactory* GetPluginFactory()
{
    try
    {
        const std::lock_guard<std::mutex> lock(gFactoryMutex);
        if (gFactory)
        {
            gFactory->addRef();
            return gFactory;
        }
        gFactory = new HB_VST3_Factory(factoryInfo());
        gFactory->registerClass(HB_VST3_classInfo(), &createProcessor, nullptr);
        return gFactory;
    }
    catch (...)
    {
        HB_STD::logBoundaryException("GetPluginFactory");
        return nullptr;
    }
}

bool ModuleEntry(void*)
{
    ++gModuleEntries;
    return true;
}

bool ModuleExit()
{
    --gModuleEntries;
    return true;
}

int HB_VST3_moduleEntryCount()
{
    return gModuleEntries.load();
}
