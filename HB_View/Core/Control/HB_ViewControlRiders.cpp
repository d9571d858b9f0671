// The GUI editor's inspector: pointing the riders of the editor skin at the inspected control.
// Rows are found by name; a missing row is cloned from the row before it when the control needs
// it, and a section whose first row is missing shows nothing.
#include "Core/Control/HB_ViewControl.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Colour.h"
#include "Scripts/HB_View_EditMenus.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cstdio>
#include <functional>

namespace
{

constexpr int kColourRows = 32, kGraphicRows = 32, kPortRows = 64, kPropertyRows = 100;
constexpr HB_AOMessage kMessageShowColour = 108;
constexpr uint32_t kShownLayer = 1, kHiddenLayer = 4;

using BindRow = std::function<void(HB_View_EditMenus& rider, int row, bool present)>;

std::string rowName(const char* format, int row)
{
    char name[32];
    HB_STD::sprintv(name, format, row);
    return name;
}

// Rows 0..rows-1 named by format; rows below count are bound to the control and shown, the others
// bound to nothing and hidden (row 0 always shows). Returns the number of rows shown.
int bindRiderRows(HB_ViewControl* root, const char* format, int rows, int count, const BindRow& bind)
{
    int shown = 0;
    for (int row = 0; row < rows; ++row)
    {
        const std::string name = rowName(format, row);
        HB_View_EditMenus* rider = nullptr;
        if (row < count && row > 0)
            rider = HB_View_EditMenus::findOrCloneRider(root, name.c_str(), rowName(format, row - 1).c_str(),
                                                        HB_View_EditMenus::kRowHeight);
        else
            rider = dynamic_cast<HB_View_EditMenus*>(HB_GuiObject::findByName(root, name.c_str()));
        if (!rider) continue; // a missing row stays missing
        const bool present = row < count;
        bind(*rider, row, present);
        rider->setVisible(present || row == 0);
        if (present || row == 0) ++shown;
    }
    return shown;
}

// The colour swatches beside the colour rows ("*i*Ctrl_Co1" is slot 0) are told the slot's colour.
void showColourSwatches(HB_ViewControl& control, HB_ViewControl* root)
{
    const int count = control.getNumColourSlots();
    for (int slot = 0; slot < kColourRows; ++slot)
    {
        const std::string name = rowName("*i*Ctrl_Co%d", slot + 1);
        auto* swatch = HB_ViewControl::controlOf(HB_GuiObject::findByName(root, name.c_str()));
        if (!swatch && slot < count && slot > 0)
            if (auto* model = HB_ViewControl::controlOf(
                    HB_GuiObject::findByName(root, rowName("*i*Ctrl_Co%d", slot).c_str())))
                if ((swatch = model->clone(false, nullptr, 0.f, HB_View_EditMenus::kRowHeight)))
                    swatch->setName(name);
        if (!swatch) continue;
        const bool present = slot < count;
        swatch->receiveMessage(&control, kMessageShowColour, slot,
                               present ? control.getColour(slot) : nullptr);
        swatch->setLayerMask(present ? kShownLayer : kHiddenLayer);
        swatch->setVisible(present);
    }
}

} // namespace

HB_View_EditMenus* HB_View_EditMenus::findOrCloneRider(HB_ViewControl* root, const char* name,
                                                       const char* modelName, float dy)
{
    if (!root || !name) return nullptr;
    if (auto* rider = dynamic_cast<HB_View_EditMenus*>(HB_GuiObject::findByName(root, name))) return rider;
    auto* model =
        modelName ? dynamic_cast<HB_View_EditMenus*>(HB_GuiObject::findByName(root, modelName)) : nullptr;
    if (!model)
    {
        HB_STD::debugPrint("inspector rider %s missing, and no %s to clone it from", name,
                           modelName ? modelName : "model");
        return nullptr;
    }
    auto* copy = dynamic_cast<HB_View_EditMenus*>(model->clone(false, nullptr, 0.f, dy));
    if (copy) copy->setName(name);
    return copy;
}

void HB_ViewControl::updatePropertyRiders()
{
    HB_ViewMan* viewMan = getViewMan();
    HB_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    if (!root) return;
    bindRiderRows(root, "*i*CtrlColour%d", kColourRows, getNumColourSlots(),
                  [this](HB_View_EditMenus& rider, int row, bool present)
                  { rider.showColourSlot(present ? this : nullptr, row); });
    showColourSwatches(*this, root);
    bindRiderRows(root, "*i*CtrlGraphic%d", kGraphicRows, getNumGraphicSlots(),
                  [this](HB_View_EditMenus& rider, int row, bool present)
                  { rider.showGraphicSlot(present ? this : nullptr, row); });
    bindRiderRows(root, "*i*CtrlParam%d", kPortRows, getNumPorts(),
                  [this](HB_View_EditMenus& rider, int row, bool present)
                  { rider.showParameterPort(present ? this : nullptr, row); });

    auto* nameRider = dynamic_cast<HB_View_EditMenus*>(HB_GuiObject::findByName(root, "*i*CtrlName"));
    if (!nameRider) return;
    // the rider edits the name in place: the buffer is the control's own 32 bytes
    nameRider->showText(this, const_cast<char*>(getName()), 32, getTypeName());
    nameRider->setVisible(true);
    HB_View_Property::Descriptor descriptors[HB_View_Property::kMaxDescriptors];
    const int count = getProperties(descriptors);
    for (int m = 0; m < count; ++m)
    {
        const std::string name = rowName("*i*CtrlProperty%d", m);
        HB_View_EditMenus* rider =
            dynamic_cast<HB_View_EditMenus*>(HB_GuiObject::findByName(root, name.c_str()));
        if (!rider)
        {
            std::printf("creating clone for props!\n");
            rider = dynamic_cast<HB_View_EditMenus*>(nameRider->clone(
                false, nullptr, 0.f, HB_View_EditMenus::kRowHeight * static_cast<float>(m + 1)));
            if (!rider) continue;
            rider->setName(name.c_str());
        }
        rider->showProperty(this, descriptors[m]);
        rider->setVisible(true);
    }
    for (int m = count; m < kPropertyRows; ++m)
    {
        auto* rider = controlOf(HB_GuiObject::findByName(root, rowName("*i*CtrlProperty%d", m).c_str()));
        if (!rider) break;
        rider->setVisible(false);
    }
}
