/*
 * Builds the path of an archive title's JSON record, reads the record back as a pair of dates, and
 * writes a new one at the end of an install. Reading and writing go through the same path
 * function, so a record is found again under the same manufacturer, product and title. Reading
 * takes two steps: readReceipt may throw on damaged text, while getReceiptDates turns a missing
 * record or unusable dates into (0, 0).
 */
#include "Archives/HB_FileArchiveReceipts.h"

#include "Archives/HB_FileArchive.h"
#include "Core/Log/HB_STD_Log.h"
#include "Files/HB_FileView.h"
#include "Files/HB_FilesystemSupport.h"
#include "Files/HB_SpecialFolders.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using nlohmann::json;

namespace HB_FileArchive
{

// The extension is appended, not substituted, so a dot in the name survives: a file name "Vol.2"
// gives "Vol.2.json".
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
    // symlink_status does not follow links, so a link in place of the record counts as no record,
    // just like a missing file.
    if (!file || !fs::is_regular_file(fs::symlink_status(*file, error))) return std::nullopt;
    const HB_FileView::FileMap bytes(*file);
    const char* text = reinterpret_cast<const char*>(bytes.data());
    return json::parse(text, text + bytes.size());
}

namespace
{
// A date the record holds as a whole number of seconds from 0 on; nothing for anything else, so a
// damaged or hand-edited record counts as none instead of throwing out of the install.
std::optional<uint64_t> dateIn(const json& record, const char* key)
{
    // Text parsed from a file holds non-negative integers as unsigned; the signed branch serves a
    // json value built in memory from an int64_t. A fraction, a string or a negative number gives
    // nothing.
    const auto found = record.find(key);
    if (found == record.end()) return std::nullopt;
    if (found->is_number_unsigned()) return found->get<uint64_t>();
    if (found->is_number_integer() && found->get<int64_t>() >= 0) return uint64_t(found->get<int64_t>());
    return std::nullopt;
}
} // namespace

std::pair<uint64_t, uint64_t> getReceiptDates(const std::optional<json>& record)
{
    if (!record || !record->is_object()) return {0, 0};
    const std::optional<uint64_t> started = dateIn(*record, "LastInstallDateStarted");
    if (!started) return {0, 0};
    const bool hasFinished = record->contains("LastInstallDateFinished");
    const std::optional<uint64_t> finished = dateIn(*record, "LastInstallDateFinished");
    // A missing finish date and an unusable one differ. With a start of 100 and no finish key the
    // result is (100, 100); with a finish of "abc" it is (0, 0), so half a damaged record is not
    // used.
    if (hasFinished && !finished) return {0, 0};
    return {*started, finished.value_or(*started)};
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
    // With the strict handler, dump throws on text that is not valid UTF-8. That happens before
    // the path is looked up, so the old record stays as it was.
    const std::string text = record.dump(4, ' ', false, json::error_handler_t::strict);
    const std::optional<fs::path> file = getReceiptPath(manufacturer, mainProduct, title);
    // written beside and renamed over the old record: an interrupted write keeps the old one
    return file && HB_FilesystemSupport::writeReplacing(*file, text);
}

} // namespace HB_FileArchive
