/*
 * Looks up functions by name and keeps two linked lists, accessors and script functions, whose
 * heads own everything behind them. Both grow at the front, and clear() or the destructor deletes
 * them. The object look-ups here find nothing, so a subclass has to override them.
 */
#include "Script/KeyWordMan.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Script/HB_ScriptMachine.h"
#include "Script/HB_ScriptObjectAccess.h"

#include <cstring>

namespace
{

bool runScriptFunction(HB_ScriptMachine& machine)
{
    return machine.callScriptFunction();
}

} // namespace

HB_Symbol::~HB_Symbol()
{
    HB_Symbol* rest = next;
    while (rest)
    {
        HB_Symbol* after = rest->next;
        rest->next = nullptr;
        delete rest;
        rest = after;
    }
}

KeyWordMan::KeyWordMan()
{
    // "main" can never be called: its empty signature fails every argument count.
    mFunctions = new HB_Symbol;
    std::strcpy(mFunctions->name, "main");
}

KeyWordMan::~KeyWordMan()
{
    delete mAccessors;
    delete mFunctions;
}

const HB_FunctionDescriptor* KeyWordMan::findFunction(const char* name)
{
    if (const HB_FunctionDescriptor* builtin = findBuiltinFunction(name)) return builtin;
    for (HB_Symbol* s = mFunctions; s; s = s->next)
    {
        // At most 63 characters count, so a longer name matches a function whose stored name is
        // its first 63.
        if (std::strncmp(s->name, name, HB_Symbol::kNameSize - 1) != 0) continue;
        mFunction = {};
        HB_STD::copyString32(mFunction.name, s->name);
        std::memcpy(mFunction.signature, s->signature, sizeof mFunction.signature);
        mFunction.count = s->count;
        mFunction.handler = runScriptFunction;
        // The handler is the same for every script function, so the descriptor carries its symbol
        // along; the pointer dangles after clear().
        mFunction.data = s;
        return &mFunction;
    }
    return nullptr;
}

HBM_ObjectProperty* KeyWordMan::findProperty(const char*)
{
    return nullptr;
}

HBM_ObjectMethod* KeyWordMan::findMethod(const char*)
{
    return nullptr;
}

void KeyWordMan::adoptAccessor(HBM_ObjectAccessor* accessor)
{
    if (!accessor) return;
    // An accessor may be adopted only once: linking it again would close the list into a loop.
    accessor->next = mAccessors;
    mAccessors = accessor;
}

void KeyWordMan::addFunction(HB_Symbol* symbol)
{
    if (!symbol) return;
    symbol->next = mFunctions;
    mFunctions = symbol;
}

void KeyWordMan::clear()
{
    delete mAccessors;
    // Nulled, or the destructor would delete the list again.
    mAccessors = nullptr;
    delete mFunctions;
    mFunctions = nullptr;
    mContext = 0;
}

bool KeyWordMan::callObjectMethod(const char*, void*, int32_t, void*)
{
    return false;
}
