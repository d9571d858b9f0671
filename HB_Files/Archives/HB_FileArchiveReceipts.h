#pragma once
/* Install records: one JSON file per installed archive title in the product's receipts folder,
   holding when the last install of that title started and finished. The next install takes
   every existing file whose modification time lies in that span as installed already. */

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace HB_FileArchive
{

// Nothing when the receipts folder cannot be had or the title is no usable file name.
std::optional<std::filesystem::path> getReceiptPath(const std::string& manufacturer,
                                                    const std::string& mainProduct, const std::string& title);
// The parsed record of a regular file; a damaged one throws nlohmann::json::exception: parse_error,
// or out_of_range for a number beyond a double.
std::optional<nlohmann::json> readReceipt(const std::string& manufacturer, const std::string& mainProduct,
                                          const std::string& title);
// (started, finished); (0, 0) without a usable record.
std::pair<uint64_t, uint64_t> getReceiptDates(const std::optional<nlohmann::json>& record);
bool writeReceipt(const std::string& manufacturer, const std::string& mainProduct,
                  const std::string& subProduct, uint32_t minProductVersion, const std::string& title,
                  int32_t revision, int64_t started, int64_t finished);

} // namespace HB_FileArchive
