// Tags on presets: the catalogue's exclusion rules, the meta header kept in step.

#include "PresetList/Model/HB_ModulePresetList.h"

#include "Core/Log/HB_STD_Log.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetDB/Scan/HB_PresetMetaWriter.h"
#include "PresetDB/Manager/HB_PresetTypes.h"
#include "PresetDB/Tags/HB_TagsDescription.h"
#include "PresetList/Model/PresetListEditor.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace
{

// Tags are stored per group, so a group missing from the map and a group without this tag both
// answer false.
bool carriesTag(const HB_Presets::MetaData& meta, int64_t groupId, int64_t tagId)
{
    const auto group = meta.tags.find(groupId);
    return group != meta.tags.end() && std::ranges::find(group->second, tagId) != group->second.end();
}

} // namespace

// The header is written from what the database holds at this moment, so a tag change must be in
// the database before this runs. A preset without a row, or with another extension than .vqp, is
// passed over silently.
void ModulePresetList::rewriteMetaHeader(int64_t presetId)
{
    HB_Presets::Database* db = getDatabase(kWriteAccess);
    if (!db) return;
    const std::optional<HB_Presets::PresetEntry> row = db->getPresetRow(presetId);
    if (!row || row->extension != ".vqp") return;
    const fs::path path = fs::path(row->folder) / (row->name + row->extension);
    rewritePresetData(path.string(), db->getMetaData(presetId), db->getTagsDescription());
}

// Level 0 leaves the change in the database alone, level 1 also rewrites the file's header, and
// level 2 does that and then reports the change. Callers that change many presets pass 1 and send
// one report at the end.
void ModulePresetList::afterTagChange(int64_t presetId, int32_t level)
{
    if (level >= 1) rewriteMetaHeader(presetId);
    if (level >= 2)
        if (HB_Presets::Database* db = getDatabase(kWriteAccess)) db->notifyPresetTagChanged();
}

// Adds the tag without looking at exclusions, unlike setTagOnPreset. A refused add returns before
// the header is touched.
bool ModulePresetList::addTagToPreset(int64_t presetId, int64_t tagId, int32_t level)
{
    HB_Presets::Database* db = getDatabase(kWriteAccess);
    if (!db || !db->addTag(presetId, tagId)) return false;
    afterTagChange(presetId, level);
    return true;
}

void ModulePresetList::removeTagFromPreset(int64_t presetId, int64_t tagId, int32_t level)
{
    HB_Presets::Database* db = getDatabase(kWriteAccess);
    if (!db) return;
    db->removeTag(presetId, tagId);
    afterTagChange(presetId, level);
}

// Works in three steps: collect the carried tags that exclude the new one, remove them, then add
// the new one. False means the preset has no .vqp row or the database refused the tag.
bool ModulePresetList::setTagOnPreset(int64_t presetId, int64_t tagId, int32_t level)
{
    HB_Presets::Database* db = getDatabase(kWriteAccess);
    if (!db) return false;
    const std::optional<HB_Presets::PresetEntry> row = db->getPresetRow(presetId);
    if (!row || row->extension != ".vqp") return false;
    const HB_Tags::Description& tags = db->getTagsDescription();
    std::vector<int64_t> givenWay;
    if (const HB_Tags::TagGroup* group = tags.findGroupForTag(tagId))
    {
        // A copy taken before the removals, so the loops below do not walk a list that is being
        // changed.
        const HB_Presets::MetaData meta = db->getMetaData(presetId);
        const int64_t groupId = group->tagGroupID;
        if (group->mode == 1)
        {
            // The partner is noted only when the preset carries it; otherwise the undo below would
            // add a tag that was never there.
            const int64_t partner = HB_Tags::TagGroup::getPairedTagID(tagId);
            if (carriesTag(meta, groupId, partner)) givenWay.push_back(partner);
        }
        else if (group->parentID && tags.displaysGroups)
        {
            // In such a group the first tag and the others exclude each other. With first tag 100
            // and a preset carrying 101 and 102, setting 100 removes both, while setting 103 keeps
            // both and would remove only 100.
            const auto carried = meta.tags.find(groupId);
            if (carried != meta.tags.end())
                for (int64_t carriedId : carried->second)
                    if (tagId == group->firstTagID ? carriedId != tagId : carriedId == group->firstTagID)
                        givenWay.push_back(carriedId);
        }
    }
    for (int64_t removed : givenWay)
        db->removeTag(presetId, removed);
    // The header is rewritten only after a successful add, so on a refusal restoring the database
    // rows is enough.
    if (db->addTag(presetId, tagId))
    {
        afterTagChange(presetId, level);
        return true;
    }
    // the database refused: what gave way comes back
    for (int64_t removed : givenWay)
        db->addTag(presetId, removed);
    // Below level 2 the refusal is only returned, which lets setTagOnPaths show a single message
    // for a whole batch.
    if (level >= 2)
        editor->showMessage("Tag could not be set!", "Preset exceeded maximum number of category tags.", 1,
                            4);
    return false;
}

// Returns how many paths the database knows, refused ones included. Of five paths with one that is
// no preset file, one unknown and one refused, the result is 3 and the message uses the singular
// text.
int32_t ModulePresetList::setTagOnPaths(const std::vector<fs::path>& paths, int64_t tagId)
{
    HB_Presets::Database* db = getDatabase(kWriteAccess);
    int32_t found = 0, failures = 0;
    if (db)
        for (const fs::path& path : paths)
        {
            if (!isPresetFile(path.string())) continue;
            const std::optional<int64_t> id = db->getPresetIDForPath(path.string());
            if (!id) continue;
            ++found;
            if (!setTagOnPreset(*id, tagId, 1)) ++failures;
        }
    // Sent once for the batch, since level 1 kept the single calls from reporting.
    if (db) db->notifyPresetTagChanged();
    if (failures > 0)
        editor->showMessage("Tag could not be set!",
                            failures == 1 ? "Preset exceeded maximum number of category tags."
                                          : "Some presets exceeded maximum number of category tags.",
                            1, 4);
    return found;
}
