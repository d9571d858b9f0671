/*
 * Keeps one segment envelope block, maps its slots to screen positions and links a view to the
 * second instance that enlarges it. Drawing, hit tests and edits all reach the block through
 * mEnvelope, which points at the view's own block or, in a linked magnifier, at its source's, so
 * an edit in either view changes the same data. An edit changes the block in place, then
 * sendAndRedraw() sends it whole to parameter 0 and repaints both views. Incoming values take the
 * opposite path through setParameterValue(). The shape buttons are brought in line by
 * syncShapeListeners() after a change of value or selection.
 */
#include "Controls/Envelopes/HB_View_SegmentEnvelope.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{

const int32_t kSegmentEnvelopeBlockKinds[] = {k_complex};
const int32_t kButtonKinds[] = {k_int, k_float};
const HB_PortDescriptor kSegmentEnvelopePorts[] = {{0, "Envelope", 1, kSegmentEnvelopeBlockKinds}};
// The port index doubles as the shape number: syncShapeListeners() compares the two and
// listenerValueChanged() stores the port as the shape. Reordering the ports would change what a
// button sets.
const HB_PortDescriptor kSegmentEnvelopeListenPorts[] = {{0, "Saw Shape", 2, kButtonKinds},
                                          {1, "Square Shape", 2, kButtonKinds},
                                          {2, "Triangle Shape", 2, kButtonKinds}};
// Same order as the ColourSlot enum, whose values are the indexes handed to getColour().
const HB_Name32 kSegmentEnvelopeColourNames[HB_View_SegmentEnvelope::kNumColourSlots] = {
    "Background",   "Border", "SeglineLeft", "SeglineRight", "Line",
    "LineSelected", "Fill",   "Tool",        "ToolSelected"};
const HB_Name32 kSegmentEnvelopeGraphicNames[] = {"Background"};
const HB_Name32 kProfileNames[] = {"select only", "level+select", "hover tools",
                                   "mouse all",   "mouse+menu",   ""};

// Per usage profile: which parts exist and what clicks, drags and the wheel do.
constexpr HB_View_SegmentEnvelope::Flags kProfiles[5] = {
    {true, false, false, false, false, false, false, false, false},
    {true, true, false, true, false, false, false, false, false},
    {false, true, true, true, false, false, false, false, false},
    {false, true, false, false, true, false, false, true, true},
    {false, true, false, false, true, true, true, false, false},
};

} // namespace

HB_ViewControl* HB_View_SegmentEnvelope::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_SegmentEnvelope(viewMan, bounds);
}

HB_View_SegmentEnvelope::HB_View_SegmentEnvelope(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_ViewControl(viewMan, bounds), mOwnBlock(makeInitialSegmentEnvelope())
{
    setNumberedName("SegmentEnvelope");
    setup(0, 1, kSegmentEnvelopePorts, 3, kSegmentEnvelopeListenPorts, kNumColourSlots, kSegmentEnvelopeColourNames, 1, kSegmentEnvelopeGraphicNames, false);
    // mFlags starts with every flag false, so without this call the view would have no handles,
    // tools or click actions until it is first drawn or entered.
    applyUsageProfile();
}

HB_View_SegmentEnvelope::~HB_View_SegmentEnvelope()
{
    // unlink both ways, so neither view keeps a pointer to this one
    if (mMagnifierSource && mMagnifierSource->mMagnifier == this) mMagnifierSource->mMagnifier = nullptr;
    // The magnifier may have been linked to another source since, and that link must stay.
    if (mMagnifier && mMagnifier->mMagnifierSource == this)
    {
        mMagnifier->mMagnifierSource = nullptr;
        // Its pointer was copied from this view's mEnvelope and could refer to mOwnBlock, which is
        // about to be destroyed.
        mMagnifier->mEnvelope = &mMagnifier->mOwnBlock;
    }
}

// Writes six descriptors without a bounds check, so the caller's array needs room for them. They
// carry the members' addresses, and a write through the address of mUsageProfile does not rebuild
// mFlags; draw() and mouseEnter() call applyUsageProfile() for that.
int HB_View_SegmentEnvelope::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    const Descriptor own[] = {
        describe("usage profile", kInteger, kProfileNames, &mUsageProfile, 0.f, 4.f, 2.f, 1.f),
        describe("handle width", kFloat, nullptr, &mHandleWidth, 8.f, 100.f, 20.f, 1.f),
        describe("handle height", kFloat, nullptr, &mHandleHeight, 4.f, 100.f, 10.f, 1.f),
        describe("tool size", kFloat, nullptr, &mToolSize, 10.f, 100.f, 80.f, 1.f),
        describe("magnify inset", kFloat, nullptr, &mMagnifyInset, 0.f, 200.f, 40.f, 1.f),
        describe("hexagonClip", kFloat, nullptr, &mHexagonClip, 0.f, 50.f, 0.f, 0.1f),
    };
    std::copy(std::begin(own), std::end(own), d);
    return static_cast<int>(std::size(own));
}

void HB_View_SegmentEnvelope::applyUsageProfile()
{
    // A number outside 0 to 4 leaves the previous flags in force and keeps the table index in
    // range.
    if (mUsageProfile >= 0 && mUsageProfile <= 4) mFlags = kProfiles[mUsageProfile];
}

// --- geometry ---

float HB_View_SegmentEnvelope::slotWidth() const
{
    const HB_Rect& b = getBounds();
    // Without a magnified step the whole envelope shares the width evenly.
    if (mMagnifyStep < 0) return b.w / SegmentEnvelopeData::kSlots;
    // Four slots fill the width less an inset on both sides. With a width of 400 and an inset of
    // 40, q is 100 and t is 40, so a slot is 80 wide and four take 320. Capping t at a quarter of
    // the width keeps the slots at least an eighth of it wide in a narrow view.
    const double q = b.w / 4.0, t = std::min(q, static_cast<double>(mMagnifyInset));
    return static_cast<float>(q - t / 2.0);
}

float HB_View_SegmentEnvelope::slotOrigin() const
{
    const HB_Rect& b = getBounds();
    if (mMagnifyStep < 0) return b.x;
    const float t = std::min(b.w / 4.f, mMagnifyInset);
    // Shifts the envelope left until the magnified step starts at the inset. With slots 80 wide,
    // an inset of 40 and step 2, the origin is b.x + 40 - 640, so slot 8 lands at b.x + 40. Much
    // of the envelope then lies outside the bounds, and drawSegment() skips what does not overlap
    // them.
    const int step = mMagnifyStep / SegmentEnvelopeData::kSlotsPerStep;
    return b.x + t - 4.f * static_cast<float>(step) * slotWidth();
}

HB_Rect HB_View_SegmentEnvelope::segmentRect(int i, int* span) const
{
    const HB_Rect& b = getBounds();
    // Keeps the array accesses below in range; an index of -1 is answered with the rectangle of
    // slot 0 or its owner.
    i = std::clamp(i, 0, SegmentEnvelopeData::kSlots - 1);
    if (!mEnvelope->segmentActive(i))
    {
        // the block is repaired at the port, so only a bad caller gets here: answer the owning segment
        HB_STD::debugPrint("!Envelope->segmentActive( inSegment ) %d", i);
        i = segmentOwner(*mEnvelope, i);
    }
    const int n = segmentSpan(*mEnvelope, i);
    if (span) *span = n;
    const float W = slotWidth();
    return {slotOrigin() + static_cast<float>(i) * W, b.y, static_cast<float>(n) * W, b.h};
}

int HB_View_SegmentEnvelope::segmentAtPoint(vecT<float> p) const
{
    const HB_Rect& b = getBounds();
    const float x0 = slotOrigin(), W = slotWidth();
    if (p.y < b.y || p.y > b.y + b.h) return -1;
    // Both ends count, so a point exactly on a shared edge goes to the lower slot. A hit on any
    // slot of a longer segment is answered with the segment that owns it.
    for (int k = 0; k < SegmentEnvelopeData::kSlots; ++k)
        if (x0 + static_cast<float>(k) * W <= p.x && p.x <= x0 + static_cast<float>(k + 1) * W)
            return segmentOwner(*mEnvelope, k);
    return -1;
}

void HB_View_SegmentEnvelope::buildBackgroundOutline(HB_PointList& points) const
{
    // the framework's cut-corner rule insets by one pixel; grown by one it lies on the bounds
    const HB_Rect& b = getBounds();
    if (mHexagonClip > 0.f)
        appendHexaRectPath(points, {b.x - 1.f, b.y - 1.f, b.w + 2.f, b.h + 2.f}, 0, mHexagonClip);
}

// --- values ---

void HB_View_SegmentEnvelope::setParameterValue(int i, const void* value)
{
    if (i != 0) return;
    // sendAndRedraw() passes mEnvelope itself, and that block needs no reading over itself.
    if (value && value != mEnvelope)
    {
        const HB_parameter* parameter = getParamInfo(0);
        const float declared = parameter ? parameter->maxValue : 0.f;
        // For this block parameter maxValue is taken as the size in bytes. The limits keep the
        // cast in range, and a zero, negative or huge figure falls back to the size of the struct.
        const size_t size =
            declared > 0.f && declared < 1e6f ? static_cast<size_t>(declared) : sizeof(SegmentEnvelopeData);
        readSegmentEnvelopeBlock(value, size, *mEnvelope);
    }
    HB_ViewControl::setParameterValue(i, value);
    invalidate();
    syncShapeListeners();
}

void HB_View_SegmentEnvelope::syncShapeListeners()
{
    // Setting a button can come back as listenerValueChanged(), which returns at once while this
    // is set. Without it a refresh could be taken for a click and edit the block.
    mUpdatingListeners = true;
    // With no selection s is -1 and matches no port, so all three buttons are switched off. Shape
    // 1 sends 0, 1, 0.
    const int s = mSelectedSegment >= 0 && mSelectedSegment < SegmentEnvelopeData::kSlots
                      ? mEnvelope->shape[mSelectedSegment]
                      : -1;
    for (int k = 0; k < 3; ++k)
    {
        ListenLink* link = getListenPortLink(k);
        if (!link || !link->provider || !link->providerPort) continue;
        const float on = s == k ? 1.f : 0.f;
        link->provider->setParameterValue(link->providerPort->index, &on);
    }
    mUpdatingListeners = false;
}

void HB_View_SegmentEnvelope::showEditInfo(const char* label, float value)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_InfoDisplayRecord* record = viewMan ? viewMan->getInfoDisplayRecord(0) : nullptr;
    const HB_parameter* parameter = getParamInfo(0);
    if (!record || !parameter) return;
    HB_View_Interface* viewInterface = viewMan->getViewInterface();
    const HB_ModuleInfo* module =
        viewInterface ? viewInterface->getModuleInfo(parameter->moduleNumber) : nullptr;
    record->setOwner(module ? module->longName : ""); // the info field shows the module's long name
    record->setTitle(label);
    char text[32];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    record->setValueText(text);
    viewMan->commitInfoDisplayRecord(0, 1);
}

void HB_View_SegmentEnvelope::redrawLinked()
{
    // Source and magnifier show the same block, so a change made in one must repaint the other.
    invalidate();
    if (mMagnifierSource) mMagnifierSource->invalidate();
    if (mMagnifier) mMagnifier->invalidate();
}

void HB_View_SegmentEnvelope::sendAndRedraw()
{
    if (getParamInfo(0)) setAndSendParameterValue(0, mEnvelope);
    redrawLinked();
}

// --- magnifier ---

void HB_View_SegmentEnvelope::setMagnifyStep(HB_View_SegmentEnvelope* magnifier,
                                             HB_View_SegmentEnvelope* source, int step)
{
    HB_STD::debugPrint("HB_View_SegmentEnvelope::setMagnifyStep %d", step);
    if (!magnifier) return;
    magnifier->mMagnifierSource = source;
    magnifier->mMagnifyStep = step;
    magnifier->mSelectedSegment = step;
    // From here on both views edit one block. The pointer is borrowed, so the source's destructor
    // has to take it back; a null source returns the view to its own block.
    magnifier->mEnvelope = source ? source->mEnvelope : &magnifier->mOwnBlock;
    // A negative step makes the link but selects nothing; draw() then picks slot 0 the first time
    // the magnifier paints.
    if (step < 0) return;
    magnifier->showOrAskParent();
    magnifier->invalidate();
    magnifier->syncShapeListeners();
}

void HB_View_SegmentEnvelope::moveMagnifierTo(int s)
{
    // in a magnifier: the source selects s and this view moves there
    if (!mMagnifierSource || s < 0 || s >= SegmentEnvelopeData::kSlots) return;
    mMagnifierSource->mSelectedSegment = s;
    setMagnifyStep(this, mMagnifierSource, s);
    invalidate();
    mMagnifierSource->invalidate();
    syncShapeListeners();
    mMagnifierSource->syncShapeListeners();
}

void HB_View_SegmentEnvelope::outputProperties(FILE* file)
{
    HB_ViewControl::outputProperties(file);
    // The link is written as the magnifier's name, which setProperty() looks up again in the
    // control tree.
    if (file && mMagnifier)
        std::fprintf(file, "\nPROPERTY control='%s' name='magnifier' id='%d' value='%s'", getName(), 0,
                     mMagnifier->getName());
}

void HB_View_SegmentEnvelope::setProperty(const char* name, int32_t id, const char* value)
{
    if (name && value && std::strcmp(name, "magnifier") == 0)
    {
        HB_ViewMan* viewMan = getViewMan();
        HB_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
        HB_GuiObject* found = root ? HB_GuiObject::findByName(root, value) : nullptr;
        if (found)
        {
            mMagnifier = dynamic_cast<HB_View_SegmentEnvelope*>(found);
            // Passes this view's own step, which is -1 unless it is itself magnified, so the link
            // is normally made without a selection. A found control of another type makes the cast
            // null and clears the link.
            if (mMagnifier && mMagnifier != this) setMagnifyStep(mMagnifier, this, mMagnifyStep);
            if (mMagnifier == this) mMagnifier = nullptr; // a view is never its own magnifier
            return;
        }
    }
    HB_ViewControl::setProperty(name, id, value);
}
