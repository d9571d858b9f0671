/*
 * Builds JSON descriptions of alerts and of a folder browser, shows them as dialog panels inside
 * the editor, and turns the pressed button's action string back into a result. runAlert and
 * runOpenFilePanel both go through runDescription, which repeats step() on the calling thread
 * until the dialog's callback has stored an action or has been dropped. showNotice uses the same
 * alert description without waiting. The browser keeps only a folder and a page number: each click
 * ends one panel, and the action's prefix decides what the next panel describes.
 */
#include "ViewMan/X11/HB_X11_ModalLoop.h"

#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Context.h"
#include "Exchange/HB_DialogPanel.h"
#include "ViewMan/X11/HB_X11_EditorWindow.h"
#include "ViewMan/X11/HB_X11_ViewMan.h"

#include <nlohmann/json.hpp>

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{

using DialogJson = nlohmann::json;
namespace fs = std::filesystem;

// measuredLineCount divides by this height and describeAlert multiplies by it, so the box fits its
// text only while both use the same value.
constexpr float kModalLineHeight = 16.f;
constexpr int kPanelWidth = 420;
constexpr int kMaxTextLines = 12;

// The panel's text size and the width its read-only text wraps at: the panel less the root's
// and the two levels' default paddings and the text's own inset.
constexpr float kModalFontSize = 12.f;
// 420 - 32 - 4 - 4 - 8 leaves 372 pixels. It has to follow the panel's real paddings, or the
// measured line count no longer matches the wrapping on screen.
constexpr float kModalTextWidth = kPanelWidth - 2.f * 16.f - 2.f * 2.f - 2.f * 2.f - 8.f;

// The lines an alert's text takes, where no context measures: each line counts as many as its
// length in average 12-point glyphs fills (about 45 to a line).
int estimatedLineCount(const std::string& text)
{
    constexpr size_t kCharactersPerLine = 45;
    int lines = 0;
    for (size_t start = 0;;)
    {
        const size_t end = text.find('\n', start);
        const size_t length = (end == std::string::npos ? text.size() : end) - start;
        // Rounds up: 45 characters take one line, 46 take two, and an empty line still counts as
        // one. The length is in bytes, so multi-byte characters weigh more than they show.
        lines += static_cast<int>(std::max<size_t>(1, (length + kCharactersPerLine - 1) / kCharactersPerLine));
        if (end == std::string::npos) return lines;
        // A newline at the very end leads to one more pass over an empty rest, so "a\n" counts as
        // two lines.
        start = end + 1;
    }
}

// The lines an alert's text takes as the panel wraps it: the panel's own text box run on the
// editor's context in the panel's font size with an empty clip, so it measures and draws nothing.
// 0 when the context cannot measure text.
int measuredLineCount(HB_Context* context, const std::string& text)
{
    if (!context || !context->isValid()) return 0;
    const float size = context->getFontSize();
    // This happens before saveState and also when nothing is measured, so the old size is put back
    // by hand at the end.
    context->setFontSize(kModalFontSize);
    int lines = 0;
    // Empty text has no width either; it returns 0 as well, and describeAlert then estimates one
    // line.
    if (context->getStringWidth(text) > 0.f)
    {
        context->saveState();
        context->setClipRectRaw({});
        // One line of room beyond the cap, so text that is too long can measure as more than 12
        // lines and describeAlert does the cutting.
        const float height = kModalLineHeight * static_cast<float>(kMaxTextLines + 1);
        const float used = context->drawTextBox(text.c_str(), {0.f, 0.f, kModalTextWidth, height}, 0, kModalLineHeight);
        context->restoreState();
        // 48 pixels used give 3 lines. The minimum of 1 keeps a measured result apart from the 0
        // that stands for "not measured".
        lines = std::max(1, static_cast<int>(std::lround(used / kModalLineHeight)));
    }
    context->setFontSize(size);
    return lines;
}

DialogJson button(const std::string& text, const std::string& action, bool isDefault, int tabIndex)
{
    DialogJson b = {{"Type", "Button"}, {"Text", text}, {"Action", action}, {"TabIndex", tabIndex}};
    if (isDefault) b["Default"] = true;
    return b;
}

DialogJson dialogOf(const std::string& title, DialogJson controls)
{
    return {{"Type", "Dialog"},
            {"Text", title},
            {"Width", kPanelWidth},
            {"Controls", {{"Type", "VStack"}, {"HAlign", "Leading"}, {"Controls", std::move(controls)}}}};
}

// The list holds extensions without their dot, and the comparison is case-sensitive. With a
// non-empty list, a file that has no extension is refused.
bool extensionAllowed(const fs::path& file, const std::vector<std::string>& extensions)
{
    if (extensions.empty()) return true;
    const std::string ext = file.extension().string();
    return std::any_of(extensions.begin(), extensions.end(),
                       [&ext](const std::string& allowed) { return !ext.empty() && ext.substr(1) == allowed; });
}

fs::path startFolderOf(const HB_Dialog::FilePanelRequest& request)
{
    std::string folder = request.startFolder.value_or("");
    if (folder.rfind("file://", 0) == 0) folder.erase(0, 7);
    if (folder.empty())
        if (const char* home = std::getenv("HOME")) folder = home;
    std::error_code error;
    return !folder.empty() && fs::is_directory(folder, error) ? fs::path(folder) : fs::path("/");
}

// The editor can still be answered: it lives, its connection is open and its window exists (it
// goes with the host's window, and nobody could click it then).
bool editorStands(HB_X11_ViewMan& viewMan)
{
    // The order matters: each pointer is tested before the next call goes through it.
    HB_X11_EditorWindow* window = viewMan.getHostView();
    return !viewMan.isClosing() && window && window->isConnected() && window->window() &&
           window->window()->isValid();
}

} // namespace

HB_X11_ModalLoop::HB_X11_ModalLoop(HB_X11_ViewMan& viewMan) : mViewMan(viewMan)
{
    HB_Dialog::installAlertRunner(this);
}

HB_X11_ModalLoop::~HB_X11_ModalLoop()
{
    HB_Dialog::removeAlertRunner(this);
}

DialogJson HB_X11_ModalLoop::describeAlert(const HB_Dialog::AlertRequest& request, int textLines)
{
    const int lines = textLines > 0 ? textLines : estimatedLineCount(request.text);
    DialogJson buttons = DialogJson::array();
    // A button's label is also its action, which runAlert looks up again to get the index. Of two
    // equal labels the first one's index is returned. The first button is the default.
    for (size_t i = 0; i < request.labels.size(); ++i)
        buttons.push_back(button(request.labels[i], request.labels[i], i == 0, static_cast<int>(i)));
    DialogJson controls = DialogJson::array();
    DialogJson title = {{"Type", "Label"}, {"Text", request.title}};
    if (HB_Dialog::Impl::PanelDelegate::markerOfStyle(request.style) != HB_Dialog::Impl::PanelDelegate::Marker::None)
    {
        // room for the style's marker, which the panel draws left of the title
        const int room = static_cast<int>(HB_Dialog::Impl::PanelDelegate::kMarkerRoom);
        DialogJson spacer = {{"Type", "Spacer"}, {"Width", room}, {"Height", room - 4}};
        title = {{"Type", "HStack"}, {"HAlign", "Leading"}, {"Controls", {std::move(spacer), std::move(title)}}};
    }
    controls.push_back(std::move(title));
    // 3 lines give a height of 56; 20 lines are capped at 12 and give 200, and the rest is reached
    // by scrolling.
    controls.push_back({{"Type", "ScrollableText"},
                        {"Text", request.text},
                        {"Height", static_cast<int>(kModalLineHeight * static_cast<float>(std::min(lines, kMaxTextLines))) + 8}});
    controls.push_back({{"Type", "HStack"}, {"HAlign", "Trailing"}, {"Controls", std::move(buttons)}});
    return dialogOf(request.title, std::move(controls));
}

DialogJson HB_X11_ModalLoop::describeFolder(const HB_Dialog::FilePanelRequest& request, const fs::path& folder, size_t page)
{
    std::vector<std::pair<std::string, fs::path>> entries; // shown name, path; folders end in '/'
    std::error_code error;
    // The error_code forms keep file system errors from throwing: an unreadable folder gives an
    // empty list, and an error on the way ends the list with what was read so far.
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error))
    {
        const fs::path& path = it->path();
        const std::string name = path.filename().string();
        if (name.empty() || name[0] == '.') continue;
        std::error_code kindError;
        // A file name cannot contain a slash, so the one added here is a reliable folder mark for
        // the sorting and the button actions below.
        if (it->is_directory(kindError)) entries.emplace_back(name + "/", path);
        else if (extensionAllowed(path, request.extensions))
            entries.emplace_back(name, path);
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        const bool aFolder = a.first.back() == '/', bFolder = b.first.back() == '/';
        return aFolder != bFolder ? aFolder : a.first < b.first;
    });
    // Both bounds are clamped to the entry count. With 30 entries page 2 covers 24 to 29 and has
    // no "Next"; a page past the end is empty rather than out of range.
    const size_t first = std::min(page * kFilesPerPage, entries.size());
    const size_t last = std::min(first + kFilesPerPage, entries.size());
    DialogJson controls = DialogJson::array();
    controls.push_back({{"Type", "Label"}, {"Text", request.message}});
    controls.push_back({{"Type", "Label"}, {"Text", folder.string()}});
    int tab = 0;
    for (size_t i = first; i < last; ++i)
    {
        const bool isFolder = entries[i].first.back() == '/';
        // The prefix tells runOpenFilePanel what was clicked, and it keeps a file called "Cancel"
        // apart from the Cancel button.
        DialogJson b = button(entries[i].first, (isFolder ? "dir:" : "file:") + entries[i].second.string(), false, tab++);
        b["Width"] = kPanelWidth - 40;
        controls.push_back(std::move(b));
    }
    if (first == last) controls.push_back({{"Type", "Label"}, {"Text", "(no files)"}});
    DialogJson row = DialogJson::array();
    // The parent of "/" is "/" itself, so "Up" at the root shows the same folder again.
    row.push_back(button("Up", "dir:" + folder.parent_path().string(), false, tab++));
    if (page > 0) row.push_back(button("Previous", "page:" + std::to_string(page - 1), false, tab++));
    if (last < entries.size()) row.push_back(button("Next", "page:" + std::to_string(page + 1), false, tab++));
    row.push_back(button("Cancel", "Cancel", false, tab++));
    controls.push_back({{"Type", "HStack"}, {"HAlign", "Trailing"}, {"Controls", std::move(row)}});
    return dialogOf(request.message, std::move(controls));
}

bool HB_X11_ModalLoop::step()
{
    if (!editorStands(mViewMan)) return false;
    HB_X11_EditorWindow* window = mViewMan.getHostView();
    pollfd descriptor{window->fd(), POLLIN, 0};
    // The result is not needed: after a timeout the step still pumps and paints, which keeps the
    // editor redrawing at least about every 16 ms while no input comes.
    poll(&descriptor, 1, kStepMs);
    window->pumpEvents();
    // Handling events can close the editor or destroy its window, so the check is repeated before
    // anything is painted.
    if (!editorStands(mViewMan)) return false;
    mViewMan.drawDirtyRegions(nullptr);
    window->doTimerBasedUpdate();
    return true;
}

std::optional<std::string> HB_X11_ModalLoop::runDescription(const DialogJson& description, const char* name,
                                                             HB_Dialog::Impl::PanelDelegate::Marker marker)
{
    struct Answer
    {
        std::optional<std::string> action;
    };
    // Shared with the callback, so a callback that outlives this call still writes to valid
    // memory. Its reference count also shows whether the dialog still exists.
    auto answer = std::make_shared<Answer>();
    const bool shown = HB_Dialog::showDialog(
        mViewMan, description, name,
        [answer](const std::string& action, const HB_Dialog::Values&) { answer->action = action; }, {});
    if (!shown) return std::nullopt;
    if (HB_Dialog::Impl::PanelDelegate* panel = mViewMan.getDialogPanel()) panel->setMarker(marker);
    // the delegate holds the only other reference: it goes when the dialog ends or is replaced
    while (!answer->action && answer.use_count() > 1 && step()) {}
    // Here step() gave up while the dialog was still registered; closing it releases the callback,
    // and the caller gets no action.
    if (!answer->action && answer.use_count() > 1) mViewMan.closeDialogDelegate(); // the editor went
    return answer->action;
}

int32_t HB_X11_ModalLoop::runAlert(const HB_Dialog::AlertRequest& request)
{
    const int lines = measuredLineCount(mViewMan.getContext(), request.text);
    const std::optional<std::string> action = runDescription(describeAlert(request, lines), "alert",
                                                                 HB_Dialog::Impl::PanelDelegate::markerOfStyle(request.style));
    if (!action) return -1;
    // Turns the action back into the label's position: with labels "Yes" and "No", the action "No"
    // returns 1.
    const auto at = std::find(request.labels.begin(), request.labels.end(), *action);
    return at == request.labels.end() ? -1 : static_cast<int32_t>(at - request.labels.begin());
}

void HB_X11_ModalLoop::showNotice(const HB_Dialog::AlertRequest& request)
{
    const int lines = measuredLineCount(mViewMan.getContext(), request.text);
    // The dialog needs a callback, but nobody waits for this answer.
    const auto ignoreAnswer = [](const std::string&, const HB_Dialog::Values&) {};
    if (!HB_Dialog::showDialog(mViewMan, describeAlert(request, lines), "notice", ignoreAnswer, {})) return;
    if (HB_Dialog::Impl::PanelDelegate* panel = mViewMan.getDialogPanel())
        panel->setMarker(HB_Dialog::Impl::PanelDelegate::markerOfStyle(request.style));
}

std::optional<std::string> HB_X11_ModalLoop::runOpenFilePanel(const HB_Dialog::FilePanelRequest& request)
{
    fs::path folder = startFolderOf(request);
    size_t page = 0;
    for (;;)
    {
        // Each round shows a new panel, so the folder is read again on every page change.
        const std::optional<std::string> action = runDescription(describeFolder(request, folder, page), "file panel");
        if (!action || *action == "Cancel") return std::nullopt;
        if (action->rfind("file:", 0) == 0) return action->substr(5);
        if (action->rfind("dir:", 0) == 0)
        {
            // A page number belongs to the folder it was counted in, so a new folder starts at its
            // first page.
            folder = action->substr(4);
            page = 0;
        }
        else if (action->rfind("page:", 0) == 0)
            page = static_cast<size_t>(std::strtoul(action->c_str() + 5, nullptr, 10));
    }
}
