// HB_View_Pane: the mouse, the context menu (themes, GUI size, antialiasing, gamma), the edit
// menu's pane entries and the tools behind them.
#include "Controls/Racks/HB_View_Pane.h"

#include "Controls/Grid/HB_View_Grid.h"
#include "Controls/Racks/HB_View_StackedRack.h"
#include "ViewMan/Core/HB_EditorPreferences.h"
#include "ViewMan/Skin/HB_ResourcePaths.h"
#include "ViewMan/Skin/HB_SkinScripts.h"

#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Context.h"
#include "Core/Interface/HB_View_Interface.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Tick/HB_TickRequests.h"

#include <cmath>
#include <cstring>

namespace
{

// Kinds fill the low half of a menu item's id. kKindPane serves both menus: from the context menu
// its sub number picks a GUI size, from the edit menu a command, so the menu's source must be
// known before a sub number is read.
constexpr int32_t kKindPane = 5, kKindTheme = 27, kKindAntialiasing = 35, kKindGamma = 36, kKindReassign = 26;
// Sub number of "make default" among the theme items. Themes are numbered from 0 and
// addThemeItems() stops before 999, so no theme can take it.
constexpr int32_t kMakeDefault = 999;
constexpr int32_t kItemEnabled = 0x20000, kItemChecked = 0x40000;
constexpr int kNumSizes = 16;
// Entry i labels the factor sizeFactor(i), so table and formula must change together: entry 0 is
// 0.5, entry 5 is 1.0 and entry 15 is 2.0.
const char* const kSizeNames[kNumSizes] = {"50%",  "60%",  "70%",  "80%",  "90%",  "100%", "110%", "120%",
                                           "130%", "140%", "150%", "160%", "170%", "180%", "190%", "200%"};
// The position in this table is also the gamma value that is set, so reordering the names would
// change what each entry does.
const char* const kGammaNames[] = {"brighter", "bright", "neutral", "dark", "darker"};
constexpr float kMovableEdge = 7.f; // a rack member's top and bottom strips that reorder it
constexpr uint32_t kModifierShiftFlag = 1, kModifierContextFlag = 2;

// Packs kind and sub into one id that handleMenuPerformed() takes apart again. Kind 5 and sub 6
// give 5 + 6 * 65536 = 393221, which splits back into 5 and 6. A kind must stay below 65536 or it
// would spill into the sub number.
int32_t itemId(int32_t kind, int32_t sub)
{
    return kind + sub * 65536;
}

float sizeFactor(int i)
{
    return 0.5f + 0.1f * static_cast<float>(i);
}

// One press-and-drag of a movable pane at a time.
struct MoveRecord
{
    vecT<float> mouse;
    HB_Rect bounds;
};
// Filled when a movable pane is pressed and read on each drag step. Positions are worked out from
// this fixed start, not from the previous step, so rounding can't build up.
MoveRecord gMove;

} // namespace

// --- mouse ---

bool HB_View_Pane::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    // The order of the tests matters. A context click ends here; a movable pane takes the press
    // before module selection, reordering or the parent are considered; a rack member's press
    // isn't offered to the parent. Selecting a page or an associated module doesn't end the press,
    // and the later steps still run.
    if (modifiers & kModifierContextFlag) return showContextMenu(*p, modifiers);
    int page = 0;
    HB_ViewMan* viewMan = getViewMan();
    // A layer named "#page3" selects page 3. A name without that form leaves page at 0, and
    // "#page0" gives 0 too, so neither selects anything.
    if (std::sscanf(getLayerName(mCurrentPage), "#page%d", &page) == 1 && page != 0 && viewMan &&
        viewMan->getViewInterface())
        viewMan->getViewInterface()->selectPage(page);
    if (mMovable)
    {
        gMove = {*p, getBounds()};
        moveToLast();
        invalidate();
        return true;
    }
    if (mAssociatedModule[0]) handleSelectAssociatedModule();
    if (mRackMember) return moveRackMember(p);
    // Remembers whether the parent took the press, since mouseDrag() and mouseUp() forward to it
    // only then. Clearing it first leaves it false when there is no parent or clickThrough is off.
    mPassedClickToParent = false;
    if (HB_ViewControl* parent = controlOf(getParent()); parent && clickThrough)
        mPassedClickToParent = parent->mouseDown(p, modifiers);
    return mPassedClickToParent;
}

// Moves the pane one visible place up or down among its siblings. For a pane at y 100 with height
// 40, a press with y under 107 moves it up and one over 133 moves it down. On panes lower than 14
// the strips overlap and the top one wins. The result is false either way, so the press isn't
// claimed.
bool HB_View_Pane::moveRackMember(const vecT<float>* p)
{
    const HB_Rect& b = getBounds();
    if (p->y < b.y + kMovableEdge)
    {
        // Hidden siblings are skipped. The loop has to stop after the move, or the pane would go
        // on past each visible sibling in turn.
        for (HB_Tree* prev = getPrevSibling(); prev; prev = prev->getPrevSibling())
            if (HB_ViewControl* c = controlOf(prev); c && c->isVisible())
            {
                unlink();
                insertBefore(c);
                break;
            }
    }
    else if (p->y > b.y + b.h - kMovableEdge)
    {
        for (HB_Tree* next = getNextSibling(); next; next = next->getNextSibling())
            if (HB_ViewControl* c = controlOf(next); c && c->isVisible())
            {
                unlink();
                insertAfter(c);
                break;
            }
    }
    return false;
}

bool HB_View_Pane::mouseDrag(const vecT<float>* p, uint32_t modifiers)
{
    if (mMovable)
    {
        // Rounds the mouse travel to whole units before adding it to the starting position: travel
        // of 3.6 from x 20 gives floor(4.1) + 20 = 24.
        float x = std::floor(p->x - gMove.mouse.x + 0.5f) + gMove.bounds.x;
        float y = std::floor(p->y - gMove.mouse.y + 0.5f) + gMove.bounds.y;
        if (HB_ViewControl* parent = controlOf(getParent()))
        {
            const HB_Rect& pb = parent->getBounds();
            // The lower limits are applied first, so the right and bottom limits win when the pane
            // is larger than its parent. A pane 120 wide in a parent 100 wide at x 0 ends at x
            // -20.
            x = std::max(x, pb.x);
            y = std::max(y, pb.y);
            x = std::min(x, pb.x + pb.w - gMove.bounds.w);
            y = std::min(y, pb.y + pb.h - gMove.bounds.h);
        }
        moveBy(false, false, x - getBounds().x, y - getBounds().y);
    }
    if (mPassedClickToParent)
        if (HB_ViewControl* parent = controlOf(getParent())) parent->mouseDrag(p, modifiers);
    return false;
}

void HB_View_Pane::mouseUp(const vecT<float>* p, uint32_t modifiers)
{
    if (mPassedClickToParent)
        if (HB_ViewControl* parent = controlOf(getParent())) parent->mouseUp(p, modifiers);
    mPassedClickToParent = false;
}

// A modulation source is selected at once; any other module through the rack member that stands
// for it, which the module grid selects.
void HB_View_Pane::handleSelectAssociatedModule()
{
    if (selectAssociatedModulator()) return;
    // The walk starts at this pane itself and climbs until it meets a rack member. Meeting a rack
    // or a control without a type name first is logged and selects nothing; running out of parents
    // ends it silently.
    for (HB_ViewControl* c = this; c; c = controlOf(c->getParent()))
    {
        const char* type = c->getTypeName();
        if (!type || !type[0])
        {
            HB_STD::debugPrintFmt("ALERT! Pane for Associated Module {} appears not to be in a Rack", mAssociatedModule);
            return;
        }
        if (std::strcmp(type, "Rack") == 0 || std::strcmp(type, "StackedRack") == 0)
        {
            HB_STD::debugPrintFmt("ALERT! Pane for Associated Module {} isn't a Rack Member or is missing a Rack "
                                  "Member as parent",
                                  mAssociatedModule);
            return;
        }
        auto* pane = dynamic_cast<HB_View_Pane*>(c);
        if (pane && pane->mRackMember)
        {
            if (pane->mHighlightIndex < kNotHighlighted) return;
            HB_ViewControl* rack = controlOf(pane->getParent());
            if (!rack || std::strcmp(rack->getTypeName(), "StackedRack") != 0)
            {
                HB_STD::debugPrintFmt("ALERT! Pane {} is a Rack Member but does not sit in a StackedRack",
                                      pane->getName());
                return;
            }
            HB_ViewMan* viewMan = getViewMan();
            HB_View_Grid::forEachGridView(viewMan ? viewMan->getRootControl() : nullptr, [&](HB_View_Grid* grid) {
                if (static_cast<HB_ViewControl*>(grid->getStackedRackClient()) == rack) grid->doSelectModule(mAssociatedModule);
            });
            return;
        }
    }
}

// Returns false when the name isn't a modulator, or when the root control or the modulator list is
// missing; the caller then takes the rack route.
bool HB_View_Pane::selectAssociatedModulator()
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* viewInterface = viewMan ? viewMan->getViewInterface() : nullptr;
    HB_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    const HB_View_Interface::ModulatorList* names = viewInterface ? viewInterface->getModulatorList() : nullptr;
    if (!root || !names) return false;
    const int32_t index = viewInterface->findModulatorIndex(mAssociatedModule);
    // Index 0 counts as not found, and the loop below likewise starts at 1, so entry 0 of the list
    // is never selected or deselected here.
    if (index <= 0) return false;
    // The other modulators are sent value 0 before the chosen one gets value 1. The list ends at
    // its size or at the first empty name, whichever comes first.
    for (size_t j = 1; j < names->size() && (*names)[j][0]; ++j)
        if (static_cast<int32_t>(j) != index)
            root->broadcastMessage(kControlsMask, kMessageModuleSelected, 0, const_cast<char*>((*names)[j].data()));
    root->broadcastMessage(kControlsMask, kMessageSourceSelected, index, nullptr);
    root->broadcastMessage(kControlsMask, kMessageModuleSelected, 1, mAssociatedModule);
    return true;
}

// --- the context menu ---

bool HB_View_Pane::showContextMenu(vecT<float> point, uint32_t modifiers)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || disableStandardMenu) return false;
    viewMan->getMainMenu(this, point, 0);
    const bool learnPane = viewMan->hasMidiLearnPane();
    if (addThemeItems(*viewMan, !learnPane))
        viewMan->addNativeMenuItem(0, 0, "-", nullptr, static_cast<int32_t>(kNativeMenuSeparator), nullptr);
    const HB_Rect root = viewMan->getRootControl() ? viewMan->getRootControl()->getBounds() : HB_Rect{};
    const std::optional<vecT<float>> largest = viewMan->getSafeViewSize();
    for (int i = 0; i < kNumSizes; ++i)
    {
        const float f = sizeFactor(i);
        char title[64];
        std::snprintf(title, sizeof title, "%s - %d x %d", kSizeNames[i], static_cast<int>(root.w * f),
                      static_cast<int>(root.h * f));
        int32_t flags = kItemEnabled | kNativeMenuCopyTitle;
        if (f == viewMan->getGUIScale()) flags |= kItemChecked;
        // Unless shift is held, a size that reaches the largest safe width or height is disabled,
        // even on an exact fit. With a root height of 800, a limit of 1000 and enough width, 120%
        // gives 960 and stays enabled, while 130% gives 1040 and doesn't. Without a known limit no
        // size is disabled.
        if (!(modifiers & kModifierShiftFlag) && largest && (root.h * f >= largest->y || root.w * f >= largest->x))
            flags = (flags & ~kItemEnabled) | static_cast<int32_t>(kNativeMenuDisabled);
        viewMan->addNativeMenuItem(0, itemId(kKindPane, i + 1), title, nullptr, flags, nullptr);
    }
    if (!learnPane)
    {
        viewMan->addNativeMenuItem(0, 0, "-", nullptr, static_cast<int32_t>(kNativeMenuSeparator), nullptr);
        const char* antialiasing = viewMan->getPreference("AllViews", "Text Antialiasing", 0);
        // A missing preference counts as on, and stored text other than "YES" as off.
        // handleContextMenuItem() repeats this test and must agree with it, or a click could store
        // the state already shown.
        const bool on = !antialiasing || std::strcmp(antialiasing, "YES") == 0;
        viewMan->addNativeMenuItem(0, kKindAntialiasing, "Text Antialiasing", nullptr,
                                   kItemEnabled | (on ? kItemChecked : 0), nullptr);
        const int32_t gamma = viewMan->addNativeSubMenu(0, "Gamma", nullptr, false);
        for (int i = 0; i < 5; ++i)
            viewMan->addNativeMenuItem(gamma, itemId(kKindGamma, i), kGammaNames[i], nullptr,
                                       kItemEnabled | (viewMan->getGraphicsGamma() == i ? kItemChecked : 0), nullptr);
    }
    return viewMan->popUpMenu(0, 0) != 0;
}

// Returns whether anything was added, so that the caller puts a separator only after real theme
// items. Fewer than two themes leave nothing to choose and add nothing, not even "make default".
bool HB_View_Pane::addThemeItems(HB_ViewMan& viewMan, bool withMakeDefault)
{
    const std::vector<size_t> themes = themePositions(viewMan);
    if (themes.size() < 2) return false;
    const std::string current = viewMan.getResources().getResourcePath(kResourceMainSkin).value_or("");
    for (size_t i = 0; i < themes.size() && static_cast<int32_t>(i) < kMakeDefault; ++i)
    {
        const HB_ScriptRecord* theme = viewMan.getSkin().getScripts().getScript(themes[i]);
        viewMan.addNativeMenuItem(0, itemId(kKindTheme, static_cast<int32_t>(i)), theme->name.c_str(), nullptr,
                                  kItemEnabled | (theme->path == current ? kItemChecked : 0), nullptr);
    }
    if (!withMakeDefault) return true;
    viewMan.addNativeMenuItem(0, 0, "-", nullptr, static_cast<int32_t>(kNativeMenuSeparator), nullptr);
    viewMan.addNativeMenuItem(0, itemId(kKindTheme, kMakeDefault), "make default", nullptr, 0, nullptr);
    return true;
}

// Lists the script positions whose themeIndex isn't 0. A menu entry's number indexes this list,
// not the scripts: with themeIndex values 0, 1, 0, 2 the list is {1, 3}, and entry 1 means script
// 3. It is built anew for the menu and for the choice, so the numbers match only while the scripts
// stay the same.
std::vector<size_t> HB_View_Pane::themePositions(const HB_ViewMan& viewMan)
{
    std::vector<size_t> themes;
    for (size_t i = 0; i < viewMan.getSkin().getScripts().getNumScripts(); ++i)
        if (viewMan.getSkin().getScripts().getScript(i)->themeIndex != 0) themes.push_back(i);
    return themes;
}

void HB_View_Pane::chooseTheme(int index)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    if (index == kMakeDefault)
    {
        viewMan->makeSkinDefault();
        return;
    }
    const std::vector<size_t> themes = themePositions(*viewMan);
    if (index < 0 || static_cast<size_t>(index) >= themes.size()) return;
    // the skin changes on the next tick, outside this menu's handling
    const size_t position = themes[static_cast<size_t>(index)];
    viewMan->getTickRequests().selectSkin(static_cast<int32_t>(position));
    if (HB_View_Interface* viewInterface = viewMan->getViewInterface())
        if (viewInterface->findParameter("VAzad", "GFile"))
            viewInterface->sendStringParameterByName("VAzad", "GFile",
                                                     viewMan->getSkin().getScripts().getScript(position)->name.c_str());
}

// Returns 0 for items it doesn't handle, which lets handleMenuPerformed() pass them to the base
// class, and 1 when the item is dealt with.
int HB_View_Pane::handleContextMenuItem(int kind, int sub)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* viewInterface = viewMan ? viewMan->getViewInterface() : nullptr;
    switch (kind)
    {
    case kKindPane:
    {
        if (sub < 1 || sub > kNumSizes || !viewMan) return 0;
        if (viewInterface)
        {
            if (const HB_parameter* scale = viewInterface->findParameter("VAzad", "GScale"))
            {
                // The parameter counts steps of 10% away from 100%: sub 6, which is 100%, gives 0,
                // sub 1 gives -5 for 50% and sub 16 gives 10 for 200%.
                const float value = static_cast<float>(sub - 6);
                viewInterface->view_setParameter(scale->paramNumber, &value);
            }
            if (const HB_parameter* set = viewInterface->findParameter("VAzad", "GScSet"))
            {
                const float one = 1.f;
                viewInterface->view_setParameter(set->paramNumber, &one);
            }
        }
        viewMan->setGUIScale(sizeFactor(sub - 1));
        return 1;
    }
    case kKindTheme:
        chooseTheme(sub);
        return 1;
    case kKindAntialiasing:
    {
        if (!viewMan) return 1;
        const char* value = viewMan->getPreference("AllViews", "Text Antialiasing", 0);
        const bool on = !value || std::strcmp(value, "YES") == 0;
        viewMan->setPreferenceAndNotify("AllViews", "Text Antialiasing", on ? "NO" : "YES", 0, 1, false);
        viewMan->requestRedraw();
        return 1;
    }
    case kKindGamma:
        if (viewMan) viewMan->getEditorPreferences().setGraphicsGamma(sub);
        return 1;
    default: return 0;
    }
}

// --- the edit menu ---

int32_t HB_View_Pane::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    // With popUp true the pane starts its own menu and shows it; with false it only appends
    // entries to a menu already begun, which is how it calls the base class below. Outside edit
    // mode nothing is added.
    if (!viewMan || !viewMan->isEditMode()) return popUp ? 0 : 1;
    if (popUp)
    {
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, kNativeMenuCopyTitle, nullptr);
    }
    HB_ViewControl::performEditMenu(point, false);
    const int32_t separator = static_cast<int32_t>(kNativeMenuSeparator);
    if (viewMan->getSelectionHead())
    {
        viewMan->addNativeMenuItem(0, 0, "-", nullptr, separator, nullptr);
        const int32_t selection = viewMan->addNativeSubMenu(0, "Selection", nullptr, false);
        viewMan->addNativeMenuItem(selection, itemId(kKindPane, 2), "embed to Layer", nullptr, 0, nullptr);
    }
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, separator, nullptr);
    char rename[64];
    std::snprintf(rename, sizeof rename, "rename %s", getLayerName(mCurrentPage));
    viewMan->addNativeMenuItem(0, itemId(kKindPane, 4), rename, nullptr, kNativeMenuCopyTitle, nullptr);
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, separator, nullptr);
    const std::pair<bool, const char*> switches[] = {
        {mMovable, "movable"}, {mHideOnInit, "hideOnInit"}, {mRackMember, "RackMember"}, {mCollapsible, "collapsible"}};
    // Runs parallel to switches: each number must match the case in handleEditMenuItem() that
    // flips the member at the same position. 2 and 4 are left out because embedding and renaming
    // use them.
    const int32_t subIds[] = {1, 3, 5, 6};
    for (int k = 0; k < 4; ++k)
        viewMan->addNativeMenuItem(0, itemId(kKindPane, subIds[k]), switches[k].second, nullptr,
                                   kItemEnabled | kNativeMenuCheckable | (switches[k].first ? kItemChecked : 0),
                                   nullptr);
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, separator, nullptr);
    viewMan->addNativeMenuItem(0, itemId(kKindPane, 7), "save to file", nullptr, 0, nullptr);
    viewMan->addNativeMenuItem(0, itemId(kKindPane, 8), "edit script", nullptr, 0, nullptr);
    viewMan->addNativeMenuItem(0, itemId(kKindPane, 9), "enumerate children", nullptr, 0, nullptr);
    if (useOffscreen)
        viewMan->addNativeMenuItem(0, itemId(kKindPane, 10), "cache all auto offscreen panes", nullptr, 0, nullptr);
    viewMan->addNativeMenuItem(0, itemId(kKindPane, 11), "integerize children", nullptr, 0, nullptr);
    viewMan->addNativeMenuItem(0, itemId(kKindPane, 13), "resize", nullptr, 0, nullptr);
    viewMan->addNativeMenuItem(0, itemId(kKindPane, 14), "un-cache", nullptr, 0, nullptr);
    viewMan->addNativeMenuItem(0, itemId(kKindPane, 16), "inject file", nullptr, 0, nullptr);
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}

int HB_View_Pane::handleEditMenuItem(vecT<float> point, int kind, int sub, const HB_NativeMenuEntry* item)
{
    HB_ViewMan* viewMan = getViewMan();
    if (kind == kKindReassign)
    {
        if (mRackMember) HB_STD::debugPrint("reassigning Rackmember!");
        return HB_ViewControl::handleMenuPerformed(point, kEditMenuSource, true, item);
    }
    if (kind != kKindPane) return HB_ViewControl::handleMenuPerformed(point, kEditMenuSource, true, item);
    switch (sub)
    {
    case 1: mMovable = !mMovable; return 1;
    case 3: mHideOnInit = !mHideOnInit; return 1;
    case 5: mRackMember = !mRackMember; return 1;
    case 6: mCollapsible = !mCollapsible; return 1;
    case 2:
        HB_STD::debugPrint("wanna send HB_Message_PaneEmbedToLayerReply");
        if (viewMan && viewMan->getSelectionHead())
        {
            HB_STD::debugPrint("sending!");
            // The message carries a layer mask, not a layer number: page 3 is sent as 1 << 3 = 8.
            selectionMessage(this, kMessageEmbedToLayerReply, static_cast<int32_t>(1u << mCurrentPage), nullptr);
        }
        return 1;
    case 4:
        if (viewMan)
            viewMan->startTextInputInplace(this, kLayerNameSize, mLayerNames[static_cast<size_t>(mCurrentPage)].data(),
                                           mLayerNames[static_cast<size_t>(mCurrentPage)].data());
        return 1;
    case 7:
        if (viewMan) viewMan->exportControl(this);
        return 1;
    case 8:
        if (viewMan) viewMan->openTextEditor();
        return 1;
    case 16:
        if (viewMan) viewMan->injectSetup(1, getName()); // read as editable: the editor is in edit mode
        return 1;
    case 9:
        if (HB_ViewControl* first = controlOf(getFirstChild()))
        {
            int counter = 0;
            enumerateChildren(first, getName(), counter);
        }
        return 1;
    case 10:
        if (viewMan)
            forEachPane(viewMan->getRootControl(),
                        [](HB_View_Pane* pane)
                        {
                            // Covers the panes under the root, not just this one's children. Only
                            // those set to kAutoCache are switched; another caching choice is left
                            // as it is.
                            if (!pane->useOffscreen || pane->keepOffscreenCached != kAutoCache) return;
                            pane->keepOffscreenCached = kAlwaysCache;
                            pane->invalidate();
                        });
        return 1;
    case 11:
        if (HB_ViewControl* first = controlOf(getFirstChild())) integerizeChildren(first);
        return 1;
    case 13:
        boundsChanged();
        if (!mOffscreenContext) HB_STD::debugPrint("getOffScreenContext() == NULL");
        return 1;
    case 14:
        // Marks the offscreen copy as out of date and asks for a redraw; the context itself is
        // kept.
        mOffscreenValid = false;
        invalidate();
        return 1;
    default: return 1;
    }
}

int HB_View_Pane::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item)
{
    if (!chosen || !item) return 1;
    const int kind = item->id & 0xffff, sub = item->id >> 16;
    if (source == 0)
    {
        if (int handled = handleContextMenuItem(kind, sub)) return handled;
        return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
    }
    if (source == kEditMenuSource) return handleEditMenuItem(point, kind, sub, item);
    return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
}

// --- tools ---

// Each control, then its following siblings, then its children.
void HB_View_Pane::enumerateChildren(HB_ViewControl* first, const char* prefix, int& counter)
{
    if (!first) return;
    const char* type = first->getTypeName();
    const char t0 = type && type[0] ? type[0] : '_';
    const char t1 = type && type[0] && type[1] ? type[1] : '_';
    char name[96];
    // The name is the prefix, the first two letters of the type and the counter: prefix "Main",
    // type "Knob" and counter 7 give "MainKn7". Missing letters become '_'.
    const int length = std::snprintf(name, sizeof name, "%s%c%c%d", prefix, t0, t1, counter);
    // snprintf returns the full length even when the text was cut, so the test also holds for a
    // very long prefix. The second form puts letters and counter in front, so the cut to 31
    // characters falls on the prefix and not on the number.
    if (length > 31) std::snprintf(name, 32, "%c%c%d%s", t0, t1, counter, prefix);
    first->setName(name);
    ++counter;
    // The counter is shared by reference through the whole recursion, so no number repeats, while
    // the prefix stays the same at all depths.
    enumerateChildren(controlOf(first->getNextSibling()), prefix, counter);
    enumerateChildren(controlOf(first->getFirstChild()), prefix, counter);
}

void HB_View_Pane::integerizeChildren(HB_ViewControl* first)
{
    if (!first) return;
    const HB_Rect b = first->getBounds();
    // trunc goes towards zero, so 10.7 becomes 10 and -10.7 becomes -10; moveBy() needs the
    // difference, here -0.7 and 0.7.
    first->moveBy(false, false, std::trunc(b.x) - b.x, std::trunc(b.y) - b.y);
    HB_Rect* r = first->HB_ViewControl::getBoundsPointer(); // its own size, whatever it answers for hits
    r->w = std::trunc(r->w);
    r->h = std::trunc(r->h);
    // A nearly square control becomes square with its height as the side. The truncated sizes are
    // compared, so 20.2 x 21.9 counts as 20 x 21 and ends as 21 x 21.
    if (std::fabs(r->w - r->h) <= 1.f) r->w = r->h;
    integerizeChildren(controlOf(first->getNextSibling()));
    integerizeChildren(controlOf(first->getFirstChild()));
}

void HB_View_Pane::forEachPane(HB_ViewControl* root, const std::function<void(HB_View_Pane*)>& function)
{
    forEachViewControl(root,
                       [&function](HB_ViewControl* control)
                       {
                           if (auto* pane = dynamic_cast<HB_View_Pane*>(control)) function(pane);
                       });
}
