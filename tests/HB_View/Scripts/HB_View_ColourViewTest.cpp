/*
 * Drives the colour view through its outside entry points: script properties, messages, mouse and
 * wheel, timer ticks, menus, listen ports and drawing. The tests build their own rigs, make named
 * colours in them and select one before acting on the view. For gradients the order matters: the
 * main editor is turned on, the gradient selected and layoutHandles called before handle positions
 * are read. Two small control types defined here record what the view tells its palette and
 * sliders, so the test can read it back.
 */
#include "Scripts/HB_View_ColourView.h"

#include "Scripts/HB_ColourComponentRider.h"
#include "Scripts/HB_View_ControlsRegistrar.h"
#include "Support/ColourViewTestRig.h"
#include "Support/PixelTestRig.h"
#include "ViewMan/Core/HB_EditState.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>

using colourviewtest::ColourViewRig;

TEST(HB_View_ColourView, TheInfoTextPrintsThePackedWordWithoutLeadingZeros)
{
    // The word is red, green, blue, alpha from the top byte down. 0x00800040 has red 0, so its two
    // leading zeros vanish and 800040 is left.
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
    // Even the value NO turns the main editor on; setting the property is what counts. The output
    // further down accordingly says YES.
    rig.view->setProperty("MainEditor", 0, "NO");
    EXPECT_TRUE(rig.view->isMainEditor());
    rig.view->setProperty("editColour", 0, "Knob Red");
    ASSERT_NE(rig.view->getCurrentColour(), nullptr);
    EXPECT_STREQ(rig.view->getCurrentColour()->getName(), "Knob Red");
    // An unknown name clears the selection instead of keeping the previous colour.
    rig.view->setProperty("editColour", 0, "no such colour");
    EXPECT_EQ(rig.view->getCurrentColour(), nullptr);

    rig.view->setProperty("editColour", 0, "Knob Red");
    char text[2048] = {};
    // One byte less than the buffer is offered, so the last zero stays in place and the text is
    // always terminated.
    FILE* file = fmemopen(text, sizeof text - 1, "w");
    rig.view->outputControl(file);
    // The stream is buffered; closing it flushes the text into the array, so the checks must come
    // after.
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
    // Two steps back from the second colour: the first step reaches the first colour, the next one
    // stays there and does not wrap to the last.
    rig.view->mouseWheel(0, -1, 0, nullptr, 0);
    rig.view->mouseWheel(0, -1, 0, nullptr, 0);
    EXPECT_EQ(rig.view->getCurrentColour(), first);
    rig.view->mouseWheel(0, 0, 0, nullptr, 0);
    EXPECT_EQ(rig.view->getCurrentColour(), first);

    // in the main editor unsaved colours are passed over; with none saved a colour is still taken
    ColourViewRig editor;
    HB_Colour* kept = editor.colour("kept");
    HB_Colour* skipped = editor.colour("skipped");
    // The third flag off is what makes a colour unsaved for the wheel.
    skipped->setSelectionFlags(true, true, false);
    editor.view->setMainEditor(true);
    editor.view->selectColour(kept);
    // The only other colour is unsaved, so the search wraps round and lands on the same colour
    // again.
    editor.view->mouseWheel(0, 1, 0, nullptr, 0);
    EXPECT_EQ(editor.view->getCurrentColour(), kept);
    kept->setSelectionFlags(true, true, false);
    editor.view->mouseWheel(0, 1, 0, nullptr, 0);
    // Either colour would do here; what matters is that the search ends and leaves a selection.
    EXPECT_NE(editor.view->getCurrentColour(), nullptr);
}

TEST(HB_View_ColourView, HandlesAreHitBelowRadiusPlusFourEarlierFirst)
{
    ColourViewRig rig;
    rig.view->setMainEditor(true);
    HB_Colour* g = rig.gradient("g", 3);
    rig.view->selectColour(g); // the view becomes 3 widths high
    // Positions are worked out here from the view's current size, so this has to follow the
    // selection that makes the view grow.
    rig.view->layoutHandles();
    const std::vector<vecT<float>> handles = rig.view->getHandlePositions();
    ASSERT_EQ(handles.size(), 3u);
    const vecT<float> h0 = handles[0];
    EXPECT_EQ(rig.view->hitHandle({h0.x + 9.9f, h0.y}), 0);
    // The limit itself is a miss: 9.9 away hits and 10 away does not, so the comparison is
    // strictly less than radius plus four.
    EXPECT_EQ(rig.view->hitHandle({h0.x + 10.f, h0.y}), -1);
    // two handles at the same distance: the earlier element wins
    ColourViewRig dense;
    dense.view->setMainEditor(true);
    dense.view->setBounds(false, 0.f, 0.f, 4.5f, 0.f); // 104.5 wide: handles exactly 8 apart
    HB_Colour* many = dense.gradient("many", 12);
    dense.view->selectColour(many);
    // With equal locations the two handles differ only in x, so the point halfway is 4 from both
    // and well within reach. Their outer neighbours are 12 away in x and can't be hit.
    many->getElement(2)->setLocation(many->getElement(1)->getLocation());
    dense.view->layoutHandles();
    const vecT<float> a = dense.view->getHandlePositions()[1], b = dense.view->getHandlePositions()[2];
    EXPECT_EQ(dense.view->hitHandle({(a.x + b.x) / 2.f, a.y}), 1);
}

TEST(HB_View_ColourView, TheMainEditorGrowsOneSquarePerElement)
{
    // 1 stands for a plain colour, which has to take one square just like a gradient with one
    // element would.
    for (int n : {1, 3, 20})
    {
        ColourViewRig rig;
        rig.view->setMainEditor(true);
        rig.view->selectColour(n == 1 ? rig.colour("single") : rig.gradient("g", n));
        // The view is 100 wide, so 3 elements give a height of 300 and 20 give 2000.
        EXPECT_EQ(rig.view->getBounds().h, 100.f * static_cast<float>(n)) << n;
        // A lower bound only, since a long gradient may need a taller parent than the fixed part
        // of the editor does.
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
        // Both greys are registered because the blink picks between them by the brightness of the
        // colour; the dark probe gets the lighter one.
        rig.colour("grey40", 0x666666FFu);
        rig.colour("greyA0", 0xA0A0A0FFu);
        HB_Colour* c = rig.colour("probe", rgba);
        // Read before the blink starts, because blinking changes the colour object itself and the
        // old alpha could not be read from it afterwards.
        const float alpha = c->getAlpha();
        rig.view->startFlash(c);
        // Ten ticks bring the grey, the next ten bring the colour back, and after 100 in all the
        // blink is over with the original values restored.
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
    // Moving over a handle is enough to select its element; no press is needed.
    rig.view->mouseOver(last, last);
    EXPECT_EQ(rig.view->getSelectedElement(), 3);
    // Index 3 doesn't exist in a gradient of two elements, so the selection has to be reset along
    // with the colour.
    rig.view->selectColour(small);
    EXPECT_EQ(rig.view->getSelectedElement(), -1);
    EXPECT_EQ(rig.view->getSelectedElementColour(), nullptr);

    rig.view->selectColour(big);
    rig.view->mouseOver(last, last);
    // Three elements remain, with indices 0 to 2, so a kept selection of 3 would point past the
    // end.
    rig.view->deleteGradientElement(1);
    EXPECT_EQ(rig.view->getSelectedElementColour(), nullptr);
    EXPECT_EQ(big->getNumElements(), 3);
}

TEST(HB_View_ColourView, APressTogglesHSVOrDragsAHandle)
{
    ColourViewRig rig;
    const vecT<float> centre{60.f, 70.f};
    // The rig has no selected colour yet, so there is no handle the press could catch.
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
    // 50 below the lower edge, outside the view: the drag must hold the location at its maximum of
    // 1 and not run past it.
    const vecT<float> below{handle.x, rig.view->getBounds().y + rig.view->getBounds().h + 50.f};
    rig.view->mouseDrag(&below, 0);
    EXPECT_EQ(g->getElement(1)->getLocation(), 1.f);
    rig.view->mouseUp(&below, 0);
    EXPECT_EQ(rig.view->getDraggedElement(), -1);
    // Still on from the first press. A toggle by the handle press would have turned it off.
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
    // For a null colour the number decides: 0 leaves the selection alone, 1 clears it.
    rig.view->receiveMessage(rig.root, HB_View_ColourView::kMessageShowColour, 0, nullptr);
    EXPECT_EQ(rig.view->getCurrentColour(), c);
    rig.view->receiveMessage(rig.root, HB_View_ColourView::kMessageShowColour, 1, nullptr);
    EXPECT_EQ(rig.view->getCurrentColour(), nullptr);
}

namespace
{

// A registered palette control type that takes clients.
class FixturePaletteControl : public viewcoretest::TestControl, public iPalette
{
  public:
    FixturePaletteControl(HB_ViewMan* viewMan, const HB_Rect* bounds) : TestControl(viewMan, *bounds) {}
    const char* getTypeName() const override { return "Palette"; }
    // Keeps the last value per name, so the test can read how the view set the palette up.
    void setProperty(const char* name, int32_t, const char* value) override { properties[name] = value; }
    void refreshItems() override {}
    // Reports an empty grid; this fixture serves to check creation and properties, not the layout
    // of cells.
    void getGridSize(int32_t* c, int32_t* r) const override { *c = *r = 0; }
    void clientGone(iPaletteClient*) override { ++clientsGone; }
    // Static, so that it can be registered as a plain factory function. The control is allocated
    // with new and handed to the caller.
    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds)
    {
        return new FixturePaletteControl(viewMan, bounds);
    }
    std::map<std::string, std::string> properties;
    int clientsGone = 0;
};

// A channel slider of the main editor's rows.
class FixtureRider : public viewcoretest::TestControl, public iColourComponentRider
{
  public:
    FixtureRider(HB_ViewMan* viewMan, const HB_Rect* bounds) : TestControl(viewMan, *bounds) {}
    const char* getTypeName() const override { return "FixtureRider"; }
    // Keeps the arguments of the latest call only. A null colour is stored too, which is how a
    // cleared slider shows up.
    void showColourComponent(HB_ViewControl* owner, HB_Colour* c, int component, bool highlighted) override
    {
        shownOwner = owner;
        shown = c;
        shownComponent = component;
        shownHighlighted = highlighted;
    }
    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds) { return new FixtureRider(viewMan, bounds); }
    HB_ViewControl* shownOwner = nullptr;
    HB_Colour* shown = nullptr;
    int shownComponent = -1;
    bool shownHighlighted = false;
};

// Row and k count from 1, as in the control names. Gives null when no control has the name or when
// it is of another type, so callers check before using it.
FixtureRider* colourViewRider(ColourViewRig& rig, int row, int k)
{
    char name[32];
    std::snprintf(name, sizeof name, "*i*ColSlider_%d_%d", row, k);
    return dynamic_cast<FixtureRider*>(HB_GuiObject::findByName(rig.root, name));
}

} // namespace

TEST(HB_View_ColourView, TheMainEditorMakesItsPaletteAndSliderRows)
{
    ColourViewRig rig;
    // Both types are registered before any colour is selected, because the view creates its
    // palette and sliders during selection and needs their factories by then.
    rig.viewMan.getRegistry()->registerControlType({"Palette", 24, 103, 0x1700, FixturePaletteControl::create}, 0, 1);
    rig.viewMan.getRegistry()->registerControlType({"FixtureRider", 120, 12, 0x1700, FixtureRider::create}, 0, 1);
    const HB_Rect sliderBounds{122.f, 20.f, 120.f, 12.f};
    auto* model = new FixtureRider(&rig.viewMan, &sliderBounds);
    // The test supplies just this one slider for the first two rows; the other nine found below
    // must have been made by the view.
    model->setName("*i*ColSlider_1_1");
    rig.root->addChildControl(model, HB_ViewControl::kAllLayers, false);
    // a row left from a longer gradient: cleared when the gradient has fewer elements
    const HB_Rect oldRow{122.f, 500.f, 120.f, 12.f};
    auto* stale = new FixtureRider(&rig.viewMan, &oldRow);
    stale->setName("*i*ColSlider_4_1");
    rig.root->addChildControl(stale, HB_ViewControl::kAllLayers, false);

    rig.view->setMainEditor(true);
    HB_Colour* g = rig.gradient("g", 2);
    rig.view->selectColour(g);

    auto* palette = dynamic_cast<FixturePaletteControl*>(rig.view->getPalette());
    // An ASSERT, since the palette is dereferenced from here on.
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->getParent(), rig.root);
    EXPECT_EQ(palette->properties["GraphicsPrefix"], "iColPal_");
    EXPECT_EQ(palette->properties["Cell Width"], "18");
    EXPECT_EQ(palette->getBounds().w, 445.f);
    rig.view->selectColour(g); // made once
    EXPECT_EQ(rig.view->getPalette(), palette);

    for (int row = 1; row <= 2; ++row)
        for (int k = 1; k <= 5; ++k)
        {
            // Names count from 1 but elements and components from 0: slider 2_3 shows component 2
            // of element 1.
            FixtureRider* slider = colourViewRider(rig, row, k);
            ASSERT_NE(slider, nullptr) << row << k;
            EXPECT_EQ(slider->shown, g->getElement(row - 1));
            EXPECT_EQ(slider->shownComponent, k - 1);
            EXPECT_EQ(slider->getLayerMask(), 1u);
        }
    // Third slider of the second row: 20 from the model, two steps of 18, and 100 for the square
    // of the first element, 156 in all.
    EXPECT_EQ(colourViewRider(rig, 2, 3)->getBounds().y, 20.f + 2.f * 18.f + 100.f);
    EXPECT_EQ(stale->shown, nullptr);
    // The colour was null from the start, so it is the changed layer mask that proves the view
    // dealt with this row. Sliders in use have mask 1.
    EXPECT_EQ(stale->getLayerMask(), 4u);
}

TEST(HB_View_ColourView, TheEditMenuTogglesTheMainEditorAndOfferedColoursAreChosen)
{
    ColourViewRig rig;
    rig.view->performEditMenu({0.f, 0.f}, true);
    const HB_NativeMenuEntry* item = nullptr;
    // Menu entries are numbered from 1 to the count inclusive. The title is tested first because
    // building a string from a null pointer is undefined.
    for (int32_t n = 1; n <= rig.viewMan.getNativeMenuCount(); ++n)
        if (const HB_NativeMenuEntry* e = rig.viewMan.getNativeMenuEntry(n); e->title && std::string(e->title) == "MainEditor")
            item = e;
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->id, HB_View_ColourView::kItemMainEditor);
    // Hands the found entry back to the view, which is how a choice in the menu reaches it.
    rig.view->handleMenuPerformed({0.f, 0.f}, HB_ViewControl::kEditMenuSource, true, item);
    EXPECT_TRUE(rig.view->isMainEditor());
    // Releasing the first menu lets the count further down cover only what the messages add.
    rig.viewMan.releaseMenu();

    // message 58 offers saved colours, not elements nor unsaved ones; the item selects its colour
    HB_Colour* saved = rig.colour("offered");
    HB_Colour* unsaved = rig.colour("hidden");
    unsaved->setSelectionFlags(true, true, false);
    HB_Colour* g = rig.gradient("g", 2);
    rig.viewMan.getMainMenu(rig.view, {0.f, 0.f}, 0);
    int32_t submenu = 0;
    // One colour of each kind goes through the same message; a count of 1 afterwards means that
    // the unsaved colour and the element were both left out.
    for (HB_Colour* c : {saved, unsaved, g->getElement(1)})
        rig.view->receiveMessage(c, HB_View_ColourView::kMessageOfferColour, 0, &submenu);
    ASSERT_EQ(rig.viewMan.getNativeMenuCount(), 1);
    const HB_NativeMenuEntry* offered = rig.viewMan.getNativeMenuEntry(1);
    EXPECT_STREQ(offered->title, "offered");
    EXPECT_EQ(offered->id, HB_View_ColourView::kCommandChooseColour);
    rig.view->handleMenuPerformed({0.f, 0.f}, 0, true, offered);
    EXPECT_EQ(rig.view->getCurrentColour(), saved);
    rig.viewMan.releaseMenu();

    // choosing no colour from outside makes a new one
    rig.view->setColourAndSelect(nullptr, 0);
    ASSERT_NE(rig.view->getCurrentColour(), nullptr);
    // rfind with position 0 can match only at the start, so 0 means the name begins with this
    // prefix.
    EXPECT_EQ(std::string(rig.view->getCurrentColour()->getName()).rfind("Colour ", 0), 0u);
    EXPECT_EQ(rig.viewMan.getEditState().getEditorColour(), rig.view->getCurrentColour());
}

TEST(HB_View_ColourView, ComponentsAreCopiedIntoEveryElement)
{
    struct Case
    {
        int component;
        std::array<float, 4> element1; // red, green, blue, alpha of element 1 afterwards
    };
    // The source is red 1, green 0, blue 0, alpha 0.25, so each row shows which channels one
    // component touches: component 3 changes alpha alone, component 0 red alone. The values are
    // exact in binary, which allows comparing floats with ==.
    const Case cases[] = {
        {0, {1.f, 0.5f, 0.5f, 1.f}},
        {3, {0.5f, 0.5f, 0.5f, 0.25f}},
        {4, {0.5f, 0.5f, 0.5f, 1.f}},
        {7, {1.f, 1.f, 1.f, 1.f}}, // value 1 of a grey
    };
    for (const Case& c : cases)
    {
        ColourViewRig rig;
        HB_Colour* g = rig.gradient("g", 2);
        g->getElement(1)->setRGBA(0.5f, 0.5f, 0.5f, 1.f);
        // setRGBA is followed by updateHSV so that the HSV values match the new channels;
        // component 7 works on them.
        g->getElement(1)->updateHSV();
        rig.view->selectColour(g);
        HB_Colour source;
        source.setRGBA(1.f, 0.f, 0.f, 0.25f);
        source.updateHSV();
        // The source is a local colour outside the gradient; the view has to carry its component
        // over to the selected gradient's elements.
        rig.view->applyComponent(&source, c.component);
        const HB_Colour* e = g->getElement(1);
        EXPECT_EQ((std::array<float, 4>{e->getRed(), e->getGreen(), e->getBlue(), e->getAlpha()}), c.element1)
            << c.component;
    }
}

TEST(HB_View_ColourView, ListenPortsWriteChannelsAndLinkedControlsHearThem)
{
    ColourViewRig rig;
    HB_Colour* c = rig.colour("c", 0x000000FFu);
    rig.view->selectColour(c);
    const float half = 0.5f;
    // Port 1 is green. Half of 255 is 127.5, cut to 7F, and with red at 0 the word 007F00FF prints
    // as 7F00FF.
    rig.view->listenerValueChanged(1, &half, nullptr);
    EXPECT_EQ(c->getGreen(), 0.5f);
    EXPECT_STREQ(rig.viewMan.getInfoDisplayRecord(1)->getValueText(), "RGBA: 7F00FF");
    rig.view->listenerValueChanged(7, &half, nullptr); // no such port: nothing
    EXPECT_EQ(c->getAlpha(), 1.f);
}

TEST(HB_View_ColourView, TheColourPaintsOverTheTransparencyChecker)
{
    ColourViewRig rig;
    // Alpha 0x80 is just over a half, so the checker underneath shows through in roughly equal
    // parts.
    rig.view->selectColour(rig.colour("glass", 0xFF000080u));
    PixelTestContext context(120, 130);
    SavePngOnFailure saver(context);
    rig.view->draw(&context, rig.view->getBounds());
    // the view's checker is black with white top-left and bottom-right quarters
    const Pixel overWhite = context.pixel(20, 30), overBlack = context.pixel(90, 30);
    EXPECT_NEAR(overWhite[1], 127, 2);
    EXPECT_NEAR(overBlack[0], 128, 2);
    EXPECT_EQ(overBlack[1], 0);
    EXPECT_EQ(context.pixel(10, 20)[3], 0) << "the one-pixel frame stays clear";
    expectPremultiplied(context);
}
