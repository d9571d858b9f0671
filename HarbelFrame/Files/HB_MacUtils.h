#pragma once
/* Small platform services: the user's language, the system and process names, the plug-in
   bundle's folder, and a short non-recursive lock.

   Part of the glue between the framework and the operating system, with HB_Cocoa.h (geometry,
   strings and file URLs) and HB_DesktopFiles.h (trash, file viewer, default application, link
   resolution). On Linux the language comes from the locale variables, the system version from
   uname, and the bundle path from the dynamic loader, which understands the VST3 bundle layout
   (<name>.vst3/Contents/x86_64-linux/<name>.so) and single-file modules such as a .clap. */

#include "Platform/mac/UnfairLock.h"

#include <string>

namespace HB_MacUtils
{

// A lock for very short critical sections, one 32-bit word (0 when free). Not recursive; the
// thread that unlocks must be the one that locked.
class UnfairLock
{
  public:
    // Releases the lock when called, or when destroyed without having been called, so an early
    // return or an exception never leaves the lock held. Further calls do nothing.
    class Unlocker
    {
      public:
        explicit Unlocker(UnfairLock* lock) : mLock(lock) {}
        Unlocker(Unlocker&& other) noexcept : mLock(other.mLock) { other.mLock = nullptr; }
        Unlocker(const Unlocker&) = delete;
        Unlocker& operator=(const Unlocker&) = delete;
        Unlocker& operator=(Unlocker&&) = delete;
        ~Unlocker() { (*this)(); }

        void operator()() noexcept
        {
            if (mLock) mLock->unlock();
            mLock = nullptr;
        }

      private:
        UnfairLock* mLock; // null once released
    };

    UnfairLock() = default;
    UnfairLock(const UnfairLock&) = delete;
    UnfairLock& operator=(const UnfairLock&) = delete;

    void lock() noexcept { os_unfair_lock_lock(&mWord); }
    void unlock() noexcept { os_unfair_lock_unlock(&mWord); }
    bool try_lock() noexcept { return os_unfair_lock_trylock(&mWord); } // never waits

    // Takes the lock and hands back the object that releases it.
    [[nodiscard]] static Unlocker lock_guarded(UnfairLock& lock)
    {
        lock.lock();
        return Unlocker(&lock);
    }

  private:
    os_unfair_lock mWord;
};

// Two or three lower-case letters ("en") from LC_ALL, LC_MESSAGES or LANG, the first one set;
// empty for the C and POSIX locales and for anything that does not start with a language code.
std::string getLanguageCode();
std::string getOSVersionString(); // "Linux 6.1.0-18-amd64 (#1 SMP ...)"
std::string getProcessName();     // the host program's file name

// The folder of the plug-in bundle that holds this code, or the module file itself when it is
// not inside a bundle; empty when the loader names no module. Looked up once per process.
std::string getBundlePath();

namespace detail
{
// <bundle>/Contents/<platform folder>/<executable> gives <bundle>; any other path is its own
// bundle.
std::string bundlePathOfModule(const std::string& modulePath);
// The language code of one locale name, as getLanguageCode reads it.
std::string languageCodeOf(const char* localeName);
} // namespace detail

} // namespace HB_MacUtils
