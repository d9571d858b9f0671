/*
 * Previews and performs the import of a favourites file, either into one target mark or under the
 * file's own marks. Both entry points read the file's marks first and refuse a target unless the
 * file holds exactly one mark. The import asks how to treat existing marks only when some are
 * present, then hands path, replace flag, source and target to the list.
 */
#include "PresetList/VirtualFolders/PresetFavouritesImport.h"

#include "Core/Log/HB_STD_Log.h"
#include "PresetDB/Database/HB_PresetFavouritesFile.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/VirtualFolders/PresetFavouriteFolder.h"
#include "PresetList/Folders/PresetFolderFiles.h"
#include "PresetList/Folders/PresetFolderWithCountInName.h"
#include "PresetList/Model/PresetListEditor.h"

namespace fs = std::filesystem;

namespace
{

// The file's marks: exactly one, or none when the file holds none or several.
struct FileMarks
{
    bool readable = false;
    std::optional<int32_t> single;
};

FileMarks readFileMarks(HB_Clipboard::Item& item)
{
    // A missing path and a read error both come back as unreadable. A file that reads well but
    // holds no marks is readable with no single mark, just like one with several.
    const std::string path = getFavouritesFilePath(item);
    if (path.empty()) return {};
    const HB_Presets::FavouritesFileInfo info = HB_Presets::readFavouritesFile(path);
    if (info.error) return {};
    FileMarks marks{true, std::nullopt};
    if (info.marks.size() == 1) marks.single = info.marks.front();
    return marks;
}

std::string translated(PresetListEditor* editor, const std::string& text)
{
    return editor ? editor->translate(text) : text;
}

std::string markName(int32_t mark)
{
    return getFavouriteMarkName(mark);
}

// The question's title and buttons for the import's case (see importFavouritesFile).
struct Question
{
    std::string title;
    std::vector<std::string> buttons;
};

// With a target, the single mark must be set, since it is read without a test;
// importFavouritesFile returns earlier when it is not.
Question makeQuestion(PresetListEditor* editor, std::optional<int32_t> target, std::optional<int32_t> single,
                      const std::optional<std::vector<int32_t>>& marksInUse)
{
    if (target)
    {
        const std::string title =
            *single == *target
                ? fillPlaceholders(translated(editor, "Import {favouriteType}"), {{"favouriteType", markName(*target)}})
                : fillPlaceholders(translated(editor, "Import {favouriteTypeFrom} to {favouriteTypeTo}"),
                                   {{"favouriteTypeFrom", markName(*single)}, {"favouriteTypeTo", markName(*target)}});
        return {title, {"Replace", "Merge", "Stop"}};
    }
    if (!single) return {translated(editor, "Import all Favourites"), {"Replace", "Merge", "Stop"}};
    const std::string replaceOne =
        fillPlaceholders(translated(editor, "Replace Fav {id}"), {{"id", std::to_string(*single)}});
    Question question{fillPlaceholders(translated(editor, "Import {favouriteType}"),
                                       {{"favouriteType", markName(*single)}}),
                      {replaceOne, "Merge", "Stop"}};
    // "Replace All" is left out when the file's mark is the only one in use, as it would then do
    // the same as replacing that mark. For a file of mark 3, marks in use {3} give three buttons
    // and {1, 3} give four.
    if (!(marksInUse && *marksInUse == std::vector<int32_t>{*single}))
        question.buttons.insert(question.buttons.begin(), "Replace All");
    return question;
}

} // namespace

void updateItemAndInfo(HB_DragDrop::Session& session, HB_Clipboard::Item& item,
                       HB_DragDrop::DropEvaluation& evaluation, std::optional<int32_t> targetMark,
                       PresetListEditor* editor)
{
    const FileMarks marks = readFileMarks(item);
    if (!marks.readable) return;
    if (targetMark)
    {
        // One target cannot stand for several marks, so the evaluation stays as it came in.
        if (!marks.single) return;
        evaluation.count = 1;
        evaluation.chooseOperation(session, HB_DragDrop::kOperationGeneric, true);
        if (*marks.single == *targetMark)
        {
            evaluation.label = translated(editor, "Import {archive}");
            evaluation.name = "archive";
        }
        else
        {
            // the target's placeholder stays in the template for the feedback display
            evaluation.label = fillPlaceholders(translated(editor, "Import {favouriteTypeFrom} to {favouriteTypeTo}"),
                                                {{"favouriteTypeFrom", markName(*marks.single)}});
            evaluation.name = "favouriteTypeTo";
        }
        evaluation.value = markName(*targetMark);
        return;
    }
    if (marks.single && *marks.single == 0) return; // junk alone goes only to the junk folder
    evaluation.count = 1;
    evaluation.chooseOperation(session, HB_DragDrop::kOperationGeneric, true);
    evaluation.label = translated(editor, "Import Favourites");
}

void importFavouritesFile(HB_Clipboard::Item& item, std::optional<int32_t> targetMark, ModulePresetList& list,
                          int32_t marksPresent, const std::optional<std::vector<int32_t>>& marksInUse)
{
    PresetListEditor* editor = list.getEditor();
    const std::string path = getFavouritesFilePath(item);
    const FileMarks marks = readFileMarks(item);
    if (!marks.readable)
    {
        if (editor) editor->showMessage("Import Favourites", "Can't import Favourites file", 1, 0);
        return;
    }
    if (targetMark && !marks.single) return;
    const std::optional<int32_t> source = marks.single;
    // Nothing can be lost here, so the import runs as a merge without asking, even when there is
    // no editor.
    if (marksPresent == 0)
    {
        list.importFavourites(path, false, source, targetMark);
        return;
    }
    // Without an editor the answer is empty, and existing marks stay untouched.
    const Question question = makeQuestion(editor, targetMark, source, marksInUse);
    const std::string answer =
        editor ? editor->showChoice(question.title, "What to do with old Favourites?", question.buttons, 2) : "";
    // Passes no target, so the replacement is not tied to the file's own mark.
    if (answer == "Replace All")
        list.importFavourites(path, true, source, std::nullopt);
    else if (answer == "Merge")
        list.importFavourites(path, false, source, targetMark);
    else if (!answer.empty() && answer != "Stop")
        list.importFavourites(path, true, source, targetMark ? targetMark : source);
}
