// The generic EQ view's editing: handle presses and drags, the output-gain marker, double-click resets,
// the value texts, and the context menu with Copy, Paste, Clear, the formant presets, the EQ modes and
// the module's EQ actions.

#include "Controls/EQ/HB_GenericEQ_View.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Core/Interface/HB_View_Interface.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{

using S = HB_GenericEQ_BandState;

// 110 * 2^((f - 12) / 12) Hz, truncated, with the power of two from the exponent and a cubic in the fraction.
int bandHz(float f)
{
    // f = 60 gives x = 4 and 110 * 16 = 1760 Hz; f = 0 gives x = -1 and 55 Hz. std::floor instead
    // of a cast keeps the fraction in 0..1 for f below 12 too, the range the cubic is fitted for.
    const float x = (f - 12.f) / 12.f;
    const float whole = std::floor(x), fraction = x - whole;
    // The cubic gives 1 at fraction 0 and, as its coefficients add up to almost exactly 1,
    // practically 2 at fraction 1, so neighbouring octaves join without a step.
    const float power =
        std::ldexp(1.f + fraction * (0.6960657f + fraction * (0.224494f + 0.0794402f * fraction)),
                   static_cast<int>(whole));
    return static_cast<int>(110.f * power);
}

} // namespace

// Indexed by port number and empty until the first copyValues, which showContextMenu uses to
// enable Paste. Returned by reference so that copyValues can fill it in place.
std::vector<float>& HB_View_GenericEQ_View::clipboard()
{
    static std::vector<float> values; // shared by every generic EQ view of the process (GUI thread)
    return values;
}

void HB_View_GenericEQ_View::sendPort(int port, float value)
{
    setAndSendParameterValue(port, &value);
}

// The y test is centred on half the view's height, less the lift e, because the 10-unit margins
// cancel out. The lift is two units per unit of gain when gainHeight is set, otherwise whatever
// handleLift gives. Horizontally a frequency unit is two units wide: at scale 1, freq 50 puts the
// centre 100 pixels right of axisLeft(). The factor 1.15 makes the target 15 % larger than the
// handle, and the edges count as hits.
bool HB_View_GenericEQ_View::hitsBand(int band, const vecT<float>& p, bool gainHeight) const
{
    const auto k = static_cast<size_t>(band);
    const HB_Rect& b = getBounds();
    const float w = mHandleSizes[k].x * mScaleX * 1.15f, h = mHandleSizes[k].y * mScaleY * 1.15f;
    const float e = gainHeight ? 2.f * mBands.gain[k] : handleLift(band);
    const float left = axisLeft() + 2.f * mBands.freq[k] * mScaleX - w / 2.f;
    const float top = b.y + 10.f * mScaleY + (b.h - 20.f * mScaleY) / 2.f - h / 2.f - e * mScaleY;
    return p.x >= left && p.x <= left + w && p.y >= top && p.y <= top + h;
}

// Two passes, so that a band that is switched on wins over an overlapping one that is off. Within
// a pass the lowest index wins. Bands that are off are tested at their gain height, and -1 means
// no hit.
int HB_View_GenericEQ_View::findBand(const vecT<float>& p) const
{
    const int count = bandCount();
    for (int band = 0; band < count; ++band)
        if (mBands.bandType[static_cast<size_t>(band)] != kGenericEQ_Off && hitsBand(band, p, false))
            return band;
    for (int band = 0; band < count; ++band)
        if (mBands.bandType[static_cast<size_t>(band)] == kGenericEQ_Off && hitsBand(band, p, true))
            return band;
    return -1;
}

// The target is 20 by 20 pixels whatever the scale; only its offset from the middle is scaled, two
// pixels per unit of gain. The position stops at 24 units either way although mouseDrag lets the
// value run to 36, so beyond 24 the marker is grabbed at its end position.
bool HB_View_GenericEQ_View::hitsOutputMarker(const vecT<float>& p) const
{
    const HB_Rect& b = getBounds();
    const float g = std::clamp(mBands.outputGain, -24.f, 24.f);
    const float top = b.y + (b.h - 1.f) / 2.f - 10.f - 2.f * g * mScaleY;
    return p.x >= b.x + b.w - 20.f && p.x <= b.x + b.w && p.y >= top && p.y <= top + 20.f;
}

bool HB_View_GenericEQ_View::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    if (!p) return false;
    mFine = mAllBands = false;
    if (modifiers & kModifierCommand)
    {
        // the stored settings go out again, as they are
        for (int port = S::kPortFreq; port <= S::kPortOutputGain; ++port)
            sendPort(port, *static_cast<const float*>(getPortParameterValue(port)));
        return false;
    }
    if (HB_ViewMan* viewMan = getViewMan()) viewMan->invalidateRect(&getBounds());
    // A context press that lands on a handle starts a Q drag; the menu opens only when neither a
    // handle nor the output marker is hit.
    mQDrag = (modifiers & kModifierContext) != 0;
    mHandleEditsQ = false;
    const int count = bandCount();
    // The start values of every band are kept, not just those of the one pressed, because
    // dragBands may move them all and computes each from its value at the press.
    for (int band = 0; band < count; ++band)
    {
        const auto k = static_cast<size_t>(band);
        mStartFreq[k] = mBands.freq[k];
        mStartGain[k] = mBands.gain[k];
        mStartQ[k] = mBands.q[k];
    }
    mLastY = p->y;
    if (const int band = findBand(*p); band >= 0)
    {
        mActiveBand = band;
        sendPort(S::kPortSelectedBand, static_cast<float>(band));
        mStart = *p;
        // The modifiers are read at the press and kept for the whole drag; mouseDrag ignores its
        // own.
        mFine = (modifiers & kModifierFine) != 0;
        mAllBands = (modifiers & kModifierCoarse) != 0;
        mHandleEditsQ = editsQ(band);
        return true;
    }
    if (hitsOutputMarker(*p))
    {
        // One past the last band stands for the output marker; mouseDrag compares with bandCount()
        // before it treats mActiveBand as a band index.
        mActiveBand = count;
        return true;
    }
    // With -1 the drags that follow a press on empty ground do nothing.
    mActiveBand = -1;
    if (!mQDrag) return true;
    return showContextMenu(*p, modifiers);
}

bool HB_View_GenericEQ_View::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    if (!p || mActiveBand < 0) return false;
    if (mActiveBand == bandCount())
    {
        const float dy = p->y - mLastY;
        if (dy == 0.f) return false;
        // The reference moves on even while the gain sits at its limit, so turning back takes
        // effect at once. Band drags measure from the press instead and must first cover the
        // overshoot.
        mLastY = p->y;
        // Half a unit per scaled pixel matches the marker's two pixels per unit, so it follows the
        // pointer: at mScaleY 1, 10 pixels up add 5.
        sendPort(S::kPortOutputGain, std::clamp(mBands.outputGain - 0.5f * dy / mScaleY, -36.f, 36.f));
        return false;
    }
    dragBands(*p);
    return false;
}

// Works from the total distance since the press, not from the last event, so rounding and clamping
// don't add up over a drag. With mAllBands each band moves by the same amount from its own start
// value, including bands that are off, and keeps its distance to the others until one reaches a
// limit.
void HB_View_GenericEQ_View::dragBands(const vecT<float>& p)
{
    const int a = mActiveBand, count = bandCount();
    float dx = p.x - mStart.x, dy = p.y - mStart.y;
    const auto eachBand = [&](auto&& edit)
    {
        for (int band = mAllBands ? 0 : a; band < (mAllBands ? count : a + 1); ++band)
            edit(band, static_cast<size_t>(band));
    };
    // One Q unit per pixel, unscaled, or a hundredth of that in fine mode; upwards raises Q.
    // Frequency and gain stay untouched and no value text is shown.
    if (mQDrag)
    {
        if (mFine) dy *= 0.01f;
        eachBand([&](int band, size_t k)
                 { sendPort(S::kPortQ + band, std::clamp(mStartQ[k] - dy, 0.f, 100.f)); });
        return;
    }
    // For these handles the vertical direction edits Q instead of gain, while the horizontal one
    // still edits the frequency.
    if (mHandleEditsQ)
    {
        if (mFine)
        {
            dx *= 0.01f;
            dy *= 0.01f;
        }
        else
            dx *= 0.5f / mScaleX;
        eachBand(
            [&](int band, size_t k)
            {
                sendPort(S::kPortFreq + band, std::clamp(mStartFreq[k] + dx, 0.f, 100.f));
                sendPort(S::kPortQ + band, std::clamp(mStartQ[k] - dy, 0.f, 100.f));
            });
        showBandValueText(a, 1);
        return;
    }
    // The factor 0.5 / scale is the inverse of the handle's two pixels per unit, so the handle
    // stays under the pointer: at scale 1, 30 pixels up add 15 to the gain. Fine mode ignores the
    // scale, and the same 30 pixels add 0.3.
    const float df = mFine ? dx * 0.01f : dx * 0.5f / mScaleX;
    const float dg = mFine ? -dy * 0.01f : -dy * 0.5f / mScaleY;
    eachBand(
        [&](int band, size_t k)
        {
            sendPort(S::kPortFreq + band, std::clamp(mStartFreq[k] + df, 0.f, 100.f));
            sendPort(S::kPortGain + band, std::clamp(mStartGain[k] + dg, -24.f, 24.f));
        });
    showBandValueText(a, 0);
}

void HB_View_GenericEQ_View::mouseUp(const vecT<float>* /*p*/, uint32_t /*modifiers*/)
{
    mActiveBand = -1;
}

void HB_View_GenericEQ_View::doubleClick(const vecT<float>* p, uint32_t modifiers)
{
    if (!p) return;
    const bool option = (modifiers & kModifierCoarse) != 0;
    int band = -1;
    // Unlike findBand this makes no difference between bands that are on and off; with overlapping
    // handles the lowest index wins. The EQ mode decides for all bands whether the handle is
    // sought at its gain height.
    for (int k = 0; k < bandCount() && band < 0; ++k)
        if (hitsBand(k, *p, mBands.eqMode != 0)) band = k;
    int port = -1;
    // With the coarse modifier the double click switches the band on or off; without it, it resets
    // the value that a vertical drag of this handle would edit.
    if (band >= 0)
        port = option ? S::kPortFilterType + band : editsQ(band) ? S::kPortQ + band : S::kPortGain + band;
    else if (hitsOutputMarker(*p))
        port = S::kPortOutputGain;
    if (port < 0) return;
    HB_ViewMan* viewMan = getViewMan();
    if (const HB_parameter* parameter = getParamInfo(port); parameter && viewMan)
    {
        float value = parameter->defaultValue;
        // The filter type is toggled, not reset, so the parameter's default is replaced here. The
        // port lies in this range only if a band was hit, which makes band a valid index.
        if (port >= S::kPortFilterType && port < S::kPortFilterType + kMaxBands)
            value = mBands.bandType[static_cast<size_t>(band)] == kGenericEQ_Off
                        ? (mBands.eqMode == 0 ? 3.f : 2.f)
                        : 0.f;
        // The undo entry is added before the value is sent and committed after it, so that the two
        // calls enclose the change.
        viewMan->addUndo(new HB_ViewControl_ParameterUndo(viewMan, "Change Parameter", parameter, this));
        sendPort(port, value);
        viewMan->commitPendingUndo();
    }
    invalidate();
    // The press belonging to the double click may have picked a handle; without this, further
    // movement would drag it away from the value just set.
    mActiveBand = -1;
}

void HB_View_GenericEQ_View::showBandValueText(int band, int kind)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_InfoDisplayRecord* record = viewMan ? viewMan->getInfoDisplayRecord(0) : nullptr;
    if (!record || band < 0 || band >= kMaxBands) return;
    const auto k = static_cast<size_t>(band);
    char title[32], text[32];
    // Takes the number from mActiveBand and the values from band; dragBands passes the active
    // band, so the two agree.
    std::snprintf(title, sizeof title, "Band %d", mActiveBand + 1);
    const int hz = bandHz(mBands.freq[k]);
    const double shown = kind == 1 ? mBands.q[k] : mBands.gain[k];
    // The text is formatted in two steps: this prefix is inserted by %s, so its own %.2f survives
    // into the format for the final call. With gain 6 and freq 36 the result reads "6.00 dB @ 440
    // Hz".
    const char* prefix = kind == 1 ? "Q = %.2f" : "%.2f dB";
    char format[32];
    std::snprintf(format, sizeof format, "%s @ %s", prefix, hz > 999 ? "%.3f kHz" : "%d Hz");
    // The branches must match the choice of unit above: %.3f takes a double and %d an int, and a
    // mismatch would be undefined behaviour.
    if (hz > 999)
        std::snprintf(text, sizeof text, format, shown, hz / 1000.0);
    else
        std::snprintf(text, sizeof text, format, shown, hz);
    record->setTitle(title);
    record->setValueText(text);
    viewMan->commitInfoDisplayRecord(0, 1);
}

// --- the context menu ---

bool HB_View_GenericEQ_View::showContextMenu(const vecT<float>& p, uint32_t /*modifiers*/)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return false;
    HB_Menu::Menu menu(viewMan, 0);
    menu.addAction("Copy", [this] { copyValues(); });
    menu.addAction("Paste", [this] { pasteValues(); })->setEnabled(!clipboard().empty());
    menu.addSeparator();
    menu.addAction("Clear", [this] { clearValues(); });
    if (bandCount() == 4 && mBandPassLayout)
    {
        if (!mFormants) initFormantPresets();
        HB_Menu::Menu* formants = menu.addSubMenu("Preset Formants", true, nullptr);
        // The action runs after the loop has moved on, so it keeps its own copy of the name.
        for (const auto& [name, table] : mFormants->presets())
            formants->addAction(name, [this, preset = name] { applyFormantPreset(preset.c_str()); });
    }
    menu.addSeparator();
    addModeItems(menu);
    addActionItems(menu);
    return viewMan->showMenuAt(p, 0, menu) != 0;
}

void HB_View_GenericEQ_View::addModeItems(HB_Menu::Menu& menu)
{
    const HB_parameter* mode = getParamInfo(S::kPortEqMode);
    HB_View_Interface* viewInterface = getViewMan() ? getViewMan()->getViewInterface() : nullptr;
    if (!mode || !viewInterface) return;
    menu.addSeparator();
    // The low byte of type holds the kind of value, and only integer parameters can be listed one
    // by one. The negated comparison also turns away bounds that are NaN.
    if ((mode->type & 0xffu) != k_int || !(mode->maxValue > mode->minValue)) return;
    const auto minimum = static_cast<int32_t>(mode->minValue);
    for (int32_t v = minimum; v <= static_cast<int32_t>(mode->maxValue); ++v)
    {
        // The title is looked up with the real value v, but the offset k from the minimum is what
        // gets sent and compared with mBands.eqMode.
        const int32_t k = v - minimum;
        HB_Menu::Action* action = menu.addAction(
            viewInterface->getValueStringForValue(mode->paramNumber, HB_ParamValue::fromInt(v), 0).value,
            true,
            [this, k]
            {
                HB_STD::debugPrint("handled perform menu is called. switching eq mode to %d", k);
                sendPort(S::kPortEqMode, static_cast<float>(k));
            });
        if (k == mBands.eqMode)
        {
            action->setCheckable();
            action->setChecked(true);
        }
    }
}

void HB_View_GenericEQ_View::addActionItems(HB_Menu::Menu& menu)
{
    const HB_parameter* actions = getParamInfo(S::kPortEqActions);
    HB_View_Interface* viewInterface = getViewMan() ? getViewMan()->getViewInterface() : nullptr;
    if (!actions || !viewInterface) return;
    menu.addSeparator();
    if ((actions->type & 0xffu) != k_int || !(actions->maxValue > actions->minValue)) return;
    const auto minimum = static_cast<int32_t>(actions->minValue);
    // The minimum is left out of the list: it is offset 0, the resting value that each action
    // returns to.
    for (int32_t v = minimum + 1; v <= static_cast<int32_t>(actions->maxValue); ++v)
    {
        const std::string title =
            viewInterface->getValueStringForValue(actions->paramNumber, HB_ParamValue::fromInt(v), 0).value;
        // A title of "-" becomes a separator but still uses up its number: with minimum 0 and the
        // titles "A", "-", "B", choosing B sends 3.
        if (title == "-")
        {
            menu.addSeparator();
            continue;
        }
        const int32_t k = v - minimum;
        menu.addAction(title, true,
                       [this, k]
                       {
                           HB_STD::debugPrint("handled eqAction is called. Action %d", k);
                           sendPort(S::kPortEqActions, static_cast<float>(k));
                           sendPort(S::kPortEqActions, 0.f); // momentary
                       });
    }
}

// Ports for which this view has no parameter stay 0 in the list, so that the index remains the
// port number.
void HB_View_GenericEQ_View::copyValues()
{
    std::vector<float>& values = clipboard();
    values.assign(S::kPortOutputGain + 1, 0.f);
    for (int port = S::kPortFreq; port <= S::kPortOutputGain; ++port)
        if (getParamInfo(port))
            values[static_cast<size_t>(port)] = *static_cast<const float*>(getPortParameterValue(port));
}

void HB_View_GenericEQ_View::pasteValues()
{
    const std::vector<float> values = clipboard(); // before the first Copy there is nothing to paste
    // The values may come from another view, so ports without a parameter here are passed over.
    for (size_t port = 0; port < values.size(); ++port)
        if (getParamInfo(static_cast<int>(port))) sendPort(static_cast<int>(port), values[port]);
}

void HB_View_GenericEQ_View::clearValues()
{
    // Sends each parameter's own default, which need not be 0, and skips those whose type has its
    // lowest bit clear.
    for (int port = S::kPortFreq; port <= S::kPortOutputGain; ++port)
        if (const HB_parameter* parameter = getParamInfo(port); parameter && (parameter->type & 1u) != 0)
            sendPort(port, parameter->defaultValue);
}

// emplace would replace presets that already exist, so callers test mFormants first and build them
// just once, when needed.
void HB_View_GenericEQ_View::initFormantPresets()
{
    mFormants.emplace();
}

void HB_View_GenericEQ_View::applyFormantPreset(const char* name)
{
    if (!mFormants) initFormantPresets();
    const auto values = mFormants->portValuesFor(name ? name : "");
    // An unknown name is logged and leaves the EQ as it is.
    if (!values)
    {
        HB_STD::debugPrint("not in it?!?");
        return;
    }
    for (const HB_GenericEQ_FormantPresets::PortValue& v : *values)
        sendPort(v.port, v.value);
    invalidate();
}

int HB_View_GenericEQ_View::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                                const HB_NativeMenuEntry* item)
{
    constexpr int32_t kControlSpecific = 5;
    if (!chosen) return 1;
    // The low 16 bits of the id tell the entry; this one, from the edit menu, ends here and isn't
    // passed to the base class.
    if (source == kEditMenuSource && item && (item->id & 0xffff) == kControlSpecific) return 1;
    return HB_FontControl::handleMenuPerformed(point, source, chosen, item);
}

// The base class is called with false on both paths, so the popup is opened here, after the main
// menu and the base class have had their turn. kEditMenuSource is the source that
// handleMenuPerformed checks for.
int32_t HB_View_GenericEQ_View::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || !popUp) return HB_FontControl::performEditMenu(point, false);
    viewMan->getMainMenu(this, point, kEditMenuSource);
    HB_FontControl::performEditMenu(point, false);
    return viewMan->popUpMenu(0, 0);
}
