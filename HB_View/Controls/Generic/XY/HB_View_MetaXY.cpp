/*
 * Lets one pointer gesture drive up to eight parameters, ports 0 to 3 on the X axis and 4 to 7 on
 * the Y axis. Connecting a parameter sets its port's limits and its axis's drag step; a press
 * stores the start values, and a drag sends start plus offset, clamped to those limits. Wheel and
 * double-click write through the same ports. In the editor, the menu sets the display mode and the
 * value converters, and fills an axis from the selected controls by a broadcast whose answers
 * arrive in receiveMessage while gMetaXYAssignMode is set.
 */
#include "Controls/Generic/XY/HB_View_MetaXY.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Graphic.h"
#include "Model/HB_ValueToString.h"
#include "ViewMan/Core/HB_InfoDisplayRecord.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Core/HB_ViewManMidiLearn.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

const int32_t kMetaXYFloatKinds[] = {1, 2};
// The table index is the port number, X ports before Y ports; loops here count from kPortFirstX or
// kPortFirstY over kPortsPerAxis ports.
const HB_PortDescriptor kMetaXYPorts[HB_View_MetaXY::kNumPorts] = {
    {0, "MetaX Value1", 2, kMetaXYFloatKinds}, {1, "MetaX Value2", 2, kMetaXYFloatKinds},
    {2, "MetaX Value3", 2, kMetaXYFloatKinds}, {3, "MetaX Value4", 2, kMetaXYFloatKinds},
    {4, "MetaY Value1", 2, kMetaXYFloatKinds}, {5, "MetaY Value2", 2, kMetaXYFloatKinds},
    {6, "MetaY Value3", 2, kMetaXYFloatKinds}, {7, "MetaY Value4", 2, kMetaXYFloatKinds},
};
const HB_Name32 kMetaXYColourNames[HB_View_MetaXY::kNumColours] = {"DisplayInfoColour", "Scan 1", "Scan 2", "Scan 3",
                                                                   "Scan 4", "Frame", "Nupsie"};
const HB_Name32 kMetaXYGraphicNames[HB_View_MetaXY::kNumGraphics] = {
    "MetaXYBackground", "MetaXYActiveState", "MetaXYGrabFeedback", "MetaXYIndicator1",
    "MetaXYIndicator2", "MetaXYIndicator3", "MetaXYIndicator4"};
const HB_Name32 kMetaXYDisplayModeNames[] = {"None", "Pan & Width", "Grab Feedback", "Scan Mix", "", ""};

// The order in which X and Y ports take turns: 0, 4, 1, 5, 2, 6, 3, 7.
constexpr int kInterleaved[HB_View_MetaXY::kNumPorts] = {0, 4, 1, 5, 2, 6, 3, 7};

// The selection assignment in progress (0 none, 1 X, 2 Y): set only during one broadcast.
int gMetaXYAssignMode = 0;

constexpr HB_AOMessage kMessageSelectedAnswer = 35;
constexpr int32_t kSelectionData = 'X';

// Drag units per two pixels, chosen from the range: the axes differ in the middle rows.
float dragStepFor(float d, bool xAxis)
{
    // The first row that matches wins. A range of 6000 gives 100 on the X axis but 20 on the Y
    // axis, while 200, as from -100 to 100, gives 4 on both.
    if (d > 10000.f) return 200.f;
    if (d > (xAxis ? 5000.f : 6400.f)) return 100.f;
    if (d > (xAxis ? 2500.f : 1500.f)) return xAxis ? 50.f : 20.f;
    if (d > (xAxis ? 500.f : 640.f)) return 10.f;
    if (d > 190.f) return 4.f;
    if (d > 130.f) return 2.f;
    // From here the rows run upwards from the smallest range: 1 gives 0.04 and 10 gives 0.2. What
    // is left, 75 to 130, gets 1.
    if (d < 8.f) return 0.04f;
    if (d < 16.f) return 0.2f;
    if (d < 75.f) return 0.4f;
    return 1.f;
}

} // namespace

HB_ViewControl* HB_View_MetaXY::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_MetaXY(viewMan, bounds);
}

HB_View_MetaXY::HB_View_MetaXY(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    // Gives sendClamped a valid range for ports that have not been connected yet.
    mPortMinimum.fill(-100.f);
    mPortMaximum.fill(100.f);
    setNumberedName("MetaXY");
    setup(0, kNumPorts, kMetaXYPorts, 0, nullptr, kNumColours, kMetaXYColourNames, kNumGraphics, kMetaXYGraphicNames,
          true);
}

// The buffer must have room for all 11 descriptors; their number is the result. Each holds the
// address of a live field.
int HB_View_MetaXY::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    int n = 0;
    d[n++] = {kInteger, "displayMode", kMetaXYDisplayModeNames, &mDisplayMode, 0.f, 4.f, 0.f, 1.f};
    d[n++] = {kFloat, "displayLineWidth", nullptr, &mDisplayLineWidth, 0.1f, 5.f, 0.1f, 0.01f};
    d[n++] = {kFloat, "displayPaddingSides", nullptr, &mDisplayPaddingSides, 0.f, 50.f, 0.f, 0.1f};
    d[n++] = {kFloat, "displayPaddingHigh", nullptr, &mDisplayPaddingHigh, 0.f, 50.f, 0.f, 0.1f};
    d[n++] = {kFloat, "sensitivityX", nullptr, &mSensitivityX, 0.1f, 10.f, 1.f, 0.1f};
    d[n++] = {kFloat, "sensitivityY", nullptr, &mSensitivityY, 0.1f, 10.f, 1.f, 0.1f};
    d[n++] = {kFloat, "nupsiheight", nullptr, &mNupsiHeight, 0.f, 16.f, 8.f, 0.1f};
    d[n++] = {kBoolean, "inverseFan", nullptr, &mInverseFan, 0.f, 1.f, 0.f, 1.f};
    d[n++] = {kBoolean, "centeredSingleNupsie", nullptr, &mCenteredSingleNupsie, 0.f, 1.f, 0.f, 1.f};
    d[n++] = {kBoolean, "fanToSingleNupsie", nullptr, &mFanToSingleNupsie, 0.f, 1.f, 0.f, 1.f};
    d[n++] = {kInteger, "manualChannel", nullptr, &mManualChannel, 0.f, 4.f, 0.f, 1.f};
    return n;
}

bool HB_View_MetaXY::connectParameterPort(int i, const HB_parameter* parameter)
{
    // A null parameter disconnects the port and skips this block, so the old limits and step stay.
    // The drag step belongs to the axis, not the port: the parameter connected last sets it for
    // all four.
    if (parameter && i >= 0 && i < kNumPorts)
    {
        const auto k = static_cast<size_t>(i);
        mStartValue[k] = 0.f;
        mPortMinimum[k] = parameter->minValue;
        mPortMaximum[k] = parameter->maxValue;
        (isXPort(i) ? mDragStepX : mDragStepY) = dragStepFor(parameter->maxValue - parameter->minValue, isXPort(i));
    }
    return HB_ViewControl::connectParameterPort(i, parameter);
}

// Prefers the value held by the interface and falls back to the port's own when there is no
// interface, parameter or stored value. Either way the result is quantised for the port.
float HB_View_MetaXY::currentValue(int port)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    const HB_parameter* p = getParamInfo(port);
    const auto* v = bridge && p ? static_cast<const float*>(bridge->getParameterValue(p->paramNumber)) : nullptr;
    return quantiseValue(port, 0, v ? *v : getValue(port));
}

void HB_View_MetaXY::sendClamped(int port, float v)
{
    const auto k = static_cast<size_t>(port);
    // Upper limit first, then the lower: with limits -100 and 100, 130 is sent as 100. The port
    // must be 0 to 7, as it indexes the arrays unchecked.
    v = std::max(std::min(v, mPortMaximum[k]), mPortMinimum[k]);
    setAndSendParameterValue(port, &v);
}

void HB_View_MetaXY::showValueInfo(int port, float v)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    const HB_parameter* q = getParamInfo(port);
    // The converter is kept on the first port of each axis and serves all four; chooseConverter
    // writes it there.
    const HB_ControlPort* converterPort = getPort(isXPort(port) ? kPortFirstX : kPortFirstY);
    const HB_ValueToString::Converter* c = converterPort ? converterPort->converter : nullptr;
    HB_InfoDisplayRecord* record = viewMan ? viewMan->getInfoDisplayRecord(0) : nullptr;
    // The display is left as it was unless parameter, converter, interface and record are all
    // present.
    if (!q || !c || !bridge || !record) return;
    const HB_ModuleInfo* module = bridge->getModuleInfo(q->moduleNumber);
    record->setOwner(module ? module->longName : ""); // the info field shows the module's long name
    record->setTitle(q->longName);
    HB_ValueToString::ParameterLookup lookup;
    // The temporary string lives until this statement ends, so the pointer is valid for the call.
    record->setValueText(c->convertParameter(lookup, q, &v, 0).toString().c_str());
    viewMan->commitInfoDisplayRecord(0, 1);
}

bool HB_View_MetaXY::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    if (mDisplayMode == kDisplayScanMix) return false;
    if (mDisplayMode == kDisplayGrabFeedback)
    {
        HB_Graphic* g = getGraphic(kGraphicGrabFeedback);
        // The grab area is a circle round the middle of the bounds, with half the graphic's width
        // as radius, or 30 without a graphic.
        const float r = g ? g->getWidth() * 0.5f : 30.f;
        const HB_Rect& b = getBounds();
        // A press outside the circle is answered with true but grabs nothing: mGrabbing stays
        // false, so mouseDrag ignores the moves that follow. With a graphic 40 wide, a press 25
        // from the middle is outside.
        if (std::hypot(p->x - (b.x + b.w * 0.5f), p->y - (b.y + b.h * 0.5f)) > r) return true;
    }
    mGrabbing = true;
    mGrabStart = mGrabPoint = *p;
    // dragTo adds its offset to these values, so they must be taken before the first move.
    for (int port : kInterleaved)
        if (getParamInfo(port)) mStartValue[static_cast<size_t>(port)] = currentValue(port);
    // In this mode the command key makes the second and fourth port of each axis run against the
    // others in dragTo. The other modes look at the context key instead, and mouseUp clears that
    // flag.
    if (mDisplayMode == kDisplayNone)
        mInvertFlag = (modifiers & kModifierCommand) != 0;
    else if (modifiers & kModifierContext)
        mControlFlag = true;
    mFineFlag = (modifiers & kModifierFine) != 0;
    invalidate();
    return true;
}

// Offsets are measured from the grab point, not from the last move. A value pushed past its limit
// therefore comes back as soon as the pointer returns, and rounding does not add up.
void HB_View_MetaXY::dragTo(vecT<float> p)
{
    mGrabPoint = p;
    const float dx = p.x - mGrabStart.x, dy = mGrabStart.y - p.y; // upwards is positive
    // With a step of 4, 10 pixels give 10 * 0.5 * 4 = 20, or 10 * 0.04 = 0.4 in fine mode. The
    // floor of 0.01 per pixel keeps steps below 1 from becoming too small to move anything.
    const float sx = mFineFlag ? dx * std::max(0.01f, 0.01f * mDragStepX) : dx * 0.5f * mDragStepX;
    const float sy = mFineFlag ? dy * std::max(0.01f, 0.01f * mDragStepY) : dy * 0.5f * mDragStepY;
    for (int k = 0; k < kPortsPerAxis; ++k)
    {
        // Odd k means ports 1 and 3 on the X axis and 5 and 7 on the Y axis.
        const float f = (k % 2 == 1 && mInvertFlag) ? -1.f : 1.f;
        // Each pass handles one X port and its Y partner, so the axes take turns in the order of
        // kInterleaved.
        for (const auto& [port, v] : {std::pair{kPortFirstX + k, mSensitivityX * sx * f},
                                      std::pair{kPortFirstY + k, f * sy * mSensitivityY}})
        {
            if (!getParamInfo(port)) continue;
            sendClamped(port, mStartValue[static_cast<size_t>(port)] + v);
            // Reads the value back after sending, so the display shows the clamped value and not
            // the raw sum. The display ends on the last connected port.
            showValueInfo(port, getValue(port));
        }
    }
    invalidate();
}

bool HB_View_MetaXY::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    // Only this mode needs a grab, since a press outside its circle starts none.
    if (mDisplayMode == kDisplayGrabFeedback && !mGrabbing) return false;
    dragTo(*p);
    return false;
}

void HB_View_MetaXY::mouseUp(const vecT<float>* p, uint32_t modifiers)
{
    // The last point is applied before mGrabbing is cleared; after that, the grab feedback mode
    // would refuse it.
    if (p) mouseDrag(p, modifiers);
    mGrabbing = false;
    mControlFlag = false;
    invalidate();
}

void HB_View_MetaXY::mouseWheel(int /*dx*/, int dy, uint32_t modifiers, const vecT<float>* /*p*/, int /*phase*/)
{
    // The wheel moves the Y ports only. With a step of 4, a delta of 3 adds 12, or 0.12 in fine
    // mode.
    const float m = (modifiers & kModifierFine) ? std::max(0.01f, 0.01f * mDragStepY) : mDragStepY;
    const float o = static_cast<float>(dy) * m;
    for (int port = kPortFirstY; port < kNumPorts; ++port)
    {
        if (!getParamInfo(port)) continue;
        const float cur = mStartValue[static_cast<size_t>(port)] = currentValue(port);
        // Ports 5 and 7 are the second and fourth of the Y axis, the same ones that dragTo
        // inverts.
        const bool against = (modifiers & kModifierCommand) && (port == 5 || port == 7);
        sendClamped(port, against ? cur - o : cur + o);
    }
    invalidate();
}

void HB_View_MetaXY::doubleClick(const vecT<float>* /*p*/, uint32_t /*modifiers*/)
{
    if (mDisplayMode == kDisplayUnnamed) return invalidate();
    // The undo entry is added before the value changes, so it can hold the old one. The quantised
    // value is both stored and sent, which keeps mStartValue equal to what went out.
    const auto setStart = [this](int port, float v)
    {
        addParameterUndo(port);
        const float q = quantiseValue(port, 0, v);
        mStartValue[static_cast<size_t>(port)] = q;
        setAndSendParameterValue(port, &q);
    };
    if (mDisplayMode == kDisplayNone || mDisplayMode == kDisplayGrabFeedback)
    {
        for (int port : kInterleaved)
            if (const HB_parameter* p = getParamInfo(port)) setStart(port, p->defaultValue);
        return invalidate();
    }
    // Pan & Width and Scan Mix: the Y parameters toggle between their extremes.
    bool atMaximum = false;
    // This pass finishes before any Y port is changed, so the decision rests on the values from
    // before the double-click. One Y port at its maximum is enough to send all of them to their
    // minimum.
    for (int port = kPortFirstY; port < kNumPorts; ++port)
        if (const HB_parameter* p = getParamInfo(port))
        {
            atMaximum |= mStartValue[static_cast<size_t>(port)] == p->maxValue;
            setStart(port, mStartValue[static_cast<size_t>(port)]);
        }
    // X ports go to their defaults. With a Y range of 0 to 100 and starts of 100 and 40, both Y
    // ports go to 0; the next double-click finds none at 100 and sends both there.
    for (int port : kInterleaved)
        if (const HB_parameter* p = getParamInfo(port))
            setStart(port, isXPort(port) ? p->defaultValue : (atMaximum ? p->minValue : p->maxValue));
    invalidate();
}

// --- assigning from the selection ---

void HB_View_MetaXY::assignFromSelection(bool xAxis)
{
    std::printf(xAxis ? "assign X from selection\n" : "assign Y from selection\n");
    const int first = xAxis ? kPortFirstX : kPortFirstY;
    // The axis is emptied first, because takeSelectedParameter fills only ports without a
    // parameter.
    for (int port = first; port < first + kPortsPerAxis; ++port) connectParameterPort(port, nullptr);
    // The mode is set just for the duration of the broadcast: answers have to arrive before
    // broadcastMessage returns, and receiveMessage ignores later ones.
    gMetaXYAssignMode = xAxis ? 1 : 2;
    broadcastMessage(kFlagControl, kMessageSelectedAnswer, kSelectionData, this);
    gMetaXYAssignMode = 0;
}

// Takes the parameter on the sender's first port and puts it on the first free port of the axis
// being assigned. With five answers, the first four fill the axis and the fifth finds no place and
// gets false.
bool HB_View_MetaXY::takeSelectedParameter(HB_ViewControl* sender)
{
    const HB_parameter* p = sender->getNumPorts() > 0 ? sender->getParamInfo(0) : nullptr;
    if (!p) return false;
    const int first = gMetaXYAssignMode == 1 ? kPortFirstX : kPortFirstY;
    for (int port = first; port < first + kPortsPerAxis; ++port)
        if (!getParamInfo(port)) return connectParameterPort(port, p);
    return false;
}

void HB_View_MetaXY::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    // The mode is shared by all views of this type, so data must also name this view as the one
    // that asked. The view's own message is left out, or it could assign its own parameter to
    // itself.
    if (gMetaXYAssignMode != 0 && message == kMessageSelectedAnswer && data == this && sender != this)
        if (auto* control = dynamic_cast<HB_ViewControl*>(sender)) takeSelectedParameter(control);
    HB_ViewControl::receiveMessage(sender, message, value, data);
}

// --- the GUI editor's menu ---

int32_t HB_View_MetaXY::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 0;
    // With popUp the menu is started here and shown at the end. Without it the items are only
    // added to a menu the caller is building, and the result is 1.
    if (popUp)
    {
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, kNativeMenuCopyTitle, nullptr);
    }
    HB_ViewControl::performEditMenu(point, false);
    for (int s = 0; s < 2; ++s)
        viewMan->addNativeMenuItem(0, 0, "-", nullptr, static_cast<int32_t>(kNativeMenuSeparator), nullptr);
    const int32_t modes = viewMan->addNativeSubMenu(0, "Display Mode", nullptr, false);
    const char* const titles[] = {"no display", "pan width", "grab feedback", "scan mix"};
    // An item id holds an argument in its upper 16 bits and the command in the lower 16. Mode 2 is
    // sent as argument 5, and handleMenuPerformed takes the 3 off again.
    for (int32_t mode = 0; mode < 4; ++mode)
        viewMan->addNativeMenuItem(modes, (mode + 3) * 65536 + kCommandDisplay, titles[mode], nullptr,
                                   mode == mDisplayMode ? kNativeMenuChecked : kNativeMenuCheckable, nullptr);
    viewMan->addNativeMenuItem(0, 65536 + kCommandAssign, "Selection 2 X", nullptr, 0, nullptr);
    viewMan->addNativeMenuItem(0, 2 * 65536 + kCommandAssign, "Selection 2 Y", nullptr, 0, nullptr);
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, static_cast<int32_t>(kNativeMenuSeparator), nullptr);
    // The submenu handles are kept, because chooseConverter needs them to tell an X choice from a
    // Y choice.
    mConverterMenuX = buildValueToStringMenu(kPortFirstX, "Value To String X", kConverterNoneX);
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, static_cast<int32_t>(kNativeMenuSeparator), nullptr);
    mConverterMenuY = buildValueToStringMenu(kPortFirstY, "Value To String Y", kConverterNoneY);
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}

// Every converter item carries the same code: the submenu it sits in tells the axis.
bool HB_View_MetaXY::chooseConverter(const HB_NativeMenuEntry* item)
{
    // The low byte of the flags is compared with the stored submenu handles. The two "none" items
    // are known by their ids instead, as they need carry no data.
    const int32_t parent = static_cast<int32_t>(item->flags & 0xFFu);
    int port = -1;
    if (item->id == kConverterNoneX || (item->data && parent == mConverterMenuX)) port = kPortFirstX;
    else if (item->id == kConverterNoneY || (item->data && parent == mConverterMenuY)) port = kPortFirstY;
    if (port < 0) return false;
    // An item without data clears the converter, after which showValueInfo shows nothing for that
    // axis.
    if (HB_ControlPort* target = getPort(port))
        target->converter = item->data ? static_cast<const HB_ValueToString::Converter*>(item->data) : nullptr;
    invalidate();
    return true;
}

int HB_View_MetaXY::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item)
{
    if (!chosen || !item) return 1;
    // The id is made unsigned before the shift, so an id with its top bit set still gives an
    // argument from 0 to 65535.
    const int32_t command = item->id & 0xFFFF, argument = static_cast<int32_t>(static_cast<uint32_t>(item->id) >> 16);
    if (source == kEditMenuSource)
    {
        // An item with data is a converter and must not be taken for a display mode, whatever its
        // argument is.
        if (command == kCommandDisplay && argument >= 3 && argument <= 6 && !item->data)
        {
            mDisplayMode = argument - 3;
            invalidate();
            return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
        }
        // A false answer means the item is no converter choice, and it goes on to the checks
        // below.
        if (command == kCommandDisplay && chooseConverter(item)) return 1;
        if (command == kCommandAssign && (argument == 1 || argument == 2))
        {
            assignFromSelection(argument == 1);
            return 1;
        }
        return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
    }
    // Outside the editor menu, argument 200 makes the parameter of the first X port the MIDI learn
    // target and 201 clears the target. Both need that port connected.
    if (source == 0 && command == kCommandAssign && (argument == 200 || argument == 201))
    {
        HB_ViewMan* viewMan = getViewMan();
        if (const HB_parameter* p = getParamInfo(kPortFirstX); p && viewMan)
            argument == 200 ? viewMan->getMidiLearn().setMidiLearnTarget(p->paramNumber)
                            : viewMan->getMidiLearn().clearMidiLearnTarget();
    }
    return 1;
}

// --- script lines ---

void HB_View_MetaXY::outputControl(FILE* file)
{
    HB_ViewControl::outputControl(file);
    // In mode "None" only the base's lines are written, so line width, paddings and sensitivities
    // are left out too.
    if (!file || mDisplayMode == kDisplayNone) return;
    const char* name = getName();
    std::fprintf(file, "\nPROPERTY control='%s' name='displayMode' id='0' value='%d'", name, mDisplayMode);
    std::fprintf(file, "\nPROPERTY control='%s' name='displayLineWidth' id='0' value='%f'", name,
                 static_cast<double>(mDisplayLineWidth));
    std::fprintf(file, "\nPROPERTY control='%s' name='displayPaddingHigh' id='0' value='%f'", name,
                 static_cast<double>(mDisplayPaddingHigh));
    std::fprintf(file, "\nPROPERTY control='%s' name='displayPaddingSides' id='0' value='%f'", name,
                 static_cast<double>(mDisplayPaddingSides));
    // The sensitivities are written under names that differ from those of their descriptors;
    // setProperty parses exactly these, so the two places must change together.
    std::fprintf(file, "\nPROPERTY control='%s' name='controlSensitivityX' id='0' value='%f'", name,
                 static_cast<double>(mSensitivityX));
    std::fprintf(file, "\nPROPERTY control='%s' name='controlSensitivityY' id='0' value='%f'", name,
                 static_cast<double>(mSensitivityY));
}

void HB_View_MetaXY::setProperty(const char* name, int32_t id, const char* value)
{
    if (name && value)
    {
        // sscanf leaves the field as it was when the text does not start with a number.
        if (std::strcmp(name, "displayMode") == 0) std::sscanf(value, "%d", &mDisplayMode);
        else if (std::strcmp(name, "displayLineWidth") == 0) std::sscanf(value, "%f", &mDisplayLineWidth);
        else if (std::strcmp(name, "displayPaddingSides") == 0) std::sscanf(value, "%f", &mDisplayPaddingSides);
        else if (std::strcmp(name, "displayPaddingHigh") == 0) std::sscanf(value, "%f", &mDisplayPaddingHigh);
        else if (std::strcmp(name, "controlSensitivityX") == 0) std::sscanf(value, "%f", &mSensitivityX);
        else if (std::strcmp(name, "controlSensitivityY") == 0) std::sscanf(value, "%f", &mSensitivityY);
    }
    HB_ViewControl::setProperty(name, id, value);
    // Comes after both the parsing above and the base call, so an out-of-range mode written by
    // either is caught: -2 becomes 0, and a value past the last mode becomes kDisplayUnnamed.
    mDisplayMode = std::clamp(mDisplayMode, 0, static_cast<int32_t>(kDisplayUnnamed));
    invalidate();
}
