#include "Scripts/HB_View_ColourView.h"

#include "Support/ColourViewTestRig.h"

#include <gtest/gtest.h>

#include <cstdio>

using colourviewtest::ColourViewRig;

TEST(HB_View_ColourView, TheInfoTextPrintsThePackedWordWithoutLeadingZeros)
{
    const std::tuple<uint32_t, const char*> cases[] = {
        {0x000000FFu, "RGBA: FF"},
        {0xFFFFFFFFu, "RGBA: FFFFFFFF"},
        {0x00800040u, "RGBA: 800040"},
    };
    for (const auto& [rgba, text] : cases)
    {
        ColourViewRig rig;
        rig.view->selectColour(rig.colour("probe", rgba));
        EXPECT_STREQ(rig.viewMan.getInfoDisplayRecord(1)->getValueText(), text);
        EXPECT_STREQ(rig.viewMan.getInfoDisplayRecord(1)->getTitle(), "probe");
    }
}

TEST(HB_View_ColourView, ScriptPropertiesNameTheColourAndTurnTheMainEditorOn)
{
    ColourViewRig rig;
    rig.colour("Knob Red", 0xFF0000FFu);
    rig.view->setProperty("MainEditor", 0, "NO");
    EXPECT_TRUE(rig.view->isMainEditor());
    rig.view->setProperty("editColour", 0, "Knob Red");
    ASSERT_NE(rig.view->getCurrentColour(), nullptr);
    EXPECT_STREQ(rig.view->getCurrentColour()->getName(), "Knob Red");
    rig.view->setProperty("editColour", 0, "no such colour");
    EXPECT_EQ(rig.view->getCurrentColour(), nullptr);

    rig.view->setProperty("editColour", 0, "Knob Red");
    char text[2048] = {};
    FILE* file = fmemopen(text, sizeof text - 1, "w");
    rig.view->outputControl(file);
    std::fclose(file);
    EXPECT_NE(std::string(text).find("name='editColour' id='0' value='Knob Red'"), std::string::npos);
    EXPECT_NE(std::string(text).find("name='MainEditor' id='0' value='YES'"), std::string::npos);
}

TEST(HB_View_ColourView, TheWheelWrapsForwardAndStopsBackward)
{
    ColourViewRig rig;
    HB_Colour* first = rig.colour("a");
    HB_Colour* second = rig.colour("b");
    HB_Colour* last = rig.colour("c");
    rig.view->selectColour(last);
    rig.view->mouseWheel(0, 1, 0, nullptr, 0);
    EXPECT_EQ(rig.view->getCurrentColour(), first);
    rig.view->mouseWheel(0, 1, 0, nullptr, 0);
    EXPECT_EQ(rig.view->getCurrentColour(), second);
    rig.view->mouseWheel(0, -1, 0, nullptr, 0);
    rig.view->mouseWheel(0, -1, 0, nullptr, 0);
    EXPECT_EQ(rig.view->getCurrentColour(), first);
    rig.view->mouseWheel(0, 0, 0, nullptr, 0);
    EXPECT_EQ(rig.view->getCurrentColour(), first);

    // in the main editor unsaved colours are passed over; with none saved a colour is still taken
    ColourViewRig editor;
    HB_Colour* kept = editor.colour("kept");
    HB_Colour* skipped = editor.colour("skipped");
    skipped->setSelectionFlags(true, true, false);
    editor.view->setMainEditor(true);
    editor.view->selectColour(kept);
    editor.view->mouseWheel(0, 1, 0, nullptr, 0);
    EXPECT_EQ(editor.view->getCurrentColour(), kept);
    kept->setSelectionFlags(true, true, false);
    editor.view->mouseWheel(0, 1, 0, nullptr, 0);
    EXPECT_NE(editor.view->getCurrentColour(), nullptr);
}

TEST(HB_View_ColourView, HandlesAreHitBelowRadiusPlusFourEarlierFirst)
{
    ColourViewRig rig;
    rig.view->setMainEditor(true);
    HB_Colour* g = rig.gradient("g", 3);
    rig.view->selectColour(g); // the view becomes 3 widths high
    rig.view->layoutHandles();
    const std::vector<vecT<float>> handles = rig.view->getHandlePositions();
    ASSERT_EQ(handles.size(), 3u);
    const vecT<float> h0 = handles[0];
    EXPECT_EQ(rig.view->hitHandle({h0.x + 9.9f, h0.y}), 0);
    EXPECT_EQ(rig.view->hitHandle({h0.x + 10.f, h0.y}), -1);
    // two handles at the same distance: the earlier element wins
    ColourViewRig dense;
    dense.view->setMainEditor(true);
    dense.view->setBounds(false, 0.f, 0.f, 4.5f, 0.f); // 104.5 wide: handles exactly 8 apart
    HB_Colour* many = dense.gradient("many", 12);
    dense.view->selectColour(many);
    many->getElement(2)->setLocation(many->getElement(1)->getLocation());
    dense.view->layoutHandles();
    const vecT<float> a = dense.view->getHandlePositions()[1], b = dense.view->getHandlePositions()[2];
    EXPECT_EQ(dense.view->hitHandle({(a.x + b.x) / 2.f, a.y}), 1);
}

TEST(HB_View_ColourView, TheMainEditorGrowsOneSquarePerElement)
{
    for (int n : {1, 3, 20})
    {
        ColourViewRig rig;
        rig.view->setMainEditor(true);
        rig.view->selectColour(n == 1 ? rig.colour("single") : rig.gradient("g", n));
        EXPECT_EQ(rig.view->getBounds().h, 100.f * static_cast<float>(n)) << n;
        EXPECT_GE(rig.root->getBounds().h, 530.f + rig.view->getRelativeY()) << n;
        EXPECT_EQ(rig.root->getBounds().w, 100.f + 613.f) << n;
    }
}

TEST(HB_View_ColourView, ABlinkShowsGreyAtNinetyPercentForTranslucentColours)
{
    const std::tuple<uint32_t, float> cases[] = {{0x20406080u, 0.9f}, {0x204060FFu, 1.f}};
    for (const auto& [rgba, blinkAlpha] : cases)
    {
        ColourViewRig rig;
        rig.colour("grey40", 0x666666FFu);
        rig.colour("greyA0", 0xA0A0A0FFu);
        HB_Colour* c = rig.colour("probe", rgba);
        const float alpha = c->getAlpha();
        rig.view->startFlash(c);
        for (int tick = 0; tick < 10; ++tick)
            rig.view->timer();
        EXPECT_FLOAT_EQ(c->getAlpha(), blinkAlpha);
        EXPECT_FLOAT_EQ(c->getRed(), 0xA0 / 255.f); // a dark colour blinks in the light grey
        for (int tick = 0; tick < 10; ++tick)
            rig.view->timer();
        EXPECT_FLOAT_EQ(c->getAlpha(), alpha);
        for (int tick = 0; tick < 80; ++tick)
            rig.view->timer();
        EXPECT_EQ(rig.view->getFlashColour(), nullptr);
        EXPECT_FLOAT_EQ(c->getRed(), 0x20 / 255.f);
    }
}

TEST(HB_View_ColourView, TheSelectedElementNeverOutlivesItsColour)
{
    ColourViewRig rig;
    rig.view->setMainEditor(true);
    HB_Colour* big = rig.gradient("big", 4);
    HB_Colour* small = rig.gradient("small", 2);
    rig.view->selectColour(big);
    rig.view->layoutHandles();
    const vecT<float> last = rig.view->getHandlePositions()[3];
    rig.view->mouseOver(last, last);
    EXPECT_EQ(rig.view->getSelectedElement(), 3);
    rig.view->selectColour(small);
    EXPECT_EQ(rig.view->getSelectedElement(), -1);
    EXPECT_EQ(rig.view->getSelectedElementColour(), nullptr);

    rig.view->selectColour(big);
    rig.view->mouseOver(last, last);
    rig.view->deleteGradientElement(1);
    EXPECT_EQ(rig.view->getSelectedElementColour(), nullptr);
    EXPECT_EQ(big->getNumElements(), 3);
}

TEST(HB_View_ColourView, APressTogglesHSVOrDragsAHandle)
{
    ColourViewRig rig;
    const vecT<float> centre{60.f, 70.f};
    rig.view->mouseDown(&centre, 0); // no colour: toggles, then offers the context menu
    EXPECT_TRUE(rig.view->isHSVMode());
    EXPECT_FALSE(rig.viewMan.titles.empty());

    rig.view->setMainEditor(true);
    HB_Colour* g = rig.gradient("g", 3);
    rig.view->selectColour(g);
    rig.view->layoutHandles();
    const vecT<float> handle = rig.view->getHandlePositions()[1];
    rig.view->mouseDown(&handle, 0);
    EXPECT_EQ(rig.view->getDraggedElement(), 1);
    const vecT<float> below{handle.x, rig.view->getBounds().y + rig.view->getBounds().h + 50.f};
    rig.view->mouseDrag(&below, 0);
    EXPECT_EQ(g->getElement(1)->getLocation(), 1.f);
    rig.view->mouseUp(&below, 0);
    EXPECT_EQ(rig.view->getDraggedElement(), -1);
    EXPECT_TRUE(rig.view->isHSVMode()); // the handle press did not toggle
}

TEST(HB_View_ColourView, ShowMessagesFollowSelectionsUnlessDropped)
{
    ColourViewRig rig;
    HB_Colour* c = rig.colour("shown");
    // number -1 reaches a view with no link and main editor off without effect
    rig.view->receiveMessage(nullptr, HB_View_ColourView::kMessageShowColour, -1, c);
    EXPECT_EQ(rig.view->getCurrentColour(), nullptr);
    rig.view->receiveMessage(rig.root, HB_View_ColourView::kMessageShowColour, 2, c);
    EXPECT_EQ(rig.view->getCurrentColour(), c);
    rig.view->receiveMessage(rig.root, HB_View_ColourView::kMessageShowColour, 0, nullptr);
    EXPECT_EQ(rig.view->getCurrentColour(), c);
    rig.view->receiveMessage(rig.root, HB_View_ColourView::kMessageShowColour, 1, nullptr);
    EXPECT_EQ(rig.view->getCurrentColour(), nullptr);
}
