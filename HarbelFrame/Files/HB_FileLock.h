#pragma once
/* An advisory lock file that keeps two writers (two plug-in instances or two processes) off the
   same shared file. The lock belongs to the open descriptor: a second HB_FileLock on the same
   path fails to lock until the first one is destroyed, which also deletes the lock file. One
   object is used by one thread at a time. */

#include <string>

class HB_FileLock
{
  public:
    HB_FileLock() = default;
    HB_FileLock(const HB_FileLock&) = delete;
    HB_FileLock& operator=(const HB_FileLock&) = delete;
    virtual ~HB_FileLock();

    // Assigned by the owner before locking (the preset database uses its path + ".lock").
    void setPath(const std::string& path) { mPath = path; }
    const std::string& getPath() const { return mPath; }

    // True only when this call took the lock; never waits. The lock file gets mode 0644. A lock
    // taken on a file that the path no longer names (deleted or replaced meanwhile) is let go.
    bool lock();
    bool isLocked() const { return mDescriptor != -1; }
    // Releases the lock and deletes the lock file; nothing when this object holds no lock.
    void unlock();

  private:
    enum LockResult
    {
        kTaken,
        kNotTaken,
        kReplaced
    };
    int lockOnce(); // a LockResult

    std::string mPath;
    int mDescriptor = -1; // open lock file, -1 while unlocked
};
