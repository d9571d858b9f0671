/*
 * Decides what may be done with a folder that stands for a directory, packs such a directory into
 * a ZIP archive and works out what a drop onto it offers. The abilities combine a fresh look at
 * the disk with the folder's depth in the tree, so they depend on the folder being attached.
 * Packing lists the source, opens the target and then hands both to a loop that writes in batches.
 * The drop functions are pure: one turns a summary of the dragged items into operation bits and a
 * count, the other turns the single chosen operation into a label.
 */
#include "PresetList/Folders/PresetFileFolder.h"

#include "Archives/HB_FileArchive.h"
#include "Core/Log/HB_STD_Log.h"
#include "PresetDB/Manager/HB_PresetListCompatibility.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/Model/PresetListEditor.h"

#include <fmt/format.h>

#include <system_error>

namespace fs = std::filesystem;

namespace
{

constexpr uint32_t kOpGeneric = 1;
constexpr uint32_t kOpMove = 2;
constexpr uint32_t kOpCopy = 4;
constexpr int32_t kMaxCreateDepth = 6;

} // namespace

PresetFileFolder::PresetFileFolder(const std::string& name, const fs::path& directory_)
    : PresetFolder(name), directory(directory_)
{
}

bool PresetFileFolder::exists() const
{
    std::error_code error;
    // symlink_status looks at the link itself and not at its target, so a dangling link can still
    // be renamed or trashed. A status that can't be read counts as absent.
    return fs::symlink_status(directory, error).type() != fs::file_type::not_found && !error;
}

bool PresetFileFolder::canRename() const
{
    // The const_cast is needed only because getAncestorAtDepth is not const; the result is just
    // compared. A folder at depth 1 has the top as its parent and is refused.
    const PresetFolder* top = const_cast<PresetFileFolder*>(this)->getAncestorAtDepth(0);
    return exists() && getParent() != top && getName() != "MIDI Programs";
}

bool PresetFileFolder::canDelete() const
{
    // The root has depth 0 and "Local" or "User" depth 1, so deleting starts with the folders at
    // depth 2.
    return exists() && getDepth() > 1;
}

bool PresetFileFolder::canCreateFolder() const
{
    // With a limit of 6, a folder at depth 5 can still get a sub-folder, which then has depth 6
    // and can't get one itself.
    return exists() && getDepth() < kMaxCreateDepth;
}

bool PresetFileFolder::canMoveToTrash() const
{
    return exists() && getDepth() > 1;
}

bool PresetFileFolder::leadsBackIntoTree(const fs::path& subDirectory) const
{
    std::error_code error;
    const fs::path resolved = fs::canonical(subDirectory, error);
    // A directory that can't be resolved is treated like a loop, so the callers skip it rather
    // than descend into it.
    bool loops = static_cast<bool>(error);
    for (const PresetFolder* f = this; f && !loops; f = f->getParent())
    {
        const auto* fileFolder = dynamic_cast<const PresetFileFolder*>(f);
        if (!fileFolder) continue;
        // Both sides are canonical, so links and ".." don't hide a match. If A holds a link to the
        // directory of A's parent, the climb from A finds that directory one step up and reports
        // the loop. A shown directory that can't be resolved never matches.
        for (const fs::path& shown : fileFolder->getShownDirectories())
            if (fs::canonical(shown, error) == resolved && !error) loops = true;
    }
    if (loops)
        HB_STD::debugPrint("Warning: Skipping folder '%s': it leads back into its own preset folder tree",
                           subDirectory.string().c_str());
    return loops;
}

void createDirectoryIfMissing(const PresetFileFolder& folder)
{
    if (!fs::exists(folder.getDirectory())) fs::create_directories(folder.getDirectory());
}

bool checkDroppedPresetFiles(ModulePresetList& list, const std::vector<std::string>& paths)
{
    // One file that does not fit rejects the whole drop: the first one ends the check with a
    // message and the rest are not scanned. An empty list passes.
    for (const std::string& path : paths)
    {
        const int32_t kind =
            HB_Parser::scanFile(path, list.getProductName(), list.getModuleType(), 0, 1).kind;
        if (kind == HB_Parser::kFileFits || kind == HB_Parser::kFileExtraForList) continue;
        const char* text =
            kind == HB_Parser::kFileOfOtherProduct ? "Presets in drag are designed for a different product."
            : kind == HB_Parser::kFileOfOtherType  ? "Presets in drag are designed for a different module."
            : kind == HB_Parser::kFileEmptyOrUnreadable ? "Files can't be accessed."
                                                        : "Files of unknown format.";
        list.getEditor()->showMessage("Drag & Drop Error", text, 1, 4);
        return false;
    }
    return true;
}

void PresetFileFolder::pack(const fs::path& target)
{
    std::unique_ptr<HB_FileArchive::Writer> writer = HB_FileArchive::createWriter(HB_FileArchive::typeZip);
    if (!writer)
    {
        HB_STD::debugPrintText("ERROR: pack failed, could not create writer");
        return;
    }
    std::unique_ptr<HB_FileArchive::Reader> reader = HB_FileArchive::createReader(directory);
    if (!reader)
    {
        HB_STD::debugPrintText(
            fmt::format("ERROR: pack failed, source dir '{}' has not archive format or doesn't exists.",
                        directory.string()));
        return;
    }
    HB_STD::debugPrintText(fmt::format("packing '{}' into '{}'", directory.string(), target.string()));
    // The source is listed before the target is created, so a directory that can't be read leaves
    // no new archive behind.
    reader->withChecksums = false;
    // the archive layer's filter keeps hidden files, ".json" and "__MACOSX" out
    if (!reader->load(directory, HB_FileArchive::Reader::RootPathType::folder,
                      HB_FileArchive::standardExclusionFilter))
    {
        HB_STD::debugPrintText(
            fmt::format("ERROR: pack failed, could not load source file list for '{}'.", directory.string()));
        return;
    }
    if (!writer->create(target))
    {
        HB_STD::debugPrintText(
            fmt::format("ERROR: pack failed, writer could not create archive at '{}'.", target.string()));
        return;
    }
    packEntries(*reader, *writer, directory);
}

void packEntries(HB_FileArchive::Reader& reader, HB_FileArchive::Writer& writer, const fs::path& directory)
{
    // the writer references the bytes until it commits: they are held until then
    std::vector<HB_FileView::Buffer> pending;
    try
    {
        for (const HB_FileArchive::Entry& entry : reader.getEntries())
        {
            std::error_code error;
            if (fs::is_directory(directory / entry.path, error))
            {
                if (!writer.addDirectory(entry.path))
                    HB_STD::debugPrintText(fmt::format("Error: could not add dir '{}' to archive '{}'.",
                                                       entry.path, writer.path));
                continue;
            }
            // A file that can't be read is logged and left out; the archive is still written with
            // the others.
            std::optional<HB_FileView::Buffer> data = reader.readFile(entry.path);
            if (!data)
            {
                HB_STD::debugPrintText(
                    fmt::format("Error: could not get file '{}' in archive '{}'.", entry.path, writer.path));
                continue;
            }
            // The buffer is stored first and then passed from its place in the vector, because the
            // writer would otherwise refer to a local that ends with this round.
            pending.push_back(std::move(*data));
            if (!writer.addFile(entry.path, pending.back(), true))
                HB_STD::debugPrintText(fmt::format("Error: could not write file '{}' to archive '{}'.",
                                                   entry.path, writer.path));
            // The flush has to come before the clear, which frees the bytes. With 250 files it
            // runs after 100 and 200, and the last 50 are left to close.
            if (pending.size() >= kPackCommitCount)
            {
                writer.flush();
                pending.clear();
            }
        }
    }
    catch (const std::exception& error)
    {
        HB_STD::debugPrintText(fmt::format("ERROR: pack failed, {}.", error.what()));
    }
    writer.close();
}

// The cases go from special to general, and each of the first three needs the whole drag to be of
// one kind; a mixed drag falls through to the last. A summary with no flags offers nothing. An
// operation needs both the source's permission and the matching flag, except for unpacking and for
// the folder dropped on itself, which skip that test.
FolderDropOffer offerFolderDrop(const FolderDropSummary& e, bool optionHeld, uint32_t allowed)
{
    FolderDropOffer offer;
    if (e.flags == 0) return offer;
    const bool copyOK = (allowed & kOpCopy) && (e.flags & 4);
    const bool moveOK = (allowed & kOpMove) && (e.flags & 2);
    if (e.total > 0 && e.packedFolders == e.total)
        offer.operations = kOpGeneric;
    else if (e.total > 0 && e.sameFolder == e.total)
        offer.operations = optionHeld ? kOpCopy : 0;
    else if (e.total > 0 && e.alreadyHere == e.total)
    {
        offer.duplication = true;
        if (copyOK && optionHeld)
        {
            offer.operations = kOpCopy;
            offer.count = e.total;
        }
    }
    else
    {
        // This block and the next exclude each other: with both operations possible the option key
        // picks the copy, otherwise the possible one runs. Of 5 items with 2 already here, a move
        // counts 3. If those 3 equal the number of archives, no operation is offered.
        if (moveOK && (!optionHeld || !copyOK))
        {
            offer.count = e.total - e.alreadyHere;
            if (offer.count != e.packedFolders) offer.operations = kOpMove | (copyOK ? kOpCopy : 0);
        }
        // A copy counts all items, also those already here, so the same 5 items give 5.
        if (copyOK && (optionHeld || !moveOK))
        {
            if (e.total != 0) offer.operations |= kOpCopy;
            offer.count = e.total;
        }
    }
    return offer;
}

std::string folderDropLabel(uint32_t chosen, const FolderDropOffer& offer, const FolderDropSummary& summary)
{
    // Expects a single operation bit. A combination such as 6 (move and copy) falls to the default
    // like 0 does.
    switch (chosen)
    {
    case kOpGeneric:
        return "Unpack Into {folder}";
    case kOpMove:
        return "Move To {folder}";
    case kOpCopy:
        if (offer.duplication) return "Duplicate";
        return summary.packedFolders > 0 ? "Copy And Unpack To {folder}" : "Copy To {folder}";
    default:
        return "Not Allowed";
    }
}
