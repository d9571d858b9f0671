// The built plug-in files export exactly the names their version scripts give: a host or a caller
// outside the bundle finds each of them, and nothing of the libraries inside shows.
#include "DynamicExports.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(PluginExports, EachPluginFileExportsExactlyItsVersionScriptsNames)
{
    const struct
    {
        const char* what;
        std::string file;
        std::string script;
    } cases[] = {
#ifdef Q3_PRODUCT_CLAP
        {"CLAP", Q3_PRODUCT_CLAP, Q3_SOURCE_DIR "/HB_CLAP/Quenta3_clap.map"},
#endif
#ifdef Q3_PRODUCT_VST3_SO
        {"VST3", Q3_PRODUCT_VST3_SO, Q3_SOURCE_DIR "/HB_VST3/Quenta3_vst3.map"},
#endif
    };
    if (std::size(cases) == 0) GTEST_SKIP() << "no plug-in is built";
    for (const auto& c : cases)
    {
        const std::set<std::string> named = dynamicexports::scriptNames(c.script);
        ASSERT_FALSE(named.empty()) << c.what << ": " << c.script;
        const std::optional<std::set<std::string>> exported = dynamicexports::definedExports(c.file);
        ASSERT_TRUE(exported) << c.what << ": " << c.file << " is no readable ELF file";
        for (const std::string& name : named)
            EXPECT_TRUE(exported->count(name)) << c.what << " does not export " << name;
        for (const std::string& name : *exported)
            EXPECT_TRUE(named.count(name))
                << c.what << " exports " << name << ", which its script does not name";
    }
}

} // namespace
