/*
 * Builds, paints and tears down one editor window. The constructor sets up the object host before
 * it calls the view interface, and beforeDelete takes the parts down again in a fixed order. In
 * between, addDirtyRect collects areas and drawDirtyRegions sends them through paintRect and
 * paintPiece to the control tree and the layer list. Other threads never touch that state
 * directly: they publish ports in a ring or raise an atomic redraw flag, which the owner thread
 * serves later.
 */
#include "ViewMan/Core/HB_ViewMan.h"

#include "Scripts/HB_View_EditMenus.h"
#include "ViewMan/Skin/HB_SkinImages.h"

#include "Core/Layout/HB_RootView.h"
#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Control/HB_ViewControl.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Exchange/HB_ArchiveReceiver.h"
#include "Exchange/HB_Dialog.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "Scripts/HB_View_ControlsRegistrar.h"
#include "ViewMan/Core/HB_ViewInstanceRecord.h"
#include "Preferences/HB_PreferencesView.h"
#include "ViewMan/Core/HB_ViewManImpl.h"
#include "ViewMan/Core/HB_ViewManPresetListEditor.h"
#include "ViewMan/Core/HB_ViewManStartup.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{

// Process-wide, GUI thread: the flags only diagnose construction from two threads at once.
int32_t gLiveViewManagers = 0;
bool gConstructionRunning = false;
bool gDestructionRunning = false;

constexpr int32_t kMessagePageChanged = 79;
constexpr uint32_t kMaskGraphicListeners = 2048;

} // namespace

HB_ViewMan::HB_ViewMan() : HB_ViewMan(nullptr, 0, nullptr)
{
}

// Without a view interface there is no preset list editor, private engine or open counter; the
// members stay null or 0 and the other methods test for that.
HB_ViewMan::HB_ViewMan(HB_View_Interface* viewInterface, uint64_t argument, void* platformParent)
    : mImpl(std::make_unique<HB_ViewManImpl>(*this)), mMidiLearn(viewInterface)
{
    if (gConstructionRunning) HB_STD::debugPrint("ALERT: MultiThreaded UI constrcution");
    gConstructionRunning = true;
    if (gDestructionRunning) HB_STD::debugPrint("ALERT: MultiThreaded UI deconstrcution/constrcution");
    ++gLiveViewManagers;
    mViewInterface = viewInterface;
    mArgument = argument;
    mPlatformParent = platformParent;
    mClassFlags = kClassFlags;
    // The host has to exist before Initialize gets this view manager, since controls, colours and
    // the private engine are all attached to it.
    mObjectHost = std::make_unique<HB_ObjectHost>(kObjectHostCapacity);
    setHost(mObjectHost.get());
    mObjectHost->setName("ViewHost");
    mRegistry = HB_View_ControlsRegistrar::getInstance();
    if (mViewInterface)
    {
        mViewInterface->Initialize(this);
        // the preset lists that initialisation makes call back into this view manager
        mImpl->presetListEditor = std::make_unique<HB_ViewManPresetListEditor>(*this, *mViewInterface);
        mViewInterface->setPresetListEditor(mImpl->presetListEditor.get());
        mTickRequests.requestModulationHighlight(-1);
        // the private engine: a bare framework engine on this window's host, engaged at once
        mPrivateEngine = std::make_unique<HB_AudioMan>(mObjectHost.get(), 2, 0);
        mPrivateEngine->engage();
        if (const HB_parameter* opened = mViewInterface->findParameter("VAzad", "UI_op"))
            if (const void* value = mViewInterface->getParameterValue(opened->paramNumber))
            {
                const float count = *static_cast<const float*>(value);
                // The stored number is the count of earlier openings: a stored 4 is kept here and
                // 5 is written back. A value that is not finite restarts at 0, as converting it to
                // an integer would be undefined.
                mUIOpenCounter = std::isfinite(count) ? static_cast<int32_t>(count) : 0;
                const float next = static_cast<float>(mUIOpenCounter) + 1.f;
                mViewInterface->view_setParameter(opened->paramNumber, &next);
            }
        const HB_parameter* relay = mViewInterface->findParameter("VAzad", "updCplx");
        // 0 stands for a product without this parameter.
        mComplexRelayId = relay ? relay->paramNumber : 0;
    }
    HB_STD::debugPrint("create viewMan 0x%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    gConstructionRunning = false;
    setInputBlocked(false);
    mRepaintAll = true;
    if (mViewInterface)
        HB_STD::debugPrint(mViewInterface->getAudioMan() ? "Running View with AudioMan access."
                                                         : "Running View w/o AudioMan.");
    mClipboard.setAllowedOperations(kDragCopy);
}

HB_ViewMan::~HB_ViewMan()
{
    // From a destructor the virtual call reaches this class's version, not that of a derived
    // class, whose part is already gone. A derived class with its own teardown has to run
    // beforeDelete earlier; mClosing then keeps it from running twice here.
    if (!mClosing) beforeDelete();
    if (gDestructionRunning) HB_STD::debugPrint("ALERT: MultiThreaded UI deconstruction");
    if (mInTimer) HB_STD::debugPrint("ALERT: UI deconstruction druing timer");
    gDestructionRunning = true;
    if (gConstructionRunning) HB_STD::debugPrint("ALERT: MultiThreaded UI constrcution/deconstruction");
    gDestructionRunning = false;
    if (mViewInterface) mViewInterface->viewManGone(this);
}

void HB_ViewMan::initialize()
{
    HB_ViewManStartup(*this).run();
}

void HB_ViewMan::beforeDelete()
{
    if (mClosing) return;
    HB_STD::debugPrint("HB_ViewMan::beforeDelete()");
    // Set before anything is taken down: a second call returns at once, and controls dying below
    // no longer ask for a new timer chain.
    mClosing = true;
    endOpenEdits(); // while the view interface still reaches the host
    getImages().stopImageLoader(); // before any graphic goes
    if (mPrivateEngine) mPrivateEngine->shutdown();
    // the product's preferences outlive this editor: nothing of it may stay a listener
    mEditorPreferences.unregisterListeners();
    if (mRootControl) mRootControl->unregisterPreferenceListeners(true);
    if (mHasProduct)
    {
        // find rather than obtain, so closing does not create a record. With two editors open, the
        // first to close takes the count from 2 to 1 and only logs; the second takes it to 0 and
        // writes the preferences for the product.
        HB_ViewInstanceRecord* record = HB_ViewInstanceRecord::find(mProduct.sub);
        if (!record)
            HB_STD::debugPrint("NO RECORD");
        else if (record->viewCount > 0 && --record->viewCount > 0)
            HB_STD::debugPrint("Records Still existing: %d", static_cast<int>(record->viewCount));
        else if (HB_PreferencesView* preferences = record->getPreferences();
                 preferences && preferences->getNumPreferences() > 0) // never an unread file over the user's
            preferences->writePreferences(mProduct, HB_PreferencesView::getAuthor());
    }
    // a receiver is a timer client, and its install ends with the list "Presets" and its database
    mDrops.releaseDropReceiver();
    if (mViewInterface)
    {
        // the lists go before their editor side, so none calls into a view manager that is closing
        mViewInterface->releaseModulePresetLists();
        mViewInterface->setPresetListEditor(nullptr);
        mViewInterface->onViewManClosing();
    }
    // every port leaves the ring with its control, so nothing drained later points at freed memory
    flushUndoHistory();
    // The controls go while colours, graphics and the host still exist, since their destructors
    // may still reach all three.
    deleteControlTree();
    HB_Colour* colours = mColours.release();
    delete colours; // before the host goes, so the colours and graphics leave it themselves
    mGraphicList.clear();
    mPrivateEngine.reset();
    --gLiveViewManagers;
    // The view manager is itself an object on this host, so it has to leave before the host is
    // destroyed.
    if (getHost()) getHost()->removeObject(this);
    mObjectHost.reset();
    // Other open windows still use the registry and the records, so these wait for the last one.
    if (gLiveViewManagers == 0)
    {
        HB_View_ControlsRegistrar::releaseInstance();
        HB_ViewInstanceRecord::deleteAll();
    }
}

// The root and chain pointers are cleared before the delete, so code called from a dying control
// finds no root instead of a half-destroyed one; rootBounds then answers an empty rectangle. The
// flag tells the controls that the whole tree is going.
void HB_ViewMan::deleteControlTree()
{
    HB_ViewControl* root = mRootControl;
    mRootControl = nullptr;
    mTimerChainHead = nullptr;
    mDisplayChainHead = nullptr;
    // every control goes: the lists that each would leave one by one go at once, so the close is linear
    mControlOrder.clear();
    mLayers.clear();
    mDeletingControlTree = true;
    delete root;
    mDeletingControlTree = false;
}

int32_t HB_ViewMan::getInstanceCount()
{
    return gLiveViewManagers;
}

HB_ViewInstanceRecord* HB_ViewMan::getInstanceRecord()
{
    return HB_ViewInstanceRecord::obtain(mProduct.sub);
}

uint32_t HB_ViewMan::getInstanceViewCount()
{
    // Asking for the count must not create a record; a product without one has 0 open editors.
    const HB_ViewInstanceRecord* record = HB_ViewInstanceRecord::find(mProduct.sub);
    return record ? record->viewCount : 0;
}

void HB_ViewMan::setProcessDescription(const HB_ProcessDescription& description)
{
    mProduct = description;
    // beforeDelete looks for a record to count down only when a description was set.
    mHasProduct = true;
}

const HB_ControlTypeInfo* HB_ViewMan::getControlTypeInfos() const
{
    return mRegistry ? mRegistry->getFirstTypeInfo() : nullptr;
}

// The result can be null: a null or unknown type name, or a type without a factory, is logged and
// makes nothing.
HB_ViewControl* HB_ViewMan::createControl(const char* typeName, const HB_Rect* bounds)
{
    const HB_ControlTypeInfo* info = mRegistry && typeName ? mRegistry->findControlTypeInfo(typeName) : nullptr;
    if (!info || !info->factory)
    {
        HB_STD::debugPrint("WARNING:  NO SUCH CONTROL TYPE INFO KNOWN: %s", typeName ? typeName : "");
        return nullptr;
    }
    const HB_Rect standard{0.f, 0.f, info->defaultWidth, info->defaultHeight};
    return info->factory(this, bounds ? bounds : &standard);
}

uint32_t HB_ViewMan::getRegisteredObjectSize(void* factory) const
{
    // The factory's address serves as the key; 0 means that no registered type uses it.
    for (const HB_ControlTypeInfo* info = getControlTypeInfos(); info; info = info->next)
        if (reinterpret_cast<void*>(info->factory) == factory) return info->instanceSize;
    return 0;
}

HB_Colour* HB_ViewMan::getColour(const char* name)
{
    return mColours.find(name);
}

void HB_ViewMan::addColour(HB_Colour* colour)
{
    if (!colour) return;
    colourMade();
    colour->setHost(mObjectHost.get());
    mColours.add(colour);
}

void HB_ViewMan::addGraphic(HB_Graphic* graphic)
{
    if (mObjectHost) mGraphicList.add(graphic, mObjectHost.get());
}

// Tells the holders of plain colour pointers that this one is going. Whatever else comes to keep
// such a pointer has to be added here, or it would read freed memory.
void HB_ViewMan::forgetColour(const HB_Colour* colour)
{
    mColours.forget(colour);
    mEditState.forgetColour(colour);
    mModColours.forgetAll();
    HB_View_EditMenus::forgetColour(colour); // riders read their colour on every tick
}

// A control with a parent is only attached to the host, as its parent links it into the tree. One
// without becomes the root or joins the root's siblings.
void HB_ViewMan::addTopControl(HB_ViewControl* control, bool hasParent)
{
    if (!control || !mObjectHost) return;
    control->setHost(mObjectHost.get());
    if (!hasParent)
    {
        if (!mRootControl)
            mRootControl = control;
        else
            mRootControl->addSibling(control);
    }
    // the next tick collects the timer chain once, not once a control while a skin is read
    if (control->getFlags() & HB_ViewControl::kFlagTimer) requestTimerChainUpdate();
    if (control->getFlags() & HB_ViewControl::kFlagDisplay) updateDisplayChain();
}

// Clears the pointers to a dying control wherever the manager and its helpers keep one. A new
// member that stores a control has to be cleared here too.
void HB_ViewMan::controlGone(HB_ViewControl* control)
{
    // Undo steps that refer to the control could not be replayed, so the whole history goes, not
    // just those steps.
    if (mUndo.refersTo(control)) flushUndoHistory();
    if (mTextRequest.target && mTextRequest.target == control) forgetTextInputRequester();
    for (HB_ViewControl** slot :
         {&mInput.mouseControl, &mInput.keyReceiver, &mInput.keyAnchor, &mSelectionHead})
        if (*slot == control) *slot = nullptr;
    mMenuTable.forgetTarget(control);
    if (mRootControl == control) mRootControl = nullptr;
    for (HB_ViewControl** slot :
         {&mInput.hovered, &mInput.wheelEditControl, &mInput.wheelControl})
        if (*slot == control) *slot = nullptr;
    mEditState.forgetControl(control);
    mDrops.forgetControl(control);
    if (mRootView == control) mRootView = nullptr;
    if (mEditRootPane == control) mEditRootPane = nullptr;
    std::erase(mControlOrder, control);
    mLayers.removeLayeredControl(control);
    // a chain that passes through it is rebuilt before it runs again
    mTimerChainHead = nullptr;
    mDisplayChainHead = nullptr;
    mTickRequests.timerWatches().forget(control);
    // While closing there is no further chain to build, as the whole tree is about to go.
    if (!mClosing) mTimerChainUpdateRequested = true;
}

int HB_ViewMan::getControlOrderIndex(const HB_ViewControl* control) const
{
    const auto found = std::find(mControlOrder.begin(), mControlOrder.end(), control);
    return found == mControlOrder.end() ? -1 : static_cast<int>(found - mControlOrder.begin());
}

void HB_ViewMan::updateTimerChain()
{
    // Cleared before collecting, so a request made during the collection stays set for the next
    // tick.
    mTimerChainUpdateRequested = false;
    mTimerChainHead = nullptr;
    HB_ViewControl** cursor = &mTimerChainHead;
    if (mRootControl) HB_ViewControl::collectTimerChain(mRootControl, cursor);
    mTickRequests.timerWatches().takeChainMembers(mTimerChainHead);
}

void HB_ViewMan::updateDisplayChain()
{
    mDisplayChainHead = nullptr;
    HB_ViewControl** cursor = &mDisplayChainHead;
    if (mRootControl) HB_ViewControl::collectDisplayChain(mRootControl, cursor);
}

bool HB_ViewMan::hasMidiLearnPane() const
{
    return mRootControl && mRootControl->findByName("MidiLearnPane");
}

HB_Exec::Queue& HB_ViewMan::getTaskQueue()
{
    return mImpl->taskQueue;
}

// The owner thread copies the port's tasks into the queue right away. Another thread publishes
// just the pointer, and the tasks are read when runDeferredTasks drains the ring, so the port must
// live until then or be removed through forgetPortsOf. When the ring is full the request is
// dropped and logged.
void HB_ViewMan::addParameterPortExec(HB_ControlPort* port)
{
    if (!port) return;
    if (std::this_thread::get_id() == mImpl->ownerThread)
    {
        for (const HB_Exec::Task& task : port->execs) mImpl->taskQueue.addCopy(task);
        return;
    }
    if (!mImpl->portExecRing.tryPublish(port))
        HB_STD::debugPrint("ERROR[HB_ViewMan::addParameterPortExec]: Parameter Port Exec queue is too small.");
}

void HB_ViewMan::runDeferredTasks()
{
    HB_Exec::Queue& queue = mImpl->taskQueue;
    // Draining comes before the run, so work handed over by other threads is carried out in this
    // same pass, behind what was already queued.
    mImpl->portExecRing.drain(
        [&queue](HB_ControlPort* port)
        {
            for (const HB_Exec::Task& task : port->execs) queue.addCopy(task);
        });
    queue.run(this);
}

void HB_ViewMan::forgetPortsOf(const HB_ViewControl* control)
{
    // The ring holds bare port pointers, so this has to happen before the control's ports are
    // freed.
    mImpl->portExecRing.forget(control);
}

HB_Rect HB_ViewMan::rootBounds() const
{
    return mRootControl ? mRootControl->getBounds() : HB_Rect{};
}

namespace
{

// Areas that merely share an edge count as touching. In paintRect a rectangle right beside the
// excluded area therefore takes the splitting branch, where a single strip covers all of it.
bool touches(const HB_Rect& a, const HB_Rect& b)
{
    return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

} // namespace

void HB_ViewMan::addDirtyRect(const HB_Rect* rect)
{
    // Checked before rootBounds, which reads the control tree and so belongs to the owner thread.
    if (std::this_thread::get_id() != mImpl->ownerThread)
    {
        // a control set from a host thread: the slots are the owner's, so the next tick repaints all
        mImpl->foreignRedrawRequested.store(true, std::memory_order_release);
        return;
    }
    const HB_Rect bounds = rootBounds();
    // A null rectangle stands for the whole root area.
    mDirtyRegions.add(rect ? *rect : bounds, bounds);
}

// Paints the tree clipped to the piece, then the layered controls over it. The tree is skipped
// when a layered control hides the piece, but the overlays and the flush still run. The saved
// state takes the clip away again, so the next piece starts without it.
void HB_ViewMan::paintPiece(HB_Context* context, const HB_Rect& piece, const HB_Rect& meeting, bool mayBeCovered)
{
    context->saveState();
    context->setClipRect(piece);
    if (mRootControl && !(mayBeCovered && mLayers.overlaysCover(piece)))
        mRootControl->drawHierarchy(context, piece, true, true, true);
    mLayers.drawOverlays(context, meeting); // last: they lie above the whole tree
    context->flushRect(piece, 0);
    context->restoreState();
}

const char* HB_ViewMan::peekPreference(const char* type, const char* property) const
{
    // find, because reading a preference during painting must not bring a record into being.
    const HB_ViewInstanceRecord* record = HB_ViewInstanceRecord::find(mProduct.sub);
    HB_PreferencesView* preferences = record ? record->getPreferences() : nullptr;
    return preferences ? preferences->getSetupPreferences(type, property, 0) : nullptr;
}

bool HB_ViewMan::isTextAntialiasingOn() const
{
    const char* value = peekPreference("AllViews", "Text Antialiasing");
    return value == nullptr || std::strcmp(value, "YES") == 0;
}

int HB_ViewMan::getConvertUnitsMode() const
{
    const char* value = peekPreference("All", "Convert Units");
    if (value && std::strcmp(value, "display both") == 0) return 1;
    return value && std::strcmp(value, "converted only") == 0 ? 2 : 0;
}

// Splits the rectangle around the excluded area. With 0, 0, 400 by 300 to paint and 100, 100, 200
// by 100 excluded, the strips are the top 0, 0, 400 by 100, the bottom 0, 200, 400 by 100, the
// left 0, 100, 100 by 100 and the right 300, 100, 100 by 100. Each step shrinks p, so the strips
// do not overlap.
void HB_ViewMan::paintRect(HB_Context* context, HB_Rect p)
{
    const HB_Rect& e = mDirtyRegions.getExcluded();
    const HB_Rect whole = p; // the layered controls meeting it draw over every piece
    if (e.w > 0.f && touches(e, p))
    {
        if (e.y > p.y)
        {
            const float nh = e.y - p.y;
            if (nh > p.h) HB_STD::debugPrint("nh > partial.h");
            paintPiece(context, {p.x, p.y, p.w, nh}, whole, false);
            p.y = e.y;
            p.h -= nh;
        }
        if (p.y + p.h > e.y + e.h)
        {
            const float nh = p.y + p.h - e.y - e.h;
            if (nh > p.h) HB_STD::debugPrint("nh > partial.h 2");
            paintPiece(context, {p.x, e.y + e.h, p.w, nh}, whole, false);
            p.h -= nh;
        }
        if (p.x < e.x)
        {
            const float nw = e.x - p.x;
            if (nw > p.w) HB_STD::debugPrint("nw > partial.w");
            paintPiece(context, {p.x, p.y, nw, p.h}, whole, false);
            p.w -= nw;
            p.x = e.x;
        }
        if (p.x + p.w > e.x + e.w)
        {
            const float nw = p.x + p.w - e.x - e.w;
            if (nw > p.w) HB_STD::debugPrint("nw > partial.h 2");
            paintPiece(context, {e.x + e.w, p.y, nw, p.h}, whole, false);
        }
        // The strips keep their exact edges: widening them as below would paint into the excluded
        // area.
        return;
    }
    // widened to whole device pixels, within the root's
    const float s = mGUIScale, inverse = mGUIScaleInverse;
    const HB_Rect b = rootBounds();
    // One more device pixel on each side takes in edges smoothed across a pixel border. At scale
    // 1.5 a span from x 10 to 30 is 15 to 45 in pixels, grows to 14 to 46, and returns as about
    // 9.33 to 30.67 in GUI units. The limits are 0 and the root's far edge.
    const float left = std::max(0.f, std::floor(p.x * s) - 1.f);
    const float top = std::max(0.f, std::floor(p.y * s) - 1.f);
    const float right = std::min(std::ceil((p.x + p.w) * s) + 1.f, std::ceil((b.x + b.w) * s));
    const float bottom = std::min(std::ceil((p.y + p.h) * s) + 1.f, std::ceil((b.y + b.h) * s));
    HB_Rect wide{std::floor(left) * inverse, std::floor(top) * inverse, 0.f, 0.f};
    wide.w = std::ceil(right) * inverse - wide.x;
    wide.h = std::ceil(bottom) * inverse - wide.y;
    paintPiece(context, wide, wide, true);
}

// With a rectangle, paints just that and leaves the collected slots for a later call; with null,
// works through the slots.
void HB_ViewMan::drawDirtyRegions(const HB_Rect* rect)
{
    const auto sinceStart = [this]
    { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - mStarted).count(); };
    if (mFirstDraw) HB_STD::debugPrint("time since ViewMan started %f", sinceStart());
    HB_Context* context = getContext();
    if (context)
    {
        context->setTextAntialiasing(isTextAntialiasingOn());
        context->beginDrawing();
    }
    if (rect)
    {
        if (context) paintRect(context, *rect);
    }
    else
    {
        int i = mDirtyRegions.getStart();
        // Each attempt takes the first slot worth painting from i onwards, so an area added during
        // painting can still be served in this call. The fixed number of attempts keeps a control
        // that marks itself dirty while drawing from holding the loop forever.
        for (int attempt = 0; attempt < HB_DirtyRegions::kNumSlots; ++attempt)
        {
            bool painted = false;
            for (int look = 0; look < HB_DirtyRegions::kNumSlots && !painted; ++look)
            {
                const HB_Rect taken = mDirtyRegions.takeSlot((i + look) % HB_DirtyRegions::kNumSlots);
                // The test is on the area, so an empty slot is passed over as well, and so is a
                // sliver of 0.005 by 100.
                if (taken.w * taken.h <= 1.f) continue; // a 1 x 1 rectangle goes unpainted
                if (context) paintRect(context, taken);
                painted = true;
            }
            if (!painted) i = (i + 1) % HB_DirtyRegions::kNumSlots;
        }
        mDirtyRegions.setStart(i);
    }
    if (context) context->endDrawing();
    mRepaintAll = false;
    if (mFirstDraw)
    {
        HB_STD::debugPrint("first draw time since ViewMan started %f", sinceStart());
        mFirstDraw = false;
    }
}

// Paints the whole root area at once instead of queueing it for the tick.
void HB_ViewMan::requestRedraw()
{
    const HB_Rect bounds = rootBounds();
    drawDirtyRegions(&bounds);
}

void HB_ViewMan::setGUIScale(float scale)
{
    // Written as a negated comparison so that NaN is refused too; the division below then never
    // sees 0 or NaN.
    if (!(scale > 0.f) || !std::isfinite(scale)) return;
    mGUIScale = scale;
    mGUIScaleInverse = 1.f / scale;
    const HB_Rect bounds = rootBounds();
    // The window takes its new size before the controls hear of the scale and before the redraw. A
    // root of 1200 by 600 at scale 1.25 asks for 1500 by 750, and the message carries 125.
    if (mViewInterface) mViewInterface->resize(bounds.w * scale, bounds.h * scale);
    if (mRootControl)
        mRootControl->broadcastMessage(HB_GuiObject::kFlagControl, kMessageGUIScaleChanged,
                                       static_cast<int32_t>(std::lround(scale * 100.f)), nullptr);
    requestRedraw();
}

void HB_ViewMan::updateGraphicFrames(int32_t frame)
{
    if (HB_Graphic* head = getGraphicList()) head->updateFrame(frame);
}

HB_SkinImages& HB_ViewMan::getImages()
{
    return mImpl->images;
}

bool HB_ViewMan::getScaledWindowSize(HB_Rect* size) const
{
    if (!size) return false;
    // The fallback size is filled in although the answer is false, so a caller can go on with it.
    if (!mRootControl || !mPrivateEngine)
    {
        *size = {0.f, 0.f, 1200.f, 600.f};
        HB_STD::debugPrint("WARNING: didn't get accurate window resolution that takes scaling and startup skin into "
                           "account.");
        return false;
    }
    // Width and height are scaled, the origin is not: 1200 by 600 at scale 1.5 gives 1800 by 900.
    const HB_Rect& b = mRootControl->getBounds();
    *size = {b.x, b.y, b.w * mGUIScale, b.h * mGUIScale};
    return true;
}

void HB_ViewMan::scheduleModulatorActivityUpdate(int32_t flag, int32_t target)
{
    mTickRequests.scheduleModulatorActivity(flag, target);
}

void HB_ViewMan::setPageName(const char* name, HB_ViewControl* control)
{
    char next[32];
    // Cut to the field's length before comparing, so names that differ only beyond it count as the
    // same page and send nothing.
    HB_STD::copyString32(next, name ? name : "");
    if (std::strcmp(next, mPageName) == 0) return;
    char old[32];
    // The old name is copied out because mPageName is overwritten before the messages go: a
    // listener that calls getPageName during either one already gets the new name.
    std::memcpy(old, mPageName, sizeof old);
    std::memcpy(mPageName, next, sizeof next);
    HB_Object* sender = control ? static_cast<HB_Object*>(control) : static_cast<HB_Object*>(mRootControl);
    // With neither a control nor a root the name is still stored, but nobody is told.
    if (!sender) return;
    // The value tells the two messages apart: 0 comes with the old name, 1 with the new one.
    sender->broadcastMessage(control ? 0u : kMaskGraphicListeners, kMessagePageChanged, 0, old);
    sender->broadcastMessage(control ? 0u : kMaskGraphicListeners, kMessagePageChanged, 1, mPageName);
}
