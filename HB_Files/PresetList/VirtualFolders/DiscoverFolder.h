#pragma once
/* "Discover": up to 50 presets drawn at random from those below the display root, or all of them
   shuffled when there are no more. The draw stays until "Rebuild" or a new display root; it is
   first made when the database is ready. Above 50 presets a draw asks the database whether each
   random id exists below the root, instead of reading every row. */

#include "PresetDB/Search/HB_PresetQueries.h"
#include "PresetList/Folders/PresetFolderWithCountInName.h"

#include <cstdint>
#include <random>
#include <vector>

class DiscoverFolder : public PresetFolderWithCountInName
{
  public:
    DiscoverFolder();

    void setHidden(bool isHidden) override;
    bool isHidden() const override;
    HB_Graphic* getIcon(PresetListEditor& editor, bool wanted) override
    {
        return lookUpIcon(editor, wanted, "BrowserIcon-DiscoverFolder");
    }
    std::string getTypeName() const override { return "Discover"; }
    uint32_t getPresetCount() override { return static_cast<uint32_t>(presetCount); }
    std::vector<PresetListItem> getPresets() override;
    void updatePath() override;
    void handleDatabaseReady() override;
    void handleDisplayRootChanged() override { rebuild(); }

    // A new draw; without a readable database the old one stays.
    void rebuild();
    std::vector<std::string> getCommands() const override { return {"Rebuild"}; }
    void performCommand(const std::string& command, const std::vector<std::string>& arguments) override;

    const std::vector<int64_t>& getPresetIDs() const { return presetIDs; }

  private:
    // Appends up to maxPresets distinct random ids below the root.
    void drawFrom(HB_Presets::Database& database, const HB_Presets::PathFilter& pathFilter, int32_t total,
                  int32_t maxID, std::mt19937& random);

    const int32_t maxPresets = 50;
    int32_t presetCount = 0;        // ids of the draw whose presets exist
    std::vector<int64_t> presetIDs; // database ids in display order
};
