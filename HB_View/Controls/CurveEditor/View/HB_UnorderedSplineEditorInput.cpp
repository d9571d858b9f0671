// The curve editor's gestures, hover, wheel zoom, keys and timer: each goes to the current
// controller; the view keeps the gesture bookkeeping and sends the curves after each change.

#include "Controls/CurveEditor/View/HB_UnorderedSplineEditor.h"

#include "Core/Log/HB_STD_Log.h"
#include "ViewMan/Core/HB_InfoDisplayRecord.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{

constexpr float kHoverReuseDistance = 20.f; // px: a wheel this close to the last hover zooms there

bool samePosition(vecT<float> a, vecT<float> b)
{
    return a.x == b.x && a.y == b.y;
}

// The zoom anchor as a fraction of the width, eased so the window's ends can be reached exactly.
float easeAnchor(float f)
{
    if (!(f >= 0.01f)) f = 0.f; // also a NaN
    if (f > 0.99f) f = 1.f;
    float g = f;
    if (f < 0.005f)
        g = (2.f * f) * (2.f * f) / 2.f;
    else if (f > 0.995f)
        g = 1.f - (2.f * (1.f - f)) * (2.f * (1.f - f)) / 2.f;
    return (f + g) / 2.f;
}

} // namespace

void HB_UnorderedSplineEditor::showInfoTexts()
{
    HB_ViewMan* viewMan = getViewMan();
    std::string title, value;
    if (!viewMan || !mController || !mController->getInfoTexts(title, value)) return;
    HB_InfoDisplayRecord* record = viewMan->getInfoDisplayRecord(0);
    if (!record) return;
    record->setTitle(title.c_str());
    record->setValueText(value.c_str());
    viewMan->commitInfoDisplayRecord(0, 1);
}

bool HB_UnorderedSplineEditor::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    mMoved = false;
    mDownPosition = *p;
    if (!mController) return true;
    if (modifiers & kModifierContext)
    {
        std::vector<int32_t> codes;
        std::map<int32_t, std::string> titles;
        if (mController->buildContextMenu(*p, codes, titles)) return showContextMenu(*p, codes, titles);
    }
    mController->mouseDown(*p, (modifiers & kModifierFine) != 0, (modifiers & kModifierContext) != 0,
                           (modifiers & kModifierCoarse) != 0);
    showInfoTexts();
    invalidate();
    return true;
}

bool HB_UnorderedSplineEditor::showContextMenu(vecT<float> p, const std::vector<int32_t>& codes,
                                               const std::map<int32_t, std::string>& titles)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return false; // no menu and no gesture: the controller never saw this press
    HB_Menu::Menu menu(viewMan, 0);
    for (int32_t code : codes)
    {
        const auto item = std::find_if(mPaletteItems.begin(), mPaletteItems.end(),
                                       [code](const PaletteItem& i) { return i.id == code; });
        if (item == mPaletteItems.end()) continue;
        if (item->kind == PaletteItem::kKindSeparator)
        {
            menu.addSeparator();
            continue;
        }
        const auto title = titles.find(code);
        std::string text = title != titles.end() ? title->second : std::string(item->name);
        if (item->kind != PaletteItem::kKindPush)
        {
            menu.addAction(std::move(text), [] {});
            continue;
        }
        menu.addAction(std::move(text), [this, code] { performPaletteItem(code, 1); })
            ->setEnabled(isPaletteItemEnabled(code, 1));
    }
    return viewMan->showMenuAt(p, 0, menu) != 0;
}

bool HB_UnorderedSplineEditor::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    mMoved = true;
    if (!mController) return true;
    const float travel = std::max(mSettings.mouseTravel, 1.f); // a skin value of 0 never divides
    mController->mouseDrag(*p, (p->x - mDownPosition.x) / travel, -(p->y - mDownPosition.y) / travel);
    showInfoTexts();
    sendCurves();
    invalidate();
    return true;
}

void HB_UnorderedSplineEditor::mouseUp(const vecT<float>* p, uint32_t /*modifiers*/)
{
    if (mController) mController->mouseUp(*p, mMoved);
    mMoved = false;
    sendCurves();
    refreshPalette();
    invalidate();
}

bool HB_UnorderedSplineEditor::wantsDoubleClick(vecT<float> position)
{
    if (samePosition(position, mLastDoubleClick))
    {
        // a third click on the same spot does not count as another double click
        mLastDoubleClick = {-1.f, -1.f};
        return false;
    }
    return mController == nullptr || mController->wantsDoubleClick(position);
}

void HB_UnorderedSplineEditor::doubleClick(const vecT<float>* p, uint32_t /*modifiers*/)
{
    if (samePosition(*p, mLastDoubleClick))
    {
        wantsDoubleClick(*p);
        return;
    }
    mLastDoubleClick = *p;
    mDoubleClickLockout = kDoubleClickLockout;
    wakeTimer(); // it counts the lockout down
    if (!mController)
    {
        HB_STD::debugPrint("Doubleclick but no Controller");
        return;
    }
    if (!mController->wantsDoubleClick(*p))
    {
        HB_STD::debugPrint("Doubleclick but Controller does not want it");
        return;
    }
    mController->doubleClick(*p);
    sendCurves();
    invalidate();
}

// --- hover ---

bool HB_UnorderedSplineEditor::mouseEnter(vecT<float> /*previous*/, vecT<float> point)
{
    updateHover(point);
    return true;
}

void HB_UnorderedSplineEditor::mouseOver(vecT<float> /*previous*/, vecT<float> point)
{
    updateHover(point);
}

void HB_UnorderedSplineEditor::mouseExit(vecT<float> /*previous*/, vecT<float> /*point*/)
{
    clearHover();
}

void HB_UnorderedSplineEditor::updateHover(vecT<float> position)
{
    if (!mDrawnOnce || !mController) return;
    bool changed = mController->mouseMoved(position, mLastHoverPosition);
    showInfoTexts();
    const std::vector<CursorHint>& hints = mController->collectCursorHints(position);
    std::vector<int64_t> codes;
    for (const CursorHint& hint : hints)
        codes.push_back(hint.hintCode);
    if (codes != mHintCodes)
    {
        changed = true;
        mHintCodes = std::move(codes);
        mHintTexts.clear();
        for (const CursorHint& hint : hints)
            mHintTexts.emplace_back(hint.hint ? hint.hint : "");
    }
    const std::string name = hints.empty() ? std::string() : hints.front().cursorName;
    if (HB_ViewMan* viewMan = getViewMan(); viewMan && name != mCursorName)
    {
        mCursorName = name;
        viewMan->setCursor(name.empty() ? nullptr : viewMan->getSkin().getCursor(name));
    }
    mHovering = true;
    if (changed)
    {
        mHoverPosition = position;
        invalidate();
    }
}

void HB_UnorderedSplineEditor::clearHover()
{
    if (HB_ViewMan* viewMan = getViewMan()) viewMan->setCursor(nullptr);
    mCursorName.clear();
    mHovering = false;
    mHintTexts.clear();
    mHintCodes.clear();
    invalidate();
}

// --- wheel and window ---

void HB_UnorderedSplineEditor::setViewRange(float start, float end)
{
    if (!std::isfinite(start) || !std::isfinite(end)) return;
    mViewStart = std::clamp(start, 0.f, 1.f);
    mViewEnd = std::clamp(end, mViewStart, 1.f);
    invalidate();
}

void HB_UnorderedSplineEditor::mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase)
{
    if (p == nullptr) return;
    // a wheel that can zoom nothing (sideways, or wider while all is shown) scrolls what holds the view
    if (dy == 0 || (dy < 0 && mViewStart <= 0.f && mViewEnd >= 1.f))
    {
        HB_ViewControl::mouseWheel(dx, dy, modifiers, p, phase);
        return;
    }
    const HB_Rect& b = getBounds();
    const float left = b.x + mSettings.leftInset;
    const float width = b.w - mSettings.leftInset - mSettings.rightInset;
    float x = p->x;
    if (std::hypot(p->x - mLastHoverPosition.x, p->y - mLastHoverPosition.y) < kHoverReuseDistance)
        x = mLastHoverPosition.x;
    const float f = easeAnchor(width > 0.f ? (x - left) / width : 0.f);
    const float w = mViewEnd - mViewStart;
    if (dy < 0)
    {
        mViewEnd += (1.f - f) * w / 2.f;
        mViewStart -= f * w / 2.f;
    }
    else
    {
        mViewEnd -= (1.f - f) * w / 4.f;
        mViewStart += f * w / 4.f;
    }
    mViewEnd = std::min(mViewEnd, 1.f);
    mViewStart = std::max(mViewStart, 0.f);
    notifySlider(mViewStart, mViewEnd);
    invalidate();
}

// --- keys ---

bool HB_UnorderedSplineEditor::handleKeyEvent(int charCode, uint32_t modifiers)
{
    wakeTimer(); // a key may change a guide or a shape, which its timer syncs
    if (charCode == 'h' || charCode == 'm')
    {
        performPaletteItem(charCode == 'h' ? ToolCode::HSelect : ToolCode::Select, 1);
        refreshPalette();
        return true;
    }
    if (!mController || !mController->handleKey(charCode, modifiers)) return false;
    recordKeyUndo();
    sendCurves();
    refreshPalette();
    invalidate();
    showInfoTexts();
    return true;
}

// --- timer ---

void HB_UnorderedSplineEditor::timer()
{
    if (mDoubleClickLockout > 0 && --mDoubleClickLockout == 0) mLastDoubleClick = {-1.f, -1.f};
    // the controller takes its tools at its first paint: before it, Rotate is hidden however often the
    // palette is refreshed, and an editor on a hidden panel would refresh it every tick
    if (rotateAwaitsRefresh()) refreshPalette();
    pollWaveImport();
    if (mPositionsChanged)
    {
        mPositionsChanged = false;
        int flagged = 0;
        for (size_t i = 0; i < mCurvePositions.size(); ++i)
            if (mCurvePositions[i].flags & CurveEntry::kSelected)
            {
                flagged = static_cast<int>(i);
                break;
            }
        selectCurve(flagged, false);
        refreshPalette();
        invalidate();
        sendCurves();
    }
    if (--mSyncCountdown < 1)
    {
        mSyncCountdown = kSyncPeriod;
        if (!mMoved) syncGuidesAndShapes();
        // synced, with nothing waiting: it sleeps until its next sync (a controller may change its
        // shapes unannounced), and whatever sets it work sooner (a gesture, a key, a palette item,
        // a drop, a value) wakes it
        if (isVisible() && !mMoved && !waitsForTimer() && !rotateAwaitsRefresh() &&
            (mDrawnOnce || !getPalette()))
            sleepTimerUntilWoken(kSyncPeriod);
    }
    if (!isVisible() && timerRestsWhileHidden()) timerRestChanged(); // what waited is done
}

// The sync keeps its period: the countdown goes on as the ticks asleep (all but the waking one)
// would have taken it, each sync starting it again.
void HB_UnorderedSplineEditor::timerSleptFor(uint32_t ticks)
{
    const int64_t runs = ticks > 0 ? static_cast<int64_t>(ticks) - 1 : 0;
    const int64_t left = (static_cast<int64_t>(mSyncCountdown) - runs - 1) % kSyncPeriod;
    mSyncCountdown = static_cast<int>(left < 0 ? left + kSyncPeriod : left) + 1;
}

// The Edit controller always shows Rotate: hidden, the palette still shows another mode. The
// controller takes its tools at its first paint: before it, Rotate is hidden however often the
// palette is refreshed, and an editor on a hidden panel would refresh it every tick.
bool HB_UnorderedSplineEditor::rotateAwaitsRefresh()
{
    if (!getPalette() || mControllerKind != kEditController || !mDrawnOnce) return false;
    const PaletteItem* rotate = rotateItem();
    return rotate && !rotate->visible;
}

// Every tick asks: one item read, not a walk over the items, which at cold caches costs a line each.
const PaletteItem* HB_UnorderedSplineEditor::rotateItem()
{
    if (mRotateItem < mPaletteItems.size() && mPaletteItems[mRotateItem].id == ToolCode::Rotate)
        return &mPaletteItems[mRotateItem];
    const auto found = std::find_if(mPaletteItems.begin(), mPaletteItems.end(),
                                    [](const PaletteItem& i) { return i.id == ToolCode::Rotate; });
    mRotateItem = static_cast<size_t>(found - mPaletteItems.begin());
    return found == mPaletteItems.end() ? nullptr : &*found;
}

// What the timer applies, counts down or polls, the guides' sync aside.
bool HB_UnorderedSplineEditor::waitsForTimer() const
{
    return mPositionsChanged || mPendingCode != ToolCode::Nothing || mDoubleClickLockout > 0 ||
           isImportRunning();
}

bool HB_UnorderedSplineEditor::timerRestsWhileHidden() const
{
    if (waitsForTimer()) return false;
    for (size_t i = 0; i < mGuides.size(); ++i)
        if (UnoSpline::Array::isDifferent(mGuides[i], mSentGuides[i])) return false;
    return true;
}

void HB_UnorderedSplineEditor::syncGuidesAndShapes()
{
    constexpr int kColourGuideCurve1 = 16;
    bool changed = false;
    for (int i = 0; i < kNumGuides; ++i)
    {
        const auto slot = static_cast<size_t>(i);
        if (!UnoSpline::Array::isDifferent(mGuides[slot], mSentGuides[slot])) continue;
        makePaletteIcon(mGuides[slot], ToolCode::Guide1 + i, getColour(kColourGuideCurve1 + i));
        mSentGuides[slot] = mGuides[slot];
        sendCurve(kPortGuide1 + i, mGuides[slot]);
        changed = true;
    }
    changed = syncShapeIcons() || changed;
    if (mPendingCode != ToolCode::Nothing)
    {
        const int32_t code = mPendingCode;
        mPendingCode = ToolCode::Nothing;
        performPaletteItem(code, 1);
        changed = true;
    }
    if (changed) refreshPalette();
}

bool HB_UnorderedSplineEditor::syncShapeIcons()
{
    constexpr int kColourLine = 7;
    Abstract_UNO_EditController* shapes = mControllers[kShapesController].get();
    const std::vector<UnoSpline::Array>* library = shapes ? shapes->getShapeLibrary() : nullptr;
    if (!library || library->empty()) return false;
    const bool shapesChanged = shapes->takeShapesChanged();
    HB_ViewMan* viewMan = getViewMan();
    bool changed = false;
    const int count = std::min(static_cast<int>(library->size()), ToolCode::kNumCodes - ToolCode::Shape01);
    for (int i = 0; i < count; ++i)
    {
        const int32_t code = ToolCode::Shape01 + i;
        const auto item = std::find_if(mPaletteItems.begin(), mPaletteItems.end(),
                                       [code](const PaletteItem& p) { return p.id == code; });
        if (item == mPaletteItems.end()) continue;
        if (mLoadShapeGraphics && viewMan && !item->graphic)
        {
            char name[32];
            std::snprintf(name, sizeof(name), "Curve_Shape%d.svg", i + 1);
            item->graphic = viewMan->getGraphic(name); // the skin's own picture, when it has one
        }
        if (item->graphic && !shapesChanged) continue;
        makePaletteIcon((*library)[static_cast<size_t>(i)], code, getColour(kColourLine));
        changed = true;
    }
    mLoadShapeGraphics = false;
    return changed;
}
