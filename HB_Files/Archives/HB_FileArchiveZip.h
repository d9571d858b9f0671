#pragma once
/* ZIP archives over libzip. The reader checks every entry at load (names, links, duplicates,
   declared sizes, the archive's consistency) and refuses the whole archive on the first hostile
   one, with the reason in lastError; the writer adds referenced bytes and writes on flush or
   close through libzip's temporary file, so a failed write leaves no half archive behind. */

#include "Archives/HB_FileArchive.h"

#include <string>
#include <unordered_set>

struct zip;

namespace HB_FileArchive::ZIP
{

class Reader : public HB_FileArchive::Reader
{
  public:
    ~Reader() override;
    bool load(const std::filesystem::path& archivePath, RootPathType rootType = RootPathType::folder,
              const SkipFilter& skip = {}) override;
    // The same checks on an archive held in memory (borrowed: the bytes outlive the reader), such as
    // one built into the plug-in; name stands for its path in messages.
    bool loadBytes(const void* bytes, size_t size, const std::string& name);
    bool close() override;

  protected:
    std::unique_ptr<Stream> openEntry(const Entry& entry) override;

  private:
    bool listEntries(const SkipFilter& skip);
    bool refuseFileAndFolderOfOneName(const std::unordered_set<std::string>& fileNames);
    bool opened(const std::string& name, const SkipFilter& skip);
    bool refuse(const std::string& reason);

    struct zip* archive = nullptr; // owned: the open archive
};

class Writer : public HB_FileArchive::Writer
{
  public:
    explicit Writer(std::string extension) : extension(std::move(extension)) {}
    ~Writer() override;
    bool create(const std::filesystem::path& archivePath) override;
    bool close() override;
    bool flush() override;
    using HB_FileArchive::Writer::addFile;
    bool addFile(const std::string& name, const void* data, uint64_t size, bool overwrite) override;
    bool addFileFromPath(const std::string& name, const std::filesystem::path& source,
                         bool overwrite) override;
    bool addDirectory(const std::string& name) override;
    std::string getExtension() const override { return extension; }

  private:
    bool open(const std::filesystem::path& archivePath, int flags);

    struct zip* archive = nullptr; // owned: the open archive
    std::string extension;
};

// Opens with libzip's flags; null (and a log line) when the file or archive cannot be opened.
struct zip* openZip(const std::filesystem::path& archivePath, int flags);

} // namespace HB_FileArchive::ZIP
