/*
 * Puts alerts, notices and an open-file panel before the user through whichever AlertRunner was
 * installed last, and turns the answer into the caller's terms. The alert functions localize their
 * text, build a request and get back the index of the pressed button, which they map to a button
 * code or a label. The list of installed runners is the only state they share. With no runner
 * installed the text goes to the log and a default result is returned where one is due.
 */
#include "Core/Log/HB_STD_Log.h"
#include "Exchange/HB_Dialog.h"
#include "Locale/HB_Locale.h"

#include <algorithm>

namespace HB_Dialog
{
namespace
{

struct Button
{
    const char* label;
    int32_t code;
};

// The button sets, each the sum of its buttons' codes.
std::vector<Button> buttonsOfSet(int32_t set)
{
    switch (set)
    {
    case 1: return {{"OK", 1}};
    case 3: return {{"OK", 1}, {"Cancel", 2}};
    case 12: return {{"Yes", 4}, {"No", 8}};
    case 14: return {{"Yes", 4}, {"No", 8}, {"Cancels", 2}};
    default: return {};
    }
}

// GUI thread only, as every alert. The latest runner answers.
std::vector<AlertRunner*>& runners()
{
    // Holds raw pointers and owns nothing: a runner has to be removed before it is destroyed, or a
    // later alert would call a dead object.
    static std::vector<AlertRunner*> installed;
    return installed;
}

AlertRunner* currentRunner()
{
    return runners().empty() ? nullptr : runners().back();
}

std::string localized(const AlertText& text, HB_Locale* locale)
{
    return localizedText(HB_DialogText{text.text, text.translate}, locale);
}

} // namespace

void installAlertRunner(AlertRunner* runner)
{
    if (runner) runners().push_back(runner);
}

void removeAlertRunner(AlertRunner* runner)
{
    auto& list = runners();
    // Erases each entry equal to the pointer, so a runner installed twice is gone after one call,
    // and the latest one left answers next.
    list.erase(std::remove(list.begin(), list.end(), runner), list.end());
}

int32_t runAlert(HB_Locale* locale, const std::string& title, const std::string& text,
                 const std::vector<std::string>& labels, int32_t style)
{
    AlertRequest request{title, text, {}, style};
    // Translated labels keep the caller's order, so the index the runner returns also fits the
    // caller's own list.
    for (const std::string& label : labels) request.labels.push_back(locale ? locale->translate(label) : label);
    AlertRunner* runner = currentRunner();
    if (!runner)
    {
        // no editor that can show it: the text reaches the log and the first button answers
        HB_STD::debugPrintFmt("HB_Dialog: alert '{}': {}", title, text);
        return 0;
    }
    return runner->runAlert(request);
}

std::optional<int32_t> showButtonSetAlert(HB_Locale* locale, const AlertText& title, const AlertText& text,
                                          int32_t buttonSet, int32_t style)
{
    std::vector<Button> buttons = buttonsOfSet(buttonSet);
    if (buttons.empty())
    {
        HB_STD::debugPrintFmt("ERROR(dialog): unknown button set {}; the alert shows OK.", buttonSet);
        // Falling back to the OK set keeps the list non-empty, which the size() - 1 below depends
        // on.
        buttons = buttonsOfSet(1);
    }
    std::vector<std::string> labels;
    for (const Button& b : buttons) labels.emplace_back(b.label);
    // Index 1 of set 12 gives code 8; index -1 of set 3 gives 2, the code of its last button.
    const int32_t index = runAlert(locale, localized(title, locale), localized(text, locale), labels, style);
    // an alert closed without an answer (or a runner out of range) counts as the last button
    const size_t at = index >= 0 && static_cast<size_t>(index) < buttons.size() ? static_cast<size_t>(index)
                                                                                : buttons.size() - 1;
    return buttons[at].code;
}

void showNoticeAlert(HB_Locale* locale, const AlertText& title, const AlertText& text, int32_t style)
{
    AlertRequest request{localized(title, locale), localized(text, locale), {locale ? locale->translate("OK") : "OK"},
                         style};
    if (AlertRunner* runner = currentRunner())
        runner->showNotice(request);
    else
        HB_STD::debugPrintFmt("HB_Dialog: notice '{}': {}", request.title, request.text);
}

std::string showLabelledAlert(HB_Locale* locale, const AlertText& title, const AlertText& text,
                              const std::vector<std::string>& labels, int32_t style)
{
    if (labels.empty())
    {
        HB_STD::debugPrintFmt("ERROR(dialog): alert '{}' has no button; not shown.", title.text);
        return {};
    }
    const int32_t index = runAlert(locale, localized(title, locale), localized(text, locale), labels, style);
    const size_t at = index >= 0 && static_cast<size_t>(index) < labels.size() ? static_cast<size_t>(index)
                                                                               : labels.size() - 1;
    // Returns the caller's own untranslated label, so the result can be compared in the same way
    // under any locale.
    return labels[at];
}

std::optional<std::string> showOpenFilePanel(const std::string& message, const std::optional<FileFilter>& filter,
                                             const std::optional<std::string>& startFolder)
{
    FilePanelRequest request{message, {}, startFolder};
    // Drops the first character, so ".png" becomes "png"; an empty extension is passed on as it
    // is, because substr(1) on it would throw.
    if (filter)
        for (const std::string& extension : filter->extensions)
            request.extensions.push_back(extension.empty() ? extension : extension.substr(1));
    AlertRunner* runner = currentRunner();
    if (!runner)
    {
        HB_STD::debugPrintFmt("HB_Dialog: no editor to show the file panel '{}'", message);
        return std::nullopt;
    }
    return runner->runOpenFilePanel(request);
}

} // namespace HB_Dialog
