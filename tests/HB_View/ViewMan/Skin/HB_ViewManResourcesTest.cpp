/*
 * Tests the named lookups a skin relies on: control types, graphic paths, the graphic menu and the
 * commands tied to a product. There is no shared fixture. A test that needs a view manager builds
 * its own, registers or adds items through the public calls, and then reads back what the lookup
 * or the menu gives.
 */
#include "ViewMan/Core/HB_ViewMan.h"

#include "Core/Objects/HB_Commands.h"
#include "Drawing/HB_MultiFrameGraphic.h"
#include "Scripts/HB_View_ControlsRegistrar.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Skin/HB_GraphicPaths.h"

#include <gtest/gtest.h>

using viewcoretest::TableBridge;
using viewcoretest::TestControl;

namespace
{

HB_ViewControl* makeResourcesPanel(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new TestControl(viewMan, *bounds);
}

const HB_ControlTypeInfo kResourcesPanel{"ResPanel", 48.f, 52.f, 0x1100, makeResourcesPanel};

TEST(HB_ViewManResources, ControlsAreCreatedByRegisteredTypeName)
{
    TableBridge bridge;
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    viewMan.getRegistry()->registerControlType(kResourcesPanel, 0, 0);
    LogCapture log;
    EXPECT_EQ(viewMan.createControl("NoSuchType", nullptr), nullptr);
    EXPECT_TRUE(log.contains("WARNING:  NO SUCH CONTROL TYPE INFO KNOWN: NoSuchType"));
    // The maker dereferences its bounds, so createControl must first replace the null with a
    // rectangle: the origin plus the registered size, here 0, 0, 48, 52. The control is owned here
    // and, being declared after viewMan, is destroyed before it.
    std::unique_ptr<HB_ViewControl> standard(viewMan.createControl("ResPanel", nullptr));
    ASSERT_NE(standard, nullptr);
    const HB_Rect& b = standard->getBounds();
    EXPECT_EQ((std::array<float, 4>{b.x, b.y, b.w, b.h}), (std::array<float, 4>{0.f, 0.f, 48.f, 52.f}));
    const HB_Rect given{5.f, 6.f, 7.f, 8.f};
    std::unique_ptr<HB_ViewControl> placed(viewMan.createControl("ResPanel", &given));
    EXPECT_FLOAT_EQ(placed->getBounds().w, 7.f);
}

TEST(HB_ViewManResources, GraphicPathsAreFoundByExactNames)
{
    // Case counts: 'Panes' gives 3 but 'panes' gives 0, as do an empty and a null name. Indices
    // run from 0 to kCount - 1 = 17, so 18 has no name.
    const struct
    {
        const char* name;
        int index;
    } cases[] = {{"Panels", 3},    {"panes", 0}, {"Panes", 3}, {"ModMatrix", 14},
                 {"Textures", 17}, {"", 0},      {nullptr, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(HB_GraphicPaths::find(c.name), c.index) << (c.name ? c.name : "null");
    EXPECT_STREQ(HB_GraphicPaths::getName(18), "no path");
    EXPECT_STREQ(HB_GraphicPaths::getName(13), "Routing");
    EXPECT_EQ(HB_GraphicPaths::kCount, 18);
}

TEST(HB_ViewManResources, TheGraphicMenuGroupsByPath)
{
    for (bool withIcons : {false, true})
    {
        HB_ViewMan viewMan;
        const char* names[] = {"beta", "Alpha", "gamma"};
        for (const char* name : names)
        {
            auto* g = new HB_MultiFrameGraphic(&viewMan, 0);
            g->setName(name);
            if (withIcons && std::string(name) == "gamma") g->setPathIndex(5);
            viewMan.addGraphic(g);
        }
        viewMan.getMainMenu(nullptr, {}, 0);
        viewMan.addGraphicMenu(0, 12);
        std::vector<std::string> titles;
        // Entries are numbered from 1, so the loop includes the count itself. The graphics went in
        // as beta, Alpha, gamma, so the expected order also shows the sorting.
        for (int32_t n = 1; n <= viewMan.getNativeMenuCount(); ++n)
            titles.emplace_back(viewMan.getNativeMenuEntry(n)->title);
        const std::vector<std::string> expected =
            withIcons ? std::vector<std::string>{"Icons", "Alpha", "beta", "gamma"}
                      : std::vector<std::string>{"Alpha", "beta", "gamma"}; // path 0 only: no submenu
        EXPECT_EQ(titles, expected);
        viewMan.releaseMenu();
    }
}

TEST(HB_ViewManResources, ObjectCommandsBelongToTheProduct)
{
    TableBridge bridge;
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    HB_ProcessDescription product;
    std::strcpy(product.sub, "ResProduct");
    viewMan.setProcessDescription(product);
    const HB_Commands::NamedCommand& list =
        HB_Commands::addNamedCommand("ModulationMenu", "ResProduct", {{{1}, "LFO"}});
    HB_Commands::addNamedCommand("ModulationMenu", "OtherProduct", {{{2}, "Env"}});
    // Compared by address: the lookup returns the stored entry itself, which must not move when
    // another product adds the same name.
    EXPECT_EQ(HB_Commands::findObjectCommand(&viewMan, "ModulationMenu"), &list);
    EXPECT_EQ(HB_Commands::findObjectCommand(&viewMan, "Missing"), nullptr);
}

} // namespace
