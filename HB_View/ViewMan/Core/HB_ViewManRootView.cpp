// HB_ViewMan: the root view over the skin's controls, edit mode and the grid snap of edit drags.
#include "ViewMan/Core/HB_ViewMan.h"

#include "Core/Layout/HB_RootView.h"
#include "Core/Log/HB_STD_Log.h"

// Replaces the grid view with one sized to its holder, so a changed holder or size needs another
// call. The edit pane is preferred over the root control. The area starts at 0,0 because the view
// becomes the holder's child; without a holder it is 1200 by 600.
void HB_ViewMan::rebuildRootView()
{
    if (mRootView)
    {
        HB_RootView* old = mRootView;
        old->unlink(); // alone: its old siblings stay in the tree
        delete old;
    }
    HB_ViewControl* holder = mEditRootPane ? mEditRootPane : mRootControl;
    const HB_Rect area = holder ? HB_Rect{0.f, 0.f, holder->getBounds().w, holder->getBounds().h}
                                : HB_Rect{0.f, 0.f, 1200.f, 600.f};
    auto* view = new HB_RootView(this, &area);
    if (!holder)
        addTopControl(view, false);
    else
    {
        holder->addChildControl(view, HB_ViewControl::kAllLayers, false);
        // The view is moved ahead of its siblings; as an only child it is already first and stays
        // put.
        if (HB_Tree* first = holder->getFirstChild(); first != view)
        {
            view->unlink();
            view->insertBefore(first);
        }
    }
    mRootView = view;
}

// Without a root view the answer is false and correction is left untouched.
bool HB_ViewMan::snapPoint(const vecT<float>& point, vecT<float>& correction)
{
    return mRootView && mRootView->snapToGrid(point, correction);
}

void HB_ViewMan::setEditMode(bool on)
{
    mEditMode = on;
    if (mRootControl) mRootControl->setEditMode(on);
    if (!on) rebuildSelection(nullptr, true);
    requestRedraw();
}

void HB_ViewMan::saveSetup(bool optimised)
{
    saveScript(optimised);
}

void HB_ViewMan::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    if (message == kMessageRefreshParameters) requestParameterRefresh();
    if (message == HB_RootView::kMessageShortcutText && data)
    {
        const auto* text = static_cast<const unsigned char*>(data);
        uint32_t modifiers = 0;
        // Leading marks become modifiers and the next character is the key: "^@s" sends 's' with
        // both modifiers, while "^" alone sends nothing.
        for (; *text == '^' || *text == '@'; ++text)
            modifiers |= *text == '^' ? HB_ViewControl::kModifierFine : HB_ViewControl::kModifierCommand;
        if (*text) handleKeyEvent(*text, modifiers);
        return;
    }
    HB_Object::receiveMessage(sender, message, value, data);
}
