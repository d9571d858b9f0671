#pragma once
/* Keyword manager of the script machine: answers the compiler's questions about names that are
   not variables (built-in and script functions, object properties and methods) and owns what it
   hands out for one patch text: the object accessors and the script function symbols, both
   deleted by clear() when the text's machine is torn down.

   KeyWordMan is abstract; the subclass for the module tree supplies the object side. Its
   getObjectValue / setObjectValue contract: false when the path names no known module or
   parameter, or the target cannot take the value; true only when a value was read or written. */

#include "Script/HB_ScriptInstructions.h"

#include <cstdint>

class HBM_ObjectAccessor;
class HBM_ObjectProperty;
class HBM_ObjectMethod;
struct HB_VarRecord;

// One script function, from its parameter list to the end of the patch text.
class HB_Symbol
{
  public:
    static constexpr int kNameSize = 64;
    static constexpr int kMaxLetters = 16; // result letter + at most 15 parameters

    HB_Symbol() = default;
    HB_Symbol(const HB_Symbol&) = delete;
    HB_Symbol& operator=(const HB_Symbol&) = delete;
    virtual ~HB_Symbol(); // deletes the rest of the list, without recursion

    int32_t start = 0; // code index of the body's first instruction
    char name[kNameSize] = {};
    int32_t count = 0;                          // signature letters: 1 + parameters
    char signature[kMaxLetters] = {};           // 'F' or 'I' result (another letter: not callable)
    HB_VarRecord* parameters[kMaxLetters] = {}; // entry k >= 1: parameter k, owned by the machine
    HB_Symbol* next = nullptr;
};

class KeyWordMan
{
  public:
    KeyWordMan();
    KeyWordMan(const KeyWordMan&) = delete;
    KeyWordMan& operator=(const KeyWordMan&) = delete;
    virtual ~KeyWordMan();

    // Built-ins first, then script functions (most recent first); null when unknown. A script
    // function's descriptor lives in this manager until the next lookup.
    virtual const HB_FunctionDescriptor* findFunction(const char* name);
    virtual HBM_ObjectProperty* findProperty(const char* path);
    virtual HBM_ObjectMethod* findMethod(const char* path);
    virtual void adoptAccessor(HBM_ObjectAccessor* accessor);
    virtual void addFunction(HB_Symbol* symbol);
    virtual void clear();

    virtual int32_t getTextPosition() = 0;
    virtual void setTextPosition(int32_t position) = 0;
    virtual bool getObjectValue(const char* path, float* out) = 0;
    virtual bool setObjectValue(const char* path, float value) = 0;
    virtual bool callObjectMethod(const char* path, void* arguments, int32_t count, void* extra);

    void setContext(intptr_t value) { mContext = value; }
    intptr_t getContext() const { return mContext; }

  private:
    HBM_ObjectAccessor* mAccessors = nullptr;
    intptr_t mContext = 0;
    HB_Symbol* mFunctions = nullptr;
    HB_FunctionDescriptor mFunction = {};
};
