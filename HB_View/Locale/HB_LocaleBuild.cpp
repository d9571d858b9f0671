/*
 * Builds the locale folders under a source root into archives in the Locale folder.
 * buildLocaleFolders sorts the folders and passes those with a valid name to createLocaleFiles,
 * which loads one, lets LocaleBuilder write the new archive under a temporary name and then swaps
 * it in. The first valid folder in sorted order becomes the reference: its string files are
 * recorded in Reference, and later locales are compared with them. Differing or duplicate keys are
 * added to the shared error list but do not stop an archive from being made; a missing or broken
 * config.json does.
 */
#include "Locale/HB_LocaleBuild.h"

#include "Archives/HB_FileArchive.h"
#include "Files/HB_DesktopFiles.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <set>

namespace HB_LocaleBuild
{
namespace
{

using LocaleJson = nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* kPlatformFiles[] = {"strings_mac.json", "strings_linux.json", "strings_win.json"};

bool isStringsFile(const std::string& path)
{
    // Only files directly in the folder count, 8 being the length of the prefix:
    // "strings/menu.json" passes, "strings/a/b.json" and a bare "strings/" do not.
    return path.rfind("strings/", 0) == 0 && path.find('/', 8) == std::string::npos && path.size() > 8;
}

bool isPlatformFile(const std::string& path)
{
    return std::find(std::begin(kPlatformFiles), std::end(kPlatformFiles), path) != std::end(kPlatformFiles);
}

std::vector<uint8_t> serialise(const LocaleJson& value)
{
    // invalid UTF-8 in a translation is replaced rather than ending the build
    const std::string text = value.dump(4, ' ', false, LocaleJson::error_handler_t::replace);
    return {text.begin(), text.end()};
}

// One locale's build: the key set, the merged strings, the views the writer still reads.
class LocaleBuilder
{
  public:
    LocaleBuilder(std::string name, std::string target, Errors& errors, Reference& reference, bool isReference)
        : mName(std::move(name)), mTarget(std::move(target)), mErrors(errors), mReference(reference),
          mIsReference(isReference)
    {
    }

    // Parses a string file; keys already in the key set are reported and dropped.
    LocaleJson parseWithKeys(const HB_FileView::Buffer& bytes, const std::string& path)
    {
        // The parser calls this for keys at every depth. Returning false drops the key with its
        // value, so when two files of "strings" both hold "Open", the text read first stays and
        // the second is reported.
        const LocaleJson::parser_callback_t onKey = [this, &path](int, LocaleJson::parse_event_t event, LocaleJson& parsed) {
            if (event != LocaleJson::parse_event_t::key) return true;
            const std::string key = parsed.get<std::string>();
            if (mKeys.insert(key).second) return true;
            mErrors.push_back(fmt::format("File '{}' has duplicate key '{}'.", path, key));
            return false;
        };
        const char* text = reinterpret_cast<const char*>(bytes.data());
        return LocaleJson::parse(text, text + bytes.size(), onKey, true, true);
    }

    void recordOrCompare(const std::string& path, const LocaleJson& value)
    {
        if (mIsReference)
        {
            // The conversion throws when the value is not an object or holds anything but strings.
            // It is evaluated before the map entry is made, so a broken file leaves nothing in the
            // reference.
            mReference.stringFiles[path] = value.get<std::map<std::string, std::string>>();
            return;
        }
        const auto reference = mReference.stringFiles.find(path);
        if (reference == mReference.stringFiles.end())
        {
            mErrors.push_back(fmt::format("Locale '{}' file '{}' no longer exists in reference locale.", mName, path));
            return;
        }
        const auto own = value.get<std::map<std::string, std::string>>();
        for (const auto& [key, text] : reference->second)
            if (own.count(key) == 0)
                mErrors.push_back(fmt::format("Locale '{}' file '{}' is missing key '{}'.", mName, path, key));
        for (const auto& [key, text] : own)
            if (reference->second.count(key) == 0)
                mErrors.push_back(
                    fmt::format("Locale '{}' file '{}' has key '{}'that is not in reference locale.", mName, path, key));
    }

    void mergeStringsFile(const HB_FileView::Buffer& bytes, const std::string& path)
    {
        try
        {
            const LocaleJson value = parseWithKeys(bytes, path);
            // Must come before the merge: a file with a value that is not a string throws here,
            // and none of it reaches mMerged. The object test below matters for files the
            // reference lacks, which return from recordOrCompare without a conversion.
            recordOrCompare(path, value);
            if (value.is_object()) mMerged.merge_patch(value);
            else
                mErrors.push_back(
                    fmt::format("String file '{}' in archive '{}' should contain json object.", path, mTarget));
        }
        catch (const std::exception& e)
        {
            mErrors.push_back(fmt::format("Could not parse string file '{}' in archive '{}' error '{}'.", path, mTarget,
                                          e.what()));
        }
    }

    std::optional<std::vector<uint8_t>> platformFile(const HB_FileView::Buffer& bytes, const std::string& path)
    {
        // Put back at the end on the failing path too. With 200 keys from "strings", a Linux file
        // with 3 new keys raises the set to 203, so added is 3; the set returns to 200, and a
        // Windows file with 2 new keys gives 2 and is reported as differing. Without the restore,
        // keys the platform files share would count as duplicates and be dropped.
        const std::set<std::string> saved = mKeys;
        std::optional<std::vector<uint8_t>> out;
        try
        {
            const LocaleJson value = parseWithKeys(bytes, path);
            const int64_t added = static_cast<int64_t>(mKeys.size()) - static_cast<int64_t>(saved.size());
            if (mPlatformCount == 0)
            {
                mPlatformName = path;
                mPlatformCount = added;
            }
            else if (mPlatformCount == added)
                mPlatformName = path;
            else
                mErrors.push_back(fmt::format("Number of keys in '{}' count {} and '{}' count {} differ.", mPlatformName,
                                              mPlatformCount, path, added));
            // Comes before serialise, so a file that throws here gives no output and is left out
            // of the archive.
            recordOrCompare(path, value);
            out = serialise(value);
        }
        catch (const std::exception& e)
        {
            mErrors.push_back(fmt::format("Could not parse string file '{}' in archive '{}' error '{}'.", path, mTarget,
                                          e.what()));
        }
        mKeys = saved; // each platform file is measured against the files of "strings" alone
        return out;
    }

    std::optional<std::vector<uint8_t>> configFile(const HB_FileView::Buffer& bytes, const std::string& path)
    {
        try
        {
            const char* text = reinterpret_cast<const char*>(bytes.data());
            LocaleJson value = LocaleJson::parse(text, text + bytes.size(), nullptr, true, false);
            // Tested before the revision is set, because indexing a null value by a key would turn
            // it into an object and the build would accept it.
            if (!value.is_object()) throw std::runtime_error("the configuration is not a JSON object");
            value["revision"] = kRevision;
            mConfigFound = true;
            return serialise(value);
        }
        catch (const std::exception& e)
        {
            mErrors.push_back(
                fmt::format("Could not parse config file '{}' to archive '{}' error '{}'.", path, mTarget, e.what()));
            return std::nullopt;
        }
    }

    bool write(HB_FileArchive::Reader& reader, HB_FileArchive::Writer& writer)
    {
        // A pass over the files of "strings" alone, since platformFile needs their finished key
        // set to count against. A file that cannot be read is passed over here; the second pass
        // reads the non-empty ones again and reports it.
        for (const HB_FileArchive::Entry& entry : reader.getEntries())
        {
            if (!isStringsFile(entry.path)) continue;
            if (const std::optional<HB_FileView::Buffer> bytes = reader.readFile(entry.path))
                mergeStringsFile(*bytes, entry.path);
        }
        hold("strings.json", serialise(mMerged), writer);
        for (const HB_FileArchive::Entry& entry : reader.getEntries())
        {
            if (entry.size == 0) continue;
            const std::optional<HB_FileView::Buffer> bytes = reader.readFile(entry.path);
            if (!bytes)
            {
                mErrors.push_back(fmt::format("Could not get file '{}' in archive '{}'.", entry.path, mTarget));
                continue;
            }
            // Files of "strings" are already merged, and a "strings.json" in the source would take
            // the name of the merged entry, so neither is copied. Files of no special kind go in
            // byte for byte.
            std::optional<std::vector<uint8_t>> out;
            if (entry.path == "config.json") out = configFile(*bytes, entry.path);
            else if (isStringsFile(entry.path) || entry.path == "strings.json")
                continue;
            else if (isPlatformFile(entry.path))
                out = platformFile(*bytes, entry.path);
            else
                out = std::vector<uint8_t>(bytes->data(), bytes->data() + bytes->size());
            if (out) hold(entry.path, std::move(*out), writer);
        }
        return mConfigFound;
    }

  private:
    void hold(const std::string& path, std::vector<uint8_t> bytes, HB_FileArchive::Writer& writer)
    {
        // The writer reads these bytes later, so each vector gets its own heap block and keeps its
        // address while mHeld grows.
        mHeld.push_back(std::make_unique<std::vector<uint8_t>>(std::move(bytes)));
        if (!writer.addFile(path, *mHeld.back(), false))
            mErrors.push_back(fmt::format("Could not write file '{}' to archive '{}'.", path, mTarget));
        if (mHeld.size() >= kMaxHeldViews)
        {
            // The flush must precede the clear, or the writer would read freed bytes. The limit
            // keeps a large locale from being held in memory as a whole.
            writer.flush();
            mHeld.clear();
        }
    }

    std::string mName, mTarget;
    Errors& mErrors;
    Reference& mReference;
    bool mIsReference;
    std::set<std::string> mKeys;
    LocaleJson mMerged; // null until a file of "strings" merges into it
    std::vector<std::unique_ptr<std::vector<uint8_t>>> mHeld;
    std::string mPlatformName;
    int64_t mPlatformCount = 0;
    bool mConfigFound = false;
};

} // namespace

bool skipLocaleSourceEntry(const fs::path& path)
{
    // A leading dot counts in any element, "__MACOSX" only in the first: ".git/config" and
    // "dialogs/.DS_Store" are skipped, "dialogs/__MACOSX" is not.
    bool first = true;
    for (const fs::path& element : path)
    {
        const std::string name = element.string();
        if (!name.empty() && name[0] == '.') return true;
        if (first && name == "__MACOSX") return true;
        first = false;
    }
    return false;
}

// Gives 1 for a name to build, 0 for one to pass over silently and -1 for one to report. The
// prefix test comes first, so "_a" gives 0 despite its two characters; "de" and "de_DE" give 1,
// "deutsch" gives -1.
int classifyLocaleName(const std::string& name)
{
    if (!name.empty() && (name[0] == '.' || name[0] == '_')) return 0;
    if (name.size() == 2 || (name.size() == 5 && name[2] == '_')) return 1;
    return -1;
}

bool createLocaleFiles(const fs::path& source, const fs::path& localeDir, Errors& errors, Reference& reference)
{
    const std::string name = source.filename().string();
    const bool isReference = !reference.isSet;
    if (isReference)
    {
        // Marked before anything can fail, so a first locale that cannot be loaded still holds the
        // role, and buildLocaleFolders then stops on its empty strings.
        reference.isSet = true;
        reference.localeName = name;
    }
    std::unique_ptr<HB_FileArchive::Reader> reader = HB_FileArchive::createReader(source);
    if (!reader)
    {
        errors.push_back(fmt::format("Can't create reader for locale '{}'.", source.string()));
        return false;
    }
    reader->withChecksums = false;
    if (!reader->load(source, HB_FileArchive::Reader::RootPathType::folder, skipLocaleSourceEntry))
    {
        errors.push_back(fmt::format("Error while loading locale '{}'.", source.string()));
        return false;
    }
    const fs::path target = localeDir / (name + ".ostrel-locale");
    // written beside the old archive, which is replaced only by a complete build
    const fs::path building = localeDir / (name + ".ostrel-locale.building");
    std::error_code ignored;
    fs::remove_all(building, ignored);
    std::unique_ptr<HB_FileArchive::Writer> writer = HB_FileArchive::createWriter(HB_FileArchive::typeLocale);
    if (!writer)
    {
        errors.push_back(fmt::format("Could not create writer '{}'.", target.string()));
        return false;
    }
    if (!writer->create(building))
    {
        errors.push_back(fmt::format("Could not create file for writer '{}'.", target.string()));
        return false;
    }
    LocaleBuilder builder(name, target.string(), errors, reference, isReference);
    const bool complete = builder.write(*reader, *writer);
    // Closed while builder is alive, because the writer may still read bytes held there.
    const bool closed = writer->close();
    if (!complete || !closed)
    {
        // complete is also false when config.json is present but was not accepted; that error is
        // then already in the list.
        if (!complete) errors.push_back(fmt::format("locale source '{}' has no '{}' file.", name, "config.json"));
        else
            errors.push_back(fmt::format("Could not create file for writer '{}'.", target.string()));
        fs::remove(building, ignored);
        return false;
    }
    if (fs::exists(fs::symlink_status(target, ignored))) HB_FilesystemSupport::moveToTrash(target, false);
    fs::remove_all(target, ignored); // where no trash takes it
    fs::rename(building, target, ignored);
    if (ignored)
    {
        errors.push_back(fmt::format("Could not write file '{}' to archive '{}'.", "*", target.string()));
        return false;
    }
    return true;
}

bool buildLocaleFolders(const fs::path& sourceRoot, const fs::path& localeDir, Errors& errors)
{
    std::vector<fs::path> folders;
    std::error_code error;
    for (fs::directory_iterator it(sourceRoot, error), end; !error && it != end; it.increment(error))
    {
        std::error_code kindError;
        if (it->is_directory(kindError)) folders.push_back(it->path());
    }
    // Directory iteration has no fixed order. Sorting makes the choice of the reference
    // repeatable: of "de", "en" and "fr" it is "de".
    std::sort(folders.begin(), folders.end());
    Reference reference;
    for (const fs::path& folder : folders)
    {
        const std::string name = folder.filename().string();
        const int kind = classifyLocaleName(name);
        if (kind < 0)
            errors.push_back(
                fmt::format("Name of locale directory '{}' does not conform to locale name format.", name));
        if (kind <= 0) continue;
        // The result is not used: a later locale that fails does not keep the following ones from
        // being built.
        createLocaleFiles(folder, localeDir, errors, reference);
        if (reference.stringFiles.empty())
        {
            errors.push_back(fmt::format("Reference Locale '{}' strings are empty.", reference.localeName));
            return false;
        }
    }
    // True does not mean that every locale was built; the caller learns of failed ones from
    // errors, as checkSources does.
    return true;
}

} // namespace HB_LocaleBuild
