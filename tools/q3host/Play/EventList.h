/* Event lists as q3host hands them to process and flush. InputEventList holds copies of whole
   events in one byte store, in the order added (callers add them sorted by time); its storage is
   made on the main thread, so reading it on the audio thread never allocates. OutputEventList
   takes what the plug-in pushes into a fixed store and refuses once it is full, or when an event
   is null or shorter than its header. */
#pragma once

#include "Platform/clap/ClapCore.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace q3host
{

class InputEventList
{
  public:
    InputEventList();
    InputEventList(const InputEventList& other);
    InputEventList& operator=(const InputEventList& other);

    void add(const clap_event_header& event); // copies header.size bytes
    void clear();
    uint32_t size() const { return static_cast<uint32_t>(mOffsets.size()); }
    const clap_event_header* at(uint32_t index) const;
    const clap_input_events* list() const { return &mList; }

  private:
    void bind();

    std::vector<std::byte> mBytes;
    std::vector<size_t> mOffsets;
    clap_input_events mList{};
};

class OutputEventList
{
  public:
    OutputEventList();
    OutputEventList(const OutputEventList&) = delete;
    OutputEventList& operator=(const OutputEventList&) = delete;

    const clap_output_events* list() const { return &mList; }
    void clear() noexcept { mUsed = 0; }
    // Calls f with each event the plug-in pushed, in order.
    template <class F> void forEach(F&& f) const
    {
        for (size_t at = 0; at < mUsed;)
        {
            const auto* event = reinterpret_cast<const clap_event_header*>(mStore + at);
            f(*event);
            at += (event->size + 7) & ~size_t(7);
        }
    }

  private:
    static constexpr size_t kCapacity = 1 << 16;
    static bool tryPush(const clap_output_events* list, const clap_event_header* event);

    alignas(8) std::byte mStore[kCapacity];
    size_t mUsed = 0;
    clap_output_events mList{};
};

} // namespace q3host
