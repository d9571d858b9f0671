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

} // namespace

HB_FileLock::~HB_FileLock()
{
    unlock();
}

bool HB_FileLock::lock()
{
    if (isLocked()) return false; // this object keeps its lock
    int descriptor = openLockFile(mPath.c_str());
    if (descriptor == -1) return false;
    // a folder (or anything else) of that name is not ours to lock, change or delete
    if (!isRegularFile(descriptor))
    {
        ::close(descriptor);
        return false;
    }
    if (::chmod(mPath.c_str(), kLockFileMode) != 0)
        std::fprintf(stderr, "could not set privileges to file %s error %d\n", mPath.c_str(), errno);
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0)
    {
        ::close(descriptor);
        return false;
    }
    mDescriptor = descriptor;
    return true;
}

void HB_FileLock::unlock()
{
    if (!isLocked()) return; // a lock file this object never locked is left alone
    ::flock(mDescriptor, LOCK_UN);
    ::close(mDescriptor);
    mDescriptor = -1;
    ::unlink(mPath.c_str());
}
