#include "ViewMan/X11/HB_X11_ViewMan.h"

#include "Core/Control/HB_ViewControl.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Graphic.h"
#include "Drawing/HB_X11_Context.h"
#include "Exchange/HB_DialogPanel.h"
#include "Platform/text/Utf16.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "ViewMan/Core/HB_DirtyRegions.h"
#include "ViewMan/Core/HB_LayerList.h"
#include "ViewMan/Menus/HB_ViewManMenuTable.h"
#include "ViewMan/X11/HB_X11_DragDrop.h"
#include "ViewMan/X11/HB_X11_DropRouter.h"
#include "ViewMan/X11/HB_X11_EditorWindow.h"
#include "ViewMan/X11/HB_X11_ModalLoop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{

// GUI thread only, shared by the editors of the process
int32_t gLiveViewManCount = 0;
bool gOptimizedDrawing = false;
int32_t gUpdateStrategyCountdown = 0; // calls left before the preference is read again
constexpr int kMaxCursorPixels = 256;  // a skin may ask for any size; cursors stay small
// A host that watches the descriptor reads the socket in its own wait; the tick still asks it
// every few ticks, for a host that takes the descriptor and never calls back.
constexpr int kTicksPerSocketRead = 4;

bool rectsMeet(const HB_Rect& a, const HB_Rect& b)
{
    return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

// 1..4 bytes of UTF-8 for a code point the key translation gave
std::string utf8OfKey(uint32_t code)
{
    char bytes[4];
    return std::string(bytes, static_cast<size_t>(HB_Utf16::encodeUtf8(code, bytes)));
}

} // namespace

HB_X11_ViewMan::HB_X11_ViewMan(HB_View_Interface* viewInterface, uint64_t flags, void* host,
                               HB_X11_EditorWindow* hostView)
    : HB_ViewMan(viewInterface, flags, host), mContext(nullptr, nullptr, nullptr), mHostView(hostView)
{
    ++gLiveViewManCount;
}

HB_X11_ViewMan::~HB_X11_ViewMan()
{
    mModalLoop.reset();
    unregisterFromHost();
    endDragAbnormally();
    releaseSystemClipboard(); // its offers read our clipboard, which goes with us
    --gLiveViewManCount;
}

int32_t HB_X11_ViewMan::getLiveCount()
{
    return gLiveViewManCount;
}

uint32_t HB_X11_ViewMan::clampFrameRate(int refreshRateHz)
{
    return static_cast<uint32_t>(std::clamp(refreshRateHz, 12, 120));
}

uint32_t HB_X11_ViewMan::getTimerPeriodMs() const
{
    return static_cast<uint32_t>(std::lround(1000.0 / getPreferredFrameRate()));
}

void HB_X11_ViewMan::setUpGUI(const HB_ProcessDescription* description, HB_Rect* guiBounds, HB_X11_HostLoop* loop)
{
    HB_STD::debugPrint("setUpGUI");
    if (description) setProcessDescription(*description);
    initialize();
    HB_Rect bounds{};
    if (HB_ViewControl* root = getRootControl())
    {
        const HB_Rect& b = root->getBounds();
        bounds = {b.x, b.y, b.w * getGUIScale(), b.h * getGUIScale()};
    }
    else
    {
        getScaledWindowSize(&bounds);
    }
    if (guiBounds) *guiBounds = bounds;
    HB_STD::debugPrint("guiBounds: %d %d", static_cast<int>(bounds.w), static_cast<int>(bounds.h));
    mLoop = loop;
    mFirstTickDue = Clock::now() + kFirstTickDelay;
    mSetUp = true;
    if (mLoop)
    {
        mTimerRegistered = mLoop->registerTimer(getTimerPeriodMs(), &mTimerId);
        if (mHostView && mHostView->isConnected() && mLoop->registerFd(mHostView->fd())) mRegisteredFd = mHostView->fd();
    }
    if (!mTimerRegistered) HB_STD::debugPrint("setUpGUI: the host offers no timer; the editor will not tick");
    mModalLoop = std::make_unique<HB_X11_ModalLoop>(*this); // alerts and the file panel show here
    HB_STD::debugPrint("ViewTimer started (%d FPS).", static_cast<int>(getPreferredFrameRate()));
}

void HB_X11_ViewMan::unregisterFromHost()
{
    if (!mLoop) return;
    if (mTimerRegistered)
    {
        mLoop->unregisterTimer(mTimerId);
        HB_STD::debugPrint("ViewTimer removed!");
    }
    if (mRegisteredFd >= 0) mLoop->unregisterFd(mRegisteredFd);
    mTimerRegistered = false;
    mRegisteredFd = -1;
    mLoop = nullptr;
}

void HB_X11_ViewMan::beforeDelete()
{
    // the host must not call into a view manager that is going
    unregisterFromHost();
    mModalLoop.reset();
    endDragAbnormally();
    if (mTextInput) abortTextInput(true);
    releaseSystemClipboard();
    mDragDrop.reset();
    mDropRouter.reset();
    HB_ViewMan::beforeDelete();
}

void HB_X11_ViewMan::onViewTimer(Clock::time_point now)
{
    if (!mSetUp || isClosing()) return;
    // Every round trip (a blit's sync, a selection answer) moves the events that came meanwhile
    // into Xlib's queue, where the host's poll of the descriptor no longer sees them: the queue is
    // drained on every tick, before and after painting, whether or not the host reads the descriptor.
    // After a tick that sent nothing the queue can hold nothing new, and the socket is not asked:
    // what came there meanwhile is the host's poll's or the next tick's. The socket's poll is a good
    // part of an idle tick, so where the host watches the descriptor the tick seldom asks it.
    const bool askSocket = mRegisteredFd < 0 || ++mTicksSinceSocketRead >= kTicksPerSocketRead;
    if (askSocket) mTicksSinceSocketRead = 0;
    pumpEvents(askSocket);
    if (now >= mFirstTickDue && !isClosing()) timerTick();
    pumpEvents(false);
}

void HB_X11_ViewMan::onHostFd()
{
    mTicksSinceSocketRead = 0;
    if (!isClosing()) pumpEvents();
}

void HB_X11_ViewMan::pumpEvents(bool socketToo)
{
    if (!mHostView) return;
    mHostView->pumpEvents(socketToo); // until the queue is empty, the events read by its own round trips too
    if (mHostView->connection().isLost() && mLoop)
    {
        // a dead descriptor reads as ready forever: the host would call us in a busy loop
        HB_STD::debugPrint("HB_X11_ViewMan: the X connection is lost; the editor stops drawing");
        unregisterFromHost();
    }
}

void HB_X11_ViewMan::timerTick()
{
    HB_ViewMan::timerTick();
    if (mHostView) mHostView->doTimerBasedUpdate();
}

int32_t HB_X11_ViewMan::getViewUpdateStrategy()
{
    if (gUpdateStrategyCountdown-- <= 1)
        applyViewUpdatePreference(
            getPreferenceOrDefault("AllViews", "Cocoa View Updates", 0, "ECO", kPreferenceDescribed).c_str());
    return gOptimizedDrawing ? 1 : 0;
}

void HB_X11_ViewMan::applyViewUpdatePreference(const char* text)
{
    const std::string value = text ? text : "";
    if (value == "SMOOTH")
    {
        if (!gOptimizedDrawing) HB_STD::debugPrint("Cocoa draws optimized (artifacts? issues?)");
        gOptimizedDrawing = true;
    }
    else if (value == "ECO" || value == "AUTO")
    {
        if (gOptimizedDrawing) HB_STD::debugPrint("Cocoa schedules rectangles itself");
        gOptimizedDrawing = false;
    }
    else
    {
        HB_STD::debugPrint("Unknown COCOA_VIEW_UPDATE_STRATEGY: %s", value.c_str());
    }
    gUpdateStrategyCountdown = kUpdateStrategyReadInterval;
}

void HB_X11_ViewMan::setGUIScale(float scale)
{
    if (scale > 0.f && std::isfinite(scale)) mContext.setScale(scale, 0.f, 0.f); // draws at the new size
    HB_ViewMan::setGUIScale(scale);
    const HB_ViewControl* root = getRootControl();
    if (!mHostView || !root) return;
    const HB_Rect& b = root->getBounds();
    mHostView->resize(static_cast<int>(std::lround(b.w * getGUIScale())),
                      static_cast<int>(std::lround(b.h * getGUIScale())));
}

void HB_X11_ViewMan::invalidateRect(const HB_Rect* r)
{
    if (!r || !mHostView) return;
    const float s = getGUIScale();
    float left = std::max(0.f, std::floor(r->x * s) - 1.f);
    float top = std::max(0.f, std::floor(r->y * s) - 1.f);
    float right = std::floor((r->x + r->w) * s) + 1.f;
    float bottom = std::floor((r->y + r->h) * s) + 1.f;
    const HB_ViewControl* root = getRootControl();
    const HB_Rect b = root ? root->getBounds() : HB_Rect{};
    right = std::min(right, std::ceil((b.x + b.w) * s));
    bottom = std::min(bottom, std::ceil((b.y + b.h) * s));
    if (right <= left || bottom <= top) return;
    HB_Rect request{left, top, right - left, bottom - top};
    mHostView->flippedUpdateRegion(&request);
}

void HB_X11_ViewMan::requestAroundTextEditor(HB_Rect w)
{
    const HB_Rect& p = getDirtyRegions().getExcluded();
    if (p.w <= 0.f || !rectsMeet(w, p))
    {
        invalidateRect(&w);
        return;
    }
    if (w.y < p.y)
    {
        const float t = p.y - w.y;
        if (t > w.h) HB_STD::debugPrint("nh > partial.h");
        const HB_Rect piece{w.x, w.y, w.w, t};
        invalidateRect(&piece);
        w.y += t;
        w.h -= t;
    }
    if (w.y + w.h > p.y + p.h)
    {
        const float h = w.y + w.h - (p.y + p.h);
        if (h > w.h) HB_STD::debugPrint("nh > partial.h 2");
        const HB_Rect piece{w.x, p.y + p.h, w.w, h};
        invalidateRect(&piece);
        w.h -= h;
    }
    if (w.x < p.x)
    {
        const float width = p.x - w.x;
        if (width > w.w) HB_STD::debugPrint("nw > partial.w");
        const HB_Rect piece{w.x, w.y, width, w.h};
        invalidateRect(&piece);
        w.x += width;
        w.w -= width;
    }
    if (w.x + w.w > p.x + p.w)
    {
        const float width = w.x + w.w - (p.x + p.w);
        if (width > w.w) HB_STD::debugPrint("nw > partial.h 2");
        const HB_Rect piece{p.x + p.w, w.y, width, w.h};
        invalidateRect(&piece);
    }
}

void HB_X11_ViewMan::drawDirtyRegions(const HB_Rect* rect)
{
    if (rect)
    {
        requestAroundTextEditor(*rect);
        return;
    }
    HB_DirtyRegions& dirty = getDirtyRegions();
    if (!dirty.holdsAny()) return; // an idle tick: the slots are neither read nor written
    const int start = dirty.getStart();
    int last = start;
    for (int k = 0; k < HB_DirtyRegions::kNumSlots; ++k)
    {
        const int slot = (start + k) % HB_DirtyRegions::kNumSlots;
        const HB_Rect taken = dirty.takeSlot(slot);
        if (taken.w * taken.h <= 1.f) continue;
        requestAroundTextEditor(taken);
        last = slot;
    }
    dirty.setStart(last);
}

void HB_X11_ViewMan::requestRedraw()
{
    if (HB_ViewControl* root = getRootControl())
    {
        const HB_Rect bounds = root->getBounds();
        addDirtyRect(&bounds);
    }
}

void HB_X11_ViewMan::paintRegion(const HB_Rect* r)
{
    settleBeforeFirstFrame(); // the window's first expose may come before the first tick
    HB_Rect area{};
    if (r && mContext.isValid())
    {
        mContext.setTextAntialiasing(isTextAntialiasingOn());
        const float inverse = scaleToDevice();
        area = {r->x * inverse, r->y * inverse, r->w * inverse, r->h * inverse};
        mContext.saveState();
        mContext.setClipRect(area);
        HB_ViewControl* root = getRootControl();
        if (root && !getLayers().overlaysCover(area)) root->drawHierarchy(&mContext, area, true, true, true);
        getLayers().drawOverlays(&mContext, area); // above the whole tree, below the editor's own widgets
        if (mTextInput && rectsMeet(area, mTextBounds))
        {
            // the editor's own text widget: a plain field over the requester's control, tinted
            // while its text is selected
            if (mTextInput->hasSelection())
                mContext.setRGBA(0.7f, 0.82f, 1.f, 1.f);
            else
                mContext.setRGBA(1.f, 1.f, 1.f, 1.f);
            mContext.fillRect(mTextBounds);
            mContext.setRGBA(0.f, 0.f, 0.f, 1.f);
            mContext.drawText(mTextInput->text().c_str(), mTextBounds, 0, 1);
        }
        if (const HB_Dialog::Impl::PanelDelegate* panel = getDialogPanel(); panel && rectsMeet(area, panel->panelFrame()))
            panel->draw(mContext);
        mContext.restoreState();
        settleBeforeFirstFrame(); // the settled page's first picture is painted
    }
    if (mFirstPaint)
    {
        HB_STD::debugPrint("HB_X11_ViewMan::paintRegion time since ViewMan started %f",
                           std::chrono::duration<double>(Clock::now() - mCreated).count());
        HB_STD::debugPrint("bounds %f %f %f %f", area.x, area.y, area.w, area.h);
        mFirstPaint = false;
    }
}

bool HB_X11_ViewMan::handleMouseDown(vecT<float> point, uint32_t modifiers)
{
    if (!mWindowIsKey)
    {
        mWindowIsKey = true; // a click into an inactive editor activates it
        syncPresetList();
    }
    if (mTextInput) commitTextInput();
    // an open dialog takes every press: the editor's controls get none meanwhile
    if (HB_Dialog::Impl::PanelDelegate* panel = getDialogPanel())
        return panel->mouseDown({point.x * scaleToDevice(), point.y * scaleToDevice()});
    return HB_ViewMan::handleMouseDown(point, modifiers);
}

void HB_X11_ViewMan::handleMouseMoved(vecT<float> point)
{
    if (!mTextInput && !getDialogDelegate()) HB_ViewMan::handleMouseMoved(point);
}

bool HB_X11_ViewMan::handleKeyEvent(uint32_t key, uint32_t modifiers)
{
    if (!mTextInput && getDialogDelegate())
    {
        getDialogDelegate()->handleKey(static_cast<int32_t>(key), static_cast<int32_t>(modifiers));
        return true;
    }
    if (!mTextInput) return HB_ViewMan::handleKeyEvent(key, modifiers);
    if (handleTextShortcut(key, modifiers)) return true;
    switch (mTextInput->handleKey(key, modifiers))
    {
    case HB_X11_TextInput::KeyResult::Accept: commitTextInput(); return true;
    case HB_X11_TextInput::KeyResult::Cancel: abortTextInput(true); return true;
    case HB_X11_TextInput::KeyResult::None: break;
    }
    if (key >= 32 && key != 127 && !(modifiers & 8u)) mTextInput->insert(utf8OfKey(key).c_str());
    drawDirtyRegions(&mTextBounds);
    return true;
}

void HB_X11_ViewMan::onWindowDidBecomeKey()
{
    mWindowIsKey = true;
    syncPresetList();
}

void HB_X11_ViewMan::syncPresetList()
{
    // another instance, or a drop, may have changed the preset database meanwhile
    HB_View_Interface* bridge = getViewInterface();
    if (ModulePresetList* list = bridge ? bridge->getModulePresetList("Presets") : nullptr)
        list->syncWithDatabase();
}

void HB_X11_ViewMan::onWindowDidResignKey()
{
    mWindowIsKey = false;
    if (mTextInput) commitTextInput();
}

HB_Cursor* HB_X11_ViewMan::setCursor(HB_Cursor* cursor)
{
    HB_Cursor* previous = HB_ViewMan::setCursor(cursor);
    if (cursor == previous) return cursor;
    HB_Cursor* shown = cursor ? cursor : getSkin().getCursor(HB_Cursor::arrowCursorName());
    if (shown != nullptr) showCursor(*shown);
    return getSkin().getCurrentCursor();
}

void HB_X11_ViewMan::showCursor(const HB_Cursor& cursor)
{
    cursor.activate();
    if (!mHostView || !mHostView->window()) return;
    const x11::WindowId window = mHostView->window()->id();
    if (cursor.getSystemKind() >= 0)
        mHostView->cursors().apply(window, cursor.getSystemKind());
    else if (HB_Graphic* graphic = cursor.getGraphic())
    {
        // a skin cursor: its graphic drawn at the GUI scale, no larger than cursors are made
        const vecT<float> size = cursor.getEffectiveSize();
        const float scale = getGUIScale();
        const int width = std::clamp(static_cast<int>(std::lround(size.x * scale)), 1, kMaxCursorPixels);
        const int height = std::clamp(static_cast<int>(std::lround(size.y * scale)), 1, kMaxCursorPixels);
        HB_X11_Context image(width, height);
        if (!image.getPixels()) return;
        graphic->draw(&image, {0.f, 0.f, float(width), float(height)}, nullptr, nullptr, 0.f, 0.f, 1.f);
        const vecT<float> hotspot = cursor.getHotspot();
        mHostView->cursors().applyImage(window, reinterpret_cast<const uint32_t*>(image.getPixels()), width,
                                        height, static_cast<int>(hotspot.x * scale),
                                        static_cast<int>(hotspot.y * scale));
    }
    mHostView->connection().flush();
}

vecT<float> HB_X11_ViewMan::getMouseLocation()
{
    int rootX = 0, rootY = 0;
    if (!mHostView || !mHostView->isConnected() || !mHostView->cursors().pointerPosition(&rootX, &rootY))
        return HB_ViewMan::getMouseLocation();
    // screen pixels: only differences between two locations are meaningful in window units
    const float scale = getGUIScale() > 0.f ? getGUIScale() : 1.f;
    return {static_cast<float>(rootX) / scale, static_cast<float>(rootY) / scale};
}

void HB_X11_ViewMan::applyMouseDragMode(int mode, HB_ViewControl*)
{
    if (!mHostView) return;
    x11::Cursors& cursors = mHostView->cursors();
    const x11::WindowId window = mHostView->window() ? mHostView->window()->id() : 0;
    if (mode != 0)
    {
        if (!mPointerHidden)
        {
            cursors.pointerPosition(&mHiddenAtX, &mHiddenAtY);
            mPointerHidden = true;
            cursors.hidePointer(window);
            mHostView->setAccumulateMouseDrag(true);
        }
    }
    else if (mPointerHidden)
    {
        if (mMouseDragMode == 2) cursors.warpPointer(mHiddenAtX, mHiddenAtY);
        mPointerHidden = false;
        cursors.showPointer(window);
        mHostView->setAccumulateMouseDrag(false);
    }
    mMouseDragMode = mode;
    mHostView->connection().flush();
}

void HB_X11_ViewMan::endDragAbnormally()
{
    if (mPointerHidden) applyMouseDragMode(0, nullptr);
    mMouseDragMode = 0;
}

int32_t HB_X11_ViewMan::popUpMenu(int32_t selectedIndex, int32_t)
{
    std::vector<HB_X11_MenuEntry> table;
    for (int32_t n = 0; n <= getNativeMenuCount(); ++n)
        if (const HB_NativeMenuEntry* entry = getNativeMenuEntry(n)) table.push_back({entry->title, entry->flags, entry->id});
    const int32_t menuId = table.empty() ? 0 : table.front().value;
    showNativeMenu(table, selectedIndex,
                   [&](int32_t chosen)
                   {
                       const HB_NativeMenuEntry* entry = chosen ? getNativeMenuEntry(chosen) : nullptr;
                       const HB_ViewManMenuTable& menus = getMenuTable();
                       const bool handled = handleMenuResult(menus.getMenuTarget(), menus.getMenuPosition(),
                                                             menuId, chosen, entry);
                       if (!handled && chosen)
                           std::printf("Control doesn't want to handle Menu :-(\n");
                   });
    releaseMenu();
    return 0;
}

void HB_X11_ViewMan::showNativeMenu(const std::vector<HB_X11_MenuEntry>& table, int32_t selectedIndex,
                                    const std::function<void(int32_t)>& onChosen)
{
    int32_t chosen = 0;
    int rootX = 0, rootY = 0;
    if (mHostView && mHostView->isConnected() && table.size() > 1 && mHostView->cursors().pointerPosition(&rootX, &rootY))
    {
        HB_X11_PopupMenu menu(mHostView->connection(), table);
        if (x11::Window* window = mHostView->window())
        {
            const x11::PixelRect editor = window->rectOnScreen();
            menu.setArea({editor.x, editor.y, editor.width, editor.height});
        }
        chosen = menu.run(selectedIndex, rootX, rootY);
    }
    if (onChosen) onChosen(chosen);
}

void HB_X11_ViewMan::startTextInput(char* buffer, int32_t length, const HB_Rect& bounds, bool multiLine)
{
    if (mTextInput) commitTextInput();
    if (!buffer || length <= 0) return;
    mTextBuffer = buffer;
    mTextBufferLength = length;
    mTextBounds = bounds;
    mTextInputCancelled = false;
    // the buffer's text may fill it without a terminator
    const std::string initial(buffer, strnlen(buffer, static_cast<size_t>(length)));
    mTextInput = std::make_unique<HB_X11_TextInput>(length - 1, !multiLine, initial.c_str());
    mTextInput->selectAll(); // the field takes the focus: typing replaces what it shows
    setInputBlocked(true);
    drawDirtyRegions(&mTextBounds);
}

void HB_X11_ViewMan::commitTextInput()
{
    if (mTextInput && mTextBuffer) mTextInput->commitInto(mTextBuffer, mTextBufferLength);
    abortTextInput(false);
}

void HB_X11_ViewMan::abortTextInput(bool cancelled)
{
    HB_ViewMan::abortTextInput(cancelled);
    if (!mTextInput) return;
    mTextInputCancelled = cancelled;
    mTextInput.reset();
    mTextBuffer = nullptr;
    mTextBufferLength = 0;
    setInputBlocked(false);
    const HB_Rect closed = mTextBounds;
    if (!isClosing()) drawDirtyRegions(&closed); // the control shows through again
}

HB_Dialog::Impl::PanelDelegate* HB_X11_ViewMan::getDialogPanel() const
{
    return dynamic_cast<HB_Dialog::Impl::PanelDelegate*>(getDialogDelegate());
}
