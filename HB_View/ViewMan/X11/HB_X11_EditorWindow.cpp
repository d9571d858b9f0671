#include "ViewMan/X11/HB_X11_EditorWindow.h"

#include "Core/Log/HB_STD_Log.h"
#include "ViewMan/Input/HB_ModifierKeys.h"
#include "ViewMan/X11/HB_X11_DragDrop.h"
#include "ViewMan/X11/HB_X11_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{

constexpr uint32_t kControl = 2;
constexpr uint32_t kShiftModifier = 1;
constexpr uint32_t kCommandModifier = 8;

float areaOf(const HB_Rect& r)
{
    return r.w * r.h;
}

HB_Rect uniteRects(const HB_Rect& a, const HB_Rect& b)
{
    const float left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    return {left, top, std::max(a.x + a.w, b.x + b.w) - left, std::max(a.y + a.h, b.y + b.h) - top};
}

float awayFromZero(float v)
{
    if (v > 0.f && v < 1.f) return 1.f;
    if (v < 0.f && v > -1.f) return -1.f;
    return v;
}

// X reports the modifier state from before the key event: the state after it, for held-key listeners.
uint32_t modifiersAfterKey(uint32_t keysym, uint32_t before, bool down)
{
    constexpr uint32_t kShiftBit = 1, kAltBit = 4;
    uint32_t bit = 0;
    if (keysym == 0xffe1u || keysym == 0xffe2u) bit = kShiftBit; // Shift_L, Shift_R
    if (keysym == 0xffe9u || keysym == 0xffeau) bit = kAltBit;   // Alt_L, Alt_R
    const uint32_t held = before & (kShiftBit | kAltBit);
    if (bit == 0) return held;
    return down ? (held | bit) : (held & ~bit);
}

} // namespace

HB_X11_EditorWindow::HB_X11_EditorWindow(const char* displayName) : mConnection(displayName), mCursors(mConnection)
{
    if (!mConnection.isOpen()) HB_STD::debugPrint("HB_X11_EditorWindow: no X display could be opened");
}

HB_X11_EditorWindow::~HB_X11_EditorWindow()
{
    setViewMan(nullptr, false);
    mWindow.reset();
    mConnection.flush();
}

void HB_X11_EditorWindow::setViewMan(HB_X11_ViewMan* viewMan, bool responsibleForFree)
{
    if (mViewMan && mViewMan != viewMan)
    {
        mViewMan->endDragAbnormally(); // the pointer comes back whoever closes the editor
        if (mOwnsViewMan)
        {
            mViewMan->beforeDelete();
            delete mViewMan;
        }
    }
    mViewMan = viewMan;
    mOwnsViewMan = viewMan && responsibleForFree;
    mCurrentMouseButton = 0;
    mMouseDragType = false;
}

bool HB_X11_EditorWindow::embed(x11::WindowId parent, const HB_Rect& bounds)
{
    const int width = static_cast<int>(bounds.w), height = static_cast<int>(bounds.h);
    if (!mConnection.isOpen() || width <= 0 || height <= 0 || !mConnection.windowExists(parent))
    {
        HB_STD::debugPrintFmt("HB_X11_EditorWindow: cannot embed into window {:#x} ({} x {})", parent, width, height);
        return false;
    }
    mWindow = std::make_unique<x11::Window>(mConnection, parent, x11::Window::Kind::Child, 0, 0, width, height);
    if (!mWindow->isValid())
    {
        mWindow.reset();
        HB_STD::debugPrintFmt("HB_X11_EditorWindow: the child window of {:#x} could not be made", parent);
        return false;
    }
    mWindowHeight = static_cast<float>(mWindow->height());
    if (mViewMan) mViewMan->getWindowContext().setSize(mWindow->width(), mWindow->height());
    mWindow->show();
    if (mViewMan) mViewMan->getDragDrop(); // the window takes drops from now on
    mConnection.flush();
    mNumUpdateRects = 0;
    HB_Rect whole{0.f, 0.f, static_cast<float>(mWindow->width()), mWindowHeight};
    flippedUpdateRegion(&whole);
    return true;
}

void HB_X11_EditorWindow::resize(int width, int height)
{
    if (!mWindow || width <= 0 || height <= 0) return;
    mWindow->resize(width, height);
    mWindowHeight = static_cast<float>(mWindow->height());
    if (mViewMan) mViewMan->getWindowContext().setSize(mWindow->width(), mWindow->height());
    mConnection.flush();
    mNumUpdateRects = 0;
    HB_Rect whole{0.f, 0.f, static_cast<float>(mWindow->width()), mWindowHeight};
    flippedUpdateRegion(&whole);
}

x11::Selection* HB_X11_EditorWindow::clipboardSelection()
{
    if (!mClipboardSelection && mConnection.isOpen()) mClipboardSelection = std::make_unique<x11::Selection>(mConnection);
    return mClipboardSelection.get();
}

void HB_X11_EditorWindow::pumpEvents(bool socketToo)
{
    // asked first: an idle tick's two pumps fill no event on the stack (the queue is read once a
    // pending count was seen, so the socket is not asked twice)
    while (mConnection.pending(socketToo) > 0)
    {
        x11::Event event;
        if (x11::nextEvent(mConnection, &event, socketToo)) handleEvent(event);
    }
}

vecT<float> HB_X11_EditorWindow::viewPoint(const x11::Event& event) const
{
    if (mAccumulate)
        return {mAccumulateFrom.x + mAccumulated.x, mAccumulateFrom.y + mAccumulated.y};
    return {static_cast<float>(event.x), static_cast<float>(event.y)};
}

void HB_X11_EditorWindow::handleEvent(const x11::Event& event)
{
    using Type = x11::Event::Type;
    if (event.type == Type::Gone && mWindow && event.window == mWindow->id())
    {
        // destroyed with the host's window: nothing may be sent to it again
        mWindow->forget();
        if (mViewMan) mViewMan->endDragAbnormally();
        return;
    }
    if (!mViewMan) return; // taken away: late events reach nobody
    switch (event.type)
    {
    case Type::Press: event.button >= 4 && event.button <= 7 ? onWheel(event) : onPress(event); break;
    case Type::Release: onRelease(event); break;
    case Type::Move: onMotion(event); break;
    case Type::KeyDown:
        HB_ModifierKeys::modifiersChanged(mViewMan, modifiersAfterKey(event.keysym, event.modifiers, true));
        onKey(event);
        break;
    case Type::KeyUp:
        HB_ModifierKeys::modifiersChanged(mViewMan, modifiersAfterKey(event.keysym, event.modifiers, false));
        if (translateKey(event.keysym, event.text) == 0) mViewMan->handleKeyEvent(0, event.modifiers);
        break;
    case Type::Exposed:
    {
        // an exposure is a dirty rectangle like any other, painted on the tick
        HB_Rect r{static_cast<float>(event.x), static_cast<float>(event.y), static_cast<float>(event.width),
                  static_cast<float>(event.height)};
        flippedUpdateRegion(&r);
        break;
    }
    case Type::FocusGained: mViewMan->onWindowDidBecomeKey(); break;
    case Type::FocusLost:
        mViewMan->onWindowDidResignKey();
        mViewMan->endDragAbnormally();
        break;
    default: break;
    }
}

void HB_X11_EditorWindow::onPress(const x11::Event& event)
{
    const bool right = event.button == 3;
    if (event.button != 1 && !right) return;
    if (mCurrentMouseButton != 0) return; // the other button owns the gesture
    mCurrentMouseButton = event.button;
    mMouseDragType = false;
    const vecT<float> point = viewPoint(event);
    uint32_t m = event.modifiers;
    if (right)
    {
        m |= kControl;
    }
    else
    {
        const bool doubleClick = event.timeMs - mLastClickMs <= kDoubleClickMs &&
                                 std::abs(point.x - mLastClickAt.x) <= kDoubleClickSlop &&
                                 std::abs(point.y - mLastClickAt.y) <= kDoubleClickSlop && mLastClickMs != 0;
        mLastClickMs = doubleClick ? 0 : event.timeMs; // a third click starts a new pair
        mLastClickAt = point;
        mMouseDownAt = point;
        mMouseDownMs = event.timeMs;
        if (doubleClick && !(m & kControl) && mViewMan->acceptsDoubleClick(point, m))
        {
            mViewMan->handleDoubleClick(point, m);
            mCurrentMouseButton = 0;
            return;
        }
    }
    mLastGesturePoint = point;
    if (mViewMan->handleMouseDown(point, m))
        mMouseDragType = true;
    else
        mCurrentMouseButton = 0;
}

void HB_X11_EditorWindow::onRelease(const x11::Event& event)
{
    if (event.button != mCurrentMouseButton) return; // a release without its press, or the other button's
    if (event.button == 1)
    {
        if (HB_X11_DragDrop* dragDrop = mViewMan->getDragDrop())
        {
            if (mDragState == 2) dragDrop->dragReleased(viewPoint(event));
            else dragDrop->cancelOffer();
        }
        mDragState = 0;
    }
    if (mMouseDragType) mViewMan->handleMouseUp(viewPoint(event));
    mMouseDragType = false;
    mCurrentMouseButton = 0;
}

void HB_X11_EditorWindow::onMotion(const x11::Event& event)
{
    if (mCurrentMouseButton == 0)
    {
        if (event.buttonsHeld == 0) mViewMan->handleMouseMoved(viewPoint(event));
        return;
    }
    if (mAccumulate)
    {
        // the hidden pointer is held still: motion is what the pointer moved since it was last seen,
        // which is the anchor once the last warp took effect; a motion sent before that (queued on a
        // busy host) follows the motion before it, or the hand's travel would count twice
        const bool beforeWarp = event.serial < mWarpSerial;
        mAccumulated.x += static_cast<float>(event.rootX - (beforeWarp ? mLastRootX : mAnchorX));
        mAccumulated.y += static_cast<float>(event.rootY - (beforeWarp ? mLastRootY : mAnchorY));
        mLastRootX = event.rootX;
        mLastRootY = event.rootY;
        // no second warp while one is on its way: the first one's own motion would then count as old
        if (!beforeWarp && (event.rootX != mAnchorX || event.rootY != mAnchorY))
            mWarpSerial = mCursors.warpPointer(mAnchorX, mAnchorY);
    }
    if (!mMouseDragType) return;
    const vecT<float> point = viewPoint(event);
    if (mCurrentMouseButton == 1 && mDragState == 1)
    {
        const float distance = std::abs(point.x - mMouseDownAt.x) + std::abs(point.y - mMouseDownAt.y);
        if (distance >= kDragStartDistance && event.timeMs >= mMouseDownMs + kDragStartDelayMs)
        {
            mDragState = 2;
            if (HB_X11_DragDrop* dragDrop = mViewMan->getDragDrop()) dragDrop->startDrag();
        }
    }
    if (mCurrentMouseButton == 1 && mDragState == 2)
        if (HB_X11_DragDrop* dragDrop = mViewMan->getDragDrop())
            dragDrop->dragMoved(event.rootX, event.rootY, point, event.modifiers);
    mLastGesturePoint = point;
    mViewMan->handleMouseDrag(point);
}

bool HB_X11_EditorWindow::shapeWheelDelta(float* dx, float* dy, uint32_t m, bool plainWheel, bool invertHorizontal)
{
    float x = *dx, y = *dy;
    if (plainWheel)
    {
        if (m & kShiftModifier)
        {
            y = x;
            x = 0.f;
        }
        if (m & kCommandModifier)
        {
            x = invertHorizontal ? -y : y;
            y = 0.f;
        }
    }
    if (std::abs(x) < 0.2f && std::abs(y) < 0.2f) return false;
    const float y1 = awayFromZero(y);
    if (std::abs(x) > 2.f * std::abs(y1))
    {
        *dx = awayFromZero(x);
        *dy = y1;
    }
    else
    {
        *dx = 0.f;
        *dy = y1;
    }
    return true;
}

void HB_X11_EditorWindow::onWheel(const x11::Event& event)
{
    // buttons 4 and 5 scroll up and down, 6 and 7 left and right, one step each
    float dx = 0.f, dy = 0.f;
    switch (event.button)
    {
    case 4: dy = 1.f; break;
    case 5: dy = -1.f; break;
    case 6: dx = 1.f; break;
    default: dx = -1.f; break;
    }
    // the Shift step takes a horizontal wheel back to vertical; X already reports Shift+wheel as it
    // came, so only real sideways buttons move
    if (shapeWheelDelta(&dx, &dy, event.modifiers, true, false))
        mViewMan->handleMouseWheel(viewPoint(event), event.modifiers, dx, dy, 0);
}

uint32_t HB_X11_EditorWindow::translateKey(uint32_t keysym, const char* text)
{
    switch (keysym)
    {
    case 0xff51: return 28; // Left
    case 0xff53: return 29; // Right
    case 0xff52: return 30; // Up
    case 0xff54: return 31; // Down
    case 0xff08:            // BackSpace
    case 0xffff: return 8;  // Delete
    case 0xff0d:            // Return
    case 0xff8d: return 13; // keypad Enter
    case 0xff1b: return 27; // Escape
    case 0xff09: return 9;  // Tab
    default: break;
    }
    if (!text || !text[0]) return 0;
    // the whole character, not its first byte
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    // Ctrl is the editor's Command: Ctrl-Z must reach it as 'z', not as the control character X makes of it
    if (s[0] < 0x20 && keysym >= 0x20 && keysym < 0x7f) return keysym;
    if (s[0] < 0x80) return s[0] == 127 ? 8u : s[0];
    const int extra = s[0] >= 0xf0 ? 3 : s[0] >= 0xe0 ? 2 : 1;
    uint32_t code = s[0] & (0x3fu >> extra);
    for (int i = 1; i <= extra; ++i)
    {
        if ((s[i] & 0xc0) != 0x80) return 0;
        code = code << 6 | (s[i] & 0x3fu);
    }
    return code;
}

void HB_X11_EditorWindow::onKey(const x11::Event& event)
{
    // the key is the whole character, so an open text field gets it as UTF-8
    mViewMan->handleKeyEvent(translateKey(event.keysym, event.text), event.modifiers);
}

void HB_X11_EditorWindow::setAccumulateMouseDrag(bool on)
{
    mAccumulate = on;
    mAccumulated = {};
    // the hidden pointer's motion counts on from where the gesture is, not from the press: the
    // drag step that hid it has already moved the control
    mAccumulateFrom = mLastGesturePoint;
    mWarpSerial = 0;
    if (on) mCursors.pointerPosition(&mAnchorX, &mAnchorY);
    mLastRootX = mAnchorX;
    mLastRootY = mAnchorY;
}

void HB_X11_EditorWindow::flippedUpdateRegion(HB_Rect* r)
{
    if (!mWindow) return;
    const float frameW = static_cast<float>(mWindow->width()), frameH = mWindowHeight;
    if (r->w >= frameW) r->w = frameW;
    if (r->h >= frameH) r->h = frameH;
    if (!mViewMan) return;
    if (mNumUpdateRects == kUpdateOverflow) return; // the whole window is asked for already
    if (mNumUpdateRects >= kMaxUpdateRects)
    {
        mNumUpdateRects = kUpdateOverflow;
        return;
    }
    if (mViewMan->getViewUpdateStrategy() == 1)
    {
        for (int i = 0; i < mNumUpdateRects; ++i)
        {
            HB_Rect u = uniteRects(mUpdateRects[static_cast<size_t>(i)], *r);
            if ((areaOf(mUpdateRects[static_cast<size_t>(i)]) + areaOf(*r)) * 1.1f >= areaOf(u))
            {
                --mNumUpdateRects;
                if (i < mNumUpdateRects) mUpdateRects[static_cast<size_t>(i)] = mUpdateRects[static_cast<size_t>(mNumUpdateRects)];
                flippedUpdateRegion(&u);
                return;
            }
        }
    }
    mUpdateRects[static_cast<size_t>(mNumUpdateRects++)] = *r;
}

void HB_X11_EditorWindow::paintAndBlit(const HB_Rect& rect)
{
    mViewMan->paintRegion(&rect);
    HB_X11_Context& context = mViewMan->getWindowContext();
    const auto x = static_cast<int32_t>(std::floor(rect.x)), y = static_cast<int32_t>(std::floor(rect.y));
    const x11::PixelRect pixels{x, y, static_cast<int32_t>(std::ceil(rect.x + rect.w)) - x,
                                static_cast<int32_t>(std::ceil(rect.y + rect.h)) - y};
    mWindow->blit({context.getPixels(), context.getWidth(), context.getHeight(), context.getStride()}, pixels);
}

void HB_X11_EditorWindow::doTimerBasedUpdate()
{
    // the count first: an idle tick reads no more of the window
    if (mNumUpdateRects == 0 || !mViewMan || !mWindow || !mWindow->isValid()) return;
    if (mNumUpdateRects == kUpdateOverflow)
        paintAndBlit({0.f, 0.f, static_cast<float>(mWindow->width()), mWindowHeight});
    else
        for (int i = 0; i < mNumUpdateRects; ++i) paintAndBlit(mUpdateRects[static_cast<size_t>(i)]);
    mNumUpdateRects = 0;
    mConnection.flush();
}
