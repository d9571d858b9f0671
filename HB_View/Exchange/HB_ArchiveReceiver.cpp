#include "Exchange/HB_ArchiveReceiver.h"

#include "Archives/HB_FileArchive.h"
#include "Archives/HB_FileArchiveVerify.h"
#include "Core/HB_STD_Log.h"
#include "Engine/HB_ProcessDescription.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <vector>

namespace
{

std::string fieldText(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

} // namespace

bool HB_ArchiveReceiver::wantsSession(HB_DragDrop::Session& session)
{
    using namespace HB_Clipboard;
    Clipboard& clipboard = session.getClipboard();
    if (clipboard.countItems(Filter{DataKind::File, {kSoundset}, std::nullopt}) > 0) return true;
    bool anyFolder = false;
    for (Item* item : clipboard.findItems(Filter{DataKind::File, {kFolder}, false}))
    {
        const DataEntry* entry = item->find(Filter{DataKind::File, {kFolder}, false});
        const auto* path = entry ? std::get_if<Path>(&entry->value) : nullptr;
        if (!path || !HB_FileArchive::hasConfigFile(path->path)) return false;
        anyFolder = true;
    }
    return anyFolder;
}

std::string HB_ArchiveReceiver::titleOf(const HB_FileArchive::Reader& reader)
{
    if (std::optional<std::string> title = reader.getString("title")) return *title;
    return std::filesystem::path(reader.getPath()).stem().string();
}

bool HB_ArchiveReceiver::isSoundsetCompatible(HB_FileArchive::Reader& reader,
                                              const HB_ProcessDescription& description, const std::string& title)
{
    const std::string product = fieldText(description.main, sizeof(description.main));
    const std::string subProduct = fieldText(description.sub, sizeof(description.sub));
    const std::optional<std::string> main = reader.getString("main_product");
    if (!main)
    {
        // a previews-only archive names no product
        if (HB_FileArchive::isNksPreviewsArchive(reader, subProduct)) return true;
        HB_STD::debugPrintFmt("ERROR: soundset '{}' hasn't required key '{}'", title, "main_product");
        return false;
    }
    const bool edition = *main != product;
    if (edition)
    {
        if (product != "QuentaVX" || *main != "Quenta2")
        {
            HB_STD::debugPrintFmt("ERROR: soundset '{}' product {} not compatible with product {}", title, *main,
                                  product);
            return false;
        }
        HB_STD::debugPrintFmt("NOTE: found QuentaVX compatible soundset");
    }
    // another type than the packed version throws, as the configuration reader never stores one
    if (reader.hasUserData("min_product_version"))
        if (const auto required = reader.get<uint32_t>("min_product_version"); description.Version < required)
        {
            HB_STD::debugPrintFmt("ERROR: product version {} is smaller than required value {} in soundset '{}' key "
                                  "'{}'",
                                  description.Version, required, title, "min_product_version");
            return false;
        }
    if (!reader.hasUserData("sub_product"))
    {
        HB_STD::debugPrintFmt("ERROR: soundset '{}' hasn't required key '{}'", title, "sub_product");
        return false;
    }
    try
    {
        const auto subs = reader.get<std::vector<std::string>>("sub_product");
        if (!edition)
        {
            if (std::find(subs.begin(), subs.end(), subProduct) != subs.end()) return true;
            HB_STD::debugPrintFmt("ERROR: subproduct {} not compatible with soundset '{}' subproducts '{}'",
                                  subProduct, title, joined(subs));
            return false;
        }
        if (subs.size() == 1 && subs[0] == "Quenta2") return true;
        HB_STD::debugPrintFmt("ERROR: can only install Quenta2 only soundsets in QuentaVX. Soundset '{}' has "
                              "subproduts '{}'",
                              title, joined(subs));
        return false;
    }
    catch (const std::exception& error)
    {
        HB_STD::debugPrintFmt("ERROR: soundset '{}' produced error {}", title, error.what());
        return false;
    }
}
