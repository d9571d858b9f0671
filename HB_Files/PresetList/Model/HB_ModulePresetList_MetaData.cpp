// Metadata edits of text presets: the database changed first, then the "/*@Meta" headers of the
// files rewritten from it, so files and database agree; the engine hears the current bank.

#include "PresetList/Model/HB_ModulePresetList.h"

#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetDB/Scan/HB_PresetMetaWriter.h"
#include "PresetDB/Manager/HB_PresetTypes.h"
#include "PresetList/Model/PresetListEditor.h"

namespace
{

// The database's id of a text preset it knows.
std::optional<int64_t> textPresetId(HB_Presets::Database& db, const std::string& path)
{
    return isPresetFile(path) ? db.getPresetIDForPath(path) : std::nullopt;
}

} // namespace

void ModulePresetList::rewriteHeaderFromDatabase(HB_Presets::Database& db, int64_t presetId,
                                                 const std::string& path)
{
    // one file that cannot be rewritten is logged and leaves the others to go on
    runLogged("rewrite a preset header",
              [&] { rewritePresetData(path, db.getMetaData(presetId), db.getTagsDescription()); });
}

uint32_t ModulePresetList::setMetaDataForPaths(const std::vector<std::string>& paths,
                                               HB_PresetMetaDataType type, const std::string& value)
{
    HB_Presets::Database* db = getDatabase(kWriteAccess);
    if (!db) return 0;
    uint32_t changed = 0;
    for (const std::string& path : paths)
        if (const std::optional<int64_t> id = textPresetId(*db, path))
        {
            db->setMetaDataField(*id, type, value);
            ++changed;
        }
    rewriteMetaHeadersForPaths(paths);
    sendBankToAudioMan();
    db->notifyPresetMetaDataChanged(type);
    return changed;
}

void ModulePresetList::rewriteMetaHeadersForPaths(const std::vector<std::string>& paths)
{
    HB_Presets::Database* db = getDatabase(kWriteAccess);
    if (!db) return;
    for (const std::string& path : paths)
        if (const std::optional<int64_t> id = textPresetId(*db, path))
            rewriteHeaderFromDatabase(*db, *id, path);
}

void ModulePresetList::rewriteMetaHeaders(const std::vector<PresetListItem*>& rows)
{
    HB_Presets::Database* db = getDatabase(kWriteAccess);
    if (!db) return;
    for (const PresetListItem* row : rows)
        if (row && row->getExtension() == ".vqp")
            rewriteHeaderFromDatabase(*db, row->getPresetID(), row->getPath().string());
}

void ModulePresetList::sendBankToAudioMan()
{
    sendMetaTextToAudioMan("MetaB", &HB_Presets::MetaData::bank);
}

void ModulePresetList::sendMetaTextToAudioMan(const char* parameter, std::string HB_Presets::MetaData::*field)
{
    HB_Presets::Database* db = getDatabase(kReadAccess);
    if (!db || !hasCurrentPresetId || !editor->getTextParameter(kEngineModule, parameter)) return;
    // an empty text is written too: the previous preset's must not stay
    ++engineWriteDepth;
    editor->setTextParameter(kEngineModule, parameter, db->getMetaData(currentPresetId).*field);
    --engineWriteDepth;
}
