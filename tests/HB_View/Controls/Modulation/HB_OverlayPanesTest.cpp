/*
 * Checks that hideOverlayPanes, called with true, hides the overlay panes it finds showing and
 * notes them in the caller's HB_OverlayFlags, and that the call with false shows just the noted
 * ones again. Each caller therefore keeps one flags object and passes it to both calls, hiding
 * first.
 */
#include "Controls/Modulation/HB_OverlayPanes.h"

#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

namespace
{

const char kOverlaySkin[] = "CONTROL type='Pane' name='PresetBrowserOVL' parent='root' bounds='0 0 100 100'\n"
                            "CONTROL type='Pane' name='TagPane' parent='root' bounds='0 0 100 100'\n";

// The name must be in the skin, since the looked-up control is used without a null check.
bool visible(ViewTestRig& rig, const char* name)
{
    return rig.control(name)->isVisible(true);
}

} // namespace

TEST(HB_OverlayPanes, ACallerReopensOnlyWhatItHid)
{
    ViewTestRig rig(kOverlaySkin, 200, 200);
    rig.control("TagPane")->setVisible(false);
    ASSERT_TRUE(visible(rig, "PresetBrowserOVL"));
    HB_OverlayFlags flags{};
    hideOverlayPanes(flags, true, &rig.viewMan());
    EXPECT_FALSE(visible(rig, "PresetBrowserOVL"));
    hideOverlayPanes(flags, false, &rig.viewMan());
    EXPECT_TRUE(visible(rig, "PresetBrowserOVL"));
    EXPECT_FALSE(visible(rig, "TagPane"));

    HB_OverlayFlags never{};
    hideOverlayPanes(never, false, &rig.viewMan());
    EXPECT_FALSE(visible(rig, "TagPane")) << "showing without hiding first reopens nothing";
}

TEST(HB_OverlayPanes, TwoCallersRestoreTheirOwn)
{
    ViewTestRig rig(kOverlaySkin, 200, 200);
    rig.control("TagPane")->setVisible(false);
    HB_OverlayFlags first{}, second{};
    hideOverlayPanes(first, true, &rig.viewMan()); // hides the browser
    // The browser is hidden by now, so the tag pane is the one pane left for the second caller to
    // note.
    rig.control("TagPane")->setVisible(true);
    hideOverlayPanes(second, true, &rig.viewMan()); // hides the tag pane
    hideOverlayPanes(first, false, &rig.viewMan());
    EXPECT_TRUE(visible(rig, "PresetBrowserOVL"));
    EXPECT_FALSE(visible(rig, "TagPane")) << "the second caller's";
    hideOverlayPanes(second, false, &rig.viewMan());
    EXPECT_TRUE(visible(rig, "TagPane"));

    ViewTestRig bare("", 50, 50); // a skin without overlays
    HB_OverlayFlags flags{};
    hideOverlayPanes(flags, true, &bare.viewMan());
    hideOverlayPanes(flags, false, &bare.viewMan());
    // Nothing was found to hide, so the flags still equal a fresh object.
    EXPECT_EQ(flags, (HB_OverlayFlags{}));
}
