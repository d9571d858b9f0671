/*
 * Answers a CLAP host's scan for presets out of a registry with one entry per definition row. The
 * factory's functions count the entries, hand out their descriptors and create a provider for a
 * matching id. The host first runs the provider's init, which declares the file type and the
 * preset folders, then asks for metadata file by file. Each file is mapped, and the parser's
 * delegate passes creators and features on to the host's receiver as they are read, while
 * description and usage wait until parsing has ended. Descriptors and providers point into the
 * registry, so it has to outlive both.
 */
#include "HB_CLAP_PresetDiscovery.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Text/HB_STD_Text.h"
#include "Engine/Instances/HB_PluginDefinition.h"
#include "Files/HB_SpecialFolders.h"
#include "PresetDB/Scan/HB_Parser.h"

#include <boost/iostreams/device/mapped_file.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Upper bound on the rows registered, whatever the table's count says; a row with pluginID 0 ends
// the walk sooner.
constexpr size_t kMostRows = 32;
constexpr clap_preset_discovery_filetype kPresetFileType = {"ostrel preset", "ostrel preset file", "vqp"};

// The descriptor holds the c_str() pointers of the strings beside it, so an entry must neither
// move nor have its strings changed once filled. A short string may keep its characters inside the
// object, where even a move would break the pointers.
struct HB_CLAP_PresetProviderEntry
{
    std::string id, name, vendor;
    // Borrowed from gPluginDefinitions, which the entry does not own.
    const HB_PluginDefinition* row = nullptr;
    clap_preset_discovery_provider_descriptor descriptor{};
};

// Null before the first build and after the free, which the factory functions treat like an empty
// list. The entries are held by pointer, so growth of the vector leaves their addresses alone.
std::unique_ptr<std::vector<std::unique_ptr<HB_CLAP_PresetProviderEntry>>>& registry()
{
    static std::unique_ptr<std::vector<std::unique_ptr<HB_CLAP_PresetProviderEntry>>> entries;
    return entries;
}

// The record the host holds and the calls it makes on it, with the checks of a host that calls
// out of turn (reported, then ignored).
class HB_CLAP_PresetDiscoveryProvider
{
  public:
    // Fills the C record with captureless lambdas, which convert to plain function pointers; each
    // finds its way back to the object through provider_data. The record holds this object's own
    // address, so the object must stay where it was created.
    HB_CLAP_PresetDiscoveryProvider(const clap_preset_discovery_indexer* indexer,
                                    const HB_CLAP_PresetProviderEntry& entry)
        : mIndexer(indexer), mEntry(entry)
    {
        mProvider.desc = &entry.descriptor;
        mProvider.provider_data = this;
        mProvider.init = [](const clap_preset_discovery_provider* p) { return self(p)->checkedInit(); };
        // Pairs with the new in createProvider. The record is a member of the object, so the
        // host's pointer is dead after this call.
        mProvider.destroy = [](const clap_preset_discovery_provider* p) { delete self(p); };
        mProvider.get_metadata = [](const clap_preset_discovery_provider* p, uint32_t kind, const char* location,
                                    const clap_preset_discovery_metadata_receiver* receiver)
        { return self(p)->checkedGetMetadata(kind, location, receiver); };
        mProvider.get_extension = [](const clap_preset_discovery_provider*, const char*) -> const void*
        { return nullptr; };
    }

    const clap_preset_discovery_provider* record() const { return &mProvider; }

  private:
    static HB_CLAP_PresetDiscoveryProvider* self(const clap_preset_discovery_provider* p)
    {
        return static_cast<HB_CLAP_PresetDiscoveryProvider*>(p->provider_data);
    }

    // A repeated call answers true without declaring the folders again. Standard exceptions end
    // here as false, because the caller is the host, behind a C interface.
    bool checkedInit()
    {
        if (mInitialised)
        {
            std::cerr << "clap_preset_discovery_provider.init() was called twice" << std::endl;
            return true;
        }
        mInitialised = true;
        try
        {
            return init();
        }
        catch (const std::exception& e)
        {
            HB_STD::debugPrint("ERROR: preset discovery init: %s", e.what());
            return false;
        }
    }

    // Refuses a call before init and null arguments before any file is touched. When parsing
    // throws, the answer is false, though the receiver may already have taken part of the
    // metadata.
    bool checkedGetMetadata(uint32_t kind, const char* location,
                            const clap_preset_discovery_metadata_receiver* receiver)
    {
        if (!mInitialised)
        {
            std::cerr << "clap_preset_discovery_provider.get_metadata() was called before init()" << std::endl;
            return false;
        }
        if (!location || !receiver) return false;
        try
        {
            return getMetadata(kind, location, receiver);
        }
        catch (const std::exception& e)
        {
            HB_STD::debugPrint("ERROR: preset discovery of %s: %s", location, e.what());
            return false;
        }
    }

    bool init();
    void declareLocation(int32_t domain, uint32_t flags, const char* suffix);
    bool getMetadata(uint32_t kind, const char* location, const clap_preset_discovery_metadata_receiver* receiver);

    clap_preset_discovery_provider mProvider{};
    // Borrowed from the host; a null indexer is tolerated and simply gets no declarations.
    const clap_preset_discovery_indexer* mIndexer;
    // A reference into the registry: freeing or rebuilding that while this provider lives leaves
    // it dangling.
    const HB_CLAP_PresetProviderEntry& mEntry;
    bool mInitialised = false;
    std::vector<std::string> mLocations; // the folders declared so far
};

// The header's metadata as the host's features, creators and description.
class HB_CLAP_PresetDiscovery_ParserDelegate : public HB_Parser::Delegate
{
  public:
    // Keeps the receiver by reference, so a delegate may live no longer than the get_metadata call
    // it serves.
    explicit HB_CLAP_PresetDiscovery_ParserDelegate(const clap_preset_discovery_metadata_receiver& receiver)
        : mReceiver(receiver)
    {
    }

    // Marks become plain feature words: 0 gives "junk", 2 gives "favorite-2". The longest text,
    // with -2147483648, needs 21 bytes with its terminator, so the buffer of 32 suffices.
    void setFavourite(int32_t mark) override
    {
        if (mark == 0)
        {
            feature("junk");
            return;
        }
        char text[32];
        std::snprintf(text, sizeof text, "favorite-%d", mark);
        feature(text);
    }
    void beginKey(std::string_view) override {}
    int64_t beginCategory(std::string_view, std::string_view, std::optional<std::string_view>) override
    {
        return 0;
    }
    // Converts to UTF-8 before unescaping, so the unescaper sees one encoding whatever the file's
    // was. A repeated author, bank or tag reaches the host each time, while a repeated Usage or
    // Description replaces the one before. Unknown keys are only logged.
    void setValue(std::string_view key, std::string_view category, std::string_view value,
                  std::optional<std::string_view>, HB_TextEncoding encoding) override
    {
        std::string text = HB_STD::toUtf8(value.data(), value.size(), encoding);
        // the texts stand escaped in the header; a host shows them as they read
        if (key == "Author" || key == "Bank" || key == "Usage" || key == "Description")
            text = HB_STD::unescapeToString(text.data(), text.size());
        if (key == "Author")
        {
            if (mReceiver.add_creator) mReceiver.add_creator(&mReceiver, text.c_str());
        }
        else if (key == "Bank" || key == "Features" || key == "Character" || key == "Categories")
            feature(text.c_str());
        else if (key == "Usage")
            usage = text;
        else if (key == "Description")
            description = text;
        else
            HB_STD::debugPrint("PresetDiscover, unexpected category: %s, subcategory: %s, tag: %s",
                               std::string(key).c_str(), std::string(category).c_str(), text.c_str());
    }
    bool finish() override { return false; }
    bool categoryPerValue() override { return false; }
    bool requiresHeader() override { return false; }
    void setShowsCategoryGroups(bool) override {}

    // Held back because the receiver gets both as one text once the parse is done; empty when the
    // header has none.
    std::string description, usage;

  private:
    void feature(const char* text)
    {
        if (mReceiver.add_feature) mReceiver.add_feature(&mReceiver, text);
    }

    const clap_preset_discovery_metadata_receiver& mReceiver;
};

// The user's folder goes first: when both domains resolve to the same folder, the second is
// dropped and the presets count as user content. A missing folder is no failure.
bool HB_CLAP_PresetDiscoveryProvider::init()
{
    if (mIndexer && mIndexer->declare_filetype) mIndexer->declare_filetype(mIndexer, &kPresetFileType);
    declareLocation(kDomainUser, CLAP_PRESET_DISCOVERY_IS_USER_CONTENT, " User Presets");
    declareLocation(kDomainLocal, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, " Factory Presets");
    return true;
}

// The folder the browser's "User" or "Local" reads, when it exists.
void HB_CLAP_PresetDiscoveryProvider::declareLocation(int32_t domain, uint32_t flags, const char* suffix)
{
    const HB_PluginDefinition& row = *mEntry.row;
    const HB_OptionalPath folder =
        SFindDirectory(kFolderPresets, domain, row.makerName, row.productName, row.productName, kPathOnly);
    // The error_code overload makes a failed check read as "does not exist" instead of throwing.
    std::error_code error;
    if (!folder || !std::filesystem::exists(*folder, error)) return;
    // The canonical form lets two spellings of one folder, such as through a symbolic link,
    // compare equal in the duplicate check below.
    const std::string path = std::filesystem::weakly_canonical(*folder, error).string();
    // where this user may not write the machine's folders, both domains are the user's one folder
    if (std::find(mLocations.begin(), mLocations.end(), path) != mLocations.end()) return;
    mLocations.push_back(path);
    const std::string name = std::string(row.productName) + suffix;
    // Points at the local strings name and path, so it is good only until this method returns.
    const clap_preset_discovery_location location = {flags, name.c_str(), CLAP_PRESET_DISCOVERY_LOCATION_FILE,
                                                     path.c_str()};
    if (mIndexer && mIndexer->declare_location) mIndexer->declare_location(mIndexer, &location);
}

// Succeeds for any file that can be mapped, even when its header yields nothing; the plug-in id
// and the instrument or effect feature are still reported.
bool HB_CLAP_PresetDiscoveryProvider::getMetadata(uint32_t kind, const char* location,
                                                  const clap_preset_discovery_metadata_receiver* receiver)
{
    if (kind != CLAP_PRESET_DISCOVERY_LOCATION_FILE) return false;
    // A failed open may throw; the exception is dropped here so that the is_open() test below
    // reports the failure in one place.
    boost::iostreams::mapped_file_source file;
    try
    {
        file.open(location);
    }
    catch (const std::exception&)
    {
    }
    if (!file.is_open())
    {
        std::cerr << "Could not open: " << location << std::endl;
        return false;
    }
    std::string name = location;
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole text.
    // "/a/Bass.vqp" becomes "Bass.vqp", then "Bass" once the four characters of ".vqp" are cut.
    name = name.substr(name.rfind('/') + 1);
    if (name.size() >= 4) name.resize(name.size() - 4);
    // Has to come before the other receiver calls, which describe the preset begun last. The null
    // load key fits a file that holds a single preset.
    if (receiver->begin_preset) receiver->begin_preset(receiver, name.c_str(), nullptr);
    // The mapping has no terminator of its own, so the text ends at the first NUL or at the end of
    // the file.
    const std::string_view text(file.data(), strnlen(file.data(), file.size()));
    HB_CLAP_PresetDiscovery_ParserDelegate delegate(*receiver);
    HB_Parser::parseMetaHeader(text, delegate);
    const clap_universal_plugin_id id = {"clap", mEntry.descriptor.id};
    if (receiver->add_plugin_id) receiver->add_plugin_id(receiver, &id);
    if (receiver->add_feature) receiver->add_feature(receiver, mEntry.row->category != 0 ? "audio-effect" : "instrument");
    const std::string& description = delegate.description;
    const std::string& usage = delegate.usage;
    // "A" and "B" give "A", a line feed, then "B"; one alone stands without the line feed, and
    // with neither the description is not set.
    const std::string both =
        usage.empty() ? description : (description.empty() ? usage : description + "\n" + usage);
    if (!both.empty() && receiver->set_description) receiver->set_description(receiver, both.c_str());
    return true;
}

uint32_t countProviders(const clap_preset_discovery_factory*)
{
    return registry() ? static_cast<uint32_t>(registry()->size()) : 0u;
}

// The pointer holds until the registry is rebuilt or freed; an index past the end gives null.
const clap_preset_discovery_provider_descriptor* getProviderDescriptor(const clap_preset_discovery_factory*,
                                                                       uint32_t index)
{
    if (!registry() || index >= registry()->size()) return nullptr;
    return &(*registry())[index]->descriptor;
}

// The host owns the result and ends it through the record's destroy. An unknown or null id gives
// null.
const clap_preset_discovery_provider* createProvider(const clap_preset_discovery_factory*,
                                                     const clap_preset_discovery_indexer* indexer,
                                                     const char* providerId)
{
    if (!registry() || !providerId) return nullptr;
    for (const std::unique_ptr<HB_CLAP_PresetProviderEntry>& entry : *registry())
        if (entry->id == providerId) return (new HB_CLAP_PresetDiscoveryProvider(indexer, *entry))->record();
    return nullptr;
}

const clap_preset_discovery_factory kFactory = {countProviders, getProviderDescriptor, createProvider};

} // namespace

// Fills a new list and swaps it in at the end, so an exception on the way leaves the old registry
// whole. The swap destroys the old entries, and with them every descriptor handed out before.
bool buildPresetProviderRegistry()
{
    auto entries = std::make_unique<std::vector<std::unique_ptr<HB_CLAP_PresetProviderEntry>>>();
    // Clamped at 0 before the cast, as a count of -1 would otherwise become a huge size_t and pass
    // as 32 rows.
    const size_t rows = std::min<size_t>(static_cast<size_t>(std::max(countPluginDefinitions(), 0)), kMostRows);
    for (size_t row = 0; row < rows && gPluginDefinitions[row].pluginID != 0; ++row)
    {
        auto entry = std::make_unique<HB_CLAP_PresetProviderEntry>();
        entry->row = &gPluginDefinitions[row];
        entry->id = std::string("com.ostrel.") + entry->row->productName;
        entry->name = entry->row->productName;
        entry->vendor = entry->row->makerName;
        // Taken only after the three strings have their final text, because assigning them again
        // could move their characters.
        entry->descriptor = {CLAP_VERSION_1_2_6, entry->id.c_str(), entry->name.c_str(), entry->vendor.c_str()};
        entries->push_back(std::move(entry));
    }
    registry() = std::move(entries);
    return true;
}

// Call it only after the host has destroyed its providers, which still refer to the entries.
void freePresetProviderRegistry()
{
    registry().reset();
}

// The factory is static and can be fetched at any time; without a registry it counts 0 providers.
const clap_preset_discovery_factory* getPresetDiscoveryFactory()
{
    return &kFactory;
}
