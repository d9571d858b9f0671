/*
 * Stores the named slots of a table element and passes the indexes assigned by the owner through
 * to the element's fields.
 */
#include "Controls/Tables/HB_ViewControl_Element.h"

#include <cstring>

void copyElementName(char (&target)[32], const char* name)
{
    // The zeroed buffer supplies the terminator, which strncpy leaves out when 30 characters are
    // copied.
    std::memset(target, 0, sizeof target);
    std::strncpy(target, name ? name : "", HB_ViewControl_Element::kMaxSlotNameLength);
}

HB_ViewControl_Element::SlotEntry HB_ViewControl_Element::makeEntry(const char* name, int32_t* index)
{
    SlotEntry entry;
    copyElementName(entry.name, name);
    entry.index = index;
    return entry;
}

const char* HB_ViewControl_Element::getGraphicSlotName(int i) const
{
    return i >= 0 && i < getNumGraphicSlots() ? mGraphicSlots[static_cast<size_t>(i)].name : nullptr;
}

const char* HB_ViewControl_Element::getColourSlotName(int i) const
{
    return i >= 0 && i < getNumColourSlots() ? mColourSlots[static_cast<size_t>(i)].name : nullptr;
}

bool HB_ViewControl_Element::setIndex(std::vector<SlotEntry>& slots, const char* name, int32_t index)
{
    bool found = false;
    // The loop does not stop at the first match, because one element may declare a name twice with
    // different target fields.
    for (SlotEntry& slot : slots)
        if (name && std::strcmp(slot.name, name) == 0 && slot.index)
        {
            *slot.index = index;
            found = true;
        }
    return found;
}
