// The curve editor over the real engine's "Osc1", on screen: a test skin of the editor with its tool
// palette and the curve selector, bound through the oscillator's curve descriptor. Drags with the real
// pointer (XTest) move a point, bend a segment with the S tool and move a curve along the selector's
// line, and each change arrives in the engine's curve parameters; the pictures are compared with their
// reviewed references.
#include "ClapScreenRig.h"
#include "Controls/CurveEditor/View/HB_UnorderedSplineEditor.h"
#include "Controls/CurveEditor/Selector/HB_View_UnoSplineSelect.h"
#include "Drawing/HB_X11_Context.h"
#include "HB_CLAP_View_Interface.h"
#include "Support/ReferenceImage.h"
#include "X11SkinEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace
{

using UnoSpline::Array;

constexpr int kCurveScreenWidth = 620, kCurveScreenHeight = 340;

// The editor at the left (its curve area (20, 20) 380 x 180), the palette at the right, the selector
// below the editor.
std::string curveScreenSkin()
{
    std::string skin =
        "COLOUR name='cBack' rgba='15191fff'\nCOLOUR name='cBorder' rgba='3a414cff'\n"
        "COLOUR name='cGrid' rgba='2c333dff'\nCOLOUR name='cGridThick' rgba='3f4855ff'\n"
        "COLOUR name='cLabel' rgba='8a94a3ff'\nCOLOUR name='cLine' rgba='54d07aff'\n"
        "COLOUR name='cSelect' rgba='f0a030ff'\nCOLOUR name='cDot' rgba='e8eef5ff'\n"
        "COLOUR name='cKnots' rgba='9aa4b3ff'\nCOLOUR name='cGuide' rgba='5a8ad8ff'\n"
        "COLOUR name='pBack' rgba='1c2026ff'\nCOLOUR name='pHead' rgba='2c323bff'\n"
        "COLOUR name='pCell' rgba='262b33ff'\nCOLOUR name='pLit' rgba='3d5f86ff'\n"
        "COLOUR name='pInk' rgba='d8dee8ff'\n"
        "COLOUR name='sBack' rgba='181c22ff'\nCOLOUR name='sLegend' rgba='8a94a3ff'\n"
        "COLOUR name='sLine' rgba='5f6b7aff'\nCOLOUR name='sDot' rgba='e8eef5ff'\n"
        "COLOUR name='sHigh' rgba='f0a030ff'\nCOLOUR name='sPreview' rgba='22272fff'\n"
        "COLOUR name='sCurve' rgba='54d07aff'\n"
        "CONTROL type='UnoSplineWave' name='Curves' parent='root' bounds='10 10 400 200'\n"
        "PARAMETER control='Curves' port='Module Descriptor' module='Osc1' parameter='CurveMD'\n";
    const auto colours =
        [&skin](const char* control, std::initializer_list<std::pair<int, const char*>> slots)
    {
        for (const auto& [slot, colour] : slots)
            skin += std::string("PROPERTY control='") + control + "' name='colours' id='" +
                    std::to_string(slot) + "' value='" + colour + "'\n";
    };
    colours("Curves", {{0, "cBack"},
                       {1, "cBorder"},
                       {2, "cGrid"},
                       {4, "cDot"},
                       {5, "cSelect"},
                       {7, "cLine"},
                       {8, "cSelect"},
                       {9, "cSelect"},
                       {11, "cKnots"},
                       {16, "cGuide"},
                       {19, "cGridThick"},
                       {20, "cLabel"}});
    skin += "CONTROL type='Palette' name='Tools' parent='root' bounds='420 10 190 320'\n"
            "PROPERTY control='Tools' name='Cell Width' id='0' value='88'\n"
            "PROPERTY control='Tools' name='Cell Height' id='0' value='20'\n"
            "PROPERTY control='Tools' name='Label Font Size' id='0' value='8'\n"
            "PROPERTY control='Tools' name='client' id='0' value='Curves'\n";
    colours("Tools", {{0, "pBack"}, {2, "pHead"}, {3, "pCell"}, {4, "pLit"}, {6, "pInk"}});
    skin += "CONTROL type='UnoSplineSelect' name='Selector' parent='root' bounds='10 215 400 115'\n"
            "PARAMETER control='Selector' port='Module Descriptor' module='Osc1' parameter='CurveMD'\n";
    colours("Selector", {{0, "sBack"},
                         {2, "sLegend"},
                         {3, "sLine"},
                         {4, "sDot"},
                         {5, "sHigh"},
                         {6, "sLine"},
                         {7, "sPreview"},
                         {8, "sCurve"},
                         {9, "sHigh"},
                         {11, "sHigh"}});
    return skin;
}

struct ClapCurveEditorScreen : claptest::ProductScreenTest
{
};

// The engine's curve record of that parameter.
Array engineCurve(HB_CLAP_View_Interface& bridge, const HB_parameter* p)
{
    Array curve;
    if (const void* value = p ? bridge.getParameterValue(p->paramNumber) : nullptr)
        std::memcpy(static_cast<void*>(&curve), value, sizeof curve);
    return curve;
}

std::vector<CurveEntry> engineEntries(HB_CLAP_View_Interface& bridge, const HB_parameter* p)
{
    std::vector<CurveEntry> entries(p ? static_cast<size_t>(p->maxValue) / sizeof(CurveEntry) : 0);
    if (const void* value = p ? bridge.getParameterValue(p->paramNumber) : nullptr)
        std::memcpy(entries.data(), value, entries.size() * sizeof(CurveEntry));
    return entries;
}

std::string curveModuleOf(const ModuleDescriptor& d)
{
    return std::string(d.curveModule, strnlen(d.curveModule, sizeof d.curveModule));
}

// The curve area of the editor in the skin above: x = 20 + X / E * 380, y = 20 + (1 - Y) * 180.
vecT<int> pixelOf(const Array& curve, float x, float y)
{
    const float first = curve.points[0].XY.x, extent = curve.points[curve.pointCount() - 1].XY.x - first;
    return {static_cast<int>(std::lround(20.f + (x - first) / extent * 380.f)),
            static_cast<int>(std::lround(20.f + (1.f - y) * 180.f))};
}

// The window as the X server shows it.
void expectScreen(X11SkinEditor& editor, const char* reference)
{
    editor.window.connection().sync();
    const std::vector<uint32_t> shown =
        editor.window.window()->readPixels({0, 0, kCurveScreenWidth, kCurveScreenHeight});
    ASSERT_EQ(shown.size(), size_t(kCurveScreenWidth) * kCurveScreenHeight);
    HB_X11_Context picture(kCurveScreenWidth, kCurveScreenHeight);
    for (int row = 0; row < kCurveScreenHeight; ++row)
        for (int column = 0; column < kCurveScreenWidth; ++column)
            picture.getPixels()[size_t(row) * picture.getStride() + column] =
                shown[size_t(row) * kCurveScreenWidth + column];
    expectImage(picture, reference, 2);
}

// Press at from, move by (dx, dy) in eight steps, release. The editor holds the pointer still while it
// drags, so each step moves on from wherever the pointer is.
void drag(X11SkinEditor& editor, vecT<int> from, int dx, int dy)
{
    editor.host.movePointer(from.x, from.y);
    editor.pump(3);
    editor.host.button(1, true);
    editor.pump(3);
    for (int i = 0; i < 8; ++i)
    {
        const auto [x, y] = editor.host.pointer();
        editor.host.movePointer(x + dx / 8, y + dy / 8);
        editor.pump(2);
    }
    editor.host.button(1, false);
    editor.pump(5);
}

// The editor and the selector bound to the oscillator's curves, its first curve in the editor.
struct BoundScreen
{
    explicit BoundScreen(HB_CLAP_View_Interface& bridge)
        : bridge(bridge), editor(&bridge, kCurveScreenWidth, kCurveScreenHeight, curveScreenSkin())
    {
    }
    bool open()
    {
        if (!editor.open()) return false;
        alerts.emplace(); // over the editor's own dialogs, which it installs when it opens
        editor.pump(5);
        view = dynamic_cast<HB_UnorderedSplineEditor*>(editor.find("Curves"));
        selector = dynamic_cast<HB_View_UnoSplineSelect*>(editor.find("Selector"));
        if (!view || !selector) return false;
        // the descriptor names the module that holds the curves; the editor bound the rest from it
        module = curveModuleOf(view->getDescriptor());
        positions = bridge.findParameter(module.c_str(), "CrvPos");
        selector->connectParameterPort(HB_View_UnoSplineSelect::kPortPositions, positions);
        curve1 = bridge.findParameter(module.c_str(), "Curve1");
        editor.pump(20);
        return positions && curve1;
    }
    HB_CLAP_View_Interface& bridge;
    X11SkinEditor editor;
    HB_UnorderedSplineEditor* view = nullptr;    // owned by the editor
    HB_View_UnoSplineSelect* selector = nullptr; // owned by the editor
    std::string module;
    const HB_parameter* positions = nullptr;
    const HB_parameter* curve1 = nullptr;
    std::optional<claptest::InstantAlerts> alerts;
};

} // namespace

TEST_F(ClapCurveEditorScreen, APointDraggedInTheEditorMovesInTheOscillatorsCurve)
{
    claptest::ProductRig rig;
    ASSERT_TRUE(rig.create());
    HB_CLAP_View_Interface bridge(rig.object());
    BoundScreen s(bridge);
    X11_REQUIRE(s.editor.host);
    ASSERT_TRUE(s.open());
    ASSERT_EQ(s.view->getParamInfo(HB_UnorderedSplineEditor::kPortEditCurve), s.curve1);
    const Array before = engineCurve(bridge, s.curve1);
    ASSERT_GE(before.pointCount(), 2);
    EXPECT_FALSE(Array::isDifferent(before, s.view->getEditCurve())) << "the oscillator's curve arrived";
    ASSERT_NE(s.view->getPalette(), nullptr) << "the palette took the editor as its client";

    // the last point, 36 of the area's 180 px up: 0.2 higher, or on the grid line it pulls to
    const int last = before.pointCount() - 1;
    const UnoSpline::Point p = before.points[last];
    ASSERT_LE(p.XY.y, 0.8f);
    drag(s.editor, pixelOf(before, p.XY.x, p.XY.y), 0, -36);
    const Array after = engineCurve(bridge, s.curve1);
    ASSERT_EQ(after.pointCount(), before.pointCount());
    EXPECT_NEAR(after.points[last].XY.y, p.XY.y + 0.2f, 0.03f) << "the engine's curve follows the drag";
    EXPECT_FLOAT_EQ(after.points[last].XY.x, p.XY.x);
    EXPECT_FALSE(Array::isDifferent(after, s.view->getEditCurve()));
    for (int i = 1; i < last; ++i)
        EXPECT_FLOAT_EQ(after.points[i].XY.y, before.points[i].XY.y) << "point " << i;

    s.editor.pump(5);
    expectScreen(s.editor, "tests/data/HB_View/CurveEditor/screen-osc1-point-drag.png");
}

TEST_F(ClapCurveEditorScreen, TheSToolAndTheSelectorChangeTheOscillatorsCurves)
{
    claptest::ProductRig rig;
    ASSERT_TRUE(rig.create());
    HB_CLAP_View_Interface bridge(rig.object());
    BoundScreen s(bridge);
    X11_REQUIRE(s.editor.host);
    ASSERT_TRUE(s.open());

    // the S tool on the first segment, dragged 40 px up from its middle
    ASSERT_TRUE(s.view->performPaletteItem(ToolCode::S, 1));
    s.editor.pump(3);
    const Array before = engineCurve(bridge, s.curve1);
    ASSERT_GE(before.pointCount(), 2);
    const float x0 = before.points[0].XY.x, x1 = before.points[1].XY.x;
    const float mid = (x0 + x1) / 2.f;
    drag(s.editor, pixelOf(before, mid, before.valueAt(true, mid)), 0, -40);
    const Array bent = engineCurve(bridge, s.curve1);
    ASSERT_EQ(bent.pointCount(), before.pointCount()) << "the S tool shapes, it adds no point";
    const bool handlesMoved =
        bent.points[0].OV.x != before.points[0].OV.x || bent.points[0].OV.y != before.points[0].OV.y ||
        bent.points[1].IV.x != before.points[1].IV.x || bent.points[1].IV.y != before.points[1].IV.y;
    EXPECT_TRUE(handlesMoved) << "the segment's handles reach the engine";
    EXPECT_FLOAT_EQ(bent.points[0].XY.y, before.points[0].XY.y) << "its ends stay";
    EXPECT_FLOAT_EQ(bent.points[1].XY.y, before.points[1].XY.y);
    EXPECT_FALSE(Array::isDifferent(bent, s.view->getEditCurve()));
    s.editor.pump(5);
    expectScreen(s.editor, "tests/data/HB_View/CurveEditor/screen-osc1-s-tool.png");

    // the selector: the last used curve's dot dragged left along the line
    const std::vector<int> used = s.selector->listUsedCurves();
    ASSERT_GE(used.size(), 2u);
    const int last = used.back();
    const std::vector<CurveEntry> entriesBefore = engineEntries(bridge, s.positions);
    ASSERT_GT(entriesBefore.size(), static_cast<size_t>(last));
    const vecT<float> dot = s.selector->dotPosition(last);
    drag(s.editor, {static_cast<int>(std::lround(dot.x)), static_cast<int>(std::lround(dot.y))}, -80, 0);
    const std::vector<CurveEntry> entriesAfter = engineEntries(bridge, s.positions);
    EXPECT_LT(entriesAfter[size_t(last)].position, entriesBefore[size_t(last)].position - 5.f)
        << "the curve's position in the engine moved with the dot";
    EXPECT_NE(entriesAfter[size_t(last)].flags & CurveEntry::kUsed, 0u);
    s.editor.pump(20); // the editor follows the selected curve at its next tick
    expectScreen(s.editor, "tests/data/HB_View/CurveEditor/screen-osc1-selector-drag.png");
}
