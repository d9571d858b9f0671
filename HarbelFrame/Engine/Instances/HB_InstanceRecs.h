#pragma once
/* The instance records: a process-wide table of 32 rows, one per plug-in ID, shared by every
   engine of that ID in the process. A row is claimed when an engine learns its plug-in ID and
   dropped by the engine's destructor; when the last engine of an ID goes, the row releases its
   programs, bank listing and published-parameter table but keeps its ID and preferences, so a
   later engine of that ID reuses both. At process exit the rows are torn down last to first.

   The objects a row owns belong to units this one does not see, so whoever stores one also
   says how to release it (HB_ReleaseBy).

   Threads: engines of one process may live on different threads. Every operation here takes
   the table's lock; hold lock() while reading or changing a row's contents. Never used on the
   audio path. */

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CustomParamTable;
class HB_IAudioPreferences;
struct MidiProgram;

// Releases an object the way its creator chose; with no function set the object is left alone.
template <class T> struct HB_ReleaseBy
{
    void (*release)(T*) = nullptr;
    void operator()(T* object) const noexcept
    {
        if (release) release(object);
    }
};
template <class T> using HB_RowOwned = std::unique_ptr<T, HB_ReleaseBy<T>>;

struct HB_InstanceRec
{
    int32_t pluginID = 0; // four-character code; 0 marks a free row
    int32_t instanceCount = 0;
    HB_RowOwned<CustomParamTable> paramTable; // published parameters, made by the first instance
    std::vector<std::string> bankFiles;       // sorted full paths of the "MIDI Programs" folder
    HB_RowOwned<std::vector<MidiProgram>> programs;
    HB_RowOwned<HB_IAudioPreferences> preferences; // the product's, kept for the whole process

    constexpr HB_InstanceRec() = default;
    HB_InstanceRec(const HB_InstanceRec&) = delete;
    HB_InstanceRec& operator=(const HB_InstanceRec&) = delete;
    ~HB_InstanceRec(); // programs, then preferences, then bankFiles
};

class HB_InstanceRecs
{
  public:
    static constexpr int kNumRows = 32;
    using Lock = std::unique_lock<std::recursive_mutex>;

    static Lock lock();

    // The row of pluginID with one more instance, else the first free row with a count of 1;
    // null when every row holds another ID, or for ID 0 (the free mark).
    static HB_InstanceRec* claim(int32_t pluginID);
    // One instance of pluginID fewer; at 0 logs whether the row has preferences and releases
    // its programs, bank listing and parameter table. Without a row nothing happens.
    static void release(int32_t pluginID);
    static HB_InstanceRec* find(int32_t pluginID);     // null without a row
    static int32_t getInstanceCount(int32_t pluginID); // 0 without a row
};
