// HB_View_ModuleSelector: the modes, the mouse on the selector and its buttons, the preset menu of
// a module, dragging a module out, and sliding in and out of the scroll view that holds it.
#include "Controls/Grid/HB_View_ModuleSelector.h"

#include "Controls/Basic/HB_StateButton.h"
#include "Controls/Browser/HB_PresetMenus.h"
#include "Controls/Generic/Scroll/HB_View_ScrollView.h"
#include "Core/Layout/HB_Animation.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Exchange/HB_ClipboardTypes.h"
#include "Exchange/HB_DragDrop.h"
#include "PresetDB/Manager/HB_PresetTypes.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <atomic>

namespace
{

constexpr uint32_t kSelectorContextClick = 2;
constexpr int32_t kDropSourceModuleSelector = 2; // the item's "DropSource": a module selector

} // namespace

void HB_View_ModuleSelector::setVisible(bool on, uint32_t layerMask, bool withSiblings)
{
    // The mode has to leave idle before the selector can be shown: showAnimated comes through here
    // too, and in idle mode its setVisible(true) would not reach the selector itself.
    if (mMode != kModeIdle)
    {
        HB_ViewControl::setVisible(on, layerMask, withSiblings);
        return;
    }
    // idle: panes that hide and show their children leave the selector as it is, not its siblings
    if (withSiblings)
        if (HB_ViewControl* next = controlOf(getNextSibling())) next->setVisible(on, layerMask, true);
}

// --- the selector's own area ---

bool HB_View_ModuleSelector::mouseDown(const vecT<float>* /*p*/, uint32_t /*modifiers*/)
{
    if (mDelegate) mDelegate->selectModule(-1);
    return false;
}

bool HB_View_ModuleSelector::mouseDrag(const vecT<float>* /*p*/, uint32_t /*modifiers*/)
{
    static std::atomic<int64_t> drags{0};
    HB_STD::debugPrintFmt("{}", drags.fetch_add(1));
    return false;
}

void HB_View_ModuleSelector::mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase)
{
    // The selector keeps no scroll position, so wheel movement over its area is passed to the
    // parent unchanged.
    if (HB_ViewControl* parent = controlOf(getParent())) parent->mouseWheel(dx, dy, modifiers, p, phase);
}

// --- the buttons ---

const HB_ModuleInfo* HB_View_ModuleSelector::moduleInfoOfButton(const HB_StateButton::Control* button) const
{
    // The null test also serves mouseDelegate_mouseUp, whose cast yields null for a control that
    // is not a state button.
    if (!button || !button->hasUserData("ModuleID")) return nullptr;
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* viewInterface = viewMan ? viewMan->getViewInterface() : nullptr;
    // a "ModuleID" of another type throws the user values' cast error
    return viewInterface ? viewInterface->getModuleInfo(button->get<int32_t>("ModuleID")) : nullptr;
}

bool HB_View_ModuleSelector::mouseDelegate_mouseDown(HB_ViewControl* control, const vecT<float>* point,
                                                     uint32_t flags)
{
    auto* button = dynamic_cast<HB_StateButton::Control*>(control);
    // Only a free module reacts: for a button in another state the press returns false, is not
    // remembered and opens no menu.
    if (!button || !point || button->getState() != kStateFree) return false;
    if (!(flags & kSelectorContextClick))
    {
        // Button and point are stored before startDrag, which receives this selector as the source
        // of the drag: writeItems, getSourceName and getDragLabelStyle all depend on the pressed
        // button.
        mPressedButton = button;
        mPressPoint = *point;
        if (mMode == kModeDragging)
            if (HB_ViewMan* viewMan = getViewMan()) viewMan->startDrag(this, *point);
        return true;
    }
    if (mMode != kModeChoosing) return false;
    // A context click does not start a drag, so an earlier press is forgotten before the menu
    // opens.
    mPressedButton = nullptr;
    return offerPresets(*button, *point);
}

// A context click offers the module's presets; choosing one installs the module, then loads it.
bool HB_View_ModuleSelector::offerPresets(const HB_StateButton::Control& button, vecT<float> point)
{
    const HB_ModuleInfo* module = moduleInfoOfButton(&button);
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* viewInterface = viewMan ? viewMan->getViewInterface() : nullptr;
    if (!module || !viewInterface) return false;
    ModulePresetList* list = viewInterface->getModulePresetList(module->longName);
    if (!list || list->getItems(0).empty()) return false;
    HB_Menu::Menu menu(viewMan, 0);
    // The id is copied for the callback, while the selector and the preset list are captured as
    // pointers and must still exist when a preset is chosen.
    const int32_t moduleId = module->moduleID;
    addPresetsToMenu(menu, *list, [this, moduleId, list](const std::filesystem::path& path) {
        if (mDelegate) mDelegate->selectModule(moduleId);
        list->loadPath(path);
    });
    return viewMan->showMenuAt(point, 0, menu) != 0;
}

void HB_View_ModuleSelector::mouseDelegate_mouseUp(HB_ViewControl* control, const vecT<float>* /*point*/)
{
    // The choice is made on release, not on press, and only in choosing mode; in the other modes a
    // release just drops the pressed button. A control without a known module tells the delegate
    // nothing, so no negative id is sent from here.
    if (mMode == kModeChoosing && mDelegate)
        if (const HB_ModuleInfo* module = moduleInfoOfButton(dynamic_cast<HB_StateButton::Control*>(control)))
            mDelegate->selectModule(module->moduleID);
    mPressedButton = nullptr;
}

void HB_View_ModuleSelector::mouseDelegate_mouseWheel(HB_ViewControl* /*control*/, int dx, int dy, uint32_t flags,
                                                      const vecT<float>* point, int phase)
{
    if (HB_ViewControl* parent = controlOf(getParent())) parent->mouseWheel(dx, dy, flags, point, phase);
}

// --- dragging a module out ---

void HB_View_ModuleSelector::writeItems(HB_Clipboard::Clipboard& clipboard)
{
    // Without a pressed module nothing is added, and the clipboard stays as it was handed in.
    if (!mPressedButton || !mPressedButton->hasUserData("ModuleID")) return;
    const HB_ModuleInfo* module = moduleInfoOfButton(mPressedButton);
    if (!module) return;
    HB_Clipboard::Item item;
    item.addValue(module->key, HB_Clipboard::kShortModuleName);
    item.addValue(presetTypeFromModuleName(module->key), HB_Clipboard::kShortModuleType);
    item.setUserData("DropSource", kDropSourceModuleSelector);
    // The key goes out twice, as a typed value and as the drop name; the explicit std::string
    // fixes the type under which the user value is stored.
    item.setUserData(HB_Clipboard::kDropName, std::string(module->key));
    item.setUserData(HB_Clipboard::kPathItemPosition, mPressPoint);
    clipboard.addItem(std::move(item));
}

std::string HB_View_ModuleSelector::getSourceName() const
{
    const HB_ModuleInfo* module = mPressedButton ? moduleInfoOfButton(mPressedButton) : nullptr;
    return module ? module->key : "";
}

HB_Clipboard::DragLabelStyle HB_View_ModuleSelector::getDragLabelStyle(const HB_Clipboard::DataEntry& /*entry*/) const
{
    HB_Clipboard::DragLabelStyle style;
    style.text = getSourceName();
    return style;
}

uint32_t HB_View_ModuleSelector::getAllowedOperations() const
{
    return HB_DragDrop::kOperationGeneric | HB_DragDrop::kOperationCopy;
}

void HB_View_ModuleSelector::dragEnded(int32_t /*operation*/, float /*x*/, float /*y*/)
{
    // Cleared whatever the operation was, so a cancelled drag leaves no old button for the next
    // writeItems.
    mPressedButton = nullptr;
}

// --- sliding in and out ---

HB_ViewControl* HB_View_ModuleSelector::scrollParent() const
{
    // Null when the parent is of another type; both slides then return without moving the selector
    // or changing its mode.
    return dynamic_cast<HB_View_ScrollView*>(getParent());
}

void HB_View_ModuleSelector::showAnimated()
{
    HB_ViewControl* scroll = scrollParent();
    HB_ViewMan* viewMan = getViewMan();
    if (!scroll || !viewMan) return;
    const HB_Rect& s = scroll->getBounds();
    const vecT<float> out{s.x + getBounds().w, s.y}, in{s.x, s.y};
    // Moved out before it is made visible, so that it does not appear at its old place first. With
    // the scroll view at x 100 and a selector 200 wide, it starts at 300 and eases to 100.
    moveTo(&out, false);
    setVisible(true);
    viewMan->getAnimationManager().add(HB::Animation::Anim(
        this, HB::Animation::AnimFunc::createTranslateTo(out, in), HB::Animation::easeOutCubic, nullptr));
}

// Sliding out only moves the selector; its visibility is not switched off here.
void HB_View_ModuleSelector::hideAnimated()
{
    HB_ViewControl* scroll = scrollParent();
    HB_ViewMan* viewMan = getViewMan();
    if (!scroll || !viewMan) return;
    const HB_Rect& s = scroll->getBounds();
    const vecT<float> in{s.x, s.y}, out{s.x + getBounds().w, s.y};
    viewMan->getAnimationManager().add(HB::Animation::Anim(
        this, HB::Animation::AnimFunc::createTranslateTo(in, out), HB::Animation::easeOutCubic,
        [](HB_ViewControl* target, HB::Animation::Manager*) {
            // Idle is set from the animation's callback, not by hideAnimated itself, so until that
            // runs the selector still handles visibility requests and clicks in its former mode.
            if (auto* selector = dynamic_cast<HB_View_ModuleSelector*>(target)) selector->setMode(kModeIdle);
        }));
}
