/*
 * Connects a control's ports to parameters, carries values both ways and links controls into the
 * timer and display chains. An incoming value is stored in its port, sent to listening controls
 * and handed to the port's tasks; an outgoing one is shaped by quantiseValue, sent through the
 * view interface and shown in the info field. A port's notify count and task list decide whether
 * it is watched, and changes of that state are reported through timerRestChanged. setup must run
 * before ports are used, because it creates them.
 */
#include "Core/Control/HB_ViewControl.h"

#include "Core/Objects/HB_KindCast.h"
#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Colour.h"
#include "Model/HB_ValueToString.h"
#include "ViewMan/Core/HB_LayerList.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Core/HB_ViewManInfoRecords.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr uint32_t kTypeMask = 0xFF;

// These are the types whose value a port stores as one float. k_meter is not among them: getValue
// reads a meter afresh on each call.
bool isNumericType(uint32_t type)
{
    return type == k_int || type == k_float || type == k_continuous || type == k_target;
}

// Halves away from zero, to the hundredth.
float roundToHundredth(float value)
{
    const float magnitude = std::round(std::fabs(value) * 100.f) * 0.01f;
    return std::copysign(magnitude, value);
}

} // namespace

HB_ViewControl::HB_ViewControl(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_GuiObject(viewMan)
{
    setFlag(kFlagControl, true);
    stopTyping();
    if (bounds) mBounds = *bounds;
    setNumberedName("Control");
    mHandlers.reserve(4);
}

HB_ViewControl::~HB_ViewControl()
{
    // Ports are disconnected first, while the view manager and its interface can still be reached,
    // so that the interface is told about each one.
    for (int i = 0; i < getNumPorts(); ++i)
        if (mPorts[static_cast<size_t>(i)].parameter) connectParameterPort(i, nullptr);
    unregisterOwnPreferences(false); // the preferences outlive the control
    HB_ViewMan* viewMan = getViewMan();
    if (viewMan)
    {
        viewMan->forgetPortsOf(this);
        viewMan->getLayers().removeLayeredControl(this);
        viewMan->getAnimationManager().forget(this); // animations must not outlive their control
    }
    const bool disposed = (mEditFlags & kEditDisposal) != 0;
    mEditFlags &= kEditDisposal;
    if (disposed && viewMan && isTimerActive())
    {
        // The flag is cleared before the chain is rebuilt, because collectTimerChain picks
        // controls by it and would otherwise link this dying control in again. The display flag
        // below follows the same order.
        setFlag(kFlagTimer, false);
        HB_STD::debugPrint("%s ViewMan->updateTimerChain();\n", getName());
        viewMan->updateTimerChain();
    }
    if (disposed && viewMan && (getFlags() & kFlagDisplay))
    {
        setFlag(kFlagDisplay, false);
        HB_STD::debugPrint("%s ViewMan->updateDisplayChain();\n", getName());
        viewMan->updateDisplayChain();
    }
    // while the whole tree goes, the farewell would reach every control still left, for every control
    if (!isTreeGoing()) broadcastMessage(0, kMessageControlGone, 0, nullptr);
    // Comes last, after the steps above that still use the manager on behalf of this control.
    if (viewMan) viewMan->controlGone(this);
}

HB_ViewControl* HB_ViewControl::controlOf(HB_Tree* node)
{
    // walks over the whole tree cast every node, nearly all of them controls, and a cast that succeeds
    // still runs through the control's deep class hierarchy: a control is reached by its one path
    // from the tree node once its type is known to be one
    return node && isOfKind<HB_ViewControl>(*node) ? static_cast<HB_ViewControl*>(node) : nullptr;
}

bool HB_ViewControl::isTreeGoing() const
{
    const HB_ViewMan* viewMan = getViewMan();
    return viewMan && viewMan->isDeletingControlTree();
}

// Sizes the colour, graphic, port and listen port tables. The name and descriptor arrays are kept
// as pointers, not copied, so they must outlive the control. Counts are limited to 255 for ports,
// listen ports and graphics, and a null array gives an empty table, except for colours, whose
// slots then stay null.
void HB_ViewControl::setup(uint32_t flags, int numPorts, const HB_PortDescriptor* ports, unsigned numListenPorts,
                           const HB_PortDescriptor* listenPorts, int numColours, const HB_Name32* colourNames,
                           unsigned numGraphics, const HB_Name32* graphicNames, bool timer)
{
    mColourNames = colourNames;
    mGraphicNames = graphicNames;
    mGraphics.assign(graphicNames ? std::min(numGraphics, 255u) : 0u, nullptr);
    mClassFlags |= flags | (timer ? kFlagTimer : 0u);
    mColours.assign(static_cast<size_t>(std::max(numColours, 0)), nullptr);
    // "default" and the slot's name, put together by hand: every slot of every control made takes
    // its default colour, and a formatted print cost as much as the look-up
    char name[64] = "default";
    // Seven characters, without the terminator; a slot named "Border" is looked up as
    // "defaultBorder".
    constexpr size_t kPrefix = sizeof "default" - 1;
    for (size_t i = 0; i < mColours.size() && colourNames && getViewMan(); ++i)
    {
        // Bounded by the field size, so a name that fills its field without a terminator is read
        // correctly.
        const size_t length = strnlen(colourNames[i], sizeof colourNames[i]);
        std::memcpy(name + kPrefix, colourNames[i], length);
        name[kPrefix + length] = 0;
        mColours[i] = getViewMan()->getColour(name);
    }
    numPorts = std::clamp(numPorts, 0, 255);
    // Replaces all ports. Their addresses are given to the interface and to callers of getPort, so
    // this must not happen while any are in use.
    mPorts.assign(static_cast<size_t>(ports ? numPorts : 0), Port{});
    for (size_t i = 0; i < mPorts.size(); ++i)
    {
        mPorts[i].descriptor = &ports[i];
        mPorts[i].owner = this;
    }
    mListenPortDescriptors = listenPorts;
    mListenLinks.assign(listenPorts ? std::min(numListenPorts, 255u) : 0u, nullptr);
}

// Null without a view manager, so callers check the result before using it.
HB_View_Interface* HB_ViewControl::bridge() const
{
    return getViewMan() ? getViewMan()->getViewInterface() : nullptr;
}

// Used by the value getters, where a bad index is logged with a backtrace. isConnected and getPort
// reject the same index silently.
bool HB_ViewControl::checkPortIndex(int i, const char* operation) const
{
    if (i >= 0 && i < getNumPorts()) return true;
    HB_STD::debugPrint("HB_ViewControl::%s( %d ) exceeds port in %s", operation, i, getName());
    HB_STD::printBacktrace();
    return false;
}

bool HB_ViewControl::isConnected(int i) const
{
    return i >= 0 && i < getNumPorts() && mPorts[static_cast<size_t>(i)].parameter;
}

bool HB_ViewControl::isNumeric(int i) const
{
    // Only the low byte names the type here: 0x0103 would compare as 0x03.
    return isConnected(i) && isNumericType(mPorts[static_cast<size_t>(i)].parameter->type & kTypeMask);
}

const HB_PortDescriptor* HB_ViewControl::getPortDescriptor(int i) const
{
    return i >= 0 && i < getNumPorts() ? mPorts[static_cast<size_t>(i)].descriptor : nullptr;
}

HB_ControlPort* HB_ViewControl::findPort(const char* name)
{
    for (Port& port : mPorts)
        if (name && std::strncmp(port.descriptor->name, name, sizeof port.descriptor->name) == 0) return &port;
    return nullptr;
}

HB_ControlPort* HB_ViewControl::getPort(int i)
{
    return i >= 0 && i < getNumPorts() ? &mPorts[static_cast<size_t>(i)] : nullptr;
}

// Connects port i, or disconnects it when parameter is null. False means that the index is bad,
// the port does not accept the type or the interface refused; in these cases the port keeps the
// parameter it had.
bool HB_ViewControl::connectParameterPort(int i, const HB_parameter* parameter)
{
    Port* port = getPort(i);
    if (!port) return false;
    wakeTimer(); // the words it slept on may be another parameter's now
    HB_View_Interface* viewInterface = bridge();
    if (!parameter)
    {
        if (viewInterface) viewInterface->connect(port, -1, false);
        port->parameter = nullptr;
        return true;
    }
    // A port without a list of kinds accepts nothing: the range is empty, so the search below
    // fails. The whole type word is compared, not just its low byte.
    const int32_t* kinds = port->descriptor->kinds;
    const int32_t numKinds = kinds ? std::max(port->descriptor->numKinds, 0) : 0;
    if (std::find(kinds, kinds + numKinds, static_cast<int32_t>(parameter->type)) == kinds + numKinds)
    {
        std::printf("trying to connect wrong parameter type! %s %d %s\n", getName(), i, parameter->longName);
        return false;
    }
    port->owner = this;
    // A meter is not connected through the interface; getValue fetches its value on demand.
    if (parameter->type == k_meter)
        port->parameter = parameter;
    else
    {
        if (!viewInterface || !viewInterface->connect(port, parameter->paramNumber, true))
        {
            HB_STD::debugPrint("Error: HB_ViewControl::connectParameterPort failed to connect the parameter, will "
                               "simply return. param: %s",
                               parameter->longName);
            return false;
        }
        // Must be set before the current value is taken over, because takePortValue stores a
        // number only when the port has a numeric parameter.
        port->parameter = parameter;
        if (parameter->type != static_cast<uint32_t>(kKindComplexSpecial))
            if (const void* current = viewInterface->getParameterValue(parameter->paramNumber))
                setParameterValue(i, current);
    }
    // The label follows the connected port with the lowest index: with port 0 connected,
    // connecting port 1 leaves the label alone, while connecting port 0 later changes it.
    const bool firstConnected =
        std::none_of(mPorts.begin(), mPorts.begin() + i, [](const Port& p) { return p.parameter != nullptr; });
    if (firstConnected) setLabelText(parameter->longName);
    return true;
}

// Moves connected ports to the parameters of the same short name in another module, for this
// control and those below it. Ports without a counterpart stay as they are. withSiblings is false
// for the top control, so its neighbours are left out, and true in the recursion, so that a child
// also reaches its siblings.
void HB_ViewControl::reassignPorts(int moduleIndex, bool withSiblings)
{
    HB_View_Interface* viewInterface = bridge();
    const HB_ModuleInfo* module = viewInterface ? viewInterface->getModuleInfo(moduleIndex) : nullptr;
    for (int i = 0; module && i < getNumPorts(); ++i)
    {
        const HB_parameter* current = mPorts[static_cast<size_t>(i)].parameter;
        if (!current) continue;
        const HB_parameter* found = viewInterface->findParameter(module->key, current->shortName);
        if (!found) continue;
        std::printf("%s port %d reassigned to %s:%s\n", getName(), i, module->key, found->longName);
        connectParameterPort(i, nullptr);
        connectParameterPort(i, found);
    }
    if (auto* child = dynamic_cast<HB_ViewControl*>(getFirstChild())) child->reassignPorts(moduleIndex, true);
    if (!withSiblings) return;
    if (auto* next = dynamic_cast<HB_ViewControl*>(getNextSibling())) next->reassignPorts(moduleIndex, true);
}

// Counts the listeners on a port, never going below zero. The timer's rest state is reported only
// when the port starts or stops being watched, so a second listener causes no report.
void HB_ViewControl::changePortNotifyCount(int i, bool add)
{
    Port* port = getPort(i);
    if (!port) return;
    const bool watched = isPortWatched(*port);
    if (add)
        ++port->notifyCount;
    else if (port->notifyCount > 0)
        --port->notifyCount;
    if (isPortWatched(*port) != watched) timerRestChanged();
}

const void* HB_ViewControl::getPortParameterValue(int i)
{
    HB_View_Interface* viewInterface = bridge();
    if (!isConnected(i) || !viewInterface) return nullptr;
    // The pointer comes straight from the interface and is read there and then by getValue, not
    // kept.
    return viewInterface->getParameterValue(mPorts[static_cast<size_t>(i)].parameter->paramNumber);
}

float* HB_ViewControl::getPortValuePointer(int i)
{
    return isNumeric(i) ? &mPorts[static_cast<size_t>(i)].value : nullptr;
}

void HB_ViewControl::setParameterValue(int i, const void* value)
{
    if (!getPort(i)) return;
    takePortValue(i, value);
    invalidate();
}

// Does the work of setParameterValue without the redraw. A null value stores nothing but still
// notifies listeners and queues the tasks. Listeners are told at once, while tasks are handed to
// the view manager.
void HB_ViewControl::takePortValue(int i, const void* value)
{
    Port* port = getPort(i);
    if (!port) return;
    if (isNumeric(i) && value) port->value = *static_cast<const float*>(value);
    wakeTimer(); // a value given to it: its timer follows from there
    if (port->notifyCount > 0) broadcastMessage(kFlagControl, kMessagePortValue, i, const_cast<void*>(value));
    if (!port->execs.empty() && getViewMan()) getViewMan()->addParameterPortExec(port);
}

// Stores the raw value, then sends and stores the adjusted one, so the port ends up with what was
// sent. For an integer parameter from 0 to 10 with skew 0.5, a value of 3.4 is sent and kept as 3.
// An unconnected port keeps the raw value and sends nothing.
void HB_ViewControl::setAndSendParameterValue(int i, const void* value)
{
    setParameterValue(i, value);
    if (!isConnected(i) || !value) return;
    // A complex value is a data block, so it must not be read as a float and goes out unchanged.
    if ((mPorts[static_cast<size_t>(i)].parameter->type & kTypeMask) == k_complex)
    {
        sendParameterValue(i, value);
        setParameterValue(i, value);
        return;
    }
    const float q = quantiseValue(i, 0, *static_cast<const float*>(value));
    sendParameterValue(i, &q);
    setParameterValue(i, &q);
}

// Sends and shows the value but does not store it in the port; setAndSendParameterValue does both.
void HB_ViewControl::sendParameterValue(int i, const void* value)
{
    HB_View_Interface* viewInterface = bridge();
    if (!isConnected(i) || !viewInterface) return;
    viewInterface->view_setParameter(mPorts[static_cast<size_t>(i)].parameter->paramNumber, value);
    showParameterValue(i, value);
}

// Writes the value as text into info record 0. The value is read as a float unless the port has a
// converter, which receives the pointer itself.
void HB_ViewControl::showParameterValue(int i, const void* value)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* viewInterface = bridge();
    if (!isConnected(i) || !viewMan || !viewInterface || !value) return;
    if (viewMan->getInfoRecords().isValueDisplaySuppressed()) return;
    const Port& port = mPorts[static_cast<size_t>(i)];
    const HB_parameter* p = port.parameter;
    // Bit 0 of the mouse modifiers asks for the alternative form of the text.
    const int32_t alternative = static_cast<int32_t>(getMouseModifiers() & 1u);
    // a data block or a hidden value has no text to show: it leaves alone what the field shows (a
    // curve editor syncing its guides would otherwise wipe the hovered knob's value)
    if (!port.converter && ((p->type & kTypeMask) == k_complex || (p->flags & kParamFlagHidden))) return;
    std::string text;
    if (port.converter)
    {
        HB_ValueToString::ParameterLookup lookup;
        text = port.converter->convertParameter(lookup, p, value, static_cast<uint32_t>(alternative)).toString();
    }
    else
        text = viewInterface
                   ->getValueStringForValue(p->paramNumber, HB_ParamValue::fromFloat(*static_cast<const float*>(value)),
                                            alternative)
                   .toString();
    HB_InfoDisplayRecord* record = viewMan->getInfoDisplayRecord(0);
    if (!record) return;
    const HB_ModuleInfo* module = viewInterface->getModuleInfo(p->moduleNumber);
    record->setOwner(module ? module->longName : ""); // the info field shows the module's long name
    record->setTitle(p->longName);
    record->setValueText(text.c_str());
    const int mode = viewMan->getConvertUnitsMode();
    // A count above zero guarantees that min_element has something to return; on an empty range it
    // would give the end pointer, which must not be read.
    if (mode != 0 && p->numAltUnits > 0)
    {
        const int32_t* units = p->altUnits;
        // The smallest unit number wins, and the count is capped at the size of the array.
        const int32_t unit = *std::min_element(units, units + std::min(p->numAltUnits, HB_parameter::kMaxAltUnits));
        const std::string converted =
            viewInterface
                ->getConvertedValueStringForValue(p->paramNumber,
                                                  HB_ParamValue::fromFloat(*static_cast<const float*>(value)), unit,
                                                  alternative)
                .toString();
        // Mode 1 shows the converted text beside the normal one. Other non-zero modes replace the
        // normal text, unless the conversion came back empty.
        if (mode == 1)
            record->setSecondText(converted.c_str());
        else if (!converted.empty())
            record->setValueText(converted.c_str());
    }
    viewMan->commitInfoDisplayRecord(0, 1);
}

// Maps v into 0 to 1, bends it by the parameter's skew, maps it back and rounds it. Direction 0
// applies the curve; any other direction uses 1 - |skew|, which undoes it. With skew 0.25 over 0
// to 1, 0.5 becomes 0.25, and the other direction brings 0.25 back to 0.5. Values outside the
// range are clamped to its ends.
float HB_ViewControl::quantiseValue(int i, int direction, float v)
{
    if (!isConnected(i)) return v;
    const HB_parameter* p = mPorts[static_cast<size_t>(i)].parameter;
    const float s = std::fabs(p->skew);
    const float q = direction == 0 ? s : 1.f - s;
    const float range = p->maxValue - p->minValue;
    // An empty range would divide by zero; it yields minValue below.
    const float t = range == 0.f ? 0.f : std::clamp((v - p->minValue) / range, 0.f, 1.f);
    const auto curve = [q](float x)
    {
        // With q at 0.5 the curve is a straight line. The denominator is zero when q is 0 and x is
        // 1, or q is 1 and x is 0; x is then returned as it is.
        const float denominator = q * x + (1.f - q) * (1.f - x);
        return denominator == 0.f ? x : q * x / denominator;
    };
    float y = curve(t);
    // A negative skew bends both halves away from the centre symmetrically. With skew -0.25, 0.75
    // becomes 0.5 + 0.5 * 0.25 = 0.625 and 0.25 becomes 0.375, while 0.5 stays put.
    if (p->skew < 0.f) y = t > 0.5f ? 0.5f + 0.5f * curve(2.f * t - 1.f) : 0.5f - 0.5f * curve(1.f - 2.f * t);
    float out = range == 0.f ? p->minValue : p->minValue + range * y;
    const uint32_t type = p->type & kTypeMask;
    // Whole-number types round halves upwards, so 2.5 gives 3 and -2.5 gives -2.
    if (type == k_int || type == k_target) out = std::floor(out + 0.5f);
    return roundToHundredth(out);
}

float HB_ViewControl::getValue(int i)
{
    if (!checkPortIndex(i, "getValue")) return 0.f;
    Port& port = mPorts[static_cast<size_t>(i)];
    // A meter's stored value is refreshed on each read; if the interface has none, the last one
    // read is returned.
    if (port.parameter && port.parameter->type == k_meter)
        if (const void* current = getPortParameterValue(i)) port.value = *static_cast<const float*>(current);
    return port.value;
}

float HB_ViewControl::getMinValue(int i)
{
    if (!checkPortIndex(i, "getMinValue")) return 0.f;
    const HB_parameter* p = mPorts[static_cast<size_t>(i)].parameter;
    return p ? p->minValue : 0.f;
}

float HB_ViewControl::getMaxValue(int i)
{
    if (!checkPortIndex(i, "getMaxValue")) return 0.f;
    const HB_parameter* p = mPorts[static_cast<size_t>(i)].parameter;
    // Together with getMinValue this gives an unconnected port the range 0 to 1.
    return p ? p->maxValue : 1.f;
}

const HB_parameter* HB_ViewControl::getParamInfo(int i)
{
    if (!checkPortIndex(i, "getParamInfo")) return nullptr;
    return mPorts[static_cast<size_t>(i)].parameter;
}

void HB_ViewControl::addPortExec(Port& port, HB_Exec::Task task)
{
    port.execs.push_back(std::move(task));
    // True only when this first task makes the port watched; with listeners or earlier tasks it
    // already was.
    if (port.execs.size() == 1 && port.notifyCount == 0 && port.owner) port.owner->timerRestChanged();
}

// Removes the first task with the key. An unknown key changes nothing and reports nothing.
void HB_ViewControl::removePortExec(Port& port, uint64_t key)
{
    const auto found = std::find_if(port.execs.begin(), port.execs.end(), [key](const auto& t) { return t.key == key; });
    if (found == port.execs.end()) return;
    port.execs.erase(found);
    if (!isPortWatched(port) && port.owner) port.owner->timerRestChanged();
}

// The range excludes end and is cut to the existing ports: first -2 and end 3 test ports 0 to 2.
bool HB_ViewControl::anyPortWatched(int first, int end) const
{
    for (int i = std::max(first, 0); i < end && i < static_cast<int>(mPorts.size()); ++i)
        if (isPortWatched(mPorts[static_cast<size_t>(i)])) return true;
    return false;
}

// The result points into the port's task list, so adding or removing a task can make it invalid.
HB_Exec::Task* HB_ViewControl::findPortExec(Port& port, uint64_t key)
{
    const auto found = std::find_if(port.execs.begin(), port.execs.end(), [key](const auto& t) { return t.key == key; });
    return found == port.execs.end() ? nullptr : &*found;
}

const HB_PortDescriptor* HB_ViewControl::getListenPortDescriptor(int i) const
{
    return i >= 0 && static_cast<size_t>(i) < mListenLinks.size() ? &mListenPortDescriptors[i] : nullptr;
}

// Returns -1 for a null or unknown name. The comparison stops at the field size, as in findPort.
int HB_ViewControl::findListenPort(const char* name) const
{
    for (size_t i = 0; name && i < mListenLinks.size(); ++i)
        if (std::strncmp(mListenPortDescriptors[i].name, name, sizeof mListenPortDescriptors[i].name) == 0)
            return static_cast<int>(i);
    return -1;
}

// Replaces the link of a listen port and keeps the providers' notify counts in step. The old
// provider's count falls before the new one's rises, so each linked slot accounts for one. A null
// link only releases the old one. The link is borrowed: nothing here deletes it.
void HB_ViewControl::setListenPortLink(int i, ListenLink* link)
{
    if (i < 0 || static_cast<size_t>(i) >= mListenLinks.size()) return;
    ListenLink*& slot = mListenLinks[static_cast<size_t>(i)];
    if (slot && slot->provider) slot->provider->changePortNotifyCount(slot->providerPort->index, false);
    slot = link;
    if (slot && slot->provider) slot->provider->changePortNotifyCount(slot->providerPort->index, true);
}

HB_ViewControl::ListenLink* HB_ViewControl::getListenPortLink(int i) const
{
    return i >= 0 && static_cast<size_t>(i) < mListenLinks.size() ? mListenLinks[static_cast<size_t>(i)] : nullptr;
}

void HB_ViewControl::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    // a registered handler takes its message whole: neither the framework nor the base sees it
    for (MsgEntry& entry : mHandlers)
        if (entry.kind == HandlerKind::Message && entry.message == message)
        {
            entry.onMessage(sender, value, data);
            return;
        }
    // Links are searched only when the sender is a control and this control has listen ports,
    // which spares most messages the cast.
    auto* provider = mListenLinks.empty() || !sender ? nullptr : dynamic_cast<HB_ViewControl*>(sender);
    for (size_t i = 0; provider && i < mListenLinks.size(); ++i)
    {
        ListenLink*& link = mListenLinks[i];
        if (!link || link->provider != provider) continue;
        // The message's value is the provider's port index, so only links to that port are
        // informed.
        if (message == kMessagePortValue && link->providerPort->index == value)
            listenerValueChanged(static_cast<int>(i), data, link->providerPort);
        if (message == kMessageControlGone) link = nullptr; // the provider is going: its counts go with it
    }
    dispatchFrameworkMessage(sender, message, value, data);
    HB_GuiObject::receiveMessage(sender, message, value, data);
}

// Keeps one handler per message; registering again replaces the earlier one. For a message with a
// listen group, such as 204 with group 4, the control also joins that group. Since receiveMessage
// stops at a handler, one for kMessagePortValue or kMessageControlGone also bypasses the listen
// link processing.
void HB_ViewControl::registerMsgHandler(HB_AOMessage message, MessageHandler handler)
{
    if (const uint32_t group = listenGroupOf(message)) HB_Object::listenFor(group);
    for (MsgEntry& entry : mHandlers)
        if (entry.kind == HandlerKind::Message && entry.message == message)
        {
            entry.onMessage = std::move(handler);
            return;
        }
    mHandlers.push_back({HandlerKind::Message, message, {}, std::move(handler), {}});
}

void HB_ViewControl::registerPrefHandler(const char* name, PreferenceHandler handler)
{
    const std::string key = name ? name : "";
    for (MsgEntry& entry : mHandlers)
        if (entry.kind == HandlerKind::Preference && entry.preference == key)
        {
            entry.onPreference = std::move(handler);
            return;
        }
    mHandlers.push_back({HandlerKind::Preference, 0, key, {}, std::move(handler)});
}

// A name without a handler, or a null name, is ignored. The value is passed on unchanged, so
// handlers must cope with whatever the caller gives, null included.
void HB_ViewControl::callPreferenceHandler(const char* name, const char* value)
{
    for (MsgEntry& entry : mHandlers)
        if (entry.kind == HandlerKind::Preference && name && entry.preference == name)
        {
            entry.onPreference(value);
            return;
        }
}

bool HB_ViewControl::hasPreferenceHandler(const char* name) const
{
    return name && std::any_of(mHandlers.begin(), mHandlers.end(), [name](const MsgEntry& e)
                               { return e.kind == HandlerKind::Preference && e.preference == name; });
}

void HB_ViewControl::setTimerActive(bool on)
{
    // Repeating the current state must not ask for another chain update.
    if (isTimerActive() == on) return;
    if (!on) wakeTimer(); // its words go with it
    setFlag(kFlagTimer, on);
    if (getViewMan()) getViewMan()->requestTimerChainUpdate();
}

namespace
{

// Walks the tree depth first and strings the wanted controls together. With A holding child B and
// followed by sibling C, the chain is A, B, C. An unwanted control is left out, but its children
// are still visited. If nothing matches, the cursor's slot is never written, so the caller must
// have set it beforehand.
template <class Want, class Link>
void collectChain(HB_ViewControl* first, HB_ViewControl**& cursor, Want want, Link link)
{
    for (HB_ViewControl* control = first; control;
         control = HB_ViewControl::controlOf(control->getNextSibling()))
    {
        if (want(control))
        {
            *cursor = control;
            // The cursor now addresses the new control's own link. For this, link has to return a
            // reference to the member, not a copy.
            cursor = &link(control);
            *cursor = nullptr;
        }
        // The cursor is passed by reference, so after the children the walk continues at the
        // chain's new end.
        collectChain(HB_ViewControl::controlOf(control->getFirstChild()), cursor, want, link);
    }
}

} // namespace

void HB_ViewControl::collectTimerChain(HB_ViewControl* first, HB_ViewControl**& linkCursor)
{
    collectChain(
        first, linkCursor,
        [](HB_ViewControl* c)
        {
            // A control in edit mode never joins. The others join if their timer flag is set and
            // they do not rest; which rest test applies depends on whether the control is visible.
            return !(c->getEditFlags() & kEditMode) && (c->getFlags() & kFlagTimer) &&
                   !(c->mVisible ? c->timerRestsWhileShown() : c->timerRestsWhileHidden());
        },
        [](HB_ViewControl* c) -> HB_ViewControl*& { return c->mTimerNext; });
}

// Appends one control without a tree walk. The cursor must stand at the end of the chain, because
// the control's next link is cleared and anything behind it would be cut off.
void HB_ViewControl::linkTimer(HB_ViewControl* control, HB_ViewControl**& linkCursor)
{
    *linkCursor = control;
    linkCursor = &control->mTimerNext;
    *linkCursor = nullptr;
}

// Unlike the timer chain, this one takes no account of edit mode or resting; the display flag
// alone decides.
void HB_ViewControl::collectDisplayChain(HB_ViewControl* first, HB_ViewControl**& linkCursor)
{
    collectChain(
        first, linkCursor, [](HB_ViewControl* c) { return (c->getFlags() & kFlagDisplay) != 0; },
        [](HB_ViewControl* c) -> HB_ViewControl*& { return c->mDisplayNext; });
}

// Calls timer() on each control of the chain, at most once per pass number, so the caller needs a
// new number for each round. timer() must not delete its control, because the link and the
// visiting mark are used afterwards.
void HB_ViewControl::runTimerChain(HB_ViewControl* first, uint32_t pass)
{
    if (!first) return;
    // The mark stays set until the rest of the chain has returned, so meeting it again means that
    // the chain loops back; the walk ends there instead of recursing forever.
    if (first->mTimerVisiting)
    {
        HB_STD::debugPrint("circular timer!");
        return;
    }
    first->mTimerVisiting = true;
    if (first->mTimerPass != pass)
    {
        first->mTimerPass = pass;
        first->timer();
    }
    runTimerChain(first->mTimerNext, pass);
    first->mTimerVisiting = false;
}

// Redraws even when the state is unchanged.
void HB_ViewControl::setEnabled(bool on)
{
    mEnabled = on;
    invalidate();
}
