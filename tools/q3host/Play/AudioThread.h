/* The host's audio thread: one long-lived thread that runs what the main thread hands it (process
   calls, start/stop processing) while the main thread keeps its loop going. Jobs are handed over
   whole, so the audio thread's own loop never allocates or prints. */
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace q3host
{

// The voluntary context switches of the process's threads but the main one, which sleeps while
// the audio thread renders (each is a wake-up, a lane's or worker's on the path); read from /proc,
// before and after the timed blocks, never inside one.
long voluntarySwitches() noexcept;

class AudioThread
{
  public:
    AudioThread();
    ~AudioThread();
    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;

    // Runs job on the audio thread; the calling (main) thread calls whileWaiting about once a
    // millisecond until the job is done. Main thread only.
    void run(const std::function<void()>& job, const std::function<void()>& whileWaiting = {});
    // The same in two halves, so the main thread's loop goes on while a long job (the editor's live
    // audio) runs: start hands the job over, wait returns once it is done. job outlives the wait.
    void start(const std::function<void()>& job);
    void wait(const std::function<void()>& whileWaiting = {});
    // Pins the audio thread to one core; false when the system refuses.
    bool pinToCore(int core);

  private:
    void loop();

    std::mutex mMutex;
    std::condition_variable mWake;
    const std::function<void()>* mJob = nullptr; // guarded by mMutex
    bool mDone = false;
    bool mQuit = false;
    std::thread mThread;
};

} // namespace q3host
