/*
 * Turns pointer gestures over the editor into MIDI-learn commands and paints the dimming picture
 * with its markers. A press looks up what lies beneath the pane, then arms that control's
 * parameters, hands the press on to a rack or layer selector, or clears the armed target.
 * Passed-on gestures set refreshTicks, and timer() then rebuilds learnCandidates and marks the
 * overlay dirty on each tick until the count runs out. draw() reuses the offscreen picture until
 * it is dirty or no longer fits. Changed assignments arrive by a polled count or a text command,
 * both checked against lastAssignChangeCount.
 */
#include "Controls/Modulation/HB_View_MidiLearnPane.h"

#include "Controls/Basic/HB_View_Button.h"
#include "Controls/Basic/HB_View_Knob.h"
#include "Controls/Generic/Helpers/HB_View_ControlLink.h"
#include "Controls/Racks/HB_View_LayerSelector.h"
#include "Controls/Sliders/HB_View_Slider.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Context.h"
#include "Engine/Manager/HB_EngineMessages.h"
#include "Engine/Midi/HB_MidiAssignMap.h"
#include "Model/HB_ModuleInfo.h"
#include "ViewMan/Core/HB_InfoDisplayRecord.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Core/HB_ViewManMidiLearn.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The random start keeps the first poll from falling on a fixed tick. timer() polls when the
// counter reaches a multiple of kPollTicks: a start of 30 polls after 20 ticks, a start of 49
// after one. pollAssignFile() then resets the counter, so later polls are 25 ticks apart.
HB_View_MidiLearnPane::HB_View_MidiLearnPane(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_View_Pane(viewMan, bounds), pollCounter(std::rand() % 50)
{
    setNumberedName("MidiLearnPane");
    setLayer(kPaneLayer); // takes the pointer over the whole editor
    // receiveMessage() rebuilds the candidates on this message. Without it, a layer change that
    // did not come from a gesture on this pane would leave markers and holes where the old
    // controls were.
    listenFor(kListenedLayerChanged);
}

HB_View_MidiLearnPane::~HB_View_MidiLearnPane() = default;

HB_ViewControl* HB_View_MidiLearnPane::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_MidiLearnPane(viewMan, bounds);
}

int HB_View_MidiLearnPane::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    // the pane's own properties stay hidden: its "clickThrough" must only be on during hit searches
    d[0] = HB_View_Property::describe("clickThroughAlpha", HB_View_Property::kFloat, nullptr, &clickThroughAlpha,
                                      0.f, 1.f, 0.2f, 0.1f);
    return 1;
}

// --- which controls take part ---

bool HB_View_MidiLearnPane::isLearnableControl(HB_ViewControl* control)
{
    // A control link answers for itself and its answer is final, even if it is no. Other controls
    // qualify by type alone, which includes classes derived from the knob and the slider.
    if (auto* link = dynamic_cast<HB_View_ControlLink*>(control)) return link->isMidiLearnable();
    return dynamic_cast<HB_View_Knob*>(control) || dynamic_cast<HB_View_Slider*>(control);
}

// Racks pass by type name. A layer selector has to match both the class and the exact type name
// and must also have its own flag set, so a derived selector that reports another name does not
// pass.
bool HB_View_MidiLearnPane::passesClicksThrough(HB_ViewControl* control)
{
    const char* type = control->getTypeName();
    if (!type) return false;
    if (std::strcmp(type, "Rack") == 0) return true;
    auto* selector = dynamic_cast<HB_View_LayerSelector*>(control);
    return selector && std::strcmp(type, "LayerSelector") == 0 && selector->isThroughMidiLearn();
}

bool HB_View_MidiLearnPane::isLinkOrButton(HB_ViewControl* control)
{
    return dynamic_cast<HB_View_ControlLink*>(control) || dynamic_cast<HB_View_Button*>(control);
}

// Returns null when there is no view manager or root, or when the search still ends at the pane
// itself. A non-null result therefore proves that a view manager exists, and learn() and unlearn()
// rely on this when they use it unchecked.
HB_ViewControl* HB_View_MidiLearnPane::findControlUnder(vecT<float> point)
{
    HB_ViewControl* root = getViewMan() ? getViewMan()->getRootControl() : nullptr;
    if (!root) return nullptr;
    setClickThrough(true); // the search must find what lies beneath the pane
    HB_ViewControl* found = root->getControlInPoint(&point, false, nullptr);
    // Has to be switched off again straight after the search; left on, the pane would let the
    // user's real clicks fall through to the controls.
    setClickThrough(false);
    return found == this ? nullptr : found;
}

// Collects from the layers below the pane: with kPaneLayer at 30 the limit passed is 29. The list
// serves two readers, drawMarkers() for the learnable controls and cutHoles() for the layer
// selectors, so it holds both kinds unfiltered.
void HB_View_MidiLearnPane::rebuildCandidates()
{
    learnCandidates.clear();
    HB_ViewControl* root = getViewMan() ? getViewMan()->getRootControl() : nullptr;
    // The list has been cleared by now, so without a root nothing is marked and no hole is cut.
    if (!root) return;
    setClickThrough(true);
    root->collectVisibleTopControls(learnCandidates, getLayer() - 1);
    setClickThrough(false);
    std::erase(learnCandidates, static_cast<HB_ViewControl*>(this));
}

// --- pointer ---

bool HB_View_MidiLearnPane::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_ViewControl* found = findControlUnder(*p);
    // Learnable is tested before pass-through, so a control that satisfied both would be learned
    // and not operated.
    if (found && isLearnableControl(found))
    {
        if (!learn(found, *p)) return false; // a pop-up choice is open
    }
    else if (found && passesClicksThrough(found))
    {
        // Set before the press is handed on, because the control may change pages or scroll even
        // when it returns false and so gets no drags.
        refreshTicks = kPassThroughTicks;
        if (!found->mouseDown(p, modifiers)) return false;
        // Remembered until mouseUp(), so drags go to the control that took the press even after
        // the pointer has left it.
        passThroughControl = found;
        return true;
    }
    else if (viewMan)
        viewMan->getMidiLearn().clearMidiLearnTarget();
    invalidate();
    return HB_View_Pane::mouseDown(p, modifiers);
}

// False when the choice among several parameters went to a pop-up menu.
bool HB_View_MidiLearnPane::learn(HB_ViewControl* control, vecT<float> point)
{
    HB_ViewMan* viewMan = getViewMan();
    std::vector<const HB_parameter*> params;
    control->getMidiLearnableParams(params);
    if (params.empty())
    {
        // Counts as handled: the caller goes on as after a normal press, and a target armed
        // earlier stays armed.
        HB_STD::debugPrint("weird control has no learnable params connected?");
        return true;
    }
    if (params.size() == 1)
    {
        viewMan->getMidiLearn().setMidiLearnTarget(params[0]->paramNumber);
        showWaiting(params[0]);
    }
    else if (isLinkOrButton(control))
    {
        HB_STD::debugPrint("weird control with many learnable params is HB_View_ControlLink...");
        // The first parameter replaces the earlier target and the rest are added to it, so the
        // order matters. With three parameters, the first is set, the second and third are added,
        // and the info field names only the first.
        viewMan->getMidiLearn().setMidiLearnTarget(params[0]->paramNumber);
        for (size_t i = 1; i < params.size(); ++i)
            viewMan->getMidiLearn().addMidiLearnTarget(params[i]->paramNumber);
        showWaiting(params[0]);
    }
    else
    {
        HB_STD::debugPrint("weird control has many learnable params...");
        // The control fills the menu with its own learn entries between the opening and the
        // pop-up. No target is armed here, since the user has yet to choose.
        viewMan->getMainMenu(this, point, 0);
        control->addMidiLearnNativeItems(0);
        viewMan->popUpMenu(0, 0);
        invalidate();
        return false;
    }
    return true;
}

// The info field names the armed parameter until a controller moves.
void HB_View_MidiLearnPane::showWaiting(const HB_parameter* p)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_InfoDisplayRecord* record = viewMan ? viewMan->getInfoDisplayRecord(1) : nullptr;
    HB_View_Interface* viewInterface = viewMan ? viewMan->getViewInterface() : nullptr;
    if (!record || !p) return;
    const HB_ModuleInfo* module = viewInterface ? viewInterface->getModuleInfo(p->moduleNumber) : nullptr;
    // The owner is left blank when the module cannot be found; the parameter's own name is still
    // shown.
    record->setOwner(module ? module->longName : "");
    record->setTitle(p->longName);
    record->setValueText("move a controller");
    viewMan->commitInfoDisplayRecord(1, 1);
}

void HB_View_MidiLearnPane::doubleClick(const vecT<float>* p, uint32_t /*modifiers*/)
{
    HB_ViewControl* found = findControlUnder(*p);
    if (!found || !isLearnableControl(found)) return;
    unlearn(found);
    invalidate();
}

// One parameter is unlearned directly, and links and buttons lose the assignments of all their
// parameters. Any other control with several is left as it is, because a double click does not say
// which one is meant.
void HB_View_MidiLearnPane::unlearn(HB_ViewControl* control)
{
    HB_ViewMan* viewMan = getViewMan();
    std::vector<const HB_parameter*> params;
    control->getMidiLearnableParams(params);
    if (params.size() == 1)
        viewMan->getMidiLearn().unlearnMidi(params[0]->paramNumber);
    else if (isLinkOrButton(control))
    {
        HB_STD::debugPrint("weird control is HB_View_ControlLink, will unlearn all midi assigns of connected controls");
        for (const HB_parameter* param : params) viewMan->getMidiLearn().unlearnMidi(param->paramNumber);
    }
    else
        HB_STD::debugPrint("weird control has many learnable params...don't know what to do..");
    // Runs in every case, so a target armed by an earlier press on the same control does not stay
    // armed after the unlearn.
    viewMan->getMidiLearn().clearMidiLearnTarget();
}

bool HB_View_MidiLearnPane::mouseDrag(const vecT<float>* p, uint32_t modifiers)
{
    // Without a control that took the press, a drag does nothing. With one, the refresh window is
    // restarted on each move, so the overlay follows for as long as the drag lasts.
    if (passThroughControl)
    {
        passThroughControl->mouseDrag(p, modifiers);
        invalidate();
        refreshTicks = kPassThroughTicks;
    }
    return false;
}

void HB_View_MidiLearnPane::mouseUp(const vecT<float>* /*p*/, uint32_t /*modifiers*/)
{
    passThroughControl = nullptr;
}

void HB_View_MidiLearnPane::mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase)
{
    HB_STD::debugPrint("HB_View_MidiLearnPane::mouseWheel( int amount, UInt32 inModifiers )");
    // the rack in the middle of the pane scrolls wherever the pointer is
    const HB_Rect& b = getBounds();
    // For a pane at 0, 0 of 800 by 600 the search point is 400, 300. With no rack around the
    // control found there, the turn is dropped.
    HB_ViewControl* found = findControlUnder({b.x + b.w * 0.5f, b.y + b.h * 0.5f});
    HB_ViewControl* rack = found ? found->findParentRack() : nullptr;
    if (!rack) return;
    rack->mouseWheel(dx, dy, modifiers, p, phase);
    // Written after the rack has handled the turn, so that this value stands whatever the rack's
    // handler stored there.
    getViewMan()->getInput().wheelControl = this;
    invalidate();
    refreshTicks = kPassThroughTicks;
}

int HB_View_MidiLearnPane::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                               const HB_NativeMenuEntry* item)
{
    // A dismissed menu is reported as handled and goes no further.
    if (!chosen) return 1;
    return HB_View_Pane::handleMenuPerformed(point, source, chosen, item);
}

// --- timer and messages ---

void HB_View_MidiLearnPane::timer()
{
    HB_View_Pane::timer();
    if (refreshTicks > 0)
    {
        --refreshTicks;
        // The dirty flag, the new candidates and the redraw belong together: the flag alone would
        // cut the holes from the old list, and the list alone would leave the old picture in use.
        overlayDirty = true;
        rebuildCandidates();
        invalidate();
    }
    if (++pollCounter % kPollTicks == 0) pollAssignFile();
}

void HB_View_MidiLearnPane::pollAssignFile()
{
    pollCounter = 0;
    // lastAssignChangeCount starts at -1, so the first poll while visible reloads for any count
    // from 0 up. A hidden pane leaves the count alone and catches up at a poll after it is shown.
    if (!isVisible() || static_cast<int32_t>(MidiAssignMap::getChangeCount()) == lastAssignChangeCount) return;
    getViewMan()->reloadMidiAssignFile();
    invalidate();
    // Read again after the reload, so that changes counted while it ran do not cause another one
    // at the next poll.
    lastAssignChangeCount = static_cast<int32_t>(MidiAssignMap::getChangeCount());
}

void HB_View_MidiLearnPane::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    if (message == HB_Message_MidiAssignChanged)
    {
        if (isVisible()) HB_STD::debugPrint("HB_View_MidiLearnPane::receiveMessage HB_Message_MidiAssignChanged will redraw");
        // Nothing is redrawn here; the next timer ticks do it. Several messages in a row only set
        // the count again, so a burst costs no extra rebuilds.
        refreshTicks = kAssignChangedTicks;
    }
    else if (message == kMessageLayerChanged)
    {
        if (!isVisible()) return;
        overlayDirty = true;
        rebuildCandidates();
        invalidate();
    }
    else
        HB_ViewControl::receiveMessage(sender, message, value, data);
}

void HB_View_MidiLearnPane::receiveCom(const char* subject, const char* text)
{
    HB_STD::debugPrint("HB_View_MidiLearnPane::receiveCom: %s %s", subject ? subject : "", text ? text : "");
    if (!subject || std::strcmp(subject, "MIDI_ASSIGN_MAP_CHANGED") != 0) return;
    int count = -1;
    // Text without a leading whole number is ignored, so a malformed command neither reloads nor
    // disturbs the armed target.
    if (!text || std::sscanf(text, "%d", &count) != 1)
    {
        HB_STD::debugPrint("format error.. will not do anything");
        return;
    }
    if (count != lastAssignChangeCount) reloadAssignments(count);
}

// Stores the count that came with the command, so a poll that reads the same number does not load
// again. Unlike the poll, it also clears the armed target.
void HB_View_MidiLearnPane::reloadAssignments(int32_t changeCount)
{
    HB_ViewMan* viewMan = getViewMan();
    viewMan->reloadMidiAssignFile();
    invalidate();
    lastAssignChangeCount = changeCount;
    viewMan->getMidiLearn().clearMidiLearnTarget();
}

void HB_View_MidiLearnPane::setVisible(bool on, uint32_t layerMask, bool withSiblings)
{
    HB_View_Pane::setVisible(on, layerMask, withSiblings);
    HB_ViewMan* viewMan = getViewMan();
    // hiddenOverlays lives in the pane because the call that hides and the later one that shows
    // again have to work on the same flags.
    hideOverlayPanes(hiddenOverlays, on, viewMan);
    if (on)
    {
        overlayDirty = true; // the holes follow what lies beneath now
        rebuildCandidates();
    }
    // Done both on showing and on hiding, so no target outlives the learn session or is carried
    // into a new one.
    if (viewMan) viewMan->getMidiLearn().clearMidiLearnTarget();
}

// --- drawing ---

void HB_View_MidiLearnPane::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    const HB_Rect& b = getBounds();
    // Without a background colour there is no dimming at all, but the markers are still drawn.
    if (const HB_Colour* background = getColour(kBackground))
    {
        const int w = HB_ViewMan::offscreenSide(b.w), h = HB_ViewMan::offscreenSide(b.h);
        // the picture's own size says whether it still fits the pane
        if (overlayDirty || !overlayImage || overlayImage->getWidth() != w || overlayImage->getHeight() != h ||
            cachedAlpha != clickThroughAlpha)
            rebuildOverlay(w, h, background);
        if (overlayImage) overlayImage->compositeAt(context, {b.x, b.y, static_cast<float>(w), static_cast<float>(h)}, 0);
    }
    // Comes after the dimming picture, so the markers keep their full strength.
    drawMarkers(context);
}

void HB_View_MidiLearnPane::rebuildOverlay(int width, int height, const HB_Colour* background)
{
    ++overlayBuildCount;
    cachedAlpha = clickThroughAlpha;
    const HB_Rect whole{0.f, 0.f, static_cast<float>(width), static_cast<float>(height)};
    // refresh windows rebuild on every tick: a picture of the same size is cleared, not made anew
    const auto fits = [width, height](const std::unique_ptr<HB_Context>& c)
    { return c && c->getWidth() == width && c->getHeight() == height; };
    if (fits(overlayMask) && fits(overlayImage))
        overlayImage->clearPixels();
    else
    {
        // Mask and picture are made as a pair, so they share one size whenever cutHoles() combines
        // them.
        overlayMask = getViewMan()->createOffscreenContext(whole);
        overlayImage = getViewMan()->createOffscreenContext(whole);
    }
    overlayImage->setColour(background);
    overlayImage->fillRect(whole);
    // At an alpha of 1 the holes would be as opaque as the rest, so the mask step is skipped.
    if (clickThroughAlpha < 1.f) cutHoles(width, height);
    overlayDirty = false;
}

// Over pass-through layer selectors the overlay keeps clickThroughAlpha of its opacity; the
// mask is softened so the holes fade in rather than cut hard edges.
void HB_View_MidiLearnPane::cutHoles(int width, int height)
{
    // Opacity in whole steps of 255: an alpha of 0.5 gives 127.5, cut to 127.
    const int level = static_cast<int>(clickThroughAlpha * 255.f) & 255;
    auto* pixels = reinterpret_cast<uint8_t*>(overlayMask->getPixels());
    const int stride = overlayMask->getStride(); // pixels per row, which may exceed the width
    if (!pixels) return;
    width = std::min(width, overlayMask->getWidth());
    height = std::min(height, overlayMask->getHeight());
    // the holes in the pane's pixels, clipped
    struct Hole
    {
        int x0, y0, x1, y1;
    };
    std::vector<Hole> holes;
    const HB_Rect& b = getBounds();
    for (HB_ViewControl* c : learnCandidates)
    {
        if (isLearnableControl(c) || !dynamic_cast<HB_View_LayerSelector*>(c) || !passesClicksThrough(c)) continue;
        const HB_Rect& r = c->getBounds();
        // Converts editor coordinates to the pane's own; the far ends are exclusive. With the pane
        // at x 100, a selector at x 150 and 40 wide gives x0 = 50 and x1 = 90.
        const Hole h{std::max(0, static_cast<int>(r.x - b.x)), std::max(0, static_cast<int>(r.y - b.y)),
                     std::min(width, static_cast<int>(r.x - b.x + r.w)), std::min(height, static_cast<int>(r.y - b.y + r.h))};
        if (h.x0 < h.x1 && h.y0 < h.y1) holes.push_back(h);
    }
    // 255 keeps the picture unchanged, so pixels that the rim loop never visits stay fully dimmed.
    // The full stride is filled, including any padding at the row ends.
    std::memset(pixels, 255, static_cast<size_t>(stride) * overlayMask->getHeight() * 4);
    const float inside = static_cast<float>(level) / 255.f;
    // Answers from the hole list and not from the pixels, so the smoothing never reads its own
    // output, and overlapping holes give the same result in either order.
    const auto maskAt = [&holes, inside](int x, int y)
    {
        for (const Hole& h : holes)
            if (x >= h.x0 && x < h.x1 && y >= h.y0 && y < h.y1) return inside;
        return 1.f;
    };
    // one 3 x 3 smoothing pass, each of the eight neighbours weighted 0.2 against the centre's 1;
    // away from the holes every neighbour is 1 and so is the result, so only their rims are computed
    for (const Hole& h : holes)
        for (int y = std::max(0, h.y0 - 1); y < std::min(height, h.y1 + 1); ++y)
            for (int x = std::max(0, h.x0 - 1); x < std::min(width, h.x1 + 1); ++x)
            {
                float sum = 0.f, weight = 0.f;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                    {
                        const int nx = x + dx, ny = y + dy;
                        // Neighbours beyond the edge count in neither sum nor weight, so a border
                        // does not darken or lighten: a corner pixel divides by 1.6 instead of
                        // 2.6.
                        if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                        const float f = (dx == 0 && dy == 0) ? 1.f : 0.2f;
                        sum += f * maskAt(nx, ny);
                        weight += f;
                    }
                // With a level of 127 and a straight edge, the pixel just outside the hole has
                // three neighbours inside and becomes 225, the one just inside becomes 157, and
                // those further in stay at 127.
                const auto v = static_cast<uint8_t>(sum / weight * 255.f + 0.5f);
                uint8_t* px = pixels + (static_cast<size_t>(y) * stride + x) * 4;
                px[0] = px[1] = px[2] = px[3] = v;
            }
    overlayImage->maskWith(overlayMask.get(), false, 1.f);
}

void HB_View_MidiLearnPane::drawMarkers(HB_Context* context)
{
    for (HB_ViewControl* c : learnCandidates)
    {
        if (!isLearnableControl(c)) continue;
        if (HB_ViewControl* rack = c->findParentRack())
        {
            context->saveState();
            // A control in a rack may be scrolled partly out of sight; the clip keeps its marker
            // within the rack. The saved state is restored before the next control, or the clip
            // would carry over to it.
            context->setClipRect(rack->getBounds());
            c->drawMidiAssignMarker(context, c->getBounds());
            context->restoreState();
        }
        else
            c->drawMidiAssignMarker(context, c->getBounds());
    }
}
