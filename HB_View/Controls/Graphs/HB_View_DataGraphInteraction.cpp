// HB_View_DataGraph: hover read-outs, markers, the context menu, the peaks export, the wheel,
// scope-source drops and WAV drops. Every position here is in the control's (window) coordinates:
// the reference paths of a rendered bitmap are shifted by the control's origin where they are read.

#include "Controls/Graphs/HB_View_DataGraph.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Exchange/HB_CopyPasteSession.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <fmt/format.h>

namespace
{

constexpr float kMarkerReach = 6.f; // pixels: a marker nearer than this is hit
// Pixels: hoverAt drops its best candidate when it lies this far away or farther, so a pointer out
// in empty space gets no read-out.
constexpr float kHoverReach = 100.f;
// Equals fastLog2(440), not the exact logarithm, which is about 8.78136. writeHoverLines subtracts
// the two, so the constant must carry the same approximation error for 440 Hz to come out as note
// 69 with 0 cents. Changing fastLog2 means recomputing it.
constexpr float kL2Of440 = 8.786133f;

float distance(vec2 a, vec2 b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

} // namespace

// --------------------------------------------------------------------------- conversions

float HB_View_DataGraph::frequencyAt(float x) const
{
    const HB_Rect& b = getBounds();
    // The axis is geometric: the left edge gives mAxisLower, the right edge mAxisUpper, and equal
    // distances multiply the frequency equally. With an axis of 20 to 20000 Hz the middle of the
    // control gives 20 * 1000^0.5, about 632 Hz. Positions outside the control extrapolate.
    return mAxisLower * std::pow(mAxisUpper / mAxisLower, (x - b.x) / b.w);
}

// Inverse of the vertical half of markerPosition: undoes the curve's offset and scale to turn a
// window y back into the plotted unit. With b.y 0, height 100, offset 0.5 and scale 0.01, y = 20
// gives (50 - 20) / 1 = 30. The curve's scale and the control's height must not be zero.
float HB_View_DataGraph::levelAt(int curve, float y) const
{
    const HB_Rect& b = getBounds();
    const auto k = static_cast<size_t>(std::clamp(curve, 0, 3));
    return (b.y + (1.f - mCurveOffset[k]) * b.h - y) / (mCurveScale[k] * b.h);
}

vec2 HB_View_DataGraph::markerPosition(const Marker& m, int curve)
{
    const HB_Rect& b = getBounds();
    // The comparisons are written negated so that a NaN frequency or axis limit fails them too.
    // Callers treat a negative x as "not on screen". A marker wiped to -1 by eraseMarkersNear also
    // ends here, since the lower limit has to be positive, so it can't be hit again.
    if (!isBound(kPortValue) || !mSpectralCurves || !(mAxisLower > 0.f) || !(m.frequency >= mAxisLower) ||
        !(m.frequency <= mAxisUpper))
        return {-1.f, -1.f};
    const auto k = static_cast<size_t>(std::clamp(curve, 0, 3));
    // Takes the logarithm that frequencyAt raised: on a 20 to 20000 Hz axis, 632 Hz lands at half
    // the width. A higher level gives a smaller y because window y grows downwards.
    return {b.x + b.w * std::log(m.frequency / mAxisLower) / std::log(mAxisUpper / mAxisLower),
            b.y + (1.f - mCurveOffset[k]) * b.h - m.level * mCurveScale[k] * b.h};
}

// Counterpart of curveOrigin: paths built for direct drawing already contain the control's origin,
// while those built for a bitmap start at 0,0 and need it added here. The two functions must keep
// choosing opposite cases, or hover and markers shift by the control's position.
vec2 HB_View_DataGraph::referenceOffset()
{
    const HB_Rect& b = getBounds();
    return directDrawing() ? vec2{0.f, 0.f} : vec2{b.x, b.y};
}

// --------------------------------------------------------------------------- mouse

bool HB_View_DataGraph::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    // 0 means no gesture, 1 places markers, 2 erases them. Clearing it before the context menu
    // branch keeps a later drag from continuing an earlier gesture.
    mMarkerDragMode = 0;
    if (modifiers & kModifierContext) return performContextMenu(*p, modifiers) != 0;
    if (isBound(kPortValue) && mSpectralCurves)
    {
        // The press decides for the whole gesture: if it hit a marker, the drag goes on erasing,
        // otherwise it goes on placing. Deciding anew at each move would make a drag erase the
        // markers it has just set.
        mMarkerDragMode = eraseMarkersNear(*p) ? 2 : 1;
        // Running the drag step once at the press lets a plain click without movement set a
        // marker.
        mouseDrag(p, modifiers);
    }
    invalidate();
    return mMarkerDragMode != 0;
}

bool HB_View_DataGraph::mouseDrag(const vecT<float>* p, uint32_t)
{
    if (mMarkerDragMode == 1) placeMarker(*p);
    if (mMarkerDragMode == 2) eraseMarkersNear(*p);
    return false;
}

void HB_View_DataGraph::placeMarker(vec2 point)
{
    int curve = -1;
    // The marker snaps to the point hoverAt finds, not to the raw pointer. The call also moves the
    // hover point, rewrites the balloon and changes mSelectedCurve, which peaksText later uses to
    // choose its curve.
    const vec2 c = hoverAt(point, &curve);
    if (c.x < 0.f || curve < 0) return;
    // Stored as frequency and level rather than pixels, so markerPosition can place the marker
    // again after the control is resized or the axis changes.
    const Marker marker{frequencyAt(c.x), levelAt(curve, c.y)};
    auto& list = mMarkers[static_cast<size_t>(curve)];
    // Exact equality is enough here: snapping to the same curve point at the same geometry
    // computes the same frequency bit for bit. Dragging back over a point thus updates its level
    // instead of adding a duplicate.
    const auto same = std::find_if(list.begin(), list.end(),
                                   [&](const Marker& m) { return m.frequency == marker.frequency; });
    if (same != list.end())
        same->level = marker.level;
    else
        list.push_back(marker);
    invalidate();
}

bool HB_View_DataGraph::eraseMarkersNear(vec2 point)
{
    bool erased = false;
    for (int i = 0; i < 4; ++i)
        for (Marker& m : mMarkers[static_cast<size_t>(i)])
        {
            const vec2 at = markerPosition(m, i);
            if (at.x >= 0.f && distance(at, point) < kMarkerReach)
            {
                // Overwritten instead of removed, because taking an element out of the vector
                // would upset the range loop running over it. updateMarkers removes entries with
                // exactly these two values, so both places must use the same pair.
                m = {-1.f, -1.f};
                erased = true;
            }
        }
    if (erased) invalidate();
    return erased;
}

void HB_View_DataGraph::mouseWheel(int, int dy, uint32_t, const vecT<float>*, int)
{
    const HB_parameter* p = getParamInfo(kPortWheel);
    if (!p) return;
    // One event moves the value by one step however large dy is: in a range of 0 to 10, a value of
    // 3 with dy = 5 becomes 4. The clamp makes the value stop at the ends of the parameter's range
    // instead of wrapping.
    const float value = std::clamp(portValue(kPortWheel) + (dy > 0 ? 1.f : -1.f), p->minValue, p->maxValue);
    setAndSendParameterValue(kPortWheel, &value);
}

bool HB_View_DataGraph::mouseEnter(vecT<float>, vecT<float> point)
{
    mouseOver(point, point);
    return true; // the graph follows the pointer without a button
}

void HB_View_DataGraph::mouseOver(vecT<float>, vecT<float> point)
{
    const HB_Rect& b = getBounds();
    // Read-outs on plain pointer movement need a control of at least 800 by 500.
    // performContextMenu tests the same limits before it offers the hover modes, so change both
    // together. Placing a marker calls hoverAt directly and works at any size.
    if (b.w >= 800.f && b.h >= 500.f && isBound(kPortValue)) hoverAt(point);
}

void HB_View_DataGraph::mouseExit(vecT<float>, vecT<float>)
{
    // The old point has to be tested before it is reset, otherwise the balloon would never be
    // redrawn away. mSelectedCurve is left as it is, so a peaks export still limits itself to the
    // curve hovered last.
    if (mHoverPoint.x >= 0.f || mHoverPoint.y >= 0.f) invalidate();
    mHoverPoint = {-1.f, -1.f};
}

// --------------------------------------------------------------------------- hover

void HB_View_DataGraph::findPeaks(int curve, std::vector<vec2>& peaks, vec2* highest)
{
    peaks.clear();
    *highest = {-1.f, 2000.f};
    const auto& path = mReferencePaths[static_cast<size_t>(curve)];
    const vec2 o = referenceOffset();
    for (size_t j = 1; path.size() >= 3 && j + 1 < path.size(); ++j)
    {
        // A peak is a strict minimum of y, since y grows downwards: 50, 40, 45 has one at 40,
        // while the flat top 50, 40, 40, 45 has none. The first and last points can't be peaks
        // because they lack a neighbour.
        if (!(path[j - 1].y > path[j].y && path[j].y < path[j + 1].y)) continue;
        const vec2 peak{path[j].x + o.x, path[j].y + o.y};
        peaks.push_back(peak);
        // The highest peak is kept with the offset applied, so the offset is taken off again
        // before it is compared with the raw path. A curve without peaks leaves the starting
        // value, whose x is -1.
        if (path[j].y < highest->y - o.y) *highest = peak;
    }
}

// Finds the curve point nearest to the given position over all four reference paths and makes it
// the current hover point. Success sets mHoverPoint, mSelectedCurve and the balloon text together.
// Failure returns (-1, -1), and callers test x for that.
vec2 HB_View_DataGraph::hoverAt(vec2 point, int* curveOut)
{
    mHoverPoint = {-1.f, -1.f};
    if (curveOut) *curveOut = -1;
    if (!isBound(kPortValue)) return mHoverPoint;
    mSelectedCurve = -1;
    const vec2 o = referenceOffset();
    std::array<std::vector<vec2>, 4> peaks;
    vec2 highest;
    for (int i = 0; i < 4; ++i)
        findPeaks(i, peaks[static_cast<size_t>(i)], &highest);
    // Any start value above kHoverReach works, since a result that stays at or beyond the reach is
    // rejected below anyway.
    float best = 1000.f;
    vec2 candidate{};
    for (int i = 0; i < 4; ++i)
    {
        const auto k = static_cast<size_t>(i);
        // Mode 1 considers each point of the path, the other mode only its peaks. Both use a
        // strict comparison, so at equal distance the curve with the lower index wins.
        if (mHoverMode == 1)
            for (const vec2& q : mReferencePaths[k])
            {
                const vec2 shifted{q.x + o.x, q.y + o.y};
                if (distance(shifted, point) < best)
                    best = distance(shifted, point), candidate = shifted, mSelectedCurve = i;
            }
        else
            for (const vec2& q : peaks[k])
                if (distance(q, point) < best) best = distance(q, point), candidate = q, mSelectedCurve = i;
    }
    if (best >= kHoverReach || mSelectedCurve < 0)
    {
        // The search may have picked a curve that turned out to be too far away. The selection has
        // to be withdrawn along with the point, or peaksText would export a curve the user isn't
        // pointing at.
        mSelectedCurve = -1;
        return mHoverPoint;
    }
    mHoverPoint = candidate;
    writeHoverLines(candidate, mSelectedCurve, o);
    invalidate();
    if (curveOut) *curveOut = mSelectedCurve;
    return mHoverPoint;
}

void HB_View_DataGraph::writeHoverLines(const vec2& c, int s, const vec2& o)
{
    // The branches fill different numbers of lines, so all are emptied first; otherwise a plain
    // curve would still show the fourth line of a spectral one.
    auto& lines = mHoverBalloon.lines;
    for (auto& line : lines)
        line[0] = 0;
    const float value = levelAt(s, c.y);
    if (!mSpectralCurves)
    {
        HB_STD::sprintv(lines[0], "Value: %.5f", static_cast<double>(value));
        // 8.6858896 is 20 / ln 10, which turns the natural logarithm into 20 * log10: a value of
        // 0.5 reads -6.02. The absolute value lets negative samples have a level too.
        HB_STD::sprintv(lines[1], "Decibel: %.2f",
                        std::log(std::fabs(static_cast<double>(value))) * 8.685889638065037);
        const auto& path = mReferencePaths[static_cast<size_t>(s)];
        // The offset is taken off again to look the point up in the raw path. The index is shown
        // counting from 1, and the line stays empty when no point matches exactly.
        const auto found = std::find_if(path.begin(), path.end(),
                                        [&](const vec2& q) { return q.x == c.x - o.x && q.y == c.y - o.y; });
        if (found != path.end())
            HB_STD::sprintv(lines[2], "Sample: %d", static_cast<int>(found - path.begin()) + 1);
        return;
    }
    std::vector<vec2> peaks;
    vec2 highest;
    findPeaks(s, peaks, &highest);
    const float f1 = frequencyAt(c.x), f2 = frequencyAt(highest.x);
    // Semitones relative to 440 Hz, shifted so that 440 Hz is note 69. For 450 Hz fastLog2 gives
    // 8.81899, so a is about 69.39.
    const float a = (fastLog2(f1) - kL2Of440) * 12.f + 69.f;
    // Rounds to the nearest note, which keeps the remainder within half a semitone: 69.39 becomes
    // note 69 and 39 cents, while 69.6 would become note 70 and -40 cents.
    const float note = std::floor(a + 0.5f);
    const int cents = static_cast<int>(std::floor((a - note) * 100.f + 0.5f));
    HB_STD::sprintv(lines[0], "%f Hz (%M %d Cents)", static_cast<double>(f1), static_cast<int>(note), cents);
    // The frequency as a multiple of the highest peak's. Below one half it is printed as a
    // fraction instead: 200 Hz against a peak at 1000 Hz gives 0.2 and reads "x 1/5.000000".
    const float e = f1 / f2;
    if (e >= 0.5f)
        HB_STD::sprintv(lines[1], "max @ %fHz (x %f)", static_cast<double>(f2), static_cast<double>(e));
    else
        HB_STD::sprintv(lines[1], "max @ %fHz (x 1/%f)", static_cast<double>(f2),
                        static_cast<double>(1.f / e));
    const float j = levelAt(s, highest.y);
    HB_STD::sprintv(lines[2], "%.1fdB", static_cast<double>(value));
    // The difference is negative when the point lies below the highest peak: -20 dB against -6 dB
    // reads "d -14.0dB".
    HB_STD::sprintv(lines[3], "max @ %.1fdB (d %.1fdB )", static_cast<double>(j),
                    static_cast<double>(value - j));
}

// --------------------------------------------------------------------------- context menu

int32_t HB_View_DataGraph::performContextMenu(vec2 point, uint32_t flags)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 0;
    HB_Menu::Menu menu(viewMan, 0);
    const int modes = isBound(kPortOscilloscope) ? 5 : 3;
    // The two extra modes are offered only with the oscilloscope port bound, and an empty name
    // ends the list early.
    for (int k = 0; k < modes && graphModeNames()[k][0]; ++k)
    {
        // The action captures the view manager and the index but not this graph: the mode is set
        // through a call that needs no object, so it isn't state of one control. The preference
        // stores the mode's name rather than its number.
        HB_Menu::Action* item = menu.addAction(graphModeNames()[k],
                                               [viewMan, k]
                                               {
                                                   setGraphMode(k);
                                                   viewMan->setPreference("DataGraph", "Graph Mode",
                                                                          graphModeNames()[k], 1, 1, true);
                                               });
        item->setCheckable();
        item->setChecked(k == getGraphMode());
    }
    const HB_Rect& b = getBounds();
    if (b.w >= 800.f && b.h >= 500.f && isBound(kPortValue))
    {
        menu.addSeparator();
        for (int mode : {0, 1})
        {
            // Unlike the graph mode, the hover mode belongs to this control. The action holds a
            // bare pointer to it, so the control must still exist when the action runs.
            HB_Menu::Action* item = menu.addAction(mode == 0 ? "Hover Peaks" : "Hover Closest",
                                                   [this, mode] { mHoverMode = mode; });
            item->setCheckable();
            item->setChecked(mHoverMode == mode);
        }
    }
    if (isBound(kPortValue) && mSpectralCurves)
    {
        menu.addSeparator();
        menu.addAction("Copy Peaks", [this] { copyPeaks(); });
    }
    return viewMan->showMenuAt(point, static_cast<int32_t>(flags), menu);
}

int32_t HB_View_DataGraph::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    // Without a pop-up the base handles the request, and the added bit makes the result nonzero
    // whatever it returned.
    if (!popUp || !viewMan) return HB_FontControl::performEditMenu(point, false) | 1;
    // The menu is put together first and shown by the last call. That is why the base is asked
    // with popUp false here as well: its entries must be in place before popUpMenu runs.
    viewMan->getMainMenu(this, point, kEditMenuSource);
    viewMan->addNativeMenuItem(0, 0, getName(), nullptr, kNativeMenuCopyTitle, nullptr);
    HB_FontControl::performEditMenu(point, false);
    return viewMan->popUpMenu(0, 0);
}

// --------------------------------------------------------------------------- peaks export

HB_View_DataGraph::PeakLists HB_View_DataGraph::automaticPeaks(std::array<vec2, 4>& best)
{
    PeakLists lists;
    const HB_Rect& b = getBounds();
    // The control's bottom edge separates one hump from the next: a curve has to sink to it before
    // another entry may begin.
    const float bottom = b.y + b.h;
    const vec2 o = referenceOffset();
    for (int i = 0; i < 4; ++i)
    {
        const auto k = static_cast<size_t>(i);
        best[k] = {-1.f, -INFINITY}; // (frequency, level): the highest peak of any level
        const auto& path = mReferencePaths[k];
        // With a curve selected the others are skipped. Their best entry keeps its negative
        // frequency, which peaksText reads as "none".
        if (path.size() < 3 || (mSelectedCurve >= 0 && mSelectedCurve != i)) continue;
        bool armed = true;
        for (size_t j = 1; j + 1 < path.size(); ++j)
        {
            const float y = path[j].y + o.y;
            const bool peak = path[j - 1].y > path[j].y && path[j].y < path[j + 1].y;
            if (peak && y < bottom)
            {
                const Marker found{frequencyAt(path[j].x + o.x), levelAt(i, y)};
                // Each rise above the bottom edge yields one entry, its highest peak. Peaks of 10
                // and 30 with no return to the edge between them give a single entry of 30; a peak
                // after the curve has touched the edge starts a new one. back() is valid here
                // because armed turns false only after a push.
                if (armed)
                    lists[k].push_back(found);
                else if (found.level > lists[k].back().level)
                    lists[k].back() = found;
                armed = false;
                if (found.level > best[k].y) best[k] = {found.frequency, found.level};
            }
            else if (!peak && y >= bottom)
                armed = true;
        }
    }
    return lists;
}

// Each peak from 50 Hz up gets a vote from every later peak in its list whose frequency is close
// to a whole multiple of it. For 100, 200, 301 and 450 Hz, 100 collects two votes (ratios 2 and
// 3.01) and 200 none, so 100 wins. The result is 0 when no peak gets a vote.
float HB_View_DataGraph::voteFundamental(const PeakLists& lists)
{
    float fundamental = 0.f;
    int bestCount = 0;
    for (const auto& list : lists)
    {
        // One or two peaks are too few to tell a harmonic series from chance, so such lists don't
        // vote.
        if (list.size() <= 2) continue;
        for (size_t a = 0; a + 1 < list.size(); ++a)
        {
            if (!(list[a].frequency >= 50.f)) continue;
            int count = 0;
            for (size_t q = a + 1; q < list.size(); ++q)
            {
                const float ratio = list[q].frequency / list[a].frequency;
                if (std::fabs(ratio - std::round(ratio)) < 0.05f) ++count;
            }
            // The strict comparison keeps the earlier candidate on a tie; in lists from
            // automaticPeaks, which run left to right, that is the lower frequency.
            if (count > bestCount)
            {
                bestCount = count;
                fundamental = list[a].frequency;
            }
        }
    }
    return fundamental;
}

// Writes frequencies as multiples of the fundamental, so that value must not be zero; peaksText
// replaces anything not positive by 1. With a fundamental of 100, a peak at 250 Hz and -12 becomes
// the line "2.5,-12".
std::string HB_View_DataGraph::formatPeaks(const PeakLists& lists, const char (*names)[32], float fundamental)
{
    std::string text = fmt::format("Spectral Peaks Fundamental 1.0 = {}Hz\n", fundamental);
    for (size_t i = 0; i < lists.size(); ++i)
    {
        if (lists[i].empty()) continue;
        text += fmt::format("Graph {} ({} peaks)\n", names[i], static_cast<unsigned>(lists[i].size()));
        for (const Marker& m : lists[i])
            text += fmt::format("{},{}\n", m.frequency / fundamental, m.level);
    }
    return text;
}

std::string HB_View_DataGraph::peaksText()
{
    if (!isBound(kPortValue) || !mSpectralCurves) return {};
    // Markers set by hand take precedence: as soon as one list has an entry, the automatic search
    // isn't run at all.
    const bool fromMarkers =
        std::any_of(mMarkers.begin(), mMarkers.end(), [](const auto& l) { return !l.empty(); });
    std::array<vec2, 4> best{};
    PeakLists lists = fromMarkers ? mMarkers : automaticPeaks(best);
    for (int i = 0; fromMarkers && mSelectedCurve >= 0 && i < 4; ++i)
        if (i != mSelectedCurve) lists[static_cast<size_t>(i)].clear();
    // Tested after the selection has been applied, since the selected curve may be the one without
    // entries. An empty text tells copyPeaks to leave the clipboard alone.
    if (std::all_of(lists.begin(), lists.end(), [](const auto& l) { return l.empty(); })) return {};
    float fundamental = 0.f;
    if (fromMarkers)
    {
        for (const auto& list : lists)
            if (!list.empty() && list[0].frequency != 0.f)
            {
                fundamental = list[0].frequency;
                break;
            }
    }
    else if (mSelectedCurve >= 0 && mHoverPoint.x >= 0.f)
        fundamental = frequencyAt(mHoverPoint.x);
    else
        fundamental = voteFundamental(lists);
    // Fallback when no fundamental was found: the highest peak of the first curve that has one.
    // With markers best is still all zero, so this changes nothing.
    for (size_t i = 0; !(fundamental > 0.f) && i < best.size(); ++i)
        if (best[i].x > 0.f) fundamental = best[i].x;
    // Dividing by 1 leaves the exported frequencies in Hz. The negated test catches NaN as well.
    if (!(fundamental > 0.f)) fundamental = 1.f;
    return formatPeaks(lists, mCurveName, fundamental);
}

void HB_View_DataGraph::copyPeaks()
{
    HB_ViewMan* viewMan = getViewMan();
    const std::string text = peaksText();
    // Checked before a session is created, so a graph without peaks doesn't open one for nothing.
    if (text.empty() || !viewMan) return;
    const std::shared_ptr<HB::Copy::Session> session = viewMan->createCopySession();
    if (!session) return;
    HB_Clipboard::Item item;
    item.addValue(text, HB_Clipboard::kText);
    HB::Copy::getClipboard(session).addItem(std::move(item));
    session->commit();
}

// Keeps markers attached to their curve when the data changes: the frequency stays, and the level
// is read again from the current path. It also removes the entries eraseMarkersNear has wiped.
void HB_View_DataGraph::updateMarkers()
{
    if (!isBound(kPortValue) || !mSpectralCurves) return;
    const vec2 o = referenceOffset();
    for (int i = 0; i < 4; ++i)
    {
        auto& list = mMarkers[static_cast<size_t>(i)];
        std::erase_if(list, [](const Marker& m) { return m.frequency == -1.f && m.level == -1.f; });
        const auto& path = mReferencePaths[static_cast<size_t>(i)];
        if (path.size() < 3) continue;
        for (Marker& m : list)
        {
            const vec2 at = markerPosition(m, i);
            if (at.x < 0.f) continue;
            for (size_t j = 1; j < path.size(); ++j)
            {
                const vec2 a{path[j - 1].x + o.x, path[j - 1].y + o.y}, b{path[j].x + o.x, path[j].y + o.y};
                // Takes the segment that contains the marker, including its left end but not its
                // right one. A segment of zero width can't pass this test, which keeps the
                // division below from dividing by zero.
                if (!(a.x <= at.x && at.x < b.x)) continue;
                const float y = a.y + (b.y - a.y) * (at.x - a.x) / (b.x - a.x);
                // Up to two pixels of drift are ignored, so small changes don't cause redraws.
                // Between (10, 50) and (20, 30), x = 15 gives y = 40: a marker at 41 stays, one at
                // 45 takes the level of 40.
                if (std::fabs(y - at.y) <= 2.f) continue;
                m.level = levelAt(i, y);
                invalidate();
            }
        }
    }
}

// --------------------------------------------------------------------------- scope sources

bool HB_View_DataGraph::findModSourceSelectorPort(int kind, const char*, int32_t index)
{
    const bool bound = isBound(kPortScopeSource1) || isBound(kPortScopeSource1 + 1) ||
                       isBound(kPortScopeSource1 + 2) || isBound(kPortScopeSource4);
    // A drop that names a parameter counts only if its index leads to a usable record; the other
    // kind needs no more than one bound selector.
    return bound && (kind == kDropOnSelector || (kind == kDropOnSelectorFor && droppedSourceRecord(index)));
}

void HB_View_DataGraph::applyModSourceDrop(int kind, const char* sourceName, int32_t index)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    // This kind identifies the source by a parameter index, which has to be matched against the
    // scope's own list of names. Whether or not a match is found, the base then handles the drop
    // as well.
    if (kind == kDropOnSelectorFor)
    {
        if (const HB_parameter* record = droppedSourceRecord(index))
            if (const int entry = scopeSourceEntry(*record); entry >= 0)
            {
                HB_STD::debugPrint("Entry %d - %s", entry, mScopeSourceNames[static_cast<size_t>(entry)].data());
                assignScopeSource(entry);
            }
        return HB_FontControl::applyModSourceDrop(kind, sourceName, index);
    }
    if (kind != kDropOnSelector || !bridge)
        return HB_FontControl::applyModSourceDrop(kind, sourceName, index);
    HB_STD::debugPrint("HB_View_DataGraph figure out assigning %s", sourceName ? sourceName : "");
    // the scope's selectors take the source here; the base would set the first one a second time
    assignScopeSource(bridge->findModulatorIndex(sourceName, index));
}

const HB_parameter* HB_View_DataGraph::droppedSourceRecord(int32_t index)
{
    HB_View_Interface* bridge = getViewMan() ? getViewMan()->getViewInterface() : nullptr;
    const HB_parameter* record = bridge && index >= 0 ? bridge->getParamInfo(index, false) : nullptr;
    // Only parameters carrying the ordinary flag may act as a source. A negative index or an
    // absent interface gives null, which callers read as "not a source".
    return record && (record->flags & kParamFlagOrdinary) ? record : nullptr;
}

int HB_View_DataGraph::scopeSourceEntry(const HB_parameter& record)
{
    HB_View_Interface* bridge = getViewMan() ? getViewMan()->getViewInterface() : nullptr;
    const HB_ModuleInfo* module = bridge ? bridge->getModuleInfo(record.moduleNumber) : nullptr;
    // Entries are compared as "key:shortName", so the names in the list must be built the same
    // way. The list ends at its first empty name, and the index found is the very value
    // assignScopeSource sends to the selector.
    const std::string wanted = fmt::format("{}:{}", module ? module->key : "", record.shortName);
    for (size_t i = 0; i < mScopeSourceNames.size() && mScopeSourceNames[i][0] != 0; ++i)
        if (wanted == mScopeSourceNames[i].data()) return static_cast<int>(i);
    return -1;
}

void HB_View_DataGraph::assignScopeSource(int index)
{
    if (index < 0) return;
    const float value = static_cast<float>(index);
    for (int port = kPortScopeSource1; port <= kPortScopeSource4; ++port)
        if (isBound(port) && portValue(port) == 0.f)
        {
            HB_STD::debugPrint("v %f", static_cast<double>(value));
            setAndSendParameterValue(port, &value);
            // Starts the replacement order at the first selector again for the time when all of
            // them are taken.
            mSourceCursor = 0;
            return;
        }
    // With no free selector the sources are replaced in turn: with four bound, successive drops go
    // to 1, 2, 3, 4 and then 1 again. Four tries visit each selector once, so the loop also ends
    // when none is bound.
    for (int tries = 0; tries < 4; ++tries)
    {
        const int port = kPortScopeSource1 + mSourceCursor;
        mSourceCursor = (mSourceCursor + 1) % 4;
        if (!isBound(port)) continue;
        setAndSendParameterValue(port, &value);
        return;
    }
}

// --------------------------------------------------------------------------- WAV drops

HB_DragDrop::DropEvaluation HB_View_DataGraph::evaluateDrop(HB_DragDrop::Session& session)
{
    HB_DragDrop::DropEvaluation answer;
    // Without a bound sample port or a WAV path the answer keeps its default state, with no
    // operation and no label.
    if (isBound(kPortSamplePath) && session.getClipboard().getPath(HB_Clipboard::kWav_Audio))
    {
        answer.chooseOperation(session, HB_DragDrop::kOperationGeneric, false);
        answer.label = "Load Sample";
    }
    invalidate();
    return answer;
}

bool HB_View_DataGraph::handleDrop(HB_DragDrop::Session& session)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || viewMan->isPresetSystemBusy() || !isBound(kPortSamplePath)) return false;
    const bool sent = sendSamplePaths(session.getClipboard());
    invalidate();
    return sent;
}

// Sends each usable path in turn to the same port and returns true if at least one went out. An
// item without a path or with one that is too long is skipped and doesn't stop the others.
bool HB_View_DataGraph::sendSamplePaths(HB_Clipboard::Clipboard& clipboard)
{
    if (!isBound(kPortSamplePath)) return false;
    HB_Clipboard::Filter wav;
    wav.types = {HB_Clipboard::kWav_Audio};
    const std::vector<HB_Clipboard::Item*> items = clipboard.findItems(wav);
    if (items.empty()) HB_STD::debugPrint("No Wav files in clipboard...");
    bool sent = false;
    for (HB_Clipboard::Item* item : items)
    {
        const std::optional<std::string> path = item->getPath(HB_Clipboard::kWav_Audio);
        if (!path)
        {
            HB_STD::debugPrint("Paste has no value");
            continue;
        }
        if (path->size() > kSamplePathChars)
        {
            // a cut path would name another file
            HB_STD::debugPrint("Drop: path of %d characters is too long", static_cast<int>(path->size()));
            continue;
        }
        HB_STD::debugPrint("Drop: %s", path->c_str());
        // The copy below adds no terminator. The buffer is zeroed and two bytes longer than the
        // longest path accepted, so the text always ends in a zero.
        char buffer[kSamplePathChars + 2] = {};
        std::memcpy(buffer, path->data(), path->size());
        setAndSendParameterValue(kPortSamplePath, buffer);
        sent = true;
    }
    return sent;
}

void HB_View_DataGraph::dragExited(HB_DragDrop::Session&)
{
    invalidate();
}
