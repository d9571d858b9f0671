// What the user does with the info display: its click menu (presets, "Init", MIDI-learn settings,
// output channel layouts, compatibility modes), loading the initial state (at once or after a
// question), preset files dropped on it and the GUI editor's items.

#include "Controls/Displays/HB_View_InfoDisplay.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Exchange/HB_Dialog.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetList/Folders/PresetFileFolder.h"
#include "PresetList/Folders/PresetFolder.h"
#include "PresetList/Model/PresetListItem.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Core/HB_ViewManInfoRecords.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <limits>

namespace
{

// The position in this table is the value sent to "ChLay", so the order is part of the parameter's
// meaning: picking "Stereo 3+4" sends 3. The Layout enum below names some of these positions and
// has to move with them.
const std::array<const char*, 9> kChannelLayouts = {"Auto/Surround", "Multichannel",    "Stereo 1+2",
                                                    "Stereo 3+4",    "Stereo 5+6",      "Stereo 7+8",
                                                    "Mono",          "Stereo-Surround", "Mono-Surround"};
// Indexed by the value of the "MIDILearnType" port; addLearnMenu skips a value that has no entry
// here.
const std::array<const char*, 4> kControllerTypes = {"Encoder127", "Encoder64", "Continuous7bit",
                                                     "Continuous14bit"};
// Just the layouts whose menu item depends on the number of outputs. The remaining entries of
// kChannelLayouts are greyed by the read-only state alone.
enum Layout : int
{
    kStereo12 = 2,
    kStereo34 = 3,
    kStereo56 = 4,
    kStereo78 = 5,
    kStereoSurround = 7,
};
// handleMenuPerformed tells the two kinds of toggle apart by size: a value below kToggleChannel is
// a bit mask for mInfoTypeMask, and 100 itself is the channel switch. A new mask bit therefore has
// to stay below 100.
constexpr int32_t kInfoCommandToggle = 5, kToggleChannel = 100;
constexpr int32_t kOkAndCancel = 3, kAnswerOk = 1, kDialogStyle = 1;
constexpr const char* kCoreModule = "VAzad";
constexpr const char* kPresetList = "Presets";

// Rounds to the nearest whole number with halves going up, so 2.5 gives 3 and -0.5 gives 0.
// Parameter values are floats, and a plain cast would turn 2.9999 into 2 and tick the wrong item.
int32_t infoMenuWhole(float v)
{
    return static_cast<int32_t>(std::floor(v + 0.5f));
}

// Keeps a text inside the single quotes of the state's comment: no quote, no comment end.
std::string escapeAuthor(const std::string& author)
{
    std::string out;
    for (size_t i = 0; i < author.size(); ++i)
    {
        const char c = author[i];
        if (c == '\'' || c == '\\') out += '\\';
        if (c == '*' && i + 1 < author.size() && author[i + 1] == '/')
        {
            out += "*\\";
            continue;
        }
        // Line breaks are dropped, not escaped, so the quoted author stays on a single line of the
        // state text.
        if (c == '\n' || c == '\r') continue;
        out += c;
    }
    return out;
}

} // namespace

// Looks in the core module only. The fallback stands in both for a missing interface and for a
// parameter that module doesn't have, so a caller can't tell these from a real value equal to the
// fallback.
float HB_View_InfoDisplay::valueOf(const char* parameterName, float fallback)
{
    HB_View_Interface* b = bridge();
    const HB_parameter* p = b ? b->findParameter(kCoreModule, parameterName) : nullptr;
    return p ? b->getParameterValueBits(p->paramNumber) : fallback;
}

// --- the click menu ---

bool HB_View_InfoDisplay::addLearnMenu(HB_Menu::Menu& menu, uint32_t modifiers)
{
    HB_View_Interface* b = bridge();
    const HB_parameter* mode = getParamInfo(kPortLearnMode);
    const HB_parameter* type = getParamInfo(kPortLearnType);
    // The submenu needs the context modifier, both learn ports connected and an interface. The
    // false result tells mouseDown that nothing was added and no separator is due.
    if (!(modifiers & kModifierContext) || !mode || !type || !b)
    {
        HB_STD::debugPrint("( inModifiers & HB_ctrl && ports[ 1 ].ParamInfo != NULL && ports[ 2 ].ParamInfo "
                           "!= NULL ) false");
        return false;
    }
    HB_Menu::Menu* sub = menu.addSubMenu("MIDI Controllers", false, nullptr);
    // Adds one radio-like entry. The action keeps the parameter's number and the value by copy,
    // because it runs after this method's locals are gone; the tick is worked out now, from the
    // value at the time the menu is built.
    const auto item = [b, sub](const HB_parameter* p, int32_t v, const char* title)
    {
        const int32_t index = p->paramNumber;
        sub->addAction(title, true,
                       [b, index, v]
                       {
                           const auto value = static_cast<float>(v);
                           b->view_setParameter(index, &value);
                       })
            ->setChecked(v == infoMenuWhole(b->getParameterValueBits(index)));
    };
    // The value doubles as the index into mLearnModeTexts, so the loop ends at the first value
    // without a text, even when the parameter's maximum is higher.
    for (int32_t v = infoMenuWhole(mode->minValue);
         v <= infoMenuWhole(mode->maxValue) && v >= 0 && v < static_cast<int32_t>(mLearnModeTexts.size()); ++v)
        item(mode, v, mLearnModeTexts[static_cast<size_t>(v)].data());
    sub->addSeparator();
    for (int32_t v = infoMenuWhole(type->minValue); v <= infoMenuWhole(type->maxValue); ++v)
        if (v >= 0 && v < static_cast<int32_t>(kControllerTypes.size()))
            item(type, v, kControllerTypes[static_cast<size_t>(v)]);
    return true;
}

void HB_View_InfoDisplay::addPresetItems(HB_Menu::Menu& menu)
{
    HB_View_Interface* b = bridge();
    ModulePresetList* list = b ? b->getModulePresetList(kPresetList) : nullptr;
    if (!list) return;
    // The limit is the largest int32_t, so in practice the whole list is offered. Whatever lies
    // beyond it is only counted, in the greyed line at the end.
    const size_t limit = std::numeric_limits<int32_t>::max();
    const PresetListItem* current = list->findCurrentItem().first;
    for (PresetListItem* item : list->getItems(limit))
    {
        const std::filesystem::path path = item->getPath();
        // The action keeps the path and not the item pointer, since the list may have replaced its
        // items by the time of the click. The path is looked up again then, and a preset that has
        // gone is silently ignored.
        menu.addAction(item->getName(), true,
                       [list, path]
                       {
                           if (PresetListItem* again = list->findItemByPath(path)) list->loadPreset(again);
                       })
            ->setChecked(item == current);
    }
    if (const size_t more = list->getNumItemsBeyondLimit(limit); more > 0)
        menu.addAction(fmt::format("... {} more", more), true, nullptr)->setEnabled(false);
}

void HB_View_InfoDisplay::addChannelItems(HB_Menu::Menu& menu)
{
    HB_View_Interface* b = bridge();
    if (!b) return;
    menu.addSeparator();
    // A nonzero "ROSO" greys every layout and both bypass items, but their ticks still show the
    // current state.
    const bool readOnly = valueOf("ROSO", 0.f) != 0.f;
    if (const HB_parameter* layout = b->findParameter(kCoreModule, "ChLay"))
    {
        // Without a "ChOC" parameter two outputs are assumed. A nonzero "MonoIn" overrides the
        // count with 1, which greys all the stereo layouts below.
        float outputs = valueOf("ChOC", 2.f);
        if (b->findParameter(kCoreModule, "MonoIn") && valueOf("MonoIn", 0.f) != 0.f) outputs = 1.f;
        const int32_t current = infoMenuWhole(b->getParameterValueBits(layout->paramNumber));
        const int32_t index = layout->paramNumber;
        for (int k = 0; k < static_cast<int>(kChannelLayouts.size()); ++k)
        {
            HB_Menu::Action* action = menu.addAction(kChannelLayouts[static_cast<size_t>(k)], true,
                                                     [b, index, k]
                                                     {
                                                         const auto value = static_cast<float>(k);
                                                         b->view_setParameter(index, &value);
                                                     });
            action->setChecked(k == current);
            bool off = readOnly;
            // With 1 output, items 2 and 7 go off here and 3, 4 and 5 in the next test, leaving 0,
            // 1, 6 and 8. With 6 outputs only "Stereo 7+8" is greyed.
            if (outputs < 2.f && (k == kStereo12 || k == kStereoSurround)) off = true;
            if ((k == kStereo34 && outputs < 4.f) || (k == kStereo56 && outputs < 6.f) ||
                (k == kStereo78 && outputs < 8.f))
                off = true;
            action->setEnabled(!off);
        }
    }
    const HB_parameter* lfe = b->findParameter(kCoreModule, "LFEBy");
    const HB_parameter* centre = b->findParameter(kCoreModule, "CenBy");
    // The two bypass items come as a pair: if either parameter is missing, neither is added.
    if (!lfe || !centre) return;
    // Adds a separator and one on/off item. The item can be used only while the value named by
    // `channel` is nonzero and the layout isn't read-only. The outer lambda may capture by
    // reference because it is called before this method returns; the action inside it outlives the
    // method and takes copies.
    const auto bypass = [&](const HB_parameter* p, const char* channel)
    {
        menu.addSeparator();
        const bool on = b->getParameterValueBits(p->paramNumber) != 0.f;
        const int32_t index = p->paramNumber;
        // the value to send is fixed when the menu is built, as the tick shows it
        const float next = on ? 0.f : 1.f;
        HB_Menu::Action* action =
            menu.addAction(p->longName, true, [b, index, next] { b->view_setParameter(index, &next); });
        action->setChecked(on);
        action->setEnabled(!readOnly && valueOf(channel, 0.f) != 0.f);
    };
    bypass(lfe, "LFE");
    bypass(centre, "Cen");
}

void HB_View_InfoDisplay::addModeItems(HB_Menu::Menu& menu)
{
    const HB_parameter* p = getParamInfo(kPortMode);
    if (!p) return;
    if (menu.getNumItems() > 0) menu.addSeparator();
    // mCurrentMode decides the tick below, so it is read afresh before the items are built, though
    // only while the display is visible.
    if (isVisible()) readCurrentMode();
    for (int32_t v = infoMenuWhole(p->minValue); v <= infoMenuWhole(p->maxValue); ++v)
    {
        // Texts count from the parameter's minimum: with a minimum of 2, value 3 uses
        // mModeTexts[1]. As k only grows, the first one without a text ends the loop.
        const auto k = static_cast<size_t>(v - infoMenuWhole(p->minValue));
        if (k >= mModeTexts.size()) break;
        menu.addAction(mModeTexts[k], true,
                       [this, v]
                       {
                           const auto value = static_cast<float>(v);
                           setAndSendParameterValue(kPortMode, &value);
                           // Brings the next mode poll forward without ever delaying it: a
                           // countdown of 50 drops to 10, one of 4 stays at 4.
                           mModePollCountdown = std::min(mModePollCountdown, 10);
                       })
            ->setChecked(v == mCurrentMode);
    }
}

// Builds the menu from parts that depend on the context modifier. A plain click gives the presets
// and "Init"; with the modifier it gives the MIDI-learn submenu, "Init", the channel items if
// mChannelMode is on and the modes if their port is connected. In edit mode the click is left
// unhandled.
bool HB_View_InfoDisplay::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || viewMan->isEditMode() || !p) return false;
    HB_View_Interface* b = bridge();
    ModulePresetList* list = b ? b->getModulePresetList(kPresetList) : nullptr;
    const bool context = (modifiers & kModifierContext) != 0;
    const bool modeCase = getParamInfo(kPortMode) && context;
    const bool channelCase = context && mChannelMode;
    // Asks for one item at most, because only whether the list is empty matters here;
    // addPresetItems fetches the full list.
    const bool presetCase = !context && list && !list->getItems(1).empty();
    HB_Menu::Menu menu(viewMan, 0);
    // The order of the test matters: when the view manager has its own MIDI-learn pane,
    // addLearnMenu isn't called at all and adds no submenu.
    if (!viewMan->hasMidiLearnPane() && addLearnMenu(menu, modifiers)) menu.addSeparator();
    if (presetCase) addPresetItems(menu);
    if (menu.getNumItems() > 0) menu.addSeparator();
    // This entry loads at once. The question is asked only through initPluginStateWithConfirm.
    menu.addAction("Init", true, [this] { initPluginState(); });
    if (channelCase) addChannelItems(menu);
    if (modeCase) addModeItems(menu);
    return viewMan->showMenuAt(*p, 0, menu) != 0;
}

// --- the initial state ---

std::string HB_View_InfoDisplay::stateText() const
{
    // The conditional yields a temporary string, and binding it to the reference keeps it alive to
    // the end of the method, with or without a view manager.
    const std::string& author = getViewMan() ? getViewMan()->getInfoRecords().getAuthorName() : std::string();
    if (author.empty()) return "\n#cm=main\nCcOp=100.00\n \n";
    // The author goes into a comment block ahead of the same settings as above. An author a'b is
    // written as 'a\'b'.
    return "\n/*@meta\nAuthor:\n'" + escapeAuthor(author) + "'\n*/\n#cm=main\nCcOp=100.00\n \n";
}

// Notes the folders, opens the undo, sends the state, puts the folders back, then commits the undo
// and refreshes the controls. The order carries the result: the folders have to be read before
// anything is sent, and all changes have to fall between addUndo and commitPendingUndo to form one
// step. Without a view manager or interface nothing happens; without a preset list the state still
// loads.
void HB_View_InfoDisplay::initPluginState()
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* b = bridge();
    if (!viewMan || !b) return;
    ModulePresetList* list = b->getModulePresetList(kPresetList);
    PresetFolder* folder = list ? list->getSelectedFolder() : nullptr;
    // With no folder selected, the one found as "Local" under the root is used, so the list ends
    // up with a selection if there is such a folder.
    if (list && !folder && list->getRootFolder()) folder = list->getRootFolder()->find("Local", true);
    PresetFolder* displayRoot = list ? list->getDisplayRootFolder() : nullptr;
    viewMan->addUndo(new HB_ViewControl_StateUndo(viewMan, "preset", viewMan->getRootControl()));
    // These string parameters are optional, so each is looked up before it is sent.
    if (b->findParameter(kCoreModule, "PFile"))
    {
        b->sendStringParameterByName(kCoreModule, "PFile", fmt::format("initialize.{}", "vqp").c_str());
        b->presentPresetChanged();
    }
    if (b->findParameter(kCoreModule, "PFold")) b->sendStringParameterByName(kCoreModule, "PFold", "/");
    const std::string state = stateText();
    // The length includes the terminating zero: the text without an author has 24 characters and
    // is passed as 25.
    b->setStateInfo(state.c_str(), static_cast<int32_t>(state.size() + 1), kPresetList, 0);
    const std::string& author = viewMan->getInfoRecords().getAuthorName();
    b->sendInterComMessage("AudioMan", "SET_PLUGIN_INIT_STATE", author.c_str());
    if (list)
    {
        if (folder)
        {
            // The path is read back from the list after the folder is set, so "PFold" carries what
            // the list really holds. It replaces the "/" sent earlier, which stays only when there
            // is no folder.
            list->setSelectedFolder(folder, true);
            b->sendStringParameterByName(kCoreModule, "PFold", list->getSelectedFolderPath().c_str());
        }
        if (displayRoot)
        {
            list->setDisplayRootFolder(displayRoot, true);
            b->sendStringParameterByName(kCoreModule, "DFold", list->getDisplayRootFolderPath().c_str());
        }
        // Comes after both folders are restored, so that no preset remains marked as selected once
        // the initial state is in place.
        list->clearSelection(true);
    }
    viewMan->commitPendingUndo();
    b->refreshModuleControls(-1, false);
    b->presentPresetChanged();
}

void HB_View_InfoDisplay::initPluginStateWithConfirm()
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    const std::optional<int32_t> answer =
        HB_Dialog::showMessage(*viewMan, {"Load Init Preset?"}, {"Beware, current setting will be lost!"},
                               kOkAndCancel, kDialogStyle);
    // A dialog that returns no answer counts like Cancel: the current settings stay.
    if (answer && *answer == kAnswerOk) initPluginState();
}

// --- the GUI editor's items ---

int HB_View_InfoDisplay::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                             const HB_NativeMenuEntry* item)
{
    if (!chosen) return 1;
    // The native item id packs two numbers: the command in the low 16 bits and its value above
    // them. 131077 is 5 + (2 << 16), so command 5 with value 2, and flips "edit info". Ids with
    // another command go on to the base class.
    if (source == kEditMenuSource && item && (item->id & 0xFFFF) == kInfoCommandToggle)
    {
        const auto value = static_cast<uint32_t>(item->id) >> 16;
        if (value < static_cast<uint32_t>(kToggleChannel))
            mInfoTypeMask ^= value;
        else if (value == static_cast<uint32_t>(kToggleChannel))
            mChannelMode = !mChannelMode;
        return 1;
    }
    return HB_FontControl::handleMenuPerformed(point, source, chosen, item);
}

// With popUp false the items are only appended to a menu someone else opens, and the result is 1.
// With popUp true the menu is started here, filled and then shown.
int32_t HB_View_InfoDisplay::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 0;
    if (popUp)
    {
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, kNativeMenuCopyTitle, nullptr);
    }
    // Passes false even when popUp is true, because the menu may open only once, at the end, after
    // this class has added its own items.
    HB_FontControl::performEditMenu(point, false);
    const auto item = [viewMan](int32_t value, const char* title, bool checked)
    {
        // The counterpart of the decoding in handleMenuPerformed; the shift by 16 has to match
        // there.
        viewMan->addNativeMenuItem(0, kInfoCommandToggle | (value << 16), title, nullptr,
                                   kNativeMenuCheckable | (checked ? kNativeMenuChecked : 0), nullptr);
    };
    const auto separator = [viewMan]
    { viewMan->addNativeMenuItem(0, 0, "-", nullptr, kNativeMenuSeparator, nullptr); };
    separator();
    item(kShowParameterInfo, "parameter info", (mInfoTypeMask & kShowParameterInfo) != 0);
    item(kShowEditInfo, "edit info", (mInfoTypeMask & kShowEditInfo) != 0);
    separator();
    item(kToggleChannel, "channel info", mChannelMode);
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}

// Offers the same three toggles as performEditMenu for the other menu type. Here the actions
// change the members directly, so no id is packed or decoded. A new toggle has to be added in both
// places.
void HB_View_InfoDisplay::addEditMenuItems(HB_Menu::Menu* menu)
{
    if (!menu) return;
    menu->addSeparator();
    menu->addAction("parameter info", true, [this] { mInfoTypeMask ^= kShowParameterInfo; })
        ->setChecked((mInfoTypeMask & kShowParameterInfo) != 0);
    menu->addAction("edit info", true, [this] { mInfoTypeMask ^= kShowEditInfo; })
        ->setChecked((mInfoTypeMask & kShowEditInfo) != 0);
    menu->addSeparator();
    menu->addAction("channel info", true, [this] { mChannelMode = !mChannelMode; })->setChecked(mChannelMode);
}

// --- preset drops ---

ModulePresetList* HB_View_InfoDisplay::dropList() const
{
    HB_View_Interface* b = bridge();
    ModulePresetList* list = b ? b->getModulePresetList(kPresetList) : nullptr;
    // A list whose database can't be opened for writing counts as no list, which makes
    // evaluateDrop and handleDrop refuse.
    return list && list->getDatabase(ModulePresetList::kWriteAccess) ? list : nullptr;
}

HB_Clipboard::Item* HB_View_InfoDisplay::droppedPreset(HB_DragDrop::Session& session, ModulePresetList& list) const
{
    const HB_Clipboard::Filter filter{std::nullopt, list.getClipboardTypes(), std::nullopt};
    const std::vector<HB_Clipboard::Item*> items = session.getClipboard().findItems(filter);
    // Exactly one match is accepted. Dragging two presets gives null, just like dragging none,
    // while items of other types in the same drag are ignored.
    return items.size() == 1 ? items.front() : nullptr;
}

// Only describes what a drop would do and loads nothing. Returning the evaluation before `count`
// is set means there is nothing to take; an incompatible preset adds a label that says why.
HB_DragDrop::DropEvaluation HB_View_InfoDisplay::evaluateDrop(HB_DragDrop::Session& session)
{
    HB_DragDrop::DropEvaluation evaluation;
    HB_ViewMan* viewMan = getViewMan();
    ModulePresetList* list = viewMan && !viewMan->isPresetSystemBusy() ? dropList() : nullptr;
    // a drag from a preset view inside the editor comes from a list: only the patch list's own
    const HB_Clipboard::Initiator* initiator = session.getClipboard().getInitiator();
    // A drag without an initiator passes this test and is judged by its content alone.
    if (list && initiator && initiator->getSourceName() != list->getName()) return evaluation;
    HB_Clipboard::Item* item = list ? droppedPreset(session, *list) : nullptr;
    if (!item) return evaluation;
    if (item->checkCompatibility(*list) != 0)
    {
        evaluation.label = "Not Allowed (preset not compatible)";
        return evaluation;
    }
    const std::optional<std::string> path = item->getPath();
    if (!path) return evaluation;
    // Copying needs a source that allows it and a selected folder that is a file folder with a
    // directory. The cast gives null for any other kind of folder and for no selection, and the
    // drop then loads the file from where it is.
    const auto* folder = dynamic_cast<const PresetFileFolder*>(list->getSelectedFolder());
    const bool copy = (session.getClipboard().getAllowedOperations() & HB_DragDrop::kOperationCopy) && folder &&
                      !folder->getDirectory().empty();
    const int32_t wanted = copy ? HB_DragDrop::kOperationCopy : HB_DragDrop::kOperationGeneric;
    // The session has to settle on the very operation wanted, since the label below promises
    // either a copy or a plain load.
    if (evaluation.chooseOperation(session, static_cast<uint32_t>(wanted), false) != wanted) return evaluation;
    evaluation.count = 1;
    if (copy)
    {
        evaluation.label = viewMan->translate("Load & Copy to '{folderName}'");
        // The name has to equal the placeholder in braces in the label, which the value belongs
        // to.
        evaluation.name = "folderName";
        evaluation.value = folder->getDirectory().string();
        return evaluation;
    }
    evaluation.label = viewMan->translate("Load Preset '{presetName}'");
    evaluation.name = "presetName";
    // Only the file name is shown: "/a/b/x.vqp" gives "x.vqp".
    evaluation.value = std::filesystem::path(*path).filename().string();
    return evaluation;
}

// Looks up the list and the item again and keeps nothing from evaluateDrop, because the preset
// system may have become busy or the list may have changed since. The operation settled in the
// session then decides between loading in place and copying first.
bool HB_View_InfoDisplay::handleDrop(HB_DragDrop::Session& session)
{
    HB_ViewMan* viewMan = getViewMan();
    ModulePresetList* list = viewMan && !viewMan->isPresetSystemBusy() ? dropList() : nullptr;
    HB_Clipboard::Item* item = list ? droppedPreset(session, *list) : nullptr;
    const std::optional<std::string> path = item ? item->getPath() : std::nullopt;
    // A path exists only if an item was found, and an item only if there is a list, so testing the
    // path first also protects the use of `list`.
    if (!path || !list->checkDropPaths({*path})) return false;
    if (session.getOperation() != HB_DragDrop::kOperationCopy)
    {
        list->loadPresetFromPath(*path);
        return true;
    }
    PresetFolder* folder = list->getSelectedFolder();
    // The folder does the copying and returns the paths of the new files. The first of them is
    // loaded, not the dragged original; an empty result means nothing was copied, and the drop is
    // reported as failed.
    const std::vector<std::string> copied = folder ? folder->handleDrop(session) : std::vector<std::string>{};
    if (copied.empty()) return false;
    list->loadPresetFromPath(copied.front());
    return true;
}
