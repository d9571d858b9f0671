// The gate between a load and the render: a load's count and the running block's flag, both
// sequentially consistent, so that a block never enters once a load counted itself and a load
// never goes on while a block that entered before it is still inside.

#include "Engine/Render/HB_LoadGate.h"

#include "Core/Log/HB_STD_Log.h"
#include "Engine/Manager/HB_AudioManager.h"

#include <chrono>
#include <thread>

namespace
{

// the calling thread's open turn; initial-exec, as HB_RealTimeThread.cpp's role: a plug-in loaded
// with dlopen must not have its first access allocate a TLS block on the audio thread
__attribute__((tls_model("initial-exec"))) thread_local HB_HostBlockTurn::Slot tTurn;

} // namespace

bool HB_LoadGate::tryEnterBlock() noexcept
{
    mInBlock.store(true, std::memory_order_seq_cst);
    if (mLoads.load(std::memory_order_seq_cst) == 0) return true;
    mInBlock.store(false, std::memory_order_release);
    return false;
}

void HB_LoadGate::leaveBlock() noexcept
{
    mInBlock.store(false, std::memory_order_release);
}

void HB_LoadGate::beginLoad(bool onBlockThread) noexcept
{
    mLoads.fetch_add(1, std::memory_order_seq_cst);
    if (onBlockThread) return;
    // one host block at most: the next one stands aside
    for (int32_t spins = 0; mInBlock.load(std::memory_order_seq_cst); ++spins)
        if (spins < 64)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(50));
}

void HB_LoadGate::endLoad() noexcept
{
    mLoads.fetch_sub(1, std::memory_order_seq_cst);
}

HB_HostBlockTurn::HB_HostBlockTurn(HB_AudioMan& engine) noexcept : mEngine(engine), mPrevious(tTurn)
{
    if (tTurn.engine == &engine)
    {
        mEntered = tTurn.entered; // the wrapper's turn, joined
        return;
    }
    mOuter = true;
    mEntered = engine.mRender.loadGate.tryEnterBlock();
    tTurn = {&engine, mEntered};
    // what the host sent while a load held the gate comes first
    if (!mEntered || engine.mRender.keptEvents.count() == 0) return;
    try
    {
        engine.mRender.keptEvents.replayInto(engine);
    }
    catch (...)
    {
        HB_STD::logBoundaryException("HB_HostBlockTurn");
    }
}

HB_HostBlockTurn::~HB_HostBlockTurn()
{
    if (!mOuter) return;
    tTurn = mPrevious;
    if (mEntered) mEngine.mRender.loadGate.leaveBlock();
}

bool HB_HostBlockTurn::standsAside(const HB_AudioMan* engine) noexcept
{
    return tTurn.engine == engine && !tTurn.entered;
}

bool HB_HostBlockTurn::isInside(const HB_AudioMan* engine) noexcept
{
    return tTurn.engine == engine && tTurn.entered;
}

HB_StateLoadHold::HB_StateLoadHold(HB_AudioMan& engine) noexcept : mEngine(engine)
{
    engine.mRender.loadGate.beginLoad(HB_HostBlockTurn::isInside(&engine));
}

HB_StateLoadHold::~HB_StateLoadHold()
{
    mEngine.mRender.loadGate.endLoad();
}
