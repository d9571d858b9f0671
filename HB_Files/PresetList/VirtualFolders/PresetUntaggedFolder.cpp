/*
 * Finds the presets without a group tag through one fixed SQL condition, shared by the count and
 * the listing so that both agree. A drop is first evaluated against the database, to see whether a
 * dragged preset has tags at all, and then carried out by removing a whole range of tag ids.
 * Everything runs through the module preset list; without it the folder is empty and takes no
 * drops.
 */
#include "PresetList/VirtualFolders/PresetUntaggedFolder.h"

#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetDB/Manager/HB_PresetTypes.h"
#include "PresetList/Model/HB_ModulePresetList.h"

#include <limits>

namespace
{

// The text refers to p.presetID, so a query built around it must name its preset table p. The
// limit stands in the text itself, hence no bound values. A preset whose only tag is 10005 still
// matches; adding tag 20001 takes it out.
const HB_Presets::BoundQuery kUntaggedCondition{
    "p.presetID NOT IN (SELECT DISTINCT m.presetID FROM tagMap m WHERE m.tagID > 19999 )", {}};
// Lower than the limit in the condition above, so a drop clears more than the listing tests: of
// the tags 9999, 10005 and 20001 only 9999 stays.
constexpr int64_t kFirstUserTagID = 10000;

} // namespace

PresetUntaggedFolder::PresetUntaggedFolder() : PresetFolderWithCountInName(kNoTagsFolderName)
{
    draggable = false;
}

uint32_t PresetUntaggedFolder::getPresetCount()
{
    ModulePresetList* list = getModulePresetList();
    return list ? countQuery(HB_Presets::buildPresetCountQuery(kUntaggedCondition, list->getShowJunk(),
                                                               displayRootFilter()))
                : 0;
}

std::vector<PresetListItem> PresetUntaggedFolder::getPresets()
{
    ModulePresetList* list = getModulePresetList();
    return list ? listQuery(HB_Presets::buildPresetListQuery(kUntaggedCondition, list->getShowJunk(),
                                                             displayRootFilter(), false))
                : std::vector<PresetListItem>();
}

void PresetUntaggedFolder::updatePath()
{
    PresetFolder::updatePath();
    markCountOutdated();
}

HB_Graphic* PresetUntaggedFolder::getIcon(PresetListEditor& editor, bool wanted)
{
    return lookUpIcon(editor, wanted, "BrowserIcon-UntaggedFolder");
}

HB_DragDrop::DropEvaluation PresetUntaggedFolder::evaluateDrop(HB_DragDrop::Session& session)
{
    HB_DragDrop::DropEvaluation evaluation;
    ModulePresetList* list = getModulePresetList();
    if (!list) return evaluation;
    const std::vector<std::string> paths = collectDroppedPresetFiles(session, *list, false);
    HB_Presets::Database* db = list->getDatabase(ModulePresetList::kReadAccess);
    const std::vector<std::filesystem::path> files(paths.begin(), paths.end());
    // The database is asked only once there are paths, a readable database and at least one preset
    // file among them; otherwise the evaluation goes back untouched.
    if (paths.empty() || !db ||
        list->countPathsInPresets(files, [](const std::filesystem::path& p)
                                  { return isPresetFile(p.string()); }) == 0)
        return evaluation;
    int32_t tagged = 0;
    // A path the database does not know has no id and is passed over. Of 4 files, with 3 known and
    // 2 of those tagged, the count grows by 2.
    for (const std::string& path : paths)
        if (const std::optional<int64_t> id = db->getPresetIDForPath(path); id && db->countTags(*id) != 0) ++tagged;
    if (tagged == 0) return evaluation;
    evaluation.count += tagged;
    evaluation.chooseOperation(session, HB_DragDrop::kOperationPrivate1, false);
    evaluation.label = translateForFolder(*this, "Remove All Tags");
    return evaluation;
}

std::vector<std::string> PresetUntaggedFolder::handleDrop(HB_DragDrop::Session& session)
{
    ModulePresetList* list = getModulePresetList();
    if (!list) return {};
    const std::vector<std::string> paths = collectDroppedPresetFiles(session, *list, false);
    // The largest 64-bit value leaves the range open at the top, so tag groups with higher ids are
    // covered without a change here.
    if (!paths.empty())
        list->removeTagRangeFromPaths(paths, kFirstUserTagID, std::numeric_limits<int64_t>::max(), 2);
    return paths;
}
