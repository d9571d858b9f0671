#pragma once
/* The host's events of the blocks that stood aside for a state load (HB_LoadGate.h), kept in the
   order they came and replayed into the engine at the start of the first block after the load,
   all at time 0: notes, raw MIDI bytes, parameter values, host modulation, controllers and the
   transport's resets. Audio thread only: the render keeps them, the render's next turn replays
   them. A fixed array made with the engine; its last kReleaseRoom places take only what ends a
   note (note-offs, chokes, all sound off, a pedal let go), so a flood of controller data never
   leaves a note hanging. What finds no room is dropped and counted, and one log line per load
   says how many (through the real-time log ring). */

#include "Engine/Midi/HB_MidiEvent.h"

#include <array>
#include <cstdint>

class HB_AudioMan;

class HB_KeptHostEvents
{
  public:
    static constexpr int32_t kCapacity = 1024;
    static constexpr int32_t kReleaseRoom = 128;

    // Each false when the event was dropped.
    bool keepEvent(const HB_MidiEvent& event) noexcept;
    bool keepBytes(const uint8_t* bytes, int32_t length) noexcept; // one channel message, 2 or 3 bytes
    bool keepValue(int32_t index, bool published, float value) noexcept;
    bool keepModulation(int32_t index, int32_t reserved, int16_t channel, int16_t key, int32_t noteId,
                        float amount) noexcept;
    bool keepController(int32_t channel, int32_t controller, int32_t value) noexcept;
    bool keepReset() noexcept;

    // Hands every kept event to the engine's own entry points, in order, then forgets them.
    void replayInto(HB_AudioMan& engine);
    int32_t count() const noexcept { return mCount; }

  private:
    enum class Kind : uint8_t
    {
        kEvent,
        kBytes,
        kValue,
        kModulation,
        kController,
        kReset
    };
    struct Kept
    {
        Kind kind = Kind::kEvent;
        bool published = false;
        uint8_t bytes[3] = {};
        int16_t channel = 0;
        int16_t key = 0;
        int32_t index = 0; // parameter or controller number
        int32_t extra = 0; // modulation: the reserved word; controller: its value
        int32_t noteId = -1;
        float value = 0.f;  // parameter value or modulation amount
        HB_MidiEvent event; // kEvent only
    };
    // The next free place for a record; none when it finds no room (then counted).
    Kept* place(bool endsANote) noexcept;

    std::array<Kept, kCapacity> mKept{}; // made ready with the engine, on the main thread
    int32_t mCount = 0;
    int32_t mDropped = 0; // since the last replay
};
