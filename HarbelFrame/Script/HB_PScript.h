#pragma once
/* Variable store and scopes of a script machine.

   Variables are created at compile time and reached by index at run time, so the name lists are
   only searched while compiling. Value slots and array numbers are never reused within a patch
   text: a closed scope hides its variables but keeps their slots. Names are looked up in 32
   short lists chosen by name length. */

#include <cstdint>

class HB_ScriptMachine;

struct HB_VarRecord
{
    static constexpr int kNameSize = 32; // names of 32 characters or more are refused

    char name[kNameSize];
    int32_t index;  // value index (scalars) or array number (arrays)
    int32_t type;   // 0 float, 1 integer, 2 float array, 3 integer array
    int32_t length; // array length; 0 for scalars
    int32_t key;    // part of the redeclaration comparison
    int32_t depth;  // scope depth at creation
    HB_VarRecord* next;
};

class ExpScope
{
  public:
    explicit ExpScope(HB_ScriptMachine* owner, int32_t nesting) : machine(owner), nestingCount(nesting) {}
    virtual ~ExpScope() = default;

    bool isActive() const { return active != 0; }
    bool enter()
    {
        ++nestingCount;
        return true;
    }
    bool leave() { return nestingCount-- > 1; } // false when the count was 1 or less
    bool isMarked() const { return mark != 0; }

    ExpScope* next = nullptr; // enclosing scope object
    HB_ScriptMachine* machine;
    int32_t nestingCount;
    int32_t mark = 0;
    uint8_t active = 1;
};

struct HB_VariableStore
{
    static constexpr int kLists = 32;
    static constexpr int kScalars = 256; // per type, for a whole patch text
    static constexpr int kArrays = 16;   // per type, for a whole patch text

    HB_VariableStore() = default;
    HB_VariableStore(const HB_VariableStore&) = delete;
    HB_VariableStore& operator=(const HB_VariableStore&) = delete;

    // Creates a variable (type 0 float, 1 integer; length > 0 makes an array) or returns the same
    // declaration made before; null (with a log line) when it cannot be created.
    HB_VarRecord* declareVariable(const char* name, int32_t type, int32_t length, int32_t key);
    HB_VarRecord* findVariable(const char* name) const; // visible variables only

    void openScope(HB_ScriptMachine* machine);
    void closeScope();
    // Logs every variable with its value, frees records and arrays, deletes the scope objects.
    void dumpAndRelease();

    ExpScope* scope = nullptr;
    int32_t depth = 0; // open blocks
    HB_VarRecord* lists[kLists] = {};
    HB_VarRecord* released = nullptr;
    float floatValues[kScalars] = {};
    int32_t intValues[kScalars] = {};
    float* floatArrays[kArrays] = {};
    int32_t* intArrays[kArrays] = {};
    int32_t floatArrayLengths[kArrays] = {};
    int32_t intArrayLengths[kArrays] = {};
    int32_t counts[4] = {}; // created so far: float, integer, float array, integer array

  private:
    bool allocateValue(HB_VarRecord& record, const char* name);
    void dumpList(HB_VarRecord* list) const;
};
