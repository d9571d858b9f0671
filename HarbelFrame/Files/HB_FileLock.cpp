#include "Files/HB_FileLock.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr mode_t kLockFileMode = 0644; // owner read and write, group and others read

int openLockFile(const char* path)
{
    int descriptor = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, kLockFileMode);
    if (descriptor == -1) descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    return descriptor;
}

bool isRegularFile(int descriptor)
{
    struct stat info;
    return ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
}

// The holder deletes the lock file when it lets go: a process that opened the old file just
// before can still take its flock, after a third process created a new file at the path. Such a
// lock names no file any more and counts as not taken.
bool pathNamesDescriptor(const char* path, int descriptor)
{
    struct stat opened, named;
    return ::fstat(descriptor, &opened) == 0 && ::stat(path, &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

constexpr int kLockAttempts = 3; // a lock file replaced under us is opened again this often

} // namespace

HB_FileLock::~HB_FileLock()
{
    unlock();
}

bool HB_FileLock::lock()
{
    if (isLocked()) return false; // this object keeps its lock
    for (int attempt = 0; attempt < kLockAttempts; ++attempt)
    {
        const int result = lockOnce();
        if (result != kReplaced) return result == kTaken;
    }
    return false;
}

int HB_FileLock::lockOnce()
{
    int descriptor = openLockFile(mPath.c_str());
    if (descriptor == -1) return kNotTaken;
    // a folder (or anything else) of that name is not ours to lock, change or delete
    if (!isRegularFile(descriptor))
    {
        ::close(descriptor);
        return kNotTaken;
    }
    if (::chmod(mPath.c_str(), kLockFileMode) != 0)
        std::fprintf(stderr, "could not set privileges to file %s error %d\n", mPath.c_str(), errno);
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0)
    {
        ::close(descriptor);
        return kNotTaken;
    }
    if (!pathNamesDescriptor(mPath.c_str(), descriptor))
    {
        ::close(descriptor);
        return kReplaced;
    }
    mDescriptor = descriptor;
    return kTaken;
}

void HB_FileLock::unlock()
{
    if (!isLocked()) return; // a lock file this object never locked is left alone
    // the file goes while still locked, so whoever takes the old file's lock afterwards sees
    // that the path no longer names it
    ::unlink(mPath.c_str());
    ::flock(mDescriptor, LOCK_UN);
    ::close(mDescriptor);
    mDescriptor = -1;
}
