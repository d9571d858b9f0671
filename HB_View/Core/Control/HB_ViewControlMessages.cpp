// HB_ViewControl: the framework's messages to controls: script writing, prototypes and followers,
// repaints of changed graphics and colours, renames, module offsets, preferences, statistics, and
// the items controls add to menus that the editor builds by broadcast.
#include "Core/Control/HB_ViewControl.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Colour.h"
#include "Scripts/HB_View_ControlsRegistrar.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{

// Reacts to numbered messages that the editor sends to controls. The number decides what value and
// data mean, so each branch of dispatchFrameworkMessage casts data to its own layout, and sender
// and receiver must agree on it. Numbers without a branch there go on to addBroadcastMenuItem,
// which adds native menu items or ignores them. The bits in mEditFlags decide whether a control
// answers, is saved or is listed, and mPrototype decides whose bounds, graphics and colours it
// follows.
constexpr HB_AOMessage kMessageSelectedAnswer = 35, kMessageBeforeSave = 38, kMessageWriteControl = 40,
                       kMessageWriteProperties = 41, kMessagePrototypeBounds = 43,
                       kMessagePrototypeGraphic = 44, kMessagePrototypeColour = 45, kMessagePageItem = 48,
                       kMessageTypeItem = 50, kMessageAnyPageItem = 51, kMessageColourItem = 52,
                       kMessagePortProviders = 53, kMessageGraphicChanged = 55, kMessageColourChanged = 57,
                       kMessageRename = 68, kMessageModuleOffset = 69, kMessagePreferences = 75,
                       kMessageBoundsChanged = 76, kMessageReveal = 101, kMessageStatistics = 104,
                       kMessageColourAnswer = 109;
constexpr int32_t kItemUnchecked = 0x20000, kMessageItemChecked = 0x60000;
// These fill the low 16 bits of an item's code; colour and port items put a slot or listen port
// above them.
constexpr int32_t kCommandPage = 16, kCommandColour = 18, kCommandLinkListenPort = 24;

// Laid over the message's raw data, so the order and size of the fields must match what the sender
// fills in. The first word is not read here.
struct PrototypeMargins
{
    int32_t zero;
    float left, top, right, bottom;
};

// What the editor asks controls of one type to list: the type, the current choice, the command.
struct TypeItemRequest
{
    // Compared over at most 32 bytes, so a name that fills the array needs no terminator.
    char typeName[32];
    HB_ViewControl* current;
    int32_t command;
};

// A colour asks for its item: the menu base in word 0, the colour slot in word 2.
struct ColourItemRequest
{
    int32_t menuBase;
    // Not read here, but it keeps slot in word 2.
    int32_t unused;
    int32_t slot;
};

} // namespace

// --- framework messages ---

void HB_ViewControl::dispatchFrameworkMessage(HB_Object* sender, HB_AOMessage message, int32_t value,
                                              void* data)
{
    // every broadcast reaches every control: the prototype is known by its address, without a cast
    const bool fromPrototype = mPrototype && sender == static_cast<HB_Object*>(mPrototype);
    switch (message)
    {
    case kMessageSelectedAnswer:
        // Only selected controls reply, with the same message number and with value and data
        // unchanged, so the sender can match the answer to its question.
        if ((mEditFlags & kEditSelected) && sender)
            sender->receiveMessage(this, kMessageSelectedAnswer, value, data);
        break;
    case kMessageBeforeSave:
        // A control marked for disposal announces that it is going before the file is written, so
        // that followers can let go of it.
        if (mEditFlags & kEditDisposal) broadcastMessage(0, kMessageControlGone, 0, nullptr);
        break;
    case kMessageControlGone:
        // Followers move one step up the chain: if A follows B and B follows C, A follows C once B
        // goes. If B had no prototype, A is left without one.
        if (fromPrototype) mPrototype = mPrototype->getPrototype();
        break;
    case kMessageWriteControl:
    case kMessageWriteProperties:
        // only what the editor shows is saved, and a control about to go writes nothing
        if (data && (mEditFlags & kEditMode) && !(mEditFlags & kEditDisposal))
        {
            // The isOutputEnabled test applies to the properties alone; the control itself is
            // written without it.
            if (message == kMessageWriteControl)
                outputControl(static_cast<FILE*>(data));
            else if (isOutputEnabled())
                outputProperties(static_cast<FILE*>(data));
        }
        break;
    case kMessagePrototypeBounds:
        // A selected follower keeps its own bounds when the prototype's change. Graphics and
        // colours below have no such exception.
        if (fromPrototype && !(mEditFlags & kEditSelected) && data)
        {
            const auto* m = static_cast<const PrototypeMargins*>(data);
            setBounds(false, m->left, m->top, m->right, m->bottom);
        }
        break;
    case kMessagePrototypeGraphic:
        if (fromPrototype) setGraphic(static_cast<HB_Graphic*>(data), value);
        break;
    case kMessagePrototypeColour:
        if (fromPrototype) setColour(static_cast<HB_Colour*>(data), value);
        break;
    case kMessageGraphicChanged:
        // Compares addresses only. The null test keeps an empty slot from matching a message whose
        // data is null.
        for (HB_Graphic* g : mGraphics)
            if (g && g == data) invalidate();
        break;
    case kMessageColourChanged:
        for (HB_Colour* c : mColours)
            if (c && c == data) invalidate();
        break;
    case kMessageRename:
        renamed(data);
        break;
    case kMessageModuleOffset:
        // value is the base parameter id, and data points to the new offset.
        if (data) moduleOffsetChanged(value, *static_cast<const int32_t*>(data));
        break;
    case kMessageBoundsChanged:
        boundsChanged();
        break;
    case kMessageReveal:
        // A hidden control passes the request to its parent with itself as sender, so it climbs
        // until it meets a control that is visible or has no parent.
        if (!isVisible(true) && getParent()) getParent()->receiveMessage(this, kMessageReveal, 0, nullptr);
        break;
    case kMessageColourAnswer:
        // Unlike the prototype's colour message, this one is accepted from any sender.
        setColour(static_cast<HB_Colour*>(data), value);
        break;
    case kMessagePreferences:
        reapplyPreferences();
        break;
    case kMessageStatistics:
        // Adds to the caller's counter instead of setting it, so one broadcast gives the sum over
        // the controls it reaches. The caller must start it at a known value.
        if (data) *static_cast<int32_t*>(data) += classStatistic();
        break;
    default:
        addBroadcastMenuItem(sender, message, value, data);
        break;
    }
}

// Accepts the message only if it is about this control's own name buffer, compared by address, and
// the editor has this control down for renaming. The buffer already holds the new text, so the
// work left is to keep it or put the old name back.
void HB_ViewControl::renamed(void* nameBuffer)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!(mEditFlags & kEditMode) || !viewMan || viewMan->getEditState().getRenameControl() != this ||
        nameBuffer != getName())
        return;
    viewMan->getEditState().forgetRename();
    // Copied, because the placeholder set below replaces the name that getName returns.
    const std::string wanted = getName();
    const std::string old = viewMan->getEditState().getRenameOldName();
    if (wanted == old) return;
    // Names need at least three characters: "ab" is put back to the old name, while "abc" goes on
    // to the duplicate search.
    if (wanted.size() <= 2)
        setName(old);
    else
    {
        setName("###"); // this control must not find itself
        HB_ViewControl* root = viewMan->getRootControl();
        // Without a root control there is nothing to search, and the name is accepted.
        if (root && HB_GuiObject::findByName(root, wanted.c_str()))
        {
            std::printf("A Control called %s already exists!\n", wanted.c_str());
            setName(old);
        }
        else
            setName(wanted);
    }
    invalidate();
}

// Moves ports to the same parameter of another module instance. With base id 10 and stored offset
// 100, a port on parameter 110 matches; a new offset of 200 connects it to 210.
void HB_ViewControl::moduleOffsetChanged(int32_t baseId, int32_t offset)
{
    HB_View_Interface* viewInterface = bridge();
    if (!viewInterface) return;
    for (int i = 0; i < getNumPorts(); ++i)
    {
        Port& port = mPorts[static_cast<size_t>(i)];
        // Ports already at the new offset are skipped, so a repeated message does not connect them
        // again.
        if (!port.parameter || port.moduleOffset == offset) continue;
        if (port.parameter->paramNumber - port.moduleOffset != baseId) continue;
        // Must be stored along with the new parameter, since the next message subtracts it to
        // recover the base id.
        port.moduleOffset = offset;
        viewInterface->connect(&port, baseId + offset, true);
        port.parameter = viewInterface->getParamInfo(baseId + offset, false);
        // Fetches the value at the new id, because the control still shows the one from the old
        // parameter. A null result leaves the shown value as it is.
        if (const void* current = viewInterface->getParameterValue(baseId + offset))
            setParameterValue(i, current);
    }
}

// --- preferences and statistics ---

void HB_ViewControl::reapplyPreferences()
{
    HB_ViewMan* viewMan = getViewMan();
    // A handler runs only if its preference has a value; otherwise the control keeps its present
    // setting.
    for (const HB_PreferenceHandlerRecord& record : collectPreferenceHandlers())
        if (const char* value = viewMan ? viewMan->getPreference(record.section, record.name,
                                                                 static_cast<int32_t>(record.kind))
                                        : nullptr)
            callPreferenceHandler(record.name, value);
    // Runs once after the handlers, even when none was called or there is no view manager.
    preferencesApplied();
}

// Gives the instance size registered for the control's type, and 0 when the manager, registry,
// name or type entry is missing, so such controls do not change the sum.
int32_t HB_ViewControl::classStatistic()
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_ControlsRegistrar* registry = viewMan ? viewMan->getRegistry() : nullptr;
    const char* typeName = getTypeName(); // empty for controls made in code: nothing to look up
    const HB_ControlTypeInfo* type =
        registry && typeName && typeName[0] ? registry->findControlTypeInfo(typeName) : nullptr;
    return type ? static_cast<int32_t>(type->instanceSize) : 0;
}

// --- items of menus the editor builds by broadcast ---

// value: the menu to add to, or (message 53) the listener's listen port.
void HB_ViewControl::addBroadcastMenuItem(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    const bool disposed = (mEditFlags & kEditDisposal) != 0;
    // Passes the payload with the item so that the choice can be traced back to a control without
    // searching by name.
    auto add = [&](int32_t toMenu, int32_t command, const char* title, bool checked, void* payload)
    { viewMan->addNativeMenuItem(toMenu, command, title, nullptr, checked ? kMessageItemChecked : 0, payload); };
    switch (message)
    {
    case kMessagePageItem:
    case kMessageAnyPageItem:
        // The first message wants containers with at least two pages, the second takes any number.
        // The checkmark goes to the container that data points to.
        if (!disposed && isPageContainer() && (message == kMessageAnyPageItem || getNumPages() >= 2))
            add(value, kCommandPage, getName(), data == this, this);
        break;
    case kMessageTypeItem:
        if (const auto* request = static_cast<const TypeItemRequest*>(data);
            request && !disposed && std::strncmp(getTypeName(), request->typeName, sizeof request->typeName) == 0)
            add(value, request->command, getName(), request->current == this, this);
        break;
    case kMessageColourItem:
        // The sender may be any object, so the cast picks out colours; the menu comes from the
        // request, not from value.
        if (auto* colour = dynamic_cast<HB_Colour*>(sender); colour && data)
        {
            const auto* request = static_cast<const ColourItemRequest*>(data);
            addColourItem(colour, request->menuBase, request->slot);
        }
        break;
    case kMessagePortProviders:
        if (auto* listener = dynamic_cast<HB_ViewControl*>(sender);
            listener && data && !disposed && getName()[0] == '_')
            offerPortsTo(listener, value, *static_cast<const int32_t*>(data));
        break;
    default:
        break;
    }
}

void HB_ViewControl::addColourItem(HB_Colour* colour, int32_t menuBase, int32_t slot)
{
    const bool saved = colour->isOutputEnabled();
    // Sorts colours into three neighbouring menus. With menuBase 5, a colour that is not saved
    // goes to 6, a saved one whose name begins with "default" to 7, and other saved ones to 5.
    const int32_t menu = !saved                                               ? menuBase + 1
                         : std::strncmp(colour->getName(), "default", 7) == 0 ? menuBase + 2
                                                                              : menuBase;
    // The slot is checked against the range before getColour is called; a slot outside it leaves
    // the item unchecked.
    const bool current = slot >= 0 && slot < getNumColourSlots() && getColour(slot) == colour;
    // Slot 2 gives 2 * 65536 + 18 = 131090. A slot of -1 still leaves 18 in the low 16 bits.
    getViewMan()->addNativeMenuItem(menu, slot * 65536 + kCommandColour, colour->getName(), nullptr,
                                    current ? kMessageItemChecked : kItemUnchecked, colour);
}

// Lists this control's ports whose kinds suit the listener's listen port, under a submenu of its name.
void HB_ViewControl::offerPortsTo(HB_ViewControl* listener, int32_t listenPort, int32_t menu)
{
    HB_STD::debugPrint("potential PortProvider: %s", getName());
    const HB_PortDescriptor* wanted = listener->getListenPortDescriptor(listenPort);
    if (!wanted || !wanted->kinds) return;
    // The submenu is made at the first match, so a control with no suitable port leaves no empty
    // submenu behind.
    int32_t subMenu = -1;
    for (int i = 0; i < getNumPorts(); ++i)
    {
        HB_STD::debugPrint("testing for Port %d", i);
        const HB_PortDescriptor* own = mPorts[static_cast<size_t>(i)].descriptor;
        bool match = false;
        // One shared kind is enough: wanted kinds 1 and 4 against own kinds 4 and 7 match at l =
        // 1, k = 0, and both loops stop. A port without a descriptor or kinds never matches.
        for (int32_t l = 0; l < wanted->numKinds && own && own->kinds && !match; ++l)
            for (int32_t k = 0; k < own->numKinds && !match; ++k)
            {
                HB_STD::debugPrint("testing for ListenerParamType %d, being %d", l, wanted->kinds[l]);
                HB_STD::debugPrint("testing for ProviderParamType %d which is %d", k, own->kinds[k]);
                match = wanted->kinds[l] == own->kinds[k];
                if (!match) HB_STD::debugPrint("fail");
            }
        if (!match) continue;
        HB_STD::debugPrint("found...");
        if (subMenu < 0) subMenu = getViewMan()->addNativeSubMenu(menu, getName(), nullptr, false);
        if (subMenu < 0) return; // the table is full
        // The payload is the address of the port inside mPorts, so the ports must stay in place
        // until the choice is handled. Listen port 3 gives the code 3 * 65536 + 24 = 196632.
        getViewMan()->addNativeMenuItem(subMenu, listenPort * 65536 + kCommandLinkListenPort, own->name, nullptr, 0,
                                        &mPorts[static_cast<size_t>(i)]);
    }
}
