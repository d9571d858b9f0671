// ModulePresetList: what the tag, favourite and value folders ask of their list, the favourites
// import and the library's consolidation.

#include "PresetList/Model/HB_ModulePresetList.h"

#include "Core/Log/HB_STD_Log.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetDB/Manager/HB_PresetTypes.h"
#include "PresetDB/Tags/HB_TagsDescription.h"
#include "PresetList/Model/PresetListEditor.h"

#include <fmt/format.h>

#include <chrono>

namespace fs = std::filesystem;

// The pointer refers to the database's own description and is borrowed; do not keep it beyond the
// database. Null means there is no database to read.
const HB_Tags::Description* ModulePresetList::getTagsDescription() const
{
    HB_Presets::Database* db = getDatabase(kReadAccess);
    return db ? &db->getTagsDescription() : nullptr;
}

// Paths the database does not know count as untagged, and a path listed twice is counted twice.
int32_t ModulePresetList::countPresetsWithTag(const std::vector<std::string>& paths, int64_t tagId) const
{
    HB_Presets::Database* db = getDatabase(kReadAccess);
    int32_t count = 0;
    if (db)
        for (const std::string& path : paths)
            if (const std::optional<int64_t> id = db->getPresetIDForPath(path); id && db->hasTag(*id, tagId)) ++count;
    return count;
}

// Both ends belong to the range, so equal bounds remove a single tag. The notify value works in
// steps: 0 changes the database only, 1 also rewrites headers, 2 also sends the reports, once
// after the loop.
void ModulePresetList::removeTagRangeFromPaths(const std::vector<std::string>& paths, int64_t firstTagId,
                                               int64_t lastTagId, int32_t notify)
{
    HB_Presets::Database* db = getDatabase(kWriteAccess);
    if (!db) return;
    for (const std::string& path : paths)
    {
        if (!isPresetFile(path)) continue;
        const std::optional<int64_t> id = db->getPresetIDForPath(path);
        // When the database answers false for the removal, the file's header is not rewritten.
        if (!id || !db->removeTagRange(*id, firstTagId, lastTagId)) continue;
        if (notify >= 1) rewriteMetaHeader(*id);
    }
    if (notify < 2) return;
    notifyPresetListChanged();
    db->notifyPresetTagChanged();
}

// Null items and items that are not .vqp presets are left out; the single tag is then removed as a
// range from tagId to tagId.
void ModulePresetList::removeTagFromItems(const std::vector<PresetListItem*>& items, int64_t tagId, int32_t notify)
{
    HB_Presets::Database* db = getDatabase(kWriteAccess);
    if (!db) return;
    std::vector<std::string> paths;
    for (const PresetListItem* item : items)
        if (item && item->getExtension() == ".vqp") paths.push_back(item->getPath().string());
    removeTagRangeFromPaths(paths, tagId, tagId, notify);
}

// With replace the file is applied twice: first as a check that decides whether clearing may
// start, then for real. Without replace the check is skipped and the file is applied directly.
void ModulePresetList::importFavourites(const fs::path& file, bool replace, std::optional<int32_t> sourceMark,
                                        std::optional<int32_t> targetMark)
{
    HB_Presets::Database* db = getDatabase(kWriteAccess);
    if (!db) return;
    const HB_ProcessDescription product = editor->getProcessDescription();
    // A source mark counts only together with a target mark; given alone it is dropped and the
    // file is applied without either.
    const auto apply = [&](bool checkOnly)
    {
        return db->applyFavouritesFile(file.string(), product.manufacturer, product.main, product.sub, checkOnly,
                                       targetMark ? sourceMark : std::nullopt, targetMark);
    };
    // a file the import would refuse must not cost the marks that replacing clears first
    HB_Presets::FavouritesApplyResult result = replace ? apply(true) : HB_Presets::FavouritesApplyResult{};
    if (!result.message)
    {
        // A target mark limits the clearing to that mark: with 2 given, only favourites marked 2
        // go. Without one, no filter is passed.
        if (replace)
            db->clearFavourites(targetMark ? std::optional<std::vector<int32_t>>(std::vector<int32_t>{*targetMark})
                                           : std::nullopt);
        result = apply(false);
    }
    // Shows the refusal of either the check or the real import. The reports below follow in both
    // cases.
    if (result.message) editor->showMessage("Error during importing Favourites file", *result.message, 1, 0);
    db->notifyPresetTagChanged();
    notifyPresetChanged();
    notifyPresetListChanged();
}

void ModulePresetList::updateMetaAuthor()
{
    sendMetaTextToAudioMan("MetaA", &HB_Presets::MetaData::author);
}

// Walks the folder and all its descendants. The set keeps each ID once, so a preset reached
// through two chosen folders, or through a folder and its child, is rewritten once.
void ModulePresetList::collectTextPresetIds(std::unordered_set<int64_t>& ids, PresetFolder* folder)
{
    for (const PresetListItem& item : folder->getPresets())
        if (item.getExtension() == ".vqp") ids.insert(item.getPresetID());
    for (PresetFolder* child : folder->getChildren())
        collectTextPresetIds(ids, child);
}

// Writes the database's metadata back into the header of each .vqp preset below the given folders;
// the tags in the database stay unchanged. Only the list named "Presets" does this, and only with
// write access.
void ModulePresetList::consolidate(const std::vector<PresetFolder*>& folders)
{
    if (name != "Presets" || !getDatabase(kWriteAccess) || folders.empty()) return;
    const auto start = std::chrono::steady_clock::now();
    // Both log lines measure from the same start, so the final time includes the search for
    // presets.
    const auto seconds = [&start]
    { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    HB_STD::debugPrint("Starting to consolidate presets...");
    std::unordered_set<int64_t> ids;
    for (PresetFolder* folder : folders)
        collectTextPresetIds(ids, folder);
    HB_STD::debugPrint("%s", fmt::format("Found {} presets to consolidate in {:.6f} seconds.", ids.size(), seconds()).c_str());
    // Rewriting begins only after all IDs are collected, so the folders are not being walked while
    // files change.
    for (int64_t id : ids)
        rewriteMetaHeader(id);
    HB_STD::debugPrint("%s", fmt::format("Finished consolidating in {:.6f} seconds.", seconds()).c_str());
}
