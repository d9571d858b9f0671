// HB_View_Pane: layers, the layer request ring, the timer, modifier keys, messages and visibility.
#include "Controls/Racks/HB_View_Pane.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "ViewMan/Input/HB_ModifierKeys.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Core/HB_LayerList.h"

#include <cmath>
#include <cstring>
#include <thread>

namespace
{

uint32_t layerBit(int layer)
{
    // Layer 3 gives 8. The range check avoids an undefined shift and makes an invalid layer an
    // empty mask, which matches no child.
    return layer >= 0 && layer < HB_View_Pane::kMaxLayers ? 1u << layer : 0u;
}

} // namespace

// --- layers ---

const char* HB_View_Pane::getLayerName(int layer) const
{
    if (layer < 0 || layer >= kMaxLayers) return "";
    return mLayerNames[static_cast<size_t>(layer)].data();
}

void HB_View_Pane::setLayerName(int layer, const char* text)
{
    if (layer < 0 || layer >= kMaxLayers) return;
    // A longer name is cut to kLayerNameSize - 1 characters, and null becomes an empty name.
    // selectByName compares with the same limit.
    std::snprintf(mLayerNames[static_cast<size_t>(layer)].data(), kLayerNameSize, "%s", text ? text : "");
    // Selecting the current layer again lets a new name take effect, since the name "-" collapses
    // a collapsible pane.
    if (layer == mCurrentPage) setCurrentLayer(layer);
}

void HB_View_Pane::addLayer()
{
    if (mNumPages >= kMaxLayers) return;
    ++mNumPages;
    // The count is raised first because switchToLayer sends any layer at or above mNumPages to 0.
    setCurrentLayer(mNumPages - 1);
}

void HB_View_Pane::setCurrentLayer(int layer)
{
    const HB_parameter* p = getParamInfo(kLayerMemory);
    HB_View_Interface* viewInterface = getViewMan() ? getViewMan()->getViewInterface() : nullptr;
    const float value = static_cast<float>(layer);
    // A meter is an input that pollLayerMeter reads, so the chosen layer is not written back to
    // it.
    if (p && !layerMemoryIsMeter() && viewInterface) viewInterface->view_setParameter(p->paramNumber, &value);
    setParameterValue(kLayerMemory, &value);
}

bool HB_View_Pane::layerMemoryIsMeter() const
{
    // The cast is needed because getParamInfo cannot be called on a const pane.
    const HB_parameter* p = const_cast<HB_View_Pane*>(this)->getParamInfo(kLayerMemory);
    return p && p->type == k_meter;
}

bool HB_View_Pane::hasLayerParameter() const
{
    return const_cast<HB_View_Pane*>(this)->getParamInfo(kLayerMemory) != nullptr;
}

void HB_View_Pane::setParameterValue(int i, const void* value)
{
    if (i != kLayerMemory || !value)
    {
        HB_ViewControl::setParameterValue(i, value);
        return;
    }
    // The fraction is dropped, so 2.9 selects layer 2; pollLayerMeter rounds to the nearest
    // instead.
    const int layer = static_cast<int>(std::trunc(*static_cast<const float*>(value)));
    // Switching touches the control tree, so other threads only publish the layer.
    // drainLayerRequests performs the switch later.
    if (std::this_thread::get_id() != mEditorThread)
    {
        // a full ring drops the request
        if (mLayerRequests.tryPublish(layer) && getViewMan()) getViewMan()->getTickRequests().noteThreadRequest();
        return;
    }
    HB_ViewControl::setParameterValue(i, value);
    switchToLayer(layer);
}

// The common end of all layer changes. It updates children, listeners and the cached image but
// does not write the layer parameter; setCurrentLayer does that.
void HB_View_Pane::switchToLayer(int layer)
{
    // With three pages, layer 3 or -1 falls back to 0.
    if (layer < 0 || layer >= mNumPages) layer = 0;
    if (mCollapsible) collapseOrExpand(layer);
    HB_ViewControl* first = controlOf(getFirstChild());
    // The old layer is hidden before the new one is shown, so a child that belongs to both ends up
    // visible.
    if (first && layer != mCurrentPage) first->setVisible(false, layerBit(mCurrentPage), true);
    mCurrentPage = layer;
    // Passing the pane's own visibility keeps the children of a hidden pane hidden after a switch.
    if (first) first->setVisible(isVisible(), layerBit(layer), true);
    broadcastToListeners(kControlsMask, kListenedLayerChanged, layer, nullptr);
    mOffscreenValid = false;
    invalidate();
}

void HB_View_Pane::collapseOrExpand(int layer)
{
    // Only a layer named exactly "-" collapses the pane.
    const bool collapse = std::strcmp(getLayerName(layer), "-") == 0;
    HB_ViewControl* parent = controlOf(getParent());
    const HB_Rect& b = getBounds();
    if (parent)
    {
        HB_Rect* pb = parent->getBoundsPointer();
        const float paneBottom = b.y + b.h, parentBottom = pb->y + pb->h;
        // The guard stops a second collapse from shrinking the parent again. Take a pane 80 high
        // with its bottom at 200 in a parent ending at 200: collapsing moves the parent's bottom
        // to 120, and 120 > 195 then fails. Expanding finds 195 > 120 and restores 200.
        if (collapse && parentBottom > paneBottom - 5.f)
        {
            // Invalidated before shrinking, while the bounds still include the strip being given
            // up; the expanding branch invalidates after growing for the same reason.
            parent->invalidate();
            pb->h -= b.h;
        }
        if (!collapse && paneBottom - 5.f > parentBottom)
        {
            pb->h += b.h;
            parent->invalidate();
        }
    }
    mCollapsed = collapse;
}

// --- requests from other threads (served by the editor's tick), a meter polled on the timer ---

void HB_View_Pane::drainLayerRequests()
{
    int32_t layer = 0;
    while (mLayerRequests.tryTake(layer)) switchToLayer(layer);
}

void HB_View_Pane::pollLayerMeter()
{
    if (!layerMemoryIsMeter()) return;
    // compared as the layer it selects: a meter between two layers would switch on every tick
    const int32_t layer = static_cast<int32_t>(std::floor(getValue(kLayerMemory) + 0.5f));
    // Compared with the last polled layer, not the current one, so a layer chosen by other means
    // stays until the meter moves to a different one. The valid flag makes the first poll switch
    // regardless.
    if (mLastPolledLayerValid && layer == mLastPolledLayer) return;
    mLastPolledLayer = layer;
    mLastPolledLayerValid = true;
    switchToLayer(mLastPolledLayer);
}

void HB_View_Pane::timer()
{
    pollLayerMeter();
    // The next node is read after runObservation returns, so an observer must not be freed during
    // its own call. The cast relies on the list holding nothing but PaneObserver nodes.
    for (HB_Tree* node = mObservers.get(); node; node = node->getNextSibling())
        static_cast<PaneObserver*>(node)->runObservation();
}

void HB_View_Pane::timerWakes()
{
    for (HB_Tree* node = mObservers.get(); node; node = node->getNextSibling())
        static_cast<PaneObserver*>(node)->paneShowsAgain();
}

// --- modifier keys ---

void HB_View_Pane::removeModifierListeners()
{
    HB_ModifierKeys::removeListener(getViewMan(), HB_ModifierKeys::kAlt, this);
    HB_ModifierKeys::removeListener(getViewMan(), HB_ModifierKeys::kShift, this);
}

// Runs at initialization and again after property edits. Removing both listeners first prevents
// duplicates and leaves none when the mode has become kModifierNone.
void HB_View_Pane::applyModifierMode()
{
    const bool alt = mModifierMode == kModifierAlt || mModifierMode == kModifierBoth;
    const bool shift = mModifierMode == kModifierShift || mModifierMode == kModifierBoth;
    removeModifierListeners();
    using namespace HB_ModifierKeys;
    // The callbacks capture this, so they must be removed before the pane is destroyed.
    if (alt) addListener(getViewMan(), kAlt, this, [this](bool down) { handleAltKey(down); });
    if (shift) addListener(getViewMan(), kShift, this, [this](bool down) { handleShiftKey(down); });
}

// Maps key states to a layer; fromShift tells which key has just changed. Page counts other than
// 2, 3 and 4 give layer 0.
int HB_View_Pane::modifierLayer(bool alt, bool shift, bool fromShift) const
{
    const bool both = mModifierMode == kModifierBoth;
    switch (mNumPages)
    {
    // With two layers only the key that changed counts, whatever the other one is doing.
    case 2: return (fromShift ? shift : alt) ? 1 : 0;
    case 3:
        // When both keys are in use, Alt alone selects 1, Shift alone 2, and both together 0.
        // Releasing one key while the other is held also gives 0, because only the released key's
        // own layer is considered.
        if (both) return fromShift ? (shift && !alt ? 2 : 0) : (alt && !shift ? 1 : 0);
        return fromShift ? (shift ? 2 : 0) : (alt ? 1 : 0);
    // The keys act as two bits: Alt gives 1, Shift 2, both 3. A mode with a single key stays on
    // layer 0.
    case 4: return both ? (alt ? 1 : 0) + (shift ? 2 : 0) : 0;
    default: return 0;
    }
}

void HB_View_Pane::handleAltKey(bool down)
{
    if (mNumPages < 2) return;
    // The new Alt state comes from the event and only Shift is looked up.
    const int layer = modifierLayer(down, HB_ModifierKeys::isDown(getViewMan(), HB_ModifierKeys::kShift), false);
    if (layer != mCurrentPage) switchToLayer(layer);
}

void HB_View_Pane::handleShiftKey(bool down)
{
    if (mNumPages < 2) return;
    const bool alt = HB_ModifierKeys::isDown(getViewMan(), HB_ModifierKeys::kAlt);
    const int layer = modifierLayer(alt, down, true);
    HB_STD::debugPrintFmt("handle shit key alt:{} shift:{} -> layer {}", alt, down ? 1 : 0, layer);
    if (layer != mCurrentPage) switchToLayer(layer);
}

// --- messages ---

void HB_View_Pane::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    // Null when the sender is not a control, so the cases that use it have to cope with that.
    auto* control = dynamic_cast<HB_ViewControl*>(sender);
    switch (message)
    {
    case kMessageEmbedToLayerReply:
        if (control && control != this && !isSelected()) embedSender(control, static_cast<uint32_t>(value));
        break;
    case kMessageTextEdited:
        // Compares addresses, not text: the edit concerns this pane only if it happened in the
        // current layer's own name buffer. The base class is not told in that case.
        if (data == mLayerNames[static_cast<size_t>(mCurrentPage)].data())
        {
            invalidate();
            return;
        }
        break;
    case kMessageViewInitialized:
        // A pane that was asked to show through setPaneVisible before this message stays visible,
        // except in edit mode.
        if (mHideOnInit && (!mPaneVisibleRequest || (getEditFlags() & kEditMode)))
            HB_ViewControl::setVisible(false, kAllLayers, false);
        // Both would drive the current layer, so the parameter wins. The mode is reset before
        // applyModifierMode runs, which then only removes listeners.
        if (mModifierMode != kModifierNone && hasLayerParameter())
        {
            HB_STD::debugPrint("ERROR: Can't set ModifierMode and use Layer Memory. (1)");
            mModifierMode = kModifierNone;
        }
        applyModifierMode();
        break;
    case kMessageModuleSelected: selectByName(value, static_cast<const char*>(data)); break;
    case kMessageReveal: revealFromChild(control); break;
    case kMessagePropertyEdited:
        if (mModifierMode != kModifierNone && hasLayerParameter())
        {
            HB_STD::debugPrint("ERROR: Can't set ModifierMode and use Layer Memory. (2)");
            mModifierMode = kModifierNone;
        }
        applyModifierMode();
        break;
    default: break;
    }
    HB_ViewControl::receiveMessage(sender, message, value, data);
}

void HB_View_Pane::embedSender(HB_ViewControl* sender, uint32_t layerMask)
{
    const float before = sender->getBounds().x;
    // Invalidated while still linked at its old place, so the area it leaves is repainted.
    sender->invalidate();
    sender->unlink();
    addChildControl(sender, layerMask, false);
    HB_STD::debugPrintFmt("{} - {} {}", sender->getName(), before, sender->getBounds().x);
}

void HB_View_Pane::selectByName(int32_t value, const char* name)
{
    if (!name) return;
    bool matched = false;
    const bool highlights = getColour(kBackHighlight) != nullptr;
    for (int i = 0; i < mNumPages; ++i)
    {
        // The loop does not stop at a match: if several layers share the name, each is handled and
        // the last one keeps the highlight.
        if (std::strncmp(getLayerName(i), name, kLayerNameSize - 1) != 0) continue;
        matched = true;
        if (highlights)
        {
            if (value == 0)
                mHighlightIndex = kNotHighlighted;
            else
            {
                mHighlightIndex = i;
                // Layer 0 is highlighted without being switched to.
                if (i > 0 && i != mCurrentPage) setCurrentLayer(i);
            }
            if (isVisible()) invalidate();
        }
        else if (value != 0 && mNumPages >= 2 && i != mCurrentPage)
            setCurrentLayer(i);
    }
    // A hidden pane asks its parent to reveal it. A parent pane handles that in revealFromChild,
    // with this pane as the child.
    if (matched && !isVisible() && getParent()) getParent()->receiveMessage(this, kMessageReveal, 0, nullptr);
}

void HB_View_Pane::revealFromChild(HB_ViewControl* child)
{
    if (!child) return;
    const uint32_t mask = child->getLayerMask();
    if (mask & layerBit(mCurrentPage)) return;
    int layer = 0;
    // The lowest matching layer wins: a mask of binary 1100 in a pane with four pages selects
    // layer 2. Without a match it is layer 0.
    for (int i = 0; i < mNumPages; ++i)
        if (mask & layerBit(i))
        {
            layer = i;
            break;
        }
    setCurrentLayer(layer);
}

void HB_View_Pane::revealChild(HB_ViewControl* child)
{
    if (child) revealFromChild(child);
    HB_ViewControl::revealChild(child);
}

// --- visibility and children ---

void HB_View_Pane::setVisible(bool on, uint32_t layerMask, bool withSiblings)
{
    // A pass over siblings always hides such a pane, whatever was asked, while the request travels
    // on unchanged. Showing it takes a call with withSiblings false, as setPaneVisible makes.
    if (mHideOnInit && withSiblings)
    {
        HB_ViewControl::setVisible(false, layerMask, false);
        if (HB_ViewControl* next = controlOf(getNextSibling())) next->setVisible(on, layerMask, true);
        return;
    }
    // A mask that misses this pane's layers leaves its own visibility alone, but the children and
    // siblings are still processed.
    if (layerMask & getLayerMask())
    {
        // while a pane above the overlays shows, the view manager's layer list steps back
        HB_ViewMan* viewMan = getViewMan();
        // Sent only on a real change, so showing an already visible pane adds no second
        // suppression. It must precede setOwnVisibility, which alters the value compared.
        if (isAboveOverlays && viewMan && on != isVisible()) viewMan->getLayers().pushOverlaySuppression(on);
        // the current layer's passes below decide every child: a walk of the children here would
        // only be undone by them (and, pane within pane, walk each subtree three times a level)
        setOwnVisibility(on, layerMask);
    }
    if (HB_ViewControl* first = controlOf(getFirstChild()))
    {
        // Hide first, then show, so a child on the current layer and another one stays visible.
        first->setVisible(false, ~layerBit(mCurrentPage), true);
        first->setVisible(isVisible(), layerBit(mCurrentPage), true);
    }
    if (withSiblings)
        if (HB_ViewControl* next = controlOf(getNextSibling())) next->setVisible(on, layerMask, true);
    invalidate();
}

void HB_View_Pane::setPaneVisible(bool on, uint32_t layerMask)
{
    // Remembered so that the initialization message can tell a requested pane from one that should
    // start hidden.
    mPaneVisibleRequest = on;
    setVisible(on, layerMask, false);
    broadcastToListeners(kControlsMask, kListenedLayerChanged, mCurrentPage, nullptr);
}

void HB_View_Pane::addChildControl(HB_ViewControl* child, uint32_t layerMask, bool relative)
{
    if (!child) return;
    // Here kAllLayers means the current layer, so a child added without a specific mask belongs to
    // the page being shown.
    if (layerMask == kAllLayers) layerMask = layerBit(mCurrentPage);
    HB_ViewControl::addChildControl(child, layerMask, relative);
    // A child added to another layer or to a hidden pane must not appear until a layer or
    // visibility change shows it.
    if (!(isVisible() && (layerMask & layerBit(mCurrentPage)))) child->setVisible(false, kAllLayers, false);
}
