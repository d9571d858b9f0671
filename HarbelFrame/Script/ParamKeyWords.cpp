/*
 * Turns an object path into an accessor, or null when the path has no valid target. findProperty
 * splits the path, lets the first part choose the whole table, one module, an instance array or
 * any module, and then branches on the second part and the number of parts. For named parameters
 * the manager is asked for the numbered names one by one, and the answers become a first index,
 * counts and strides. Accessors pass through adopt(), which puts them in the base class's owning
 * list, so callers must not delete them.
 */
#include "Script/ParamKeyWords.h"

#include "Core/Log/HB_STD_Log.h"
#include "Patch/HB_ParaMan.h"

#include <cstring>
#include <string>

namespace
{

constexpr int32_t kMaxRun = 256; // numbered names tried for one '@'

bool is(const char* part, const char* word)
{
    return std::strcmp(part, word) == 0;
}

bool endsWithAt(const char* part)
{
    const size_t length = std::strlen(part);
    return length > 0 && part[length - 1] == '@';
}

std::string stem(const char* part)
{
    return std::string(part, std::strlen(part) - (endsWithAt(part) ? 1 : 0));
}

// The field kind of a word after a parameter, or -1 for any other word.
int32_t fieldOf(const char* word)
{
    // The order must match HB_ParamField, as the position is the returned kind: max gives 4. The
    // loop skips entry 0, so an empty part is never taken for the value field.
    static const char* const kWords[kNumFields] = {"", "type", "id", "min", "max", "moduleID", "modSource"};
    for (int32_t k = kFieldType; k < kNumFields; ++k)
        if (is(word, kWords[k])) return k;
    return -1;
}

// A run of numbered parameter names in one module: Name1, Name2, ... until the first missing.
struct Run
{
    int32_t count = 0;
    int32_t first = -1;
    int32_t stride = 0;
};

// Tries the names for 1, 2, 3 and so on and stops at the first gap. Entries at 40, 43 and 46 give
// first 40, stride 3 and count 3. The stride comes from the first two alone, so a run counts as
// evenly spaced.
template <class NameOf> Run findRun(HB_ParaMan& paraMan, int32_t module, bool numbered, NameOf nameOf)
{
    Run run;
    const int32_t limit = numbered ? kMaxRun : 1;
    for (int32_t k = 1; k <= limit; ++k)
    {
        const int32_t index = paraMan.findParameterInModule(module, nameOf(k).c_str());
        if (index < 0) break;
        if (k == 1) run.first = index;
        if (k == 2) run.stride = index - run.first;
        run.count = k;
    }
    return run;
}

} // namespace

ParamKeyWords::ParamKeyWords(HB_ParaMan* paraMan) : mParaMan(paraMan)
{
}

int32_t ParamKeyWords::getTextPosition()
{
    return mParaMan ? mParaMan->getParsePosition() : 0;
}

void ParamKeyWords::setTextPosition(int32_t position)
{
    if (mParaMan) mParaMan->setParsePosition(position);
}

HBM_ObjectProperty* ParamKeyWords::adopt(HBM_ObjectProperty* property)
{
    adoptAccessor(property);
    return property;
}

HBM_ObjectProperty* ParamKeyWords::findProperty(const char* path)
{
    if (!mParaMan || !path) return nullptr;
    const HB_ObjectPath p(path);
    const int32_t n = p.count;
    // Other words after Global fall through, so a module of that name can still be found.
    if (is(p.parts[0], "Global") && n >= 2 &&
        (is(p.parts[1], "numModules") || is(p.parts[1], "numParameters") || is(p.parts[1], "Parameter@")))
        return globalProperty(p);

    HB_ModuleList modules;
    if (n < 2 || !findModules(p.parts[0], &modules)) return nullptr;
    // Has to come before the isAny() branch, which refuses whatever reaches it.
    if (is(p.parts[1], "Parameter@")) return anyParamProperty(p, modules);
    // These three words win over a parameter of the same name in the module.
    if (n == 2)
    {
        if (is(p.parts[1], "active"))
            return adopt(new HB_AnyModuleProperty(HB_AnyModuleProperty::kActive, modules, mParaMan));
        if (is(p.parts[1], "id"))
            return adopt(new HB_AnyModuleProperty(HB_AnyModuleProperty::kId, modules, mParaMan));
        if (is(p.parts[1], "numParameters"))
            return adopt(new HB_AnyModuleProperty(HB_AnyModuleProperty::kNumParameters, modules, mParaMan));
    }
    if (modules.isAny())
    {
        // parameters of any module are reached only through "Parameter[]"
        if (n == 4)
        {
            HB_STD::debugPrint("woah, numStrings == 4\n");
            HB_STD::debugPrint("Cannot directly access parameters of Module[] or Parameter[]/n");
        }
        else if (n == 3 && fieldOf(p.parts[2]) < 0)
        {
            HB_STD::debugPrint("woah, numStrings = %d\n", n);
            HB_STD::debugPrint("Cannot directly access parameters of Module[]/n");
        }
        return nullptr;
    }
    return namedParamProperty(path, p, modules);
}

// "Module@" is any module by a 0-based index; "Name@" the instances Name1..Name8 (1-based);
// otherwise one module by name.
bool ParamKeyWords::findModules(const char* part, HB_ModuleList* modules)
{
    if (is(part, "Module@"))
    {
        modules->count = 1;
        modules->modules[0] = HB_ModuleList::kAny;
        return true;
    }
    if (!endsWithAt(part))
    {
        modules->count = 1;
        modules->modules[0] = mParaMan->findModuleIndex(part);
        return modules->modules[0] >= 0;
    }
    HB_STD::debugPrint("found Object Array: %s\n", part);
    const std::string name = stem(part);
    modules->count = 0;
    // The limit is the size of the modules array. Osc1, Osc2 and Osc4 make an array of two, since
    // the search ends at the missing Osc3.
    for (int32_t k = 1; k <= HBM_ObjectAccessor::kMaxParts; ++k)
    {
        const int32_t index = mParaMan->findModuleIndex((name + std::to_string(k)).c_str());
        if (index < 0) break;
        modules->modules[modules->count++] = index;
    }
    return modules->count > 0 && modules->modules[0] >= 1;
}

HBM_ObjectProperty* ParamKeyWords::globalProperty(const HB_ObjectPath& p)
{
    if (is(p.parts[1], "numModules"))
        return adopt(new HB_GlobalProperty(HB_GlobalProperty::kNumModules, mParaMan));
    if (is(p.parts[1], "numParameters"))
        return adopt(new HB_GlobalProperty(HB_GlobalProperty::kNumParameters, mParaMan));
    // "Global.Parameter[i]": the whole table, index value 1 selecting the entry
    const int32_t kind = p.count == 3 ? fieldOf(p.parts[2]) : kFieldValue;
    if (kind < 0) return nullptr;
    HB_ParamProperty::Layout layout;
    // first[0] stays 0 and the stride is 1, so index value 1 is itself the table index. The count
    // is the table's size at look-up time.
    layout.global = true;
    layout.paramCount = mParaMan->getParameterCount();
    layout.paramStride = 1;
    return adopt(new HB_ParamProperty(layout, static_cast<HB_ParamField>(kind), mParaMan));
}

HBM_ObjectProperty* ParamKeyWords::anyParamProperty(const HB_ObjectPath& p, const HB_ModuleList& modules)
{
    const int32_t n = p.count;
    // The value is the default; with five or more parts an unknown third word keeps it, while with
    // three it makes the look-up fail.
    int32_t kind = kFieldValue;
    if (n == 3)
    {
        HB_STD::debugPrint("woah, numStrings = %d\n", n);
        kind = fieldOf(p.parts[2]);
        if (kind < 0) return nullptr;
    }
    else if (n == 4)
    {
        HB_STD::debugPrint("woah, numStrings == 4\n");
        HB_STD::debugPrint("Cannot directly access parameters of Module[] or Parameter[]/n");
        return nullptr;
    }
    else if (n >= 5 && fieldOf(p.parts[2]) >= 0)
        kind = fieldOf(p.parts[2]);
    return adopt(new HB_AnyParamProperty(static_cast<HB_ParamField>(kind), modules, mParaMan));
}

// A parameter by name after one module or an instance array: "M.P", "M.P.max", "M.Osc@.Tune",
// "M.Osc@.Tune.id".
HBM_ObjectProperty* ParamKeyWords::namedParamProperty(const char* path, const HB_ObjectPath& p,
                                                      const HB_ModuleList& modules)
{
    const int32_t n = p.count;
    if (n == 2) return paramRunProperty(path, p, modules, p.parts[1], nullptr, kFieldValue);
    if (n == 3)
    {
        HB_STD::debugPrint("woah, numStrings = %d\n", n);
        const int32_t kind = fieldOf(p.parts[2]);
        // A field word wins over a sub-parameter: M.Osc1.min is the minimum of Osc1, while
        // M.Osc1.min.id is the id of "Osc1 min".
        if (kind >= 0)
            return paramRunProperty(path, p, modules, p.parts[1], nullptr, static_cast<HB_ParamField>(kind));
        return paramRunProperty(path, p, modules, p.parts[1], p.parts[2], kFieldValue);
    }
    if (n == 4)
    {
        HB_STD::debugPrint("woah, numStrings == 4\n");
        const int32_t kind = fieldOf(p.parts[3]);
        if (kind < 0) return nullptr;
        return paramRunProperty(path, p, modules, p.parts[1], p.parts[2], static_cast<HB_ParamField>(kind));
    }
    HB_STD::debugPrint("woah, numStrings = %d\n", n);
    // From five parts on, the third must be a field word and the later parts are ignored.
    const int32_t kind = fieldOf(p.parts[2]);
    if (kind < 0) return nullptr;
    return paramRunProperty(path, p, modules, p.parts[1], nullptr, static_cast<HB_ParamField>(kind));
}

// The parameter name, or the pair "name subName"; a part ending in '@' stands for its numbered
// run. The second path part's run is the parameter run (index value 1), the third's the sub run (index value
// 2).
HBM_ObjectProperty* ParamKeyWords::paramRunProperty(const char* path, const HB_ObjectPath& p,
                                                    const HB_ModuleList& modules, const char* name,
                                                    const char* subName, HB_ParamField kind)
{
    // The first module stands for all: counts and strides are measured in it and used for the
    // whole array.
    const int32_t module = modules.modules[0];
    const bool nameRun = endsWithAt(name);
    const bool subRun = subName && endsWithAt(subName);
    const std::string a = stem(name);
    const std::string b = subName ? stem(subName) : std::string();
    // k and s matter only where the part ends in '@': Osc@ and Tune@ with k = 2 and s = 3 give
    // "Osc2 Tune3", Osc@ and Tune give "Osc2 Tune".
    auto compose = [&](int32_t k, int32_t s)
    {
        std::string text = nameRun ? a + std::to_string(k) : a;
        if (subName) text += " " + (subRun ? b + std::to_string(s) : b);
        return text;
    };
    if (subName)
        HB_STD::debugPrint("%s must be subparametized\n", path);
    else if (nameRun)
        HB_STD::debugPrint("found Object Param Array: %s\n", name);

    // Each run is measured with the other number held at 1. If Osc1 Tune1, Osc1 Tune2 and Osc2
    // Tune1 sit at 10, 11 and 14, the parameter stride is 4 and the sub stride 1, which puts Osc2
    // Tune2 at 15.
    const Run params = findRun(*mParaMan, module, nameRun, [&](int32_t k) { return compose(k, 1); });
    if (params.count == 0) return nullptr;
    // The sub run starts from the name just found, so its count is at least 1. Without a sub run,
    // one entry with stride 0 stands in.
    const Run subs = subRun ? findRun(*mParaMan, module, true, [&](int32_t s) { return compose(1, s); })
                            : Run{1, params.first, 0};
    const std::string baseName = compose(1, 1);
    HB_STD::debugPrint("found %d x %s, striding %d [%d x %d], in %d * %s\n", params.count, baseName.c_str(),
                       params.stride, subs.count, subs.stride, modules.count, p.parts[0]);

    HB_ParamProperty::Layout layout;
    layout.moduleCount = modules.count;
    layout.paramCount = params.count;
    layout.paramStride = params.stride;
    layout.subCount = subs.count;
    layout.subStride = subs.stride;
    layout.first[0] = params.first;
    // A further module that lacks the base name gets a negative index, which does not make the
    // look-up fail.
    for (int32_t m = 1; m < modules.count; ++m)
        layout.first[m] = mParaMan->findParameterInModule(modules.modules[m], baseName.c_str());
    return adopt(new HB_ParamProperty(layout, kind, mParaMan));
}
