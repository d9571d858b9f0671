// The button's menus: the information menu of the "_web" button, the undo history of the undo
// and redo buttons, and the button's entries in the GUI editor's edit menu.

#include "Controls/Basic/HB_View_Button.h"

#include "Controls/Racks/HB_View_Pane.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Exchange/HB_ArchiveReceiver.h"
#include "Files/HB_DesktopFiles.h"
#include "Files/HB_SpecialFolders.h"
#include "HB_BuildInfo.h"
#include "Scripts/HB_ColourTexts.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Menus/HB_EditorCommands.h"
#include "ViewMan/Undo/HB_UndoHistory.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace
{

// The maker's addresses are configuration; empty ones open nothing.
struct MakerLinks
{
    const char* web = "";
    const char* forum = "";
    const char* social = "";
    const char* video = "";
};
constexpr MakerLinks kMakerLinks{};

// A native item id holds one of these kinds in its low 16 bits and one of the sub codes below in
// its high 16 bits. kItemKindControl covers two menus at once: sub 0 is a pane to attach, sub 1
// and above a value converter.
constexpr int32_t kItemKindCommand = 5, kItemKindControl = 16;
constexpr int32_t kSubCommand = 1, kSubAction = 2, kSubPushOnly = 100;
constexpr uint32_t kCheckable = 0x20000, kChecked = 0x40000, kTitleItem = 0x100000;
constexpr HB_AOMessage kMessageAttachPane = 51;

// Packs kind and sub so that handleMenuPerformed can split them again: kind 5 with sub 2 gives
// 0x00020005. The shift is done unsigned, so a large sub can't overflow a signed integer. A kind
// must fit in 16 bits or it would run into the sub.
int32_t itemId(int32_t kind, int32_t sub)
{
    return static_cast<int32_t>(static_cast<uint32_t>(kind) | (static_cast<uint32_t>(sub) << 16));
}

// Gives nullopt both when the folder lookup fails and when the path found is not a directory. The
// error_code overload turns a file system failure into false instead of an exception.
std::optional<std::filesystem::path> documentationFolder(HB_ViewMan& viewMan)
{
    const HB_OptionalPath folder =
        SFindDirectoryForDefinition(kFolderDocumentation, kDomainUser, &viewMan.getProcessDescription(), kCreateMissing);
    std::error_code error;
    if (!folder || !std::filesystem::is_directory(*folder, error)) return std::nullopt;
    return folder;
}

void separator(HB_ViewMan& viewMan, int32_t parent)
{
    viewMan.addNativeMenuItem(parent, 0, "-", nullptr, kNativeMenuSeparator, nullptr);
}

} // namespace

// The version is packed as 16 bits of major and 8 bits each of minor and patch, so 0x00010203
// reads "1.2.3". Without a view manager the text is empty.
std::string HB_View_Button::getBuildText()
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return {};
    const HB_ProcessDescription& product = viewMan->getProcessDescription();
    const uint32_t version = product.Version;
    return fmt::format("product: {} plugin: {} version: {}.{}.{} ", product.main, product.sub, version >> 16,
                       (version >> 8) & 0xFFu, version & 0xFFu) +
           fmt::format("branch: {} hash: {} ({})", HB_BuildInfo::kBranch, HB_BuildInfo::kCommitShort,
                       HB_BuildInfo::kCommitFull);
}

// A file named exactly after the plugin wins at once. Otherwise the folder is searched for a
// single entry that contains "user guide.pdf", compared with case. If the folder can't be opened,
// the iterator starts at its end and the result is empty.
std::string HB_View_Button::findUserGuide()
{
    HB_ViewMan* viewMan = getViewMan();
    const std::optional<std::filesystem::path> folder = viewMan ? documentationFolder(*viewMan) : std::nullopt;
    if (!folder) return {};
    std::error_code error;
    const std::filesystem::path named = *folder / fmt::format("{} user guide.pdf", viewMan->getProcessDescription().sub);
    if (std::filesystem::is_regular_file(named, error)) return named.string();
    std::string found;
    for (const auto& entry : std::filesystem::directory_iterator(*folder, error))
    {
        if (entry.path().string().find("user guide.pdf") == std::string::npos) continue;
        if (!found.empty()) return {}; // two candidates: no telling which one is meant
        found = entry.path().string();
    }
    return found;
}

// Entries keep copies of the view manager pointer, the command and the name, except the build
// information entry, which calls back into this button. Returns 0 without a view manager.
int32_t HB_View_Button::performContextMenu(vecT<float> point, uint32_t modifiers)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 0;
    HB_Menu::Menu menu(viewMan, 0);
    if (modifiers & kModifierFine)
    {
        menu.addAction(std::string("Copy Build Information"), [this, viewMan] { HB_ColourTexts::putTextOnClipboard(*viewMan, getBuildText()); });
        menu.addAction(std::string("Copy Commit Full SHA1"),
                       [viewMan] { HB_ColourTexts::putTextOnClipboard(*viewMan, HB_BuildInfo::kCommitFull); });
        menu.addSeparator();
    }
    const uint32_t command = mCommand;
    // getName can give null, and building a std::string from null is undefined, hence the
    // fallback.
    const std::string name = getName() ? getName() : "";
    menu.addAction(fmt::format("Visit {}", kMakerLinks.web), [viewMan, command, name] {
        // A button whose name begins with "http" carries its own address and passes that; any
        // other name passes null. A name shorter than four characters simply compares unequal.
        const bool address = name.compare(0, 4, "http") == 0;
        viewMan->executeCommand(command, address ? name.c_str() : nullptr);
    });
    // The guide is looked up while the menu is built, so the entry is left out when there is none.
    // The action holds its own copy of the path.
    const std::string guide = findUserGuide();
    if (!guide.empty())
        menu.addAction(std::string("User Guide"), [guide] { HB_FilesystemSupport::openWithDefaultApplication(guide); });
    menu.addAction(std::string("Docs Folder"), [viewMan] {
        // Looked up again at the click, so a folder that is unavailable by then opens nothing.
        if (const auto folder = documentationFolder(*viewMan)) HB_FilesystemSupport::openInFileViewer(*folder);
    });
    // Makes one action per address. Only the pointer is captured, which holds because the
    // addresses are string literals with static lifetime. An empty address is logged and never
    // reaches executeCommand.
    const auto link = [viewMan, command](const char* address) {
        return [viewMan, command, address] {
            if (!*address)
            {
                HB_STD::debugPrint("HB_View_Button: no address configured for this entry");
                return;
            }
            viewMan->executeCommand(command, address);
        };
    };
    menu.addAction(std::string("Support Forum"), link(kMakerLinks.forum));
    menu.addAction(std::string("ostrel on Social Media"), link(kMakerLinks.social));
    menu.addAction(std::string("ostrel on YouTube"), link(kMakerLinks.video));
    menu.addSeparator();
    menu.addAction(std::string("Install Soundset..."), [viewMan] { HB_ArchiveReceiver::selectAndInstallSoundset(*viewMan); });
    // The meter is found by its control name in the tree; in a layout without that control the
    // entry is not added.
    HB_ViewControl* meter = viewMan->getRootControl()
                                ? controlOf(HB_GuiObject::findByName(viewMan->getRootControl(), "*mpm* Back Panel"))
                                : nullptr;
    if (meter)
    {
        menu.addSeparator();
        // Read once and used for both title and action, so an entry titled "Close" hides the meter
        // even if its visibility changes while the menu is open.
        const bool open = meter->isVisible(true);
        menu.addAction(std::string(open ? "Close Module Performance Meter" : "Open Module Performance Meter"),
                       [meter, open] { meter->setVisible(!open, kAllLayers); });
    }
    return viewMan->showMenuAt(point, 0, menu);
}

// Prints the pending object apart from the history list, then the entries in list order, numbered
// from 0. Children go one level deep: the first child of the third entry is labelled [2.0].
void HB_View_Button::printUndoHistory()
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    HB_STD::debugPrint("=== UNDO HISTORY ===");
    if (const HB_UndoObject* pending = viewMan->getUndo().getPending())
        HB_STD::debugPrint("Current Undo Object: %s (in progress)", pending->getName() ? pending->getName() : "");
    else
        HB_STD::debugPrint("No current undo object in progress");
    HB_UndoObject* entry = viewMan->getUndo().getHistory();
    if (!entry) HB_STD::debugPrint("Undo list is empty");
    int count = 0;
    for (; entry; entry = entry->next(), ++count)
    {
        const char* name = entry->getName() ? entry->getName() : "";
        const char* state = entry->isApplied() ? "undoable" : "redoable";
        if (const char* target = entry->getTarget())
            HB_STD::debugPrint("[%d] %s (%s) - %s", count, name, state, target);
        else
            HB_STD::debugPrint("[%d] %s (%s)", count, name, state);
        int child = 0;
        for (HB_UndoObject* c = entry->firstChild(); c; c = c->next(), ++child)
        {
            const char* childName = c->getName() ? c->getName() : "";
            const char* childState = c->isApplied() ? "undoable" : "redoable";
            if (const char* target = c->getTarget())
                HB_STD::debugPrint("    [%d.%d] %s (%s) - %s", count, child, childName, childState, target);
            else
                HB_STD::debugPrint("    [%d.%d] %s (%s)", count, child, childName, childState);
        }
    }
    // Counts top-level entries only; children are not included.
    if (count > 0) HB_STD::debugPrint("Total undo entries: %d", count);
    HB_STD::debugPrint("====================");
}

// --- the GUI editor's menu ---

void HB_View_Button::toggleAction(View_ButtonAction* action)
{
    // The result of the removal doubles as the test for being bound: false means there was nothing
    // to remove, so the action is added. Both edit menus switch actions through here.
    if (!removeButtonAction(action)) addButtonAction(action);
}

// With popUp true this begins a new menu, titles it with the button's name and shows it at the
// end. With false it only appends to a menu the caller has already begun, and answers 1.
int32_t HB_View_Button::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 0;
    if (popUp)
    {
        // kEditMenuSource comes back as the source in handleMenuPerformed, which sends any other
        // source to the base class.
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, kTitleItem, nullptr);
    }
    // Passes false because this method begins and pops up the menu itself.
    HB_ViewControl::performEditMenu(point, false);
    separator(*viewMan, 0);
    viewMan->addNativeMenuItem(0, itemId(kItemKindCommand, kSubPushOnly), "Push Only", nullptr,
                               kCheckable | (mPushOnly ? kChecked : 0u), nullptr);
    separator(*viewMan, 0);
    const int32_t panes = viewMan->addNativeSubMenu(0, "Attach Pane", nullptr, true);
    // The button doesn't list the panes itself: it broadcasts the submenu's id with the currently
    // attached pane, and the receivers can add their entries. A submenu id of 0 or less counts as
    // failure and skips this.
    if (panes > 0) broadcastMessage(kFlagControl, kMessageAttachPane, panes, mClientPane);
    separator(*viewMan, 0);
    // The base id is 0x00010005. The handler takes the command from the record in the item's data,
    // not from the id.
    viewMan->registerCommands(0, itemId(kItemKindCommand, kSubCommand));
    separator(*viewMan, 0);
    const int32_t actions = viewMan->addNativeSubMenu(0, "Button Actions", nullptr, true);
    if (actions > 0) addActionItems(*viewMan, actions);
    separator(*viewMan, 0);
    // The ids start at sub 1, since sub 0 of the same kind means a pane.
    buildValueToStringMenu(kPortValue, "Value To String", itemId(kItemKindControl, 1));
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}

// Both edit menus build their action lists from this, so they offer the same entries. The list
// holds plain pointers to the actions the providers hand out and owns none of them.
std::vector<View_ButtonAction*> HB_View_Button::offeredActions()
{
    // every provider's actions once, depth first over the tree; a control does not list its own
    std::vector<View_ButtonAction*> listed;
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return listed;
    forEachViewControl(viewMan->getRootControl(), [&](HB_ViewControl* control) {
        View_AbstractButtonActionProvider* provider = control->getButtonActionProvider();
        // Skips providers that share this button's name as well as the button itself. A button
        // without a name compares as "", which skips providers with an empty name.
        if (!provider || control == this || provider->getProviderName() == (getName() ? getName() : "")) return;
        std::vector<View_ButtonAction*> actions;
        provider->getButtonActions(actions);
        for (View_ButtonAction* action : actions)
        {
            // Two actions are the same when their names match and their providers match, by type
            // name or by provider name as the new action asks. If providers "A" and "B" of one
            // type both offer "Next", it is listed once by type name but twice by provider name. A
            // listed action without a provider never counts as a match.
            const bool seen = std::any_of(listed.begin(), listed.end(), [&](const View_ButtonAction* other) {
                if (other->getName() != action->getName() || !other->getProvider()) return false;
                return action->usesTypeName()
                           ? other->getProvider()->getProviderTypeName() == provider->getProviderTypeName()
                           : other->getProvider()->getProviderName() == provider->getProviderName();
            });
            if (seen) continue;
            listed.push_back(action);
            action->setName(action->getName());
        }
    });
    return listed;
}

// The action's pointer travels in the item's data, and handleMenuPerformed casts it back to
// View_ButtonAction*, so exactly that pointer type must be stored here.
void HB_View_Button::addActionItems(HB_ViewMan& viewMan, int32_t submenu)
{
    for (View_ButtonAction* action : offeredActions())
        viewMan.addNativeMenuItem(submenu, itemId(kItemKindCommand, kSubAction), action->getFullName().c_str(),
                                  nullptr, isBound(action) ? kCheckable | kChecked : 0u, action);
}

// These actions change the button directly and don't pass through handleMenuPerformed, so a new
// entry has to be added in both places. They capture this, so the button must outlive the menu.
void HB_View_Button::addEditMenuItems(HB_Menu::Menu* menu)
{
    if (!menu) return;
    menu->addSeparator();
    menu->addAction("Push Only", true, [this] { mPushOnly = mPushOnly ? 0 : 1; })->setChecked(mPushOnly != 0);
    menu->addSeparator();
    addAttachPaneMenu(menu, mClientPane, [this](HB_ViewControl* chosen) {
        // Null or a control that is not a pane leaves the attached pane as it was.
        if (auto* pane = dynamic_cast<HB_View_Pane*>(chosen)) mClientPane = pane;
    });
    menu->addSeparator();
    for (const HB_EditorCommands::Record& record : HB_EditorCommands::getList())
        menu->addAction(record.name, true, [this, code = record.code] { mCommand = code; });
    menu->addSeparator();
    HB_Menu::Menu* actions = menu->addSubMenu("Button Actions", true, nullptr);
    for (View_ButtonAction* action : offeredActions())
        actions->addAction(action->getFullName(), true, [this, action] { toggleAction(action); })
            ->setChecked(isBound(action));
    menu->addSeparator();
    addValueToStringEditMenu(menu);
}

// Undoes the packing of itemId: 0x00640005 is kind 5, sub 100, which flips push-only. A dismissed
// menu or a missing item answers 1 and changes nothing.
int HB_View_Button::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item)
{
    if (!chosen || !item) return 1;
    if (source != kEditMenuSource) return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
    const auto code = static_cast<uint32_t>(item->id);
    const auto kind = static_cast<int32_t>(code & 0xFFFFu), sub = static_cast<int32_t>(code >> 16);
    if (kind == kItemKindCommand)
    {
        if (sub == kSubAction && item->data) toggleAction(static_cast<View_ButtonAction*>(item->data));
        if (sub == kSubCommand && item->data) mCommand = static_cast<const HB_EditorCommands::Record*>(item->data)->code;
        if (sub == kSubPushOnly) mPushOnly = mPushOnly ? 0 : 1;
        // Items of this kind also go on to the base class after the button has taken its part.
        return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
    }
    if (kind == kItemKindControl)
    {
        // The sub decides how the untyped data is read, so it must be tested before the cast. From
        // sub 1 on it is a converter, and null data clears the port's converter. For sub 0 it must
        // have been stored as an HB_GuiObject pointer, and anything but a pane is ignored.
        if (sub >= 1)
        {
            if (HB_ControlPort* port = getPort(kPortValue))
                port->converter = static_cast<const HB_ValueToString::Converter*>(item->data);
        }
        else if (auto* pane = dynamic_cast<HB_View_Pane*>(static_cast<HB_GuiObject*>(item->data)))
            mClientPane = pane;
        invalidate();
        return 1;
    }
    return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
}
