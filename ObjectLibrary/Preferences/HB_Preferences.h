#pragma once
/* The preference file: one text file per maker and product in the maker's folder of the user's
   data folder, "com.<maker>.<product>.Preferences.txt". Every line is a statement

     V_PROPERTY name='Author' id='0' value='<author>'
     V_PROPERTY name='Preference' id='<id>' value='<section>:<key>:<value>'

   read with the skin scripts' statement tokenizer (HB_ScriptTokenizer.h). The older name
   "com.<maker>.<product>.UIprefs.txt" is read when the current file cannot be, and never written.

   Two consumers read the same file through HB_IPreferencesStorage: the engine keeps only the
   section "AudioPrefs" (AudioPreferenceExtractor), an editor keeps everything. A file is written
   whole: to a temporary file beside it, then renamed over it, so a crash or a full disk never
   leaves a half-written file behind.

   Threads: one process-wide lock serialises reading and writing across every plug-in instance
   (lockPreferences; it is recursive, so a reader may write under it). The load flag says that the
   calling thread is reading a file, so that a storage never rewrites the file it is reading. */

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct HB_ProcessDescription;

// What a statement of a file hands on, and where it came from.
enum HB_PreferenceKind : int32_t
{
    kPreferenceFromFile = 0,  // read from a file, section other than "AudioPrefs"
    kPreferenceDescribed = 1, // an editor preference of the descriptor table
    kPreferenceScriptDefault = 2,
    kPreferenceAudio = 3, // section "AudioPrefs": the engine holds its value
    kPreferenceListedDefault = 4,
};

// Receives the statements of a preference file, in file order.
class HB_IPreferencesStorage
{
  public:
    virtual ~HB_IPreferencesStorage() = default;
    // write non-zero asks the storage to write the file afterwards.
    virtual void setPreference(const char* section, const char* key, const char* value, int32_t id,
                               int32_t kind, int32_t write) = 0;
    // The stored value text, or null.
    virtual const char* getPreference(const char* section, const char* key, int32_t id) = 0;
    virtual void setAuthor(const char* author) = 0;
};

// One preference as a file line holds it; each text at most 31 characters.
struct HB_PreferenceEntry
{
    static constexpr size_t kTextSize = 32;

    HB_PreferenceEntry() = default;
    HB_PreferenceEntry(const char* section, const char* key, const char* value, int32_t id);
    void setValue(const char* text);

    char section[kTextSize] = {};
    char key[kTextSize] = {};
    char value[kTextSize] = {};
    int32_t id = 0;
};

namespace HB_Preferences
{

constexpr int32_t kMaxLineLength = 255;         // longer lines are cut before they are read
// Of a larger file only the lines within its first kMaxFileSize bytes are read; the file is then
// copied to "<file>.damaged-<UTC time>" before it is next replaced, so nothing of it is lost. So is
// a file holding a zero byte, whose line the byte broke. A byte-order mark before the first line
// is passed by.
constexpr uintmax_t kMaxFileSize = 1024 * 1024;

// The process-wide lock of the preference files.
std::unique_lock<std::recursive_mutex> lockPreferences();
// True while the calling thread reads a preference file (loadPreferencesFromFile).
bool isLoadingPreferences();

// "com.<maker>.<product>.Preferences.txt" and the older "….UIprefs.txt".
std::string getPreferencesFileName(const HB_ProcessDescription& description);
std::string getOlderPreferencesFileName(const HB_ProcessDescription& description);

// Writes the Author line and one line per entry (none when entries is null), unless the file holds
// exactly that text already; false, logged once
// per cause while it keeps failing, when the folder or the file cannot be written, and the old
// file is then left as it was. Entries whose
// texts could not be read back (a quote, a line end, a comment start, a ':' in section or key)
// are left out with a log line.
bool writePreferencesFile(const std::string& fileName, const std::vector<HB_PreferenceEntry>* entries,
                          const HB_ProcessDescription& description, const char* author);
// Reads the current file, else the older one, into storage; true when one was read.
bool loadPreferencesFromFile(const HB_ProcessDescription& description, HB_IPreferencesStorage& storage);
// Reads one file of the maker's folder line by line into storage; true when it was read.
bool readPreferencesFile(const std::string& fileName, const HB_ProcessDescription& description,
                         HB_IPreferencesStorage& storage);
// Parses one statement (at most length bytes of text) and hands it to storage.
void setPreferencesFromText(const char* text, size_t length, HB_IPreferencesStorage& storage);
// Splits "section:key:value" (a ':' after a backslash does not split) and hands it on with
// kind 3 for section "AudioPrefs", else 0; false, logged, for any other number of parts.
bool applyPreferenceProperty(int32_t id, const char* value, HB_IPreferencesStorage& storage);

} // namespace HB_Preferences
