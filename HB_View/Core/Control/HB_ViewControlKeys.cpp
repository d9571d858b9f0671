// HB_ViewControl: key focus and keyboard editing of the focused port: typed numbers and value
// names, steps, and copy and paste of values through the clipboard.
#include "Core/Control/HB_ViewControl.h"
#include "Core/Control/HB_ViewControlTyping.h"
#include "ViewMan/Undo/HB_UndoHistory.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Exchange/HB_Clipboard.h"
#include "Model/HB_ValueMenu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace
{

// Each key enters at handleKeyEvent, which fetches the parameter of mKeyFocusPort and chooses an
// editor by its kind: options, plain numbers or, from there, named values and selectors. Typed
// characters collect in gTyping and change nothing until Return or Enter, while steps, paste and
// Backspace act at once. An editor returns true when it has used the key, and false leaves it to
// the caller.
constexpr int kBackspace = 8, kReturn = 13, kEnter = 3;
constexpr int32_t kDataKind = 4;

// Typing is shared by every control of the process: one text field's worth of characters at a time.
struct TypingState
{
    std::string buffer;
    // Set by showTyping and cleared at the start of each key and by stopTyping. If it is false
    // when the next key arrives, the buffer is thrown away.
    bool active = false;
};
TypingState gTyping;

uint32_t keyKindOf(const HB_parameter* p)
{
    return p->type & 0xFF;
}

// Kinds the keyboard edits: integer, float and option, unless the parameter refuses keys.
bool isKeyEditable(const HB_parameter* p)
{
    // A null parameter counts as k_meter, which is none of the editable kinds, so the flags are
    // never read through a null pointer.
    const uint32_t kind = p ? keyKindOf(p) : k_meter;
    return (kind == k_int || kind == k_float || kind == k_target) && !(p->flags & kParamFlagNoKeyboard);
}

} // namespace

bool HB_ViewControl_isTypingValue()
{
    return !gTyping.buffer.empty();
}

void HB_ViewControl::stopTyping()
{
    // Drops only the flag. The text itself goes at the next key or the next call of
    // canTakeKeyFocus.
    gTyping.active = false;
}

// --- key focus ---

bool HB_ViewControl::canTakeKeyFocus()
{
    HB_ViewMan* viewMan = getViewMan();
    const bool keyControl = viewMan && viewMan->isKeyControlEnabled();
    // Asking for focus also tidies up: text left from typing that has ended is dropped here.
    if (keyControl && !gTyping.active) gTyping.buffer.clear();
    if (!keyControl || isPageContainer()) return false;
    const HB_parameter* p = getNumPorts() > 0 ? mPorts[0].parameter : nullptr;
    // Only the first port decides. With equal minimum and maximum there is no value to choose, so
    // the control takes no focus.
    return isKeyEditable(p) && !(p->minValue == p->maxValue);
}

void HB_ViewControl::showFirstPortValue()
{
    if (getNumPorts() == 0 || !isKeyEditable(mPorts[0].parameter)) return;
    // Nothing is shown when the port has no value to read.
    if (const void* value = getPortParameterValue(0)) showParameterValue(0, value);
}

int HB_ViewControl::findDataPort() const
{
    for (int i = 0; i < getNumPorts(); ++i)
    {
        const HB_PortDescriptor* d = mPorts[static_cast<size_t>(i)].descriptor;
        // std::find returns the end pointer when the kind is not listed, hence the comparison with
        // the end. The first matching port wins, and -1 means there is none.
        if (d && d->kinds && std::find(d->kinds, d->kinds + d->numKinds, kDataKind) != d->kinds + d->numKinds)
            return i;
    }
    return -1;
}

// --- keyboard editing of the focused port ---

void HB_ViewControl::recordKeyUndo(const HB_parameter* p)
{
    HB_ViewMan* viewMan = getViewMan();
    // While a key edit is open, further keys add no step, so a run of + presses is undone as one.
    if (!viewMan || viewMan->getUndo().isKeyEditOpen()) return;
    if ((p->flags & (kParamFlagNoUndo | kParamFlagNoKeyboardUndo)) || keyKindOf(p) == k_meter) return;
    viewMan->addUndo(new HB_ViewControl_ParameterUndoPort(viewMan, "Change Parameter", mKeyFocusPort, this));
    viewMan->getUndo().setKeyEditOpen(true);
}

void HB_ViewControl::setFocusValue(float value)
{
    // The undo step is created before the new value is sent, so that it can hold the old one. The
    // port index is not checked here: callers get this far only after keyEditParameter has found a
    // connected port.
    recordKeyUndo(mPorts[static_cast<size_t>(mKeyFocusPort)].parameter);
    setAndSendParameterValue(mKeyFocusPort, &value);
}

namespace
{

std::optional<std::string> clipboardText(HB_ViewMan* viewMan)
{
    // Gives no text when there is no view manager; the paste branches treat that as an empty text.
    return viewMan ? viewMan->getClipboard().getText(HB_Clipboard::kText) : std::nullopt;
}

void copyText(HB_ViewMan* viewMan, const std::string& text)
{
    if (!viewMan) return;
    HB_Clipboard::Clipboard& clipboard = viewMan->getClipboard();
    // Cleared first, so the clipboard ends up with just this text.
    clipboard.clear();
    HB_Clipboard::Item item;
    item.addValue(text, HB_Clipboard::kText);
    clipboard.addItem(std::move(item));
}

bool isKey(int charCode, char letter)
{
    // letter must be lower case; 'c' then also matches 'C', as 99 - 97 + 65 is 67.
    return charCode == letter || charCode == letter - 'a' + 'A';
}

} // namespace

bool HB_ViewControl::handleKeyEvent(int charCode, uint32_t modifiers)
{
    // The old flag must be read before it is reset. Typing 1 and then 2 works because showTyping
    // set the flag after the 1, so the buffer is kept and becomes 12; after a key that did not
    // type, it starts empty.
    if (!gTyping.active) gTyping.buffer.clear();
    gTyping.active = false;
    HB_STD::debugPrint("inCharCode %d (%X)", charCode, charCode);
    const HB_parameter* p = keyEditParameter();
    // Space is never used here, so it stays free for the caller.
    if (charCode == ' ' || !p || (p->flags & kParamFlagNoKeyboard)) return false;
    if (keyKindOf(p) == k_target) return editOptionPort(charCode, modifiers);
    if (keyKindOf(p) == k_int || keyKindOf(p) == k_float) return editNumberPort(charCode, modifiers, p);
    return false;
}

const HB_parameter* HB_ViewControl::keyEditParameter()
{
    // The number of ports is tested before the port is used as an index.
    if (getNumPorts() == 0 || !isConnected(mKeyFocusPort)) return nullptr;
    return mPorts[static_cast<size_t>(mKeyFocusPort)].parameter;
}

bool HB_ViewControl::editOptionPort(int charCode, uint32_t modifiers)
{
    // The value of an option port is the number of another parameter, and anything below 1 means
    // none. On the clipboard it is written as module key, colon and short name, so it can be
    // pasted by name.
    HB_View_Interface* viewInterface = bridge();
    // Compared as a whole: command together with another modifier does not count.
    const bool command = modifiers == kModifierCommand;
    if (charCode == kBackspace)
    {
        setFocusValue(-1.f);
        return true;
    }
    if (command && isKey(charCode, 'c'))
    {
        // The number is held as a float, so it is rounded and not cut off.
        const int32_t id = static_cast<int32_t>(std::lround(getValue(mKeyFocusPort)));
        if (id < 1)
        {
            copyText(getViewMan(), "none");
            return true;
        }
        const HB_parameter* target = viewInterface ? viewInterface->getParamInfo(id, false) : nullptr;
        const HB_ModuleInfo* module = target ? viewInterface->getModuleInfo(target->moduleNumber) : nullptr;
        if (!target)
            HB_STD::debugPrint("Ouch! Param == nullptr");
        else if (!module)
            HB_STD::debugPrint("Ouch! ModuleInfo == nullptr");
        else
            copyText(getViewMan(), std::string(module->key) + ":" + target->shortName);
        // The key counts as used even if the parameter or module was not found and nothing was
        // copied.
        return true;
    }
    if (command && isKey(charCode, 'v'))
    {
        const std::string text = clipboardText(getViewMan()).value_or("").substr(0, 30);
        // The search starts at the second character, so the module key has at least one. The
        // copied word none has no colon; pasting it returns false and leaves the value alone.
        const size_t colon = text.size() > 1 ? text.find(':', 1) : std::string::npos;
        if (colon == std::string::npos || !viewInterface) return false;
        const HB_parameter* found =
            viewInterface->findParameter(text.substr(0, colon).c_str(), text.substr(colon + 1).c_str());
        if (!found) return false;
        setFocusValue(static_cast<float>(found->paramNumber));
        return true;
    }
    return false;
}

bool HB_ViewControl::editNumberPort(int charCode, uint32_t modifiers, const HB_parameter* p)
{
    const bool command = modifiers == kModifierCommand;
    const bool isFloat = keyKindOf(p) == k_float;
    std::string& buffer = gTyping.buffer;
    // Number edits read and write through keyEditValue and setKeyEditValue, not directly through
    // the port value as the named and option editors do.
    const float value = keyEditValue();
    auto showTyped = [this] { return showTyping("Number", gTyping.buffer.c_str()); };
    if (!isFloat)
    {
        // An integer with value names is edited by name; all that follows is for plain numbers.
        if (const HB_ValueMenu* names = getPortValueNames(mKeyFocusPort))
            return editNamedValuePort(charCode, modifiers, p, names);
        if ((p->flags & kParamFlagModSource) && (charCode == '+' || charCode == '-'))
            return stepSelector(charCode == '+', p);
    }
    if (command && isKey(charCode, 'c'))
    {
        char text[64];
        HB_STD::sprintv(text, "%f", value);
        copyText(getViewMan(), text);
        return true;
    }
    if (command && isKey(charCode, 'v'))
    {
        const std::string text = clipboardText(getViewMan()).value_or("");
        char* end = nullptr;
        const float pasted = std::strtof(text.c_str(), &end);
        // strtof leaves end at the start when the text holds no number. Without this test any such
        // text would be pasted as 0.
        if (end == text.c_str()) return false;
        setKeyEditValue(pasted);
        return true;
    }
    if ((charCode == kReturn || charCode == kEnter) && !buffer.empty())
    {
        // Both conversions stop at the first character that does not fit: 1.5 typed for an integer
        // gives 1.
        const float typed =
            isFloat ? std::strtof(buffer.c_str(), nullptr) : static_cast<float>(std::atoi(buffer.c_str()));
        // In a range of 0 to 100 a typed 150 becomes 100.
        setKeyEditValue(std::max(std::min(typed, p->maxValue), p->minValue));
        buffer.clear();
        return true;
    }
    if (charCode == kBackspace)
    {
        setKeyEditValue(p->defaultValue);
        return true;
    }
    // Fine steps exist for floats only and win over coarse ones. An integer steps by 1, or by 10
    // with the coarse modifier.
    const float step = isFloat && (modifiers & kModifierFine) ? 0.01f
                       : (modifiers & kModifierCoarse)        ? 10.f
                                                              : 1.f;
    if (charCode == '+')
    {
        // Turns -12 back into 12. With any other buffer, a lone minus included, the key steps the
        // value.
        if (buffer.size() > 1 && buffer[0] == '-')
        {
            buffer.erase(0, 1);
            return showTyped();
        }
        setKeyEditValue(std::min(value + step, p->maxValue));
        return true;
    }
    if (charCode == '-')
    {
        // Minus has two meanings: with nothing typed it steps down, otherwise it switches the
        // sign, so 12 becomes -12 and then 12 again.
        if (buffer.empty())
        {
            setKeyEditValue(std::max(value - step, p->minValue));
            return true;
        }
        if (buffer[0] == '-')
            buffer.erase(0, 1);
        else
            buffer.insert(buffer.begin(), '-');
        return showTyped();
    }
    // A comma is accepted as the decimal point, since strtof in the plain C locale reads only the
    // point.
    if (charCode == ',') charCode = '.';
    if (charCode == '.' || (charCode >= '0' && charCode <= '9'))
    {
        // A full buffer ignores the character, but the key still counts as used.
        if (buffer.size() < kMaxTypedCharacters) buffer.push_back(static_cast<char>(charCode));
        return showTyped();
    }
    return false;
}

bool HB_ViewControl::showTyping(const char* title, const char* text)
{
    // This keeps the buffer alive for the next key, so every branch that types must end here. The
    // result is true in all cases, and callers return it as their own.
    gTyping.active = true;
    if (HB_InfoDisplayRecord* record = getViewMan() ? getViewMan()->getInfoDisplayRecord(0) : nullptr)
    {
        record->setOwner("");
        record->setTitle(title);
        record->setValueText(text);
        getViewMan()->commitInfoDisplayRecord(0, 1);
    }
    invalidate();
    return true;
}

// Integer ports with named values: typed text picks the best matching name.
bool HB_ViewControl::editNamedValuePort(int charCode, uint32_t modifiers, const HB_parameter* p,
                                        const HB_ValueMenu* names)
{
    const bool command = modifiers == kModifierCommand;
    std::string& buffer = gTyping.buffer;
    const float value = getValue(mKeyFocusPort);
    // Shared by paste and Return: no match means the key was not used, and a match is held within
    // the parameter's range.
    auto setEntry = [this, p](const HB_ValueMenuEntry* entry)
    {
        if (!entry) return false;
        setFocusValue(std::clamp(static_cast<float>(entry->value), p->minValue, p->maxValue));
        return true;
    };
    if (command && isKey(charCode, 'c'))
    {
        if (const HB_ValueMenuEntry* entry = names->find(static_cast<int32_t>(std::lround(value))))
            copyText(getViewMan(), entry->text);
        else
            HB_STD::debugPrint("can't get value for this control");
        return true;
    }
    if (command && isKey(charCode, 'v'))
        return setEntry(HB_ValueMenu::findBestMatch(names, clipboardText(getViewMan()).value_or("").c_str()));
    if ((charCode == kReturn || charCode == kEnter) && !buffer.empty())
    {
        // Looked up before the buffer is cleared, as the search reads the buffer.
        const HB_ValueMenuEntry* entry = HB_ValueMenu::findBestMatch(names, buffer.c_str());
        buffer.clear();
        return setEntry(entry);
    }
    if (charCode == kBackspace)
    {
        setFocusValue(p->defaultValue);
        return true;
    }
    // Once text has been typed, + and - are taken as characters of a name and fall through to the
    // typing below.
    if ((charCode == '+' || charCode == '-') && buffer.empty())
    {
        // both directions stay inside the range: a step below the minimum names nothing
        setFocusValue(std::clamp(value + (charCode == '+' ? 1.f : -1.f), p->minValue, p->maxValue));
        return true;
    }
    // Lets printable characters pass without the space; control codes are left to the caller.
    if (charCode < 33 || charCode > 127) return false;
    if (buffer.size() < kMaxTypedCharacters) buffer.push_back(static_cast<char>(charCode));
    HB_STD::debugPrint("oh the char! - %d -> '%s'", charCode, buffer.c_str());
    const HB_ValueMenuEntry* match = HB_ValueMenu::findBestMatch(names, buffer.c_str());
    // If the longer text fits no name, the search starts over with the last key alone. With a
    // single character that has just been tried, so at least two are needed.
    if (!match && buffer.size() >= 2)
    {
        buffer.assign(1, static_cast<char>(charCode)); // a new word starts with this key
        match = HB_ValueMenu::findBestMatch(names, buffer.c_str());
    }
    // Shows the candidate only; the value changes when Return or Enter is pressed.
    return showTyping("Value", match ? match->text : "?!?");
}

// Selectors step over the values their mask allows.
bool HB_ViewControl::stepSelector(bool up, const HB_parameter* p)
{
    const int32_t current = static_cast<int32_t>(std::lround(getValue(mKeyFocusPort)));
    // Capped at the last mappable value, so hasMappedValue is not asked beyond its table even if
    // the parameter's maximum is larger.
    const int32_t last = std::min(static_cast<int32_t>(p->maxValue), HB_parameter::kNumMappedValues - 1);
    // With 0, 3 and 7 allowed, a step up from 3 passes over 4 to 6 and sets 7. A further step up
    // finds nothing, returns false and leaves the value at 7.
    for (int32_t v = up ? current + 1 : current - 1; v >= 0 && v <= last; v += up ? 1 : -1)
        if (p->hasMappedValue(v))
        {
            setFocusValue(static_cast<float>(v));
            return true;
        }
    return false;
}
