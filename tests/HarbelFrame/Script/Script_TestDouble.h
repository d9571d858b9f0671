/*
 * Runs script text on an HB_ScriptMachine whose object paths resolve to plain vectors, so a test
 * can read back both the script's variables and the parameter writes it caused. ScriptRun passes
 * text to the machine, which is built on ScriptTestKeywords; that class turns a path into an
 * accessor object holding a reference to the shared ScriptFakeEngine. Accessor reads come from the
 * engine, and writes go through its write(), which stores the value and records the call. The
 * engine therefore has to outlive the keywords, and the keywords the machine.
 */
#pragma once
// A keyword manager over a small fake module tree, standing in for the parameter manager in the
// script tests: module 0 "Core", modules 1..4 "M1".."M4", each with a float parameter "P"
// (global index 10 + module) and, in M1, a meter "Meter" (global index 20).

#include "Script/HB_ScriptMachine.h"
#include "Script/HB_ScriptObjectAccess.h"
#include "Script/KeyWordMan.h"
#include "TestSupport.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

struct ScriptFakeEngine
{
    struct Param
    {
        int module;
        std::string name;
        int type; // 1 float, 3 meter
        float value;
    };
    // One accepted write, kept in the order the writes happened. Refused writes leave no entry.
    struct SetParamCall
    {
        int32_t index;
        int32_t flags;
        float value;
        float second;
    };
    std::vector<std::string> modules{"Core", "M1", "M2", "M3", "M4"};
    std::vector<Param> params;
    std::vector<SetParamCall> calls;

    ScriptFakeEngine()
    {
        // Positions 0 to 20 must exist because the position is the global index. The filler
        // entries have an empty name, so a search for P or Meter passes over them.
        params.resize(21, Param{0, "", 1, 0.f});
        // Each P starts with its module number: M3's is at index 13 and holds 3.0, so a value read
        // back tells which instance answered.
        for (int m = 1; m <= 4; ++m)
            params[10 + m] = Param{m, "P", 1, static_cast<float>(m)};
        params[20] = Param{1, "Meter", 3, 0.5f};
    }
    int findModule(const std::string& name) const
    {
        for (size_t k = 0; k < modules.size(); ++k)
            if (modules[k] == name) return static_cast<int>(k);
        return -1;
    }
    int findParameter(int module, const std::string& name) const
    {
        for (size_t k = 0; k < params.size(); ++k)
            if (params[k].module == module && params[k].name == name) return static_cast<int>(k);
        return -1;
    }
    // Writes as the parameter manager's setParam(index, 1, value, 32768.0) does for scripts.
    bool write(int index, float value)
    {
        // -1 from a failed lookup and meters are refused before anything is recorded. Other
        // indices must be below params.size().
        if (index < 0 || params[index].type == 3) return false;
        calls.push_back({index, kScriptSetParamFlags, value, kScriptSetParamSecond});
        params[index].value = value;
        return true;
    }
};

class ScriptTestKeywords : public KeyWordMan
{
  public:
    explicit ScriptTestKeywords(ScriptFakeEngine& engine) : mEngine(engine) {}

    // The fixed and indexed patterns are tried before plain module names; @ in a path stands where
    // the script has an index in brackets. Every hit creates a new accessor and hands it to
    // adoptAccessor, and a path that matches nothing gives nullptr.
    HBM_ObjectProperty* findProperty(const char* path) override
    {
        const HB_ObjectPath p(path);
        HBM_ObjectProperty* found = nullptr;
        if (p.count == 2 && !std::strcmp(p.parts[0], "Global") && !std::strcmp(p.parts[1], "numModules"))
            found = new Global(mEngine);
        else if (p.count == 2 && !std::strcmp(p.parts[0], "Module@") && !std::strcmp(p.parts[1], "id"))
            found = new AnyModuleId(mEngine);
        else if (p.count == 2 && !std::strcmp(p.parts[0], "M@"))
        {
            // M1 decides which names the array form knows. M[2].Meter is therefore found too, but
            // since M2 has no meter it reads as 0 and ignores writes.
            if (mEngine.findParameter(1, p.parts[1]) >= 0) found = new ModuleArrayParam(mEngine, p.parts[1]);
        }
        else if (p.count == 2)
        {
            const int module = mEngine.findModule(p.parts[0]);
            const int index = module < 0 ? -1 : mEngine.findParameter(module, p.parts[1]);
            if (index >= 0) found = new NamedParam(mEngine, index);
        }
        if (found) adoptAccessor(found);
        return found;
    }

    HBM_ObjectMethod* findMethod(const char* path) override
    {
        const HB_ObjectPath p(path);
        if (p.count != 2 || std::strcmp(p.parts[0], "M@") != 0 || std::strcmp(p.parts[1], "Scale") != 0)
            return nullptr;
        auto* method = new Scale(mEngine);
        adoptAccessor(method);
        return method;
    }

    int32_t getTextPosition() override { return mPosition; }
    void setTextPosition(int32_t position) override { mPosition = position; }

    // Reads by path without an accessor. On failure *out is left untouched.
    bool getObjectValue(const char* path, float* out) override
    {
        const int index = resolve(path);
        if (index < 0) return false;
        *out = mEngine.params[index].value;
        return true;
    }
    // Goes through the same write() as the accessors, so it also adds to calls, and it returns
    // false for a meter or an unknown path.
    bool setObjectValue(const char* path, float value) override
    {
        const int index = resolve(path);
        return index >= 0 && mEngine.write(index, value);
    }

  private:
    // Takes only a module name and a parameter name: M1.P gives 11. The indexed form gives -1, as
    // no module is called M@.
    int resolve(const char* path) const
    {
        const HB_ObjectPath p(path);
        const int module = mEngine.findModule(p.parts[0]);
        if (module < 0 || p.count != 2) return -1;
        return mEngine.findParameter(module, p.parts[1]);
    }

    // Read-only: the setters drop the value and record nothing.
    struct Global : HBM_ObjectProperty
    {
        explicit Global(ScriptFakeEngine& e) : engine(e) { isInteger = 1; }
        int32_t getInt() override { return static_cast<int32_t>(engine.modules.size()); }
        float getFloat() override { return static_cast<float>(getInt()); }
        void setInt(int32_t, HB_ScriptMachine&) override {}
        void setFloat(float, HB_ScriptMachine&) override {}
        ScriptFakeEngine& engine;
    };
    // "Module[n].id": n is 0-based.
    struct AnyModuleId : HBM_ObjectProperty
    {
        explicit AnyModuleId(ScriptFakeEngine& e) : engine(e) { isInteger = 1; }
        int32_t getInt() override
        {
            const int n = indexValues[0];
            // An index outside 0 to 4 reads as 0, the same value as Core's own id.
            return n >= 0 && n < static_cast<int>(engine.modules.size()) ? n : 0;
        }
        float getFloat() override { return static_cast<float>(getInt()); }
        void setInt(int32_t, HB_ScriptMachine&) override {}
        void setFloat(float, HB_ScriptMachine&) override {}
        ScriptFakeEngine& engine;
    };
    // "M[n].P": the instances M1, M2, ...; n is 1-based, 0 and below mean the first.
    struct ModuleArrayParam : HBM_ObjectProperty
    {
        ModuleArrayParam(ScriptFakeEngine& e, const char* param) : engine(e), name(param) {}
        int target() const
        {
            // The index is evaluated at every access, so one accessor can serve changing values of
            // n. n = 3 gives slot 2, module M3 and index 13; n = 0 or -4 gives M1; n = 5 gives
            // slot 4 and so -1.
            const int slot = indexValues[0] > 0 ? indexValues[0] - 1 : 0;
            return slot < 4 ? engine.findParameter(slot + 1, name) : -1;
        }
        int32_t getInt() override { return static_cast<int32_t>(getFloat()); }
        float getFloat() override { return target() < 0 ? 0.f : engine.params[target()].value; }
        void setInt(int32_t v, HB_ScriptMachine& m) override { setFloat(static_cast<float>(v), m); }
        void setFloat(float v, HB_ScriptMachine&) override
        {
            if (target() >= 0) engine.write(target(), v);
        }
        ScriptFakeEngine& engine;
        // Kept as a copy because the text comes from the HB_ObjectPath local to findProperty, and
        // the accessor lives on after that call.
        std::string name;
    };
    // The index is settled at lookup, unlike in the array form. Writing to a meter has no effect,
    // since the refusal from write() is not passed on.
    struct NamedParam : HBM_ObjectProperty
    {
        NamedParam(ScriptFakeEngine& e, int i) : engine(e), index(i) {}
        int32_t getInt() override { return static_cast<int32_t>(getFloat()); }
        float getFloat() override { return engine.params[index].value; }
        void setInt(int32_t v, HB_ScriptMachine& m) override { setFloat(static_cast<float>(v), m); }
        void setFloat(float v, HB_ScriptMachine&) override { engine.write(index, v); }
        ScriptFakeEngine& engine;
        int index;
    };
    // "M[n].Scale(x)": x times the parameter P of module n.
    struct Scale : HBM_ObjectMethod
    {
        explicit Scale(ScriptFakeEngine& e) : engine(e)
        {
            std::strcpy(signature, "FF");
            count = 2;
        }
        float invokeFloat(HB_ScriptMachine&) override
        {
            // 11 + slot is the index of P in module slot + 1. With the starting values
            // M[2].Scale(3) takes params[12] = 2 and returns 6; an n above 4 returns 0.
            const int slot = indexValues[0] > 0 ? indexValues[0] - 1 : 0;
            return slot < 4 ? arguments[0].f * engine.params[11 + slot].value : 0.f;
        }
        int32_t invokeInt(HB_ScriptMachine& m) override { return static_cast<int32_t>(invokeFloat(m)); }
        ScriptFakeEngine& engine;
    };

    ScriptFakeEngine& mEngine;
    int32_t mPosition = 0;
};

// One patch text's machine with the fake engine, capturing the log.
struct ScriptRun
{
    // The order of these members matters, as they are destroyed in reverse: the machine goes
    // first, while the keywords and engine it uses still exist and the log can still catch its
    // closing dump.
    LogCapture log;
    ScriptFakeEngine engine;
    ScriptTestKeywords keywords{engine};
    std::unique_ptr<HB_ScriptMachine> machine = std::make_unique<HB_ScriptMachine>(&keywords);

    // Every call uses the same machine, so variables from earlier blocks remain for later ones.
    int32_t run(const std::string& text, int32_t line = 1)
    {
        return machine->runScriptBlock(text.c_str(), line, 0);
    }
    const HB_VarRecord* variable(const char* name) const { return machine->vars.findVariable(name); }
    // Type 0 is a float, 1 an int, 2 a float array and 3 an int array. A missing variable or one
    // of another type gives -12345, so f() on an int does too.
    float f(const char* name) const
    {
        const HB_VarRecord* v = variable(name);
        return v && v->type == 0 ? machine->vars.floatValues[v->index] : -12345.f;
    }
    int32_t i(const char* name) const
    {
        const HB_VarRecord* v = variable(name);
        return v && v->type == 1 ? machine->vars.intValues[v->index] : -12345;
    }
    // The element is not checked against the array's length; the caller must keep it in range.
    float fa(const char* name, int element) const
    {
        const HB_VarRecord* v = variable(name);
        return v && v->type == 2 ? machine->vars.floatArrays[v->index][element] : -12345.f;
    }
    int32_t ia(const char* name, int element) const
    {
        const HB_VarRecord* v = variable(name);
        return v && v->type == 3 ? machine->vars.intArrays[v->index][element] : -12345;
    }
    // The error code of the last failed block, or 0.
    int32_t errorCode() const
    {
        // The whole log is scanned and the last match wins, so a block that succeeds later does
        // not bring the result back to 0. Clearing the log does.
        int32_t code = 0;
        for (const std::string& line : log.lines())
        {
            const size_t at = line.find(": Code ");
            if (line.rfind("Error in Line ", 0) == 0 && at != std::string::npos)
                code = std::stoi(line.substr(at + 7));
        }
        return code;
    }
};
