// A loaded sound set is checked against the product before it is installed: its product, the
// product version it needs and its sub products, each refusal logged with the set's title.

#include "Exchange/HB_ArchiveReceiver.h"

#include "Archives/HB_FileArchive.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

TEST(HB_ArchiveReceiver, SoundSetsAreCheckedAgainstTheProductAndItsVersion)
{
    struct Case
    {
        const char* what;
        const char* product; // the plug-in's component name; its sub name is "Quenta3"
        std::string config;  // "config.json" without its braces
        bool compatible;
        const char* logged;
    } cases[] = {
        {"listed sub product", "Quenta3", R"("main_product": "Quenta3", "sub_product": ["Other", "Quenta3"])", true, ""},
        {"other sub products", "Quenta3", R"("main_product": "Quenta3", "sub_product": ["Other", "More"])", false,
         "ERROR: subproduct Quenta3 not compatible with soundset 'Warm Pads' subproducts 'Other, More'"},
        {"no product", "Quenta3", R"("sub_product": ["Quenta3"])", false,
         "ERROR: soundset 'Warm Pads' hasn't required key 'main_product'"},
        {"another product", "Quenta3", R"("main_product": "Tessa", "sub_product": ["Quenta3"])", false,
         "ERROR: soundset 'Warm Pads' product Tessa not compatible with product Quenta3"},
        {"newer version needed", "Quenta3",
         R"("main_product": "Quenta3", "sub_product": ["Quenta3"], "min_product_version": "1.3.0")", false,
         "ERROR: product version 66048 is smaller than required value 66304 in soundset 'Warm Pads' key "
         "'min_product_version'"},
        {"this version suffices", "Quenta3",
         R"("main_product": "Quenta3", "sub_product": ["Quenta3"], "min_product_version": "1.2.0")", true, ""},
        {"no sub products", "Quenta3", R"("main_product": "Quenta3")", false,
         "ERROR: soundset 'Warm Pads' hasn't required key 'sub_product'"},
        {"edition set", "QuentaVX", R"("main_product": "Quenta2", "sub_product": ["Quenta2"])", true,
         "NOTE: found QuentaVX compatible soundset"},
        {"edition set for more", "QuentaVX", R"("main_product": "Quenta2", "sub_product": ["Quenta2", "Quenta3"])",
         false, "ERROR: can only install Quenta2 only soundsets in QuentaVX. Soundset 'Warm Pads' has subproduts "
                "'Quenta2, Quenta3'"},
        {"edition the other way", "Quenta2", R"("main_product": "QuentaVX", "sub_product": ["Quenta2"])", false,
         "ERROR: soundset 'Warm Pads' product QuentaVX not compatible with product Quenta2"},
    };
    for (const Case& c : cases)
    {
        TempFolder folder;
        const std::filesystem::path set = std::filesystem::path(folder.path()) / "Warm";
        std::filesystem::create_directories(set);
        std::ofstream(set / "config.json")
            << R"({"type": "ostrel-soundset", "title": "Warm Pads", )" << c.config << "}";
        auto reader = HB_FileArchive::createReader(set);
        ASSERT_TRUE(reader && reader->load(set)) << c.what;
        HB_ProcessDescription description{};
        std::strcpy(description.main, c.product);
        std::strcpy(description.sub, "Quenta3");
        description.Version = 0x010200; // 1.2.0
        const std::string title = HB_ArchiveReceiver::titleOf(*reader);
        EXPECT_EQ(title, "Warm Pads") << c.what;
        LogCapture log;
        EXPECT_EQ(HB_ArchiveReceiver::isSoundsetCompatible(*reader, description, title), c.compatible) << c.what;
        if (*c.logged) { EXPECT_TRUE(log.contains(c.logged)) << c.what << "\n" << log.text(); }
        else { EXPECT_EQ(log.text().find("ERROR"), std::string::npos) << c.what << "\n" << log.text(); }
    }

    // without a title the set is named after its folder
    TempFolder folder;
    const std::filesystem::path set = std::filesystem::path(folder.path()) / "Dusk Keys";
    std::filesystem::create_directories(set);
    std::ofstream(set / "config.json") << R"({"type": "ostrel-soundset", "main_product": "Quenta3"})";
    auto reader = HB_FileArchive::createReader(set);
    ASSERT_TRUE(reader && reader->load(set));
    EXPECT_EQ(HB_ArchiveReceiver::titleOf(*reader), "Dusk Keys");
}
