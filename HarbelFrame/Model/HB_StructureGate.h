#pragma once
/* HB_StructureGate: keeps a circuit's run structure (its run list, records and cells) from changing
   while the audio thread or a voice lane walks it.

   Walkers (any number, on the audio thread and the voice lanes) never wait: one that finds an
   edit under way leaves the structure alone for this block. An editor (the main thread) waits
   until the walkers that came before it have left, so it changes nothing under a walker; a walk
   that starts meanwhile is left out. An edit made by a walking thread itself (an idle tick run
   inside the render) proceeds at once: waiting there would never end.

   Every voice lane enters and leaves the gate for each voice it renders, so walkers count in
   slots of their own cache line, a thread always in the same slot: one shared counter made the
   lanes pass its line between their cores for every voice. The editor adds up the slots. */

#include <atomic>
#include <cstdint>

class HB_StructureGate
{
  public:
    // Audio thread or voice lane: true when the structure may be walked; then leaveWalk follows.
    bool enterWalk() noexcept;
    void leaveWalk() noexcept;

    // Main thread: returns once no walker is inside; new walkers stay out until endEdit.
    void beginEdit() noexcept;
    void endEdit() noexcept;

    // A walk for the length of a scope; walking() tells whether it was let in.
    class Walk
    {
      public:
        explicit Walk(HB_StructureGate& gate) noexcept : mGate(gate), mInside(gate.enterWalk()) {}
        ~Walk()
        {
            if (mInside) mGate.leaveWalk();
        }
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;
        bool walking() const noexcept { return mInside; }

      private:
        HB_StructureGate& mGate;
        bool mInside;
    };

    // An edit for the length of a scope.
    class Edit
    {
      public:
        explicit Edit(HB_StructureGate& gate) noexcept : mGate(gate) { mGate.beginEdit(); }
        ~Edit() { mGate.endEdit(); }
        Edit(const Edit&) = delete;
        Edit& operator=(const Edit&) = delete;

      private:
        HB_StructureGate& mGate;
    };

    // Walker slots; threads beyond them share one, which costs only speed.
    static constexpr int32_t kWalkerSlots = 8;

  private:
    struct alignas(64) WalkerSlot
    {
        std::atomic<int32_t> walkers{0};
    };

    WalkerSlot& ownSlot() noexcept;
    bool anyWalker() const noexcept;

    WalkerSlot mSlots[kWalkerSlots];
    // written only by editors: walkers keep the line in their caches
    alignas(64) std::atomic<int32_t> mEditors{0};
};
