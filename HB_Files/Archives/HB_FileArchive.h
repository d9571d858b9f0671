#pragma once
/* Sound archives: ZIP files or plain folders with a "config.json" at their root.

   The pieces, each in its own file pair:
     HB_FileArchive          kinds, entries, the reader and writer bases, entry-name checks
     HB_FileArchiveZip       ZIP::Reader and ZIP::Writer over libzip
     HB_FileArchiveDir       DIR::Reader over a folder
     HB_FileArchiveConfig    reading and checking "config.json"
     HB_FileArchivePlan      the folder map, the install plan and its executor
     HB_FileArchiveReceipts  install records
     HB_FileArchiveThreads   contexts shared by a worker and the editor, prompts, backups
     HB_FileArchiveInstall   the install worker
     HB_FileArchivePack      unpack and pack workers
     HB_FileArchiveVerify    verification before packing

   Archives come from outside. A ZIP reader refuses the whole archive at load when an entry name
   could leave the folder it is extracted to (absolute, "..", empty elements, control characters),
   names a link, repeats another file's name in any letter case, or declares sizes past the limits
   below; extraction streams to disk, checks the real size against the declared one, never
   overwrites, and with a confining root never writes through a link. */

#include "Core/Objects/HB_UserDataMixIn.h"
#include "Files/HB_FileView.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace HB_FileArchive
{

enum Type : int32_t
{
    typeNone = 0,
    typeDirectory = 1,
    typeZip = 2,      // ".zip"
    typeSoundSet = 3, // ".ostrel-soundset"
    typeLocale = 4,   // ".ostrel-locale"
};

// Limits for outside archives; a sound set of thousands of presets and samples stays far below.
inline constexpr uint64_t kMaxEntries = 50000;
inline constexpr uint64_t kMaxEntrySize = 1ull << 30; // bytes, uncompressed
inline constexpr uint64_t kMaxTotalSize = 8ull << 30; // bytes, all entries uncompressed
inline constexpr uint64_t kMaxRatio = 1000;           // uncompressed / compressed, above kRatioFloor
inline constexpr uint64_t kRatioFloor = 16ull << 20;  // bytes: smaller entries may compress any amount
inline constexpr size_t kMaxEntryPathLength = 4096;   // bytes
inline constexpr size_t kMaxNameLength = 255;         // bytes per path element

struct Entry
{
    std::string path;  // relative to the archive root, '/' between elements
    uint64_t size = 0; // uncompressed bytes; an empty file has 0 too
    uint64_t compressedSize = 0;
    uint32_t crc = 0; // zlib CRC-32 of the content
    bool crcValid = false;
    uint64_t archiveIndex = 0; // ZIP readers: index in the ZIP file
    bool isFolder = false;     // ZIP: the stored name ends with '/' (path has it removed)
};

class Reader : public ::HB_UserDataMixIn
{
  public:
    enum class RootPathType : int32_t
    {
        folder = 0, // entries relative to the folder
        parent = 1, // entries relative to its parent; the folder itself is listed first
    };
    // true leaves an item out of the listing; called with the item's path relative to the root
    using SkipFilter = std::function<bool(const std::filesystem::path&)>;

    ~Reader() override = default;

    virtual bool load(const std::filesystem::path& archivePath, RootPathType rootType = RootPathType::folder,
                      const SkipFilter& skip = {}) = 0;
    virtual bool close() = 0;
    std::string getPath() const { return path; }
    std::vector<Entry>& getEntries() { return entries; }
    const Entry* findEntry(const std::string& name) const;
    virtual std::optional<HB_FileView::Buffer> readFile(const std::string& name);
    // Writes one entry to a new file. With confineTo set, destination must lie below it and no
    // existing element between the two may be a link. False with the reason in lastError.
    virtual bool extractFile(const std::string& name, const std::filesystem::path& destination,
                             const std::filesystem::path& confineTo = {});
    // "title" of the configuration, else the archive's file name; a non-text title throws
    // boost::bad_any_cast.
    std::string getTitle() const;
    // Reads "config.json" into the user data (HB_FileArchiveConfig.cpp).
    void loadConfig();
    // The file on disk that holds an entry's bytes, for writers that read it themselves; empty
    // when the bytes live inside an archive.
    virtual std::filesystem::path sourceFile(const Entry&) const { return {}; }

    std::string path;
    std::vector<Entry> entries;
    std::string lastError;
    // A folder reader reads every file at load for its CRC-32 only when set; packing needs none.
    bool withChecksums = true;

    // One entry's bytes in order; read gives the count read, 0 at the end, -1 on error.
    class Stream
    {
      public:
        virtual ~Stream() = default;
        virtual int64_t read(uint8_t* target, uint64_t capacity) = 0;
        virtual std::string close() = 0; // empty, or what went wrong at the end (a checksum)
        virtual std::string error() = 0;
    };

  protected:
    virtual std::unique_ptr<Stream> openEntry(const Entry& entry) = 0;
    // The entry's bytes, checked against its declared size; nothing (with a log line) on error.
    std::optional<std::vector<uint8_t>> readEntry(const Entry& entry);

  private:
    bool streamToFile(const Entry& entry, const std::filesystem::path& destination);
};

class Writer : public ::HB_UserDataMixIn
{
  public:
    ~Writer() override = default;
    virtual bool create(const std::filesystem::path& archivePath) = 0;
    virtual bool close() = 0;
    virtual bool flush() = 0;
    // The bytes are referenced, not copied: they stay valid until the next flush or close.
    virtual bool addFile(const std::string& name, const void* data, uint64_t size, bool overwrite) = 0;
    bool addFile(const std::string& name, const std::vector<uint8_t>& bytes, bool overwrite)
    {
        return addFile(name, bytes.data(), bytes.size(), overwrite);
    }
    bool addFile(const std::string& name, const HB_FileView::Buffer& buffer, bool overwrite)
    {
        return addFile(name, buffer.data(), buffer.size(), overwrite);
    }
    virtual bool addFileFromPath(const std::string& name, const std::filesystem::path& source,
                                 bool overwrite) = 0;
    virtual bool addDirectory(const std::string& name) = 0;
    virtual std::string getExtension() const = 0;
    // Called while flush or close write the archive, with the share written so far (0 to 1).
    std::function<void(double)> onWriting;

    std::string path; // the open archive; empty when none is open
};

Type getType(const std::filesystem::path& archivePath);
std::unique_ptr<Reader> createReader(const std::filesystem::path& archivePath);
std::unique_ptr<Writer> createWriter(Type type);
bool hasConfigFile(const std::filesystem::path& folder);
// The filter of folder packing: ".json" files, paths with an element that begins with '.', and
// everything in a "__MACOSX" folder are left out.
bool standardExclusionFilter(const std::filesystem::path& path);

// Why an entry name may not be extracted below a folder; empty when it may. Backslashes count as
// separators; a folder name may end in one '/'.
std::string checkEntryPath(const std::string& name);
// Empty when destination lies lexically below root and no existing element after root, up to
// and including destination, is a symbolic link; otherwise the reason.
std::string checkConfinedPath(const std::filesystem::path& root, const std::filesystem::path& destination);

// An archive title as one file name (receipts, backup folders): refused characters become blanks;
// nothing for a title with control characters, one that is empty, "." or "..", or longer than
// kMaxTitleLength bytes.
inline constexpr size_t kMaxTitleLength = 200;
std::optional<std::string> fileNameForTitle(const std::string& title);
// The text with each control character as '?', for log lines about outside names.
std::string printableText(std::string text);

// Folders made for one operation (an install plan, an unpacked entry), removed again (deepest
// first, only when empty) when it fails, so a refused archive leaves no empty folders behind.
class MadeFolders
{
  public:
    // Makes folder with its missing parents, remembering those it made.
    std::error_code make(const std::filesystem::path& folder);
    void removeAll();

  private:
    std::vector<std::filesystem::path> mMade;
};

// The last two extensions removed (one when there is one): "Pads.old.zip" -> "Pads".
std::filesystem::path withoutTwoExtensions(const std::filesystem::path& archivePath);

} // namespace HB_FileArchive
