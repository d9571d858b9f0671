// The palette's GUI-editor menu: shown groups, the label, alignment and spans of the item under
// the click, handing a group to an empty palette, and which clients the palette is attached to.

#include "Controls/Generic/Palette/HB_View_Palette.h"

#include "Core/Log/HB_STD_Log.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cstring>

namespace
{

// A word's index is the value stored in the item, as with "Three" for 3, so the order must not
// change. Index 0 is "Default", which spanOrDefault replaces with the palette's own span.
const char* const kSpanWords[] = {"Default", "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight"};
const char* const kLabelWords[] = {"Default", "Top", "Middle", "Bottom"};
const char* const kAlignWords[] = {"Default", "Left", "Center", "Right"};

int32_t checkedIf(bool on)
{
    return kNativeMenuCheckable | (on ? kNativeMenuChecked : 0);
}

// All entries of one submenu share the command and the item. handleMenuPerformed tells them apart
// by their title alone, so the words in one list must differ.
template <size_t N>
void addWordMenu(HB_ViewMan* viewMan, const char* title, const char* const (&words)[N], int32_t command,
                 int32_t current, PaletteItem* item)
{
    const int32_t sub = viewMan->addNativeSubMenu(0, title, nullptr, false);
    for (size_t i = 0; i < N; ++i)
        viewMan->addNativeMenuItem(sub, command, words[i], nullptr,
                                   checkedIf(static_cast<int32_t>(i) == current), item);
}

// Turns a chosen title back into its index. A null or unknown text gives no value, and the caller
// then leaves the item as it is.
template <size_t N> std::optional<int32_t> wordIndex(const char* const (&words)[N], const char* text)
{
    for (size_t i = 0; i < N; ++i)
        if (text && std::strcmp(words[i], text) == 0) return static_cast<int32_t>(i);
    return std::nullopt;
}

bool isPaletteCommand(int32_t code)
{
    // The low 16 bits must be 5 and the high part 1 to 6: 0x30005 passes, 0x70005 does not. The
    // client command is tested separately by the caller.
    return (code & 0xFFFF) == 5 && (code >> 16) >= 1 && (code >> 16) <= 6;
}

} // namespace

void HB_View_Palette::collectEmptyPalettes(HB_ViewControl* from, std::vector<HB_View_Palette*>& out)
{
    for (HB_ViewControl* c = from; c; c = controlOf(c->getNextSibling()))
    {
        // Skipping here also leaves out everything below a control that is being disposed of,
        // since the recursion comes later in the loop.
        if (c->getEditFlags() & kEditDisposal) continue;
        if (auto* palette = dynamic_cast<HB_View_Palette*>(c); palette && palette->getDisplayList().empty())
            out.push_back(palette);
        collectEmptyPalettes(controlOf(c->getFirstChild()), out);
    }
}

// Walks siblings and children depth first. It uses getViewMan() without a test, so it relies on
// performEditMenu having checked it. Both counters run on through the recursion and serve the log
// line.
void HB_View_Palette::addClientMenuEntries(HB_ViewControl* from, int32_t menu, int& visited, int& found)
{
    for (HB_ViewControl* c = from; c; c = controlOf(c->getNextSibling()))
    {
        if (c->getEditFlags() & kEditDisposal) continue;
        ++visited;
        if (auto* client = dynamic_cast<iPaletteClient*>(c))
        {
            ++found;
            // The entry carries the iPaletteClient pointer, not the control's. The handler casts
            // the untyped data straight back to iPaletteClient, and with another pointer type the
            // address could be wrong.
            getViewMan()->addNativeMenuItem(menu, kCommandClient, c->getName(), nullptr,
                                            checkedIf(hasClient(client)), client);
        }
        addClientMenuEntries(controlOf(c->getFirstChild()), menu, visited, found);
    }
}

// With popUp the menu is started here and shown by the last line; without it the entries are only
// added and the result is 1. The commands and data pointers set here must match the casts in
// handleMenuPerformed.
int32_t HB_View_Palette::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 0;
    if (popUp)
    {
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, kNativeMenuCopyTitle, nullptr);
    }
    // The base class is passed false because the menu must not open before the palette's own
    // entries are added.
    HB_ViewControl::performEditMenu(point, false);
    if (mHeadings.size() > 1)
    {
        viewMan->addNativeMenuItem(0, 0, "-", nullptr, kNativeMenuSeparator, nullptr);
        const int32_t groups = viewMan->addNativeSubMenu(0, "Show Groups", nullptr, false);
        // Each entry points to its heading, and the tick shows the same mask bit that
        // countGroupItems reads.
        for (PaletteItem& heading : mHeadings)
            viewMan->addNativeMenuItem(
                groups, kCommandShowGroup, heading.name, nullptr,
                checkedIf((mShownGroups >> (static_cast<uint32_t>(heading.group) % 32u)) & 1u), &heading);
    }
    if (const int index = hitTest(point); index >= 0)
    {
        PaletteItem* e = mDisplayList[static_cast<size_t>(index)];
        viewMan->addNativeMenuItem(0, 0, "-", nullptr, kNativeMenuSeparator, nullptr);
        viewMan->addNativeMenuItem(0, 0, e->name, nullptr, 0, nullptr);
        // The label choice is offered for these four kinds only; alignment and spans are offered
        // for whatever item was hit.
        if (e->kind == PaletteItem::kKindSwitch || e->kind == PaletteItem::kKindToggle ||
            e->kind == PaletteItem::kKindChoice || e->kind == PaletteItem::kKindNumber)
            addWordMenu(viewMan, "Label", kLabelWords, kCommandLabel, e->label, e);
        addWordMenu(viewMan, "Align", kAlignWords, kCommandAlign, e->valueAlign, e);
        addWordMenu(viewMan, "Span Columns", kSpanWords, kCommandSpanColumns, e->spanX, e);
        addWordMenu(viewMan, "Span Rows", kSpanWords, kCommandSpanRows, e->spanY, e);
        if (e->kind == PaletteItem::kKindHeading)
        {
            std::vector<HB_View_Palette*> empty;
            collectEmptyPalettes(viewMan->getRootControl(), empty);
            if (!empty.empty())
            {
                const int32_t sub =
                    viewMan->addNativeSubMenu(0, "Move Group To Empty Palette:", nullptr, false);
                for (HB_View_Palette* palette : empty)
                    viewMan->addNativeMenuItem(sub, kCommandMoveGroup, palette->getName(), nullptr, 0,
                                               palette);
            }
            // The move entries use their data for the target palette, so the group to move has to
            // be remembered here until the choice arrives.
            mMenuGroup = e->group;
        }
    }
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, kNativeMenuSeparator, nullptr);
    const int32_t clients = viewMan->addNativeSubMenu(0, "Palette Clients", nullptr, false);
    int visited = 0, found = 0;
    addClientMenuEntries(viewMan->getRootControl(), clients, visited, found);
    HB_STD::debugPrint("Palette_MenuMaker visitied %d controls, found %d Palettes", visited, found);
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}

int HB_View_Palette::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                         const HB_NativeMenuEntry* item)
{
    // A menu closed without a choice changes nothing and still returns 1.
    if (!chosen) return 1;
    const int32_t code = item ? item->id : 0;
    if (source != kEditMenuSource || !item || (!isPaletteCommand(code) && code != kCommandClient))
        return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
    // Handled before the cast below, because this command's data is a client, not a palette item.
    // Choosing an entry toggles the connection.
    if (code == kCommandClient)
    {
        auto* client = static_cast<iPaletteClient*>(item->data);
        connectClient(client, !hasClient(client));
        return 1;
    }
    auto* entry = static_cast<PaletteItem*>(item->data);
    // the list may have been rebuilt while the menu was open: only an entry still listed is changed
    const std::vector<PaletteItem*>& list = getDisplayList();
    // The pointer is only compared here, not followed, so a stale one does no harm. For the move
    // command the data is a palette, so the search is skipped and entry stays unused.
    if (code != kCommandMoveGroup && std::find(list.begin(), list.end(), entry) == list.end())
        entry = nullptr;
    switch (code)
    {
    case kCommandShowGroup:
        // Flips one bit: group 2 toggles the value 4. Groups 32 apart share a bit and switch
        // together.
        if (entry) mShownGroups ^= 1u << (static_cast<uint32_t>(entry->group) % 32u);
        break;
    case kCommandLabel:
        if (const auto w = wordIndex(kLabelWords, item->title); w && entry) entry->label = *w;
        break;
    case kCommandAlign:
        if (const auto w = wordIndex(kAlignWords, item->title); w && entry) entry->valueAlign = *w;
        break;
    case kCommandSpanColumns:
    case kCommandSpanRows:
        // A null title is passed as an empty text. One branch serves both span commands, and the
        // command picks the field that is written.
        if (const auto w = parseSpanWord(item->title ? item->title : ""); w && entry)
            (code == kCommandSpanColumns ? entry->spanX : entry->spanY) = *w;
        break;
    case kCommandMoveGroup:
        satelliteGroup(mMenuGroup, static_cast<HB_View_Palette*>(item->data));
        break;
    default:
        break;
    }
    invalidate();
    return 1;
}
