// HB_View_Interface: module look-ups by display name, the selected module, pages, module states
// and the device patch writer.
#include "Core/Interface/HB_View_Interface.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Engine/Manager/HB_AudioManager.h"

#include <algorithm>
#include <cstring>

namespace
{

// A preset list of another kind leaves getStateInfo(moduleName) with the whole patch, because only
// this kind triggers the module selection.
constexpr int32_t kModulePresetListKind = 2; // a list of one module's presets
constexpr const char* kDeviceProductId = "com.harbel.ferrowt";

// Cuts a display name at its first slash: "Filter/Warm" gives "Filter", a name without a slash
// comes back whole, and one that starts with a slash gives an empty string. The name must not be
// null, since strchr reads it at once.
std::string beforeSlash(const char* name)
{
    const char* slash = std::strchr(name, '/');
    return slash ? std::string(name, static_cast<size_t>(slash - name)) : std::string(name);
}

} // namespace

// Only the part before the slash is compared, so "Filter/Warm" and "Filter" find the same module.
// The scan runs in id order and the first match wins; null means no name or no match.
HB_ModuleInfo* HB_View_Interface::findModuleByName(const char* name)
{
    if (!name) return nullptr;
    const std::string wanted = beforeSlash(name);
    const int32_t modules = getNumModules();
    // The comparison is bounded by the array size, so a longName that fills its array without a
    // terminator is not read past its end. The size test then rejects a wanted name as long as the
    // array or longer, which could otherwise match on its first characters alone.
    for (int32_t id = 0; id < modules; ++id)
        if (HB_ModuleInfo* module = getModuleInfo(id);
            module && strncmp(module->longName, wanted.c_str(), sizeof module->longName) == 0 &&
            wanted.size() < sizeof module->longName)
            return module;
    return nullptr;
}

// Counts the parameters whose type is in types, per module in counts and overall in the result. A
// type listed twice counts its parameters twice.
int32_t HB_View_Interface::getModuleNames(std::vector<int32_t>& counts, const std::vector<uint32_t>& types)
{
    // Old contents are replaced by one zero per module. The max keeps a negative module count from
    // turning into a huge size.
    counts.assign(static_cast<size_t>(std::max(getNumModules(), 0)), 0);
    int32_t total = 0;
    const int32_t n = getNumParameters();
    for (int32_t i = 0; i < n; ++i)
    {
        const HB_parameter* info = getParamInfo(i, false);
        if (!info || (info->flags & kParamFlagPresetOnly)) continue;
        for (uint32_t type : types)
        {
            if (type != info->type) continue;
            // A parameter whose module number lies outside the table is left out of counts but
            // still raises the total, so the result can be larger than the sum of counts.
            if (info->moduleNumber >= 0 && static_cast<size_t>(info->moduleNumber) < counts.size())
                ++counts[static_cast<size_t>(info->moduleNumber)];
            ++total;
        }
    }
    return total;
}

// A null name clears the whole selection. Otherwise the name is resolved through findModuleByName,
// and name and id change together: both set on a match, both reset when the module is unknown.
void HB_View_Interface::setCurrentModule(const char* name, uint64_t handle)
{
    if (!name)
    {
        mCurrentModuleName.clear();
        mCurrentModuleId = -1;
        mCurrentModuleHandle = 0;
        return;
    }
    // Stored before the look-up, so the handle is the one passed in even when no module matches.
    mCurrentModuleHandle = handle;
    const HB_ModuleInfo* module = findModuleByName(name);
    if (!module)
    {
        mCurrentModuleName.clear();
        mCurrentModuleId = -1;
        return;
    }
    // Keeps the part that was matched, so selecting "Filter/Warm" stores "Filter".
    mCurrentModuleName = beforeSlash(name);
    HB_STD::debugPrint("module selected: %s as %s", name, mCurrentModuleName.c_str());
    mCurrentModuleId = module->moduleID;
}

void HB_View_Interface::selectPage(int32_t page)
{
    // the page switches when the value comes back through extern_setParameter
    const float value = static_cast<float>(page);
    // A negative index means there is no page parameter, and the request is dropped.
    if (mPageParam >= 0) view_setParameter(mPageParam, &value);
}

void HB_View_Interface::presentPresetChanged()
{
    // the "Presets" list answers its current preset name once the preset list model exists
    HB_STD::debugPrint("HB_View_Interface::presentPresetChanged - NULL");
}

// Copies the engine's state bytes into a vector the caller owns. No engine, a null state and a
// length of zero or less all give an empty vector.
std::vector<uint8_t> HB_View_Interface::getStateInfo()
{
    HB_AudioMan* engine = getAudioMan();
    if (!engine) return {};
    int32_t length = 0;
    const char* state = engine->getStateInfo(&length, 0, nullptr);
    if (!state || length <= 0) return {};
    return std::vector<uint8_t>(state, state + length);
}

// The module name plays no part here. False means there was no engine or it refused the data, and
// in both cases the host is not called.
bool HB_View_Interface::setStateInfo(const void* data, int32_t size, const char* /*moduleName*/,
                                     int32_t option)
{
    HB_AudioMan* engine = getAudioMan();
    if (!engine || !engine->setStateInfo(data, size, option)) return false;
    engine->callHostCallback(2, 0); // a load from the editor changed every value behind the host's back
    return true;
}

// Narrows the engine's state to one module by writing that module's id to the selection parameter,
// reading the state, and writing 0 back. A null name, a name that is no module preset list or an
// unknown module skips the selection, and the plain state is returned.
std::vector<uint8_t> HB_View_Interface::getStateInfo(const char* moduleName)
{
    // Doubles as the flag for the reset below: it is non-null only when the selection was really
    // written.
    const HB_parameter* selected = nullptr;
    if (moduleName && getModulePresetListKind(moduleName) == kModulePresetListKind)
    {
        if (const HB_ModuleInfo* module = findModuleByName(moduleName))
        {
            selected = findParameter("VAzad", "SelMod");
            if (selected)
            {
                const float id = static_cast<float>(module->moduleID);
                HB_STD::debugPrint("setting ModuleSelect %f - %s\n", static_cast<double>(id), moduleName);
                view_setParameter(selected->paramNumber, &id);
            }
            else
                HB_STD::debugPrint("findParameter ( VAzad, SelMod ) FAILED");
        }
        else
            HB_STD::debugPrint("getStateInfo Module not found: %s/n", moduleName);
    }
    // Has to stand between the two parameter writes, because the selection in force at this call
    // decides what the state holds.
    std::vector<uint8_t> state = getStateInfo();
    // Always back to the whole patch, state or not: a module left selected would make the next
    // whole-state save hold that one module.
    if (selected)
    {
        const float none = 0.f;
        view_setParameter(selected->paramNumber, &none);
    }
    return state;
}

// Writes 1 or 0 to the parameter; when the look-up finds none, the call has no effect.
void HB_View_Interface::setDoNotSaveInstance(bool flag)
{
    const HB_parameter* info = findParameter("VAzad", "0Instnc");
    const float value = flag ? 1.f : 0.f;
    if (info) view_setParameter(info->paramNumber, &value);
}

// Builds the patch as XML text, one Value element per table row, from the current parameter
// values. The result is either the complete text or an empty string.
std::string HB_View_Interface::writeDevicePatch()
{
    const int32_t n = getNumParameters();
    std::string text;
    // Room for 1000 characters per parameter plus 4000 for the frame, so 200 parameters reserve
    // 204000 and appending rarely has to reallocate.
    text.reserve(static_cast<size_t>(std::max(n, 0)) * 1000 + 4000);
    text += "<?xml version=\"1.0\"?>\n<JukeboxPatch version=\"1.0\" >\n\t<DeviceNameInEnglish>\n\t\tFerrow "
            "T\n\t</DeviceNameInEnglish>\n";
    text += "\t<Properties deviceProductID=\"";
    text += kDeviceProductId;
    text += "\"  deviceVersion=\"0.0\" >\n";
    text += "\t\t<Object name=\"custom_properties\" >\n";
    int32_t rows = 0;
    for (const DevicePatchRow& row : mDevicePatchTable)
    {
        // The table ends at its first row with an empty module name; the row count caps the walk
        // at n rows for a table without such an end.
        if (row.module[0] == 0 || rows++ >= n) break;
        // The row's text fields may fill their arrays without a terminator, so each length is
        // bounded by the array size.
        const std::string module(row.module, strnlen(row.module, sizeof row.module));
        const std::string parameter(row.parameter, strnlen(row.parameter, sizeof row.parameter));
        const HB_parameter* info = findParameter(module.c_str(), parameter.c_str());
        if (!info)
        {
            HB_STD::debugPrint("can't find %s:%s", module.c_str(), parameter.c_str());
            // One unknown parameter discards everything built so far, so a caller never gets a
            // patch with a row left out.
            return {};
        }
        const void* current = getParameterValue(info->paramNumber);
        const float value = current ? *static_cast<const float*>(current) : info->defaultValue;
        char line[256];
        const std::string property(row.property, strnlen(row.property, sizeof row.property));
        // Only the low byte of type tells the kind. Integers are written as their distance from
        // the minimum, and the 0.1 keeps a float just under a whole number from being truncated
        // one too low: with minimum 1, a stored 3.9999998 gives 3 and not 2.
        if ((info->type & 0xFF) == k_int)
            HB_STD::sprintv(line,
                            "\t\t\t<Value property=\"%s\"  type=\"number\" >\n\t\t\t\t%d\n\t\t\t</Value>\n",
                            property.c_str(), static_cast<int>(value + 0.1f - info->minValue));
        else if ((info->type & 0xFF) == k_float)
        {
            // Floats are written as their place in the range, from 0 to 1: with -12 to 12, a value
            // of 6 gives 18 / 24 = 0.750000. An empty range gives 0 instead of a division by zero,
            // and values outside the range are clamped.
            const float span = info->maxValue - info->minValue;
            const float normalised =
                span == 0.f ? 0.f : std::clamp((value - info->minValue) / span, 0.f, 1.f);
            HB_STD::sprintv(line,
                            "\t\t\t<Value property=\"%s\"  type=\"number\" >\n\t\t\t\t%.6f\n\t\t\t</Value>\n",
                            property.c_str(), static_cast<double>(normalised));
        }
        else
            line[0] = 0;
        // A parameter of another kind adds an empty string here, so it leaves no element but still
        // counts as a row.
        text += line;
    }
    text += "\t\t</Object>\n\t</Properties>\n</JukeboxPatch>";
    HB_STD::debugPrint("%s", text.c_str());
    return text;
}
