#pragma once
// Rewriting the meta header of a preset file when its meta data or tags change in the browser.
// The old file is moved to "<path>.bkp" first and the new one written beside it; only when the
// new file is complete is the backup removed. Any failure puts the old file back, so false always
// means the old file is in place byte for byte. Main thread.

#include <string>

namespace HB_Presets
{
struct MetaData;
}

namespace HB_Tags
{
class Description;
}

// Holds the backup of a file being rewritten; restores it unless committed.
class HB_FileBackupGuard
{
  public:
    explicit HB_FileBackupGuard(const std::string& target) : mTarget(target) {}
    ~HB_FileBackupGuard();
    HB_FileBackupGuard(const HB_FileBackupGuard&) = delete;
    HB_FileBackupGuard& operator=(const HB_FileBackupGuard&) = delete;

    // Moves the target to backupPath; the guard holds it from then on. Throws on failure.
    void hold(const std::string& backupPath);
    // Removes the backup (100 attempts, 0.1 s apart); throws when it stays.
    void commit();

  private:
    const std::string& mTarget;
    std::string mBackupPath; // empty while no backup is held
};

// Writes a new header for the meta data (tag names from the description) in front of the file's
// old body. A value holding "*/" would end the header early and push the rest of it into the
// patch body for good: such a rewrite is refused (false, logged, the file untouched).
bool rewritePresetData(const std::string& path, const HB_Presets::MetaData& metaData,
                       const HB_Tags::Description& tags);
