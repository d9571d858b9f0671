/*
 * Runs both directions of drag and drop through one session core, whose source state tells them
 * apart. For a drag from another client, dropEntered fills the clipboard, dropPosition has the
 * handler judge each move, and dropLeft or dropPerformed ends the session. For a drag of the
 * editor's own, offer comes first, startDrag next, then dragMoved, and dragReleased ends it;
 * cancelOffer serves an offer that never started. The handler takes its position and keys from the
 * core, so these are set before it is asked.
 */
#include "ViewMan/X11/HB_X11_DragDrop.h"

#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_X11_Context.h"
#include "Exchange/HB_X11_Clipboard.h"
#include "Exchange/HB_X11_DragImage.h"

using HB_DragDrop::Operation;
using x11::XdndAction;

// mTarget calls back into this object and is declared after mCore, so it is destroyed before the
// core its callbacks use.
HB_X11_DragDrop::HB_X11_DragDrop(x11::Connection& connection, x11::WindowId editorWindow,
                                 HB_X11_DragHandler& handler)
    : mConnection(connection), mEditorWindow(editorWindow), mHandler(handler),
      mTarget(connection, editorWindow, *this), mSource(connection)
{
}

// Defined here, where HB_X11_Context is complete, as the unique_ptr to it needs that to delete.
HB_X11_DragDrop::~HB_X11_DragDrop() = default;

XdndAction HB_X11_DragDrop::actionForOperation(int32_t operation)
{
    switch (operation)
    {
    case HB_DragDrop::kOperationMove: return XdndAction::Move;
    case HB_DragDrop::kOperationCopy: return XdndAction::Copy;
    case HB_DragDrop::kOperationGeneric: return XdndAction::Copy; // X has no generic action
    case HB_DragDrop::kOperationLink: return XdndAction::Link;
    case HB_DragDrop::kOperationPrivate1:
    case HB_DragDrop::kOperationPrivate2: return XdndAction::Private;
    default: return XdndAction::NoAction;
    }
}

// Not a strict inverse of actionForOperation: Copy gives back Copy and Generic, as both were sent
// out as Copy.
uint32_t HB_X11_DragDrop::operationsForAction(XdndAction action)
{
    switch (action)
    {
    case XdndAction::Copy: return HB_DragDrop::kOperationCopy | HB_DragDrop::kOperationGeneric;
    case XdndAction::Move: return HB_DragDrop::kOperationMove;
    case XdndAction::Link: return HB_DragDrop::kOperationLink;
    case XdndAction::Private: return HB_DragDrop::kOperationPrivate1 | HB_DragDrop::kOperationPrivate2;
    default: return 0;
    }
}

void HB_X11_DragDrop::update()
{
    if (!mCore.isLabelChanged()) return;
    mHandler.showDragFeedback();
    mCore.clearLabelChanged();
}

void HB_X11_DragDrop::endSession()
{
    // The last feedback goes out before the reset, while the core still holds the session.
    mHandler.dragExited();
    update();
    mCore.reset();
}

void HB_X11_DragDrop::dropEntered(const std::vector<std::string>& types)
{
    if (mCore.getSourceState() == HB_DragDrop::kSourceEditor) return; // our own drag, back over us
    mCore.clipboard().clear();
    HB_X11_Clipboard::addItemsFromTargets(mCore.clipboard(), types,
                                          [this](const std::string& type) { return mTarget.read(type); });
    mCore.setSourceState(HB_DragDrop::kSourceOutside);
    mHandler.beginDragSession(mCore);
}

XdndAction HB_X11_DragDrop::dropPosition(int x, int y, uint32_t modifiers, XdndAction,
                                         const std::vector<XdndAction>& offered)
{
    if (mCore.getSourceState() == HB_DragDrop::kSourceNone) return XdndAction::NoAction;
    uint32_t allowed = 0;
    for (XdndAction action : offered) allowed |= operationsForAction(action);
    // Only a foreign drag takes its operations from the offered actions, so Copy and Link give
    // Copy, Generic and Link; our own keeps what its clipboard already allows.
    if (mCore.getSourceState() == HB_DragDrop::kSourceOutside) mCore.clipboard().setAllowedOperations(allowed);
    mCore.setPosition({static_cast<float>(x), static_cast<float>(y)});
    mCore.setModifiers(static_cast<int32_t>(modifiers));
    const int32_t operation = mHandler.dragUpdated();
    update();
    return actionForOperation(operation);
}

void HB_X11_DragDrop::dropLeft()
{
    // Our own drag stays alive when it leaves the window; dragMoved tells the receivers instead.
    if (mCore.getSourceState() != HB_DragDrop::kSourceOutside) return;
    endSession();
}

bool HB_X11_DragDrop::dropPerformed(XdndAction)
{
    if (mCore.getSourceState() != HB_DragDrop::kSourceOutside) return false;
    // When the last evaluation chose no operation, performDrop is not called and the drop is
    // refused.
    const bool dropped = mCore.evaluation().operation != 0 && mHandler.performDrop();
    endSession();
    return dropped;
}

void HB_X11_DragDrop::offer(HB_Clipboard::Initiator* initiator, vecT<float> point)
{
    mCore.clipboard().clear();
    mCore.clipboard().setInitiator(initiator);
    mInitiator = initiator;
    // A null initiator leaves an empty weak_ptr, which counts as expired, so later checks treat
    // both cases alike.
    mInitiatorAlive = initiator ? initiator->token() : std::weak_ptr<const void>{};
    mCore.setPosition(point);
    mCore.setSourceState(HB_DragDrop::kSourceEditor);
}

bool HB_X11_DragDrop::startDrag()
{
    if (!isOffered()) return false;
    mCore.prepareDrag();
    if (mCore.clipboard().getNumItems() == 0) return false;
    mHandler.beginDragSession(mCore);
    mOffered = HB_X11_Clipboard::makeTargets(&mCore.clipboard());
    // every promised file exists before any other client hears of the drag
    for (x11::SelectionTarget& target : mOffered)
        if (target.name == HB_X11_Clipboard::kTargetUriList) target.produce();
    mDragImage = dragImageOf(*mCore.clipboard().getItem(0));
    // Generic and Private2 are not in the list, as they map to the same actions as Copy and
    // Private1 and could list those twice.
    std::vector<XdndAction> actions;
    for (const int32_t operation : {HB_DragDrop::kOperationCopy, HB_DragDrop::kOperationMove,
                                    HB_DragDrop::kOperationLink, HB_DragDrop::kOperationPrivate1})
        if (mCore.clipboard().getAllowedOperations() & static_cast<uint32_t>(operation))
            actions.push_back(actionForOperation(operation));
    // the selection answers through copies that share the offer's produced files
    return mSource.begin(mOffered, actions);
}

void HB_X11_DragDrop::dragMoved(int rootX, int rootY, vecT<float> point, uint32_t modifiers)
{
    if (!isOffered()) return;
    mCore.setModifiers(static_cast<int32_t>(modifiers));
    const uint32_t allowed = mCore.clipboard().getAllowedOperations();
    // what another client is offered first: the operation a receiver of ours would prefer
    const bool copyFirst = (modifiers & HB_DragDrop::kModifierOption) || !(allowed & HB_DragDrop::kOperationMove);
    // With Copy and Move allowed, Move is proposed, or Copy while the Option modifier is held;
    // with Copy but no Move, Copy.
    const int32_t proposed = copyFirst && (allowed & HB_DragDrop::kOperationCopy) ? HB_DragDrop::kOperationCopy
                             : (allowed & HB_DragDrop::kOperationMove)            ? HB_DragDrop::kOperationMove
                                                                                  : HB_DragDrop::kOperationCopy;
    showDragImage(rootX, rootY);
    mSource.motion(rootX, rootY, actionForOperation(proposed), mEditorWindow);
    const bool overOtherClient = mSource.currentTarget() != 0;
    // Told once, on the crossing; while the pointer stays over the other client, neither the
    // position nor dragUpdated follows it.
    if (overOtherClient && !mOverOtherClient) mHandler.dragExited(); // our receivers lose it
    mOverOtherClient = overOtherClient;
    if (!overOtherClient)
    {
        mCore.setPosition(point);
        mHandler.dragUpdated();
    }
    update();
}

void HB_X11_DragDrop::cancelOffer()
{
    if (!isOffered() || !mOffered.empty()) return;
    mCore.reset();
    mInitiator = nullptr;
}

void HB_X11_DragDrop::dragReleased(vecT<float> point)
{
    if (!isOffered()) return;
    int32_t performed = 0;
    if (mOverOtherClient)
    {
        const uint32_t operations = operationsForAction(mSource.release());
        // One action can stand for several operations, and the initiator is told of one: a
        // released Copy gives Copy and Generic, reported as Copy.
        for (const uint32_t operation : {HB_DragDrop::kOperationMove, HB_DragDrop::kOperationCopy,
                                         HB_DragDrop::kOperationLink, HB_DragDrop::kOperationPrivate1})
            if (operations & operation)
            {
                performed = static_cast<int32_t>(operation);
                break;
            }
    }
    else
    {
        mSource.cancel();
        mCore.setPosition(point);
        // Judged again at the release point, since the last motion may have been elsewhere;
        // performed stays 0 if the drop is refused.
        if (mHandler.dragUpdated() != 0 && mHandler.performDrop()) performed = mCore.evaluation().operation;
    }
    // Checked only now, because the drop may have destroyed the initiator.
    HB_Clipboard::Initiator* initiator = mInitiatorAlive.expired() ? nullptr : mInitiator;
    if (initiator) initiator->dragEnded(performed, point.x, point.y);
    mHandler.dragSourceEnded(point);
    endSession();
    mOffered.clear();
    mOverOtherClient = false;
    mInitiator = nullptr;
    mDragImageWindow.reset();
    mDragImage.reset();
}

std::unique_ptr<HB_X11_Context> HB_X11_DragDrop::dragImageOf(const HB_Clipboard::Item& item) const
{
    HB_Clipboard::DragLabelStyle style;
    const HB_Clipboard::Initiator* initiator = mInitiatorAlive.expired() ? nullptr : mInitiator;
    // Without a live initiator or an entry, the default style is drawn.
    if (initiator && !item.getEntries().empty()) style = initiator->getDragLabelStyle(item.getEntries().front());
    return HB_X11_DragImage::draw(item, style);
}

void HB_X11_DragDrop::showDragImage(int rootX, int rootY)
{
    // beside the pointer, never under it: the window under the pointer is where the drop goes
    constexpr int kOffset = 8; // pixels right and down
    if (!mDragImage) return;
    const int x = rootX + kOffset, y = rootY + kOffset;
    if (!mDragImageWindow)
    {
        const int width = mDragImage->getWidth(), height = mDragImage->getHeight();
        mDragImageWindow = std::make_unique<x11::Window>(mConnection, 0, x11::Window::Kind::OverrideRedirect, x, y,
                                                         width, height);
        // Without the picture, later calls return at the top, so a failed window is not tried
        // again on every motion.
        if (!mDragImageWindow->isValid()) return mDragImage.reset();
        mDragImageWindow->show();
        mDragImageWindow->blit({mDragImage->getPixels(), width, height, mDragImage->getStride()}, {0, 0, width, height});
        return;
    }
    mDragImageWindow->move(x, y);
}
