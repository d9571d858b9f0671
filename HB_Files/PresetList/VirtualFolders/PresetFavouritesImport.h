#pragma once
/* A favourites file dropped on a favourite folder (a target mark: the file's presets get that
   folder's mark) or on "Favourites" (no target: each preset gets the mark the file gives it):
   the label the drag shows, the question asked when marks are already present, and the import
   that the answer starts (ModulePresetList::importFavourites). */

#include "Exchange/HB_DragDrop.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class ModulePresetList;
class PresetListEditor;

// Fills the evaluation (it arrives as "Not Allowed") for a drag that carries the file.
void updateItemAndInfo(HB_DragDrop::Session& session, HB_Clipboard::Item& item,
                       HB_DragDrop::DropEvaluation& evaluation, std::optional<int32_t> targetMark,
                       PresetListEditor* editor);
// Asks how to import when marks are present (marksPresent: the target's count, or the sum over
// "Favourites"; marksInUse: the marks of the non-empty favourite folders) and imports.
void importFavouritesFile(HB_Clipboard::Item& item, std::optional<int32_t> targetMark, ModulePresetList& list,
                          int32_t marksPresent, const std::optional<std::vector<int32_t>>& marksInUse);
