/*
 * Keeps one process-wide table of control types and value converters, filled by the register calls
 * and read by name. Control records sit in a linked list that owns them, while a hash map points
 * into that list: the list gives the order, the map the quick lookup. A second entry under a known
 * name is dropped with a log line. Pointers handed out by the lookups stay good until
 * releaseInstance deletes the registry, and the records and converters with it.
 */
#include "Scripts/HB_View_ControlsRegistrar.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/System/HB_STD_Memory.h"
#include "Model/HB_ValueToString.h"

#include <cstring>
#include <new>

namespace
{

constexpr const char* kAllocationTag = "HB_View/HB_View_ControlsRegistrar";

HB_View_ControlsRegistrar* gRegistry = nullptr;
int32_t gInstanceCounter = 0; // every creation in the life of the process

// Names compare over their first 32 characters.
std::string nameKey(const char* name)
{
    return std::string(name, strnlen(name, 32));
}

} // namespace

HB_View_ControlsRegistrar* HB_View_ControlsRegistrar::getInstance()
{
    if (gRegistry) return gRegistry;
    gRegistry = new HB_View_ControlsRegistrar();
    HB_STD::debugPrint("HB_View_ControlsRegistrar instanceCounter: %d", ++gInstanceCounter);
    return gRegistry;
}

void HB_View_ControlsRegistrar::releaseInstance()
{
    // Clearing the pointer lets a later getInstance build a fresh, empty registry. A second call
    // does nothing, since delete accepts null.
    delete gRegistry;
    gRegistry = nullptr;
}

int32_t HB_View_ControlsRegistrar::getInstanceCounter()
{
    return gInstanceCounter;
}

HB_View_ControlsRegistrar::~HB_View_ControlsRegistrar()
{
    while (HB_ControlTypeInfo* record = mFirst)
    {
        // The next link must be read before the record goes. Records are built by placement new,
        // so the destructor is run by hand before the memory is returned.
        mFirst = record->next;
        record->~HB_ControlTypeInfo();
        HB_STD::trackedFree(record, kAllocationTag, __LINE__);
    }
}

void HB_View_ControlsRegistrar::registerControlType(const HB_ControlTypeInfo& classRecord, uint32_t instanceSize,
                                                    uint32_t category)
{
    if (mByName.contains(nameKey(classRecord.name)))
    {
        HB_STD::debugPrint("warning: control type already registered (call will be ignored. This might be ok, if "
                           "multiple ui instances are initialized)");
        return;
    }
    // Finds the link that holds null: mFirst itself for an empty list, otherwise the last record's
    // next. Appending there keeps registration order without a special case.
    HB_ControlTypeInfo** link = &mFirst;
    while (*link)
        link = &(*link)->next;
    void* memory = HB_STD::trackedMalloc(sizeof(HB_ControlTypeInfo), 16, kAllocationTag, __LINE__);
    if (!memory) return;
    auto* record = new (memory) HB_ControlTypeInfo(classRecord);
    record->name[31] = 0;
    // The caller's record was copied whole, so its own link is cut: this one is the new tail.
    record->next = nullptr;
    record->instanceSize = instanceSize;
    record->menuCategory = category;
    *link = record;
    mByName.emplace(nameKey(record->name), record);
}

HB_ControlTypeInfo* HB_View_ControlsRegistrar::findControlTypeInfo(const char* typeName)
{
    if (typeName)
        if (const auto found = mByName.find(nameKey(typeName)); found != mByName.end()) return found->second;
    HB_STD::debugPrint("WARNING:  NO SUCH CONTROL TYPE INFO KNOWN: %s", typeName ? typeName : "");
    return nullptr;
}

void HB_View_ControlsRegistrar::registerValueToString(HB_ValueToString::Converter* converter)
{
    if (!converter) return;
    // Ownership is taken before the name check, so each exit either stores the converter or
    // destroys it.
    std::unique_ptr<HB_ValueToString::Converter> owned(converter);
    if (findValueToString(owned->getName().c_str()))
    {
        HB_STD::debugPrint("warning: ValueToStringObject already registered (call will be ignored. This might be ok, "
                           "if multiple ui instances are initialized)");
        return; // the given converter is destroyed
    }
    mConverters.push_back(std::move(owned));
}

HB_ValueToString::Converter* HB_View_ControlsRegistrar::findValueToString(const char* name)
{
    for (const auto& converter : mConverters)
        if (name && converter->getName() == name) return converter.get();
    return nullptr;
}

std::vector<HB_ValueToString::Converter*> HB_View_ControlsRegistrar::getValueToStringObjects() const
{
    std::vector<HB_ValueToString::Converter*> list;
    for (const auto& converter : mConverters) list.push_back(converter.get());
    return list;
}
