// The curve editor on a real display, bound through a module's curve descriptor: an XTest drag moves
// a point of the module's curve, a right press pops the Edit controller's menu up and a choice from it
// edits the curve the module holds; the editor's picture after the drag matches its reference.
#include "Controls/CurveEditor/View/HB_UnorderedSplineEditor.h"
#include "Core/Objects/HB_NativeMenuTable.h"
#include "Support/ReferenceImage.h"
#include "Support/RigBridge.h"
#include "Support/ViewCoreTestRig.h"
#include "X11SkinEditor.h"
#include "X11TestRig.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{

using UnoSpline::Array;

constexpr int kScreenWidth = 420, kScreenHeight = 220;
constexpr uint32_t kSplineType = k_complex | 0x200;
constexpr uint32_t kEntriesType = k_complex | 0xA00;

Array straightCurve(float y0, float y1)
{
    Array a;
    a.numPoints = 2;
    a.points[0].XY = {0.f, y0};
    a.points[0].flags = UnoSpline::kFlagFirst;
    a.points[1].XY = {1.f, y1};
    a.points[1].flags = UnoSpline::kFlagLast;
    a.renumber();
    return a;
}

void nameField(char (&field)[ModuleDescriptor::kNameSize], const char* text)
{
    std::strncpy(field, text, sizeof(field) - 1);
}

// "Osc1" as the engine shows it: a waveform descriptor, the curve positions and two curves; what the
// editor sends lands in the curves here.
struct OscCurves : RigBridge
{
    OscCurves()
    {
        descriptor.curveCount = 2;
        nameField(descriptor.curveModule, "Osc1");
        nameField(descriptor.curveParameterFormat, "Curve%d");
        nameField(descriptor.positionsParameter, "CrvPos");
        descriptor.gridXMin = 2, descriptor.gridXMax = 8, descriptor.gridXDefault = 4;
        descriptor.curveKind = ModuleDescriptor::kKindWaveform;
        descriptorIndex = add(HB_parameter("CurveMD", "Module Descriptor", k_complex, kUnitGeneric, 0.f, 188.f, 1.f), 1, 0.f);
        positionsIndex = add(HB_parameter("CrvPos", "Curve Positions", kEntriesType, kUnitGeneric, 0.f, 16.f, 1.f), 1, 0.f);
        for (int i = 0; i < 2; ++i)
        {
            const std::string name = "Curve" + std::to_string(i + 1);
            curveIndex[i] = add(HB_parameter(name.c_str(), name.c_str(), kSplineType, kUnitGeneric, 0.f, 9328.f, 1.f), 1, 0.f);
        }
        curves[0] = straightCurve(0.f, 1.f);
        curves[1] = straightCurve(1.f, 0.f);
        positions[0] = {0.f, CurveEntry::kUsed | CurveEntry::kSelected};
        positions[1] = {64.f, CurveEntry::kUsed};
        publish();
    }
    Array* curveAt(int32_t index)
    {
        for (int k = 0; k < 2; ++k)
            if (index == curveIndex[k]) return &curves[k];
        return nullptr;
    }
    const void* getParameterValue(int32_t index) override
    {
        if (index == descriptorIndex) return &descriptor;
        if (index == positionsIndex) return positions;
        if (Array* curve = curveAt(index)) return curve;
        return RigBridge::getParameterValue(index);
    }
    void view_setParameter(int32_t index, const void* value) override
    {
        if (index == positionsIndex)
            std::memcpy(positions, value, sizeof(positions));
        else if (Array* curve = curveAt(index))
            std::memcpy(static_cast<void*>(curve), value, sizeof(Array));
        else
            RigBridge::view_setParameter(index, value);
    }
    ModuleDescriptor descriptor;
    CurveEntry positions[2] = {};
    Array curves[2];
    int32_t descriptorIndex = -1, positionsIndex = -1, curveIndex[2] = {-1, -1};
};

// The panel behind the editor, as a skin's background would be.
class PanelRoot : public viewcoretest::TestControl
{
  public:
    using TestControl::TestControl;
    void draw(HB_Context* context, const HB_Rect&) override
    {
        context->setRGBA32(0x202428ffu);
        context->fillRect(getBounds());
    }
};

struct CurveEditorScreen : OscCurves, X11SkinEditor
{
    CurveEditorScreen()
        : X11SkinEditor(static_cast<OscCurves*>(this), kScreenWidth, kScreenHeight,
                        "CONTROL type='UnoSplineWave' name='Curves' parent='root' bounds='10 10 400 200'\n"
                        "PARAMETER control='Curves' port='Module Descriptor' module='Osc1' parameter='CurveMD'\n"
                        "PARAMETER control='Curves' port='Curve Positions' module='Osc1' parameter='CrvPos'\n",
                        [](HB_ViewMan* viewMan, HB_Rect bounds) { return new PanelRoot(viewMan, bounds); })
    {
    }
    // Press at from and drag by (dx, dy) in six steps, released there. The editor hides the pointer
    // and holds it still while dragging, so each step moves on from wherever the pointer is held.
    void drag(vecT<int> from, int dx, int dy)
    {
        host.movePointer(from.x, from.y);
        pump(3);
        host.button(1, true);
        pump(3);
        for (int i = 0; i < 6; ++i)
        {
            const auto [x, y] = host.pointer();
            host.movePointer(x + dx / 6, y + dy / 6);
            pump(2);
        }
        host.button(1, false);
        pump(3);
    }
};

// The pop-up's entries as the view manager handed them to the menu, in table order, separators as
// "-". Runs on the user's thread while the editor's thread waits inside the menu's event loop, which
// leaves the table alone until a choice is made.
std::vector<std::string> readOpenMenu(const HB_ViewMan& viewMan)
{
    std::vector<std::string> titles;
    for (int32_t n = 1; n <= viewMan.getNativeMenuCount(); ++n)
    {
        const HB_NativeMenuEntry* entry = viewMan.getNativeMenuEntry(n);
        if (entry && !(entry->flags & kNativeMenuSubMenu))
            titles.push_back((entry->flags & kNativeMenuSeparator) || !entry->title ? "-" : entry->title);
    }
    return titles;
}

} // namespace

TEST(HB_X11_CurveEditorScreen, DragAndContextMenuEditTheModulesCurve)
{
    CurveEditorScreen editor;
    X11_REQUIRE(editor.host);
    ASSERT_TRUE(editor.open());
    editor.pump(5);
    auto* view = dynamic_cast<HB_UnorderedSplineEditor*>(editor.find("Curves"));
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->getController(), nullptr);
    ASSERT_EQ(view->getEditCurve().points[1].XY.y, 1.f) << "curve 1 arrived";

    // The curve's end (1, 1) sits at the frame's top right; 54 of its 180 px down is 0.3 lower.
    editor.drag({400, 20}, 0, 54);
    x11test::pumpUntil([&] { editor.pump(); }, [&] { return editor.curves[0].points[1].XY.y < 1.f; });
    EXPECT_NEAR(editor.curves[0].points[1].XY.y, 0.7f, 1e-5f) << "the module's curve follows the drag";
    EXPECT_FLOAT_EQ(editor.curves[0].points[0].XY.y, 0.f) << "the other point stays";
    EXPECT_FLOAT_EQ(editor.curves[1].points[0].XY.y, 1.f) << "the other curve stays";

    editor.pump(5);
    editor.host.saveScreen("curve-editor-drag.png", 0, 0, kScreenWidth, kScreenHeight);
    expectImage(editor.viewMan->getWindowContext(), "tests/data/HB_View/CurveEditor/x11-editor-after-drag.png");

    // A right press in the empty middle opens the menu; the user picks "FlipY" from it.
    constexpr int kPressX = 150, kPressY = 150;
    editor.host.movePointer(kPressX, kPressY);
    editor.pump(3);
    std::vector<std::string> titles;
    bool offered = false;
    x11test::whileUserActs(
        300,
        [&](x11test::HostRig& user)
        {
            titles = readOpenMenu(*editor.viewMan);
            user.saveScreen("curve-editor-menu.png", 0, 0, kScreenWidth, kScreenHeight);
            user.button(3, false);
            // the menu stays inside the editor's window, where its rows say
            int x = 0, y = 0;
            offered = user.findMenuRow("FlipY", x, y);
            user.movePointer(offered ? x : kScreenWidth + 40, offered ? y : kScreenHeight + 40);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            user.button(1, true); // not offered: a click outside dismisses
            user.button(1, false);
        },
        [&]
        {
            editor.host.button(3, true);
            editor.pump(3); // the press runs the menu until the user chose
        });
    editor.pump(3);

    // one selected point, nothing on the clipboard: the point's entries and the curve's actions
    EXPECT_EQ(titles, (std::vector<std::string>{"Copy Value", "-", "FlipX", "FlipY", "Beautify", "Simplify",
                                                       "SinOMatic", "LineUp", "DistributeX", "CleanUp", "-",
                                                       "SelectAll", "SelectSimilar", "InvertSelection", "-",
                                                       "Delete", "-", "ExportWav"}));
    ASSERT_TRUE(offered) << "FlipY is offered";
    x11test::pumpUntil([&] { editor.pump(); }, [&] { return editor.curves[0].points[1].XY.y < 0.5f; });
    EXPECT_NEAR(editor.curves[0].points[1].XY.y, 0.3f, 1e-5f) << "the dragged, selected point flips";
    EXPECT_FLOAT_EQ(editor.curves[0].points[0].XY.y, 0.f) << "the unselected one stays";
}
