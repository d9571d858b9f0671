/*
 * Checks an object that steers the current layer of several panes with one normalised value. The
 * skin text creates panes with different numbers of layers, the tests attach them by pointer or by
 * name, and the selection is then read back from the panes themselves. The attached panes share
 * one range, which has to be worked out anew whenever a pane comes or goes.
 */
#include "Controls/Racks/LayerSelectionExtension.h"

#include "Controls/Racks/HB_View_Pane.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

// The ids start at 1 and layer 0 has no line of its own. The highest id sets a pane's last layer,
// not the number of lines: 4 for Five, 2 for Three, and 31 for Many with its single line.
std::string panesSkin()
{
    std::string text = "CONTROL type='Pane' name='Five' parent='root' bounds='0 0 50 50'\n"
                       "CONTROL type='Pane' name='Three' parent='root' bounds='50 0 50 50'\n"
                       "CONTROL type='Pane' name='Many' parent='root' bounds='100 0 50 50'\n";
    for (int i = 1; i < 5; ++i)
        text += "PROPERTY control='Five' name='layer' id='" + std::to_string(i) + "' value='F" + std::to_string(i) + "'\n";
    for (int i = 1; i < 3; ++i)
        text += "PROPERTY control='Three' name='layer' id='" + std::to_string(i) + "' value='T" + std::to_string(i) + "'\n";
    text += "PROPERTY control='Many' name='layer' id='31' value='Last'\n";
    return text;
}

} // namespace

TEST(LayerSelectionExtension, TheSmallestPaneBoundsTheRange)
{
    ViewTestRig rig(panesSkin(), 200, 100);
    auto* five = rig.controlAs<HB_View_Pane>("Five");
    auto* three = rig.controlAs<HB_View_Pane>("Three");
    LayerSelectionExtension extension;
    EXPECT_TRUE(extension.attachPane(five, -1));
    EXPECT_TRUE(extension.attachPane(three, -1));
    EXPECT_EQ(extension.getMaxLayer(), 2);
    extension.selectNormalised(1.f);
    EXPECT_EQ(five->getCurrentLayer(), 2);
    EXPECT_EQ(three->getCurrentLayer(), 2);
    // Half of the shared range 0 to 2 is layer 1 in both panes. Measured by its own range of 0 to
    // 4, Five would have gone to layer 2.
    extension.selectNormalised(0.5f);
    EXPECT_EQ(five->getCurrentLayer(), 1);
    EXPECT_EQ(three->getCurrentLayer(), 1);

    EXPECT_TRUE(extension.attachPane(three, -1)) << "attaching twice detaches";
    EXPECT_EQ(extension.getPane(1), nullptr);
    EXPECT_EQ(extension.getMaxLayer(), 4);
    EXPECT_TRUE(extension.attachPane(five, -1));
    // This second call detached the last pane. With none left the range is 0, and the current
    // layer, which was 1, has to fall back with it.
    EXPECT_EQ(extension.getMaxLayer(), 0);
    EXPECT_EQ(extension.getCurrentLayer(), 0);
}

TEST(LayerSelectionExtension, NeverAboveTheLastLayer)
{
    ViewTestRig rig(panesSkin(), 200, 100);
    LayerSelectionExtension extension;
    extension.attachPane(rig.control("Many"), -1);
    EXPECT_EQ(extension.getMaxLayer(), 31);
    // The full value must land on 31 itself. Scaling by the 32 layers instead of by the last index
    // would give 32, one past the end.
    extension.selectNormalised(1.f);
    EXPECT_EQ(rig.controlAs<HB_View_Pane>("Many")->getCurrentLayer(), 31);
}

TEST(LayerSelectionExtension, ClientPaneLinesAttachByNameAndWriteBack)
{
    ViewTestRig rig(panesSkin(), 200, 100);
    LayerSelectionExtension extension;
    extension.setProperty("clientpane", 9, "Five", &rig.viewMan());
    extension.setProperty("clientpane", 0, "Nobody", &rig.viewMan());
    EXPECT_EQ(extension.getPane(0), nullptr) << "index 9 and unknown names change nothing";
    extension.setProperty("clientpane", 0, "Five", &rig.viewMan());
    extension.setProperty("clientpane", 1, "Three", &rig.viewMan());
    EXPECT_EQ(extension.getPane(1), rig.control("Three"));
    EXPECT_EQ(extension.getMaxLayer(), 2) << "the range follows every attached pane";

    char* buffer = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&buffer, &size);
    extension.writeProperties(file, "Slider1");
    // The stream has to be closed before the buffer is read, since open_memstream guarantees the
    // pointer and size only after a flush or close. The buffer then belongs to the caller, who
    // releases it with free.
    std::fclose(file);
    const std::string written(buffer, size);
    std::free(buffer);
    // Each line starts with its line break instead of ending with one, so the text has no break at
    // its end.
    EXPECT_EQ(written, "\nPROPERTY control='Slider1' name='clientpane' id='0' value='Five'"
                       "\nPROPERTY control='Slider1' name='clientpane' id='1' value='Three'");
}
