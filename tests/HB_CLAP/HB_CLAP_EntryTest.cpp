// The bundle's entry through the C ABI: factory ids and look-alikes, the descriptor, refusals of
// foreign ids and incompatible hosts, the wrapper records and the state converters.

#include "HB_CLAP_Entry.h"
#include "ClapTestHost.h"
#include "Engine/Instances/HB_PluginClassIds.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Each test runs between one init and one deinit of the global entry. A rig declared in a test
// body is destroyed before TearDown calls deinit.
struct EntryTest : ::testing::Test
{
    // The refusal line expected from create_plugin ends with this path, so the two strings must
    // change together.
    void SetUp() override { ASSERT_TRUE(clap_entry.init("/tmp/Quenta3.clap")); }
    void TearDown() override { clap_entry.deinit(); }
    // The entry hands out untyped pointers, so the caller must name the struct that belongs to the
    // id.
    template <class T> const T* factory(const char* id)
    {
        return static_cast<const T*>(clap_entry.get_factory(id));
    }
};

// GoogleTest allows one stderr capture at a time, so f must not start another.
std::string stderrOf(const std::function<void()>& f)
{
    ::testing::internal::CaptureStderr();
    f();
    return ::testing::internal::GetCapturedStderr();
}

} // namespace

TEST_F(EntryTest, AnswersItsSevenFactoryIdsAndRefusesLookAlikes)
{
    const char* ids[] = {"clap.plugin-factory",
                         "clap.plugin-state-converter-factory/1",
                         "clap.plugin-factory-info-as-vst3/0",
                         "clap.plugin-info-as-vst3/0",
                         "clap.plugin-factory-info-as-auv2.draft0",
                         "clap.preset-discovery-factory/2",
                         "clap.preset-discovery-factory/draft-2"};
    for (const char* id : ids)
        EXPECT_NE(clap_entry.get_factory(id), nullptr) << id;
    // The draft id is an alias: both spellings must give the very same factory object.
    EXPECT_EQ(clap_entry.get_factory("clap.preset-discovery-factory/2"),
              clap_entry.get_factory("clap.preset-discovery-factory/draft-2"));
    // A trailing space, a missing last letter and a change of case each fail, so an id must match
    // exactly and in full, not by prefix. The last one is an extension id, which the entry does
    // not serve as a factory.
    for (const char* id :
         {"clap.plugin-factory ", "clap.plugin-factor", "CLAP.PLUGIN-FACTORY", "", "clap.params"})
        EXPECT_EQ(clap_entry.get_factory(id), nullptr) << id;
    EXPECT_EQ(clap_entry.get_factory(nullptr), nullptr);
    // The same 1.2.6 stands on the plug-in's side of the incompatible host message, so a move to
    // other CLAP headers touches both tests.
    EXPECT_EQ(clap_entry.clap_version.major, 1u);
    EXPECT_EQ(clap_entry.clap_version.minor, 2u);
    EXPECT_EQ(clap_entry.clap_version.revision, 6u);
}

TEST_F(EntryTest, DescribesTheProduct)
{
    const auto* f = factory<clap_plugin_factory>(CLAP_PLUGIN_FACTORY_ID);
    ASSERT_EQ(f->get_plugin_count(f), 1u);
    const clap_plugin_descriptor* d = f->get_plugin_descriptor(f, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->id, "com.ostrel.Quenta3");
    EXPECT_STREQ(d->name, "Quenta3");
    EXPECT_STREQ(d->vendor, "ostrel");
    EXPECT_STREQ(d->version, "3.0.2");
    EXPECT_STREQ(d->description, "We finally did it");
    EXPECT_STREQ(d->manual_url, "");
    EXPECT_EQ(d->clap_version.revision, 6u);
    std::vector<std::string> features;
    // The feature list has no count; a null pointer ends it. The comparison below also checks the
    // order.
    for (const char* const* w = d->features; *w; ++w)
        features.emplace_back(*w);
    EXPECT_EQ(features,
              (std::vector<std::string>{"instrument", "synthesizer", "analogue", "wireless", "modular"}));
    EXPECT_EQ(f->get_plugin_descriptor(f, 1), nullptr);
}

TEST_F(EntryTest, CreatePluginRefusesForeignIdsSilentlyAndUnknownOnesWithALine)
{
    claptest::PluginRig rig(clap_entry);
    const clap_plugin* made = nullptr;
    // silently: nothing on the standard error stream and no log line, which the tests' quiet
    // setting would keep off that stream
    LogCapture log;
    EXPECT_EQ(
        stderrOf([&]
                 { made = rig.factory->create_plugin(rig.factory, &rig.host.host, "com.other.Quenta3"); }),
        "");
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(made, nullptr);
    // This id keeps the product's prefix and lacks only the final 3. It is refused like the
    // foreign one, but with a line on stderr.
    const std::string line = stderrOf(
        [&] { made = rig.factory->create_plugin(rig.factory, &rig.host.host, "com.ostrel.Quenta"); });
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(line, "com.ostrel.Quenta not found within /tmp/Quenta3.clap\n");
    EXPECT_EQ(rig.factory->create_plugin(rig.factory, &rig.host.host, nullptr), nullptr);
    EXPECT_EQ(rig.factory->create_plugin(rig.factory, nullptr, "com.ostrel.Quenta3"), nullptr);
}

TEST_F(EntryTest, AHostOfVersionZeroGetsNothing)
{
    claptest::PluginRig rig(clap_entry);
    // CLAP treats a major version of 0 as incompatible. The version has to be set before
    // create_plugin, which compares it and quotes it in the message.
    rig.host.host.clap_version = {0, 9, 1};
    const clap_plugin* made = nullptr;
    const std::string line = stderrOf(
        [&] { made = rig.factory->create_plugin(rig.factory, &rig.host.host, "com.ostrel.Quenta3"); });
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(line,
              "com.ostrel.Quenta3 is incompatible with q3test due to incompatible versions: plugin:1.2.6 vs "
              "host:0.9.1\n");
}

TEST_F(EntryTest, WrapperRecordsCarryTheVst3IdentifierAndAudioUnitCodes)
{
    const auto* vst3 = factory<clap_plugin_factory_as_vst3>("clap.plugin-factory-info-as-vst3/0");
    EXPECT_STREQ(vst3->vendor, "ostrel");
    const clap_plugin_info_as_vst3* info = vst3->get_vst3_info(vst3, 0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->features, nullptr);
    // The expected bytes come from the class id code itself, so the comparison checks that the
    // record and the id agree. The check of byte 12 pins the layout: the variant code is the
    // fourth word, and its top byte 0x51, 'Q', comes first.
    HB_ClassId id;
    makePluginClassId(id, 0x51334D44);
    uint8_t expected[16];
    id.toBytes(expected);
    EXPECT_EQ(std::memcmp(*info->componentId, expected, 16), 0);
    EXPECT_EQ((*info->componentId)[12], 'Q');
    EXPECT_EQ(vst3->get_vst3_info(vst3, 1), nullptr);

    const auto* au = factory<clap_plugin_factory_as_auv2>("clap.plugin-factory-info-as-auv2.draft0");
    EXPECT_STREQ(au->manufacturer_code, "QVfX");
    EXPECT_STREQ(au->manufacturer_name, "ostrel");
    clap_plugin_info_as_auv2 a{};
    ASSERT_TRUE(au->get_auv2_info(au, 0, &a));
    EXPECT_STREQ(a.au_type, "aumu");
    EXPECT_STREQ(a.au_subt, "Q3MD");
    // The markers show that a refused index leaves the caller's struct as it was.
    clap_plugin_info_as_auv2 untouched{{'x', 0}, {'y', 0}};
    EXPECT_FALSE(au->get_auv2_info(au, 1, &untouched));
    EXPECT_EQ(untouched.au_type[0], 'x');

    const auto* asVst3 = factory<clap_plugin_as_vst3>("clap.plugin-info-as-vst3/0");
    EXPECT_EQ(asVst3->getNumMIDIChannels(nullptr, 0), 0u);
    EXPECT_EQ(asVst3->supportedNoteExpressions(nullptr), 0u);
    claptest::PluginRig rig(clap_entry);
    ASSERT_TRUE(rig.create());
    EXPECT_EQ(asVst3->getNumMIDIChannels(rig.plugin, 0), 16u);
    EXPECT_EQ(asVst3->getNumMIDIChannels(rig.plugin, 1), 0u);
    // 0x7F sets the seven low bits, one for each CLAP note expression.
    EXPECT_EQ(asVst3->supportedNoteExpressions(rig.plugin), 0x7Fu);
}

TEST(PluginClassIds, VariantsDifferInTheFourthWordAndCompatibleIdsPadTheName)
{
    HB_ClassId a, b;
    makePluginClassId(a, 0x51334D44);
    makePluginClassId(b, 0x51334D45);
    EXPECT_EQ(a.words[0], b.words[0]);
    EXPECT_EQ(a.words[2], b.words[2]);
    EXPECT_NE(a.words[3], b.words[3]);
    // 32 hex digits, four hyphens and two braces make 38.
    EXPECT_EQ(a.toRegistryString().size(), 38u);

    HB_ClassId c;
    makeCompatibleClassId(c, 0x51334D44, "Ab", false);
    EXPECT_EQ(c.words[0], 0x56535451u); // "VST" then the code's first byte
    EXPECT_EQ(c.words[1], 0x334D4441u); // the code's rest, then 'A'
    EXPECT_EQ(c.words[2], 0x62000000u); // 'b', then zeros past the name
    EXPECT_EQ(c.words[3], 0u);
    makeCompatibleClassId(c, 0x51334D44, "ABCDEFGHIJKL", true);
    EXPECT_EQ(c.words[0], 0x56534551u);
    EXPECT_EQ(c.words[3], 0x46474849u); // the ninth byte is the last
}
