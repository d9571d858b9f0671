/*
 * Splits object paths into fixed-size parts, loads an accessor's index values from the registers
 * and frees accessor chains in a loop.
 */
#include "Script/HB_ScriptObjectAccess.h"

#include "Core/Log/HB_STD_Log.h"

#include <algorithm>

HBM_ObjectAccessor::~HBM_ObjectAccessor()
{
    HBM_ObjectAccessor* rest = next;
    while (rest)
    {
        HBM_ObjectAccessor* after = rest->next;
        // Unlinked first, so the nested destructor finds no rest to walk.
        rest->next = nullptr;
        delete rest;
        rest = after;
    }
}

void HBM_ObjectAccessor::loadIndexValues(const int32_t* intRegisters)
{
    for (int k = 0; k < kMaxParts; ++k)
    {
        const int r = indexRegisters[k];
        // The low 16 bits are taken as signed: 65535 arrives as -1.
        if (r >= 0) indexValues[k] = static_cast<int16_t>(intRegisters[r] & 0xFFFF);
    }
}

HB_ObjectPath::HB_ObjectPath(const char* path)
{
    int part = 0;
    int length = 0;
    for (const char* c = path ? path : ""; *c; ++c)
    {
        if (*c != '.')
        {
            if (length < kPartSize - 1) parts[part][length++] = *c;
            continue;
        }
        ++dots;
        if (part < HBM_ObjectAccessor::kMaxParts - 1)
        {
            ++part;
        }
        else
        {
            if (dots == HBM_ObjectAccessor::kMaxParts)
                HB_STD::debugPrint("Eeeek, more than 7 dots in an Object. That doesn't work here/n");
            // The whole part is cleared, since a shorter ninth part would otherwise keep the
            // eighth's tail.
            std::fill(parts[part], parts[part] + kPartSize, '\0');
        }
        length = 0;
    }
    count = part + 1;
}
