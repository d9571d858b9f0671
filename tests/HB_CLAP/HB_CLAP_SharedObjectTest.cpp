// The built bundle loaded as a host loads it: dlopen with every symbol bound at once (no undefined
// symbol may remain), clap_entry the only export the host needs, an instance that plays.

#include "ClapTestHost.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#ifdef Q3_CLAP_PATH
TEST(ClapSharedObject, LoadsDescribesItselfAndRenders)
{
    void* bundle = dlopen(Q3_CLAP_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(bundle, nullptr) << dlerror();
    const auto* entry = static_cast<const clap_plugin_entry*>(dlsym(bundle, "clap_entry"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(dlsym(bundle, "HB_CLAP_getDescriptor"), nullptr); // everything else stays inside
    ASSERT_TRUE(entry->init(Q3_CLAP_PATH));
    {
        claptest::PluginRig rig(*entry);
        ASSERT_NE(rig.factory, nullptr);
        EXPECT_STREQ(rig.factory->get_plugin_descriptor(rig.factory, 0)->id, "com.ostrel.Quenta3");
        rig.plugin = rig.factory->create_plugin(rig.factory, &rig.host.host, "com.ostrel.Quenta3");
        ASSERT_NE(rig.plugin, nullptr);
        ASSERT_TRUE(rig.plugin->init(rig.plugin));
        ASSERT_TRUE(rig.activate(48000.0, 512));
        claptest::InputEvents in;
        in.noteOn(0, 60);
        const std::vector<float> out = rig.play(48000 / 4, 256, in);
        for (float s : out)
            ASSERT_TRUE(std::isfinite(s));
        const std::vector<char> saved = rig.save();
        EXPECT_EQ(std::string(saved.begin(), saved.begin() + 16), "#pgm=initialize\n");
    }
    entry->deinit();
    dlclose(bundle);
}
#endif
