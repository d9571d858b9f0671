/*
 * Packs the manager's parameter values into a flat buffer of little-endian records and puts them
 * back. Writing goes through the parameter table once and lets a small writer append the records,
 * with a zero length word kept behind the last one. Applying reads records until that word, the
 * end of the data or a cut record, and hands the values to the manager's setters. Writing moves
 * the manager's current module; applying switches its immediate mode and restores it.
 */
#include "Patch/HB_ParamSnapshot.h"

#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Patch/HB_ParaMan.h"

#include <cstring>

namespace
{

constexpr int32_t kHeaderBytes = 4;

void putU16(uint8_t* at, uint16_t v)
{
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

uint16_t getU16(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

void putU32(uint8_t* at, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        at[k] = static_cast<uint8_t>(v >> (8 * k));
}

uint32_t getU32(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
           (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

// Rounds up to a multiple of four: 9 becomes 12, 12 stays 12.
int32_t alignFour(int32_t n)
{
    return (n + 3) & ~3;
}

globalData* globalsOf(HB_ParaMan& manager)
{
    return manager.getOwner() ? manager.getOwner()->getGlobalData() : nullptr;
}

// The bytes of a complex parameter, as the engine answers them.
const void* complexBytes(HB_ParaMan& manager, const HB_parameter& p)
{
    HB_AudioObject* module = manager.getModuleAt(p.moduleNumber);
    if (!module) return nullptr;
    // A module that gives no pointer is asked a second way; null from both makes write leave the
    // parameter out.
    if (const void* data = module->getParameterPointer(p.moduleParamNumber)) return data;
    return module->getParameterData(p.moduleParamNumber);
}

// Writes records while room allows, each followed by the ending; room is signed so that a tiny
// buffer takes nothing.
struct Writer
{
    uint8_t* buffer;
    int32_t capacity;
    int32_t offset = 0;

    // Puts a zero length behind the last record without moving offset, so the next record
    // overwrites it.
    void end()
    {
        if (offset + 2 <= capacity) putU16(buffer + offset, 0);
    }
    // The caller must have made sure that the padded record fits. A 5-byte payload at offset 8
    // ends at 17 and moves offset to 20; the padding bytes keep what the buffer held.
    void record(uint16_t index, const void* payload, int32_t length)
    {
        putU16(buffer + offset, static_cast<uint16_t>(length));
        putU16(buffer + offset + 2, index);
        std::memcpy(buffer + offset + kHeaderBytes, payload, static_cast<size_t>(length));
        offset = alignFour(offset + kHeaderBytes + length);
        end();
    }
    // Goes through the bit pattern so that the float is stored low byte first whatever the host's
    // byte order.
    void value(uint16_t index, float v)
    {
        uint8_t bytes[4];
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        putU32(bytes, bits);
        record(index, bytes, 4);
    }
};

} // namespace

int32_t HB_ParamSnapshot::write(HB_ParaMan& manager, uint8_t* buffer, int32_t capacity)
{
    if (!buffer) capacity = 0;
    Writer out{buffer, capacity};
    // room stays at capacity - 8 - offset. A value takes 8 bytes and the end mark 2, so room >= 5,
    // which means 13 bytes left, is enough.
    int32_t room = capacity - 8;
    if (room >= 5)
    {
        const globalData* g = globalsOf(manager);
        uint8_t version[4];
        putU32(version, g ? g->version : 0u);
        out.record(kVersionIndex, version, 4);
        room = capacity - 16;
    }
    // With no module current, the first parameter that passes the filter asks its module whether
    // it is enabled.
    manager.setCurrentModule(-1);
    bool enabled = true;
    HB_ParamState* state = manager.getState();
    // Stopping below kFirstReservedIndex keeps parameter indexes apart from the version index and
    // the skipped range.
    for (int32_t i = 0; i < manager.getParameterCount() && i < kFirstReservedIndex; ++i)
    {
        const HB_parameter& p = *manager.getParameterRecord(i);
        const uint32_t kind = p.type & 0xff;
        if (kind == k_meter || (p.flags & (kParamFlagHidden | kParamFlagNoKeyboard | kParamFlagNoPreset)))
            continue;
        if (p.moduleNumber != manager.getCurrentModule())
        {
            manager.setCurrentModule(p.moduleNumber);
            if (HB_AudioObject* module = manager.getModuleAt(p.moduleNumber))
                enabled = module->isEnabled(module->getModuleID()); // a missing module keeps the last answer
        }
        if (!enabled) continue;
        const uint16_t index = static_cast<uint16_t>(i);
        if (kind == k_int && room >= 5)
        {
            // Integers come straight from the state's current values, 0 without a state; the other
            // kinds ask the manager.
            out.value(index, state ? state->current[i] : 0.f);
            room -= 8;
        }
        else if ((kind == k_float || kind == k_continuous || kind == k_target) && room >= 5)
        {
            out.value(index, manager.getCurrentValue(i, false));
            room -= 8;
        }
        else if (kind == k_complex)
        {
            const int32_t size = static_cast<int32_t>(p.maxValue);
            const void* data = complexBytes(manager, p);
            // The length field has 16 bits, hence the limit of 65535. room > size leaves at least
            // size + 9 bytes: 4 of header, up to 3 of padding and 2 for the end mark. A parameter
            // that does not fit is passed over, and smaller ones after it may still go in.
            if (!data || size <= 0 || size > 0xFFFF || room <= size) continue;
            out.record(index, data, size);
            room -= alignFour(size) + 4;
        }
    }
    return out.offset + kSizeMargin;
}

void HB_ParamSnapshot::apply(HB_ParaMan& manager, const uint8_t* snapshot, int32_t length)
{
    if (!snapshot) return;
    manager.broadcastMessage(0, HB_Message_StateSet, 0, nullptr);
    // Kept so that a caller already in immediate mode stays in it afterwards.
    const bool wasImmediate = manager.isImmediate();
    manager.setImmediate(true);
    for (int32_t offset = 0; offset + kHeaderBytes <= length;)
    {
        const int32_t size = getU16(snapshot + offset);
        const uint16_t index = getU16(snapshot + offset + 2);
        const uint8_t* payload = snapshot + offset + kHeaderBytes;
        if (size == 0 || offset + kHeaderBytes + size > length) break; // a cut record is not applied
        // A version record shorter than four bytes fails this test and the next one, so it is
        // skipped.
        if (index == kVersionIndex && size >= 4)
            manager.setRevision(static_cast<int32_t>(getU32(payload)), false);
        else if (index < kFirstReservedIndex)
        {
            const HB_parameter* p = manager.getParameterRecord(index);
            const uint32_t kind = p ? p->type & 0xff : k_meter;
            if (p && !(p->flags & kParamFlagLocked))
            {
                if (kind == k_complex)
                    manager.setParameterValueComplex(index, payload, size);
                else if ((kind == k_int || kind == k_float || kind == k_continuous || kind == k_target) &&
                         size >= 4)
                {
                    const uint32_t bits = getU32(payload);
                    float value;
                    std::memcpy(&value, &bits, 4);
                    manager.setParam(index, true, value, kApplySampleRate);
                }
            }
        }
        // Must round as Writer::record does, or the next length would be read from padding.
        offset = alignFour(offset + kHeaderBytes + size);
    }
    manager.setImmediate(wasImmediate);
    manager.broadcastMessage(0, HB_Message_StateSet, HB_ParaMan::kRevision, nullptr);
}
