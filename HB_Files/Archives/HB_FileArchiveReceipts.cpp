#include "Archives/HB_FileArchiveReceipts.h"

#include "Archives/HB_FileArchive.h"
#include "Core/HB_STD_Log.h"
#include "Files/HB_FileView.h"
#include "Files/HB_FilesystemSupport.h"
#include "Files/HB_SpecialFolders.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using nlohmann::json;

namespace HB_FileArchive
{

std::optional<fs::path> getReceiptPath(const std::string& manufacturer, const std::string& mainProduct,
                                       const std::string& title)
{
    const std::optional<std::string> name = fileNameForTitle(title);
    if (!name)
    {
        HB_STD::debugPrintText(
            fmt::format("ERROR: archive title '{}' is no usable file name.", printableText(title)));
        return std::nullopt;
    }
    HB_OptionalPath folder =
        SFindDirectory(kFolderReceipts, kDomainLocal, manufacturer, mainProduct, "", kCreateMissing);
    if (!folder) return std::nullopt;
    return *folder / (*name + ".json");
}

std::optional<json> readReceipt(const std::string& manufacturer, const std::string& mainProduct,
                                const std::string& title)
{
    const std::optional<fs::path> file = getReceiptPath(manufacturer, mainProduct, title);
    std::error_code error;
    if (!file || !fs::is_regular_file(fs::symlink_status(*file, error))) return std::nullopt;
    const HB_FileView::FileMap bytes(*file);
    const char* text = reinterpret_cast<const char*>(bytes.data());
    return json::parse(text, text + bytes.size());
}

std::pair<uint64_t, uint64_t> getReceiptDates(const std::optional<json>& record)
{
    if (!record || !record->is_object() || !record->contains("LastInstallDateStarted")) return {0, 0};
    const uint64_t started = record->at("LastInstallDateStarted").get<uint64_t>();
    const uint64_t finished = record->contains("LastInstallDateFinished")
                                  ? record->at("LastInstallDateFinished").get<uint64_t>()
                                  : started;
    return {started, finished};
}

bool writeReceipt(const std::string& manufacturer, const std::string& mainProduct,
                  const std::string& subProduct, uint32_t minProductVersion, const std::string& title,
                  int32_t revision, int64_t started, int64_t finished)
{
    const json record = {{"LastInstallDateStarted", started},
                         {"LastInstallDateFinished", finished},
                         {"manufacturer", manufacturer},
                         {"main_product", mainProduct},
                         {"sub_product", subProduct},
                         {"min_product_version", minProductVersion},
                         {"title", title},
                         {"revision", revision}};
    const std::string text = record.dump(4, ' ', false, json::error_handler_t::strict);
    const std::optional<fs::path> file = getReceiptPath(manufacturer, mainProduct, title);
    // written beside and renamed over the old record: an interrupted write keeps the old one
    return file && HB_FilesystemSupport::writeReplacing(*file, text);
}

} // namespace HB_FileArchive
