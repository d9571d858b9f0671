/*
 * Checks that the four trace source selectors gain a menu name only after a menu called ScopeMenu
 * is registered for the product that the engine reports.
 */
#include "Model/HB_ValueMenu.h"
#include "Scope/ScopeTestRig.h"

#include <gtest/gtest.h>

TEST(ScopeMenu, TheProductsScopeMenuNamesTheTraceSourceSelectors)
{
    scopetest::ScopeRig rig;
    const char* product = "ScopeMenuTestProduct";
    // The product is set before the scope is queried, and addForOwner below gets the same string.
    // Its 20 characters and terminator fit the limit of 32.
    std::snprintf(rig.engine.getProcessDescription()->sub, 32, "%s", product);
    for (int32_t k = 0; k < 4; ++k) // no menu registered for this product yet
        EXPECT_EQ(rig.scope->getParamInfo(HB_Scope::kMod1 + k)->extraFlags & kParamExtraHasMenuName, 0u);
    HB_ValueMenu::add("ScopeMenu", {{0, "none"}}); // without an owner: not the scope's
    EXPECT_EQ(rig.scope->getParamInfo(HB_Scope::kMod1)->extraFlags & kParamExtraHasMenuName, 0u);
    HB_ValueMenu::addForOwner("ScopeMenu", product, {{0, "none"}, {1, "LFO"}});
    for (int32_t k = 0; k < 4; ++k)
    {
        const HB_parameter* p = rig.scope->getParamInfo(HB_Scope::kMod1 + k);
        EXPECT_NE(p->extraFlags & kParamExtraHasMenuName, 0u);
        EXPECT_STREQ(p->menuName, "ScopeMenu");
    }
}
