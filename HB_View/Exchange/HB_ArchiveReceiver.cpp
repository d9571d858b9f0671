#include "Exchange/HB_ArchiveReceiver.h"

#include "Archives/HB_FileArchive.h"

bool HB_ArchiveReceiver::wantsSession(HB_DragDrop::Session& session)
{
    using namespace HB_Clipboard;
    Clipboard& clipboard = session.getClipboard();
    if (clipboard.countItems(Filter{DataKind::File, {kSoundset}, std::nullopt}) > 0) return true;
    bool anyFolder = false;
    for (Item* item : clipboard.findItems(Filter{DataKind::File, {kFolder}, false}))
    {
        const DataEntry* entry = item->find(Filter{DataKind::File, {kFolder}, false});
        const auto* path = entry ? std::get_if<Path>(&entry->value) : nullptr;
        if (!path || !HB_FileArchive::hasConfigFile(path->path)) return false;
        anyFolder = true;
    }
    return anyFolder;
}
