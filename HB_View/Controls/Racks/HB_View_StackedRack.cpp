/*
 * Arranges those child controls whose item names it is given, and can leave some of them out
 * through a filter. setMembers is the way in: it keeps the names, resolves them to children, works
 * out which controls came and went, and hands the result to layoutRack. The filter is switched by
 * an attached button or by a preference, and both paths store the new state and run setMembers
 * again on the kept names. The preference key has to be made before anything is read or stored
 * under it. A size change only marks the rack, and the next draw does the layout.
 */
#include "Controls/Racks/HB_View_StackedRack.h"

#include "Controls/Basic/HB_View_Button.h"
#include "Controls/Generic/Scroll/HB_View_ScrollView.h"
#include "Core/Objects/HB_NativeMenuTable.h"
#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "Preferences/HB_PreferenceOptions.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

namespace
{

// The order must match the ColourSlot values, because draw() fetches colours by slot number.
const HB_Name32 kStackedRackColourNames[HB_View_StackedRack::kNumColourSlots] = {"Background", "Border", "Text",
                                                                          "BackgroundInactive"};
const HB_Name32 kStackedRackGraphicNames[] = {"RackBackground"};
const HB_Name32 kDirectionNames[] = {"Vertical", "Horizontal", ""};
const HB_Name32 kHintNames[] = {"no hints", "Use Grid...", "Use Crosshairs...", "Use FX Grid...", ""};
constexpr const char* kPreferenceSection = "StackedRack";
constexpr int32_t kPreferenceOfType = 1;
constexpr HB_AOMessage kMessageTypeItems = 50;
constexpr int32_t kItemKindControl = 16;

// The request every control of a type answers with an item of itself (the editor's type-item message).
struct TypeItemRequest
{
    char typeName[32];
    // The button attached at the moment, or null when there is none.
    HB_ViewControl* current;
    // Expected back in the low 16 bits of the chosen item's id, where handleMenuPerformed looks
    // for it.
    int32_t command;
};

// Fills one property entry. The value pointer refers to the rack's own field, so an entry must not
// be used after the rack is gone.
HB_View_Property::Descriptor describe(const char* name, HB_View_Property::Type type, const HB_Name32* choices,
                                      void* value, float max, float defaultValue)
{
    HB_View_Property::Descriptor d;
    d.type = type;
    std::strncpy(d.name, name, sizeof d.name - 1);
    d.choices = choices;
    d.value = value;
    d.max = max;
    d.defaultValue = defaultValue;
    d.precision = 1.f;
    return d;
}

bool isTrimmed(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

HB_View_StackedRack::HB_View_StackedRack(HB_ViewMan* viewMan, const HB_Rect* bounds, int numPorts,
                                         const HB_PortDescriptor* ports)
    : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("StackedRack");
    setup(0, numPorts, ports, 0, nullptr, kNumColourSlots, kStackedRackColourNames, 1, kStackedRackGraphicNames, true);
}

HB_View_StackedRack::~HB_View_StackedRack()
{
    // The button stays and must not call a gone rack. Without a host, or while the whole tree goes,
    // a dead button's farewell never came, so the pointer is trusted only outside those.
    if (getHost() && !isTreeGoing()) attachFilterButton(nullptr);
}

HB_ViewControl* HB_View_StackedRack::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_StackedRack(viewMan, bounds);
}

// --- membership ---

std::string_view HB_View_StackedRack::extractItemName(std::string_view name) const
{
    // The last word is the item name, except that a single character after the last space counts
    // as a suffix and keeps the word before it. "Pane Reverb" gives "Reverb". "Pane Reverb 2" has
    // its last space at 11 and size 13, so one character follows; the space before that is at 4
    // and the result is "Reverb 2". "Reverb 2" has no earlier space and stays whole.
    const size_t last = name.rfind(' ');
    if (last == std::string_view::npos) return name;
    if (name.size() - last - 1 == 1 && last > 0)
    {
        const size_t before = name.rfind(' ', last - 1);
        return before == std::string_view::npos ? name : name.substr(before + 1);
    }
    return name.substr(last + 1);
}

HB_ViewControl* HB_View_StackedRack::findItem(std::string_view itemName) const
{
    // Only direct children are searched, and the first match in child order wins when two share an
    // item name.
    for (HB_Tree* node = getFirstChild(); node; node = node->getNextSibling())
        if (HB_ViewControl* c = controlOf(node); c && extractItemName(c->getName()) == itemName) return c;
    return nullptr;
}

std::vector<HB_View_StackedRack::Member> HB_View_StackedRack::collectMembers(const std::vector<std::string>& names) const
{
    // The result follows the order of the names, not the child order. Names the active filter
    // lists and names without a matching child are skipped silently, so the result can be shorter
    // than the input.
    std::vector<Member> result;
    for (const std::string& name : names)
    {
        if (mFilterOn && std::find(mFilterItems.begin(), mFilterItems.end(), name) != mFilterItems.end()) continue;
        if (HB_ViewControl* c = findItem(name)) result.push_back({c, extractItemName(c->getName())});
    }
    return result;
}

std::optional<std::string> HB_View_StackedRack::setMembers(const std::vector<std::string>& names, AnimHint hint)
{
    // The filter paths pass mMemberNames itself to have the kept names resolved again; there is
    // nothing to copy then.
    if (&names != &mMemberNames) mMemberNames = names;
    const std::vector<Member> collected = collectMembers(mMemberNames);
    std::vector<HB_ViewControl*> controls;
    for (const Member& m : collected) controls.push_back(m.control);
    // The comparison includes order, so the same controls in a new order still get a layout, with
    // nothing added or removed. An unchanged list ends here and leaves mRemovedMembers as it was.
    if (controls == mMembers) return std::nullopt;
    // Starts as the whole old list, and the loop strikes out every control that is still wanted.
    // Going from A, B to B, C: B is found and struck out, C is not found and counts as added, and
    // A remains as removed.
    mRemovedMembers = mMembers;
    mMembers = controls;
    std::vector<HB_ViewControl*> added;
    std::string addedName;
    for (const Member& m : collected)
    {
        const size_t before = mRemovedMembers.size();
        std::erase(mRemovedMembers, m.control);
        if (mRemovedMembers.size() != before) continue; // it was a member already
        added.push_back(m.control);
        addedName = m.itemName;
    }
    // A single newcomer is also passed on its own; with several or none, that argument is null.
    layoutRack(mMembers, added.size() == 1 ? added.front() : nullptr, hint, added, mRemovedMembers);
    // The caller gets a name only when exactly one control was added and the rack is visible.
    if (added.size() == 1 && isVisible()) return addedName;
    return std::nullopt;
}

// --- filter ---

void HB_View_StackedRack::parseFilter()
{
    mFilterItems.clear();
    // The length is bounded by the buffer, so a text that fills it without a terminator is not
    // read past its end.
    const std::string_view text(mFilterText, strnlen(mFilterText, sizeof mFilterText));
    size_t start = 0;
    // Splits at commas, trims each piece and drops empty ones: "A, B ,,C" gives A, B and C. For
    // the last piece, end is the text size, so start becomes size + 1 and the loop stops. The list
    // does not follow later edits of the text, which is why kMessagePropertyEdited parses again.
    while (start <= text.size())
    {
        size_t end = text.find(',', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = text.substr(start, end - start);
        while (!piece.empty() && isTrimmed(piece.front())) piece.remove_prefix(1);
        while (!piece.empty() && isTrimmed(piece.back())) piece.remove_suffix(1);
        if (!piece.empty()) mFilterItems.push_back(piece);
        start = end + 1;
    }
}

void HB_View_StackedRack::makeFilterKey()
{
    // Built once from the rack's name, so "Main" gives "Main_Filter". Renaming the rack afterwards
    // does not change the key.
    if (mFilterKey.empty()) mFilterKey = std::string(getName()) + "_Filter";
}

void HB_View_StackedRack::storeFilterPreference()
{
    // Writes the current mFilterOn under mFilterKey, so callers set the state and make the key
    // first.
    if (HB_ViewMan* viewMan = getViewMan())
        viewMan->setPreferenceAndNotify(kPreferenceSection, mFilterKey.c_str(), mFilterOn ? "YES" : "NO", 0,
                                        kPreferenceOfType, false);
}

// Sets the state and shows it on the button, if one is attached. It neither stores the preference
// nor rebuilds the members; callers that need this do it themselves.
void HB_View_StackedRack::setFilterState(bool on)
{
    mFilterOn = on;
    if (mFilterButton)
    {
        const float value = on ? 1.f : 0.f;
        mFilterButton->setParameterValue(0, &value);
    }
}

uint32_t HB_View_StackedRack::menuDelegate_performMenu(HB_ViewControl* control, vecT<float>* /*point*/,
                                                       uint32_t /*flags*/)
{
    // Only the attached button may switch the filter; calls for other controls are ignored.
    if (!control || control != mFilterButton) return 0;
    mFilterOn = !mFilterOn;
    makeFilterKey();
    storeFilterPreference();
    // The names are the same, but collectMembers now filters them differently, so the controls may
    // change.
    setMembers(mMemberNames, kHintNormal);
    invalidate();
    return 0;
}

void HB_View_StackedRack::providePreferenceDescriptors(std::vector<const HB_PreferenceDescriptor*>& descriptors)
{
    // Static, because the descriptor keeps only a pointer to these values.
    static const HB_Name32 kSwitchValues[] = {"NO", "YES"};
    if (mFilterItems.empty()) parseFilter();
    // A rack whose filter lists no items offers no preference.
    if (mFilterItems.empty()) return;
    // Built on first use and kept. The rack owns it and hands out a bare pointer, which stays good
    // only as long as the rack exists.
    if (!mFilterPreference)
    {
        makeFilterKey();
        mFilterPreference = std::make_unique<HB_PreferenceDescriptor>();
        std::snprintf(mFilterPreference->section, sizeof mFilterPreference->section, "%s", kPreferenceSection);
        std::snprintf(mFilterPreference->key, sizeof mFilterPreference->key, "%s", mFilterKey.c_str());
        std::snprintf(mFilterPreference->defaultValue, sizeof mFilterPreference->defaultValue, "NO");
        mFilterPreference->id = 0;
        mFilterPreference->kind = kPreferenceOfType;
        mFilterPreference->flag = 1;
        mFilterPreference->options = kSwitchValues;
        mFilterPreference->optionCount = 2;
    }
    descriptors.push_back(mFilterPreference.get());
}

bool HB_View_StackedRack::handlesPreference(const char* key)
{
    return key && !mFilterKey.empty() && mFilterKey == key;
}

void HB_View_StackedRack::preferenceChanged(const char* key, const char* value)
{
    if (!handlesPreference(key)) return;
    // Anything other than exactly "YES", null included, means off.
    const bool on = value && std::strcmp(value, "YES") == 0;
    // If the store below notifies this rack in turn, the state already matches and the call ends
    // here instead of going round again.
    if (on == mFilterOn) return;
    // Must come before the store, which writes mFilterOn.
    setFilterState(on);
    storeFilterPreference();
    setMembers(mMemberNames, kHintNormal);
    invalidate();
}

// --- messages ---

void HB_View_StackedRack::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    switch (message)
    {
    case kMessageViewInitialized:
    {
        if (mFilterItems.empty()) parseFilter();
        makeFilterKey();
        HB_ViewMan* viewMan = getViewMan();
        const char* stored = viewMan ? viewMan->getPreference(kPreferenceSection, mFilterKey.c_str(), 0) : nullptr;
        // Only a stored "YES" has an effect; with "NO" or no value the state stays as it is. The
        // members are not rebuilt here, so the filter takes effect at the next setMembers.
        if (stored && std::strcmp(stored, "YES") == 0) setFilterState(true);
        // Directly inside a scroll view, the rack takes over the view's content rectangle as its
        // bounds.
        if (auto* scroll = dynamic_cast<HB_View_ScrollView*>(getParent())) *getBoundsPointer() = *scroll->getContentRect();
        break;
    }
    case kMessageSizeChanged:
        // The layout waits for the next draw, so several size changes in between cost one layout.
        mNeedsRelayout = true;
        invalidate();
        break;
    case kMessageModuleSelected:
        // The data is read as the member's name. Nothing scrolls while mHeld is set.
        if (value == 1 && data && !mHeld) scrollToMember(static_cast<const char*>(data));
        break;
    case kMessageControlGone:
        // Just drops the pointer. attachFilterButton(nullptr) would be wrong here, since it
        // reaches into the old button.
        if (sender && sender == mFilterButton) mFilterButton = nullptr;
        break;
    case kMessageReveal: return; // a member's request to be shown stops here
    // Returns without passing the message to the base class, unlike the cases that break.
    case kMessagePropertyEdited: parseFilter(); return;
    case kMessageScrollDirection:
        direction = value;
        layoutRack(mMembers, nullptr, kHintNormal, {}, {});
        invalidate();
        break;
    default: break;
    }
    HB_ViewControl::receiveMessage(sender, message, value, data);
}

// --- wheel: the enclosing control scrolls ---

void HB_View_StackedRack::beginWheelEdit()
{
    // With an enclosing control the gesture is passed on, and mWheelGesture is used only by a rack
    // that has none.
    if (HB_ViewControl* parent = controlOf(getParent()))
        parent->beginWheelEdit();
    else
        mWheelGesture = true;
}

void HB_View_StackedRack::endWheelEdit()
{
    if (HB_ViewControl* parent = controlOf(getParent()))
        parent->endWheelEdit();
    else
        mWheelGesture = false;
}

HB_ViewControl* HB_View_StackedRack::getWheelEditTarget()
{
    if (HB_ViewControl* parent = controlOf(getParent())) return parent->getWheelEditTarget();
    return mWheelGesture ? this : nullptr;
}

// --- properties and script lines ---

int HB_View_StackedRack::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    // The maximum is the index of the last choice: 1 for the two directions here, 3 for the four
    // hints in the last entry.
    d[0] = describe("Direction", kInteger, kDirectionNames, &direction, 1.f, 1.f);
    d[1] = describe("Margin Left", kFloat, nullptr, &marginLeft, 99.f, 8.f);
    d[2] = describe("Margin Right", kFloat, nullptr, &marginRight, 99.f, 8.f);
    d[3] = describe("Margin Top", kFloat, nullptr, &marginTop, 99.f, 8.f);
    d[4] = describe("Margin Bottom", kFloat, nullptr, &marginBottom, 99.f, 8.f);
    d[5] = describe("Subview Spacing", kFloat, nullptr, &subviewSpacing, 99.f, 8.f);
    d[6] = describe("Filter", HB_View_Property::kText, nullptr, mFilterText, 255.f, 0.f);
    d[6].textCapacity = kFilterTextSize;
    d[7] = describe("User Hints", kInteger, kHintNames, &userHints, 3.f, 0.f);
    // Must equal the number of entries filled above, and the caller's array needs room for them.
    return 8;
}

void HB_View_StackedRack::outputProperties(FILE* file)
{
    HB_ViewControl::outputProperties(file);
    // The button is saved by name, and setProperty looks that name up again from the root control.
    if (file && mFilterButton)
        std::fprintf(file, "\nPROPERTY control='%s' name='FilterOnOffButton' id='1' value='%s'", getName(),
                     mFilterButton->getName());
}

void HB_View_StackedRack::setProperty(const char* name, int32_t id, const char* value)
{
    // The base class sees every property first, this one included.
    HB_ViewControl::setProperty(name, id, value);
    if (!name || std::strcmp(name, "FilterOnOffButton") != 0) return;
    HB_ViewMan* viewMan = getViewMan();
    HB_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    // A null value or a missing root detaches the current button.
    attachFilterButton(root && value ? controlOf(root->findByName(value)) : nullptr);
}

void HB_View_StackedRack::attachFilterButton(HB_ViewControl* control)
{
    // A control that is not a button gives null here, which detaches the old button and attaches
    // none.
    auto* button = dynamic_cast<HB_View_Button*>(control);
    // The old button is released only if it still calls this rack, as another may have claimed it
    // since. This happens before the new delegate is set, so attaching the same button again
    // leaves it connected.
    if (auto* previous = dynamic_cast<HB_View_Button*>(mFilterButton); previous && previous->menuDelegate == this)
        previous->menuDelegate = nullptr;
    mFilterButton = button;
    if (!button) return;
    button->menuDelegate = this;
    // Brings the new button in line with the current filter state.
    setFilterState(mFilterOn);
}

// --- edit menu ---

int32_t HB_View_StackedRack::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return popUp ? 0 : 1;
    // With popUp the rack starts the menu and shows it at the end. Without it, the entries are
    // added to a menu already being built and the result is 1.
    if (popUp)
    {
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, kNativeMenuCopyTitle, nullptr);
    }
    HB_ViewControl::performEditMenu(point, false);
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, kNativeMenuSeparator, nullptr);
    const int32_t attach = viewMan->addNativeSubMenu(0, "Attach Filter On-Off Button", nullptr, false);
    TypeItemRequest request{"Button On-Off", mFilterButton, kItemKindControl};
    broadcastMessage(kFlagControl, kMessageTypeItems, attach, &request);
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}

int HB_View_StackedRack::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                             const HB_NativeMenuEntry* item)
{
    if (!chosen || !item) return 1;
    // The low 16 bits of the id hold the item kind: 0x30010 masked with 0xffff is 16, the kind
    // sent with the request. Everything else goes to the base class.
    if (source != kEditMenuSource || (item->id & 0xffff) != kItemKindControl || !item->data)
        return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
    auto* chosenControl = static_cast<HB_ViewControl*>(item->data);
    // The type name is checked again, so a control of another type is not attached.
    if (std::strcmp(chosenControl->getTypeName(), "Button On-Off") == 0) attachFilterButton(chosenControl);
    invalidate();
    return 1;
}

// --- visibility and drawing ---

void HB_View_StackedRack::setVisible(bool on, uint32_t layerMask, bool withSiblings)
{
    setOwnVisibility(on, layerMask); // the loop below decides every child
    const bool shown = isVisible();
    for (HB_Tree* node = getFirstChild(); node; node = node->getNextSibling())
        if (HB_ViewControl* c = controlOf(node))
        {
            const bool member = std::find(mMembers.begin(), mMembers.end(), c) != mMembers.end();
            // Children that are not members stay hidden even while the rack shows. The loop visits
            // each child itself, so siblings are not included in the call.
            c->setVisible(member && shown, kAllLayers, false);
        }
    if (withSiblings)
        if (HB_ViewControl* next = controlOf(getNextSibling())) next->setVisible(on, layerMask, true);
    // A rack that has just become visible is laid out at once; a hidden one is left until it is
    // shown.
    if (shown) layoutRack(mMembers, nullptr, kHintImmediate, {}, {});
    invalidate();
}

void HB_View_StackedRack::relayoutNow(AnimHint hint)
{
    // Same members, with none added or removed.
    layoutRack(mMembers, nullptr, hint, {}, {});
}

void HB_View_StackedRack::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    if (mNeedsRelayout)
    {
        relayoutNow(kHintImmediate);
        // Cleared after the layout, so a size change raised by the layout itself does not ask for
        // another one.
        mNeedsRelayout = false;
    }
    const HB_Rect& b = getBounds();
    // Drawn first, so an opaque background colour covers it.
    if (HB_Graphic* graphic = getGraphic(0)) graphic->draw(context, b, nullptr, nullptr, 0.f, 0.f, 1.f);
    if (HB_Colour* fill = getColour(kBackground))
    {
        context->setColour(fill);
        context->fillRect(b);
    }
    if (HB_Colour* border = getColour(kBorder))
    {
        context->setColour(border);
        // Moved in by half a unit so the line stays inside the bounds: a rack of 100 by 50 at 0, 0
        // is stroked at 0.5, 0.5 with 99 by 49.
        context->strokeRect({b.x + 0.5f, b.y + 0.5f, b.w - 1.f, b.h - 1.f}, 0.8f);
    }
}

bool HB_View_StackedRack::mayLeaveCoveredPixels() const
{
    // True for exactly this class. A derived class may draw differently, so it does not inherit
    // the promise.
    return typeid(*this) == typeid(HB_View_StackedRack);
}

void HB_View_StackedRack::addOpaqueCover(HB_Context& context, const HB_Rect& area, const HB_Rect& clip,
                                         HB_PixelCover& cover)
{
    // a pending arrangement moves the members, and may resize the rack, while it draws
    if (!mayLeaveCoveredPixels() || mNeedsRelayout || getEditFlags() != 0 || !isVisible(true) ||
        !getBounds().touches(area))
        return;
    const HB_Rect inner = HB_Context::meetClip(clip, getBounds());
    // An opaque background already covers all the members could, as they are clipped to the rack.
    // The children are asked only when it yields no pixels.
    const HB_PixelBox own = context.opaqueFillPixels(getBounds(), getColour(kBackground)).meet(context.clipPixels(inner));
    if (!own.isEmpty())
        cover.add(own);
    else
        addChildrenCover(context, area, inner, cover);
}

// As the base draws, with the members clipped to the rack (they slide in and out past its edges).
void HB_View_StackedRack::drawHierarchy(HB_Context* context, const HB_Rect& area, bool drawSelf, bool drawOverlays,
                                        bool withSiblings)
{
    if (isVisible(true) && getBounds().touches(area))
    {
        context->saveState();
        context->setClipRect(getBounds());
        if (drawSelf) drawBeneathChildren(context, area);
        if (drawOverlays) drawEditFrame(context);
        // The first child draws its siblings too, so one call covers them all, in child order and
        // above the rack's own background.
        if (HB_ViewControl* child = controlOf(getFirstChild()))
            child->drawHierarchy(context, area, drawSelf, drawOverlays, true);
        context->restoreState();
        // Comes after the clip is restored, so the overlay may reach past the rack's edges.
        if (drawOverlays) drawOverlay(context);
    }
    // Outside the visibility test, because a hidden rack must not stop its later siblings from
    // drawing.
    if (withSiblings)
        if (HB_ViewControl* next = controlOf(getNextSibling())) next->drawHierarchy(context, area, drawSelf, drawOverlays, true);
}
