/*
 * Builds a fresh text header from meta data and tags and puts it in front of the patch body of an
 * existing preset. The old file is renamed aside first, so its body can be read from a mapping of
 * the backup while the new file is written at the original path. HB_FileBackupGuard spans that
 * time: hold must succeed before anything is written, and leaving without a successful commit
 * renames the backup back.
 */
#include "PresetDB/Scan/HB_PresetMetaWriter.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Text/HB_STD_Text.h"
#include "PresetDB/Tags/HB_TagsDescription.h"

#include <boost/iostreams/device/mapped_file.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace
{

constexpr int kRemoveAttempts = 100;
constexpr auto kRemoveRetryDelay = std::chrono::milliseconds(100);

// The text "Lead" under the key Bank gives Bank:, a line break, 'Lead' and an empty line; an empty
// text leaves the key out altogether.
void appendTextEntry(std::string& header, const char* key, const std::string& text)
{
    if (text.empty()) return;
    header += key;
    header += ":\n'" + HB_STD::escapeString(text) + "'\n\n";
}

std::string buildHeader(const HB_Presets::MetaData& metaData, const HB_Tags::Description& tags)
{
    std::string header = "/*@Meta\n\n";
    appendTextEntry(header, "Bank", metaData.bank);
    appendTextEntry(header, "Author", metaData.author);
    appendTextEntry(header, "Description", metaData.description);
    appendTextEntry(header, "Usage", metaData.usage);
    for (const auto& group : tags.groups())
    {
        if (tags.isChildGroup(*group)) continue;
        std::string names;
        for (const HB_Tags::Tag& tag : tags.getPresetTagsOfGroup(group->tagGroupID, metaData))
            names += (names.empty() ? "" : ", ") + tag.name;
        if (!names.empty()) header += group->name + ":\n'" + names + "'\n\n";
    }
    // rewritePresetData relies on exactly these last three characters to tell the real terminator
    // from one inside a value.
    return header + "*/\n";
}

// The old header's length: through the first "*/" and one line break after it; 0 without marker.
size_t oldHeaderLength(std::string_view content)
{
    if (content.size() < 2 || !(content.starts_with("/*@Meta") || content.starts_with("/*@meta"))) return 0;
    const size_t end = content.find("*/");
    if (end == std::string_view::npos) return 0;
    size_t length = end + 2;
    if (length < content.size() && (content[length] == '\n' || content[length] == '\r')) ++length;
    return length;
}

// An empty view may hold no pointer at all, which fwrite must not be given.
bool writeAllBytes(std::FILE* file, std::string_view bytes)
{
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

void writeFile(const std::string& path, std::string_view header, std::string_view body)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot open " + path + " for writing");
    const bool written = writeAllBytes(file, header) && writeAllBytes(file, body);
    // The close runs even after a failed write, and its result counts because buffered bytes may
    // reach the disk only here.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) throw std::runtime_error("cannot write " + path);
}

} // namespace

HB_FileBackupGuard::~HB_FileBackupGuard()
{
    if (mBackupPath.empty()) return;
    std::error_code error; // a restore that fails leaves the old file at the backup path
    if (fs::exists(mTarget, error)) fs::remove(mTarget, error);
    fs::rename(mBackupPath, mTarget, error);
    if (error)
        HB_STD::debugPrint("Error: failed to restore preset data from %s: %s", mBackupPath.c_str(),
                           error.message().c_str());
    mBackupPath.clear();
}

void HB_FileBackupGuard::hold(const std::string& backupPath)
{
    fs::rename(mTarget, backupPath);
    // Stored only after the rename worked: if that throws, the destructor has nothing to restore
    // and leaves the target alone.
    mBackupPath = backupPath;
}

void HB_FileBackupGuard::commit()
{
    for (int attempt = 1;; ++attempt)
    {
        std::error_code error;
        fs::remove(mBackupPath, error);
        if (!error) break;
        // The last attempt throws without sleeping, so the pauses add up to 9.9 seconds at most.
        // mBackupPath is still set then, and the destructor puts the old file back over the new
        // one.
        if (attempt == kRemoveAttempts) throw std::runtime_error(error.message());
        std::this_thread::sleep_for(kRemoveRetryDelay);
    }
    mBackupPath.clear();
}

bool rewritePresetData(const std::string& path, const HB_Presets::MetaData& metaData,
                       const HB_Tags::Description& tags)
{
    const std::string header = buildHeader(metaData, tags);
    if (header.find("*/") != header.size() - 3)
    {
        HB_STD::debugPrint("Error: failed to rewrite preset data: %s",
                           "a value holds \"*/\", which would end the header");
        return false;
    }
    HB_FileBackupGuard guard(path);
    try
    {
        const std::string backup = path + ".bkp";
        // a backup without its preset is the only copy left by an interrupted rewrite
        if (!fs::exists(path) && fs::exists(backup)) fs::rename(backup, path);
        fs::remove(backup);
        guard.hold(backup);
        {
            // Lives in its own block so that the mapping is closed before commit removes the
            // backup.
            boost::iostreams::mapped_file_source mapped;
            std::string_view content;
            // A file of zero bytes cannot be mapped; content stays empty and the new file is just
            // the header.
            if (fs::file_size(backup) > 0)
            {
                mapped.open(backup);
                content = std::string_view(mapped.data(), mapped.size());
            }
            writeFile(path, header, content.substr(oldHeaderLength(content)));
        }
    }
    catch (const std::exception& e)
    {
        HB_STD::debugPrint("Error: failed to rewrite preset data: %s", e.what());
        return false;
    }
    try
    {
        guard.commit();
    }
    catch (const std::exception& e)
    {
        HB_STD::debugPrint("Error: failed to cleanup after rewrite preset data: %s", e.what());
        return false;
    }
    return true;
}
