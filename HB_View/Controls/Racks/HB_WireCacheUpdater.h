#pragma once
/* HB_WireCacheUpdater: the one background thread per process that renders shaded ("natural")
   patch wires into per-wire cached images, so the editor only copies pixels.

   The editor's thread queues PaintWireJob records (copies of everything a render needs) with
   request; a newer request for a wire replaces its queued job. The thread takes jobs first in,
   first out, renders each into its own off-screen context and stores the compressed picture in
   the wire's HB_WireImage under that image's lock. The thread starts with the first request
   and ends on stop (which waits for a running job); jobs left in the queue wait for the next
   thread.

   A wire that goes calls forgetWire: the thread is stopped (no job of it is running any more)
   and every queued job of it is dropped, so no later thread ever renders into a freed image.

   Threads: the queue, its length and the thread handle are guarded by one mutex; an image by
   its own lock; the busy flag is atomic. Everything else belongs to the editor's thread. */

#include "Controls/Racks/HB_WirePainting.h"
#include "Core/Objects/HB_ViewCompressedImageData.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

class HB_ViewMan;

// One wire's cached picture, written by the cache thread, drawn by the editor.
struct HB_WireImage
{
    std::mutex lock;
    HB_ViewCompressedImageData image; // under lock
    bool valid = false;               // under lock: a picture was stored
    uint32_t generation = 0;          // under lock: counts the pictures stored
    std::atomic<bool> busy{false};    // from a request until its job ran
};

struct PaintWireJob
{
    HB_ViewMan* viewMan = nullptr;  // borrowed: makes the off-screen context
    const void* wire = nullptr;     // the requesting wire input; only compared, never used
    HB_WireImage* image = nullptr;  // borrowed: lives while the wire does
    int count = 0;
    HB_Wires::WireColour colour;
    std::array<vec2, HB_Wires::kMaxInputPathPoints> points{};
    HB_Rect bounds;
    float width = 3.f;
    int32_t transparency = HB_Wires::kSolid;
};

class HB_WireCacheUpdater
{
  public:
    static constexpr const char* kThreadName = "Drumlin WireCacheUpdater"; // Linux keeps 15 bytes

    // The process's updater.
    static HB_WireCacheUpdater& shared();
    // Manual updaters never start a thread (tests and measurements take jobs themselves).
    explicit HB_WireCacheUpdater(bool manual = false) : mManual(manual) {}
    ~HB_WireCacheUpdater() { stop(); }
    HB_WireCacheUpdater(const HB_WireCacheUpdater&) = delete;
    HB_WireCacheUpdater& operator=(const HB_WireCacheUpdater&) = delete;

    // Editor thread: queues the job in place of a queued one of the same wire; starts the thread.
    void request(const PaintWireJob& job);
    // Editor thread: ends the thread after its running job; queued jobs stay.
    void stop();
    // Editor thread: the wire goes: stop, then drop its queued jobs.
    void forgetWire(const void* wire);
    // Drops the wire's queued jobs (their pictures are stale); its image is no longer busy.
    void dropJobsOf(const void* wire);
    bool isRunning() const;
    int queuedJobs() const;
    int queuedJobsOf(const void* wire) const;
    // Takes the oldest job; false when the queue is empty.
    bool takeJob(PaintWireJob& job);
    // Renders a job into its wire's image (any thread); clears the wire's busy flag.
    static void runJob(const PaintWireJob& job);

  private:
    void run();

    const bool mManual;
    mutable std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<PaintWireJob> mQueue; // under mMutex
    bool mStopping = false;          // under mMutex
    std::thread mThread;             // editor thread
};
