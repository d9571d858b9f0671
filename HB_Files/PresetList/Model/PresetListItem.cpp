/*
 * Builds the rows of a preset list and decides the text each one shows. A row owns one preset
 * record and borrows its folder; both constructors finish by computing the display name from the
 * record's name and extension, so a record must be present. An empty display name stands for the
 * bare preset name, which the getter then returns from the record. A moved-from row has no record,
 * so it should only be assigned to or destroyed.
 */
#include "PresetList/Model/PresetListItem.h"

#include <algorithm>
#include <array>
#include <utility>

namespace
{

struct FormatLabel
{
    const char* extension;
    const char* suffix; // null: the bare name is shown
};

constexpr std::array<FormatLabel, 8> kFormatLabels{{
    {".vqp", nullptr},
    {".tun", nullptr},
    {".aupreset", " (AU)"},
    {".vstpreset", " (VST3)"},
    {".fxp", " (VST)"},
    {".nksf", " (NKS)"},
    {".nksfx", " (NKSFX)"},
    {".vuv", " (VUV)"},
}};

} // namespace

PresetListItem::PresetListItem(int64_t presetID, const std::filesystem::path& file, const std::string& dbPath,
                               PresetFolder* folder_)
    : entry(std::make_unique<HB_Presets::PresetEntry>()), folder(folder_)
{
    entry->presetID = presetID;
    // Only the last extension is split off: "Bass 1.5.vqp" gives the name "Bass 1.5" and the
    // extension ".vqp".
    entry->name = file.stem().string();
    entry->extension = file.extension().string();
    entry->folder = file.parent_path().string();
    entry->pathText = dbPath;
    entry->favouriteMark = -1;
    makeDisplayName();
}

PresetListItem::PresetListItem(std::unique_ptr<HB_Presets::PresetEntry> entry_, PresetFolder* folder_)
    : entry(std::move(entry_)), folder(folder_)
{
    makeDisplayName();
}

PresetListItem::PresetListItem(PresetListItem&& other) noexcept
    : entry(std::move(other.entry)), displayName(std::move(other.displayName)),
      folder(std::exchange(other.folder, nullptr))
{
    // Moving from a string leaves its value unspecified, so the source is emptied explicitly.
    other.displayName.clear();
}

PresetListItem& PresetListItem::operator=(PresetListItem&& other) noexcept
{
    entry = std::move(other.entry);
    displayName = std::move(other.displayName);
    other.displayName.clear();
    folder = std::exchange(other.folder, nullptr);
    return *this;
}

// For a preset named "Bass", ".fxp" gives "Bass (VST)", ".vqp" gives an empty string and so shows
// as "Bass", and an unlisted ".abc" gives "Bass.abc". The match is exact, so ".FXP" counts as
// unlisted and keeps its extension visible.
void PresetListItem::makeDisplayName()
{
    const auto label = std::find_if(kFormatLabels.begin(), kFormatLabels.end(),
                                    [this](const FormatLabel& l) { return entry->extension == l.extension; });
    if (label == kFormatLabels.end())
        displayName = entry->extension.empty() ? std::string() : entry->name + entry->extension;
    else
        displayName = label->suffix ? entry->name + label->suffix : std::string();
}

std::filesystem::path PresetListItem::getPath() const
{
    // The parts are joined as strings because replace_extension would cut a dotted name such as
    // "Bass 1.5" back to "Bass".
    return std::filesystem::path(entry->folder) / (entry->name + entry->extension);
}

std::vector<PresetListItem>
makePresetListItems(std::vector<std::unique_ptr<HB_Presets::PresetEntry>>& entries, PresetFolder* folder,
                    const PresetNameCompare& compare)
{
    std::vector<PresetListItem> items;
    items.reserve(entries.size());
    for (auto& entry : entries)
        items.emplace_back(std::move(entry), folder);
    // Compares the shown text, suffix included. std::sort is not stable, so rows that compare
    // equal may come out in either order.
    if (compare)
        std::sort(items.begin(), items.end(),
                  [&compare](const PresetListItem& a, const PresetListItem& b)
                  { return compare(a.getDisplayName(), b.getDisplayName()) < 0; });
    return items;
}
