// Drives the preset database's file-event handlers with event batches made from the input: each
// record of six bytes and a content picks an operation (file or folder created, removed, modified,
// renamed inside its folder or moved keeping its name, as the folder observer pairs them; an event
// that does not match the disk, a batch boundary, suspend and resume, an installation rescan, a
// timer tick), two places among folders whose names SQL and GLOB treat specially, and the file's
// content. The database must stay ready or become ready again, keep one row per file, keep no tags
// of a vanished preset and list nothing outside its roots.

#include "FuzzQuietLog.h"
#include "Core/System/HB_TimerClient.h"
#include "Files/HB_FilesystemObserver.h"
#include "PresetDB/Database/HB_PresetDatabase.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

const char* const kEventFolders[] = {"Local", "Local/Bass", "User", "User/Pad's [x]*?%_", "Local/Bass/Deep\nLine",
                                     "Outside"};
const char* const kEventNames[] = {"A.vqp", "B.vqp", "Default.vqp", "._A.vqp", "Loud.VQP", "a.fxp", "a.tun",
                                   "a.nksf", "Odd[1]*.vqp", "100%_.vqp", "Sub", "notes.txt"};
constexpr size_t kRecordHead = 6;
constexpr int kMaxOperations = 64;

struct EventWorld
{
    fs::path folder;
    std::unique_ptr<HB_Presets::Database> database;
};

// Never destroyed: its observer would outlive the run loop's timers at exit.
EventWorld& world()
{
    static EventWorld* made = []
    {
        auto* w = new EventWorld;
        w->folder = fs::temp_directory_path() / ("fuzz_preset_events-" + std::to_string(getpid()));
        fs::remove_all(w->folder);
        fs::create_directories(w->folder / "roots/Local");
        fs::create_directories(w->folder / "roots/User");
        std::ofstream(w->folder / "Quenta3_Presets.tags") << "Favourites:\n3\nCategories:\n'Bass:Sub, Pad:Warm'\n";
        std::ofstream(w->folder / "Quenta3.nksmap") << "Synth\nNKSVersion=1.5\n";
        w->database = std::make_unique<HB_Presets::Database>((w->folder / "Quenta3_Presets.presetsdb").string());
        w->database->addRootFolder("/Local", (w->folder / "roots/Local").string());
        w->database->addRootFolder("/User", (w->folder / "roots/User").string());
        w->database->open((w->folder / "Quenta3_Presets.tags").string(), (w->folder / "Quenta3.nksmap").string(), false,
                         false, false);
        return w;
    }();
    return *made;
}

// Ticks the timer until the database is ready again; a scan that never ends is a hang.
void settle(HB_Presets::Database& database)
{
    for (int i = 0; i < 20000; ++i)
    {
        database.getTimerClient().onTimer();
        if (database.getState() == HB_Presets::kStateReady) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    __builtin_trap();
}

void resetRoots(const fs::path& roots, HB_Presets::Database& database)
{
    std::error_code error;
    fs::remove_all(roots, error);
    for (const char* folder : kEventFolders)
        fs::create_directories(roots / folder, error);
    database.getSqliteDatabase().exec("DELETE FROM main.tagMap; DELETE FROM main.presets;");
}

std::string contentOf(uint8_t templateChoice, const std::string& bytes)
{
    switch (templateChoice % 3)
    {
    case 0:
        return "/*@Meta\nCategories:\n'Bass:Sub'\nAuthor:\n'" + bytes + "'\n*/\n#cm=VAzad\n#HB=Quenta3\nbody\n";
    case 1:
        return "/*@Meta\n" + bytes + "\n*/\n#cm=VAzad\n#HB=Quenta3\n";
    default:
        return bytes;
    }
}

class EventScript
{
  public:
    EventScript(const fs::path& roots, HB_Presets::Database& database)
        : mRoots(roots), mDatabase(database), mListener(database.fileEventListener())
    {
    }

    // One record: operation, kind, two places, content template; then the content.
    void run(const uint8_t* head, const std::string& bytes)
    {
        const fs::path first = place(head[2], head[3]), second = place(head[4], head[3] + 1);
        const uint32_t kind = head[1] % 4 == 3 ? 7 : head[1] % 2; // now and then neither file nor folder
        std::error_code error;
        switch (head[0] % 13)
        {
        case 0:
            write(first, contentOf(head[5], bytes));
            return mListener.fileCreated(first, 0);
        case 1:
            fs::create_directories(first, error);
            return mListener.fileCreated(first, 1);
        case 2:
            fs::remove(first, error);
            return mListener.fileRemoved(first, 0);
        case 3:
            fs::remove_all(first, error);
            return mListener.fileRemoved(first, 1);
        case 4:
            write(first, contentOf(head[5], bytes));
            return mListener.fileModified(first, 0);
        case 5: // the observer pairs a rename inside one folder only
        {
            const fs::path renamed = first.parent_path() / second.filename();
            fs::rename(first, renamed, error);
            return mListener.fileRenamed(first, renamed, fs::is_directory(renamed, error) ? 1 : 0);
        }
        case 6: // and a move that keeps the name
        {
            const fs::path moved = second.parent_path() / first.filename();
            fs::rename(first, moved, error);
            return mListener.fileMoved(first, moved, kind);
        }
        case 7:
            return mListener.fileCreated(first, kind); // nothing changed on disk
        case 8:
            mListener.endEvents(head[1] & 1);
            return mListener.beginEvents();
        case 9:
            if (mSuspended)
                mDatabase.resume();
            else
                mDatabase.suspend();
            mSuspended = !mSuspended;
            return;
        case 10:
            return mDatabase.rescanPresets({first.string()}, {second.string()}, [](int32_t, int32_t) {});
        case 11:
            mDatabase.getTimerClient().onTimer();
            return;
        default:
            return mListener.fileModified(first, kind);
        }
    }

    void finish()
    {
        mListener.endEvents(false);
        if (mSuspended) mDatabase.resume();
    }

  private:
    fs::path place(uint8_t folder, uint8_t name) const
    {
        return mRoots / kEventFolders[folder % std::size(kEventFolders)] / kEventNames[name % std::size(kEventNames)];
    }

    static void write(const fs::path& path, const std::string& content)
    {
        std::ofstream(path, std::ios::binary) << content;
    }

    fs::path mRoots;
    HB_Presets::Database& mDatabase;
    HB_FilesystemObserver::Listener& mListener;
    bool mSuspended = false;
};

void checkRows(HB_Presets::Database& database)
{
    const char* const violations[] = {
        // one row per file
        "SELECT COUNT(*) FROM (SELECT path, name, format FROM main.presets GROUP BY 1, 2, 3 HAVING COUNT(*) > 1);",
        // no ordinary tag outlives its preset
        ("SELECT COUNT(*) FROM main.tagMap t WHERE t.tagID >= 10000 AND NOT EXISTS "
         "(SELECT 1 FROM main.presets p WHERE p.presetID = t.presetID);"),
        // nothing outside the roots
        "SELECT COUNT(*) FROM main.presets WHERE path NOT GLOB '/Local*' AND path NOT GLOB '/User*';",
    };
    for (const char* sql : violations)
        if (database.queryCount(sql) != 0) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::silenceLog();
    EventWorld& w = world();
    HB_Presets::Database& database = *w.database;
    settle(database);
    const fs::path roots = w.folder / "roots";
    resetRoots(roots, database);

    EventScript script(roots, database);
    database.fileEventListener().beginEvents();
    size_t at = 0;
    for (int operation = 0; operation < kMaxOperations && at + kRecordHead <= size; ++operation)
    {
        const uint8_t* head = data + at;
        at += kRecordHead;
        const size_t length = std::min<size_t>(head[5] / 3, size - at);
        try
        {
            script.run(head, std::string(reinterpret_cast<const char*>(data + at), length));
        }
        catch (const std::exception&)
        {
            // the observer catches and logs what a handler raises (an empty file cannot be mapped)
        }
        at += length;
    }
    script.finish();
    settle(database);
    checkRows(database);
    return 0;
}
