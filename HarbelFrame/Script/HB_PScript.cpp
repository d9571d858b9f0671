/*
 * Keeps a script's named variables in fixed per-type value tables and tracks its open scopes. A
 * declaration is checked and looked up first, then allocateValue claims the next slot of its type,
 * and only after that is the record linked into the list for its name length. Records carry an
 * index, not the value, so slots and array blocks belong to the store rather than to the record.
 * Each openScope needs a matching closeScope. dumpAndRelease prints through the records, so it
 * does that before it frees the arrays they refer to.
 */
#include "Script/HB_PScript.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/System/HB_STD_Memory.h"

#include <cstring>

namespace
{

// A script array may hold at most this many elements (4 MB): sizes come from untrusted text.
constexpr int32_t kMaxArrayLength = 1 << 20;

// Names of 1 to 31 characters map to lists 0 to 30: "gain" has 4 characters and goes to list 3. An
// empty name would give -1, so callers must refuse it first.
int listOf(size_t nameLength)
{
    return nameLength >= HB_VariableStore::kLists ? HB_VariableStore::kLists - 1
                                                  : static_cast<int>(nameLength) - 1;
}

void deleteList(HB_VarRecord* record)
{
    while (record)
    {
        HB_VarRecord* next = record->next;
        delete record;
        record = next;
    }
}

} // namespace

// Only names of equal length share a list, so a lookup compares few strings. Empty and overlong
// names return null before listOf can produce a bad index.
HB_VarRecord* HB_VariableStore::findVariable(const char* name) const
{
    const size_t length = std::strlen(name);
    if (length == 0 || length >= HB_VarRecord::kNameSize) return nullptr;
    for (HB_VarRecord* r = lists[listOf(length)]; r; r = r->next)
        if (std::strcmp(r->name, name) == 0) return r;
    return nullptr;
}

// An empty name is refused without a log line; the other refusals are logged. Nothing in the store
// changes until allocateValue has succeeded, so a failed declaration uses up no slot.
HB_VarRecord* HB_VariableStore::declareVariable(const char* name, int32_t type, int32_t length, int32_t key)
{
    const size_t nameLength = std::strlen(name);
    if (nameLength == 0) return nullptr;
    if (nameLength >= HB_VarRecord::kNameSize)
    {
        HB_STD::debugPrint("ERROR can't create variable %s: name longer than 31 characters\n", name);
        return nullptr;
    }
    // Arrays use the scalar type plus 2: an integer (1) with length 8 is stored as type 3, while
    // length 0 leaves it at 1.
    const int32_t storedType = length > 0 ? type + 2 : type;
    if (HB_VarRecord* same = findVariable(name))
    {
        // Repeating an identical declaration gives back the existing record and takes no second
        // slot. A difference in type, length or key is an error.
        if (same->type == storedType && same->length == length && same->key == key) return same;
        HB_STD::debugPrint("ERROR can't redeclare variable %s\n", name);
        return nullptr;
    }
    if (storedType < 0 || storedType > 3)
    {
        HB_STD::debugPrint("ERROR can't create variable %s of type %d\n", name, storedType);
        return nullptr;
    }
    auto* record = new HB_VarRecord{};
    // The terminator is not copied; the record was zeroed on creation and the name has at most 31
    // characters, so a zero byte follows it.
    std::memcpy(record->name, name, nameLength);
    record->type = storedType;
    record->length = length;
    record->key = key;
    if (!allocateValue(*record, name))
    {
        delete record;
        return nullptr;
    }
    // Counted only after success, because allocateValue takes the current count as the new slot
    // number.
    ++counts[storedType];
    HB_VarRecord*& list = lists[listOf(nameLength)];
    record->next = list;
    list = record;
    return record;
}

// Picks the slot, clears it and, for arrays, allocates the block. It neither raises the count nor
// deletes the record on failure; both are left to declareVariable.
bool HB_VariableStore::allocateValue(HB_VarRecord& record, const char* name)
{
    const int32_t index = counts[record.type];
    record.index = index;
    switch (record.type)
    {
    case 0:
        // Index 255 is the last scalar slot, so the 257th scalar of a type breaks out to the
        // shared error message below.
        if (index >= kScalars) break;
        floatValues[index] = 0.f;
        return true;
    case 1:
        if (index >= kScalars) break;
        intValues[index] = 0;
        return true;
    default:
    {
        const bool isFloat = record.type == 2;
        if (index >= kArrays)
        {
            HB_STD::debugPrint(isFloat ? "OUT OF MEMORY ERROR: can't create float array %s\n"
                                       : "OUT OF MEMORY ERROR: can't create int array %s\n",
                               name);
            return false;
        }
        // The limit is tested before the size is computed. A length of 1048576 asks for exactly 4
        // MB, and 1048577 is treated like a failed allocation.
        void* block =
            record.length <= kMaxArrayLength ? HB_MALLOC(static_cast<size_t>(record.length) * 4) : nullptr;
        if (!block)
        {
            HB_STD::debugPrint(isFloat ? "OUT OF MEMORY ERROR: can't create float array %s[ %d ]\n"
                                       : "OUT OF MEMORY ERROR: can't create int array %s[ %d ]\n",
                               name, record.length);
            return false;
        }
        std::memset(block, 0, static_cast<size_t>(record.length) * 4);
        if (isFloat)
        {
            floatArrays[index] = static_cast<float*>(block);
            floatArrayLengths[index] = record.length;
        }
        else
        {
            intArrays[index] = static_cast<int32_t*>(block);
            intArrayLengths[index] = record.length;
        }
        return true;
    }
    }
    // Reached only from the two scalar cases, since the array case returns on each of its paths.
    HB_STD::debugPrint(record.type == 0 ? "OUT OF MEMORY ERROR: can't create float %s\n"
                                        : "OUT OF MEMORY ERROR: can't create int %s\n",
                       name);
    return false;
}

// One ExpScope object counts nested blocks: the first open creates it with count 0 and raises it
// to 1, and a second open raises it to 2.
void HB_VariableStore::openScope(HB_ScriptMachine* machine)
{
    ++depth;
    if (!scope) scope = new ExpScope(machine, 0);
    scope->enter();
}

void HB_VariableStore::closeScope()
{
    // leave() is false when the count was 1, so with two blocks open the first close keeps the
    // object and the second deletes it.
    if (scope && !scope->leave())
    {
        ExpScope* gone = scope;
        scope = gone->next;
        delete gone;
    }
    // Records of the closing depth sit at the front of their lists (newest first).
    for (int k = 0; k < kLists - 1; ++k)
    {
        while (lists[k] && lists[k]->depth == depth)
        {
            HB_VarRecord* moved = lists[k];
            lists[k] = moved->next;
            moved->next = released;
            released = moved;
        }
    }
    --depth;
}

void HB_VariableStore::dumpList(HB_VarRecord* list) const
{
    for (const HB_VarRecord* r = list; r; r = r->next)
    {
        const int32_t n = r->index;
        switch (r->type)
        {
        case 0:
            HB_STD::debugPrint("%s = %.2f\n", r->name, floatValues[n]);
            break;
        case 1:
            HB_STD::debugPrint("%s = %d\n", r->name, intValues[n]);
            break;
        case 2:
            if (!floatArrays[n]) HB_STD::debugPrint("Aaargh! %s is NULL\n", r->name);
            // The null test is part of the loop condition, so a missing array prints its message
            // and no elements.
            for (int32_t e = 0; floatArrays[n] && e < floatArrayLengths[n]; ++e)
                HB_STD::debugPrint("%s[ %d ] = %f\n", r->name, e, floatArrays[n][e]);
            break;
        default:
            if (!intArrays[n]) HB_STD::debugPrint("Aaargh! %s is NULL\n", r->name);
            for (int32_t e = 0; intArrays[n] && e < intArrayLengths[n]; ++e)
                HB_STD::debugPrint("%s[ %d ] = %d\n", r->name, e, intArrays[n][e]);
            break;
        }
    }
}

void HB_VariableStore::dumpAndRelease()
{
    for (int k = 0; k < kLists; ++k)
    {
        dumpList(lists[k]);
        deleteList(lists[k]);
        lists[k] = nullptr;
    }
    // Records on this list still name valid slots and arrays, so they are printed like the others.
    dumpList(released);
    deleteList(released);
    released = nullptr;
    // Blocks are freed through the tables, once per array number, and only now because the dumps
    // above read them.
    for (int n = 0; n < kArrays; ++n)
    {
        if (floatArrays[n]) HB_FREE(floatArrays[n]);
        if (intArrays[n]) HB_FREE(intArrays[n]);
        floatArrays[n] = nullptr;
        intArrays[n] = nullptr;
    }
    while (scope)
    {
        ExpScope* gone = scope;
        scope = gone->next;
        delete gone;
    }
}
