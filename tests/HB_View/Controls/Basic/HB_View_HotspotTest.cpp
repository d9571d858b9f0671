/*
 * Clicks one of two hotspots on a panel and checks the HTML page that the click writes to the log.
 * The page describes both hotspots, in the order they stand in the skin, with a style, a link and
 * a tip block for each. pageLines cuts the page out of the captured log, and the test compares it
 * line by line.
 */
#include "Controls/Basic/HB_View_Hotspot.h"

#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The page's lines, without the log's own lines around them.
std::vector<std::string> pageLines(const LogCapture& log)
{
    std::vector<std::string> page;
    bool started = false;
    for (const std::string& line : log.lines())
    {
        // The flag is set before the line is stored, so the line with the marker is kept as the
        // page's first. Whatever is logged after it is kept as well.
        if (line.find("<HTML>") != std::string::npos) started = true;
        if (started) page.push_back(line);
    }
    return page;
}

TEST(Hotspot, ClickWritesTheImageMapOfEveryHotSpotInOrder)
{
    ViewTestRig rig("CONTROL type='Pane' name='Panel' parent='root' bounds='0 0 400 300'\n"
                    "CONTROL type='Hotspot' name='First' parent='Panel' bounds='10 20 24 24'\n"
                    "CONTROL type='Hotspot' name='Second' parent='Panel' bounds='110 20 24 24'\n",
                    400, 300);
    // The capture has to be in place before the click, because the page is written during it.
    LogCapture log;
    // Clicking the second hotspot shows that the order doesn't depend on which one is clicked,
    // while the background picture takes the clicked one's name.
    rig.click("Second");
    const std::vector<std::string> page = pageLines(log);
    const std::vector<std::string> expected = {
        "<HTML><HEAD></HEAD><BODY>",
        "<style type=\"text/css\">",
        "DIV.image_map {display:block; width:400px; height:300px; background:url(Second.jpg); position:relative; "
        "margin:2px auto 2px auto;}",
        "a.HotSpot { display:block;width: 24px; height: 24px; background:url(HotSpot.png); padding-top:2px; "
        "overflow:visible; }",
        "#hotspot_First { display:block; left: 10px; top: 20px; width: 24px; height: 24px; padding-top:2px; "
        "overflow:hidden; position:absolute;}",
        "#hotspot_Second { display:block; left: 110px; top: 20px; width: 24px; height: 24px; padding-top:2px; "
        "overflow:hidden; position:absolute;}",
        "</style>",
        "<DIV class=\"image_map\">",
        "\t<DIV id=\"hotspot_First\"><a class=\"HotSpot\" rel=\"{content:'tipContainer_First',position:-1}\"></a></DIV>",
        "\t<DIV id=\"hotspot_Second\"><a class=\"HotSpot\" rel=\"{content:'tipContainer_Second',position:-1}\"></a></DIV>",
        "</DIV>",
        "\t<DIV id=\"tipContainer_First\" class=\"tipContainer\">",
        "\t\t<H3>First</H3>",
        "\t\tsome text about First",
        "\t</DIV>",
        "\t<DIV id=\"tipContainer_Second\" class=\"tipContainer\">",
        "\t\t<H3>Second</H3>",
        "\t\tsome text about Second",
        "\t</DIV>",
    };
    // Guards the indexing below. Extra lines after the expected ones are allowed, and a line need
    // only contain its expected text, so anything the log adds around it does no harm.
    ASSERT_GE(page.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NE(page[i].find(expected[i]), std::string::npos) << page[i];
}

} // namespace
