/*
 * Watches one pane's displays and repaints its controls when the modulation source they show
 * changes. runObservation collects the source, the via and the truncated values and decides
 * whether to call setCurrentModSource; that resolves the source to a colour through
 * findSourceColour and goes on to recolour only if the colour or the via differs from the stored
 * one. The stored source, via, values and visibility carry over between ticks, so a run compares
 * against what an earlier one saw.
 */
#include "Controls/Racks/ModMatrixPaneObserver.h"

#include "Controls/Basic/HB_View_Label.h"
#include "Controls/Displays/HB_View_Display.h"
#include "Controls/Modulation/HB_View_ModAssigner.h"
#include "Controls/Sliders/HB_View_Slider.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "ViewMan/Core/HB_EditState.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cstring>

namespace
{

// Display colour slots 1 and 2, slider colour slots 1 and 2 and the label's slot 1 carry the colour.
constexpr int kFirstColour = 1, kSecondColour = 2;

// The parameter must not be null here, unlike in isNamed; the flag test keeps out a parameter that
// merely shares the name.
bool isSelectorNamed(const HB_parameter* p, const char* name)
{
    return (p->flags & kParamFlagModSource) && std::strcmp(p->shortName, name) == 0;
}

// float, meter, complex and target parameters: the value types with bit 0 or bit 2 set
bool isContinuousKind(const HB_parameter* p)
{
    return (static_cast<int32_t>(p->type) & 5) != 0;
}

bool isNamed(const HB_parameter* p, const char* name)
{
    return p && std::strcmp(p->shortName, name) == 0;
}

// Slot 1 follows slot 2 only where the two showed one colour (a control with its own second colour
// keeps it).
void takeColourPair(HB_ViewControl* control, HB_Colour* colour)
{
    // The comparison has to come before slot 2 is overwritten. With red in both slots and blue
    // arriving, both turn blue; with white and red, the result is white and blue.
    if (control->getColour(kFirstColour) == control->getColour(kSecondColour))
        control->setColour(colour, kFirstColour);
    control->setColour(colour, kSecondColour);
}

// Restores the view manager's colour-change announcements on every path.
class AnnouncementsOff
{
  public:
    // The old state is read before it is switched off. A null view manager is accepted and leaves
    // nothing to restore.
    explicit AnnouncementsOff(HB_ViewMan* viewMan)
        : mViewMan(viewMan), mWas(viewMan && viewMan->getEditState().isConstructionHistory())
    {
        if (mViewMan) mViewMan->getEditState().setConstructionHistory(false);
    }
    ~AnnouncementsOff()
    {
        if (mViewMan) mViewMan->getEditState().setConstructionHistory(mWas);
    }
    AnnouncementsOff(const AnnouncementsOff&) = delete;
    AnnouncementsOff& operator=(const AnnouncementsOff&) = delete;

  private:
    HB_ViewMan* mViewMan; // borrowed
    bool mWas;
};

// Every display at or below the node and its following siblings, in the tree's order; one cast a
// node, as this runs for every slot on every tick.
template <class Visit> void forEachDisplay(HB_Tree* node, Visit&& visit)
{
    for (; node; node = node->getNextSibling())
    {
        if (auto* display = dynamic_cast<HB_View_Display*>(node)) visit(display);
        // The callable is passed on as the same object, so what it captures counts across the
        // whole subtree.
        forEachDisplay(node->getFirstChild(), visit);
    }
}

} // namespace

void ModMatrixPaneObserver::runObservation()
{
    if (!mPane->getFirstChild()) return;
    const bool visible = mPane->isVisible();
    // a slot that stays hidden is recoloured when it shows: until then its values go unread
    if (!visible && !mWasVisible) return;
    // These stand when the slot has no such selector: no source, and a via of 0, which recolour
    // treats as none.
    int32_t source = -1, via = 0;
    size_t k = 0;
    bool changed = false;
    forEachDisplay(mPane->getFirstChild(),
                   [&](HB_View_Display* display)
                   {
                       const HB_parameter* p = display->getParamInfo(0);
                       if (!p) return;
                       const float value = display->getValue(0);
                       if (isSelectorNamed(p, "Source")) source = static_cast<int32_t>(value);
                       if (isSelectorNamed(p, "Via")) via = static_cast<int32_t>(value);
                       if (!isContinuousKind(p)) return;
                       // Truncation hides small movements: 0.2 to 0.7 stays 0, while 0.9 to 1.1
                       // goes from 0 to 1 and counts as a change.
                       const int32_t v = static_cast<int32_t>(value);
                       changed |= v != mTrackedValues[k];
                       mTrackedValues[k] = v;
                       if (k + 1 < mTrackedValues.size()) ++k; // the last entry serves every further one
                   });
    if (visible) --mCountdown;
    // The tick on which the pane becomes hidden also passes this test; later hidden ticks return
    // above and leave the countdown alone.
    if (visible != mWasVisible || mCountdown <= 0 || source != mCurrentSource || via != mCurrentVia || changed)
    {
        setCurrentModSource(source, via);
        mCountdown = kRecolourTicks;
    }
    mWasVisible = visible;
}

HB_Colour* ModMatrixPaneObserver::findSourceColour(int32_t source)
{
    // The liveness test must come first, as the pointer may outlast the assigner. The index test
    // then rejects a cached assigner that reports a different source.
    if (HB_View_ModAssigner::isLive(mCachedAssigner) && mCachedAssigner->getSourceIndex() == source)
        return mCachedAssigner->getBeamColour(true);
    // Cleared before the search, so a source without an assigner leaves no old one cached.
    mCachedAssigner = nullptr;
    HB_Colour* colour = nullptr;
    HB_ViewMan* viewMan = mPane->getViewMan();
    HB_View_ModAssigner::forEachAssigner(viewMan ? viewMan->getRootControl() : nullptr,
                                         [&](HB_View_ModAssigner* assigner)
                                         {
                                             if (assigner->getSourceIndex() != source) return;
                                             mCachedAssigner = assigner; // the last one visited wins
                                             colour = assigner->getBeamColour(true);
                                             if (!colour) HB_STD::debugPrint("No ModColour found");
                                         });
    return colour;
}

void ModMatrixPaneObserver::setCurrentModSource(int32_t source, int32_t via)
{
    mCurrentSource = source;
    HB_ViewMan* viewMan = mPane->getViewMan();
    // Covers every return below, as the destructor restores the flag.
    AnnouncementsOff quiet(viewMan);
    HB_Colour* colour = findSourceColour(source);
    if (colour == mSourceColour && via == mCurrentVia) return;
    mCurrentVia = via;
    mSourceColour = colour;
    if (!viewMan) return;
    // Storing "invisible" in place of the colour found normally makes the comparison above fail on
    // the next call, so a slot without a source is recoloured on each call. For source 0 that
    // matters, because the fallback in recolour follows the current values.
    if (!colour || source < 1) mSourceColour = viewMan->getColour("invisible");
    HB_Colour* fallback = viewMan->getColour("ModColour_Default");
    if (!fallback) fallback = viewMan->getColour("grey60");
    if (mSourceColour && mPane->getFirstChild()) recolour(fallback);
}

void ModMatrixPaneObserver::recolour(HB_Colour* fallback)
{
    HB_ViewMan* viewMan = mPane->getViewMan();
    HB_Tree* first = mPane->getFirstChild();
    forEachViewControl(first,
                       [&](HB_ViewControl* control)
                       {
                           if (!dynamic_cast<HB_View_Display*>(control) || !control->getColour(kSecondColour)) return;
                           takeColourPair(control, mSourceColour);
                           const HB_parameter* p = control->getParamInfo(0);
                           if (!p) return;
                           // These tests run after the pair is set, since they override slot 2.
                           // With source 0, a continuous value of 1.5 shows the fallback; the via
                           // test comes last and so wins for a display that meets both.
                           if (mCurrentSource == 0 && isContinuousKind(p) && control->getValue(0) > 1.f)
                               control->setColour(fallback, kSecondColour);
                           if (mCurrentVia <= 0 && isNamed(p, "Via"))
                               control->setColour(viewMan->getColour("grey60"), kSecondColour);
                       });
    forEachViewControl(first,
                       [&](HB_ViewControl* control)
                       {
                           if (dynamic_cast<HB_View_Label*>(control)) control->setColour(mSourceColour, kFirstColour);
                       });
    forEachViewControl(first,
                       [&](HB_ViewControl* control)
                       {
                           if (!dynamic_cast<HB_View_Slider*>(control)) return;
                           takeColourPair(control, mSourceColour);
                           // isNamed accepts null, so the parameter needs no check of its own
                           // here.
                           if (mCurrentVia <= 0 && isNamed(control->getParamInfo(0), "ViaDpt"))
                               control->setColour(viewMan->getColour("invisible"), kSecondColour);
                       });
}
