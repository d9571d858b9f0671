/*
 * Hands jobs from one thread to another through a pointer and two flags under one mutex, and
 * counts the context switches of the process's other threads. A job passes through start, loop and
 * wait, which clears it; the next start must not come before that. Both directions share mWake, so
 * notifications go to all waiters.
 */
#include "q3host/Play/AudioThread.h"

#include "q3host/Clap/HostContext.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace q3host
{

long voluntarySwitches() noexcept
{
    long sum = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return 0;
    const long main = static_cast<long>(getpid());
    while (const dirent* task = readdir(tasks))
    {
        const long tid = std::strtol(task->d_name, nullptr, 10);
        // Drops "." and "..", which parse as 0, and the main thread, whose id is the process id.
        if (tid <= 0 || tid == main) continue;
        char path[64];
        std::snprintf(path, sizeof(path), "/proc/self/task/%ld/status", tid);
        std::FILE* status = std::fopen(path, "r");
        // The thread may have ended since the directory was read.
        if (!status) continue;
        char line[128];
        long switches = 0;
        // The pattern has to match from the start of the line, so nonvoluntary_ctxt_switches is
        // passed over.
        while (std::fgets(line, sizeof(line), status))
            if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &switches) == 1) break;
        std::fclose(status);
        sum += switches;
    }
    closedir(tasks);
    return sum;
}

// mThread is declared last, so the mutex and flags exist before loop uses them.
AudioThread::AudioThread() : mThread([this] { loop(); })
{
}

AudioThread::~AudioThread()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mQuit = true;
    }
    mWake.notify_all();
    mThread.join();
}

void AudioThread::run(const std::function<void()>& job, const std::function<void()>& whileWaiting)
{
    start(job);
    wait(whileWaiting);
}

void AudioThread::start(const std::function<void()>& job)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mJob = &job;
    mDone = false;
    mWake.notify_all();
}

void AudioThread::wait(const std::function<void()>& whileWaiting)
{
    std::unique_lock<std::mutex> lock(mMutex);
    if (mJob == nullptr) return;
    while (!mDone)
    {
        mWake.wait_for(lock, std::chrono::milliseconds(1), [this] { return mDone; });
        if (mDone || !whileWaiting) continue;
        // Released so that loop can take the lock and report the job done while whileWaiting runs.
        lock.unlock();
        whileWaiting();
        lock.lock();
    }
    mJob = nullptr;
}

bool AudioThread::pinToCore(int core)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    return pthread_setaffinity_np(mThread.native_handle(), sizeof(set), &set) == 0;
}

void AudioThread::loop()
{
    pthread_setname_np(pthread_self(), "q3host audio");
    HostContext::markAudioThread();
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;)
    {
        // Without the !mDone test a finished job would run again until wait clears mJob.
        mWake.wait(lock, [this] { return mQuit || (mJob != nullptr && !mDone); });
        // Quitting wins over a job that was not yet picked up.
        if (mQuit) return;
        const std::function<void()>* job = mJob;
        lock.unlock();
        (*job)();
        lock.lock();
        mDone = true;
        mWake.notify_all();
    }
}

} // namespace q3host
