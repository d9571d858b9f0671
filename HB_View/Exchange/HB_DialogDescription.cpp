/*
 * Turns a JSON dialog description into a Description with a tree of Controls, merging in
 * caller-supplied values and translations on the way. parseDescription checks the dialog's type
 * and its single root, then parseControls and parseControl call each other down the tree. Values
 * are looked up by a control's tag plus a suffix, so the tag has to be read before the lookups
 * that use it. Problems are logged rather than thrown by the parsing code itself: a bad field is
 * left unset, an untyped control is dropped, and the rest is still parsed.
 */
#include "Core/Log/HB_STD_Log.h"
#include "Exchange/HB_Dialog.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace HB_Dialog
{
namespace
{

using json = nlohmann::json;

// A name's position is cast straight to ControlType, so the order must match that enum: "HStack"
// is found at index 8 and becomes the enumerator with value 8. The same holds for the two tables
// below with Type and Alignment.
constexpr std::array<const char*, 11> kControlTypeNames{"Unknown",       "Label",      "Button",         "CheckBox",
                                                        "TextInput",     "MultilineTextInput",
                                                        "ScrollableText", "VStack",   "HStack", "Spacer", "Fixed"};
constexpr std::array<const char*, 3> kTypeNames{"Unknown", "Alert", "Dialog"};
constexpr std::array<const char*, 4> kAlignmentNames{"None", "Center", "Leading", "Trailing"};

// The match is exact and case-sensitive. A missing key, a value that is no string and a name not
// in the table all give nullopt, so callers can't tell these cases apart.
template <size_t N>
std::optional<int32_t> indexOfName(const json& object, const char* key, const std::array<const char*, N>& names)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    const std::string& name = it->get_ref<const std::string&>();
    for (size_t i = 0; i < N; ++i)
        if (name == names[i]) return static_cast<int32_t>(i);
    return std::nullopt;
}

// Only JSON integers that fit int32 count; anything else is as if absent.
std::optional<int32_t> integerOf(const json& value)
{
    if (value.is_number_integer())
    {
        // Unsigned values are checked first, because one above the int64 range would change its
        // value when read as int64_t. 2147483647 passes, 2147483648 gives nullopt, and 3.0 never
        // gets here since JSON stores it as a float.
        if (value.is_number_unsigned())
        {
            const uint64_t u = value.get<uint64_t>();
            if (u <= static_cast<uint64_t>(INT32_MAX)) return static_cast<int32_t>(u);
            return std::nullopt;
        }
        const int64_t i = value.get<int64_t>();
        if (i >= INT32_MIN && i <= INT32_MAX) return static_cast<int32_t>(i);
    }
    return std::nullopt;
}

void readInteger(const json& object, const char* key, std::optional<int32_t>& field)
{
    const auto it = object.find(key);
    if (it == object.end()) return;
    // A value that isn't usable leaves the field as it was, so an earlier setting or an empty
    // optional survives.
    if (const std::optional<int32_t> v = integerOf(*it)) field = v;
}

void readString(const json& object, const char* key, std::optional<std::string>& field)
{
    const auto it = object.find(key);
    if (it != object.end() && it->is_string()) field = it->get<std::string>();
}

// The key is the tag with the suffix directly appended: tag "name" and suffix "Text" look up
// "nameText". The returned pointer refers into the map and holds only while that entry exists.
const std::string* findValue(const Values& values, const std::optional<std::string>& tag, const char* suffix)
{
    if (!tag) return nullptr;
    const auto it = values.find(*tag + suffix);
    return it == values.end() ? nullptr : &it->second;
}

// The "Controls" member as a list: an array's elements or one object.
std::vector<const json*> getControlList(const json& object)
{
    // The pointers refer into the parsed JSON, which must outlive the list. A "Controls" member
    // that is neither array nor object gives an empty list, just like a missing one.
    std::vector<const json*> list;
    const auto it = object.find("Controls");
    if (it == object.end()) return list;
    if (it->is_array())
        for (const json& element : *it) list.push_back(&element);
    else if (it->is_object())
        list.push_back(&*it);
    return list;
}

void parsePadding(const json& object, Control& control)
{
    const auto it = object.find("Padding");
    if (it == object.end()) return;
    // One integer sets all four margins: 8 gives {8, 8, 8, 8}. An explicit 0 counts as set, so the
    // layout doesn't replace it with the default padding.
    if (const std::optional<int32_t> n = integerOf(*it))
    {
        const float f = static_cast<float>(*n);
        control.padding = Padding{f, f, f, f};
        return;
    }
    if (it->is_object())
    {
        // Margins are gathered here first, so an object that lacks one of the four keys changes
        // nothing and control.padding stays unset. The order of the keys must match the
        // initializer after the loop.
        std::array<float, 4> margins{};
        const std::array<const char*, 4> keys{"Leading", "Trailing", "Top", "Bottom"};
        for (size_t i = 0; i < keys.size(); ++i)
        {
            const auto member = it->find(keys[i]);
            const std::optional<int32_t> n = member == it->end() ? std::nullopt : integerOf(*member);
            if (!n)
            {
                HB_STD::debugPrintFmt("ERROR(dialog): object for key {} requires int member for keys {}, {}, {}, {}.",
                                      "Padding", keys[0], keys[1], keys[2], keys[3]);
                return;
            }
            margins[i] = static_cast<float>(*n);
        }
        control.padding = Padding{margins[0], margins[1], margins[2], margins[3]};
        return;
    }
    HB_STD::debugPrintFmt("ERROR(dialog): element for key {} is neither object nor number", "Padding");
}

void readMaxTextSize(const json& object, const Values& values, Control& control)
{
    readInteger(object, "MaxTextSize", control.maxTextSize);
    // A value supplied under the tag overrides the JSON number. It needs control.tag, so
    // readTextAndValue has to run before this.
    const std::string* size = findValue(values, control.tag, "Size");
    if (!size) return;
    // strtol sets errno only on failure, so a stale ERANGE from an earlier call would otherwise be
    // taken for an error here.
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(size->c_str(), &end, 10);
    const char* error = nullptr;
    // Nothing was converted, as with "" or "abc". Text after the digits is ignored, so "12px"
    // gives 12.
    if (end == size->c_str()) error = "invalid argument";
    else if (errno == ERANGE || n < INT32_MIN || n > INT32_MAX) error = "result out of range";
    if (error)
    {
        HB_STD::debugPrintFmt("ERROR(dialog): MaxTextSize parameter error: {}", error);
        // The size read from the JSON, if there was one, stays in force.
        return;
    }
    control.maxTextSize = static_cast<int32_t>(n);
}

void readTextAndValue(const json& object, const Values& values, const Translate& translate, Control& control)
{
    readString(object, "Text", control.text);
    readString(object, "Tag", control.tag);
    // The supplied text replaces the JSON text before translation, so it is translated too when
    // that is wanted.
    if (const std::string* text = findValue(values, control.tag, "Text")) control.text = *text;
    if (control.text && translate)
    {
        // A boolean in the JSON decides alone, even when it is false. Only without one does the
        // supplied flag count, and then nothing but the exact string "true" turns translation on.
        const auto own = object.find("TranslateText");
        bool wanted = false;
        if (own != object.end() && own->is_boolean()) wanted = own->get<bool>();
        else if (const std::string* flag = findValue(values, control.tag, "TranslateText")) wanted = *flag == "true";
        if (wanted) control.text = translate(*control.text);
    }
    readString(object, "Action", control.action);
    const auto value = object.find("Value");
    if (value != object.end())
    {
        // Values are kept as strings, with booleans spelled "true" or "false"; a JSON number is
        // ignored. A supplied value then wins over either.
        if (value->is_string()) control.value = value->get<std::string>();
        else if (value->is_boolean()) control.value = value->get<bool>() ? "true" : "false";
    }
    if (const std::string* v = findValue(values, control.tag, "Value")) control.value = *v;
}

// Reports missing fields but never rejects the control. The one thing it changes is a Button with
// text and no action: text "Apply" also becomes its action. It has to run once all fields are
// read.
void checkTypeRules(Control& control)
{
    const std::string text = control.text.value_or("");
    switch (control.type)
    {
    case ControlType::Label:
        if (!control.text) HB_STD::debugPrint("ERROR(dialog): Label requries name.");
        break;
    case ControlType::Button:
        if (control.action)
        {
            if (!control.text) HB_STD::debugPrint("ERROR(dialog): Button requries name.");
        }
        else if (control.text)
        {
            HB_STD::debugPrintFmt("NOTE(dialog): Button '{}' has no action. Will use name as action.", text);
            control.action = control.text;
        }
        else
            HB_STD::debugPrintFmt("ERROR(dialog): Button '{}' requires name & action.", text);
        break;
    case ControlType::CheckBox:
        if (!control.tag) HB_STD::debugPrintFmt("ERROR(dialog): CheckBox '{}' requires tag.", text);
        break;
    case ControlType::TextInput:
    case ControlType::MultilineTextInput:
        if (!control.tag)
            HB_STD::debugPrintFmt("ERROR(dialog): TextInput/MultilineTextInput '{}' requires tag.", text);
        break;
    default: break;
    }
    const bool isInput = control.type == ControlType::TextInput || control.type == ControlType::MultilineTextInput;
    if (!isInput && control.maxTextSize)
        HB_STD::debugPrintFmt("ERROR(dialog): Only (Multiline)TextInput can have key '{}'.", "MaxTextSize");
}

// Declared ahead because parseControl and parseControls call each other.
std::vector<Control> parseControls(const std::vector<const json*>& list, const Values& values,
                                   const Translate& translate, int depth);

std::optional<Control> parseControl(const json& object, const Values& values, const Translate& translate, int depth)
{
    const std::optional<int32_t> type = indexOfName(object, "Type", kControlTypeNames);
    if (!type)
    {
        HB_STD::debugPrint("ERROR(dialog): Dialog contains controls without Type field.");
        // Dropping the control drops its whole subtree as well, since its children haven't been
        // looked at yet.
        return std::nullopt;
    }
    Control control;
    control.type = static_cast<ControlType>(*type);
    readTextAndValue(object, values, translate, control);
    readMaxTextSize(object, values, control);
    readInteger(object, "TabIndex", control.tabIndex);
    readInteger(object, "PosX", control.posX);
    readInteger(object, "PosY", control.posY);
    readInteger(object, "Width", control.width);
    readInteger(object, "Height", control.height);
    if (const auto a = indexOfName(object, "HAlign", kAlignmentNames)) control.hAlign = static_cast<Alignment>(*a);
    if (const auto a = indexOfName(object, "VAlign", kAlignmentNames)) control.vAlign = static_cast<Alignment>(*a);
    parsePadding(object, control);
    readInteger(object, "HWeight", control.hWeight);
    readInteger(object, "VWeight", control.vWeight);
    const auto isDefault = object.find("Default");
    // Only a JSON true adds the flag, which hasFlag can then find by name.
    if (isDefault != object.end() && isDefault->is_boolean() && isDefault->get<bool>())
        control.flags.emplace_back("Default");
    const std::vector<const json*> children = getControlList(object);
    // The depth grows by one per level, which is what lets parseControls stop the recursion.
    if (!children.empty()) control.children = parseControls(children, values, translate, depth + 1);
    checkTypeRules(control);
    return control;
}

// Nesting deeper than this is no dialog anyone can use; the bound keeps hostile files off the stack.
constexpr int kMaxDepth = 64;

std::vector<Control> parseControls(const std::vector<const json*>& list, const Values& values,
                                   const Translate& translate, int depth)
{
    std::vector<Control> controls;
    // The root has depth 0, so controls down to depth 64 are kept; one at that depth simply ends
    // up without children.
    if (depth > kMaxDepth)
    {
        HB_STD::debugPrint("ERROR(dialog): controls nested too deep; the inner ones are left out.");
        return controls;
    }
    for (const json* entry : list)
    {
        // Entries that aren't objects are skipped without a log line, before parseControl searches
        // them for keys.
        if (!entry->is_object()) continue;
        if (std::optional<Control> control = parseControl(*entry, values, translate, depth))
            controls.push_back(std::move(*control));
    }
    return controls;
}

} // namespace

const char* controlTypeName(ControlType type)
{
    const auto index = static_cast<int32_t>(type);
    // A value outside the table gives "" and not null, so describeControl can build a std::string
    // from the result.
    return index >= 0 && index < static_cast<int32_t>(kControlTypeNames.size()) ? kControlTypeNames[index] : "";
}

// Builds the short name used in log lines, such as Button:'Save' [save]; the text and tag parts
// appear only when they are set.
std::string describeControl(const Control& control)
{
    std::string text = controlTypeName(control.type);
    if (control.text) text += ":'" + *control.text + "'";
    if (control.tag) text += " [" + *control.tag + "]";
    return text;
}

bool hasFlag(const Control& control, std::string_view flag)
{
    for (const std::string& f : control.flags)
        if (f == flag) return true;
    return false;
}

Description parseDescription(const json& description, std::string_view dialogName, const Values& values,
                             const Translate& translate)
{
    Description result;
    if (!description.is_object())
    {
        HB_STD::debugPrintFmt("ERROR(dialog): dialog description {} has no type.", dialogName);
        return result;
    }
    const std::optional<int32_t> type = indexOfName(description, "Type", kTypeNames);
    if (!type)
    {
        HB_STD::debugPrintFmt("ERROR(dialog): dialog description {} has no type.", dialogName);
        return result;
    }
    if (static_cast<Type>(*type) != Type::Dialog)
    {
        HB_STD::debugPrintFmt("ERROR(dialog): type HB_Dialog::Type::{} not implemented.", kTypeNames[*type]);
        return result;
    }
    // The type is set before the root is checked, so a result can be of type Dialog and still hold
    // a default-constructed root. A caller can't take the type as proof of a usable tree.
    result.type = Type::Dialog;
    std::optional<std::string> title;
    readString(description, "Text", title);
    result.title = title.value_or("");
    readInteger(description, "PosX", result.posX);
    readInteger(description, "PosY", result.posY);
    readInteger(description, "Width", result.width);
    readInteger(description, "Height", result.height);
    const std::vector<const json*> roots = getControlList(description);
    if (roots.size() != 1)
    {
        HB_STD::debugPrintFmt("ERROR(dialog): dialog '{}' needs exact one root control.", dialogName);
        return result;
    }
    std::vector<Control> parsed = parseControls(roots, values, translate, 0);
    // The list is empty when the root was no object or had no valid type; root then keeps its
    // default.
    if (!parsed.empty()) result.root = std::move(parsed.front());
    return result;
}

} // namespace HB_Dialog
