#pragma once
/* Folder archives: an ordinary folder read as an archive. Symbolic links inside the folder are
   left out of the listing (with a log line), so a dropped folder can never carry files from
   elsewhere on the machine into an install or a packed archive. */

#include "Archives/HB_FileArchive.h"

namespace HB_FileArchive::DIR
{

class Reader : public HB_FileArchive::Reader
{
  public:
    // Always true unless the walk itself fails (an unreadable folder below the root).
    bool load(const std::filesystem::path& archivePath, RootPathType rootType = RootPathType::folder,
              const SkipFilter& skip = {}) override;
    bool close() override { return true; }
    // Always a view: empty for a name that cannot be mapped or is refused.
    std::optional<HB_FileView::Buffer> readFile(const std::string& name) override;
    std::filesystem::path sourceFile(const Entry& entry) const override { return rootPath / entry.path; }

    std::filesystem::path rootPath;

  protected:
    std::unique_ptr<Stream> openEntry(const Entry& entry) override;

  private:
    void walk(const SkipFilter& skip);
};

} // namespace HB_FileArchive::DIR
