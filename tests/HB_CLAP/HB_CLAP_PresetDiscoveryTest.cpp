// The preset-discovery factory as a host's indexer uses it: the provider per definition row, the
// file type and the folders it declares, and the metadata of preset files in the order the host
// receives it, the factory bank's included.

#include "HB_CLAP_Entry.h"
#include "Files/HB_SpecialFolders.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// What the host heard, one line a call.
struct DiscoveryLog
{
    // Lines stand in call order, so comparing the whole vector checks the sequence as well as the
    // content. Tests clear it between steps to look at one call's output alone.
    std::vector<std::string> lines;
};

DiscoveryLog& logOf(const clap_preset_discovery_indexer* indexer)
{
    // The cast holds because DiscoveryHost puts the address of its own log into indexer_data. A
    // host struct built elsewhere must do the same before these callbacks run.
    return *static_cast<DiscoveryLog*>(indexer->indexer_data);
}

DiscoveryLog& logOf(const clap_preset_discovery_metadata_receiver* receiver)
{
    return *static_cast<DiscoveryLog*>(receiver->receiver_data);
}

// A fake host made of the two C structs a provider talks to. Both keep a pointer to the log
// member, so an instance must stay where it was built: a copy would go on writing into the first
// one's log.
struct DiscoveryHost
{
    DiscoveryHost()
    {
        indexer.clap_version = CLAP_VERSION_1_2_6;
        indexer.name = "test indexer";
        indexer.indexer_data = &log;
        // The C struct takes plain function pointers, so these lambdas capture nothing and reach
        // the log through the struct's data pointer.
        indexer.declare_filetype = [](const clap_preset_discovery_indexer* i, const clap_preset_discovery_filetype* f)
        {
            logOf(i).lines.push_back(std::string("filetype ") + f->name + " ." + f->file_extension);
            return true;
        };
        indexer.declare_location = [](const clap_preset_discovery_indexer* i, const clap_preset_discovery_location* l)
        {
            // The flags are logged as a number: factory content is bit 0, which gives the
            // "location 1" expected below.
            logOf(i).lines.push_back("location " + std::to_string(l->flags) + " " + l->name + " " + l->location);
            return true;
        };
        receiver.receiver_data = &log;
        // The load key, the last argument, is ignored. Returning true tells the provider to go on
        // with this preset's metadata.
        receiver.begin_preset = [](const clap_preset_discovery_metadata_receiver* r, const char* name, const char*)
        {
            logOf(r).lines.push_back(std::string("preset ") + name);
            return true;
        };
        receiver.add_plugin_id = [](const clap_preset_discovery_metadata_receiver* r, const clap_universal_plugin_id* id)
        { logOf(r).lines.push_back(std::string("plugin ") + id->abi + " " + id->id); };
        receiver.add_creator = [](const clap_preset_discovery_metadata_receiver* r, const char* creator)
        { logOf(r).lines.push_back(std::string("creator ") + creator); };
        receiver.set_description = [](const clap_preset_discovery_metadata_receiver* r, const char* text)
        { logOf(r).lines.push_back(std::string("description ") + text); };
        receiver.add_feature = [](const clap_preset_discovery_metadata_receiver* r, const char* feature)
        { logOf(r).lines.push_back(std::string("feature ") + feature); };
    }
    DiscoveryLog log;
    clap_preset_discovery_indexer indexer{};
    // Value-initialised, so receiver callbacks the constructor doesn't set stay null. To log
    // another kind of metadata, set its callback there.
    clap_preset_discovery_metadata_receiver receiver{};
};

struct PresetDiscoveryTest : ::testing::Test
{
    void SetUp() override
    {
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(clap_entry.init("/tmp/Quenta3.clap"));
        factory = static_cast<const clap_preset_discovery_factory*>(
            clap_entry.get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID));
        ASSERT_NE(factory, nullptr);
    }
    void TearDown() override { clap_entry.deinit(); }
    // The caller owns the result and ends it with destroy. The provider is given the address of
    // host.indexer, so it must not be used after the fixture is gone.
    const clap_preset_discovery_provider* provider()
    {
        return factory->create(factory, &host.indexer, "com.ostrel.Quenta3");
    }
    TempFolder temp;
    // Built from temp's path, so it must be declared after temp. Both exist before SetUp calls
    // init, and they outlive the deinit in TearDown.
    ScopedXdgFolders xdg{temp.path()};
    DiscoveryHost host;
    const clap_preset_discovery_factory* factory = nullptr;
};

fs::path presetsFolder(int32_t domain)
{
    return *SFindDirectory(kFolderPresets, domain, "ostrel", "Quenta3", "Quenta3", kPathOnly);
}

} // namespace

TEST_F(PresetDiscoveryTest, OneProviderPerRowFoundByItsExactId)
{
    ASSERT_EQ(factory->count(factory), 1u);
    const clap_preset_discovery_provider_descriptor* d = factory->get_descriptor(factory, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->id, "com.ostrel.Quenta3");
    EXPECT_STREQ(d->name, "Quenta3");
    EXPECT_STREQ(d->vendor, "ostrel");
    EXPECT_EQ(factory->get_descriptor(factory, 1), nullptr);
    // Only the case of one letter differs from the real id, so this fails if the lookup ever
    // ignores case.
    EXPECT_EQ(factory->create(factory, &host.indexer, "com.ostrel.quenta3"), nullptr);
    const clap_preset_discovery_provider* p = provider();
    ASSERT_NE(p, nullptr);
    // Compares addresses: the provider points at the factory's own descriptor, not at an equal
    // copy.
    EXPECT_EQ(p->desc, d);
    EXPECT_EQ(p->get_extension(p, "anything"), nullptr);
    p->destroy(p);
}

TEST_F(PresetDiscoveryTest, InitDeclaresTheFileTypeAndTheFoldersThatExist)
{
    // Must come before init, which declares the folders it finds at that moment.
    fs::create_directories(presetsFolder(kDomainLocal));
    const clap_preset_discovery_provider* p = provider();
    ASSERT_TRUE(p->init(p));
    // The file type is declared before the location. The path is put in canonical form because the
    // location is declared that way, and a temp folder reached through a symbolic link would
    // otherwise not match.
    const std::vector<std::string> expected = {
        "filetype ostrel preset .vqp",
        "location 1 Quenta3 Factory Presets " + fs::weakly_canonical(presetsFolder(kDomainLocal)).string()};
    EXPECT_EQ(host.log.lines, expected) << "no user folder exists, so none is declared";
    p->destroy(p);
}

TEST_F(PresetDiscoveryTest, AHeadersMetadataReachesTheHostInOrder)
{
    const fs::path file = fs::path(temp.path()) / "Warm Pad.vqp";
    // The header names no preset, so the name has to come from the file's stem. The author's quote
    // is escaped in the file as \' and must arrive without the backslash.
    std::ofstream(file) << "/*@Meta\n\nBank:\n'Factory'\n\nAuthor:\n'Ann O\\'Neil'\n\nDescription:\n'Soft'\n\n"
                           "Usage:\n'Hold chords'\n\nCategories:\n'Pad:Warm'\n\nFeatures:\n'Poly'\n\n"
                           "Category:\n'Pad'\n\n*/\n#HB=Quenta3\n";
    const clap_preset_discovery_provider* p = provider();
    ASSERT_TRUE(p->init(p));
    // Drops what init declared, leaving only the metadata calls to compare.
    host.log.lines.clear();
    ASSERT_TRUE(p->get_metadata(p, CLAP_PRESET_DISCOVERY_LOCATION_FILE, file.c_str(), &host.receiver));
    // The order is the provider's, not the header's: the description is last although it stands
    // third in the file. 'Pad:Warm' yields only Warm, Usage is joined to Description with a line
    // break, and the 'Pad' under Category adds no line.
    const std::vector<std::string> expected = {"preset Warm Pad",
                                               "feature Factory",
                                               "creator Ann O'Neil",
                                               "feature Warm",
                                               "feature Poly",
                                               "plugin clap com.ostrel.Quenta3",
                                               "feature instrument",
                                               "description Soft\nHold chords"};
    EXPECT_EQ(host.log.lines, expected);
    host.log.lines.clear();
    // The path is the readable file from above, so only the location kind can cause this refusal.
    EXPECT_FALSE(p->get_metadata(p, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, file.c_str(), &host.receiver));
    EXPECT_FALSE(p->get_metadata(p, CLAP_PRESET_DISCOVERY_LOCATION_FILE,
                                 (fs::path(temp.path()) / "missing.vqp").c_str(), &host.receiver));
    EXPECT_TRUE(host.log.lines.empty()) << "no preset begun for what could not be read";
    p->destroy(p);
}

TEST_F(PresetDiscoveryTest, EveryFactoryPresetIsOfferedWithItsAuthorBankAndCategory)
{
    const fs::path bank = fs::path(Q3_SOURCE_DIR) / "Projects/Quenta3/Presets/Factory";
    const clap_preset_discovery_provider* p = provider();
    ASSERT_TRUE(p->init(p));
    int presets = 0;
    // Each entry of the folder must yield metadata, so a stray file that isn't a preset fails the
    // test.
    for (const fs::directory_entry& file : fs::directory_iterator(bank))
    {
        // Without this, a line left by the previous preset could satisfy the searches below.
        host.log.lines.clear();
        ASSERT_TRUE(p->get_metadata(p, CLAP_PRESET_DISCOVERY_LOCATION_FILE, file.path().c_str(), &host.receiver));
        const std::vector<std::string>& lines = host.log.lines;
        // Five is the number of lines checked below: name, bank, author, category and description.
        // Stopping here also keeps front() and back() off an empty vector.
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(lines.front(), "preset " + file.path().stem().string());
        auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
        EXPECT_TRUE(has("feature Factory")) << file.path();
        EXPECT_TRUE(has("creator Quenta3 Sound Team")) << file.path();
        // the category's tag, the name after the group's ("Bell:Metallic" gives Metallic)
        std::ifstream in(file.path());
        std::string line;
        // Stops on the key's line; the getline after the loop then reads its value.
        while (std::getline(in, line) && line != "Categories:")
            ;
        std::getline(in, line);
        const size_t colon = line.find(':');
        ASSERT_NE(colon, std::string::npos) << file.path();
        // For 'Bell:Metallic' with its quotes the colon is at 5 and the closing quote at 14, so 14
        // - 5 - 1 = 8 characters from 6 on are taken. A comma ends the tag too, so only the first
        // category is checked.
        EXPECT_TRUE(has("feature " + line.substr(colon + 1, line.find_first_of(",'", colon) - colon - 1)))
            << file.path() << ": " << line;
        EXPECT_EQ(lines.back().rfind("description ", 0), 0u) << file.path();
        ++presets;
    }
    // Without a minimum, an empty folder would pass with nothing checked.
    EXPECT_GE(presets, 32);
    p->destroy(p);
}
