#pragma once
// A preset database in a temporary folder, opened with the test steps of
// helper/PresetDatabaseTestSteps.h, and a delegate that records what it hears.

#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetDB/Database/HB_PresetDatabaseImpl.h"
#include "TestSupport.h"
#include "helper/PresetDatabaseTestSteps.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace PresetDbTest
{

// Notices as "<name>:<notice>" in arrival order, shared by the delegates of one test.
class RecordingDelegate : public HB_Presets::DatabaseUpdatesDelegate
{
  public:
    RecordingDelegate(std::string name, std::vector<std::string>& heard)
        : mName(std::move(name)), mHeard(heard)
    {
    }

    void handleDatabaseStateChanged(HB_Presets::Database& database, HB_Presets::DatabaseState state,
                                    bool) override
    {
        note("state " + std::to_string(state));
        if (onStateChanged) onStateChanged(database);
    }
    void handlePresetChanged(HB_Presets::Database&) override { note("preset"); }
    void handlePresetListChanged(HB_Presets::Database&) override { note("list"); }
    void handlePresetFoldersChanged(HB_Presets::Database&, bool rebuilt) override
    {
        note(rebuilt ? "folders rebuilt" : "folders");
    }
    void handlePresetTagChanged(HB_Presets::Database&) override { note("tag"); }
    void handlePresetMetaDataChanged(HB_Presets::Database&, HB_PresetMetaDataType type) override
    {
        note("meta " + std::to_string(type));
    }
    void handleSearchListChanged(HB_Presets::Database&) override { note("searches"); }
    void handleSearchItemChanged(HB_Presets::Database&) override { note("search"); }
    void handleDatabaseClosed(HB_Presets::Database&) override { note("closed"); }
    void handleDatabaseMessage(HB_Presets::Database&) override { note("message"); }

    std::function<void(HB_Presets::Database&)> onStateChanged;

  private:
    void note(const std::string& notice) { mHeard.push_back(mName + ":" + notice); }

    std::string mName;
    std::vector<std::string>& mHeard;
};

class DatabaseRig
{
  public:
    std::string at(const std::string& name) const
    {
        return (std::filesystem::path(mFolder.path()) / name).string();
    }
    std::string databasePath() const { return at("Quenta3_Presets.presetsdb"); }
    std::string tagsFile() const { return at("Quenta3.tags"); }

    // A database whose scan finishes once `release` is set (at once by default).
    std::unique_ptr<HB_Presets::Database> make()
    {
        return std::make_unique<HB_Presets::Database>(databasePath(),
                                                      makeSteps([this] { return release.load(); }));
    }

    // Waits (up to 10 s) until the database is ready (its scan has written its end).
    static bool waitForReady(HB_Presets::Database& database);

    std::atomic<bool> release{true};

  private:
    TempFolder mFolder;
};

inline bool DatabaseRig::waitForReady(HB_Presets::Database& database)
{
    for (int i = 0; i < 10000; ++i)
    {
        if (database.getState() == HB_Presets::kStateReady) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace PresetDbTest
