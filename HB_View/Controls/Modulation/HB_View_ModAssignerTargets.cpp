// The target finder: while the pointer rests on an assigner, every control on screen that shows a
// selector set to its source, or a client it attached to a route of its source, gets a frame, and
// in "Lasers" or "Tentacles" a beam from the assigner. The tree is walked and hit-tested once per
// entering; drawing reuses the stored frames and arrows.

#include "Controls/Modulation/HB_View_ModAssigner.h"
#include "Controls/Modulation/HB_View_ModClient.h"
#include "Controls/Modulation/HB_View_Modulation.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_PathGeometry.h"
#include "ViewMan/Core/HB_LayerList.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

// Working record for one parameter, alive during collectTargets(). Just the resulting rectangles
// and arrow spots outlast the walk.
struct HB_View_ModAssigner::TargetEntry
{
    int32_t parameter;
    int32_t port; // -1: an attached modulation client
    HB_ViewControl* control;
    // Can cover several neighbouring controls of the same parameter, see addTargetEntry().
    HB_Rect rect;
    // Bounds of the nearest ancestor that the control lies wholly outside of; stays empty, with
    // side 0, if no such ancestor is found.
    HB_Rect clip;
    int32_t kind;       // 1 direct selector, 2 attached client, 3 matrix selector, 4 category selector, 6 by text
    int32_t visibility; // 0 visible and on top, 1 hidden, 2 covered at its centre
    int32_t side;       // 0 none, 1 left, 2 right, 3 above, 4 below its clip
};

namespace
{

// Has to equal the mask in the menu's isDirectSelector(), or the finder and the menu would
// disagree on what a direct selector is.
constexpr uint32_t kTargetSelectorFlagMask = 0x101E0110u;
constexpr uint32_t kCategoryFlags = 0x20000 | 0x40000 | 0x80000;
constexpr uint32_t kExcludedFromModulation = 0x1000;

vecT<float> targetCentre(const HB_Rect& r)
{
    return {r.x + r.w * 0.5f, r.y + r.h * 0.5f};
}

// Edges that merely touch count as overlapping: a span from 0 to 10 overlaps one from 10 to 20.
bool targetsOverlap(const HB_Rect& a, const HB_Rect& b)
{
    return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

HB_Rect unitedRect(const HB_Rect& a, const HB_Rect& b)
{
    const float x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {x, y, std::max(a.x + a.w, b.x + b.w) - x, std::max(a.y + a.h, b.y + b.h) - y};
}

bool isMatrixTargetKey(const char* text)
{
    return text[0] == 'M' && text[1] == 'M' && static_cast<unsigned char>(text[2]) < 64;
}

// Where segment a-b crosses segment c-d: the parameter along a-b, or none.
std::optional<float> crossing(vec2 a, vec2 b, vec2 c, vec2 d)
{
    // Solves a + t*r = c + u*s with cross products. For a (0,0), b (10,0), c (4,-2), d (4,2):
    // cross is 40, t is 16/40 = 0.4 and u is 20/40 = 0.5, so the lines meet at (4,0).
    const vec2 r{b.x - a.x, b.y - a.y}, s{d.x - c.x, d.y - c.y};
    const float cross = r.x * s.y - r.y * s.x;
    // Parallel segments and segments of no length give a cross product near 0, which must not be
    // divided by.
    if (std::fabs(cross) < 1e-5f) return std::nullopt;
    const vec2 q{c.x - a.x, c.y - a.y};
    const float t = (q.x * s.y - q.y * s.x) / cross, u = (q.x * r.y - q.y * r.x) / cross;
    if (t < 0.f || t > 1.f || u < 0.f || u > 1.f) return std::nullopt;
    return t;
}

} // namespace

bool HB_View_ModAssigner::mouseEnter(vecT<float>, vecT<float>)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return false;
    // Read again on entering, so a choice stored through another assigner takes effect here. A
    // missing or unknown name leaves the mode as it is.
    if (const char* stored = viewMan->getPreference("ModAssigner", "Target Finder", 1))
        for (int32_t mode = 0; mode < kNumFinderModes; ++mode)
            if (std::strcmp(stored, getTargetFinderModeNames()[mode]) == 0) setTargetFinderMode(mode);
    // Targets are collected in whatever mode is set; kFinderOff is checked later, when drawing.
    mTargetsShown = collectTargets();
    if (mTargetsShown)
    {
        viewMan->getLayers().addLayeredControl(this, true, false);
        // The overlay bounds must be brought up to date before they are invalidated, or the wrong
        // area would be redrawn.
        updateOverlayBounds(true);
        viewMan->invalidateRect(&mOverlayBounds);
    }
    mHovered = true;
    invalidate();
    return true;
}

void HB_View_ModAssigner::mouseExit(vecT<float>, vecT<float>)
{
    if (mTargetsShown) endTargetFinder();
    if (mHovered)
    {
        mHovered = false;
        invalidate();
    }
}

void HB_View_ModAssigner::endTargetFinder()
{
    mTargetsShown = false;
    mTargetRects.clear();
    mTargetSpots.clear();
    if (HB_ViewMan* viewMan = getViewMan())
    {
        // The bounds computed on entering still describe the area with frames and beams, which has
        // to be repainted without them.
        viewMan->invalidateRect(&mOverlayBounds);
        viewMan->getLayers().removeLayeredControl(this);
    }
    invalidate();
}

bool HB_View_ModAssigner::collectTargets()
{
    mTargetRects.clear();
    mTargetSpots.clear();
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || !viewInterface()) return false;
    const int32_t source = getSourceIndex();
    // examineControl() looks clients up in mMatrixClients, so that list has to be filled before
    // the walk.
    if (mMatrixClientsPending) findMatrixClients();
    std::vector<TargetEntry> entries;
    forEachViewControl(viewMan->getRootControl(), [&](HB_ViewControl* c) { examineControl(c, entries, source); });
    bool anything = false;
    for (const TargetEntry& e : entries)
    {
        if (e.visibility == 1) continue;
        // A covered target gets no frame but a 16 by 16 arrow in a corner of its clip. With clip x
        // 100, y 50, w 200, h 120 and side 2, the arrow sits at x 284, y 154. Side 0 adds no
        // arrow.
        if (e.visibility == 2)
        {
            anything = true;
            const HB_Rect& k = e.clip;
            switch (e.side)
            {
            case 1: mTargetSpots.push_back({1, k.x, k.y + k.h - 16.f, 16.f, 16.f}); break;
            case 2: mTargetSpots.push_back({2, k.x + k.w - 16.f, k.y + k.h - 16.f, 16.f, 16.f}); break;
            case 3: mTargetSpots.push_back({3, k.x + k.w - 16.f, k.y, 16.f, 16.f}); break;
            case 4: mTargetSpots.push_back({4, k.x + k.w - 16.f, k.y + k.h - 16.f, 16.f, 16.f}); break;
            default: break;
            }
            continue;
        }
        mTargetRects.push_back(e.rect);
        anything = true;
    }
    return anything;
}

// Adds at most one target per control: the first port whose selector matches source ends the
// search. Being an attached client counts only if no port matched.
void HB_View_ModAssigner::examineControl(HB_ViewControl* control, std::vector<TargetEntry>& entries, int32_t source)
{
    HB_View_Interface* bridge = viewInterface();
    const HB_parameter* fallback = nullptr;
    for (int port = 0; port < control->getNumPorts(); ++port)
    {
        const HB_parameter* p = control->getParamInfo(port);
        if (!p) continue;
        const uint32_t type = p->type & 0xFF;
        // Remembers the first port that can be modulated; it supplies the parameter under which an
        // attached client is entered.
        if (!fallback && !(p->extraFlags & kExcludedFromModulation) &&
            ((type == k_float && (p->flags & kParamFlagMidiLearnable)) ||
             ((p->extraFlags & kParamExtraHostModulatable) && (p->flags & kParamFlagAutomatable))))
            fallback = p;
        if (!((type == k_int || type == k_target) && (p->flags & kParamFlagModSource))) continue;
        const float* value = control->getPortValuePointer(port);
        if (!bridge->isModuleIndexActive(p->moduleNumber) || !value) continue;
        int32_t compared = wholeMatrixValue(*value);
        int kind = 0;
        // The first matching test decides the kind, so their order matters: a selector with a
        // category flag is not examined as a text or matrix selector.
        if ((p->flags & kTargetSelectorFlagMask) == kParamFlagModSource && p->minValue <= 0.f)
            kind = 1;
        else if (p->flags & kCategoryFlags)
            kind = 4;
        else if (p->flags & kParamFlagSecondSourceList)
        {
            // This selector's number is not compared with the source directly. Its displayed text
            // is looked up among the modulators, and the index found there is compared instead.
            const std::string text = bridge->getValueString(p->paramNumber, 0).value;
            compared = bridge->findModulatorIndex(text.c_str());
            if (compared <= 0)
            {
                HB_STD::debugPrint("ALERT! VCA %s does not match any ModSource String", text.c_str());
                continue;
            }
            kind = 6;
        }
        else if (const HB_ModuleInfo* module = bridge->getModuleInfo(p->moduleNumber);
                 module && (isMatrixTargetKey(module->key) || isMatrixTargetKey(module->longName)))
            kind = 3;
        else
            continue;
        // A selector on another source doesn't end the search, as a later port may still match.
        if (compared != source) continue;
        addTargetEntry(entries, control, p, port, kind);
        return;
    }
    auto* client = dynamic_cast<HB_View_ModClient*>(control);
    if (fallback && client && std::find(mMatrixClients.begin(), mMatrixClients.end(), client) != mMatrixClients.end())
        addTargetEntry(entries, control, fallback, -1, 2);
}

// Keeps one entry per parameter. A visible control beats one that is hidden or covered; between
// equals the lower port wins, then the larger area, and close neighbours share one frame.
void HB_View_ModAssigner::addTargetEntry(std::vector<TargetEntry>& entries, HB_ViewControl* c, const HB_parameter* p,
                                         int port, int kind)
{
    const HB_Rect bounds = c->getBounds();
    TargetEntry candidate{p->paramNumber, port, c, bounds, {}, kind, 1, 0};
    if (c->isVisible(true))
    {
        const vecT<float> m = targetCentre(bounds);
        HB_ViewControl* root = getViewMan()->getRootControl();
        // The control counts as on top only if the hit test at its centre returns the control
        // itself; a different result there means covered.
        candidate.visibility = root && root->getControlInPoint(&m, false, nullptr) == c ? 0 : 2;
        // Climbs to the first ancestor that the control lies outside of, as happens with scrolled
        // content, and stops at an invisible one.
        for (HB_ViewControl* up = HB_ViewControl::controlOf(c->getParent()); up; up = HB_ViewControl::controlOf(up->getParent()))
        {
            if (!up->isVisible(true)) break;
            if (targetsOverlap(up->getBounds(), bounds)) continue;
            candidate.clip = up->getBounds();
            // The larger offset from the clip's centre picks the side, and y grows downwards. An
            // offset of (60, 290) gives side 4, below; a tie goes to the vertical sides.
            const vecT<float> d{m.x - targetCentre(candidate.clip).x, m.y - targetCentre(candidate.clip).y};
            if (std::fabs(d.x) > std::fabs(d.y))
                candidate.side = d.x > 0.f ? 2 : 1;
            else
                candidate.side = d.y > 0.f ? 4 : 3;
            break;
        }
    }
    // A matrix selector that can't be seen gets no arrow, unlike the other kinds.
    if (kind == 3 && candidate.visibility != 0) return;
    const auto same = std::find_if(entries.begin(), entries.end(),
                                   [&](const TargetEntry& e) { return e.parameter == candidate.parameter; });
    if (same == entries.end())
    {
        entries.push_back(candidate);
        return;
    }
    TargetEntry& e = *same;
    if (candidate.visibility != 0 && e.visibility == 0) return;
    if (candidate.visibility == 0 && e.visibility != 0)
    {
        e.rect = bounds;
        e.control = c;
        e.port = port;
        e.kind = kind;
        e.visibility = 0;
        return;
    }
    bool taken = false;
    // A client entered with port -1 ranks below the real ports and so takes precedence over them.
    if (e.port > port)
    {
        e.port = port;
        e.control = c;
        taken = true;
    }
    else if (e.port == port && bounds.w * bounds.h > e.rect.w * e.rect.h)
    {
        e.control = c;
        taken = true;
    }
    const vecT<float> a = targetCentre(e.rect), b = targetCentre(bounds);
    const float dx = std::fabs(a.x - b.x), dy = std::fabs(a.y - b.y);
    // Joins controls lined up in a column or row with a gap under 10. Two 40 by 20 controls
    // centred at (100,50) and (103,75) have dx 3 and dy 25, below 20 + 10, so one frame encloses
    // both.
    if ((dx < 10.f && dy < (e.rect.h + bounds.h) / 2.f + 10.f) || (dy < 10.f && dx < (e.rect.w + bounds.w) / 2.f + 10.f))
        e.rect = unitedRect(bounds, e.rect);
    else if (taken)
        e.rect = bounds;
}

void HB_View_ModAssigner::drawTargetFinder(HB_Context* context)
{
    const int32_t mode = getTargetFinderMode();
    if (mode == kFinderOff) return;
    HB_Colour* colour = beamColourA();
    if (!colour) return;
    context->setColour(colour);
    const vecT<float> a = targetCentre(getBounds());
    const vec2 A{a.x, a.y};
    for (const HB_Rect& t : mTargetRects)
    {
        const HB_Rect r{t.x - 1.f, t.y - 1.f, t.w + 2.f, t.h + 2.f};
        context->strokeRect(r, 2.f);
        if (mode == kFinderHighlights) continue;
        const vecT<float> q = targetCentre(t);
        const vec2 Q{q.x, q.y};
        enum Edge { kRight, kLeft, kBottom, kTop } edge;
        vec2 E = Q;
        // The beam aims at the centre Q but ends at E, where it meets the frame. Just the two
        // edges facing the assigner are tried. From A (0,0) to Q (100,50) with frame x 70, y 40, w
        // 60, h 20, the top edge is met at 0.8 of the way, so E is (80,40).
        const float horizontalY = A.y > Q.y ? r.y + r.h : r.y;
        const float verticalX = A.x > Q.x ? r.x + r.w : r.x;
        if (const auto s = crossing(A, Q, {r.x, horizontalY}, {r.x + r.w, horizontalY}))
        {
            E = {A.x + *s * (Q.x - A.x), A.y + *s * (Q.y - A.y)};
            edge = A.y > Q.y ? kBottom : kTop;
        }
        else if (const auto s2 = crossing(A, Q, {verticalX, r.y}, {verticalX, r.y + r.h}))
        {
            E = {A.x + *s2 * (Q.x - A.x), A.y + *s2 * (Q.y - A.y)};
            edge = A.x > Q.x ? kRight : kLeft;
        }
        else
        {
            // Reached when neither facing edge is crossed, for instance with the assigner's centre
            // inside the frame. E then stays at the target's centre.
            HB_STD::debugPrint("R isn't 1");
            edge = A.x > Q.x ? kRight : kLeft;
        }
        if (mode == kFinderLasers)
        {
            context->drawLine(A, E, 1.f);
            continue;
        }
        const vec2 M{(A.x + Q.x) * 0.5f, (A.y + Q.y) * 0.5f};
        const float hx = std::fabs(A.x - Q.x) * 0.5f, hy = std::fabs(A.y - Q.y) * 0.5f;
        // K lies straight out from the edge that was hit, half the distance along that axis, so
        // the curve arrives at a right angle. With A (0,0), Q (100,50) and E (80,40) on the top
        // edge, K is (80,15).
        const vec2 K = edge == kRight ? vec2{E.x + hx, E.y}
                       : edge == kLeft ? vec2{E.x - hx, E.y}
                       : edge == kBottom ? vec2{E.x, E.y + hy}
                                         : vec2{E.x, E.y - hy};
        SplineArray tentacle{BezierSegment{A, M, K, E}};
        context->strokeCurvePath(tentacle, false, 2.f);
    }
    // Arrows are drawn in the highlights mode too. The side codes are those stored by
    // collectTargets(), and the tip points towards the target.
    for (const Spot& s : mTargetSpots)
    {
        const float x = s.x, y = s.y;
        std::vector<vec2> triangle;
        switch (s.side)
        {
        case 1: triangle = {{x + 16.f, y}, {x, y + 8.f}, {x + 16.f, y + 16.f}}; break;
        case 2: triangle = {{x, y + 16.f}, {x + 16.f, y + 8.f}, {x, y}}; break;
        case 3: triangle = {{x + 16.f, y + 16.f}, {x + 8.f, y}, {x, y + 16.f}}; break;
        case 4: triangle = {{x, y}, {x + 8.f, y + 16.f}, {x + 16.f, y}}; break;
        default: continue;
        }
        context->fillPath(triangle);
    }
}
