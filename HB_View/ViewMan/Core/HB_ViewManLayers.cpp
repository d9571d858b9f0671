// HB_ViewMan's questions to its layer list (HB_LayerList) and the pane behind modal messages.
#include "ViewMan/Core/HB_ViewMan.h"

#include "Core/Control/HB_ViewControl.h"
#include "ViewMan/Core/HB_LayerList.h"

bool HB_ViewMan::isCoveredByOnTopControl(const HB_Rect& rect)
{
    return mLayers.overlaysCover(rect);
}

HB_ViewControl* HB_ViewMan::openModalMessageBlocker()
{
    static constexpr const char* kName = "ModalMessageBlockerPane";
    if (!mRootControl) return nullptr;
    if (HB_ViewControl* existing = HB_ViewControl::controlOf(mRootControl->findByName(kName))) return existing;
    const HB_ViewControl* first = HB_ViewControl::controlOf(mRootControl->getFirstChild());
    if (!first) return nullptr;
    const HB_Rect bounds = first->getBounds();
    HB_ViewControl* pane = createControl("Pane", &bounds);
    if (!pane) return nullptr;
    pane->setColour(getColour("trans black"), 0);
    pane->setProperty("hideOnInit", 0, "YES");
    pane->setLayer(40);
    pane->setName(kName);
    mRootControl->addChildControl(pane);
    pane->setVisible(false); // after joining the root, whose visibility it would take
    pane->invalidate();
    return pane;
}
