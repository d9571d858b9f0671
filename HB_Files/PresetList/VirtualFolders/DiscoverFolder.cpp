/*
 * Offers a random selection of presets from below the display root, at most maxPresets of them.
 * The draw is kept as a list of ids, so the same presets stay on show until the "Rebuild" command
 * or until an empty list is filled. Rows are read from the database anew each time they are asked
 * for, and the count in the folder's name follows what is still found. A rebuild needs a readable
 * database; without one the earlier ids stay.
 */
#include "PresetList/VirtualFolders/DiscoverFolder.h"

#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetList/Model/HB_ModulePresetList.h"

#include <algorithm>
#include <random>
#include <unordered_set>

namespace
{

// Above this many existence queries per wanted preset, reading the ids below the root is cheaper.
constexpr int64_t kQueriesPerPick = 8;

std::vector<int64_t> readPresetIDs(HB_Presets::Database& database, const HB_Presets::PathFilter& pathFilter)
{
    const HB_Presets::BoundQuery query = HB_Presets::buildAllPresetsQuery(pathFilter);
    std::vector<int64_t> ids;
    for (const HB_Presets::PresetEntry& row : database.queryPresets(query.sql, query.values))
        ids.push_back(row.presetID);
    return ids;
}

// Each order equally likely; the twister is seeded from the system's random device.
void shuffleIDs(std::vector<int64_t>& ids, std::mt19937& random)
{
    // Writing the bound as i + 1 < size keeps an empty vector from wrapping below zero. With 4
    // ids, i = 0 draws j from 0 to 3 and i = 2 from 0 to 1, so placed ids aren't moved again.
    for (size_t i = 0; i + 1 < ids.size(); ++i)
    {
        const size_t j = std::uniform_int_distribution<size_t>(0, ids.size() - 1 - i)(random);
        if (j != 0) std::swap(ids[i], ids[i + j]);
    }
}

} // namespace

DiscoverFolder::DiscoverFolder() : PresetFolderWithCountInName("Discover")
{
}

// The flag lives in the list, not in the folder. Without a list the call has no effect and
// isHidden answers false.
void DiscoverFolder::setHidden(bool isHidden)
{
    if (ModulePresetList* list = getModulePresetList()) list->setDiscoverFolderHidden(isHidden);
}

bool DiscoverFolder::isHidden() const
{
    const ModulePresetList* list = getModulePresetList();
    return list && list->isDiscoverFolderHidden();
}

void DiscoverFolder::updatePath()
{
    PresetFolderWithCountInName::updatePath();
    // Filling only an empty list keeps a path update from replacing the draw. If the database
    // can't be read yet, handleDatabaseReady tries again.
    if (presetIDs.empty()) rebuild();
}

void DiscoverFolder::handleDatabaseReady()
{
    if (presetIDs.empty()) rebuild();
}

void DiscoverFolder::performCommand(const std::string& command, const std::vector<std::string>&)
{
    if (command == "Rebuild") rebuild();
}

void DiscoverFolder::rebuild()
{
    ModulePresetList* list = getModulePresetList();
    HB_Presets::Database* database = readableDatabase();
    if (!database) return;
    presetIDs.clear();
    presetIDs.reserve(maxPresets);
    const HB_Presets::PathFilter pathFilter(list->getDisplayRootFolderPath());
    const HB_Presets::BoundQuery totalQuery = HB_Presets::buildPresetTotalQuery(pathFilter);
    const HB_Presets::BoundQuery maxQuery = HB_Presets::buildMaxPresetIDQuery(pathFilter);
    const int32_t total = database->queryCount(totalQuery.sql, totalQuery.values);
    const int32_t maxID = database->queryCount(maxQuery.sql, maxQuery.values);
    std::mt19937 random{std::random_device{}()};
    // A draw is needed only when there are more presets than wanted; otherwise all are taken and
    // just shuffled.
    if (maxPresets < total)
        drawFrom(*database, pathFilter, total, maxID, random);
    else
    {
        presetIDs = readPresetIDs(*database, pathFilter);
        shuffleIDs(presetIDs, random);
    }
    presetCount = static_cast<int32_t>(presetIDs.size());
    updateCount();
    list->notifyPresetListChanged();
}

// Appends ids to presetIDs, which rebuild has emptied. Random probing comes first where ids are
// dense enough, and a full read fills whatever is lacking.
void DiscoverFolder::drawFrom(HB_Presets::Database& database, const HB_Presets::PathFilter& pathFilter,
                              int32_t total, int32_t maxID, std::mt19937& random)
{
    std::unordered_set<int64_t> picked;
    // Ids of deleted presets and of presets outside the root miss: where most would, one read of
    // the ids below the root replaces the many queries.
    if ((int64_t(maxID) + 1) <= kQueriesPerPick * total)
    {
        std::uniform_int_distribution<int64_t> anyID(0, maxID);
        // Repeated ids use up tries too, so the loop ends even when hits are rare: 100 wanted
        // presets allow at most 3200 tries.
        for (int64_t tries = 0;
             int32_t(picked.size()) < maxPresets && tries < kQueriesPerPick * maxPresets * 4; ++tries)
        {
            const int64_t id = anyID(random);
            if (picked.count(id)) continue;
            const HB_Presets::BoundQuery exists = HB_Presets::buildPresetExistsQuery(id, pathFilter);
            if (database.queryCount(exists.sql, exists.values) != 0)
            {
                picked.insert(id);
                presetIDs.push_back(id);
            }
        }
    }
    if (int32_t(picked.size()) >= maxPresets) return;
    std::vector<int64_t> rest = readPresetIDs(database, pathFilter);
    // Without this an id already picked could appear twice.
    std::erase_if(rest, [&picked](int64_t id) { return picked.count(id) != 0; });
    shuffleIDs(rest, random);
    // The smaller size keeps resize from padding with zero ids. With 100 wanted and 97 picked, 3
    // are added; the return above keeps the subtraction from wrapping.
    rest.resize(std::min(rest.size(), size_t(maxPresets) - picked.size()));
    presetIDs.insert(presetIDs.end(), rest.begin(), rest.end());
}

// Keeps the drawn order and skips ids whose row is gone, such as presets deleted since the draw.
std::vector<PresetListItem> DiscoverFolder::getPresets()
{
    HB_Presets::Database* database = readableDatabase();
    if (!database) return {};
    std::vector<HB_Presets::PresetEntry> rows;
    rows.reserve(presetIDs.size());
    for (int64_t id : presetIDs)
        if (std::optional<HB_Presets::PresetEntry> row = database->getPresetRow(id))
            rows.push_back(std::move(*row));
    if (int32_t(rows.size()) != presetCount)
    {
        presetCount = int32_t(rows.size());
        updateCount();
    }
    return makeRows(std::move(rows));
}
