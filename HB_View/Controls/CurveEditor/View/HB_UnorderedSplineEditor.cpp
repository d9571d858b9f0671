/*
 * Holds the curves being edited and keeps them in step with the parameters of a sound module. A
 * module descriptor arrives first and names the module and its parameters; bindToModule then
 * connects the remaining ports by those names. Incoming values pass through setParameterValue,
 * which sorts them by port and checks curve records before storing them. Edits travel back through
 * sendCurves. Three controllers share the view's tools, grids, settings and guides, and
 * mController points to the one in use.
 */
#include "Controls/CurveEditor/View/HB_UnorderedSplineEditor.h"

#include "Controls/CurveEditor/Controllers/UNO_Curve_EditController.h"
#include "Controls/CurveEditor/Controllers/UNO_Curve_MorphController.h"
#include "Controls/CurveEditor/Controllers/UNO_Shapes_EditController.h"
#include "Controls/CurveEditor/Exchange/UNO_WaveImport.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Graphics/HB_View_SVG.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Undo/HB_UndoHistory.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace
{

const int32_t kDescriptorKinds[] = {k_complex};
const int32_t kPositionsKinds[] = {k_complex, k_complex | 0xA00};
const int32_t kCurveKinds[] = {k_complex, k_complex | 0x200};
const int32_t kSwitchKinds[] = {k_int, k_float, k_continuous, k_target};
// Rows are in port order, and the number after each name is the length of the kinds list beside
// it. Lengthening a list means raising that number too.
const HB_PortDescriptor kSplineEditorPorts[HB_UnorderedSplineEditor::kNumPorts] = {
    {0, "Module Descriptor", 1, kDescriptorKinds}, {1, "Curve Positions", 2, kPositionsKinds},
    {2, "Pre Listen Curve", 2, kCurveKinds},       {3, "Edit Curve", 2, kCurveKinds},
    {4, "Morph Target Curve", 2, kCurveKinds},     {5, "Guide Curve 1", 2, kCurveKinds},
    {6, "Guide Curve 2", 2, kCurveKinds},          {7, "Guide Curve 3", 2, kCurveKinds},
    {8, "Pre Listen Switch", 4, kSwitchKinds}};
const HB_Name32 kSplineEditorColourNames[HB_UnorderedSplineEditor::kNumColourSlots] = {
    "Background",  "Border",     "Grid",         "Loop",        "Dot",         "DotSelect",    "DotShadow",
    "Line",        "LineSelect", "LineHilite",   "LineShadow",  "Knots",       "MorphVectors", "SelectRect",
    "ToolTipText", "ToolTipBG",  "GuideCurve1",  "GuideCurve2", "GuideCurve3", "GridThick",    "GridLabel",
    "GridBand",    "RegionBack", "RegionSelect", "RegionLine",  "X_Meter"};
const HB_Name32 kSplineEditorGraphicNames[HB_UnorderedSplineEditor::kNumGraphicSlots] = {
    "ShapeEditor BG (tut nix)", "SplineEditor BG (tut nix)", "MorphEditor BG (tut nix)", "LoopHandle L",
    "LoopHandle R"};
const HB_Name32 kAlignmentNames[] = {"Left", "Right", ""};

constexpr uint32_t kEnvelopeBit = UnoSpline::kModeLoopRegion;

void sortAndRenumber(UnoSpline::Array& curve)
{
    curve.sortByX();
    curve.renumber();
}

// A module or parameter name of the record: at most 7 characters, terminated here whatever came in.
std::string nameOf(const char (&field)[ModuleDescriptor::kNameSize])
{
    return std::string(field, strnlen(field, sizeof(field)));
}

} // namespace

HB_ViewControl* HB_UnorderedSplineEditor::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_UnorderedSplineEditor(viewMan, bounds);
}

// The first two points share x 0, so the curve jumps from 0 to 1 at its start and then falls to 0
// at x 1.
void HB_UnorderedSplineEditor::makeDefaultEditCurve(UnoSpline::Array& curve)
{
    curve = UnoSpline::Array{};
    curve.numPoints = 3;
    UnoSpline::Point* p = curve.points;
    p[0].XY = {0.f, 0.f};
    p[0].IV = {0.1f, 0.7f};
    p[0].OV = {0.5f, 0.5f};
    p[0].flags = UnoSpline::kFlagFirst;
    p[1].XY = {0.f, 1.f};
    p[1].IV = {0.5f, 0.5f};
    p[1].OV = {0.5f, 0.5f};
    p[1].MV = {0.17f, 0.99f};
    p[2].XY = {1.f, 0.f};
    p[2].IV = {0.5f, 0.5f};
    p[2].OV = {0.1f, 0.7f};
    p[2].MV = {1.f, 0.f};
    p[2].flags = UnoSpline::kFlagLast;
    sortAndRenumber(curve);
}

// Seven points rise to 1 at x 0.5 and return to 0, which gives the morph a target that differs
// from the default edit curve.
void HB_UnorderedSplineEditor::makeDefaultMorphTarget(UnoSpline::Array& curve)
{
    static constexpr float kPoints[7][2] = {{0.f, 0.f},     {0.13f, 0.26f}, {0.33f, 0.67f}, {0.5f, 1.f},
                                            {0.64f, 0.73f}, {0.83f, 0.35f}, {1.f, 0.f}};
    curve = UnoSpline::Array{};
    curve.numPoints = 7;
    for (int i = 0; i < 7; ++i)
        curve.points[i].XY = {kPoints[i][0], kPoints[i][1]};
    curve.points[0].flags = UnoSpline::kFlagFirst;
    curve.points[6].flags = UnoSpline::kFlagLast;
    sortAndRenumber(curve);
}

// The wave importer takes a reference to the state object, so mWaveState has to be declared before
// mWaveImport: members are built in declaration order, not in the order of this list.
HB_UnorderedSplineEditor::HB_UnorderedSplineEditor(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_ViewControl(viewMan, bounds), mWaveState(std::make_unique<UNO_WaveImportState>()),
      mWaveImport(std::make_unique<UNO_WaveImport>(*this, *mWaveState))
{
    setName("SplineWave");
    setup(0, kNumPorts, kSplineEditorPorts, 0, nullptr, kNumColourSlots, kSplineEditorColourNames, kNumGraphicSlots, kSplineEditorGraphicNames,
          false);
    setTimerActive(true);
    makeDefaultEditCurve(mEditCurve);
    makeDefaultMorphTarget(mMorphTarget);
    for (size_t i = 0; i < mGuides.size(); ++i)
    {
        // The guides and their sent copies start out equal to the edit curve, which therefore has
        // to be filled before this loop. mGuideList keeps the addresses of the mGuides elements,
        // so that array must stay where it is.
        mGuides[i] = mEditCurve;
        mSentGuides[i] = mEditCurve;
        mGuideList.push_back(&mGuides[i]);
    }
    mCurvePositions.resize(static_cast<size_t>(mDescriptor.curveCount));
    mSharedTools.normalizedGrid = &mNormalizedGrid;
    mSharedTools.logarithmicGrid = &mLogarithmicGrid;
    // Installing hands each controller the grid, the shared tools and the guide list, so all of
    // these are prepared above.
    installController(kEditController, std::make_unique<UNO_Curve_EditController>());
    installController(kShapesController, std::make_unique<UNO_Shapes_EditController>());
    installController(kMorphController, std::make_unique<UNO_Curve_MorphController>());
    setupPaletteItems();
    // The starting grid is 16 by 4. A descriptor naming another listen module later replaces the X
    // value with its own default.
    performPaletteItem(ToolCode::GX, 16);
    performPaletteItem(ToolCode::GY, 4);
}

// The palette is told that this client is going, so that it does not keep using a destroyed view.
HB_UnorderedSplineEditor::~HB_UnorderedSplineEditor()
{
    if (iPalette* palette = getPalette()) palette->clientGone(this);
}

// Writes 19 descriptors to d and returns that number, so the caller's array must have room for
// them. Each one carries the address of a field in mSettings, the same object the curve
// controllers draw with.
int HB_UnorderedSplineEditor::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    Settings& s = mSettings;
    const Descriptor own[] = {
        describe("Left Inset", kFloat, nullptr, &s.leftInset, 0.f, 50.f, 10.f, 1.f),
        describe("Top Inset", kFloat, nullptr, &s.topInset, 0.f, 50.f, 10.f, 1.f),
        describe("Right Inset", kFloat, nullptr, &s.rightInset, 0.f, 50.f, 10.f, 1.f),
        describe("Bottom Inset", kFloat, nullptr, &s.bottomInset, 0.f, 50.f, 10.f, 1.f),
        describe("Curve Separation", kFloat, nullptr, &s.curveSeparation, 0.f, 50.f, 10.f, 1.f),
        describe("Line Width", kFloat, nullptr, &s.lineWidth, 1.f, 5.f, 2.f, 0.1f),
        describe("Dot Radius", kFloat, nullptr, &s.dotRadius, 2.f, 6.f, 3.f, 0.1f),
        describe("Grid X Label Size", kFloat, nullptr, &s.labelSize, 6.f, 12.f, 8.f, 1.f),
        describe("Grid X Label X", kFloat, nullptr, &s.labelX, -50.f, 50.f, 4.f, 1.f),
        describe("Grid X Label Y", kFloat, nullptr, &s.labelY, -25.f, 1000.f, 90.f, 1.f),
        describe("Grid X Label Alignment", kInteger, kAlignmentNames, &s.labelAlignment, 0.f, 1.f, 0.f, 1.f),
        describe("Grid X Line Overflow", kFloat, nullptr, &s.lineOverflow, -25.f, 25.f, 0.f, 1.f),
        describe("Grid Band Top", kFloat, nullptr, &s.bandTop, 0.f, 25.f, 0.f, 0.1f),
        describe("Grid Band Bottom", kFloat, nullptr, &s.bandBottom, 0.f, 25.f, 0.f, 0.1f),
        describe("Region Size", kFloat, nullptr, &s.regionSize, 0.f, 25.f, 0.f, 0.1f),
        describe("Region Offset", kFloat, nullptr, &s.regionOffset, 0.f, 5.f, 0.f, 0.1f),
        describe("Region Handle Width", kFloat, nullptr, &s.regionHandleWidth, 0.f, 24.f, 12.f, 0.1f),
        describe("Region Handle Spread", kFloat, nullptr, &s.regionHandleSpread, 0.f, 12.f, 6.f, 0.1f),
        describe("Mouse Travel", kFloat, nullptr, &s.mouseTravel, 50.f, 500.f, 200.f, 10.f),
    };
    std::copy(std::begin(own), std::end(own), d);
    return static_cast<int>(std::size(own));
}

std::vector<std::string> HB_UnorderedSplineEditor::getCursorNames() const
{
    static const char* const kNames[] = {
        "Arrow",          "ArrowSelect",    "ArrowHSelect", "Curve_L",    "Curve_Lpointy", "Curve_Lsharp",
        "Curve_S",        "Curve_Ssharp",   "Shape",        "GridStep",   "GridMoveY",     "AddPoints",
        "SplitPoints",    "Paint",          "Scale",        "Multiply",   "WarpLinear",    "WarpExpo",
        "WarpCubic",      "Rotate",         "HandleRotate", "CutSegment", "ExpoForm",      "MorphVector",
        "MoveRegionLeft", "MoveRegionRight"};
    std::vector<std::string> names;
    for (const char* name : kNames)
        names.push_back(std::string("UnoSplineWave.") + name);
    // The prefixed form is what the tools ask for, such as "UnoSplineWave.ArrowHSelect" in the
    // horizontal selection.
    return names;
}

// --- controllers ---

void HB_UnorderedSplineEditor::installController(ControllerKind kind,
                                                 std::unique_ptr<Abstract_UNO_EditController> controller)
{
    if (kind < 0 || kind >= kNumControllers) return;
    auto& slot = mControllers[static_cast<size_t>(kind)];
    // This destroys the controller held before. If it was the current one, mController would
    // dangle without the update at the end of the method.
    slot = std::move(controller);
    if (slot) slot->setGrid(&mNormalizedGrid);
    // A dynamic_cast of a null pointer gives null, so an empty slot passes through both blocks
    // untouched.
    if (auto* curveController = dynamic_cast<UNO_Curve_BaseController*>(slot.get()))
    {
        curveController->setSharedTools(&mSharedTools);
        curveController->setDrawingSettings(&mSettings);
    }
    if (auto* editController = dynamic_cast<UNO_Curve_EditController*>(slot.get()))
        editController->setGuides(mGuideList);
    if (kind == mControllerKind) mController = slot.get();
}

HB_UnorderedSplineEditor::ControllerKind HB_UnorderedSplineEditor::getControllerKind() const
{
    return mControllerKind;
}

// --- binding ---

void HB_UnorderedSplineEditor::setEntryCount(const HB_parameter* positions)
{
    // The size comes from the module: a damaged one must not grow the table without bound.
    const float bytes = positions != nullptr ? positions->maxValue : 0.f;
    // The limit is applied while the value is still a float, because converting a float too large
    // for int is undefined. A partial entry is dropped: a block of 10.5 entries counts as 10.
    const int fromSize = std::isfinite(bytes) && bytes > 0.f
                             ? static_cast<int>(std::min(bytes / sizeof(CurveEntry), 4096.f))
                             : 0;
    mEntryCount = std::min(fromSize, kMaxCurveEntries);
    // Old entries are wiped even if the count stays the same, so used and selected flags are gone
    // until the positions arrive again.
    mCurvePositions.assign(static_cast<size_t>(mEntryCount), CurveEntry{});
}

bool HB_UnorderedSplineEditor::connectParameterPort(int i, const HB_parameter* parameter)
{
    // Reports success without connecting, so an outside connection cannot replace the curve chosen
    // by selectCurve.
    if (i == kPortEditCurve || i == kPortMorphTarget) return true; // only bindToModule connects these
    if (i == kPortPositions) setEntryCount(parameter);
    return HB_ViewControl::connectParameterPort(i, parameter);
}

// Looks a parameter up by name and connects it only if it differs from the one already bound. A
// name that is empty or not found returns null and leaves the existing connection in place.
const HB_parameter* HB_UnorderedSplineEditor::bindPort(int port, const char* module, const char* parameter)
{
    HB_View_Interface* viewInterface = getViewMan() ? getViewMan()->getViewInterface() : nullptr;
    const HB_parameter* found =
        viewInterface && parameter[0] != 0 ? viewInterface->findParameter(module, parameter) : nullptr;
    if (found && found != getParamInfo(port))
    {
        // The table gets its size before the port is connected, because setParameterValue copies
        // as many bytes as the table holds.
        if (port == kPortPositions) setEntryCount(found);
        // Calls the base class directly, since this class's own override would turn the edit and
        // morph ports away. The old parameter is released before the new one is connected.
        HB_ViewControl::connectParameterPort(port, nullptr);
        HB_ViewControl::connectParameterPort(port, found);
    }
    return found;
}

void HB_UnorderedSplineEditor::bindToModule()
{
    const ModuleDescriptor& d = mDescriptor;
    // Without a valid selection there is no curve name to build, so no port is touched.
    if (mSelectedCurve < 0 || mSelectedCurve >= d.curveCount) return;
    const std::string curveModule = nameOf(d.curveModule), format = nameOf(d.curveParameterFormat);
    const std::string listenModule = nameOf(d.listenModule), listen = nameOf(d.listenParameter);
    const std::string guideModule = nameOf(d.guideModule);
    // With the format "Crv%d", number 3 gives "Crv3". A format without %d, or with another percent
    // sign after it, is returned unchanged. The text around the number is passed as arguments, so
    // it is never read as a format itself.
    const auto curveName = [&format](int number)
    {
        // the format comes from the module: only a single %d is ever expanded
        char name[32];
        const size_t at = format.find("%d");
        if (at == std::string::npos || format.find('%', at + 2) != std::string::npos) return format;
        std::snprintf(name, sizeof(name), "%s%d%s", format.substr(0, at).c_str(), number,
                      format.substr(at + 2).c_str());
        return std::string(name);
    };
    bindPort(kPortPositions, curveModule.c_str(), nameOf(d.positionsParameter).c_str());
    // Curves are indexed from 0 but named from 1, so the selected index 0 asks for number 1.
    bindPort(kPortEditCurve, curveModule.c_str(), curveName(mSelectedCurve + 1).c_str());
    // With no partner the morph port keeps the parameter it had.
    if (mMorphPartner >= 0)
        bindPort(kPortMorphTarget, curveModule.c_str(), curveName(mMorphPartner + 1).c_str());
    bindPort(kPortPreListenCurve, curveModule.c_str(), nameOf(d.preListenParameter).c_str());
    if (!bindPort(kPortPreListenSwitch, listenModule.c_str(), listen.c_str()))
        HB_STD::debugPrint("ParamInfo == nullptr 1 %s %s", listenModule.c_str(), listen.c_str());
    const std::string guide1 = nameOf(d.guideParameter[0]);
    if (!bindPort(kPortGuide1, guideModule.c_str(), guide1.c_str()))
        HB_STD::debugPrint("ParamInfo == nullptr 2 %s %s", guideModule.c_str(), guide1.c_str());
    bindPort(kPortGuide2, guideModule.c_str(), nameOf(d.guideParameter[1]).c_str());
    bindPort(kPortGuide3, guideModule.c_str(), nameOf(d.guideParameter[2]).c_str());
}

// Returns indices, not entries, ordered by position. If entry 0 lies at position 5 and entry 3 at
// position 2, the result is 3, 0.
std::vector<int> HB_UnorderedSplineEditor::listUsedCurves() const
{
    std::vector<int> used;
    for (size_t i = 0; i < mCurvePositions.size(); ++i)
        if (mCurvePositions[i].flags & CurveEntry::kUsed) used.push_back(static_cast<int>(i));
    // stable: equal positions keep index order
    std::stable_sort(used.begin(), used.end(),
                     [this](int a, int b)
                     { return mCurvePositions[size_t(a)].position < mCurvePositions[size_t(b)].position; });
    return used;
}

void HB_UnorderedSplineEditor::selectCurve(int index, bool send)
{
    const std::vector<int> used = listUsedCurves();
    const auto at = std::find(used.begin(), used.end(), index);
    // The morph partner is the next used curve by position. With the order 3, 0, 5, selecting 0
    // gives partner 5, while selecting 5 gives -1 because nothing follows it. An unused index has
    // no partner either.
    const int partner = used.size() >= 2 && at != used.end() && at + 1 != used.end() ? *(at + 1) : -1;
    if (index == mSelectedCurve && partner == mMorphPartner)
    {
        // An unchanged selection still binds if the edit port is missing, which happens when the
        // positions are connected before the curve is.
        if (!hasParameter(kPortEditCurve) && hasParameter(kPortPositions)) bindToModule();
        return;
    }
    mSelectedCurve = index;
    mMorphPartner = partner;
    // Exactly one entry can carry the selected mark afterwards; an index outside the table clears
    // it everywhere.
    for (size_t i = 0; i < mCurvePositions.size(); ++i)
    {
        if (static_cast<int>(i) == index)
            mCurvePositions[i].flags |= CurveEntry::kSelected;
        else
            mCurvePositions[i].flags &= ~CurveEntry::kSelected;
    }
    bindToModule();
    // The whole table is sent, not just the two changed entries, because the port's value is the
    // complete block.
    if (send && !mCurvePositions.empty()) setAndSendParameterValue(kPortPositions, mCurvePositions.data());
    // Morphing needs a second curve, so losing the partner switches from the morph controller back
    // to editing.
    if (mMorphPartner < 0 && mControllerKind == kMorphController) performPaletteItem(ToolCode::Edit, 1);
    invalidate();
}

// --- receiving ---

void HB_UnorderedSplineEditor::receiveDescriptor(const void* value)
{
    ModuleDescriptor incoming;
    // Works on a local copy, so the tag can be checked and the old descriptor compared before
    // anything is replaced.
    std::memcpy(&incoming, value, sizeof(incoming));
    if (incoming.tag != ModuleDescriptor::kTag)
    {
        HB_STD::debugPrint("HB_UnorderedSplineEditor::setParameterValue Port %d is not an ModuleDescriptor",
                           kPortDescriptor);
        return;
    }
    // The grid default is taken over only when the listen module changes. Receiving the same
    // descriptor again leaves a grid the user has set alone.
    if (std::memcmp(incoming.listenModule, mDescriptor.listenModule, sizeof(incoming.listenModule)) != 0)
        performPaletteItem(ToolCode::GX, incoming.gridXDefault);
    // Another module: the curve, positions, listen and guide ports follow it. Only the descriptor
    // is bound from outside, and the positions that would otherwise start the binding arrive on a
    // port that only the binding connects.
    const bool otherModule = std::memcmp(&incoming, &mDescriptor, sizeof(incoming)) != 0;
    // Has to come before bindToModule, which reads all its names from mDescriptor.
    mDescriptor = incoming;
    if (otherModule || !hasParameter(kPortEditCurve)) bindToModule();
}

void HB_UnorderedSplineEditor::receiveCurve(int port, const void* value)
{
    uint64_t tag = 0;
    std::memcpy(&tag, value, sizeof(tag));
    // Only the low 32 bits of the tag identify a curve record; the upper half is not compared.
    const auto found = static_cast<uint32_t>(tag);
    if (found != UnoSpline::Array::kTagLow)
    {
        if (port == kPortEditCurve)
            HB_STD::debugPrint(
                "HB_UnorderedSplineEditor::setParameterValue Port %d is not an Unordered Spline %X vs %X",
                port, found, UnoSpline::Array::kTagLow);
        else
            HB_STD::debugPrint(
                "HB_UnorderedSplineEditor::setParameterValue Port %d is not an Unordered Spline", port);
        return;
    }
    if (port == kPortPreListenCurve) return; // checked only: the module keeps what it plays
    // The negated comparison also turns away a size that is NaN.
    if (const HB_parameter* p = getParamInfo(port);
        p && !(p->maxValue >= static_cast<float>(sizeof(UnoSpline::Array))))
    {
        // a plain data parameter bound to a curve port: its block is shorter than a curve record
        HB_STD::debugPrint("HB_UnorderedSplineEditor::setParameterValue Port %d holds %d bytes, not a curve",
                           port, static_cast<int>(p->maxValue));
        return;
    }
    // The positions, descriptor and switch ports are handled before this method and the pre-listen
    // port has returned above, so what remains is a guide. Its port number minus kPortGuide1 is
    // the index, 0 to 2.
    UnoSpline::Array* target = port == kPortEditCurve     ? &mEditCurve
                               : port == kPortMorphTarget ? &mMorphTarget
                                                          : &mGuides[static_cast<size_t>(port - kPortGuide1)];
    // The value may be this view's own record, in which case there is nothing to copy.
    if (target != value) std::memmove(static_cast<void*>(target), value, sizeof(UnoSpline::Array));
    // the record came from outside: its counts and values are repaired before any tool reads them
    target->sanitize();
    // waveforms count their columns plainly, envelopes in cycles and divisions
    if (port == kPortEditCurve) mNormalizedGrid.plainColumnLabels = (mEditCurve.modeBits & kEnvelopeBit) == 0;
}

void HB_UnorderedSplineEditor::setParameterValue(int i, const void* value)
{
    // Null values and unknown ports are dropped before the base class sees them.
    if (value == nullptr || i < 0 || i >= kNumPorts) return;
    HB_ViewControl::setParameterValue(i, value);
    switch (i)
    {
    case kPortDescriptor:
        receiveDescriptor(value);
        return;
    case kPortPositions:
        // selectCurve sends this same table, so the value can point to it. memcpy must not be
        // given overlapping blocks.
        if (value != mCurvePositions.data())
            std::memcpy(mCurvePositions.data(), value, mCurvePositions.size() * sizeof(CurveEntry));
        // The new positions are only flagged here and applied later by the timer, so this case
        // returns without redrawing.
        mPositionsChanged = true;
        timerHasWork(); // hidden too, the timer applies them
        return;
    case kPortPreListenSwitch:
    {
        // Rounds to the nearest whole number, so 0.5 counts as on and 0.4 as off.
        const float v = std::floor(*static_cast<const float*>(value) + 0.5f);
        mPreListen = v > 0.f;
        // Switching on sends the current curve at once, so listening does not have to wait for the
        // next edit.
        if (mPreListen && mController)
            if (const UnoSpline::Array* current = mController->getCurve()) sendPreListenCurve(*current);
        updatePaletteItems();
        refreshPalette();
        break;
    }
    default:
        receiveCurve(i, value);
        break;
    }
    invalidate();
}

// --- sending ---

void HB_UnorderedSplineEditor::sendCurve(int port, UnoSpline::Array& curve)
{
    // An unbound port is skipped silently, so callers can send without checking the connection.
    if (hasParameter(port)) setAndSendParameterValue(port, &curve);
}

// The module names its pre-listen record itself, and the curve played comes with the edited curve's
// name: it goes under the module's name, so sending the points the module holds changes nothing.
void HB_UnorderedSplineEditor::sendPreListenCurve(const UnoSpline::Array& curve)
{
    // The name is taken from the block the port holds, so without one nothing is sent.
    const void* held = getPortParameterValue(kPortPreListenCurve);
    if (!held) return;
    // The name is replaced in a copy, which leaves the edited curve's own name as it is.
    UnoSpline::Array sent = curve;
    std::memcpy(sent.name, static_cast<const char*>(held) + offsetof(UnoSpline::Array, name),
                sizeof(sent.name));
    sendCurve(kPortPreListenCurve, sent);
}

// Forces the loop-region bit to match the kind the descriptor asks for. A waveform module clears
// the bit and an envelope module sets it; for another kind value the curve stays unchanged.
void HB_UnorderedSplineEditor::checkCurveKind(UnoSpline::Array& curve, const char* name)
{
    const bool envelope = (curve.modeBits & kEnvelopeBit) != 0;
    if (mDescriptor.curveKind == ModuleDescriptor::kKindWaveform && envelope)
    {
        curve.modeBits &= ~kEnvelopeBit;
        HB_STD::debugPrint("%s is envelope but should be waveform", name);
    }
    else if (mDescriptor.curveKind == ModuleDescriptor::kKindEnvelope && !envelope)
    {
        curve.modeBits |= kEnvelopeBit;
        HB_STD::debugPrint("%s is waveform but should be envelope", name);
    }
}

// Sends the pre-listen curve, the edit curve, the morph target and at most one guide. Both main
// curves go through checkCurveKind first, which may change their mode bits in place.
void HB_UnorderedSplineEditor::sendCurves()
{
    if (mController)
        if (const UnoSpline::Array* current = mController->getCurve()) sendPreListenCurve(*current);
    checkCurveKind(mEditCurve, "editCurve");
    checkCurveKind(mMorphTarget, "morphTarget");
    sendCurve(kPortEditCurve, mEditCurve);
    sendCurve(kPortMorphTarget, mMorphTarget);
    // Only the guide the controller is working on is sent. Without a controller the index is -1
    // and the range check skips the send.
    const int guide = mController ? mController->getGuideIndex() : -1;
    if (guide >= 0 && guide < kNumGuides) sendCurve(kPortGuide1 + guide, mGuides[static_cast<size_t>(guide)]);
}

// Records the edit curve and the three guides once at the start of a run of key edits. While the
// key edit stays open, further calls return early, so repeated key presses share one undo state.
// It has to run before the curve is changed, or the recorded state would already contain the edit.
void HB_UnorderedSplineEditor::recordKeyUndo()
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || viewMan->getUndo().isKeyEditOpen()) return;
    for (int port : {kPortEditCurve, kPortGuide1, kPortGuide2, kPortGuide3})
        addParameterUndo(port);
    viewMan->getUndo().setKeyEditOpen(true);
}
