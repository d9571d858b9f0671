#pragma once
/* Object access of the script machine: the seam between compiled scripts and the module tree.

   A script names module parameters and module facts by object paths ("Osc.Tune", "M[2].P",
   "Module[3].id", "Global.numModules"). The compiler hands each path to its keyword manager
   (KeyWordMan::findProperty / findMethod) with '@' in place of every bracketed index, and gets
   back an accessor that it stores in the code. Before each access the machine copies the low
   16 bits of the integer registers named by the accessor's index registers into its index
   values; the accessor resolves its target from them (module indexes after a module name are
   1-based, "Module[n]" is 0-based) and reads or writes it. The keyword manager owns every
   accessor it hands out until its clear().

   Writes to module parameters go to the parameter manager as
   setParam(index, kScriptSetParamFlags, value, kScriptSetParamSecond). */

#include <cstdint>

class HB_ScriptMachine;

constexpr int32_t kScriptSetParamFlags = 1;
constexpr float kScriptSetParamSecond = 32768.f;

class HBM_ObjectAccessor
{
  public:
    static constexpr int kMaxParts = 8;

    HBM_ObjectAccessor() = default;
    HBM_ObjectAccessor(const HBM_ObjectAccessor&) = delete;
    HBM_ObjectAccessor& operator=(const HBM_ObjectAccessor&) = delete;
    virtual ~HBM_ObjectAccessor(); // deletes the rest of the list, without recursion

    HBM_ObjectAccessor* next = nullptr; // the keyword manager's list, most recent first
    int16_t indexValues[kMaxParts] = {};
    int8_t indexRegisters[kMaxParts] = {-1, -1, -1, -1, -1, -1, -1, -1}; // -1: part without index

    // Fills the index values from the machine's integer registers.
    void loadIndexValues(const int32_t* intRegisters);
};

class HBM_ObjectProperty : public HBM_ObjectAccessor
{
  public:
    virtual int32_t getInt() = 0;
    virtual float getFloat() = 0;
    virtual void setInt(int32_t value, HB_ScriptMachine& machine) = 0;
    virtual void setFloat(float value, HB_ScriptMachine& machine) = 0;

    uint8_t isInteger = 0; // 1: integer property (token kind 9), else float (kind 8)
};

class HBM_ObjectMethod : public HBM_ObjectAccessor
{
  public:
    static constexpr int kMaxLetters = 16;

    // Result letter ('F' or 'I') then one letter per argument: 'F' float, 'I' integer,
    // 'f' whole float array, 'i' whole integer array (arrays travel as their array number).
    char signature[kMaxLetters] = {};
    int32_t count = 0; // signature letters, result included
    union Argument
    {
        float f;
        int32_t i;
    } arguments[kMaxLetters - 1] = {};

    virtual float invokeFloat(HB_ScriptMachine& machine) = 0;
    virtual int32_t invokeInt(HB_ScriptMachine& machine) = 0;
};

// An object path split at its dots: at most 8 parts of at most 31 characters each. A ninth part
// is logged once and overwrites the eighth; longer parts are cut.
struct HB_ObjectPath
{
    static constexpr int kPartSize = 32;

    explicit HB_ObjectPath(const char* path);

    char parts[HBM_ObjectAccessor::kMaxParts][kPartSize] = {};
    int count = 0; // dots + 1, at most 8
    int dots = 0;  // as written
};
