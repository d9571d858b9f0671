/*
 * Publishes two hidden parameters whose values live in the module's data block. parameterRecords
 * describes them, getParamInfo hands out those descriptions by index, and getParameterPointer
 * gives the address where the value itself is kept. Both rely on the same numbering, kInterface
 * then kInterfaceList. Until the engine has assigned a data block there is no storage to point at,
 * and setup clears the block once it exists.
 */
#include "Engine/Instances/HB_StandAloneParams.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Params/HB_Types.h"

#include <cstring>

namespace
{

constexpr uint32_t kStandAloneFlags = kParamFlagNotifyModule | kParamFlagHidden; // 0x180
constexpr uint32_t kComplexTextType = 0x604;                                     // k_complex, kind text

// Built once per process, on first request (thread-safe static initialisation).
const HB_parameter* parameterRecords()
{
    // The entries must stand in the order of the enum in the class, because getParamInfo uses the
    // parameter index directly as the array index.
    static const HB_parameter records[HB_StandAloneParams::kNumParameters] = {
        HB_parameter("IF", "Audio Interface", kUnitGeneric)
            .withIntRange(0, 100, 0)
            .withFlags(kStandAloneFlags),
        HB_parameter("IFList", "Interface List", kComplexTextType, kUnitGeneric, 0.f,
                     static_cast<float>(HB_StandAloneParams::kListSize), 1.f)
            .withFlags(kStandAloneFlags),
    };
    return records;
}

} // namespace

HB_StandAloneParams::HB_StandAloneParams(HB_AudioMan* engine)
    : HB_AudioObject(engine, "StdAlne: StandAloneParams")
{
    setModuleProperties(0, kNumParameters, 0, 0, 0);
}

HB_StandAloneParams::Data* HB_StandAloneParams::data()
{
    return static_cast<Data*>(getDataBlock());
}

const HB_parameter* HB_StandAloneParams::getParamInfo(int32_t index)
{
    if (index < 0 || index >= kNumParameters) return nullptr;
    return &parameterRecords()[index];
}

void* HB_StandAloneParams::getParameterPointer(int32_t index)
{
    Data* block = data();
    if (!block) return nullptr;
    if (index == kInterface) return &block->interfaceIndex;
    if (index == kInterfaceList) return block->interfaceList;
    return nullptr;
}

void* HB_StandAloneParams::getParameterData(int32_t index)
{
    if (index != kInterfaceList) return HB_AudioObject::getParameterData(index);
    static char text[32];
    // The static initialiser formats the text once, so later calls only read the buffer. The
    // result, "comma separated,list", takes 21 of the 32 bytes with its terminator.
    static const bool formatted = (HB_STD::sprintv(text, "%s,%s", "comma separated", "list"), true);
    (void)formatted;
    return text;
}

void HB_StandAloneParams::setup(globalData*)
{
    for (int32_t voice = 0; voice < getVoiceCount(); ++voice)
        if (void* word = getVoiceData(voice)) std::memset(word, 0, sizeof(int32_t));
    if (Data* block = data())
    {
        block->interfaceIndex = 0;
        std::memset(block->interfaceList, 0, sizeof(block->interfaceList));
    }
}
