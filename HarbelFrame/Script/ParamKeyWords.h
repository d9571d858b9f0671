#pragma once
/* ParamKeyWords: the keyword manager of the script machine for the engine's module tree.

   Object paths of scripts ("Osc.Tune", "M[2].P", "Module[3].id", "Global.numModules",
   "M1.Parameter[4].max") become accessors over the parameter manager HB_ParaMan: its module
   table, its parameter table and its setParam. Module names are matched against the modules'
   long names ("Current" and "Selected" included), parameter names against the parameters' long
   names, both by the manager's own look-ups.

   Index values of an accessor follow the path parts: index value 0 picks the module, 1 the
   parameter, 2 the sub-parameter. After a module name the index is 1-based (0 and below mean the
   first instance); "Module[n]" and "Parameter[n]" count from 0. An index past its count reads 0
   and writes nothing.

   Every script write goes through setParam(index, kScriptSetParamFlags, value,
   kScriptSetParamSecond). getObjectValue / setObjectValue answer false for an unknown module or
   parameter and for a target that cannot take the value; they never pretend success.

   Files: ParamKeyWords.cpp (property paths), ParamKeyWordsAccessors.cpp (the accessors),
   ParamKeyWordsValues.cpp (the direct path reads and writes), ParamKeyWordsMethods.cpp (module
   methods and calls inside complex parameters). Runs on the thread that reads the
   patch text; nothing here locks. */

#include "Script/HB_ScriptObjectAccess.h"
#include "Script/KeyWordMan.h"

#include <cstdint>

class HB_AudioObject;
class HB_ParaMan;
struct HB_parameter;

// Field words after a parameter; kFieldValue is the parameter's value itself.
enum HB_ParamField : int32_t
{
    kFieldValue = 0,
    kFieldType,
    kFieldId,
    kFieldMin,
    kFieldMax,
    kFieldModuleID,
    kFieldModSource,
    kNumFields
};

// The modules of a path: a list of module indexes, or any module by a 0-based index value.
struct HB_ModuleList
{
    static constexpr int32_t kAny = -1;

    int32_t count = 0; // 1..8
    int32_t modules[HBM_ObjectAccessor::kMaxParts] = {};

    bool isAny() const { return modules[0] == kAny; }
};

// "Global.numModules", "Global.numParameters".
class HB_GlobalProperty : public HBM_ObjectProperty
{
  public:
    enum Kind : int32_t
    {
        kNumModules = 0,
        kNumParameters = 1
    };
    HB_GlobalProperty(Kind kind, HB_ParaMan* paraMan);

    int32_t getInt() override;
    float getFloat() override;
    void setInt(int32_t, HB_ScriptMachine&) override {} // read-only
    void setFloat(float, HB_ScriptMachine&) override {}

  private:
    Kind mKind;
    HB_ParaMan* mParaMan;
};

// A parameter by name, or a run of numbered names ("Gain@", "Osc@ Tune@"), in one module or in
// each module of an instance array; or any entry of the parameter table ("Global.Parameter[i]").
class HB_ParamProperty : public HBM_ObjectProperty
{
  public:
    struct Layout
    {
        int32_t moduleCount = 1;
        int32_t paramCount = 1;
        int32_t paramStride = 0; // in table entries
        int32_t subCount = 1;
        int32_t subStride = 0;
        bool global = false;
        int32_t first[HBM_ObjectAccessor::kMaxParts] =
            {}; // per module: index of the run's first entry, -1 none
    };
    HB_ParamProperty(const Layout& layout, HB_ParamField kind, HB_ParaMan* paraMan);

    int32_t getInt() override;
    float getFloat() override;
    void setInt(int32_t value, HB_ScriptMachine& machine) override;
    void setFloat(float value, HB_ScriptMachine& machine) override;

  private:
    const HB_parameter* resolve();
    bool targetAccepted(const HB_parameter& p, float value);

    Layout mLayout;
    HB_ParamField mKind;
    HB_ParaMan* mParaMan;
};

// "Module[n].active", "Module[n].id", "Module[n].numParameters" (and on instance arrays).
class HB_AnyModuleProperty : public HBM_ObjectProperty
{
  public:
    enum Kind : int32_t
    {
        kActive = 0,
        kId = 1,
        kNumParameters = 2
    };
    HB_AnyModuleProperty(Kind kind, const HB_ModuleList& modules, HB_ParaMan* paraMan);

    int32_t getInt() override;
    float getFloat() override;
    void setInt(int32_t, HB_ScriptMachine&) override {} // read-only
    void setFloat(float, HB_ScriptMachine&) override {}

    HB_AudioObject* findTarget();

  private:
    Kind mKind;
    HB_ModuleList mModules;
    HB_ParaMan* mParaMan;
};

// "<modules>.Parameter[i]": a module's parameter by its 0-based index within the module.
class HB_AnyParamProperty : public HBM_ObjectProperty
{
  public:
    HB_AnyParamProperty(HB_ParamField kind, const HB_ModuleList& modules, HB_ParaMan* paraMan);

    int32_t getInt() override;
    float getFloat() override;
    void setInt(int32_t value, HB_ScriptMachine& machine) override;
    void setFloat(float value, HB_ScriptMachine& machine) override;

    const HB_parameter* findTarget();

  private:
    HB_ParamField mKind;
    HB_ModuleList mModules;
    HB_ParaMan* mParaMan;
};

class ParamKeyWords : public KeyWordMan
{
  public:
    explicit ParamKeyWords(HB_ParaMan* paraMan); // not owned

    HBM_ObjectProperty* findProperty(const char* path) override;
    int32_t getTextPosition() override;
    void setTextPosition(int32_t position) override;
    bool getObjectValue(const char* path, float* out) override;
    bool setObjectValue(const char* path, float value) override;
    // "<module>.<method>" or "<Name@>.<method>": the first module's method object with every
    // module of the path as a target; none when no module offers it.
    HBM_ObjectMethod* findMethod(const char* path) override;
    // "<module>.<complex parameter>.<method...>": the module's call on that parameter's path;
    // false when the path names no module, parameter or method.
    bool callObjectMethod(const char* path, void* arguments, int32_t count, void* extra) override;

  private:
    // property paths (ParamKeyWords.cpp)
    bool findModules(const char* part, HB_ModuleList* modules);
    HBM_ObjectProperty* globalProperty(const HB_ObjectPath& path);
    HBM_ObjectProperty* anyParamProperty(const HB_ObjectPath& path, const HB_ModuleList& modules);
    HBM_ObjectProperty* namedParamProperty(const char* text, const HB_ObjectPath& path,
                                           const HB_ModuleList& modules);
    HBM_ObjectProperty* paramRunProperty(const char* text, const HB_ObjectPath& path,
                                         const HB_ModuleList& modules, const char* name, const char* subName,
                                         HB_ParamField kind);
    HBM_ObjectProperty* adopt(HBM_ObjectProperty* property);

    // direct reads and writes (ParamKeyWordsValues.cpp)
    bool modulatorValue(const HB_ObjectPath& path, float* out);
    // The module of part 0 and its parameter of part 1 with the parameter's module-local index;
    // false (nothing set) when either is missing.
    bool findPathTarget(const HB_ObjectPath& path, HB_AudioObject** module, const HB_parameter** record,
                        int32_t* local);
    // Inside a complex parameter: the parts after the parameter go to its module.
    bool readComplex(const HB_ObjectPath& path, float* out);
    bool writeComplex(const HB_ObjectPath& path, float value);
    int32_t findPathParameter(const HB_ObjectPath& path, int32_t module);

    HB_ParaMan* mParaMan;
};
