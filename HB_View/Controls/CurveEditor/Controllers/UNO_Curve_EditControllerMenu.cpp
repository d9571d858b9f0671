// The Edit controller's context menu: the codes offered for a context click, with titles where
// an entry's palette name would not say what it does (copying a curve, a value or a selection,
// and which curve a guide action changes).

#include "Controls/CurveEditor/Controllers/UNO_Curve_EditController.h"

#include "Controls/CurveEditor/Exchange/UNO_ClipboardKind.h"
#include "Controls/CurveEditor/View/UNO_ToolCode.h"
#include "Exchange/HB_CopyPasteSession.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <initializer_list>

namespace
{

// Pairs one tool code with two menu titles, because the same code works in either direction and
// the title has to tell which curve it changes.
struct GuideTitle
{
    int32_t code;
    const char* guideEdited; // the curve changes
    const char* curveEdited; // the guide changes
};

// The menu lists the guide actions in the order of these rows. The first title is shown while the
// guide is edited, the second while the curve is: MaxTo then reads Move Points Down To Curve.
const GuideTitle kGuideTitles[] = {
    {ToolCode::MaxTo, "Move Points Down To Guide", "Move Points Down To Curve"},
    {ToolCode::MinTo, "Move Points Up To Guide", "Move Points Up To Curve"},
    {ToolCode::ScaleBelow, "Scale Curve Below Guide", "Scale Guide Below Curve"},
    {ToolCode::ScaleAbove, "Scale Curve Above Guide", "Scale Guide Above Curve"},
    {ToolCode::CutAbove, "Cut Away Curve Above Guide", "Cut Away Guide Above Curve"},
    {ToolCode::CutBelow, "Cut Away Curve Below Guide", "Cut Away Guide Below Curve"},
    {ToolCode::PrintTo, "Replace Curve With Guide", "Replace Guide With Curve"},
    {ToolCode::AddFitting, "Skew Curve With Guide", "Skew Guide With Curve"},
};

// Counts the points that carry kFlagSelected. The menu distinguishes none, exactly one and
// several.
int countSelected(const UnoSpline::Array& curve)
{
    int n = 0;
    for (int i = 0; i < curve.pointCount(); ++i)
        n += (curve.points[i].flags & UnoSpline::kFlagSelected) ? 1 : 0;
    return n;
}

void append(std::vector<int32_t>& codes, std::initializer_list<int32_t> more)
{
    codes.insert(codes.end(), more);
}

} // namespace

int32_t UNO_Curve_EditController::classifyPasteClipboard()
{
    // Without a view manager the answer is None, which makes buildContextMenu leave out the paste
    // entry.
    if (!viewMan) return ClipboardKind::None;
    const std::shared_ptr<HB::Paste::Session> session = viewMan->createPasteSession();
    session->readFromSystemClipboard();
    return classifyClipboard(HB::Paste::getClipboard(session));
}

bool UNO_Curve_EditController::buildContextMenu(vecT<float> position, std::vector<int32_t>& codes,
                                                std::map<int32_t, std::string>& titles)
{
    UNO_Curve_BaseController::buildContextMenu(position, codes, titles);
    CurveFrame& edited = editedFrame();
    // With no curve in the edited frame the result is false, but whatever the base call put into
    // the lists stays there.
    if (!edited.curve) return false;
    prepareCurve(edited.curve);
    const int n = countSelected(*edited.curve);
    // The loop region bit decides between two sets of entries: the loop actions with it, the WAV
    // export without it.
    const bool envelope = (edited.curve->modeBits & UnoSpline::kModeLoopRegion) != 0;
    using namespace ToolCode;
    if (menuHit.hitPoint && envelope) append(codes, {SetLoopStart, SetLoopEnd, Spacer});
    if (guideShown)
    {
        for (const GuideTitle& g : kGuideTitles)
        {
            codes.push_back(g.code);
            titles[g.code] = editingGuide ? g.guideEdited : g.curveEdited;
        }
        codes.push_back(Spacer);
    }
    codes.push_back(Copy);
    // A single selected point is copied as a value, so that case gets no SVG entry.
    if (n == 0)
    {
        codes.push_back(CopySVG);
        titles[Copy] = "Copy Curve";
        titles[CopySVG] = "Copy Curve As SVG";
    }
    else if (n == 1)
        titles[Copy] = "Copy Value";
    else
    {
        codes.push_back(CopySVG);
        titles[Copy] = "Copy Selection";
        titles[CopySVG] = "Copy Selection As SVG";
    }
    const int32_t kind = classifyPasteClipboard();
    // A value needs at least one selected point to go to. Other content is offered for none or for
    // several points but not for exactly one: with a curve on the clipboard, n = 0 gives Paste
    // Curve, n = 1 no entry and n = 2 Paste Into Selection.
    if (kind == ClipboardKind::Value && n >= 1)
    {
        codes.push_back(Paste);
        titles[Paste] = "Paste Value";
    }
    else if (kind != ClipboardKind::Value && kind != ClipboardKind::None && n != 1)
    {
        codes.push_back(Paste);
        titles[Paste] = n >= 2 ? "Paste Into Selection" : "Paste Curve";
    }
    append(codes, {Spacer, FlipX, FlipY, Beautify, Simplify, SinOMatic, LineUp, DistributeX, CleanUp, Spacer,
                   SelectAll});
    if (n >= 1)
    {
        append(codes, {SelectSimilar, InvertSelection, Spacer, Delete});
        if (envelope) append(codes, {Spacer, SetLoopToSelection});
    }
    if (!envelope) append(codes, {Spacer, ExportWav});
    return true;
}
