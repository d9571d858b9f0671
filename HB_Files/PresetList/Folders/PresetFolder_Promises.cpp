// Writing a folder that was promised to the clipboard or a drag: the name, the question when it
// exists at the destination, and the writing as a directory tree or a ZIP archive.

#include "PresetList/Folders/PresetFolder.h"

#include "Archives/HB_FileArchive.h"
#include "Core/Log/HB_STD_Log.h"
#include "Files/HB_PathHelpers.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/Folders/PresetFolderFiles.h"
#include "PresetList/Model/PresetListEditor.h"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;
using namespace HB_Clipboard;

namespace
{

constexpr int32_t kTypeFolder = 2;
constexpr int32_t kTypeZip = 3;

std::string replacedPlaceholders(std::string text, const std::string& key, const std::string& value)
{
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

fs::path countedPath(const fs::path& folder, const std::string& name, const std::string& extension)
{
    std::optional<fs::path> path = HB_STD::uniqueCountedPath(folder, name, HB_STD::kNoNameLimit, extension, ' ', 2);
    if (!path) throw std::runtime_error("no free name for " + name);
    return *path;
}

// Every preset the copy reads: the folder's and its sub-folders', at any depth.
void collectCopySources(PresetFolder& folder, std::vector<fs::path>& sources)
{
    for (fs::path& path : folder.getPresetPaths())
        sources.push_back(std::move(path));
    for (PresetFolder* child : folder.getChildren())
        collectCopySources(*child, sources);
}

// Whether path is target or lies below it, both resolved (links, "..").
bool liesWithin(const fs::path& path, const fs::path& target)
{
    std::error_code error;
    const fs::path resolvedPath = fs::weakly_canonical(path, error);
    if (error) return true; // unknown: not safe
    const fs::path resolvedTarget = fs::weakly_canonical(target, error);
    if (error) return true;
    auto [end, at] = std::mismatch(resolvedTarget.begin(), resolvedTarget.end(), resolvedPath.begin(),
                                   resolvedPath.end());
    return end == resolvedTarget.end();
}

// Moves target aside and removes it; a failure is logged and shown, the writing goes on.
void replaceExistingPreset(ModulePresetList* list, const fs::path& destination, const std::string& name,
                     const std::string& typeWord, const fs::path& target)
{
    try
    {
        fs::path aside = destination / (".delete." + name);
        if (fs::exists(fs::symlink_status(aside))) aside = countedPath(destination, ".delete." + name, "");
        fs::rename(target, aside);
        fs::remove_all(aside);
    }
    catch (const std::exception& error)
    {
        HB_STD::debugPrintFmt("ERROR: Could not delete {} '{}' - {}", typeWord, target.string(), error.what());
        if (list && list->getEditor())
        {
            PresetListEditor& editor = *list->getEditor();
            const std::string title = replacedPlaceholders(replacedPlaceholders(editor.translate("Error replacing {type} {name}"),
                                                            "{type}", typeWord),
                                                 "{name}", target.filename().string());
            editor.showMessage(title, "Make sure target folder can be accessed", 1, 4);
        }
    }
}

// The archive's entries: one top directory named like the folder, a directory per sub-folder.
void writeFolderArchive(PresetFolder& top, const fs::path& target)
{
    std::unique_ptr<HB_FileArchive::Writer> writer = HB_FileArchive::createWriter(HB_FileArchive::typeZip);
    if (!writer || !writer->create(target))
    {
        HB_STD::debugPrintFmt("ERROR: could not create zip archive at '{}'.", target.string());
        return;
    }
    ArchiveTarget archive{*writer, target.string()};
    std::deque<std::pair<PresetFolder*, std::string>> queue{{&top, makeCopyDirectoryName(top.getName())}};
    while (!queue.empty())
    {
        auto [folder, dir] = queue.front();
        queue.pop_front();
        if (!writer->addDirectory(dir + "/"))
        {
            HB_STD::debugPrintFmt("ERROR: Could not add dir '{}' to archive '{}'.", dir, target.string());
            break;
        }
        std::vector<std::string> added;
        std::vector<fs::path> kept;
        for (const fs::path& preset : folder->getPresetPaths())
        {
            const std::string name = preset.filename().string();
            if (std::find(added.begin(), added.end(), name) != added.end())
                kept.push_back(preset);
            else
                addFileToArchive(archive, dir, name, preset.string(), added);
        }
        for (const fs::path& preset : kept)
        {
            std::string name;
            for (int32_t counter = 2; name.empty() || std::find(added.begin(), added.end(), name) != added.end();
                 ++counter)
                name = fmt::format("{} {}{}", preset.stem().string(), counter, preset.extension().string());
            addFileToArchive(archive, dir, name, preset.string(), added);
        }
        for (PresetFolder* child : folder->getChildren())
            queue.emplace_back(child, dir + "/" + makeCopyDirectoryName(child->getName()));
    }
    writer->close();
}

} // namespace

void PresetFolder::pack(Item& item, int32_t, const fs::path& target)
{
    ModulePresetList* list = getModulePresetList();
    copyPresetsTo(item, target, *this, list ? static_cast<int64_t>(list->maxNameLength) : 0);
}

std::string PresetFolder::getPromisedPaths(Item& item, int32_t type, const fs::path& destination)
{
    const std::string typeWord = type == kTypeZip ? "ZipArchive" : type == kTypeFolder ? "Folder" : "File";
    try
    {
        // a title may hold '/' or be "..": the name always stays one element inside destination
        const std::string name = makeCopyDirectoryName(item.getString(kDropName).value_or(getTitle()));
        fs::path target = destination / name;
        if (fs::exists(fs::symlink_status(target)))
        {
            if (type == kTypeZip)
                target = countedPath(destination, fs::path(name).stem().string(), fs::path(name).extension().string());
            else
            {
                // Replace removes the target: never when the copy reads from inside it
                bool safe = true;
                if (type == kTypeFolder)
                {
                    std::vector<fs::path> sources;
                    collectCopySources(*this, sources);
                    safe = std::none_of(sources.begin(), sources.end(),
                                        [&](const fs::path& source) { return liesWithin(source, target); });
                }
                ModulePresetList* list = getModulePresetList();
                PresetListEditor* editor = list ? list->getEditor() : nullptr;
                std::string answer;
                if (editor)
                {
                    auto fill = [&](const std::string& text)
                    {
                        return replacedPlaceholders(replacedPlaceholders(replacedPlaceholders(editor->translate(text), "{type}", typeWord),
                                                     "{path}", destination.string()),
                                          "{name}", name);
                    };
                    std::vector<std::string> buttons{"Keep Both", "Stop"};
                    if (safe) buttons.insert(buttons.begin(), "Replace");
                    answer = editor->showChoice(fill("{type} already exists"),
                                                fill("At '{path}' {type} '{name}' already exists"), buttons, 2);
                }
                if (answer == "Stop") return {};
                if (answer == "Replace" && safe)
                    replaceExistingPreset(list, destination, name, typeWord, target);
                else if (answer == "Keep Both")
                    target = type == kTypeFolder ? countedPath(destination, name, "")
                                                 : countedPath(destination, fs::path(name).stem().string(),
                                                               fs::path(name).extension().string());
            }
        }
        if (type == kTypeZip)
            writeFolderArchive(*this, target);
        else
            pack(item, type, target);
        return target.string();
    }
    catch (const std::exception& error)
    {
        HB_STD::debugPrintFmt("Error: getPromisedPaths at '{}' for {} {} failed - {}.", destination.string(),
                              typeWord, getName(), error.what());
        return {};
    }
}
