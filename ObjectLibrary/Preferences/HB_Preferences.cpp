#include "Preferences/HB_Preferences.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Text/HB_STD_Text.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "Files/HB_FilesystemSupport.h"
#include "Files/HB_SpecialFolders.h"
#include "Script/HB_ScriptTokenizer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace
{

constexpr int32_t kMaxPropertyLength = 254; // of a "Preference" value text

constinit std::recursive_mutex gPreferencesMutex;
// per thread: a storage fed by a load runs on the loading thread, and only there must it not write
thread_local bool gLoading = false;

// mode: kCreateMissing to write there, kPathOnly to read (reading makes no folder)
HB_OptionalPath preferencesFolder(const HB_ProcessDescription& d, int32_t mode)
{
    return SFindDirectory(kFolderMaker, kDomainUser, d.manufacturer, d.main, d.sub, mode);
}

void copyField(char* field, size_t size, const char* text)
{
    const size_t n = text ? strnlen(text, size - 1) : 0;
    std::memcpy(field, text, n);
    field[n] = 0;
}

// A text that reads back as written inside a quoted value.
bool isWritable(const char* text)
{
    return std::strpbrk(text, "'\r\n") == nullptr && !std::strstr(text, "//") && !std::strstr(text, "/*");
}

bool isWritable(const HB_PreferenceEntry& e)
{
    return isWritable(e.section) && isWritable(e.key) && isWritable(e.value) &&
           !std::strchr(e.section, ':') && !std::strchr(e.key, ':');
}

// A formatted line appended to text; false when it did not fit the line buffer.
bool appendLine(std::string& text, const char* line, int length)
{
    if (length <= 0) return false;
    text.append(line, static_cast<size_t>(length));
    return true;
}

bool appendEntries(std::string& text, const std::vector<HB_PreferenceEntry>& entries)
{
    char line[256];
    for (const HB_PreferenceEntry& e : entries)
    {
        if (!isWritable(e))
        {
            HB_STD::debugPrint("Preference %s:%s not stored: its texts can't be read back", e.section, e.key);
            continue;
        }
        const int n = HB_STD::sprintv(line, "V_PROPERTY name='Preference' id='%d' value='%s:%s:%s'\n", e.id,
                                      e.section, e.key, e.value);
        if (!appendLine(text, line, n)) return false;
    }
    return true;
}

// True when the file at path holds exactly text.
bool holdsText(const fs::path& path, const std::string& text)
{
    std::error_code error;
    if (fs::file_size(path, error) != text.size() || error) return false;
    std::ifstream in(path, std::ios::binary);
    std::string held(text.size(), '\0');
    return in.read(held.data(), static_cast<std::streamsize>(held.size())) && held == text;
}

// The whole file, written beside the target and renamed over it; a file that already holds the text
// is left as it is (an editor writes at every close, most often without a change).
bool writeReplacing(const fs::path& path, const std::vector<HB_PreferenceEntry>* entries, const char* author)
{
    std::string text;
    char line[256];
    const int n = HB_STD::sprintv(line, "V_PROPERTY name='Author' id='0' value='%s'\n",
                                  author && isWritable(author) ? author : "");
    bool written = appendLine(text, line, n);
    if (!entries)
        HB_STD::debugPrint("myPrefRec == NULL");
    else if (written)
        written = appendEntries(text, *entries);
    return written && (holdsText(path, text) || HB_FilesystemSupport::writeReplacing(path, text));
}

// The bytes of a file, at most kMaxFileSize of them and then up to the last line end among them
// (whole is false then); false when it cannot be read, with the log line that says why.
bool readWhole(const fs::path& path, std::vector<char>& bytes, bool& whole)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::error_code error;
    if (!file)
    {
        if (fs::exists(fs::symlink_status(path, error)))
            HB_STD::debugPrintFmt("ERROR: Can't open preferences file '{}'", path.string());
        return false;
    }
    const uintmax_t size = fs::file_size(path, error);
    if (error || size == 0)
    {
        HB_STD::debugPrintFmt("Can't determine size of file '{}': {}", path.string(),
                              error ? error.message() : std::string("empty file"));
        std::fclose(file);
        return false;
    }
    whole = size <= HB_Preferences::kMaxFileSize;
    if (!whole)
        HB_STD::debugPrintFmt("ERROR: preferences file '{}' too large ({} bytes): its lines within the first {} "
                              "bytes are read, and the file is kept beside the next one written",
                              path.string(), size, HB_Preferences::kMaxFileSize);
    const size_t wanted = static_cast<size_t>(std::min(size, HB_Preferences::kMaxFileSize));
    bytes.assign(wanted + 1, 0);
    const size_t read = std::fread(bytes.data(), 1, wanted, file);
    std::fclose(file);
    if (read != wanted)
    {
        HB_STD::debugPrintFmt("ERROR: Can't read all bytes from file '{}', read {} expected {} bytes.",
                              path.string(), read, wanted);
        return false;
    }
    if (!whole)
    {
        // a line cut by the limit is no statement
        const auto end =
            std::find_if(bytes.rbegin() + 1, bytes.rend(), [](char c) { return c == '\n' || c == '\r'; });
        bytes.erase(end.base(), bytes.end());
        bytes.push_back('\0');
    }
    return true;
}

// Under the preferences lock: the files read only in part or damaged, kept aside before they are
// replaced.
std::set<fs::path>& filesReadInPart()
{
    static std::set<fs::path> files;
    return files;
}

// Under the preferences lock: why the last write of each file failed; a writer that keeps failing
// for one reason (an editor writes on every change) says so once.
std::map<fs::path, std::string>& lastStoreTroubles()
{
    static std::map<fs::path, std::string> troubles;
    return troubles;
}

void tellStoreTrouble(const fs::path& file, const std::string& trouble)
{
    std::string& last = lastStoreTroubles()[file];
    if (trouble == last) return;
    last = trouble;
    HB_STD::debugPrintFmt("Can't store UI Preferences in '{}': {}", file.string(), trouble);
}

} // namespace

HB_PreferenceEntry::HB_PreferenceEntry(const char* s, const char* k, const char* v, int32_t i) : id(i)
{
    copyField(section, sizeof(section), s);
    copyField(key, sizeof(key), k);
    copyField(value, sizeof(value), v);
}

void HB_PreferenceEntry::setValue(const char* text)
{
    copyField(value, sizeof(value), text);
}

namespace HB_Preferences
{

std::unique_lock<std::recursive_mutex> lockPreferences()
{
    return std::unique_lock<std::recursive_mutex>(gPreferencesMutex);
}

bool isLoadingPreferences()
{
    return gLoading;
}

std::string getPreferencesFileName(const HB_ProcessDescription& d)
{
    char name[512];
    HB_STD::sprintv(name, "com.%s.%s.Preferences.txt", d.manufacturer, d.sub);
    return name;
}

std::string getOlderPreferencesFileName(const HB_ProcessDescription& d)
{
    char name[512];
    HB_STD::sprintv(name, "com.%s.%s.UIprefs.txt", d.manufacturer, d.sub);
    return name;
}

bool writePreferencesFile(const std::string& fileName, const std::vector<HB_PreferenceEntry>* entries,
                          const HB_ProcessDescription& description, const char* author)
{
    const auto lock = lockPreferences();
    const HB_OptionalPath folder = preferencesFolder(description, kCreateMissing);
    if (!folder)
    {
        tellStoreTrouble(fileName, "the preferences folder cannot be made");
        return false;
    }
    const fs::path path = *folder / fileName;
    std::error_code error;
    // what the read left out stays in the copy; without one the file is not replaced
    if (filesReadInPart().count(path) && fs::exists(path, error) && !HB_FilesystemSupport::keepDamagedCopy(path))
    {
        tellStoreTrouble(path, "the file read in part cannot be kept");
        return false;
    }
    errno = 0;
    if (!writeReplacing(path, entries, author))
    {
        tellStoreTrouble(path, errno ? std::strerror(errno) : "a line cannot be formatted");
        return false;
    }
    filesReadInPart().erase(path);
    lastStoreTroubles().erase(path);
    lastStoreTroubles().erase(fileName);
    return true;
}

bool loadPreferencesFromFile(const HB_ProcessDescription& description, HB_IPreferencesStorage& storage)
{
    const auto lock = lockPreferences();
    const bool outer = gLoading;
    gLoading = true;
    bool read = readPreferencesFile(getPreferencesFileName(description), description, storage);
    if (!read) read = readPreferencesFile(getOlderPreferencesFileName(description), description, storage);
    gLoading = outer;
    return read;
}

bool readPreferencesFile(const std::string& fileName, const HB_ProcessDescription& description,
                         HB_IPreferencesStorage& storage)
{
    const auto lock = lockPreferences();
    const HB_OptionalPath folder = preferencesFolder(description, kPathOnly);
    std::vector<char> bytes;
    bool whole = true;
    if (!folder || !readWhole(*folder / fileName, bytes, whole)) return false;
    if (!whole) filesReadInPart().insert(*folder / fileName);
    // a zero byte (binary junk) ends its line only, not the rest of the file; the line it broke
    // would be lost when the file is next written, so the file is kept first
    const auto zero = std::find(bytes.begin(), bytes.end() - 1, '\0');
    if (zero != bytes.end() - 1)
    {
        HB_STD::debugPrintFmt(
            "ERROR: preferences file '{}' holds zero bytes (the first at offset {}): the file "
            "is kept beside the next one written",
            (*folder / fileName).string(), zero - bytes.begin());
        filesReadInPart().insert(*folder / fileName);
        std::replace(zero, bytes.end() - 1, '\0', '\n');
    }
    // the byte-order mark many text editors write before the first line
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    const size_t start =
        std::string_view(bytes.data(), bytes.size()).starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    HB_STD::LineReader reader(bytes.data() + start, false);
    char line[kMaxLineLength + 1];
    for (int n; (n = reader.readLine(line, kMaxLineLength)) > 0;)
        setPreferencesFromText(line, static_cast<size_t>(n - 1), storage);
    return true;
}

void setPreferencesFromText(const char* text, size_t length, HB_IPreferencesStorage& storage)
{
    const HB_ScriptTokenizer words(text, length);
    if (std::strcmp(words.getWord(0), "V_PROPERTY") != 0)
    {
        HB_STD::debugPrint("setPreferencesFromText error: expecting \"V_PROPERTY\" got \"%s\"",
                           words.getWord(0));
        return;
    }
    int32_t id = 0;
    words.getKeywordIntegers("id", &id, 1);
    const char* value = words.getKeywordValue("value");
    const char* name = words.getKeywordValue("name");
    if (!value || !name) return;
    if (std::strcmp(name, "Preference") == 0)
        applyPreferenceProperty(id, value, storage);
    else if (std::strcmp(name, "Author") == 0)
        storage.setAuthor(value);
}

bool applyPreferenceProperty(int32_t id, const char* value, HB_IPreferencesStorage& storage)
{
    char text[kMaxPropertyLength + 1];
    copyField(text, sizeof(text), value);
    const size_t length = std::strlen(text);
    char* parts[3] = {text, nullptr, nullptr};
    int32_t separators = 0;
    for (size_t i = 1; i < length; ++i)
    {
        if (text[i] != ':' || text[i - 1] == '\\') continue;
        text[i] = 0;
        if (separators < 2) parts[separators + 1] = text + i + 1;
        ++separators;
    }
    if (separators != 2)
    {
        HB_STD::debugPrint("Detected strange number of strings for prefs property '%s'", value);
        return false;
    }
    const int32_t kind = std::strcmp(parts[0], "AudioPrefs") == 0 ? kPreferenceAudio : kPreferenceFromFile;
    storage.setPreference(parts[0], parts[1], parts[2], id, kind, 0);
    return true;
}

} // namespace HB_Preferences
