// Generic controls on a real display: a D-pad with its menu pane, a palette showing a client's
// items and a file pad, in an embedded editor. XTest clicks step the D-pad and choose from its
// menu pane; a WAV file, written by the project's own writer, is dragged from this test's own
// source window onto the file pad over XDND and its path reaches the pad's parameter. Each state
// on screen is compared with its reviewed reference picture.
#include "Controls/Generic/Helpers/HB_FilePad.h"
#include "Controls/Generic/DPad/HB_View_DPad.h"
#include "Controls/Generic/Palette/HB_View_Palette.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "Drawing/HB_X11_Context.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "QuietPresetListEditor.h"
#include "Scripts/HB_View_ControlsRegistrar.h"
#include "Support/ReferenceImage.h"
#include "Support/RigBridge.h"
#include "Wavetable/HB_WavFile.h"
#include "X11SkinEditor.h"
#include "X11TestRig.h"
#include "X11XdndPeer.h"

#include <X11/Xlib.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace
{

// The same size as the skin's background pane and the reference pictures; all three have to change
// together.
constexpr int kScreenWidth = 360, kScreenHeight = 260;
// Positions of the parameters in the order in which the bridge's constructor adds them, so a
// parameter inserted there shifts the ones after it.
constexpr int32_t kDPadMode = 0, kDPadCoord = 1, kDPadMatrix = 2, kDPadLayer = 3, kPadPath = 4;

// The engine side: a 2 × 3 table of filter types for the D-pad, its coordinates and layer, and
// the file pad's text parameter.
struct GenericBridge : RigBridge
{
    // Adds the parameters first and publishes them once, then builds the preset database the file
    // pad depends on.
    GenericBridge()
    {
        // The range 0 to 5 covers the six filter types, one for each cell of the table.
        add(HB_parameter("Mode", "Filter Mode", k_int, kUnitCustom, 0.f, 5.f, 0.f), 1, 0.f);
        add(HB_parameter("Crd", "Crd", k_complex, kUnitGeneric, 0.f, 8.f, 0.f), 1, 0.f);
        add(HB_parameter("Mtx", "Mtx", k_complex, kUnitGeneric, 0.f, 32.f, 0.f), 1, 0.f);
        add(HB_parameter("Layer", "Layer", k_int, kUnitGeneric, 0.f, 8.f, 0.f), 1, 0.f);
        add(HB_parameter("Path", "Path", HB_FilePad::kTextParameterType, kUnitGeneric, 0.f, 512.f, 0.f), 1,
            0.f);
        publish();
        // a ready preset database: the file pad takes no drops while the preset system is busy
        std::ofstream(presetFolder.path() + "/Presets.tags") << "Categories:\n'Bass:Sub'\n";
        std::ofstream(presetFolder.path() + "/Presets.nksmap") << "Synth\nNKSVersion=1.5\n";
        database = std::make_shared<HB_Presets::Database>(presetFolder.path() + "/Presets.presetsdb");
        // The files written above have to exist by now. Opening may not be finished when the call
        // returns, hence the wait that follows.
        database->open(presetFolder.path() + "/Presets.tags", presetFolder.path() + "/Presets.nksmap", false,
                       false, false);
        // Waits at least 1 ms per round for up to 5000 rounds, then goes on without an error; the
        // test's check that the preset system is not busy comes later.
        for (int i = 0; i < 5000 && database->getState() != HB_Presets::kStateReady; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // One tick is run by hand once the wait is over and before the list is given the database.
        database->getTimerClient().onTimer();
        presets = std::make_unique<ModulePresetList>(&listEditor, "Quenta3", "Presets", "main",
                                                     ModulePresetList::kPatches);
        presets->setDatabase(database);
    }
    ModulePresetList* getModulePresetList(const std::string& name) override
    {
        return name == "Presets" ? presets.get() : nullptr;
    }
    // The table and the path do not fit the base class's way of keeping a value, so pointers to
    // the bridge's own members are returned. The path's pointer holds only until the path is next
    // changed.
    const void* getParameterValue(int32_t index) override
    {
        if (index == kDPadMatrix) return matrix.data();
        if (index == kPadPath) return path.c_str();
        return RigBridge::getParameterValue(index);
    }
    void view_setParameter(int32_t index, const void* value) override
    {
        // A null value leaves the path as it was. The text is stored before the base class takes
        // its turn, so a read of the parameter during that call already finds the new path.
        if (index == kPadPath && value) path = static_cast<const char*>(value);
        RigBridge::view_setParameter(index, value);
    }
    HB_ValueToString::ValueString getCustomValueString(int32_t, float value, int32_t) override
    {
        static const char* const kNames[] = {"LP 12 dB", "LP 24 dB", "Band BP",
                                             "HP 12 dB", "HP 24 dB", "Notch"};
        // The fraction is cut off, so 4.9 still names entry 4, and a value of 6 or more gives the
        // question mark instead of reading past the table.
        const auto i = static_cast<size_t>(value);
        return {i < 6 ? kNames[i] : "?", "", "{value} {unit}"};
    }
    // Two rows, three columns, then the cells row by row, each holding its mode plus one. Row 1,
    // column 1 is cell 1 * 3 + 1 = 4, which holds 5 and so stands for mode 4, "HP 24 dB".
    std::array<int32_t, 8> matrix{2, 3, 1, 2, 3, 4, 5, 6};
    std::string path;
    // Members are destroyed from the last to the first: the list goes before the database and the
    // editor it was given, and the folder goes after all of them, when its files are no longer
    // needed.
    TempFolder presetFolder;
    QuietPresetListEditor listEditor;
    std::shared_ptr<HB_Presets::Database> database;
    std::unique_ptr<ModulePresetList> presets;
};

// The palette's client: a few tools of different kinds.
class ScreenTools : public viewcoretest::TestControl, public iPaletteClient
{
  public:
    ScreenTools(HB_ViewMan* viewMan, const HB_Rect* bounds) : TestControl(viewMan, *bounds)
    {
        // An item's group number is an index into this list: Pen and Line belong to "Draw", Undo
        // and Grid to "Edit".
        mGroupNames = {"Draw", "Edit"};
        const struct
        {
            int32_t id, group;
            const char* name;
            int32_t kind;
            bool checked;
        } items[] = {{1, 0, "Pen", PaletteItem::kKindToggle, true},
                     {2, 0, "Line", PaletteItem::kKindToggle, false},
                     {3, 1, "Undo", PaletteItem::kKindPush, false},
                     {4, 1, "Grid", PaletteItem::kKindNumber, false}};
        for (const auto& i : items)
        {
            PaletteItem item;
            item.id = i.id, item.group = i.group, item.kind = i.kind, item.checked = i.checked;
            // Cuts a name that is too long for the item's fixed buffer and still ends it with a
            // zero.
            std::snprintf(item.name, sizeof item.name, "%s", i.name);
            item.visible = item.enabled = true;
            // Each item gets the value 8 of 16, though only "Grid" is of the number kind.
            item.value = 8, item.maximum = 16;
            item.label = i.kind == PaletteItem::kKindNumber ? 1 : 0;
            mPaletteItems.push_back(item);
        }
    }
    // The same text as in the type's registration and in the skin's CONTROL line; the three have
    // to agree.
    const char* getTypeName() const override { return "ScreenTools"; }
    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds)
    {
        return new ScreenTools(viewMan, bounds);
    }
};

// The D-pad's arrows: filled boxes, lighter while pressed.
class ArrowBox : public HB_Graphic
{
  public:
    ArrowBox(HB_ViewMan* viewMan, float w, float h) : HB_Graphic(viewMan, 0)
    {
        setWidth(w);
        setHeight(h);
    }
    void draw(HB_Context* context, const HB_Rect& rect, HB_Colour*, HB_Colour*, float value, float,
              float) override
    {
        // Only red follows the value: 0.3 at rest and 0.8 when the value is 1, which gives the
        // lighter look of a pressed arrow.
        mPaint.setRGBA(0.3f + 0.5f * value, 0.5f, 0.8f, 1.f);
        context->setColour(&mPaint);
        // Leaves 2 px free on each side, so a 16 x 12 arrow shows a box of 12 x 8.
        context->fillRect({rect.x + 2.f, rect.y + 2.f, rect.w - 4.f, rect.h - 4.f});
    }

  private:
    // A member because the context is given its address, which therefore stays valid after draw
    // returns.
    HB_Colour mPaint;
};

// The test's clicks are computed from the bounds, button sizes and offsets given here. Moving or
// resizing a control means changing those points, and both reference pictures as well.
const char* kGenericSkin = "COLOUR name='ink' rgba='f0f0e0ff'\nCOLOUR name='paneBack' rgba='283038ff'\n"
                           "COLOUR name='offBack' rgba='b8c4d0ff'\nCOLOUR name='offFrame' rgba='607080ff'\n"
                           "COLOUR name='onBack' rgba='d08030ff'\nCOLOUR name='onFrame' rgba='f0c080ff'\n"
                           "COLOUR name='palBack' rgba='30343aff'\nCOLOUR name='palHead' rgba='404a58ff'\n"
                           "COLOUR name='palCell' rgba='4a525cff'\nCOLOUR name='palLit' rgba='e08a2cff'\n"
                           "COLOUR name='padBlack' rgba='101010ff'\nCOLOUR name='padGreen' rgba='30c050ff'\n"
                           "COLOUR name='padRed' rgba='c03030ff'\nCOLOUR name='padGrey' rgba='808080ff'\n"
                           "COLOUR name='window' rgba='1c2024ff'\n"
                           "CONTROL type='Pane' name='Back' parent='root' bounds='0 0 360 260'\n"
                           "PROPERTY control='Back' name='colours' id='0' value='window'\n"
                           "CONTROL type='Pane' name='Menu' parent='root' bounds='100 20 190 64'\n"
                           "PROPERTY control='Menu' name='layer' id='0' value='Closed'\n"
                           "PROPERTY control='Menu' name='layer' id='1' value='Filters'\n"
                           "PROPERTY control='Menu' name='colours' id='0' value='paneBack'\n"
                           "CONTROL type='DPad' name='Pad' parent='root' bounds='20 20 64 64'\n"
                           "PROPERTY control='Pad' name='colours' id='0' value='ink'\n"
                           "PROPERTY control='Pad' name='colours' id='1' value='offBack'\n"
                           "PROPERTY control='Pad' name='colours' id='2' value='offFrame'\n"
                           "PROPERTY control='Pad' name='colours' id='3' value='onBack'\n"
                           "PROPERTY control='Pad' name='colours' id='4' value='onFrame'\n"
                           "PROPERTY control='Pad' name='Menu Pane Layer' id='0' value='1'\n"
                           "PROPERTY control='Pad' name='Button Width' id='0' value='56'\n"
                           "PROPERTY control='Pad' name='TextVMargin' id='0' value='6'\n"
                           "PROPERTY control='Pad' name='Button Height' id='0' value='24'\n"
                           "PROPERTY control='Pad' name='Button Offset X' id='0' value='5'\n"
                           "PROPERTY control='Pad' name='Button Offset Y' id='0' value='5'\n"
                           "PROPERTY control='Pad' name='menuPane' id='1' value='Menu'\n"
                           "PARAMETER control='Pad' port='Mode' module='Osc1' parameter='Mode'\n"
                           "PARAMETER control='Pad' port='Coord' module='Osc1' parameter='Crd'\n"
                           "PARAMETER control='Pad' port='Matrix' module='Osc1' parameter='Mtx'\n"
                           "PARAMETER control='Pad' port='Layer Memory' module='Osc1' parameter='Layer'\n"
                           "CONTROL type='ScreenTools' name='Tools' parent='root' bounds='350 250 4 4'\n"
                           "CONTROL type='Palette' name='Pal' parent='root' bounds='20 110 136 130'\n"
                           "PROPERTY control='Pal' name='colours' id='0' value='palBack'\n"
                           "PROPERTY control='Pal' name='colours' id='2' value='palHead'\n"
                           "PROPERTY control='Pal' name='colours' id='3' value='palCell'\n"
                           "PROPERTY control='Pal' name='colours' id='4' value='palLit'\n"
                           "PROPERTY control='Pal' name='colours' id='6' value='ink'\n"
                           "PROPERTY control='Pal' name='Cell Width' id='0' value='40'\n"
                           "PROPERTY control='Pal' name='Cell Height' id='0' value='30'\n"
                           "PROPERTY control='Pal' name='Label Font Size' id='0' value='10'\n"
                           "PROPERTY control='Pal' name='client' id='0' value='Tools'\n"
                           "CONTROL type='FilePad' name='Loader' parent='root' bounds='300 20 50 50'\n"
                           "PROPERTY control='Loader' name='colours' id='0' value='padBlack'\n"
                           "PROPERTY control='Loader' name='colours' id='1' value='padGreen'\n"
                           "PROPERTY control='Loader' name='colours' id='2' value='padRed'\n"
                           "PROPERTY control='Loader' name='colours' id='3' value='padGrey'\n"
                           "PARAMETER control='Loader' port='File Path 1' module='Osc1' parameter='Path'\n";

// The bridge is the first base, so it is fully built, database included, when the editor base
// receives a pointer to it.
struct GenericEditor : GenericBridge, X11SkinEditor
{
    GenericEditor()
        : X11SkinEditor(static_cast<GenericBridge*>(this), kScreenWidth, kScreenHeight, kGenericSkin)
    {
        // The skin names this type, so it is made known before start() opens the editor and the
        // controls are needed.
        viewMan->getRegistry()->registerControlType({"ScreenTools", 4, 4, 0, ScreenTools::create}, 0, 1);
    }
    // Opens the editor, then gives the D-pad what the skin does not supply: arrow graphics and a
    // font size. Returns false as soon as something is lacking, which ends the test at its
    // assertion.
    bool start()
    {
        if (!open()) return false;
        pad = dynamic_cast<HB_View_DPad::Control*>(find("Pad"));
        if (!pad) return false;
        // The order matters, as the index is added to the constant of the up arrow below: two wide
        // boxes come first, then two tall ones.
        arrows = {new ArrowBox(viewMan, 16.f, 12.f), new ArrowBox(viewMan, 16.f, 12.f),
                  new ArrowBox(viewMan, 12.f, 16.f), new ArrowBox(viewMan, 12.f, 16.f)};
        for (int i = 0; i < 4; ++i)
        {
            viewMan->addGraphic(arrows[size_t(i)]);
            pad->setGraphic(arrows[size_t(i)], HB_View_DPad::Control::kGraphicUp + i);
        }
        pad->setFontSize(10.f);
        // Sent by hand because the arrows and the font size were not there yet when the editor was
        // opened; the pad gets the message again with everything in place.
        pad->receiveMessage(nullptr, HB_View_DPad::Control::kMessageSkinLoaded, 0, nullptr);
        viewMan->requestRedraw();
        pump(10);
        // The pad has a table only if it could read the matrix parameter; without one the arrows
        // would have nothing to step through.
        return pad->getTable().has_value();
    }
    // A click of the real pointer, then ticks until the value arrived.
    void click(int x, int y)
    {
        // The move is pumped on its own before the press, so the editor already knows where the
        // pointer is when the button goes down.
        host.movePointer(x, y);
        pump(2);
        host.button(1, true);
        host.button(1, false);
        pump(3);
        // apart in time, so that clicks are no double click
        std::this_thread::sleep_for(std::chrono::milliseconds(HB_X11_EditorWindow::kDoubleClickMs + 50));
        pump(2);
    }
    void expectScreen(const char* reference)
    {
        pump(5);
        // Waits until the server has carried out the drawing requests sent so far, so that the
        // pixels read next show the finished state.
        window.connection().sync();
        const std::vector<uint32_t> shown = window.window()->readPixels({0, 0, kScreenWidth, kScreenHeight});
        // Keeps the copy below from reading past the end of a short result. It leaves only this
        // function, so the test itself goes on.
        ASSERT_EQ(shown.size(), size_t(kScreenWidth) * kScreenHeight);
        HB_X11_Context picture(kScreenWidth, kScreenHeight);
        // Copied pixel by pixel because a row of the picture may be longer in memory than the
        // screen's 360 pixels: the first pixel of row 1 is number 360 in the source, but sits at
        // the stride in the picture.
        for (int y = 0; y < kScreenHeight; ++y)
            for (int x = 0; x < kScreenWidth; ++x)
                picture.getPixels()[size_t(y) * picture.getStride() + x] =
                    shown[size_t(y) * kScreenWidth + x];
        expectImage(picture, reference, 2);
    }
    // Null until start() has found the control; the pointer does not own it.
    HB_View_DPad::Control* pad = nullptr;
    std::array<ArrowBox*, 4> arrows{}; // owned by the view manager's graphic list
};

// This test's own XDND source: a window of a second connection that drags a file list onto a
// target, answering the target's request for the list, on a thread of its own.
class WavDragSource : public x11test::XdndPeer
{
  public:
    WavDragSource() : XdndPeer(0, 0, 10, 10) {}
    ~WavDragSource() { join(); } // the steps write this class's members
    // Returns at once and leaves the steps to the thread. The target's window must be pumped
    // meanwhile, or no status comes. The flag is not cleared here, so an object serves for one
    // drop.
    void drop(Window target, int rootX, int rootY, const std::string& uriList)
    {
        mThread = std::thread(
            [=, this]
            {
                XSetSelectionOwner(mDisplay, atom("XdndSelection"), mWindow, CurrentTime);
                send(target, "XdndEnter", {long(mWindow), 5L << 24, long(atom("text/uri-list")), 0, 0});
                send(target, "XdndPosition",
                     {long(mWindow), 0, (long(rootX) << 16) | rootY, CurrentTime,
                      long(atom("XdndActionCopy"))});
                // Any status is enough to go on, as its content is not looked at. Whether the pad
                // really took the file shows in the path the test compares.
                if (serve(uriList, "XdndStatus", nullptr, 5))
                {
                    send(target, "XdndDrop", {long(mWindow), 0, CurrentTime, 0, 0});
                    // Tells only that the closing message arrived, not whether it reported
                    // success.
                    finished = serve(uriList, "XdndFinished", nullptr, 5);
                }
                // Written last and atomic, so a test that has seen it true may read the finished
                // flag without joining first. It is also set when no status came, which ends the
                // test's wait early.
                done = true;
            });
    }
    std::atomic<bool> done{false};
    bool finished = false;
};

} // namespace

TEST(HB_X11_GenericControlsScreen, ClicksStepTheDPadAndADroppedWavLandsOnTheFilePad)
{
    GenericEditor editor;
    X11_REQUIRE(editor.host);
    WavDragSource source;
    if (!source.ready()) GTEST_SKIP() << "no X display: run under xvfb-run";
    ASSERT_TRUE(editor.start());
    ASSERT_NE(editor.viewMan->getDragDrop(), nullptr);
    // A busy preset system would make the pad refuse the file, so this is checked before the drop
    // and not left to show up as a missing path.
    ASSERT_FALSE(editor.viewMan->isPresetSystemBusy());
    editor.expectScreen("tests/data/HB_View/Controls/screen-generic-start.png");

    // the right arrow, then the down arrow: 0 -> 1 (the span of LP 24 dB) -> 4 below it
    editor.click(20 + 58, 20 + 32);
    EXPECT_EQ(editor.value(kDPadMode), 1.f);
    // The point (52, 78) is in the middle of the pad's width and 6 px above its lower edge, where
    // the down arrow is.
    editor.click(20 + 32, 20 + 58);
    EXPECT_EQ(editor.value(kDPadMode), 4.f);
    // Row first, then column: the first click went one column to the right, the second one row
    // down.
    EXPECT_EQ(editor.pad->getCoord(), (HB_View_DPad::Coord{1, 1}));

    // the middle opens the menu pane on its page; a button chooses Notch at (1, 2)
    editor.click(20 + 32, 20 + 32);
    // The value is the pad's "Menu Pane Layer" property from the skin, which is the number of the
    // pane's "Filters" layer.
    EXPECT_EQ(editor.value(kDPadLayer), 1.f);
    // One button for each cell of the 2 x 3 table.
    ASSERT_EQ(editor.pad->menuButtons().size(), 6u);
    // A column is 56 + 5 = 61 px wide and a row 24 + 5 = 29 px high. From the pane's corner (100,
    // 20), the offset 5, two columns and half a button give x = 255; the offset, one row and half
    // a button give y = 66.
    editor.click(100 + 5 + 2 * 61 + 28, 20 + 5 + 29 + 12);
    EXPECT_EQ(editor.value(kDPadMode), 5.f);
    EXPECT_TRUE(editor.pad->isMenuShowing()) << "a plain click leaves the menu open";

    // a WAV file dragged from this test's own window onto the file pad
    TempFolder folder;
    const std::string wav = folder.path() + "/Saw Wave.wav";
    std::vector<float> samples(256);
    // A rising ramp: -1 at the first sample, 0 at number 128 and 0.9921875 at the last, so it
    // stays just below 1.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 2.f * static_cast<float>(i) / 256.f - 1.f;
    HB_WaveSourceRecord record;
    // A single frame that spans the whole file. The writer gets only a bare pointer to the
    // samples, so these counts have to match the 256 entries of the buffer.
    record.numSamples = record.samplesPerFrame = 256;
    record.frameCount = 1;
    ASSERT_TRUE(writeWavetableWav(record, wav.c_str(), "Saw", samples.data()));
    // Aims at (325, 45), the centre of the 50 x 50 file pad. Window coordinates serve as screen
    // coordinates here, which holds while the host's window sits at the screen's origin.
    source.drop(editor.window.window()->id(), 300 + 25, 20 + 25, "file://" + wav + "\r\n");
    // The editor answers the source's messages only while it is pumped, so the wait has to run
    // here and not in a join.
    x11test::pumpUntil([&] { editor.pump(); }, [&] { return source.done.load(); }, 5000);
    EXPECT_TRUE(source.finished);
    // Checked on both sides: first that the path reached the parameter in the bridge, then that
    // the control holds the same text.
    EXPECT_EQ(editor.path, wav);
    EXPECT_STREQ(dynamic_cast<HB_FilePad*>(editor.find("Loader"))->getPath(), wav.c_str());
    // The menu was left open by the last click, so this one picture covers both the open menu and
    // the loaded pad.
    editor.expectScreen("tests/data/HB_View/Controls/screen-generic-menu-loaded.png");
}
