// The curve editor's palette items, one per command code, in the order the palette shows them.
// Their states follow the view and its controller (updatePaletteItems); the same items title and
// enable the view's context menu. The guide and shape items show their curves as icons.

#include "Controls/CurveEditor/View/HB_UnorderedSplineEditor.h"

#include "Curves/UnoSpline_Shaping.h"
#include "Graphics/HB_CurveSVG.h"
#include "Graphics/HB_View_SVG.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

namespace
{

// The palette's item kinds as the curve editor uses them.
constexpr int32_t kInert = PaletteItem::kKindPlain;    // shown, no action in menus
constexpr int32_t kToggle = PaletteItem::kKindSwitch;  // on or off
constexpr int32_t kLit = PaletteItem::kKindToggle;     // on or off, its cell lit while on
constexpr int32_t kMode = PaletteItem::kKindToggle;    // one of a set of modes or tools
constexpr int32_t kOptions = PaletteItem::kKindChoice; // value indexes the option names
constexpr int32_t kAction = PaletteItem::kKindPush;    // runs once per press
constexpr int32_t kNumber = PaletteItem::kKindNumber;  // minimum .. maximum
constexpr int32_t kSpacer = PaletteItem::kKindSeparator;

using OptionNames = char[32];
const OptionNames kReticulatorNames[] = {"Match", "Smooth", "Linear", ""};
const OptionNames kPrecisionNames[] = {"Low", "Medium", "High", "Extreme", ""};
const OptionNames kDissimilarityNames[] = {"Total",     "Blockwise",   "Sequential",
                                           "Recursive", "MiddlePoint", ""};
const OptionNames kSqueezeNames[] = {"Squish", "Keep Shape", "Keep Order", "Env Mode", ""};
const OptionNames kCurvatureNames[] = {"L", "S", "Lpointy", "Lsharp", "Ssharp", ""};
const OptionNames kMorphTypeNames[] = {"Crossfade",     "Point By Point",  "Closest X",
                                       "Closest X & Y", "Peaks & Valleys", ""};

template <size_t N> void giveOptions(PaletteItem& item, const OptionNames (&names)[N])
{
    item.choiceNames = names;
    item.minimum = 0;
    item.maximum = static_cast<int32_t>(N) - 2; // the last name only ends the list
    item.value = 0;
}

void setLabel(PaletteItem& item, const char* label)
{
    std::snprintf(item.name, sizeof(item.name), "%s", label);
}

void setRange(PaletteItem& item, int32_t minimum, int32_t maximum, int32_t value)
{
    item.minimum = minimum;
    item.maximum = maximum;
    item.value = value;
}

} // namespace

void HB_UnorderedSplineEditor::setupPaletteItems()
{
    using namespace ToolCode;
    // one heading per group number the items below use: a palette lays out no item without its group
    mGroupNames = {"View",  "Import", "Mode",      "Grid",      "Guides", "Shapes", "Points",
                   "Tools", "Curve",  "Clipboard", "Selection", "Morph",  "Closing"};
    mPaletteItems.clear();
    const auto add = [this](int32_t code, int32_t kind, int32_t group) -> PaletteItem&
    {
        addPaletteItem(code, kind, group);
        return mPaletteItems.back();
    };
    const auto addAll = [&add](std::initializer_list<int32_t> codes, int32_t kind, int32_t group)
    {
        for (int32_t code : codes)
            add(code, kind, group);
    };
    // the view's two switches change what is heard and shown: their cells light while on
    add(Listen, kLit, 0);
    add(Help, kLit, 0);
    setLabel(add(Spacer, kSpacer, 0), "----");
    setLabel(add(ImportToggle, kToggle, 1), "[close]");
    PaletteItem& tolerance = add(ImportTolerance, kNumber, 1);
    setLabel(tolerance, "Tolerance");
    setRange(tolerance, 0, 10, 0);
    PaletteItem& maxPoints = add(ImportMaxNumPoints, kNumber, 1);
    setLabel(maxPoints, "Max Points");
    setRange(maxPoints, 8, 100, 0);
    addAll({ImportOptimizeEnds, ImportOptimizePhase}, kToggle, 1);
    PaletteItem& maxFrames = add(ImportMaxNumFrames, kNumber, 1);
    setLabel(maxFrames, "Max Frames");
    setRange(maxFrames, 2, 16, 0);
    giveOptions(add(ImportReticulator, kOptions, 1), kReticulatorNames);
    giveOptions(add(AnalysisPrecision, kOptions, 1), kPrecisionNames);
    giveOptions(add(Dissimilarity, kOptions, 1), kDissimilarityNames);
    addAll({PitchOrAll, ImportDo}, kToggle, 1);
    addAll({Shapes, Edit, Morph, PreviousCurve, NextCurve}, kMode, 2);
    if (mDescriptor.curveKind == ModuleDescriptor::kKindWaveform) add(HarmonicGrid, kToggle, 3);
    PaletteItem& gridX = add(GX, kNumber, 3);
    setLabel(gridX, "Grid X");
    setRange(gridX, mDescriptor.gridXMin, mDescriptor.gridXMax, mDescriptor.gridXDefault);
    PaletteItem& gridY = add(GY, kNumber, 3);
    setLabel(gridY, "Grid Y");
    setRange(gridY, 2, 24, 4);
    addAll({GridSnapXY, GridSnapX, GridSnapY}, kToggle, 3);
    giveOptions(add(SqueezeTrimStop, kOptions, 3), kSqueezeNames);
    addAll({EditGuide, Guide1, Guide2, Guide3}, kMode, 4);
    addAll({ShapeFlipX, ShapeFlipY, ShapeAutoFlip}, kToggle, 3);
    for (int32_t code = Shape01; code <= Shape12; ++code)
        add(code, kMode, 5);
    addAll({GridMoveY, GridStep}, kMode, 5);
    giveOptions(add(CurvatureSelect, kOptions, 6), kCurvatureNames);
    addAll({MoveXY, MoveX, MoveY, MorphVector, Select, HSelect}, kMode, 6);
    add(Handles, kToggle, 6);
    addAll({ArrowTool, AddPoints, PointSplit, Paint}, kMode, 7);
    addAll({Copy, CopySVG, Paste}, kAction, 9);
    addAll({Scale, Multiply, WarpLinear, WarpExpo, WarpCubic, Rotate, ExpoForm, Pinch, HandleRotate}, kMode,
           7);
    addAll({FlipX, FlipY, SinOMatic, Simplify, Beautify, LineUp, DistributeX, CleanUp, ForceGrid, ExportWav,
            Add1, Add4, Double, Half},
           kAction, 8);
    addAll({CloseShapeLeft, CloseShapeRight}, kToggle, 12);
    add(Delete, kAction, 8);
    addAll({SelectSimilar, SelectAll, InvertSelection, ExpandSelectionL, ExpandSelectionR, MoveSelectionL,
            MoveSelectionR},
           kAction, 10);
    addAll({CurveToGuide, GuideToCurve}, kInert, 8);
    addAll({MaxTo, MinTo, ScaleBelow, ScaleAbove, CutAbove, CutBelow, PrintTo, AddFitting, SetLoopStart,
            SetLoopEnd, SetLoopToSelection},
           kAction, 8);
    giveOptions(add(MorphType, kOptions, 11), kMorphTypeNames);
    PaletteItem& easeOut = add(MorphEaseOut, kNumber, 11);
    setLabel(easeOut, "Ease Out");
    setRange(easeOut, 0, 100, 0);
    PaletteItem& easeIn = add(MorphEaseIn, kNumber, 11);
    setLabel(easeIn, "Ease In");
    setRange(easeIn, 0, 100, 0);
    add(Nothing, kMode, 0);
}

void HB_UnorderedSplineEditor::makePaletteIcon(const UnoSpline::Array& curve, int32_t code, HB_Colour* colour)
{
    constexpr float kIconSize = 20.f, kIconMargin = 2.f; // SVG units
    const auto item = std::find_if(mPaletteItems.begin(), mPaletteItems.end(),
                                   [code](const PaletteItem& i) { return i.id == code; });
    if (item == mPaletteItems.end()) return;
    UnoSpline::Array picture = curve;
    for (int i = 0; i < picture.pointCount(); ++i)
        picture.points[i].flags &=
            static_cast<uint16_t>(~(UnoSpline::kFlagSelected | UnoSpline::kFlagSegmentSelected));
    UnoSpline::fitRegionIntoRect(picture, {0.f, 0.f, 1.f, 1.f});
    const std::string text = UnoSpline::toSVG(picture, false, false, kIconSize, kIconMargin);
    std::unique_ptr<HB_View_SVG>& icon = mPaletteIcons[code];
    // only an icon of this view is rebuilt: a skin's picture on the item is shared and stays as it is
    if (icon)
        icon->reloadFromText(text);
    else
    {
        icon = std::make_unique<HB_View_SVG>(text);
        icon->setProperty("flexRatio", 0, "1");
    }
    item->graphic = icon.get();
    icon->setColour(0, colour); // the curve's stroke
    icon->rebuildImage(false);  // the colours are taken again at the next draw
}
