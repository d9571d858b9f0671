#pragma once
// What the scan found, on its way into the preset rows: the scan item of one preset file and the
// parse delegate that fills it from the file's meta header (texts and tag ids). The insertion
// itself is a part of the database's working object (HB_PresetInsertion.cpp).

#include "PresetDB/Scan/HB_Parser.h"
#include "PresetDB/Database/HB_PresetDatabase.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace HB_Presets
{

struct PresetScanItem
{
    int32_t format = 0; // 0: neither read nor written
    std::string filePath;
    std::string databaseFolder;
    int64_t modificationTime = 0; // seconds
    std::string author;
    std::string description;
    std::string usage;
    std::string bank;
    std::vector<int64_t> tagIDs;
};

// The header bytes read of a preset file: a header that has not ended within them is cut there,
// and the patch body behind a header is never walked.
constexpr size_t kPresetHeaderReadLimit = 1 << 20;

// The file's first bytes (up to the read limit) as mapped; throws when the file cannot be read.
std::string readPresetHeaderBytes(const std::string& filePath);
// Seconds of the file's last write time; throws when the file is gone.
int64_t fileModificationTime(const std::string& filePath);

// The tag texts a scan's headers named that no tag matched, with their counts; emptied at the
// start of each header reading. Shared by every database of the process.
void clearDroppedTags();
void countDroppedTag(const std::string& tagText);
std::map<std::string, int32_t> droppedTags();

class PresetParseDelegate : public HB_Parser::Delegate
{
  public:
    PresetParseDelegate(Database::Impl& impl, PresetScanItem& item) : mImpl(impl), mItem(item) {}

    void setFavourite(int32_t) override; // throws: marks are not a preset's to define
    void beginKey(std::string_view key) override;
    int64_t beginCategory(std::string_view key, std::string_view category,
                          std::optional<std::string_view> subValue) override;
    void setValue(std::string_view key, std::string_view category, std::string_view value,
                  std::optional<std::string_view> subValue, HB_TextEncoding encoding) override;
    bool finish() override { return true; }
    bool categoryPerValue() override { return false; }
    bool requiresHeader() override { return true; }
    void setShowsCategoryGroups(bool) override {}

  private:
    enum ValueKind : int32_t
    {
        kNone = 0,
        kAuthor = 1,
        kUsage = 2,
        kDescription = 3,
        kBank = 4,
        kTags = 5,
    };

    void addHeaderTag(const std::string& key, const std::string& category, const std::string& value);

    Database::Impl& mImpl;
    std::optional<int64_t> mKeyGroup;
    std::optional<int64_t> mCategoryGroup;
    ValueKind mValueKind = kNone;
    PresetScanItem& mItem;
};

} // namespace HB_Presets
