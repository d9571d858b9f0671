// The multi XY pad's context menu: enable items for the handles, then the items an engine module
// describes in a complex parameter as an array of command records; a chosen item writes its whole
// command word into the pad's "Command" parameter. The description comes from outside: close
// counts deeper than the open submenus stay at the top menu, and a name filling its 28 bytes is
// read no further than the record.

#include "Controls/Generic/XY/HB_View_MultiXY.h"

#include "Core/Objects/HB_CommandRecord.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// The result owns its characters, so an item built from it no longer depends on the record array.
// A name without a terminating zero comes back at its full field length.
std::string recordName(const HB_Commands::CommandRecord& record)
{
    return std::string(record.name, strnlen(record.name, sizeof record.name));
}

} // namespace

// The items capture the control, so the menu must not outlive it. Check marks are taken once,
// while the menu is being built.
void HB_View_MultiXY::addEnableItems(HB_Menu::Menu& menu)
{
    if (!mAllowDisable) return;
    for (int i = 0; i < kHandles; ++i)
    {
        // A handle whose state port yields no value gets no item either. Numbering still follows
        // the handle: with only handle 1 absent, Enable XY3 comes right after Enable XY1.
        if (getHandleState(i) == kStateAbsent || !valueOf(statePort(i))) continue;
        const bool checked = getHandleState(i) != kStateDisabled;
        menu.addAction("Enable XY" + std::to_string(i + 1),
                       [this, i, checked]
                       {
                           // The lambda runs later than the test above, and the port may have lost
                           // its parameter by then.
                           if (!getParamInfo(statePort(i))) return;
                           // Writes the opposite of the check mark shown, not of the state at the
                           // moment of the choice.
                           const float v = checked ? 0.f : 1.f;
                           setAndSendParameterValue(statePort(i), &v);
                       })
            ->setChecked(checked);
    }
}

bool HB_View_MultiXY::createAndExecContextMenu(const vecT<float>* p, unsigned int /*flags*/)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return false;
    HB_Menu::Menu menu(viewMan, 0);
    addEnableItems(menu);
    addMenuItemsFromPort(&menu, kPortContextMenu, kPortCommand);
    return viewMan->showMenuAt(*p, 0, menu) != 0;
}

void HB_View_MultiXY::addMenuItemsFromPort(HB_Menu::Menu* menu, int descriptionPort, int commandPort)
{
    const HB_parameter* description = getParamInfo(descriptionPort);
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    if (!description || (description->type & 0xFFu) != k_complex || !bridge) return;
    const void* data = bridge->getParameterValue(description->paramNumber);
    // For a complex parameter maxValue is its size in bytes. The integer division drops a trailing
    // partial record, so the loop over the records stays inside the data.
    const int count = static_cast<int>(description->maxValue) / static_cast<int>(sizeof(HB_Commands::CommandRecord));
    if (!data || count <= 0) return;
    addMenusFromNamedCommands(menu, static_cast<const HB_Commands::CommandRecord*>(data), count,
                              [this, commandPort](HB_Commands::Command command, const char* name)
                              { callCommand(commandPort, command, name); });
}

void HB_View_MultiXY::addMenusFromNamedCommands(HB_Menu::Menu* menu, const HB_Commands::CommandRecord* records,
                                                int count, const CommandCallback& callback)
{
    HB_Menu::Menu* current = menu;
    std::vector<HB_Menu::Menu*> open;
    for (int r = 0; r < count; ++r)
    {
        const HB_Commands::Command command = records[r].command;
        // The end mark is optional: without it the loop stops at count.
        if (command.isTableEnd()) return;
        const std::string name = recordName(records[r]);
        if (command.isSeparator())
            current->addSeparator();
        else if (command.opensSubMenu())
        {
            // The parent is kept on the stack so that closing the submenu can return to it.
            open.push_back(current);
            current = current->addSubMenu(name, command.isLiteral(), nullptr);
        }
        else
            current->addAction(name, command.isLiteral(), [callback, command, name] { callback(command, name.c_str()); });
        // Levels close after the record's own entry is added, so the last item of a submenu can
        // carry the close count. The records "open A", "b", "c, closing 1", "d" give a submenu A
        // with b and c, then d beside A.
        for (int c = command.closeLevels(); c > 0 && !open.empty(); --c)
        {
            current = open.back();
            open.pop_back();
        }
    }
}

void HB_View_MultiXY::callCommand(int port, HB_Commands::Command command, const std::string& text)
{
    // Used in the messages only; the word is sent unsplit. 0x00050012 gives id 18 and value 5, and
    // bits 8 to 15 show up in neither.
    const unsigned id = command.word & 0xFFu, value = command.word >> 16;
    const HB_parameter* p = getParamInfo(port);
    if (!p)
        return HB_STD::debugPrintFmt("ERROR:[callCommand] Control '{}' called for Command {}:{}:'{}', but port not set.",
                                     getName(), id, value, text);
    if ((p->type & 0xFFu) != k_complex)
        return HB_STD::debugPrintFmt(
            "ERROR:[callCommand] Control '{}' called for Command {}:{}:'{}', but connected parameter is not complex.",
            getName(), id, value, text);
    const int size = static_cast<int>(p->maxValue);
    // The setter gets an address without a length, so a parameter of another size must be refused
    // here.
    if (size != static_cast<int>(sizeof command.word))
        return HB_STD::debugPrintFmt(
            "ERROR:[callCommand] Control '{}' called for Command {}:{}:'{}', size of complex parameter is {}, expected {}.",
            getName(), id, value, text, size, sizeof command.word);
    setAndSendParameterValue(port, &command.word);
}
