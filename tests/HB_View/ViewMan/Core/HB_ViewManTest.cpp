/*
 * Checks colour lookup by name in the view manager. Colours enter through addColour, elements are
 * reached through the colour that holds them, and a lookup must stop returning an element once
 * copyFrom has replaced its parent's list.
 */
#include "ViewMan/Core/HB_ViewMan.h"

#include "Drawing/HB_Colour.h"

#include <gtest/gtest.h>

TEST(HB_ViewMan, ColoursAreFoundByNameAndCounted)
{
    HB_ViewMan viewMan;
    EXPECT_EQ(viewMan.getColour(nullptr), nullptr);
    auto* panel = new HB_Colour(&viewMan, "Panel", 0x202020ffu);
    auto* text = new HB_Colour(&viewMan, "Text", 0xffffffffu);
    auto* ramp = new HB_Colour(&viewMan, "Ramp", 0x000000ffu);
    auto* stop = new HB_Colour(&viewMan, "RampStop", 0xff0000ffu);
    ramp->add(stop);
    viewMan.addColour(panel);
    viewMan.addColour(text);
    viewMan.addColour(ramp);
    // A null name gives the first colour added, here panel; before anything was added it gave
    // null.
    EXPECT_EQ(viewMan.getColour(nullptr), panel);
    EXPECT_EQ(panel->getHost(), viewMan.getObjectHost());
    EXPECT_EQ(stop->getHost(), viewMan.getObjectHost());
    EXPECT_EQ(viewMan.getColour("RampStop"), stop); // elements are searched too
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(viewMan.getColour("Text"), text); // from the tree once, then from the cache
    // Cache hits count as uses too: one search of the tree and two cached lookups make 3.
    EXPECT_EQ(text->getUseCount(), 3);
    EXPECT_EQ(viewMan.getColour("Missing"), nullptr);
}

TEST(HB_ViewMan, AColourThatGoesLeavesTheLookup)
{
    HB_ViewMan viewMan;
    auto* ramp = new HB_Colour(&viewMan, "Ramp", 0x000000ffu);
    ramp->add(new HB_Colour(&viewMan, "StopA", 0xff0000ffu));
    ramp->add(new HB_Colour(&viewMan, "StopB", 0x00ff00ffu));
    viewMan.addColour(ramp);
    // This lookup comes before the copy so that StopA has already been found once when its parent
    // drops it; an entry left behind in the cache would then show up in the check below.
    ASSERT_NE(viewMan.getColour("StopA"), nullptr);
    HB_Colour plain; // no elements: copying it removes both stops
    ramp->copyFrom(&plain, true);
    EXPECT_EQ(viewMan.getColour("StopA"), nullptr);
    EXPECT_EQ(ramp->getNumElements(), 1);
}
