// The state converters: their list and descriptors, pass-through conversion of streams of any
// length through streams that take little at a time, and identity of parameter values.

#include "ClapTestHost.h"
#include "Engine/Instances/HB_PluginClassIds.h"
#include "HB_CLAP_Entry.h"

#include <gtest/gtest.h>

namespace
{

struct ConverterTest : ::testing::Test
{
    // get_factory comes after init, and the factory is used only until TearDown closes the entry.
    void SetUp() override
    {
        ASSERT_TRUE(clap_entry.init("Quenta3.clap"));
        factory = static_cast<const clap_plugin_state_converter_factory*>(
            clap_entry.get_factory("clap.plugin-state-converter-factory/1"));
        ASSERT_NE(factory, nullptr);
    }
    void TearDown() override { clap_entry.deinit(); }
    const clap_plugin_state_converter_factory* factory = nullptr;
};

} // namespace

TEST_F(ConverterTest, TwoConvertersForTheProduct)
{
    ASSERT_EQ(factory->count(factory), 2u);
    const auto* vst2 = factory->get_descriptor(factory, 0);
    const auto* vst3 = factory->get_descriptor(factory, 1);
    // Index 2 is one past the last converter and must give null.
    EXPECT_EQ(factory->get_descriptor(factory, 2), nullptr);
    EXPECT_STREQ(vst2->src_plugin_id.abi, "vst2");
    EXPECT_STREQ(vst2->src_plugin_id.id, "1362316612"); // 'Q3MD' as a signed decimal
    EXPECT_STREQ(vst2->id, "com.ostrel.converter.Quenta3.vst2->clap");
    EXPECT_STREQ(vst3->id, "com.ostrel.converter.Quenta3.vst3->clap");
    EXPECT_STREQ(vst3->src_plugin_id.abi, "vst3");
    HB_ClassId id;
    // The same number as the vst2 id above, in hex: 0x51334D44 is 1362316612. The vst3 id is the
    // class id made from it, in registry form.
    makePluginClassId(id, 0x51334D44);
    EXPECT_EQ(vst3->src_plugin_id.id, id.toRegistryString());
    EXPECT_STREQ(vst3->dst_plugin_id.abi, "clap");
    EXPECT_STREQ(vst3->dst_plugin_id.id, "com.ostrel.Quenta3");
    EXPECT_STREQ(vst3->name, "Quenta3 Converter");
    EXPECT_STREQ(vst3->vendor, "ostrel");
    EXPECT_STREQ(vst3->version, "3.0.2");
    EXPECT_STREQ(vst3->description, "Official Converter");
    EXPECT_EQ(vst3->clap_version.revision, 6u);
    // Asking twice must give the same object, and an id that is not in the list gives null.
    EXPECT_EQ(factory->create(factory, vst3->id), factory->create(factory, vst3->id));
    EXPECT_EQ(factory->create(factory, "com.ostrel.converter.Quenta3.vst4->clap"), nullptr);
}

TEST_F(ConverterTest, StatesPassThroughUnchanged)
{
    clap_plugin_state_converter* c = factory->create(factory, "com.ostrel.converter.Quenta3.vst3->clap");
    ASSERT_NE(c, nullptr);
    std::vector<char> source(40000);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<char>(i * 7);
    claptest::InStream in(source);
    claptest::OutStream out;
    // Forces short writes: a block of 16384 bytes needs at least 17 of them, so the converter must
    // keep offering the rest.
    out.maxPerWrite = 1000;
    // A marker: a conversion that succeeds must leave the error buffer alone.
    char error[16] = {'u'};
    ASSERT_TRUE(c->convert_state(c, &in.stream, &out.stream, error, sizeof(error)));
    EXPECT_EQ(out.bytes, source);
    // 40000 bytes are two full blocks of 16384 and a rest of 7232; the final 0 is the read that
    // finds the end.
    EXPECT_EQ(in.readSizes, (std::vector<uint64_t>{16384, 16384, 7232, 0}));
    EXPECT_EQ(error[0], 'u');

    // An empty state is a success, and the error buffer may be null with length 0.
    claptest::InStream empty(std::vector<char>{});
    claptest::OutStream nothing;
    EXPECT_TRUE(c->convert_state(c, &empty.stream, &nothing.stream, nullptr, 0));
    EXPECT_TRUE(nothing.bytes.empty());

    claptest::InStream failing(source);
    // The first read starts at 0 and passes; the second starts at 16384 and fails. The conversion
    // then reports failure, but the block already written stays in the output.
    failing.failAt = 16384;
    claptest::OutStream partial;
    EXPECT_FALSE(c->convert_state(c, &failing.stream, &partial.stream, nullptr, 0));
    EXPECT_EQ(partial.bytes.size(), 16384u);

    clap_id to = 0;
    double value = 0.0;
    // The id and the value must come out as they went in, since both formats share the parameter
    // numbering.
    EXPECT_TRUE(c->convert_plain_value(c, 17, 0.25, &to, &value));
    EXPECT_EQ(to, 17u);
    EXPECT_EQ(value, 0.25);
    EXPECT_TRUE(c->convert_normalized_value(c, 3, 0.5, &to, &value));
    EXPECT_EQ(to, 3u);
    c->destroy(c); // the converter stays with the list
    // Getting the same pointer after destroy shows that the call did not remove the converter from
    // the factory.
    EXPECT_EQ(factory->create(factory, "com.ostrel.converter.Quenta3.vst3->clap"), c);
}
