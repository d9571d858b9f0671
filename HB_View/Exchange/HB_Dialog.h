#pragma once
/* Dialogs of the editor. A dialog is described in JSON (one file per dialog in the locale's
   "dialogs" folder, so every locale words and sizes its own): HB_DialogDescription.cpp parses it
   into a tree of controls, HB_DialogLayout.cpp gives every control a frame, HB_DialogShow.cpp
   finds, parses, lays out and shows a dialog and offers the simple alerts, and the delegate draws
   it. On Linux the delegate is a panel drawn inside the editor by our own widgets
   (HB_DialogPanel): no toolkit, no window of its own. The view manager holds at most one
   delegate and owns it; the answer comes later through the result callback.

   Alerts (showMessage, showChoice) and the file panel block until the user answers: they go to
   the alert runner, which the platform installs (the Linux editor runs a nested loop on its own
   X connection); without one they answer the first button and nothing is shown. A notice
   (showNotice) needs no answer and returns at once: the editor's timer tasks show theirs that way,
   since a nested loop inside the host's timer holds the host's interface and transport. */

#include "Core/Objects/HB_Rect.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

class HB_Locale;
class HB_ViewMan;

namespace HB_Dialog
{

enum class Type : int32_t
{
    Unknown = 0,
    Alert = 1,
    Dialog = 2,
};

enum class ControlType : int32_t
{
    Unknown = 0,
    Label = 1,
    Button = 2,
    CheckBox = 3,
    TextInput = 4,
    MultilineTextInput = 5,
    ScrollableText = 6,
    VStack = 7,
    HStack = 8,
    Spacer = 9,
    Fixed = 10,
};

enum class Alignment : int32_t
{
    None = 0,
    Center = 1,
    Leading = 2,
    Trailing = 3,
};

struct Padding
{
    float leading = 0.f, trailing = 0.f, top = 0.f, bottom = 0.f;
};

using Values = std::map<std::string, std::string>;
using ResultCallback = std::function<void(const std::string& action, const Values& values)>;
using Translate = std::function<std::string(const std::string&)>;

struct Control
{
    ControlType type = ControlType::Unknown;
    std::optional<std::string> tag, text;
    std::optional<int32_t> maxTextSize;
    std::optional<std::string> value, action;
    std::optional<int32_t> posX, posY, width, height;
    std::optional<Padding> padding;
    std::optional<Alignment> hAlign, vAlign;
    std::optional<int32_t> hWeight, vWeight;
    std::optional<int32_t> tabIndex;
    std::vector<std::string> flags;
    std::vector<Control> children;
    // layout results (dialog units, origin top left)
    HB_Rect frame{};
    Padding resolvedPadding{};
    Alignment resolvedHAlign = Alignment::None, resolvedVAlign = Alignment::None;
};

struct Description
{
    Type type = Type::Unknown;
    std::string title;
    std::optional<int32_t> posX, posY, width, height;
    Control root;
    HB_Rect windowFrame{};
};

struct Metrics
{
    Padding defaultPadding{2.f, 2.f, 2.f, 2.f};
    Alignment defaultVAlign = Alignment::Center;
    Alignment defaultHAlign = Alignment::Center;
    Padding rootPadding{16.f, 16.f, 16.f, 16.f};
    float unit = 1.f;
};

// The seam between the dialog system and what draws it. Rectangles handed to the add operations
// are content rectangles in dialog coordinates.
class Delegate
{
  public:
    explicit Delegate(ResultCallback callback = {}, HB_Rect viewFrame = {})
        : resultCallback(std::move(callback)), viewFrame(viewFrame)
    {
    }
    virtual ~Delegate() = default;
    virtual void open(const HB_Rect& windowFrame, const std::string& title) = 0;
    virtual HB_Rect measureLabel(const std::string& text) = 0;
    virtual HB_Rect measureButton(const std::string& text) = 0;
    virtual HB_Rect measureCheckBox(const std::string& text) = 0;
    virtual HB_Rect measureTextInput(const std::string& text) = 0;
    virtual HB_Rect measureMultilineTextInput(const std::string& text) = 0;
    virtual HB_Rect measureScrollableText(const std::string& text) = 0;
    virtual void addLabel(const HB_Rect& rect, const std::string& text) = 0;
    virtual void addButton(const HB_Rect& rect, const std::string& text, const std::string& action, bool isDefault,
                           std::optional<int32_t> tabIndex) = 0;
    virtual void addCheckBox(const HB_Rect& rect, const std::string& value, const std::string& tag,
                             const std::string& text, std::optional<int32_t> tabIndex) = 0;
    virtual void addTextInput(const HB_Rect& rect, const std::string& text, const std::string& tag,
                              int32_t maxTextSize, std::optional<std::string> action, bool isDefault,
                              std::optional<int32_t> tabIndex) = 0;
    virtual void addMultilineTextInput(const HB_Rect& rect, const std::string& text, const std::string& tag,
                                       int32_t maxTextSize, std::optional<std::string> action, bool isDefault,
                                       std::optional<int32_t> tabIndex) = 0;
    virtual void addScrollableText(const HB_Rect& rect, const std::string& text) = 0;
    virtual void run() = 0;
    virtual const Metrics& getMetrics() = 0;
    // A key press while the dialog is open (modifier bits 1 Shift, 2 Control, 4 Option, 8 Command).
    virtual bool handleKey(int32_t /*character*/, int32_t /*modifiers*/) { return false; }

    ResultCallback resultCallback;
    HB_Rect viewFrame; // the editor view when the delegate was made
};

// --- descriptions ---
Description parseDescription(const nlohmann::json& description, std::string_view dialogName, const Values& values,
                             const Translate& translate);
// "Type:'text' [tag]", for messages.
std::string describeControl(const Control& control);
const char* controlTypeName(ControlType type);
bool hasFlag(const Control& control, std::string_view flag);

// --- layout ---
// Frames of every control and the window frame, centred in the delegate's view frame; returns its origin.
vecT<float> layoutDialog(Description& description, Delegate& delegate);
void layoutControl(Control& control, Delegate& delegate, const HB_Rect& rect);
bool isHorizontallyFlexible(const Control& control);
bool isVerticallyFlexible(const Control& control);

// --- showing ---
// The dialog "dialogs/<name>.json" of the view manager's locale, filled with values. Returns at
// once; the callback runs at most once, after the dialog has gone. False when nothing is shown
// (no locale archive, no such file, damaged JSON, no stack at the root): the callback never runs.
bool showDialog(HB_ViewMan& viewMan, std::string_view name, const ResultCallback& callback, const Values& values);
bool showDialog(HB_ViewMan& viewMan, const nlohmann::json& description, std::string_view name,
                const ResultCallback& callback, const Values& values);
// One delegate operation per leaf control, depth first.
void createControls(const Control& control, Delegate& delegate);

// A title or text of an alert, translated through a locale when the flag is set.
struct AlertText
{
    std::string text;
    int32_t translate = 1;
};

// Button sets: 1 OK; 3 OK, Cancel; 12 Yes, No; 14 Yes, No, "Cancels". Answers the code pressed.
std::optional<int32_t> showMessage(HB_ViewMan& viewMan, const AlertText& title, const AlertText& text,
                                   int32_t buttonSet, int32_t style);
std::optional<int32_t> showMessage(const std::string& title, const std::string& text, int32_t buttonSet,
                                   int32_t style);
// One OK button; shown inside the editor, returns at once (no nested loop).
void showNotice(HB_ViewMan& viewMan, const AlertText& title, const AlertText& text, int32_t style);
// Answers the caller's own label of the button pressed.
std::string showChoice(HB_ViewMan& viewMan, const AlertText& title, const AlertText& text,
                       const std::vector<std::string>& labels, int32_t style);

// --- alerts and the file panel ---
struct FileFilter
{
    std::string name;
    std::vector<std::string> extensions; // with the leading dot: ".vqp"
};

// What the platform shows: the labels already translated. style 3 warning, 4 critical, else
// informational.
struct AlertRequest
{
    std::string title, text;
    std::vector<std::string> labels;
    int32_t style = 0;
};
struct FilePanelRequest
{
    std::string message;
    std::vector<std::string> extensions; // without the dot
    std::optional<std::string> startFolder;
};
class AlertRunner
{
  public:
    virtual ~AlertRunner() = default;
    // Index of the label pressed; runs until the user answers.
    virtual int32_t runAlert(const AlertRequest& request) = 0;
    virtual std::optional<std::string> runOpenFilePanel(const FilePanelRequest& request) = 0;
    // Shows an alert that needs no answer and returns at once; a runner that can only run alerts
    // runs it as one.
    virtual void showNotice(const AlertRequest& request) { runAlert(request); }
};
// The runner alerts go to (borrowed; null removes it). The latest installed wins; removing a
// runner that is not installed does nothing.
void installAlertRunner(AlertRunner* runner);
void removeAlertRunner(AlertRunner* runner);

int32_t runAlert(HB_Locale* locale, const std::string& title, const std::string& text,
                 const std::vector<std::string>& labels, int32_t style);
std::optional<int32_t> showButtonSetAlert(HB_Locale* locale, const AlertText& title, const AlertText& text,
                                          int32_t buttonSet, int32_t style);
void showNoticeAlert(HB_Locale* locale, const AlertText& title, const AlertText& text, int32_t style);
std::string showLabelledAlert(HB_Locale* locale, const AlertText& title, const AlertText& text,
                              const std::vector<std::string>& labels, int32_t style);
std::optional<std::string> showOpenFilePanel(const std::string& message, const std::optional<FileFilter>& filter,
                                             const std::optional<std::string>& startFolder);

} // namespace HB_Dialog
