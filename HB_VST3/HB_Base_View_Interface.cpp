/*
 * Serves the editor from copied engine tables while values go to and from the engine on each call.
 * Initialize sets the order: copy the tables, start the base, then build the automatable index and
 * the modulator list from the copies. The pointers given out by getParamInfo and getModuleInfo
 * lead into these copies and last only until the next copying. The preset methods work on the
 * shared lists registered by name, of which "Presets" is the one matched against the engine's
 * state.
 */
#include "HB_Base_View_Interface.h"

#include "Core/Interface/HB_PresetFileName.h"
#include "Core/Log/HB_STD_Log.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

bool isComplex(const HB_parameter& info)
{
    // Only the low byte of the type tells the kind of parameter; the higher bits are masked off
    // before comparing.
    return (info.type & 0xFF) == k_complex;
}

bool isIntegral(const HB_parameter& info)
{
    const uint32_t type = info.type & 0xFF;
    return type == k_int || type == k_target;
}

void putBigEndian(uint8_t* at, uint32_t word)
{
    // Shifting gives the same byte order on every host: 0x00010203 is stored as 00 01 02 03.
    at[0] = static_cast<uint8_t>(word >> 24);
    at[1] = static_cast<uint8_t>(word >> 16);
    at[2] = static_cast<uint8_t>(word >> 8);
    at[3] = static_cast<uint8_t>(word);
}

// Takes only literals of four characters plus the terminator; "CcnK" becomes 0x43636E4B. The inner
// cast to uint8_t keeps a character above 0x7F from spreading its sign into the higher bytes.
constexpr uint32_t fourCharacters(const char (&code)[5])
{
    return (static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8) | static_cast<uint8_t>(code[3]);
}

} // namespace

HB_Base_View_Interface::HB_Base_View_Interface()
{
    HB_STD::debugPrint("HB_Base_View_Interface::HB_Base_View_Interface()");
    mPresetFileExtension = "fxp";
}

HB_Base_View_Interface::~HB_Base_View_Interface()
{
    HB_STD::debugPrint("HB_Base_View_Interface::~HB_Base_View_Interface()");
}

const HB_parameter* HB_Base_View_Interface::getParamInfo(int32_t index, bool byAutomatableIndex)
{
    if (byAutomatableIndex)
    {
        if (!mHasAutomatableTable || index < 0 || static_cast<size_t>(index) >= mAutomatableTable.size())
            return nullptr;
        // A published number no parameter claimed holds -1 here, which the range check below turns
        // into a null result.
        index = mAutomatableTable[static_cast<size_t>(index)];
    }
    if (index < 0 || static_cast<size_t>(index) >= parameterTable.size()) return nullptr;
    return &parameterTable[static_cast<size_t>(index)];
}

HB_ModuleInfo* HB_Base_View_Interface::getModuleInfo(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= mModules.size()) return nullptr;
    return &mModules[static_cast<size_t>(index)];
}

// Every opening of the editor copies the tables anew; the copies of an earlier opening go.
void HB_Base_View_Interface::copyTables(HB_AudioMan& engine)
{
    copyEngineModules(engine);
    parameterTable.clear();
    mAutomatableTable.clear();
    // Until Initialize has refilled the automatable table, lookups by automatable index answer
    // null instead of using numbers from the earlier opening.
    mHasAutomatableTable = false;
    mNumAutomatable = 0;
    modulatorBase = -1;
    float widest = 0.f;
    for (int32_t i = 0, n = engine.getNumParameters(false); i < n; ++i)
    {
        const HB_parameter* info = engine.getParamInfo(i, false);
        // An empty entry takes the place of a missing description, so a position in the table
        // stays equal to the engine's index.
        parameterTable.push_back(info ? *info : HB_parameter("", "", 0));
        if (!info) continue;
        if (info->flags & kParamFlagAutomatable) ++mNumAutomatable;
        // the first of equally wide selectors keeps its place
        const float range = info->maxValue - info->minValue;
        // Widest starts at zero and the comparison is strict, so a selector without a range is
        // never chosen, and ranges of 20, 35 and 35 choose the second.
        if ((info->flags & kParamFlagModSource) && (info->type & 0xFF) == k_int && range > widest)
        {
            widest = range;
            modulatorBase = i;
        }
    }
    layValueRoads(engine, true);
}

void HB_Base_View_Interface::Initialize(HB_ViewMan* viewMan)
{
    HB_AudioMan* engine = getAudioMan();
    // The copies are made before the base starts, so a lookup the base makes through the
    // overridden getters meets the new tables.
    if (engine) copyTables(*engine);
    HB_View_Interface::Initialize(viewMan);
    if (mNumAutomatable > 0)
    {
        // Sized by the automatable count and filled with -1 for numbers left unclaimed. With three
        // automatable parameters publishing 0, 2 and 7, slots 0 and 2 are filled, slot 1 stays -1
        // and 7 is dropped as out of range. Complex parameters are counted but get no slot; if two
        // publish the same number, the later one wins.
        mAutomatableTable.assign(static_cast<size_t>(mNumAutomatable), -1);
        for (size_t i = 0; i < parameterTable.size(); ++i)
        {
            const HB_parameter& info = parameterTable[i];
            const int32_t published = info.publishedNumber;
            if ((info.flags & kParamFlagAutomatable) && !isComplex(info) && published >= 0 &&
                published < mNumAutomatable)
                mAutomatableTable[static_cast<size_t>(published)] = static_cast<int32_t>(i);
        }
        mHasAutomatableTable = true;
    }
    if (modulatorBase >= 0) createModulatorList(&parameterTable[static_cast<size_t>(modulatorBase)]);
}

float HB_Base_View_Interface::engineValue(const HB_parameter& info)
{
    HB_AudioMan* engine = getAudioMan();
    return engine && info.paramNumber >= 0 ? engine->getParameterValue(info.paramNumber, false) : 0.f;
}

void HB_Base_View_Interface::view_setParameter(int32_t index, const void* value)
{
    const HB_parameter* info = getParamInfo(index, false);
    HB_AudioMan* engine = getAudioMan();
    if (!info || !engine || !value) return;
    // The parameter's kind decides how the untyped pointer is read: a complex value is handed on
    // as it is, anything else must point to one float.
    if (isComplex(*info))
        engine->setParameterValueComplex(index, value, 0);
    else
        engine->setParameterValue(index, false, *static_cast<const float*>(value));
    extern_setParameter(index, value, false);
    // Asked for last, when the engine already holds the new value the displays will read.
    if ((info->flags & kFlagRefreshAll) && getViewMan()) getViewMan()->requestParameterRefresh();
}

const void* HB_Base_View_Interface::getParameterValue(int32_t index)
{
    // Sources are tried in turn: the value road, the engine's own data for a complex parameter,
    // and last a float fetched from the engine. An unknown index reads as 0. A result in
    // scratchValue is overwritten by the next such call, so callers must use or copy it first.
    if (const float* value = valueRoad(index, &scratchValue)) return value;
    const HB_parameter* info = getParamInfo(index, false);
    HB_AudioMan* engine = getAudioMan();
    if (info && engine && isComplex(*info)) return engine->getParameterValueComplex(index);
    scratchValue = info ? engineValue(*info) : 0.f;
    // Rounds to the nearest whole number with halves going up, so 2.5 gives 3 and -2.5 gives -2.
    if (info && isIntegral(*info)) scratchValue = std::floor(scratchValue + 0.5f);
    return &scratchValue;
}

float HB_Base_View_Interface::getParameterValueBits(int32_t index)
{
    // The road's value goes into a local, so a pointer to scratchValue handed out earlier keeps
    // its value here.
    float value = 0.f;
    return valueRoad(index, &value) ? value : HB_View_Interface::getParameterValueBits(index);
}

HB_ValueToString::ValueString HB_Base_View_Interface::getCustomValueString(int32_t index, float value,
                                                                           int32_t alternative)
{
    HB_AudioMan* engine = getAudioMan();
    if (!engine) return {};
    return engine->getValueStringForValue(index, HB_ParamValue::fromFloat(value), alternative);
}

HB_ValueToString::ValueString HB_Base_View_Interface::getConvertedValue(int32_t index, float value, int32_t unit,
                                                                        int32_t alternative)
{
    HB_AudioMan* engine = getAudioMan();
    if (!engine) return {};
    return engine->getConvertedValueStringForValue(index, HB_ParamValue::fromFloat(value), unit, alternative);
}

void HB_Base_View_Interface::nativePresetChanged(const char* name)
{
    std::printf("HB_Base_View_Interface::nativePresetChanged( %s )\n", name ? name : "");
    if (HB_ViewMan* viewMan = getViewMan()) viewMan->requestParameterRefresh();
}

std::string HB_Base_View_Interface::presetFileText()
{
    const HB_parameter* file = findParameter("VAzad", "PFile");
    HB_AudioMan* engine = getAudioMan();
    if (!file || !engine || !isComplex(*file)) return {};
    const auto* text = static_cast<const char*>(engine->getParameterValueComplex(file->paramNumber));
    if (!text) return {};
    // The parameter's maximum serves as the text's buffer size, held between 0 and 255: 64 stays
    // 64, 1024 becomes 255. The length search stops there, so the text need not end in a zero.
    const size_t size = std::min<size_t>(static_cast<size_t>(std::max(file->maxValue, 0.f)), 255);
    std::string name(text, strnlen(text, size));
    return name == "..." ? "initialize" : name;
}

void HB_Base_View_Interface::presentPresetChanged()
{
    HB_STD::debugPrint("HB_Base_View_Interface::presentPresetChanged()");
    const std::shared_ptr<ModulePresetList> list = getSharedModulePresetList("Presets");
    // The flag skips the list update for one notification only and is cleared at once; the base is
    // still told below.
    if (ignorePresetNotification)
    {
        ignorePresetNotification = false;
        HB_STD::debugPrint("ignorePresetNotification true");
    }
    else if (list)
    {
        std::string current = list->getCurrentPresetName();
        // The same replacement presetFileText makes, so the two names can be compared further
        // down.
        if (current == "...") current = "initialize";
        list->setCurrentPreset(current, mPresetFileExtension, 0, false);
        const std::string text = presetFileText();
        HB_STD::debugPrint("presentPresetChanged saved in state is %s", text.c_str());
        HB_PresetFileName split;
        // The pending name is set only when the engine's text names the list's current preset. The
        // text "Pad.fxp" with current preset "Pad" passes on "Pad" and "fxp". An empty extension
        // is handled apart because substr(1) on an empty string throws.
        if (HB_splitPresetFileName(text, &split) && split.name == current)
            list->setPendingPresetName(current, split.extension.empty() ? "" : split.extension.substr(1));
    }
    HB_View_Interface::presentPresetChanged();
}

bool HB_Base_View_Interface::getProcessDescription(HB_ProcessDescription* out)
{
    HB_AudioMan* engine = getAudioMan();
    const HB_ProcessDescription* description = engine ? engine->getProcessDescription() : nullptr;
    // On failure the caller's structure is left as it was.
    if (!description || !out) return false;
    *out = *description;
    return true;
}

std::vector<uint8_t> HB_Base_View_Interface::getNativePresetData(const char* /*path*/)
{
    HB_AudioMan* engine = getAudioMan();
    if (!engine) return {};
    int32_t size = 0;
    const char* state = engine->getStateInfo(&size, 0, nullptr);
    if (!state || size <= 0) return {};
    // Zero filling matters: header bytes not written below, and the rest of the name field, stay
    // zero.
    std::vector<uint8_t> image(kProgramHeaderSize + static_cast<size_t>(size), 0);
    uint8_t* header = image.data();
    putBigEndian(header + 0, fourCharacters("CcnK"));
    // The length leaves out the first 8 bytes, the mark and this field itself. A state of 1000
    // bytes makes an image of 1060, with 1052 written here and 1000 at offset 56.
    putBigEndian(header + 4, static_cast<uint32_t>(size) + 52);
    putBigEndian(header + 8, fourCharacters("FPCh"));
    putBigEndian(header + 12, 1);
    putBigEndian(header + 16, static_cast<uint32_t>(engine->getPluginID()));
    putBigEndian(header + 20, 1);
    putBigEndian(header + 24, static_cast<uint32_t>(engine->getNumParameters(true)));
    const std::shared_ptr<ModulePresetList> list = getSharedModulePresetList("Presets");
    std::string name = list ? list->getCurrentPresetName() : std::string();
    if (name.empty()) name = "init";
    // The name field covers offsets 28 to 55. At most 27 bytes are copied, so a name of 30
    // characters is cut and the field still ends in a zero.
    std::memcpy(header + 28, name.data(), std::min(name.size(), kProgramNameSize - 1));
    putBigEndian(header + 56, static_cast<uint32_t>(size));
    std::memcpy(header + kProgramHeaderSize, state, static_cast<size_t>(size));
    return image;
}

void HB_Base_View_Interface::externSetPresetName(const char* name)
{
    if (const std::shared_ptr<ModulePresetList> list = getSharedModulePresetList("Presets"))
        list->setCurrentPreset(name ? name : "", ".fxp", 0, false);
    HB_STD::debugPrint("externSetPresetName");
}

void HB_Base_View_Interface::setModulePresetList(const std::string& name,
                                                 std::shared_ptr<ModulePresetList> list)
{
    // A null list removes the entry, so the map never holds a null pointer and a found entry is
    // always usable.
    if (list)
        presetLists[name] = std::move(list);
    else
        presetLists.erase(name);
}

std::shared_ptr<ModulePresetList> HB_Base_View_Interface::getSharedModulePresetList(const char* name) const
{
    // A null name is looked up as the empty name, since a std::string must not be made from a null
    // pointer.
    const auto at = presetLists.find(name ? name : "");
    return at == presetLists.end() ? nullptr : at->second;
}

int32_t HB_Base_View_Interface::getModulePresetListKind(const char* name)
{
    const std::shared_ptr<ModulePresetList> list = getSharedModulePresetList(name);
    return list ? list->getKind() : -1;
}
