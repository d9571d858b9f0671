// The step graph's keys and its clipboard: copy writes one line of percent per step, paste takes
// such a value list or a curve text, and the step count follows what was pasted.

#include "Controls/Editors/HB_View_GenericStep.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Curves/UnoSpline_Text.h"
#include "Exchange/HB_ClipboardTypes.h"
#include "Exchange/HB_CopyPasteSession.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr auto kTypeCurve = HB_Clipboard::kQVM_Script;
constexpr auto kTypeText = HB_Clipboard::kText;

float clampUnit(float v)
{
    return std::fmin(1.f, std::fmax(-1.f, v));
}

bool hasCurveMarkers(const std::string& text)
{
    auto has = [&](const char* marker) { return text.find(marker) != std::string::npos; };
    return (has("// ostrel Bezier Curve") && has("// Version 1.0")) || (has("FitCurve ") && has("MaxPoints"));
}

// Blanks and tabs, then a number; a line feed or a letter first makes no value list.
bool startsWithNumber(const std::string& text)
{
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos) return false;
    if (text[i] == '+' || text[i] == '-') ++i;
    if (i < text.size() && text[i] == '.') ++i;
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

void appendLine(std::string& text, float value)
{
    char line[64];
    HB_STD::sprintv(line, "%.5f,\n", static_cast<double>(value * 100.f));
    text += line;
}

} // namespace

bool HB_View_GenericStep::handleKeyEvent(int charCode, uint32_t modifiers)
{
    const bool command = (modifiers & kModifierCommand) != 0;
    const int n = std::clamp(mNumSteps, 0, kMaxSteps);
    switch (charCode)
    {
    case 8:
        resetSteps();
        return true;
    case 27:
        deselectAll();
        return true;
    case 63:
        randomizeSteps();
        return true;
    case 114:
        reverseSteps();
        return true;
    case 105:
        if (command)
            invertSelection();
        else
            invertSteps();
        return true;
    default:
        break;
    }
    if (!command) return HB_ViewControl::handleKeyEvent(charCode, modifiers);
    switch (charCode)
    {
    case 28:
    case 29:
        shiftSelection(charCode == 29);
        return true;
    case 50:
    case 51:
    case 52:
        selectEvery(charCode - 48);
        return true;
    case 97:
        std::fill(mSelected, mSelected + n, 1);
        mSelectionMode = true;
        invalidate();
        return true;
    case 99:
        copyStepsToClipboard();
        return true;
    case 100:
        deselectAll();
        return true;
    case 118:
        mPasteKind = evaluateClipboard();
        pasteSteps();
        return true;
    default:
        return HB_ViewControl::handleKeyEvent(charCode, modifiers);
    }
}

void HB_View_GenericStep::addMenuClipboardItems(HB_Menu::Menu& menu)
{
    const char* copyTitle = mPressOnDot ? "Copy One Value" : mSelectionMode ? "Copy Selected" : "Copy";
    menu.addAction(copyTitle, [this] { copyStepsToClipboard(); });
    mPasteKind = evaluateClipboard();
    if (mPasteKind == kPasteNothing) return;
    const char* pasteTitle = mPasteKind == kPasteCurve ? "Paste Curve"
                             : mSelectionMode          ? "Paste To Selection"
                                                       : "Paste";
    menu.addAction(pasteTitle, [this] { pasteSteps(); });
}

void HB_View_GenericStep::writeValueListText(std::string& text) const
{
    // a press beyond the last step copies nothing rather than a value outside the store
    if (mPressOnDot && mPressStep >= 0)
    {
        if (mPressStep < std::min(mNumSteps, kMaxSteps)) appendLine(text, mSteps[mPressStep]);
        return;
    }
    for (int i = 0; i < std::clamp(mNumSteps, 0, kMaxSteps); ++i)
        if (!mSelectionMode || mSelected[i]) appendLine(text, mSteps[i]);
}

void HB_View_GenericStep::copyStepsToClipboard()
{
    std::string text;
    writeValueListText(text);
    HB_STD::debugPrint("%s", text.c_str());
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    std::shared_ptr<HB::Copy::Session> session = viewMan->createCopySession();
    if (!session) return;
    HB_Clipboard::Item item;
    item.addValue(text, kTypeText);
    HB::Copy::getClipboard(session).addItem(std::move(item));
}

int HB_View_GenericStep::evaluateClipboard()
{
    mPasteValues.clear();
    HB_ViewMan* viewMan = getViewMan();
    std::shared_ptr<HB::Paste::Session> session = viewMan ? viewMan->createPasteSession() : nullptr;
    if (!session) return kPasteNothing;
    HB_Clipboard::Clipboard& clipboard = HB::Paste::getClipboard(session);
    const std::optional<std::string> curve = clipboard.getText(kTypeCurve);
    const std::optional<std::string> text = clipboard.getText(kTypeText);
    if (curve && pasteQVM(*curve)) return kPasteCurve;
    if (!curve && text && hasCurveMarkers(*text) && pasteQVM(*text)) return kPasteCurve;
    mPasteValues.clear();
    if (!text) return kPasteNothing;
    if (!startsWithNumber(*text)) return kPasteNothing;
    size_t lineStart = 0;
    while (lineStart <= text->size())
    {
        size_t lineEnd = text->find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = text->size();
        const std::string line = text->substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (line.size() < 2) continue;
        size_t pieceStart = 0;
        while (pieceStart <= line.size())
        {
            size_t pieceEnd = line.find(',', pieceStart);
            if (pieceEnd == std::string::npos) pieceEnd = line.size();
            std::string piece = line.substr(pieceStart, pieceEnd - pieceStart);
            pieceStart = pieceEnd + 1;
            piece.erase(0, piece.find_first_not_of(" \t\r"));
            float value = 0.f;
            if (!piece.empty() && parseFloat(piece.c_str(), &value, false) > 0) mPasteValues.push_back(value);
        }
    }
    if (!mPasteValues.empty())
    {
        HB_STD::debugPrint("Found values in Pasteboard:");
        for (float v : mPasteValues) HB_STD::debugPrint("%.5f", static_cast<double>(v));
    }
    return kPasteValueList;
}

bool HB_View_GenericStep::pasteQVM(const std::string& text)
{
    std::string status;
    const UnoSpline::Array curve = UnoSpline::deQvmify(text, status);
    if (status != "SUCCESS")
    {
        HB_STD::debugPrint("pasteQVM not successful...");
        HB_STD::debugPrint("%s", status.c_str());
        return false;
    }
    const int count = curve.pointCount();
    if (count < 2)
    {
        HB_STD::debugPrint("too few points");
        return false;
    }
    HB_STD::debugPrint("pasteQVM SUCCESSFUL");
    const float x0 = curve.points[0].XY.x;
    float xmax = x0;
    for (int i = 0; i < count; ++i) xmax = std::max(xmax, curve.points[i].XY.x);
    const float span = xmax - x0;
    const int n = std::clamp(mNumSteps, 1, kMaxSteps);
    // one step takes the curve's start rather than dividing by zero
    for (int j = 0; j < n; ++j)
    {
        const float x = n > 1 ? static_cast<float>(j) * span / static_cast<float>(n - 1) : 0.f;
        mPasteValues.push_back(2.f * curve.valueAt(true, x) - 1.f);
    }
    return true;
}

void HB_View_GenericStep::pasteToSelection(int m, int old)
{
    HB_STD::debugPrint("pasting Curve of %d values to %d steps (selected)", m, old);
    int c = 0;
    for (int i = 0; i < old; ++i) c += mSelected[i] != 0;
    const float stride = c >= 2 ? static_cast<float>(m) / static_cast<float>(c - 1) : 1.f;
    const bool list = mPasteKind == kPasteValueList;
    float pos = 0.f;
    for (int i = 0; i < old; ++i)
    {
        if (!mSelected[i]) continue;
        int k = static_cast<int>(std::floor(list ? pos : pos + 0.5f));
        k = std::clamp(k, 0, m - 1);
        mSteps[i] = clampUnit(mPasteValues[static_cast<size_t>(k)] * (list ? 0.01f : 1.f));
        pos += stride;
    }
}

void HB_View_GenericStep::pasteValueList(int m)
{
    if (mNumStepsFromTable)
    {
        int table = 0;
        mNumSteps = kStepCounts[0];
        for (int j = 0; j < m && j < kMaxSteps; ++j)
        {
            if (j >= mNumSteps) mNumSteps = kStepCounts[++table];
            mSteps[j] = clampUnit(mPasteValues[static_cast<size_t>(j)] * 0.01f);
        }
        const float last = clampUnit(mPasteValues[static_cast<size_t>(std::min(m, kMaxSteps) - 1)] * 0.01f);
        for (int j = m; j < mNumSteps; ++j) mSteps[j] = last;
        return;
    }
    for (int j = 0; j < std::min(m, kMaxSteps); ++j) mSteps[j] = clampUnit(mPasteValues[static_cast<size_t>(j)] * 0.01f);
    mNumSteps = std::min(m, kMaxSteps);
}

void HB_View_GenericStep::sendNumSteps(int old)
{
    if (mNumSteps == old) return;
    float value = static_cast<float>(mNumSteps);
    if (mNumStepsFromTable)
    {
        int index = kNumStepCounts - 1;
        while (index > 0 && kStepCounts[index - 1] >= mNumSteps) --index;
        value = static_cast<float>(index);
    }
    setAndSendParameterValue(kPortNumSteps, &value);
}

int HB_View_GenericStep::pasteSteps()
{
    const int m = static_cast<int>(std::min(mPasteValues.size(), size_t{1} << 20));
    const int old = std::clamp(mNumSteps, 0, kMaxSteps);
    if ((mPasteKind == kPasteValueList && mSelectionMode && m >= 2) || (mPasteKind == kPasteCurve && mSelectionMode && m >= 1))
        pasteToSelection(m, old);
    else if (mPasteKind == kPasteValueList)
    {
        HB_STD::debugPrint("pasting FloatValue of %d values to %d steps", m, old);
        if (m == 0)
        {
            HB_STD::debugPrint("empty ClipBoardContent");
            return mNumSteps;
        }
        if (m == 1)
        {
            HB_STD::debugPrint("single value %f", static_cast<double>(mPasteValues[0]));
            const float d = clampUnit(mPasteValues[0] * 0.01f);
            if (mSelectionMode)
            {
                for (int i = 0; i < kMaxSteps; ++i)
                    if (mSelected[i]) mSteps[i] = d;
            }
            else if (mHoverStep >= 0 && mHoverStep < kMaxSteps)
                mSteps[mHoverStep] = d;
        }
        else
            pasteValueList(m);
    }
    else if (mPasteKind == kPasteCurve)
    {
        // a curve sampled for another step count still lands inside the range and the store
        HB_STD::debugPrint("pasting Curve of %d values to %d steps", m, old);
        for (int j = 0; j < std::min(m, kMaxSteps); ++j) mSteps[j] = clampUnit(mPasteValues[static_cast<size_t>(j)]);
    }
    else
    {
        HB_STD::debugPrint("pasting unknown Clipboard to Steps");
        return mNumSteps;
    }
    HB_ViewMan* viewMan = getViewMan();
    if (viewMan)
    {
        if (const HB_parameter* p = getParamInfo(kPortSteps))
            viewMan->addUndo(new HB_ViewControl_ParameterUndo(viewMan, "Change Parameter", p, this));
        if (const HB_parameter* p = getParamInfo(kPortNumSteps))
            viewMan->addUndo(new HB_ViewControl_ParameterUndo(viewMan, "Change Parameter", p, this));
    }
    sendSteps();
    sendNumSteps(old);
    invalidate();
    return mNumSteps;
}
