#pragma once
/* MidiAssignMap: the plug-in's table of MIDI controller assignments (which controller on which
   channel moves which engine parameter, in which mode, on which controller page) and the
   controller pages that page-switching assignments move between.

   The map is kept in one text file per product, shared by every instance in the process and
   editable by hand (getMidiAssignPath). One line of text is one assignment; the same line form
   carries the editor's assignment commands. Reading is defensive: lines are cut at 127
   characters, at most 1023 assignments and 127 pages are kept, and lines naming parameters the
   engine does not have are dropped with a log line.

   Threads and locks: the map mutex guards both tables and counts. parseText, the remove
   operations, findAssignForParameter and writeFile take it themselves; callers of getAssigns,
   getPages, setNumberOfMIDIassigns and addAssign hold it. A process-wide file mutex serialises
   reading and writing the file across instances and is always taken before a map mutex. The
   audio thread never waits for the map mutex: it only try-locks it (HB_AudioManMidiLearn.cpp). */

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

class HB_IParameterProvider;
struct HB_parameter;

// Assignment modes; the numbers are stored in the file by name and never change.
enum MidiAssignMode : uint8_t
{
    kAssignModeNone,
    kAssignModeNormal,
    kAssignModeInteger,
    kAssignModeFine,
    kAssignModeOctaves,
    kAssignModeSemitone,
    kAssignModeSelected,     // acts on the editor's selected parameter
    kAssignModeFineSelected, // likewise, in hundredths
    kAssignModePage,
    kAssignModePageUpDown,
    kAssignModePageLeftRight,
    kAssignModePageLeft,
    kAssignModePageRight,
    kAssignModePageUp,
    kAssignModePageDown,
    kNumAssignModes
};
// Only these modes can be read from text; the page modes read as kAssignModeNone.
inline constexpr int kNumReadableAssignModes = 8;

enum MidiControllerType : uint8_t
{
    kControllerEncoder127,      // relative: v < 64 is +v, else v - 128
    kControllerEncoder64,       // relative: v - 64
    kControllerContinuous7bit,  // absolute
    kControllerContinuous14bit, // absolute: controller n high 7 bits, n + 32 low 7 bits
    kNumControllerTypes
};

struct MidiAssign
{
    uint8_t channel;       // MIDI channel 1..16; 0 matches every channel
    uint8_t controller;    // 0..127
    int32_t parameter;     // internal parameter index; -1 none
    uint8_t mode;          // MidiAssignMode
    uint8_t page;          // page id; 0 none
    int32_t stepRemainder; // relative encoder steps not yet applied; never saved
    uint8_t type;          // MidiControllerType
    uint8_t parsedFlag;    // 1 made from text, 0 learned
    uint8_t pageOnly;      // 1: acts only while its page is the current page
};

struct MidiAssignPage
{
    static constexpr int kNameSize = 24;
    char name[kNameSize];          // at most 23 characters, terminated
    uint8_t id;                    // the number assignments and page switches use
    uint8_t left, right, up, down; // neighbour page ids; 0 none
};

class MidiAssignMap
{
  public:
    static constexpr int32_t kTableSize = 1024;
    static constexpr int32_t kMaxAssigns = kTableSize - 1; // the last entry is never counted
    static constexpr int32_t kPageTableSize = 128;
    static constexpr uint32_t kMaxPages = kPageTableSize - 1;
    static constexpr int kMaxLineLength = 127; // longer file lines are cut

    MidiAssignMap();
    ~MidiAssignMap();
    MidiAssignMap(const MidiAssignMap&) = delete;
    MidiAssignMap& operator=(const MidiAssignMap&) = delete;

    std::mutex& getMutex() { return mMutex; }

    // Table access: hold the map mutex while reading or changing entries.
    MidiAssign* getAssigns() { return mAssigns; }
    MidiAssignPage* getPages() { return mPages; }
    int32_t getNumberOfMIDIassigns() const { return mNumAssigns.load(std::memory_order_acquire); }
    uint32_t getNumberOfPages() const { return mNumPages.load(std::memory_order_acquire); }
    // Out-of-range counts are logged and become 1023; entries are not touched. Hold the mutex.
    void setNumberOfMIDIassigns(int32_t n);
    // Appends a copy; a full table is logged and left alone. Hold the mutex.
    void addAssign(const MidiAssign& assign);

    // A copy of the first entry of that parameter whose mode is not a selected mode; takes the
    // mutex.
    std::optional<MidiAssign> findAssignForParameter(int32_t parameter);
    // Both take the mutex; later entries move down, keeping the table's order.
    void removeAssignsForParameter(int32_t parameter);
    void removeAssign(const MidiAssign* entry); // an entry of this table

    // True when the file exists and is not empty; otherwise the map keeps its contents. A
    // byte-order mark before the first line is passed over and zero bytes read as blanks; a file
    // holding zero bytes or lines that give no entry (damaged, or naming what the engine lacks)
    // is copied to "<file>.damaged-<UTC time>" before writeFile first replaces it.
    bool readFile(const std::filesystem::path& path, HB_IParameterProvider* provider);
    // Replaces the assignments, and the pages when the text has page lines; always true.
    bool parseText(const char* text, HB_IParameterProvider* provider);
    // True when the file could be opened or already holds the map's text (then it is left
    // alone); each completed write raises the change count. Makes the file's folder.
    bool writeFile(const std::filesystem::path& path, HB_IParameterProvider* provider);

    // Completed file writes in this process.
    static uint32_t getChangeCount();

    // One file line with its line end.
    static std::string formatAssign(const MidiAssign& assign, HB_IParameterProvider* provider);
    // One line (changed in place) into *assign; false for a line that is no assignment or names
    // a module or parameter the provider does not have.
    static bool parseAssignLine(char* line, MidiAssign* assign, HB_IParameterProvider* provider);
    // The parameter of that module key whose short name (or one of its aliases) is name.
    static const HB_parameter* findParameterByName(HB_IParameterProvider* provider, const char* moduleName,
                                                   const char* parameterName);

  private:
    void makeHeader();
    bool holdsText(const std::filesystem::path& path, const std::string& text) const; // hold the file mutex
    bool parsePageLine(const char* line, uint32_t* nextPage); // false: the page is not kept
    size_t parseLines(const char* text, HB_IParameterProvider* provider); // the lines lost
    void eraseAt(int32_t index); // hold the mutex
    std::string formatText(HB_IParameterProvider* provider);

    std::mutex mMutex;
    // guarded by mMutex; the counts are atomic so that a reader without the lock sees a whole value
    MidiAssign* mAssigns = nullptr;      // tracked, kTableSize entries
    std::atomic<int32_t> mNumAssigns{0}; // 0..kMaxAssigns
    MidiAssignPage* mPages = nullptr;    // tracked, kPageTableSize records
    std::atomic<uint32_t> mNumPages{0};  // 0..kMaxPages
    // guarded by the file mutex
    char mHeader[128] = {};
    uint32_t mHeaderLength = 0;        // 0 until made
    std::filesystem::path mDamagedFile; // read last and not whole: kept aside before it is replaced
};

// The assign file "com.<maker>.<component>.midiassign.txt" in the maker's folder of the user's
// data folder (made by writeFile, not here); empty when that folder cannot be had.
std::optional<std::filesystem::path> getMidiAssignPath(const char* maker, const char* component,
                                                       const char* product);
