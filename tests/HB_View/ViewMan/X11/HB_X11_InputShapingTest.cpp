#include "ViewMan/X11/HB_X11_EditorWindow.h"
#include "ViewMan/X11/HB_X11_ViewMan.h"

#include <gtest/gtest.h>

TEST(HB_X11_ViewManRate, TimerRateIsTheRefreshRateClampedTo12To120)
{
    const std::pair<int, uint32_t> cases[] = {{0, 12}, {-5, 12}, {1, 12}, {11, 12}, {12, 12},
                                              {60, 60}, {120, 120}, {144, 120}};
    for (const auto& [hz, fps] : cases) EXPECT_EQ(HB_X11_ViewMan::clampFrameRate(hz), fps) << hz;
}

TEST(HB_X11_EditorWindowInput, WheelDeltasAreShapedForTheViewManager)
{
    struct Case
    {
        float dx, dy;
        uint32_t modifiers;
        bool plainWheel, invertHorizontal;
        bool sent;
        float outX, outY;
    };
    const Case cases[] = {
        {0.f, 0.1f, 0, true, false, false, 0.f, 0.f},   // below 0.2 on both axes: dropped
        {0.19f, -0.19f, 0, true, false, false, 0.f, 0.f},
        {0.f, 0.3f, 0, true, false, true, 0.f, 1.f},    // raised to a whole step
        {0.f, -0.3f, 0, true, false, true, 0.f, -1.f},
        {0.f, 2.5f, 0, true, false, true, 0.f, 2.5f},
        {3.f, 0.f, 0, true, false, true, 3.f, 0.f},     // mostly sideways: both go
        {1.f, 0.8f, 0, true, false, true, 0.f, 1.f},    // mostly vertical: only the vertical
        {2.f, 0.f, 1, true, false, true, 0.f, 2.f},     // Shift: horizontal back to vertical
        {0.f, 2.f, 8, true, false, true, 2.f, 0.f},     // Command: vertical to horizontal
        {0.f, 2.f, 8, true, true, true, -2.f, 0.f},     // ... inverted by the preference
        {2.f, 0.f, 9, true, false, true, 2.f, 0.f},     // Shift first, then Command
        {2.f, 0.f, 1, false, false, true, 2.f, 0.f},    // a touch pad keeps its axes
    };
    for (const Case& c : cases)
    {
        float dx = c.dx, dy = c.dy;
        const bool sent = HB_X11_EditorWindow::shapeWheelDelta(&dx, &dy, c.modifiers, c.plainWheel, c.invertHorizontal);
        EXPECT_EQ(sent, c.sent) << c.dx << "," << c.dy << " m" << c.modifiers;
        if (!sent || !c.sent) continue;
        EXPECT_FLOAT_EQ(dx, c.outX) << c.dx << "," << c.dy << " m" << c.modifiers;
        EXPECT_FLOAT_EQ(dy, c.outY) << c.dx << "," << c.dy << " m" << c.modifiers;
    }
}

TEST(HB_X11_EditorWindowInput, KeysReachTheViewManagerAsWholeCharacters)
{
    struct Case
    {
        uint32_t keysym;
        const char* text;
        uint32_t key;
    };
    const Case cases[] = {
        {0x61, "a", 'a'},           {0xff51, "", 28},         {0xff53, "", 29},   {0xff52, "", 30},
        {0xff54, "", 31},           {0xffff, "\x7f", 8},      {0xff08, "\b", 8},  {0xff0d, "\r", 13},
        {0xff1b, "\x1b", 27},       {0xe9, "\xc3\xa9", 0xe9}, // é, not its first byte
        {0x6d6, "\xd0\x96", 0x416}, // Cyrillic Zhe
        {0x10020ac, "\xe2\x82\xac", 0x20ac},
        {0xffe1, "", 0},            // Shift alone: a modifier change
        {0x7f, "\x7f", 8},
        {0x7a, "\x1a", 'z'},       // Ctrl-Z: the key, for the Command shortcuts
        {0x5a, "\x1a", 'Z'},       // Ctrl-Shift-Z
    };
    for (const Case& c : cases) EXPECT_EQ(HB_X11_EditorWindow::translateKey(c.keysym, c.text), c.key) << c.keysym;
}
