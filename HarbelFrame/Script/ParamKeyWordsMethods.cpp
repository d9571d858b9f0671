// Module methods of scripts: method paths to the modules' method objects, and calls on the inner
// paths of complex parameters. The "ERROR: ..." lines go to the standard output, not the log.

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Model/HB_AudioObject.h"
#include "Patch/HB_ParaMan.h"
#include "Script/HB_AudioObjectMethod.h"
#include "Script/ParamKeyWords.h"

#include <cstdio>

namespace
{
constexpr uint32_t kWrittenByScript = kParamFlagClearedOnPresetLoad; // cleared when a script wrote
} // namespace

// Builds one method object that acts on the modules of a list. The list's first module creates it,
// so that module decides whether the name exists. The returns before that point leave nothing
// behind to release.
HBM_ObjectMethod* ParamKeyWords::findMethod(const char* path)
{
    if (!mParaMan || !path) return nullptr;
    const HB_ObjectPath p(path);
    HB_ModuleList modules;
    if (p.count < 2 || !findModules(p.parts[0], &modules) || modules.isAny()) return nullptr;
    HB_AudioObject* first = mParaMan->getModuleAt(modules.modules[0]);
    if (!first) return nullptr;
    // Passes the number of parts after the module name: a path of three parts passes 2.
    HB_AudioObjectMethod* method = first->createScriptMethod(p.parts[1], p.count - 1);
    if (!method) return nullptr;
    for (int32_t k = 0; k < modules.count; ++k)
        if (HB_AudioObject* module = mParaMan->getModuleAt(modules.modules[k]))
        {
            HB_STD::debugPrint("Adding to HB_AudioObjectMethod: '%s'\n", module->getName());
            method->addTarget(module);
        }
    adoptAccessor(method);
    return method;
}

// Common lookup for calls and complex values. The three outputs are written together at the end,
// so on false the caller's variables keep what they held.
bool ParamKeyWords::findPathTarget(const HB_ObjectPath& p, HB_AudioObject** module,
                                   const HB_parameter** record, int32_t* local)
{
    const int32_t moduleIndex = p.count >= 2 ? mParaMan->findModuleIndex(p.parts[0]) : -1;
    HB_AudioObject* object = mParaMan->getModuleAt(moduleIndex);
    if (!object) return false;
    const HB_parameter* found = mParaMan->getParameterRecord(findPathParameter(p, moduleIndex));
    if (!found) return false;
    // "Parameter<n>" can name a parameter of another module. If this module starts at 40 and has
    // 10 parameters, 52 gives 12 and is refused; 45 gives 5, the module-relative index the
    // module's path functions are called with.
    const int32_t index = found->paramNumber - object->getFirstParameterIndex();
    if (index < 0 || index >= object->countParameters(false)) return false; // another module's
    *module = object;
    *record = found;
    *local = index;
    return true;
}

bool ParamKeyWords::callObjectMethod(const char* path, void* arguments, int32_t count, void* extra)
{
    if (!mParaMan || !path) return false;
    const HB_ObjectPath p(path);
    if (p.dots == 0) return KeyWordMan::callObjectMethod(path, arguments, count, extra);
    // Short paths and unknown modules fail without output. From here on parts[0] to parts[2]
    // exist, which the error lines below rely on.
    if (p.count < 3 || !mParaMan->getModuleAt(mParaMan->findModuleIndex(p.parts[0]))) return false;
    HB_AudioObject* module = nullptr;
    const HB_parameter* record = nullptr;
    int32_t local = -1;
    if (!findPathTarget(p, &module, &record, &local))
    {
        std::printf("ERROR: Can't find method for %s in Module %s\n", p.parts[1], p.parts[0]);
        return false;
    }
    // The module gets only the parts behind the parameter name. If the parameter is not complex or
    // the module declines, control falls to the two error lines and the record's flags stay as
    // they were.
    if ((record->type & 0xFF) == k_complex &&
        module->callComplexPath(local, p.parts + 2, p.count - 2, extra, arguments, count))
    {
        // the table is the manager's own; only its record is read-only through this view
        const_cast<HB_parameter*>(record)->flags &= ~kWrittenByScript;
        return true;
    }
    std::printf("ERROR: No method for %s.%s.%s\n", p.parts[0], p.parts[1], p.parts[2]);
    std::printf("ERROR: No method for %s.%s\n", p.parts[0], p.parts[1]);
    return false;
}
