/*
 * Packs events of differing sizes into byte stores and offers them to a plug-in through CLAP's C
 * function tables. Each table's ctx points back to the owning object, which is how the callbacks
 * reach the events.
 */
#include "q3host/Play/EventList.h"

#include <cstring>

namespace q3host
{

InputEventList::InputEventList()
{
    bind();
}

InputEventList::InputEventList(const InputEventList& other) : mBytes(other.mBytes), mOffsets(other.mOffsets)
{
    // A copied mList would keep its ctx pointing at other, so the copy fills in a table of its
    // own.
    bind();
}

InputEventList& InputEventList::operator=(const InputEventList& other)
{
    mBytes = other.mBytes;
    mOffsets = other.mOffsets;
    bind();
    return *this;
}

void InputEventList::bind()
{
    mList.ctx = this;
    mList.size = [](const clap_input_events* l)
    { return static_cast<const InputEventList*>(l->ctx)->size(); };
    mList.get = [](const clap_input_events* l, uint32_t i)
    { return static_cast<const InputEventList*>(l->ctx)->at(i); };
}

void InputEventList::add(const clap_event_header& event)
{
    // every event starts 8-byte aligned, as its double and pointer fields need
    const size_t at = (mBytes.size() + 7) & ~size_t(7);
    // Padded to a multiple of 8: an event of 44 bytes takes 48.
    mBytes.resize(at + ((event.size + 7) & ~size_t(7)));
    std::memcpy(mBytes.data() + at, &event, event.size);
    // An offset rather than a pointer, because a later add can move the bytes.
    mOffsets.push_back(at);
}

void InputEventList::clear()
{
    mBytes.clear();
    mOffsets.clear();
}

const clap_event_header* InputEventList::at(uint32_t index) const
{
    if (index >= mOffsets.size()) return nullptr;
    return reinterpret_cast<const clap_event_header*>(mBytes.data() + mOffsets[index]);
}

OutputEventList::OutputEventList()
{
    mList.ctx = this;
    mList.try_push = tryPush;
}

bool OutputEventList::tryPush(const clap_output_events* list, const clap_event_header* event)
{
    auto& self = *static_cast<OutputEventList*>(list->ctx);
    if (event == nullptr || event->size < sizeof(clap_event_header)) return false;
    const size_t size = (event->size + 7) & ~size_t(7);
    // A refusal leaves the store as it was, so a smaller event may still fit afterwards.
    if (self.mUsed + size > kCapacity) return false;
    std::memcpy(self.mStore + self.mUsed, event, event->size);
    // forEach steps by the same padded size.
    self.mUsed += size;
    return true;
}

} // namespace q3host
