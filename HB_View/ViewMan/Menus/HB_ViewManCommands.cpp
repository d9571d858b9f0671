// HB_ViewMan: the editor commands that skin buttons carry as four-character codes (presets, undo,
// the GUI editor's align, transform and array tools, links, MIDI and MPE set-up, preset browser
// messages). Links and folders open through the desktop's handler as one argument of a spawned
// process, never through a shell, so a skin's text cannot become a command.
#include "ViewMan/Core/HB_ViewMan.h"

#include "Core/Layout/HB_RootView.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Core/Interface/HB_View_Interface.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "ViewMan/Menus/HB_EditorCommands.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>

// Handed to posix_spawnp, so the opened program runs with this process's environment.
extern char** environ;

namespace
{

using HB_EditorCommands::fourCC;

// Size of the preset run asked for when a step button is used with the Command modifier held; the
// sign comes from the direction.
constexpr int32_t kAutoSteps = 100;
constexpr size_t kMaxSubmissionText = 256;
constexpr size_t kMaxSubmissionCode = 31; // the terminator makes 32
constexpr int kAlignTop = 2, kAlignBottom = 4, kAlignLeft = 12, kAlignRight = 24;

// One parameter and the value it gets for MPE. The value is given as its display text, because
// setAllForMpe finds the number by comparing the texts the parameter shows.
struct MpeSetting
{
    const char* module;
    const char* parameter;
    const char* valueText;
};
// Ordered by module, then parameter, byte-wise.
constexpr MpeSetting kMpeSettings[] = {{"MPE", "Status", "On"},    {"VAzad", "CtrlA", "CC 74 Sound 5"},
                                       {"VCC", "Mode", "poly"},    {"VCC", "PB", "MPE"},
                                       {"VCC", "PBD", "MPE"},      {"Voice", "Logic", "P5Poly"}};

// Children started by openExternally; each is reaped once it has finished.
std::vector<pid_t> gOpenedChildren;

// waitpid with WNOHANG returns 0 while a child still runs, so those stay in the list. A pid
// (finished) or -1 (nothing to wait for) removes the entry. It runs at the start of
// openExternally, so a finished child waits there until the next link or folder is opened.
void reapFinishedChildren()
{
    std::erase_if(gOpenedChildren, [](pid_t child) { return waitpid(child, nullptr, WNOHANG) != 0; });
}

// The list the view interface holds under the name; null (logged) when there is none.
ModulePresetList* findPresetList(HB_View_Interface* viewInterface, const char* name)
{
    ModulePresetList* list = viewInterface ? viewInterface->getModulePresetList(name) : nullptr;
    if (!list) HB_STD::debugPrint("no preset list %s", name);
    return list;
}

// A direction above 0 loads the next preset, anything else the previous one. A missing list is
// only logged.
void stepNamedPresetList(HB_View_Interface* viewInterface, const char* name, int32_t direction)
{
    if (ModulePresetList* list = findPresetList(viewInterface, name))
        direction > 0 ? list->loadNextPreset() : list->loadPreviousPreset();
}

// The browser's view options live on "Presets", whatever list a button names.
void toggleBrowserOption(HB_View_Interface* viewInterface, uint32_t code)
{
    ModulePresetList* list = findPresetList(viewInterface, "Presets");
    if (!list) return;
    // The last branch takes every code but the first two; executeCommand passes only "tgsj",
    // "tgef" and "tgti" here.
    if (code == fourCC("tgsj"))
        list->toggleShowJunk();
    else if (code == fourCC("tgef"))
        list->hideEmptyFolders();
    else
        list->toggleShowTagInspector(); // "Show Tags In Preset Info"
}

} // namespace

// Each entry carries the address of its record as data, and with flags 0 the title is not copied
// either. The records must therefore stay in place as long as the table's entries are used.
void HB_ViewMan::registerCommands(int32_t parent, int32_t itemId)
{
    for (const HB_EditorCommands::Record& record : HB_EditorCommands::getList())
        addNativeMenuItem(parent, itemId, record.name, nullptr, 0, const_cast<HB_EditorCommands::Record*>(&record));
}

// The selection is a chain that starts at mSelectionHead, so a control linked to the head means at
// least two are selected.
bool HB_ViewMan::hasMultipleSelection() const
{
    return mSelectionHead && mSelectionHead->getLinkedControl();
}

void HB_ViewMan::stepPresetList(int32_t direction)
{
    stepNamedPresetList(mViewInterface, "Presets", direction);
}

// A null name is replaced before it reaches the lookup and its log line, which both need a real
// string.
void HB_ViewMan::stepModulePresetList(const char* listName, int32_t direction)
{
    if (listName && std::strcmp(listName, "Presets") == 0)
        stepPresetList(direction);
    else
        stepNamedPresetList(mViewInterface, listName ? listName : "", direction);
}

// True means the process was started, not that the target could be opened: the child's exit status
// is never looked at. The call does not wait, so the GUI thread is not held up.
bool HB_ViewMan::openExternally(const std::string& target)
{
    reapFinishedChildren();
    char program[] = "xdg-open";
    std::string argument = target; // one argument, whatever blanks, quotes or ';' it holds
    char* argv[] = {program, argument.data(), nullptr};
    pid_t child = 0;
    // posix_spawnp returns its error number instead of setting errno, hence the strerror of the
    // result.
    if (const int error = posix_spawnp(&child, program, nullptr, nullptr, argv, environ); error != 0)
    {
        HB_STD::debugPrint("can't open %s: %s", target.c_str(), std::strerror(error));
        return false;
    }
    gOpenedChildren.push_back(child);
    return true;
}

// Aligns the selected controls to the bounds of the first one. With fewer than two selected there
// is nothing to align, and no undo step is made.
void HB_ViewMan::alignSelection(int code)
{
    if (!hasMultipleSelection()) return;
    mSelectionHead->addEditUndo("move", HB_ViewControl::kEditUndoResize, false, false);
    // Taken as a copy, so the reference stays fixed while alignTo moves controls.
    const HB_Rect reference = mSelectionHead->getBounds();
    mSelectionHead->alignTo(&reference, code, true);
    commitPendingUndo();
}

// Applies the root view's transform fields to the selection: an offset and a size in percent, for
// example 150 becomes the factor 1.5. At 100 percent both ways the factors are exactly 1 and only
// the move is done, under its own undo name. The undo entry is added before anything changes, and
// commitPendingUndo closes the step.
void HB_ViewMan::transformSelection()
{
    if (!mSelectionHead || !mRootView) return;
    const auto dx = static_cast<float>(mRootView->getTransformX());
    const auto dy = static_cast<float>(mRootView->getTransformY());
    const float sx = static_cast<float>(mRootView->getTransformWidthPercent()) * 0.01f;
    const float sy = static_cast<float>(mRootView->getTransformHeightPercent()) * 0.01f;
    if (sx == 1.f && sy == 1.f)
    {
        mSelectionHead->addEditUndo("move", HB_ViewControl::kEditUndoResize, false, false);
        mSelectionHead->moveBy(false, true, dx, dy);
    }
    else
    {
        mSelectionHead->addEditUndo("scale", HB_ViewControl::kEditUndoResize, true, false);
        mSelectionHead->moveBy(false, true, dx, dy);
        mSelectionHead->scaleBy(false, true, sx, sy);
    }
    commitPendingUndo();
}

// Continues a row that the user began with one clone. The distance from the prototype to the
// selected control is the step: with the prototype at x 10 and the selected control at x 40, each
// further copy is placed 30 to the right of the one before. A selected control without a prototype
// gives no step, so nothing happens.
void HB_ViewMan::arrayClone()
{
    HB_ViewControl* selected = mSelectionHead;
    HB_ViewControl* model = selected ? selected->getPrototype() : nullptr;
    if (!model || !mRootView) return;
    const float stepX = selected->getBounds().x - model->getBounds().x;
    const float stepY = selected->getBounds().y - model->getBounds().y;
    const int32_t members = mRootView->getCloneArrayCount();
    HB_STD::debugPrint("doing %d clones now...", members);
    // With a count of 5 the loop runs for i = 2, 3 and 4 and makes three copies; a count of 2 or
    // less makes none.
    for (int32_t i = 2; i < members && selected; ++i) // the model and the selected control are the first two
    {
        HB_ViewControl* copy = selected->clone(false, nullptr, stepX, stepY);
        mSelectionHead = nullptr;
        rebuildSelection(nullptr, false);
        if (copy) setMouseControl(copy, false);
        // The new copy is the source of the next one, so the steps add up. A clone that failed is
        // null here and ends the loop.
        selected = copy;
    }
}

// Sets the parameters in kMpeSettings to the values whose display text matches. A parameter that
// this product lacks is logged and skipped, and the others are still set. The undo entries are
// gathered and committed together at the end.
void HB_ViewMan::setAllForMpe()
{
    HB_View_Interface* bridge = mViewInterface;
    if (!bridge) return;
    for (const MpeSetting& setting : kMpeSettings)
    {
        const HB_parameter* p = bridge->findParameter(setting.module, setting.parameter);
        if (!p)
        {
            HB_STD::debugPrint("MPE Set All Action: did not find param %s::%s", setting.module, setting.parameter);
            continue;
        }
        const int32_t id = p->paramNumber;
        // The candidates lie one apart from minValue to maxValue inclusive: a range of 0 to 4
        // gives count 4 and five values to compare.
        const auto count = static_cast<int32_t>(p->maxValue - p->minValue);
        for (int32_t k = 0; k <= count; ++k)
        {
            const float v = p->minValue + static_cast<float>(k);
            if (bridge->getValueStringForValue(id, HB_ParamValue::fromFloat(v), 0).toString() != setting.valueText)
                continue;
            // The undo entry needs a control and its port, so the first connected one stands for
            // the parameter. It is added before view_setParameter, while the old value is still in
            // place. Without a connected control the value is set with a log line and no undo
            // entry.
            const auto connected = bridge->getConnectedControls(id, false);
            if (connected.empty())
                HB_STD::debugPrint("MPE Set All Action: did not find control for param %s::%s", setting.module,
                                   setting.parameter);
            else
                addUndo(new HB_ViewControl_ParameterUndoPort(this, "set mpe values", connected.front().port->index,
                                                             connected.front().control));
            bridge->view_setParameter(id, &v);
        }
    }
    commitPendingUndo();
}

// Builds the link from a text of at most size bytes. Digits, capitals, '-', '!' and '?' are kept,
// small letters are made capitals and the rest is dropped, so "ab-3 x" becomes "AB-3X". What
// remains can stand in a URL query without escaping.
void HB_ViewMan::submitCode(const char* text, size_t size)
{
    std::string code;
    // Stops at the first of four ends: a null text, size, a terminator or 256 characters read. The
    // size is tested before text[i], so a block without a terminator is not read past its end.
    for (size_t i = 0; text && i < size && text[i] && i < kMaxSubmissionText; ++i)
    {
        // The ctype functions are undefined for negative values, which a plain char above 127 may
        // have.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '-' || c == '!' || c == '?' || std::isdigit(c) || std::isupper(c))
            code.push_back(static_cast<char>(c));
        else if (std::islower(c))
            code.push_back(static_cast<char>(std::toupper(c)));
    }
    // A code that is too long is dropped whole rather than cut, and no link is opened.
    if (code.size() > kMaxSubmissionCode) return;
    const std::string url = std::string("https://www.") + mProduct.manufacturer + ".com/sallowmere-submit?code=" + code;
    HB_STD::debugPrint("%s", url.c_str());
    executeCommand(fourCC("_lnk"), url.c_str());
}

// Runs one command. The meaning of text depends on the code: a list name for the preset steps, a
// link for "_web" and "_lnk", a path for "_dir"; the other commands ignore it. It may be null, and
// unknown codes do nothing.
void HB_ViewMan::executeCommand(uint32_t code, const char* text)
{
    switch (code)
    {
    case fourCC("nepr"):
    case fourCC("pvpr"):
    {
        const int32_t direction = code == fourCC("nepr") ? 1 : -1;
        // The modifier comes on top of the normal step: "pvpr" with Command requests -100 steps
        // and still loads the previous preset at once.
        if (mInput.lastModifiers & HB_ViewControl::kModifierCommand)
            mTickRequests.setPresetSteps(direction * kAutoSteps);
        stepModulePresetList(text ? text : "Presets", direction);
        return;
    }
    case fourCC("undo"): undo(); return;
    case fourCC("redo"): redo(); return;
    case fourCC("alnt"): alignSelection(kAlignTop); return;
    case fourCC("alnl"): alignSelection(kAlignLeft); return;
    case fourCC("alnr"): alignSelection(kAlignRight); return;
    case fourCC("alnb"): alignSelection(kAlignBottom); return;
    case fourCC("xfrm"): transformSelection(); return;
    case fourCC("xarr"): arrayClone(); return;
    case fourCC("_web"):
    case fourCC("_lnk"):
        if (text && text[0] == '-')
            HB_STD::debugPrint("not a link: %s", text); // would read as an option
        else
            openExternally(text ? text : std::string("https://www.") + mProduct.manufacturer + ".com");
        return;
    case fourCC("_dir"):
        // Without a path nothing opens, unlike the link commands, which fall back to the
        // manufacturer's site. A relative path is resolved against the working directory of the
        // process.
        if (text)
        {
            std::error_code error;
            const std::filesystem::path folder = std::filesystem::absolute(text, error); // no leading '-'
            if (!error) openExternally(folder.string());
        }
        return;
    case fourCC("rmaM"): clearAllMidiAssigns(); return;
    case fourCC("smpe"): setAllForMpe(); return;
    case fourCC("tgsj"):
    case fourCC("tgef"):
    case fourCC("tgti"): toggleBrowserOption(mViewInterface, code); return;
    case fourCC("folU"):
    case fourCC("cleF"):
    case fourCC("resP"):
    case fourCC("pbSD"):
    case fourCC("pbSS"):
    {
        // Pairs each browser command with the message number broadcast from the root control. The
        // list name is a literal whose const is cast away for the call, so receivers may only read
        // it.
        constexpr std::pair<uint32_t, HB_AOMessage> kBrowserMessages[] = {
            {fourCC("folU"), 112}, {fourCC("cleF"), 113}, {fourCC("resP"), 114}, {fourCC("pbSD"), 124}, {fourCC("pbSS"), 125}};
        for (const auto& [command, message] : kBrowserMessages)
            if (command == code && mRootControl)
                mRootControl->broadcastMessage(0, message, 0, const_cast<char*>("Presets"));
        return;
    }
    case fourCC("_pst"):
    {
        if (std::strcmp(mProduct.name, "Sallowmere") != 0)
        {
            HB_STD::debugPrint("not Sallowmere");
            return;
        }
        const HB_parameter* p = mViewInterface ? mViewInterface->findParameter("FDN", "Params") : nullptr;
        // For this parameter maxValue serves as the block's size in bytes. It is held at 0 or
        // above because converting a negative float to size_t is undefined.
        if (p) // the text is the parameter's data block, which need not hold a terminator
            submitCode(static_cast<const char*>(mViewInterface->getParameterValue(p->paramNumber)),
                       static_cast<size_t>(std::max(p->maxValue, 0.f)));
        return;
    }
    default: return;
    }
}
