// HB_View_ColourView: the context menu and what its items do: new, duplicate, rename and delete
// colours; the gradient operations; the colour texts on the clipboard; choosing from the list.
#include "Scripts/HB_View_ColourView.h"

#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_ColourLife.h"
#include "Scripts/HB_ColourTexts.h"
#include "Scripts/HB_Colour_ChangeUndo.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Core/HB_EditState.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace
{

// The Rotation submenu offers k = 0 to 7, labelled 45 * k (0 to 315), and setRotation stores k
// itself, not the angle, as the gradient type.
constexpr int kRotations = 8;

// Both tests are case-sensitive prefix tests: "default blue" and "defaults" match, "Default" does
// not.
bool isDefaultColour(const char* name)
{
    return std::strncmp(name, "default", 7) == 0 || std::strncmp(name, "WireC", 5) == 0;
}

// The text before the first blank, "-" or "_".
std::string namePrefix(const char* name)
{
    // strcspn gives the whole length when no separator occurs, so "Bass-Low" yields "Bass", "Kick"
    // yields "Kick", and a name that starts with a separator yields an empty prefix.
    const size_t end = std::strcspn(name, " -_");
    return std::string(name, end);
}

// Ignores case like the sort in addColourListItems, so "bass 1" and "Bass 2" fall into one group.
bool sameText(const std::string& a, const std::string& b)
{
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

} // namespace

// Maps the height of a point on the handle strip to a gradient location; x plays no part. With top
// 20 and span 200, y = 70 gives 0.25. Points above or below the strip clamp to 0 or 1, and a strip
// without height gives 0 instead of a division by zero.
float HB_View_ColourView::locationAt(vecT<float> point) const
{
    float top, span;
    handleStrip(&top, &span);
    return span > 0.f ? std::clamp((point.y - top) / span, 0.f, 1.f) : 0.f;
}

// Reads the clipboard afresh on each call; a missing view manager or a clipboard without text
// counts as no.
bool HB_View_ColourView::clipboardHoldsHexColour()
{
    const std::optional<std::string> text = getViewMan() ? HB_ColourTexts::readClipboardText(*getViewMan()) : std::nullopt;
    return text && HB_ColourTexts::isHexColourText(*text);
}

// Same pattern as clipboardHoldsHexColour, but for the multi-entry text that copyFullGradient
// writes and pasteFullGradient reads.
bool HB_View_ColourView::clipboardHoldsFullGradient()
{
    const std::optional<std::string> text = getViewMan() ? HB_ColourTexts::readClipboardText(*getViewMan()) : std::nullopt;
    return text && HB_ColourTexts::isFullGradientText(*text);
}

// Builds a new menu for each call from the current colour, the selected element and the clipboard.
// The items only capture what they need; the work happens in the methods below once one is chosen,
// and these check their preconditions again.
void HB_View_ColourView::performContextMenu(vecT<float> point, uint32_t flags)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    // copyHexColour samples a gradient at mPointerPoint, so the point has to be stored before the
    // menu opens.
    mContextPoint = mPointerPoint = point;
    HB_Colour* current = mCurrentColour;
    const bool gradient = current && current->isGradient();
    // Worked out now and captured by value, so a new element lands where the menu was opened, not
    // where the pointer is when the item is chosen.
    const float location = locationAt(point);
    HB_Menu::Menu menu(viewMan, 0);
    menu.addAction("New Colour", true, [this] { newColour(); });
    menu.addAction("New Gradient", true, [this] { newGradient(); });
    menu.addSeparator();
    if (current)
    {
        const std::string name = current->getName();
        menu.addAction(fmt::format("Duplicate {}", name), true, [this] { duplicateColour(); });
        menu.addAction(fmt::format("Rename {}", name), true, [this] { renameColour(); });
        menu.addAction(fmt::format("Delete {}", name), true, [this, current] { deleteColour(current); });
        menu.addSeparator();
        // Read once and used for both the gradient element item and Paste Hex below, so the two
        // agree about the clipboard.
        const bool hexOnClipboard = clipboardHoldsHexColour();
        // addGradientElement serves both branches: in a gradient it adds a further element, and
        // for a plain colour it adds the first one below it, which is what Turn into Gradient
        // does.
        if (gradient)
        {
            menu.addAction("Add Gradient Element", true, [this, location] { addGradientElement(false, location); });
            if (hexOnClipboard)
                menu.addAction("Paste Gradient Element", true,
                               [this, location] { addGradientElement(true, location); });
            menu.addAction("Sort Gradient Elements", true, [this] { sortGradientElements(); });
            if (getSelectedElementColour())
            {
                // The index is copied so that the item deletes the element selected when the menu
                // was built, even if mSelectedElement changes before the choice.
                const int selected = mSelectedElement;
                menu.addAction("Delete Gradient Element", true, [this, selected] { deleteGradientElement(selected); });
            }
            HB_Menu::Menu* rotation = menu.addSubMenu("Rotation", false, nullptr);
            for (int k = 0; k < kRotations; ++k)
            {
                HB_Menu::Action* item =
                    rotation->addAction(std::to_string(45 * k), true, [this, k] { setRotation(k); });
                item->setCheckable();
                // The type is compared with k, not with the label: type 2 checks the item "90".
                item->setChecked(current->getGradientType() == k);
            }
        }
        else
            menu.addAction("Turn into Gradient", true, [this, location] { addGradientElement(false, location); });
        if (gradient) menu.addAction("Copy Full Gradient", true, [this] { copyFullGradient(); });
        // Offered for plain colours as well, because pasteFullGradient replaces the values and the
        // children of whatever colour is current.
        if (clipboardHoldsFullGradient()) menu.addAction("Paste Full Gradient", true, [this] { pasteFullGradient(); });
        menu.addSeparator();
        menu.addAction("Copy Hex", true, [this, current] { copyHexColour(current); });
        // A plain colour takes the hex value directly; a gradient needs a selected element to say
        // which of its colours is meant.
        if ((!gradient || getSelectedElementColour()) && hexOnClipboard)
            menu.addAction("Paste Hex", true, [this] { pasteHexIntoCurrent(); });
        menu.addSeparator();
    }
    // The colour last edited gets a shortcut above the list, left out when it is already the
    // current one.
    if (HB_Colour* recent = viewMan->getEditState().getEditorColour(); recent && recent != current)
    {
        menu.addAction(recent->getName(), true, [this, recent] { selectColour(recent, false); });
        menu.addSeparator();
    }
    addColourListItems(menu);
    viewMan->showMenuAt(point, static_cast<int32_t>(flags), menu);
}

// Works in three passes: collect and sort the listed colours, find the prefixes that at least two
// neighbours share, then put each colour into the Default submenu, its group's submenu or the top
// level of the menu.
void HB_View_ColourView::addColourListItems(HB_Menu::Menu& menu)
{
    std::vector<HB_Colour*> colours;
    // The list is walked by sibling links and may hold nodes of other types, which the
    // dynamic_cast drops. Gradient elements are left out since they are reached through their
    // gradient.
    for (HB_Tree* node = getViewMan()->getColour(nullptr); node; node = node->getNextSibling())
        if (auto* c = dynamic_cast<HB_Colour*>(node);
            c && c->isOutputEnabled() && c->getSelectionFlag() && !c->isGradientElement())
            colours.push_back(c);
    // The group search below compares a name only with the run before it, so it depends on this
    // order bringing equal prefixes together.
    std::sort(colours.begin(), colours.end(),
              [](const HB_Colour* a, const HB_Colour* b) { return strcasecmp(a->getName(), b->getName()) < 0; });
    std::vector<std::string> groups;
    std::string previous;
    // A prefix becomes a group when it is met a second time in a row. "Bass Hi", "Bass Lo", "Kick"
    // give the single group "Bass", and "Kick" stays at the top level. An empty prefix never forms
    // a group.
    for (const HB_Colour* c : colours)
    {
        const std::string prefix = namePrefix(c->getName());
        if (!previous.empty() && sameText(previous, prefix))
        {
            // The search keeps a third or later member of a run from adding the group again; the
            // spelling kept is that of the run's first name.
            if (std::find(groups.begin(), groups.end(), previous) == groups.end()) groups.push_back(previous);
        }
        else
            previous = prefix;
    }
    HB_Menu::Menu* defaults = menu.addSubMenu("Default", false, nullptr);
    // Runs parallel to groups: groupMenus[g] is the submenu for groups[g], so both must be filled
    // in the same order.
    std::vector<HB_Menu::Menu*> groupMenus;
    for (const std::string& group : groups)
        groupMenus.push_back(menu.addSubMenu(group, true, nullptr));
    for (HB_Colour* c : colours)
    {
        HB_Menu::Menu* target = &menu;
        // Tested before the prefixes, so a default colour goes to the Default submenu even if its
        // prefix also forms a group.
        if (isDefaultColour(c->getName()))
            target = defaults;
        else
        {
            const std::string prefix = namePrefix(c->getName());
            for (size_t g = 0; g < groups.size(); ++g)
                if (sameText(groups[g], prefix))
                {
                    target = groupMenus[g];
                    break;
                }
        }
        // a choice here leaves the palette until its next refresh
        target->addAction(c->getName(), true, [this, c] { selectColour(c, false); });
    }
}

void HB_View_ColourView::newColour()
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    auto* colour = new HB_Colour(viewMan, nullptr);
    // Clipboard text, if there is any, is handed to the new colour before it is registered and
    // selected, so Copy Hex followed by New Colour starts from the copied value.
    if (const std::optional<std::string> text = HB_ColourTexts::readClipboardText(*viewMan))
        colour->setFromHexText(text->c_str());
    viewMan->addColour(colour);
    selectColour(colour, false);
}

// Makes a two-element gradient. The gradient object is itself element 0, here opaque white, and
// the added child is element 1. The editor is refreshed only when both are in place.
void HB_View_ColourView::newGradient()
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    auto* gradient = new HB_Colour(viewMan, "GRADIENT");
    setCurrentColour(gradient);
    viewMan->addColour(gradient);
    setLabelText(gradient->getName());
    gradient->setRGBA(1.f, 1.f, 1.f, 1.f);
    // Gets no RGBA here and keeps the values of its constructor; only its location, the far end of
    // the gradient, is set.
    auto* black = new HB_Colour(viewMan, nullptr);
    gradient->add(black);
    black->setLocation(1.f);
    recomputeHSV();
    updateEditor();
    invalidate();
    broadcastFollowers(gradient);
    viewMan->getEditState().setEditorColour(gradient);
}

// The copy becomes the current colour, so later edits change the copy and leave the colour it came
// from alone.
void HB_View_ColourView::duplicateColour()
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || !mCurrentColour) return;
    auto* copy = new HB_Colour(*mCurrentColour, viewMan);
    setCurrentColour(copy);
    setLabelText(copy->getName());
    viewMan->addColour(copy);
    recomputeHSV();
    updateEditor();
    invalidate();
    if (mListenerControl) mListenerControl->receiveMessage(this, kMessageColourChosen, mListenerNumber, copy);
    viewMan->getEditState().setEditorColour(copy);
}

void HB_View_ColourView::renameColour()
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || !mCurrentColour) return;
    // a buffer of our own one byte longer than the longest text: a 32-byte answer keeps its end
    std::snprintf(mRenameBuffer, sizeof mRenameBuffer, "%s", mCurrentColour->getName());
    // The answer comes later, in renameEnded, so the colour is remembered here instead of being
    // taken from mCurrentColour then; another colour may be current by that time.
    mRenameColour = mCurrentColour;
    // The token tells whether the colour still exists when the text input ends; the raw pointer
    // alone could not show that.
    mRenameLife = HB_ColourLife::getToken(*mCurrentColour);
    viewMan->startTextInputInplace(this, static_cast<int32_t>(sizeof mRenameBuffer), mRenameBuffer, mRenameBuffer);
}

void HB_View_ColourView::renameEnded(int32_t result)
{
    // A colour destroyed while the text field was open becomes null here, which renameColourTo
    // turns down without touching it.
    HB_Colour* colour = mRenameLife.expired() ? nullptr : mRenameColour;
    mRenameColour = nullptr;
    // Only result 0 applies the text; any other result leaves the name as it was. The remembered
    // pointer is dropped either way.
    if (result == 0) renameColourTo(colour, mRenameBuffer);
}

void HB_View_ColourView::renameColourTo(HB_Colour* colour, const char* name)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!colour || !name || !viewMan) return;
    // recorded when the text is in: the step then holds the name before and after
    viewMan->addUndo(new HB_Colour_ChangeUndo(colour, "Rename Colour"));
    colour->setName(name); // names keep at most 31 characters
    viewMan->commitPendingUndo();
    // The label follows only if this colour is the current one, and it reads the name back because
    // setName may have shortened it.
    if (colour == mCurrentColour) setLabelText(colour->getName());
    // Palette cells show the names and are sorted by them, so a rename can move cells as well as
    // relabel one.
    refreshPalette();
    invalidate();
}

// Does not free the object: it renames the colour, changes its selection flags and sets its
// elements to transparent black, so pointers held elsewhere stay valid. A colour that is not
// output-enabled is left unchanged.
void HB_View_ColourView::deleteColour(HB_Colour* colour)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    if (colour && colour->isOutputEnabled())
    {
        const int n = colour->getNumElements();
        // every record first: the flags of a gradient reach its elements at once
        for (int i = 0; i < n; ++i)
            if (HB_Colour* e = colour->getElement(i)) viewMan->addUndo(new HB_Colour_ChangeUndo(e, "Delete Colour"));
        colour->setName("- deleted -");
        for (int i = 0; i < n; ++i)
            if (HB_Colour* e = colour->getElement(i))
            {
                e->setSelectionFlags(false, true, false);
                e->setRGBA(0.f, 0.f, 0.f, 0.f);
            }
        broadcastMessage(0, kMessageColourChanged, 0, colour);
        refreshPalette();
    }
    viewMan->requestRedraw();
}

// Both branches add one element to the current colour but in a different order, because one
// samples the gradient and the other reads the clipboard.
void HB_View_ColourView::addGradientElement(bool fromClipboard, float location)
{
    if (!mCurrentColour || !getViewMan()) return;
    auto* element = new HB_Colour(getViewMan(), nullptr);
    if (fromClipboard)
    {
        // Added before the paste, since pasteHexColour updates the editor and the element is then
        // already part of the gradient.
        mCurrentColour->add(element);
        pasteHexColour(element);
    }
    else
    {
        // Sampled before the element joins, so it takes the colour the gradient has at this
        // location without influencing it.
        element->setFromGradient(mCurrentColour, location, 1.f);
        mCurrentColour->add(element);
    }
    // Set last, so both branches end at the requested location. Nothing is sorted here; ordering
    // elements by location is left to sortGradientElements.
    element->setLocation(location);
    recomputeHSV();
    updateEditor();
    invalidate();
}

// Sorts the values, not the objects: each element keeps its place in the tree and receives the
// values for its rank. Locations 0, 1, 0.4 become 0, 0.4, 1 on the same three objects. This
// matters for element 0, which is the gradient itself and cannot change places with a child.
void HB_View_ColourView::sortGradientElements()
{
    if (!mCurrentColour) return;
    struct Values
    {
        float r, g, b, a, location;
    };
    std::vector<Values> values;
    const int n = mCurrentColour->getNumElements();
    for (int i = 0; i < n; ++i)
    {
        const HB_Colour* e = mCurrentColour->getElement(i);
        Values v{};
        e->getRGBA(&v.r, &v.g, &v.b, &v.a);
        v.location = e->getLocation();
        values.push_back(v);
    }
    // Stable, so two elements at the same location keep their order and a hard edge between them
    // does not flip.
    std::stable_sort(values.begin(), values.end(),
                     [](const Values& a, const Values& b) { return a.location < b.location; });
    for (int i = 0; i < n; ++i)
    {
        HB_Colour* e = mCurrentColour->getElement(i);
        const Values& v = values[static_cast<size_t>(i)];
        e->setRGBA(v.r, v.g, v.b, v.a);
        e->setLocation(v.location);
        // The element now carries another one's RGB values, so its stored HSV has to be derived
        // again.
        e->updateHSV();
    }
    updateEditor();
}

// Removes one element but keeps at least two, so the colour remains a gradient.
void HB_View_ColourView::deleteGradientElement(int index)
{
    if (!mCurrentColour || !mCurrentColour->isGradient()) return;
    const int n = mCurrentColour->getNumElements();
    if (n < 3 || index < 0 || index >= n) return;
    // Element 0 is the gradient object and cannot be deleted. Its neighbour's values move into it
    // and the neighbour goes instead: deleting index 0 of A, B, C leaves B, C with B's values in
    // the gradient object.
    HB_Colour* gone = mCurrentColour->getElement(index == 0 ? 1 : index);
    if (index == 0)
    {
        float r, g, b, a;
        gone->getRGBA(&r, &g, &b, &a);
        mCurrentColour->setRGBA(r, g, b, a);
        mCurrentColour->setLocation(gone->getLocation());
    }
    // The blink holds a pointer to its colour and must let go before the element is destroyed.
    if (gone == mFlashColour) stopFlash();
    gone->unlink();
    delete gone; // undo records that name it see its life token expire
    // n is the count before the removal, so valid indices now end at n - 2. With n = 4, a
    // selection of 3 is cleared and 2 stays.
    if (mSelectedElement >= n - 1) mSelectedElement = -1;
    if (mDraggedElement >= n - 1) mDraggedElement = -1;
    recomputeHSV();
    updateEditor();
    invalidate();
}

void HB_View_ColourView::setRotation(int rotation)
{
    if (!mCurrentColour) return;
    mCurrentColour->setGradientType(rotation);
    updateEditor();
    invalidate();
}

// A plain colour is copied as it is. For the current gradient a selected element wins; otherwise
// the gradient is sampled at the last pointer position.
void HB_View_ColourView::copyHexColour(HB_Colour* colour)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || !colour) return;
    // Declared out here because colour may point to it until the text is made at the end.
    HB_Colour sample;
    if (colour->isGradient())
    {
        if (colour == mCurrentColour && getSelectedElementColour())
            colour = getSelectedElementColour();
        else
        {
            sample.setFromPremultipliedBytes(colour->getPremultipliedBytesAt(locationAt(mPointerPoint)).data());
            colour = &sample;
        }
    }
    HB_ColourTexts::putTextOnClipboard(*viewMan, colour->toHexText());
}

// Reads the clipboard when the item is chosen, not when the menu was built; without text nothing
// changes and no undo record is made.
void HB_View_ColourView::pasteHexColour(HB_Colour* target)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || !target) return;
    const std::optional<std::string> text = HB_ColourTexts::readClipboardText(*viewMan);
    if (!text) return;
    // Recorded before the change, so the record can take the old values.
    viewMan->addUndo(new HB_Colour_ChangeUndo(target, "Paste Hex Colour"));
    target->setFromHexText(text->c_str());
    recomputeHSV();
    // The target need not be the current colour, for example when the palette menu pastes into
    // another cell, so its own HSV is updated separately.
    target->updateHSV();
    updateEditor();
}

void HB_View_ColourView::pasteHexIntoCurrent()
{
    if (!mCurrentColour) return;
    HB_Colour* element = getSelectedElementColour();
    // Without a selected element the paste goes to the current colour itself, which for a gradient
    // is element 0.
    pasteHexColour(mCurrentColour->isGradient() && element ? element : mCurrentColour);
}

void HB_View_ColourView::copyFullGradient()
{
    if (!mCurrentColour || !mCurrentColour->isGradient() || !getViewMan()) return;
    HB_ColourTexts::putTextOnClipboard(*getViewMan(), HB_ColourTexts::fullGradientText(*mCurrentColour));
}

// Keeps the colour object and replaces its content, so pointers to it stay valid while its old
// child elements are destroyed.
void HB_View_ColourView::pasteFullGradient()
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || !mCurrentColour) return;
    const std::optional<std::string> text = HB_ColourTexts::readClipboardText(*viewMan);
    const std::vector<HB_ColourTexts::GradientEntry> entries =
        text ? HB_ColourTexts::readFullGradient(*text) : std::vector<HB_ColourTexts::GradientEntry>{};
    // A gradient needs two entries. Leaving here, before the undo record and the deletions, keeps
    // the colour untouched when the text is missing or too short.
    if (entries.size() < 2) return;
    viewMan->addUndo(new HB_Colour_ChangeUndo(mCurrentColour, "Paste Full Gradient"));
    // Must come before the loop: a blinking child would otherwise be destroyed while mFlashColour
    // still points to it.
    if (mFlashColour && mFlashColour->getParent() == mCurrentColour) stopFlash();
    // Takes the first child each time, because unlinking changes the list that a sibling walk
    // would follow.
    while (HB_Tree* child = mCurrentColour->getFirstChild())
    {
        child->unlink();
        delete child; // undo records that name it see its life token expire
    }
    mSelectedElement = mDraggedElement = -1;
    // Entry 0 goes into the colour itself and the rest become children, so five entries make four
    // new objects.
    mCurrentColour->setFromHexText(entries[0].hex.c_str());
    mCurrentColour->setLocation(entries[0].location);
    for (size_t i = 1; i < entries.size(); ++i)
    {
        auto* element = new HB_Colour(viewMan, nullptr);
        element->setFromHexText(entries[i].hex.c_str());
        element->setLocation(entries[i].location);
        mCurrentColour->add(element);
    }
    recomputeHSV();
    updateEditor();
    invalidate();
}
