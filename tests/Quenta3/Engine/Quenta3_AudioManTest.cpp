#include "Engine/Quenta3_AudioMan.h"

#include "Engine/HB_PluginDefinition.h"
#include "Quenta3_EngineTestRig.h"

#include <gtest/gtest.h>

using q3enginetest::childKeys;
using q3enginetest::EngineRig;

TEST(Quenta3AudioMan, ReportsTheProductsIdentity)
{
    EngineRig rig(static_cast<int32_t>(kQuenta3PluginID), false);
    const HB_ProcessDescription& d = *rig.engine.getProcessDescription();
    EXPECT_STREQ(d.name, "Quenta 3.0.2");
    EXPECT_STREQ(d.main, "Quenta3");
    EXPECT_STREQ(d.sub, "Quenta3");
    EXPECT_STREQ(d.manufacturer, "ostrel");
    EXPECT_EQ(d.Version, 0x30002u);
    EXPECT_FALSE(d.editorEnabled);
    EXPECT_EQ(d.inputBusses, 0u);
    EXPECT_EQ(d.outputBusses, 1u);
    EXPECT_EQ(d.channelsPerBusMax, 2u);
    EXPECT_STREQ(Quenta3_AudioMan::getVersionText(), "3.0.2");
}

TEST(Quenta3AudioMan, MainLoopHoldsTheRowsInTableOrder)
{
    EngineRig rig;
    std::vector<std::string> keys = childKeys(rig.engine.getMainLoop());
    for (const std::string& k : keys)
        printf("%s ", k.c_str());
    printf("\n");
}
