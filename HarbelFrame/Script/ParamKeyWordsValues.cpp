/*
 * Reads and writes single values by a dotted path of module, parameter and an optional further
 * part, without building an accessor. Both directions find the module first and then the parameter
 * through findPathParameter. Reads that match no module are tried as modulator names. Paths into
 * complex parameters are passed on to the module that owns them. A successful write also clears a
 * flag in the parameter record, which a read leaves alone.
 */
#include "Core/Params/HB_Types.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_AudioObject.h"
#include "Patch/HB_ParaMan.h"
#include "Script/ParamKeyWords.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The direct path reads and writes of patch texts. Their "ERROR: ..." lines go to the standard
// output, not the log.

namespace
{

// Parameters clear this on preset load unless a script wrote them since.
constexpr uint32_t kScriptWrittenClears = kParamFlagClearedOnPresetLoad;
constexpr uint32_t kIsModSourceMask = 0x100010;

bool isValueWord(const char* part, const char* word)
{
    return std::strcmp(part, word) == 0;
}

// "Parameter<digits>": the engine-wide index it names, 0 for none.
int32_t numberedParameter(const char* part)
{
    // The length without the terminating zero. "Parameter12" gives 12, whereas "Parameter" alone
    // or "Parameter1a" gives -1, which sends the caller on to a search by name. "Parameter0" gives
    // 0, which findPathParameter refuses.
    constexpr size_t kPrefix = sizeof("Parameter") - 1;
    if (std::strncmp(part, "Parameter", kPrefix) != 0 || part[kPrefix] == '\0') return -1;
    // The cast to unsigned char is needed because isdigit is undefined for negative values, which
    // a plain char can hold.
    for (const char* c = part + kPrefix; *c; ++c)
        if (!std::isdigit(static_cast<unsigned char>(*c))) return -1;
    return std::atoi(part + kPrefix);
}

// Tells a field of the record from a path inside a complex value. The words have to match the
// comparisons at the end of getObjectValue: one missing here would be sent to the module when the
// parameter is complex.
bool isFieldWord(const char* part)
{
    for (const char* word : {"id", "type", "min", "max", "isModSource"})
        if (isValueWord(part, word)) return true;
    return false;
}

} // namespace

bool ParamKeyWords::readComplex(const HB_ObjectPath& p, float* out)
{
    HB_AudioObject* module = nullptr;
    const HB_parameter* record = nullptr;
    int32_t local = -1;
    // The module fills a local first, so a failed read leaves the caller's value untouched.
    float value = 0.f;
    if (!findPathTarget(p, &module, &record, &local) ||
        !module->readComplexPath(local, p.parts + 2, p.count - 2, &value))
        return false;
    *out = value;
    return true;
}

bool ParamKeyWords::writeComplex(const HB_ObjectPath& p, float value)
{
    HB_AudioObject* module = nullptr;
    const HB_parameter* record = nullptr;
    int32_t local = -1;
    // The order matters: module is set only once findPathTarget has succeeded.
    return findPathTarget(p, &module, &record, &local) &&
           module->writeComplexPath(local, p.parts + 2, p.count - 2, value);
}

// The parameter P1 of a module: "Parameter<n>" by its engine-wide index, else by name; -1 none.
int32_t ParamKeyWords::findPathParameter(const HB_ObjectPath& p, int32_t module)
{
    const int32_t numbered = numberedParameter(p.parts[1]);
    if (numbered == 0) return -1;
    // Checks that the record exists, not that it belongs to the given module; findPathTarget adds
    // that test for the callers that need a module-relative index.
    if (numbered > 0) return mParaMan->getParameterRecord(numbered) ? numbered : -1;
    return mParaMan->findParameterInModule(module, p.parts[1]);
}

// "Modulator.count" and "Modulator.<source name>"; false for everything else.
bool ParamKeyWords::modulatorValue(const HB_ObjectPath& p, float* out)
{
    if (!isValueWord(p.parts[0], "Modulator")) return false;
    // Without an owner or its global data the count is 0: "count" then reads 0, and names find
    // nothing.
    const globalData* g = mParaMan->getOwner() ? mParaMan->getOwner()->getGlobalData() : nullptr;
    const int32_t count = g ? g->modSourceCount : 0;
    // Tested before the names, so a source called "count" can't be reached by its name.
    if (isValueWord(p.parts[1], "count"))
    {
        *out = static_cast<float>(count);
        return true;
    }
    // The value of a name is its position in the source list, and the first of two equal names
    // wins. A path with more than two parts skips the loop and ends in the error line.
    for (int32_t source = 0; p.count == 2 && source < count; ++source)
        if (isValueWord(mParaMan->getModSourceName(source), p.parts[1]))
        {
            *out = static_cast<float>(source);
            return true;
        }
    std::printf("ERROR: No Modulator with that name: %s\n", p.parts[1]);
    return false;
}

bool ParamKeyWords::getObjectValue(const char* path, float* out)
{
    if (!mParaMan || !path || !out) return false;
    const HB_ObjectPath p(path);
    const int32_t module = p.count >= 2 ? mParaMan->findModuleIndex(p.parts[0]) : -1;
    HB_AudioObject* object = mParaMan->getModuleAt(module);
    // Modulator paths are tried only when no module has the name, so a module called "Modulator"
    // takes precedence.
    if (!object) return modulatorValue(p, out);
    // "id" and "NumParameters" are taken before the parameter search and therefore hide parameters
    // of the same name.
    if (isValueWord(p.parts[1], "id"))
    {
        *out = static_cast<float>(module);
        return true;
    }
    if (isValueWord(p.parts[1], "NumParameters"))
    {
        *out = static_cast<float>(object->countParameters(false));
        return true;
    }
    const HB_parameter* record = mParaMan->getParameterRecord(findPathParameter(p, module));
    if (!record)
    {
        std::printf("Couldn't find ParameterID\n");
        return false;
    }
    const uint32_t type = record->type & 0xFF;
    // For a complex parameter "min" or "type" is still answered from the record below; a bare path
    // or another third word goes to the module.
    if (type == k_complex && (p.count == 2 || !isFieldWord(p.parts[2])))
        return readComplex(p, out); // the module reads inside its complex value, or nothing does
    float value = 0.f;
    // A meter reads as 0 here, without asking the manager for a value.
    if (p.count == 2)
        value = type == k_meter ? 0.f : mParaMan->getCurrentValue(record->paramNumber, false);
    else if (isValueWord(p.parts[2], "id"))
        value = static_cast<float>(record->paramNumber);
    else if (isValueWord(p.parts[2], "type"))
        value = static_cast<float>(type);
    else if (isValueWord(p.parts[2], "min"))
        value = record->minValue;
    else if (isValueWord(p.parts[2], "max"))
        value = record->maxValue;
    else if (isValueWord(p.parts[2], "isModSource"))
        value = (record->flags & kIsModSourceMask) == kParamFlagModSource ? 1.f : 0.f;
    else
        return false;
    *out = value;
    return true;
}

bool ParamKeyWords::setObjectValue(const char* path, float value)
{
    if (!mParaMan || !path) return false;
    const HB_ObjectPath p(path);
    const int32_t module = p.count >= 2 ? mParaMan->findModuleIndex(p.parts[0]) : -1;
    // An unknown module fails without output, while an unknown parameter in a known module prints
    // an error.
    if (!mParaMan->getModuleAt(module)) return false;
    const int32_t index = findPathParameter(p, module);
    const HB_parameter* record = mParaMan->getParameterRecord(index);
    if (!record)
    {
        std::printf("ERROR: Can't find writable Parameter %s in Module %s\n", p.parts[1], p.parts[0]);
        return false;
    }
    // A third part is writable only inside a complex parameter. Fields such as "min" can be read
    // but end here in an error, and the flag is cleared only after the module has accepted the
    // value.
    if (p.count >= 3)
    {
        if ((record->type & 0xFF) == k_complex && writeComplex(p, value))
        {
            const_cast<HB_parameter*>(record)->flags &= ~kScriptWrittenClears;
            return true;
        }
        std::printf("ERROR: Can't write to %s.%s.%s\n", p.parts[0], p.parts[1], p.parts[2]);
        return false;
    }
    const uint32_t type = record->type & 0xFF;
    if (type == k_meter || type == k_complex)
    {
        std::printf("ERROR: Can't write numerical value to  %s.%s\n", p.parts[0], p.parts[1]);
        return false;
    }
    // Drops the fraction instead of rounding: 2.9 is stored as 2 and -2.9 as -2.
    if (type == k_int) value = static_cast<float>(static_cast<int32_t>(value));
    // the table is the manager's own; only its record is read-only through this view
    const_cast<HB_parameter*>(record)->flags &= ~kScriptWrittenClears;
    // Runs after the flag is cleared, so code reached from setParam already sees the parameter as
    // written by a script.
    mParaMan->setParam(index, kScriptSetParamFlags != 0, value, kScriptSetParamSecond);
    return true;
}
