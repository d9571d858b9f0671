#include "Core/Log/HB_STD_Log.h"
#include "Core/Text/HB_STD_Text.h"
#include "Exchange/HB_Dialog.h"
#include "Exchange/HB_DialogPanel.h"
#include "Locale/HB_Locale.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <nlohmann/json.hpp>

namespace HB_Dialog
{
namespace
{

// A description that is refused or has no stack at its root would open a panel without a way
// to close it while the editor ignores its mouse: such a dialog is not shown at all.
bool hasUsableRoot(const Description& description)
{
    return description.type == Type::Dialog &&
           (description.root.type == ControlType::VStack || description.root.type == ControlType::HStack);
}

HB_Rect contentRect(const Control& c)
{
    const Padding& p = c.resolvedPadding;
    return {c.frame.x + p.leading, c.frame.y + p.top, c.frame.w - (p.leading + p.trailing),
            c.frame.h - (p.top + p.bottom)};
}

} // namespace

void createControls(const Control& c, Delegate& delegate)
{
    const HB_Rect rect = contentRect(c);
    const std::string text = c.text.value_or("");
    const std::string tag = c.tag.value_or("");
    const bool isDefault = hasFlag(c, "Default");
    switch (c.type)
    {
    case ControlType::Label: delegate.addLabel(rect, text); break;
    case ControlType::Button: delegate.addButton(rect, text, c.action.value_or(""), isDefault, c.tabIndex); break;
    case ControlType::CheckBox: delegate.addCheckBox(rect, c.value.value_or(""), tag, text, c.tabIndex); break;
    case ControlType::TextInput:
    {
        std::string oneLine = text;
        removeNonPrintable(oneLine);
        delegate.addTextInput(rect, oneLine, tag, c.maxTextSize.value_or(0), c.action, isDefault, c.tabIndex);
        break;
    }
    case ControlType::MultilineTextInput:
        delegate.addMultilineTextInput(rect, text, tag, c.maxTextSize.value_or(0), c.action, isDefault, c.tabIndex);
        break;
    case ControlType::ScrollableText: delegate.addScrollableText(rect, text); break;
    default: break;
    }
    for (const Control& child : c.children) createControls(child, delegate);
}

bool showDialog(HB_ViewMan& viewMan, const nlohmann::json& json, std::string_view name, const ResultCallback& callback,
                const Values& values)
{
    const Translate translate = [&viewMan](const std::string& key) { return viewMan.translate(key); };
    Description description = parseDescription(json, name, values, translate);
    if (!hasUsableRoot(description))
    {
        HB_STD::debugPrintFmt("ERROR(dialog): dialog '{}' has no VStack or HStack root and is not shown.", name);
        return false;
    }
    Delegate* delegate = viewMan.setDialogDelegate(Impl::createPanelDelegate(viewMan, callback).release());
    try
    {
        layoutDialog(description, *delegate);
        delegate->open(description.windowFrame, description.title);
        createControls(description.root, *delegate);
        delegate->run();
    }
    catch (const std::exception& e)
    {
        HB_STD::debugPrintFmt("Error: while displaying dialog '{}' '{}'", name, e.what());
        viewMan.closeDialogDelegate();
        return false;
    }
    return true;
}

bool showDialog(HB_ViewMan& viewMan, std::string_view name, const ResultCallback& callback, const Values& values)
{
    HB_Locale* locale = viewMan.getLocale();
    std::unique_ptr<HB_FileArchive::Reader> reader = locale ? locale->getReader() : nullptr;
    if (!reader) return false;
    const std::string path = "dialogs/" + std::string(name) + ".json";
    try
    {
        if (!reader->findEntry(path))
        {
            HB_STD::debugPrintFmt("ERROR(showDialog): Can't find '{}' in dialogs '{}'.", path, reader->getPath());
            return false;
        }
        const std::optional<HB_FileView::Buffer> bytes = reader->readFile(path);
        const char* begin = bytes ? reinterpret_cast<const char*>(bytes->data()) : "";
        const size_t size = bytes ? bytes->size() : 0;
        const nlohmann::json json = nlohmann::json::parse(begin, begin + size, nullptr, true, false);
        return showDialog(viewMan, json, name, callback, values);
    }
    catch (const std::exception& e)
    {
        HB_STD::debugPrintFmt("ERROR(dialog): Could not parse dialogs named '{}'. Error: {}", name, e.what());
        return false;
    }
}

std::optional<int32_t> showMessage(HB_ViewMan& viewMan, const AlertText& title, const AlertText& text,
                                   int32_t buttonSet, int32_t style)
{
    return showButtonSetAlert(viewMan.getLocale(), title, text, buttonSet, style);
}

std::optional<int32_t> showMessage(const std::string& title, const std::string& text, int32_t buttonSet,
                                   int32_t style)
{
    return showButtonSetAlert(nullptr, {title, 1}, {text, 1}, buttonSet, style);
}

void showNotice(HB_ViewMan& viewMan, const AlertText& title, const AlertText& text, int32_t style)
{
    showNoticeAlert(viewMan.getLocale(), title, text, style);
}

std::string showChoice(HB_ViewMan& viewMan, const AlertText& title, const AlertText& text,
                       const std::vector<std::string>& labels, int32_t style)
{
    return showLabelledAlert(viewMan.getLocale(), title, text, labels, style);
}

} // namespace HB_Dialog
