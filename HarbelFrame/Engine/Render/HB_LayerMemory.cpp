/*
 * Holds a set of integer parameters, "Layer Memory 1" upwards, whose names, ranges and option
 * lists can be changed while the program runs. The constructor builds a default record per entry,
 * setEntry and setValueList rewrite the descriptions, and the getters hand out pointers into them.
 * The values themselves lie in the data block, where setup writes each record's default.
 * setCharacteristics is expected before getParameterPointer is called.
 */
#include "Engine/Render/HB_LayerMemory.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"

#include <cstring>

namespace
{

// Not undoable, not MIDI-learnable, a setting of the plug-in instance.
constexpr uint32_t kLayerMemoryFlags = kParamFlagNoUndo | kParamFlagNoMidiLearn | kParamFlagNoPreset;
constexpr uint32_t kLayerMemoryExtraFlags = 0x800;

HB_parameter makeRecord(int32_t number)
{
    char shortName[HB_parameter::kShortNameSize];
    char longName[HB_parameter::kLongNameSize];
    // short names stay within 7 characters: "LayMem9", then "LyMe10"
    HB_STD::sprintv(shortName, number < 10 ? "LayMem%d" : "LyMe%d", number);
    HB_STD::sprintv(longName, "Layer Memory %d", number);
    return HB_parameter(shortName, longName, kUnitGeneric)
        .withIntRange(-1, 100, HB_LayerMemory::kNothingStored)
        .withFlags(kLayerMemoryFlags)
        .withExtraFlags(kLayerMemoryExtraFlags);
}

} // namespace

HB_LayerMemory::HB_LayerMemory(HB_AudioMan* engine) : HB_AudioObject(engine, "LayMem: Layer Memory")
{
    setModuleProperties(0, 0, 0, 0, 0);
    // The vector does not grow after the constructor, so pointers from getParamInfo keep their
    // address; setEntry changes the record behind them in place.
    mRecords.reserve(kNumEntries);
    for (int32_t i = 1; i <= kNumEntries; ++i)
        mRecords.push_back(makeRecord(i));
}

// Copies the names, so the caller's array may go away afterwards. A null array or a count of 0 or
// less removes the list. Pointers that getOptionNames gave out for this entry end with this call.
void HB_LayerMemory::setValueList(int32_t index, const HB_Name32* names, int32_t count)
{
    if (!isEntry(index)) return;
    ValueList& list = mValueLists[index];
    list.count = names && count > 0 ? count : 0;
    list.names.reset(list.count > 0 ? new HB_Name32[list.count] : nullptr);
    if (list.count > 0)
        std::memcpy(list.names.get(), names, sizeof(HB_Name32) * static_cast<size_t>(list.count));
}

void HB_LayerMemory::setEntry(int32_t index, const char* longName, int32_t minimum, int32_t maximum)
{
    if (!isEntry(index) || minimum > maximum) return;
    constexpr size_t kLongNameChars = 58;
    // Zero filled, so a name cut at 58 bytes stays terminated and a null longName gives an empty
    // one.
    char name[HB_parameter::kLongNameSize] = {};
    if (longName) std::memcpy(name, longName, strnlen(longName, kLongNameChars));
    HB_parameter& record = mRecords[static_cast<size_t>(index)];
    const auto current = static_cast<int32_t>(record.defaultValue);
    // The old default is pulled into the new range: 5 becomes 10 for 10..20. A later 0..100 then
    // keeps 10. Values already in the data block are left alone.
    const int32_t start = current < minimum ? minimum : current > maximum ? maximum : current;
    char shortName[HB_parameter::kShortNameSize];
    std::memcpy(shortName, record.shortName, sizeof(shortName)); // withNames must not read what it writes
    record = record.withNames(shortName, name).withIntRange(minimum, maximum, start);
}

void HB_LayerMemory::setCharacteristics()
{
    setModuleProperties(0, kNumEntries, 0, 0, 0);
    mCharacterised = true;
}

const HB_parameter* HB_LayerMemory::getParamInfo(int32_t index)
{
    return isEntry(index) ? &mRecords[static_cast<size_t>(index)] : nullptr;
}

int32_t HB_LayerMemory::getOptionNames(int32_t index, const HB_Name32** names)
{
    // Cleared first, so a return of 0 always comes with a null pointer.
    if (names) *names = nullptr;
    if (!isEntry(index) || mValueLists[index].count == 0) return 0;
    if (names) *names = mValueLists[index].names.get();
    return mValueLists[index].count;
}

void* HB_LayerMemory::getParameterPointer(int32_t index)
{
    // A missing setCharacteristics is only logged; the lookup goes on.
    if (!mCharacterised)
        HB_STD::debugPrint(
            "HB_LayerMemory::getParameterPointer: please call setCharacteristics! See note in this method");
    if (!isEntry(index))
    {
        HB_STD::debugPrint("HB_LayerMemory::getParameterPointer index out of bounds %d!!", index);
        return nullptr;
    }
    int32_t* values = static_cast<int32_t*>(getDataBlock());
    return values ? values + index : nullptr;
}

void HB_LayerMemory::setup(globalData*)
{
    // Without a data block nothing is written. Ranges set by setEntry before this call show in the
    // starting values.
    if (int32_t* values = static_cast<int32_t*>(getDataBlock()))
        for (int32_t i = 0; i < kNumEntries; ++i)
            values[i] = static_cast<int32_t>(mRecords[static_cast<size_t>(i)].defaultValue);
}
