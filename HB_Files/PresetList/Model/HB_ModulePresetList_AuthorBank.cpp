// Author and bank values changed in bulk (their value folders renamed, presets dropped on them),
// and new file folders.

#include "PresetList/Model/HB_ModulePresetList.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Text/HB_STD_Text.h"
#include "Files/HB_PathHelpers.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetDB/Search/HB_PresetQueries.h"
#include "PresetDB/Manager/HB_PresetTypes.h"
#include "PresetList/Folders/PresetFileFolder.h"
#include "PresetList/Model/PresetListEditor.h"

#include <deque>

namespace fs = std::filesystem;

namespace
{

constexpr const char* kCreateFolderFailed = "Creating folder failed!";

// The presets' column of an author or bank value; null for any other field.
const char* valueCondition(int32_t type)
{
    return type == HB_PresetMetaAuthor ? "p.author=?" : type == HB_PresetMetaBank ? "p.bank=?" : nullptr;
}

// A folder path whose last component is the old value names the renamed value folder.
void renameLastComponent(std::string& path, const std::string& oldValue, const std::string& newValue)
{
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && path.compare(slash + 1, std::string::npos, oldValue) == 0)
        path = path.substr(0, slash + 1) + newValue;
}

} // namespace

std::string ModulePresetList::fillFields(std::string text,
                                         const std::vector<std::pair<std::string, std::string>>& fields)
{
    for (const auto& [field, value] : fields)
        for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + value.size()))
            text.replace(at, field.size(), value);
    return text;
}

fs::path ModulePresetList::getPresetEntryPath(const HB_Presets::PresetEntry& entry)
{
    return fs::path(entry.folder) / (entry.name + entry.extension);
}

HB_Presets::BoundQuery ModulePresetList::valueQuery(int32_t type, const std::string& value, bool count) const
{
    const HB_Presets::BoundQuery condition{valueCondition(type), {value}};
    const HB_Presets::PathFilter below =
        displayRootFolderPath.empty() ? std::nullopt : HB_Presets::PathFilter(displayRootFolderPath);
    return count ? HB_Presets::buildPresetCountQuery(condition, getShowJunk(), below)
                 : HB_Presets::buildPresetListQuery(condition, getShowJunk(), below, false);
}

bool ModulePresetList::confirmValueUse(int32_t type, const std::string& value, const std::string& title,
                                       const std::string& text, const std::string& confirm)
{
    const HB_Presets::BoundQuery count = valueQuery(type, value, true);
    if (database->queryCount(count.sql, count.values) <= 0) return true;
    const std::string typeName = type == HB_PresetMetaAuthor ? "Author" : "Bank";
    const auto fill = [&](const std::string& t) {
        return fillFields(editor->translate(t), {{"{type}", typeName}, {"{name}", value}});
    };
    return editor->showChoice(fill(title), fill(text), {"Cancel", confirm}, 0) == confirm;
}

bool ModulePresetList::renameAuthorOrBank(int32_t type, const std::string& oldValue,
                                          const std::string& newValue)
{
    HB_Presets::Database* db = getDatabase(kWriteAccess);
    if (!db || !valueCondition(type)) return false;
    if (!confirmValueUse(type, newValue, "Same {type}", "There is already a {type} named '{name}'", "Merge"))
        return false;
    const HB_Presets::BoundQuery query = valueQuery(type, oldValue, false);
    const std::vector<HB_Presets::PresetEntry> presets = db->queryPresets(query.sql, query.values);
    const auto field = static_cast<HB_PresetMetaDataType>(type);
    db->updateBankName(field, oldValue, newValue);
    for (const HB_Presets::PresetEntry& entry : presets)
        rewriteMetaHeader(entry.presetID);
    for (std::string* path : {&displayRootFolderPath, &selectedFolderPath, &currentPresetFolderPath})
        renameLastComponent(*path, oldValue, newValue);
    sendBankToAudioMan();
    db->notifyPresetMetaDataChanged(field);
    return true;
}

bool ModulePresetList::assignAuthorOrBank(int32_t type, const std::vector<std::string>& paths,
                                          const std::string& value, bool filesOnly, bool valueExists)
{
    HB_Presets::Database* db = getDatabase(kWriteAccess);
    if (!db || !valueCondition(type)) return false;
    if (!valueExists && !confirmValueUse(type, value, "{type} already exists",
                                         "A {type} named '{name}' already exists", "Add"))
        return false;
    std::vector<int64_t> ids;
    std::deque<fs::path> queue(paths.begin(), paths.end());
    while (!queue.empty())
    {
        const fs::path path = queue.front();
        queue.pop_front();
        std::error_code error;
        if (!filesOnly && fs::is_directory(path, error))
        {
            for (const fs::directory_entry& entry : fs::directory_iterator(path, error))
                queue.push_back(entry.path());
            continue;
        }
        if (!fs::is_regular_file(path, error) || !isPresetFile(path.string())) continue;
        if (const std::optional<int64_t> id = db->getPresetIDForPath(path.string()))
            if (db->getPresetRow(*id)) ids.push_back(*id);
    }
    const auto field = static_cast<HB_PresetMetaDataType>(type);
    for (int64_t id : ids)
    {
        db->setMetaDataField(id, field, value);
        rewriteMetaHeader(id);
    }
    sendBankToAudioMan();
    db->notifyPresetMetaDataChanged(field);
    return true;
}

PresetFileFolder* ModulePresetList::createFolder(PresetFolder* parent, const std::string& folderName,
                                                 bool makeUnique, bool sanitize)
{
    auto* fileParent = dynamic_cast<PresetFileFolder*>(parent);
    if (!fileParent) return nullptr;
    const auto fail = [&](const std::string& text, const std::string& filename) -> PresetFileFolder*
    {
        editor->showMessage(kCreateFolderFailed,
                            fillFields(editor->translate(text), {{"{filename}", filename}}), 1, 4);
        return nullptr;
    };
    // control characters (a NUL would cut the name) and broken UTF-8 are never cleaned into a name
    if ((!sanitize && !HB_STD::isValidFileName(folderName)) || !HB_STD::isPrintableUtf8(folderName))
        return fail("The name '{filename}' contains characters that are not allowed.", folderName);
    // as a rename does: blanks around the name go, and no name or "." and ".." make no folder
    std::string text = HB_STD::trim(HB_STD::makeValidFileName(folderName), true);
    if (text.empty() || text == "." || text == "..") return nullptr;
    const fs::path& directory = fileParent->getDirectory();
    std::error_code error;
    if (makeUnique && fs::exists(directory / text, error))
        if (const auto free = HB_STD::uniqueCountedPath(directory, text, HB_STD::kNoNameLimit, "", ' ', 2))
            text = free->filename().string();
    const fs::path path = directory / HB_STD::normalizeUtf8(text.c_str());
    if (fs::exists(path, error)) return fail("Folder '{filename}' already exists.", folderName);
    try
    {
        fs::create_directory(path);
        if (database) database->rebuildFolderCache();
        folderCountState = 1;
        if (database)
            database->notifyPresetFoldersChanged(true);
        else
            presetFoldersChanged(true);
        auto* made = dynamic_cast<PresetFileFolder*>(rootFolder->findFSPathInPresets(path));
        if (made) setSelectedFolder(made, true);
        return made;
    }
    catch (const std::exception& e)
    {
        HB_STD::debugPrint("Error: Could not create folder: %s", e.what());
        return fail("Could not access directory '{filename}'.", parent->getName());
    }
}
