/*
 * Describes the tuning mode, name and table as three parameters and hands out pointers into one
 * data block that holds them. A write through such a pointer is what getNotePitch reads at the
 * next note, with no copy or update step between. The data block may not exist yet, so init and
 * getParameterPointer test it before use.
 */
#include "Voices/Tuning/HB_MicroTuningModule.h"

#include "Core/Params/HB_ConstantTables.h"
#include "Core/Params/HB_Types.h"

#include <cmath>
#include <cstddef>

// 4 bytes of mode, 64 of name and 128 * 4 of table make 580, without padding; a change of the
// block's size stops the build.
static_assert(sizeof(HB_MicroTuningModule::Data) == 580, "the data block holds mode, name and table");

namespace
{

enum : int32_t
{
    kParamMode = 0,
    kParamName = 1,
    kParamTable = 2,
    kNumParams = 3,
};

constexpr uint32_t kTuningTypeInt = 0;
constexpr uint32_t kTuningTypeComplexText = 0x604;
constexpr uint32_t kTypeComplexBinary = 0x104;

} // namespace

HB_MicroTuningModule::HB_MicroTuningModule(HB_AudioMan* owner, const char* name) : HB_AudioObject(owner, name)
{
    setModuleProperties(kAOFlagAlwaysEnabled | kAOFlagPartOfParent, kNumParams, 0, 0, 0);
}

void HB_MicroTuningModule::init()
{
    Data* block = data();
    if (block == nullptr) return;
    // Entry n holds n semitones, so turning the mode on before a tuning is loaded still plays
    // equal temperament.
    for (int32_t note = 0; note < kNumNotes; ++note)
        block->table[note] = static_cast<float>(note);
}

const HB_parameter* HB_MicroTuningModule::getParamInfo(int32_t index)
{
    static const HB_parameter records[kNumParams] = {
        HB_parameter("MTunS", "Tuning Mode", kTuningTypeInt, kUnitGeneric, 0.f, 1.f, 0.f),
        HB_parameter("MTunN", "Tuning", kTuningTypeComplexText, kUnitGeneric, 0.f, static_cast<float>(kNameSize),
                     0.f)
            .withFlags(0x8000080),
        HB_parameter("MTunT", "Tuning Table", kTypeComplexBinary, kUnitGeneric, 0.f,
                     static_cast<float>(sizeof(Data::table)), 1.f)
            .withFlags(0x80),
    };
    return index >= 0 && index < kNumParams ? &records[index] : nullptr;
}

int32_t HB_MicroTuningModule::getOptionNames(int32_t index, const HB_Name32** names)
{
    const bool hasNames = index == kParamMode;
    // For a parameter without names the caller's pointer is set to null, matching the count of 0.
    if (names) *names = hasNames ? kOffOnNames : nullptr;
    return hasNames ? kNumOffOnNames : 0;
}

void* HB_MicroTuningModule::getParameterPointer(int32_t index)
{
    Data* block = data();
    if (block == nullptr) return nullptr;
    switch (index)
    {
    case kParamMode:
        return &block->mode;
    case kParamName:
        return block->name;
    case kParamTable:
        return block->table;
    default:
        return nullptr;
    }
}
