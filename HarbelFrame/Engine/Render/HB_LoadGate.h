#pragma once
/* The gate between a state load and the render.

   A state or preset load rewrites the patch: parameter values and flags, modulation slots, the
   voices' settings and play state. The render reads and writes the same structures, so the two
   never run at once. A load closes the gate (HB_StateLoadHold on the load thread) and waits for
   the block that is running to end, at most one host block; the audio thread takes its turn per
   host block (HB_HostBlockTurn) and never waits: while a load holds the gate, the block stands
   aside. It outputs silence (the decaying tail of the muted output), touches nothing the load
   writes, and the host's events of the block are kept (HB_KeptHostEvents) and replayed at the
   start of the first block after the load, in the order they came.

   A wrapper opens the turn around everything its process call does with the engine; the
   engine's render opens it too and joins the wrapper's turn when there is one. A load run from
   inside a block on the block's own thread (nothing runs beside it) does not wait. */

#include <atomic>
#include <cstdint>

class HB_AudioMan;

class HB_LoadGate
{
  public:
    // audio thread, never waits: false while a load holds the gate
    bool tryEnterBlock() noexcept;
    void leaveBlock() noexcept;
    // load thread: closes the gate, then waits for the running block unless the caller is that
    // block's own thread; loads may nest
    void beginLoad(bool onBlockThread) noexcept;
    void endLoad() noexcept;

  private:
    std::atomic<int32_t> mLoads{0};    // loads holding the gate
    std::atomic<bool> mInBlock{false}; // a block has entered and not left
};

// The audio thread's turn at the engine for one host block; on the stack of process (and of the
// render, which joins an open turn of the same engine on its thread).
class HB_HostBlockTurn
{
  public:
    explicit HB_HostBlockTurn(HB_AudioMan& engine) noexcept;
    ~HB_HostBlockTurn();
    HB_HostBlockTurn(const HB_HostBlockTurn&) = delete;
    HB_HostBlockTurn& operator=(const HB_HostBlockTurn&) = delete;

    // false: a load holds the gate, the block stands aside
    bool entered() const noexcept { return mEntered; }
    // Whether the calling thread's block stands aside for engine: its events are kept.
    static bool standsAside(const HB_AudioMan* engine) noexcept;
    // Whether the calling thread's block of engine has entered.
    static bool isInside(const HB_AudioMan* engine) noexcept;

    struct Slot // the calling thread's open turn
    {
        HB_AudioMan* engine = nullptr;
        bool entered = false;
    };

  private:
    HB_AudioMan& mEngine;
    Slot mPrevious;
    bool mOuter = false; // this turn opened the gate, the nested ones only join it
    bool mEntered = false;
};

// A load's hold on the gate: from its construction to its end every block stands aside.
class HB_StateLoadHold
{
  public:
    explicit HB_StateLoadHold(HB_AudioMan& engine) noexcept;
    ~HB_StateLoadHold();
    HB_StateLoadHold(const HB_StateLoadHold&) = delete;
    HB_StateLoadHold& operator=(const HB_StateLoadHold&) = delete;

  private:
    HB_AudioMan& mEngine;
};
