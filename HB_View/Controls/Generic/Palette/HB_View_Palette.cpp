// The palette's clients, its display list, satellites and script lines.

#include "Controls/Generic/Palette/HB_View_Palette.h"

#include "Core/Log/HB_STD_Log.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{

const HB_Name32 kPaletteColourNames[HB_View_Palette::kNumColourSlots] = {
    "Background",     "Border",     "HeaderBack", "CellBack",
    "CellBackSelect", "HeaderText", "CellText",   "CellTextSelect"};
const HB_Name32 kPaletteGraphicNames[HB_View_Palette::kNumGraphicSlots] = {
    "PaletteBackground", "GroupLeft",      "GroupMiddle",     "GroupRight",      "CellLeft", "CellMiddle",
    "CellRight",         "CellSelectLeft", "CellSelectMiddl", "CellSelectRight", "ArrowDown"};
// The position of a word is the value it stands for: "Three" is 3, and 0 is "Default".
// outputProperties() writes these words and setProperty() reads them back, so renaming or
// reordering them changes what saved scripts mean.
const char* const kSpanWords[] = {"Default", "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight"};
const char* const kLabelWords[] = {"Default", "Top", "Middle", "Bottom"};
const char* const kAlignWords[] = {"Default", "Left", "Center", "Right"};

// A value outside the table gives an empty string instead of a read past its end.
const char* wordOf(const char* const* words, size_t count, int32_t value)
{
    return value >= 0 && static_cast<size_t>(value) < count ? words[value] : "";
}

// The match is exact and case-sensitive. Null or unknown text gives no value, which callers can
// tell apart from index 0.
std::optional<int32_t> indexOf(const char* const* words, size_t count, const char* text)
{
    for (size_t i = 0; i < count; ++i)
        if (text && std::strcmp(words[i], text) == 0) return static_cast<int32_t>(i);
    return std::nullopt;
}

} // namespace

HB_ViewControl* HB_View_Palette::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_Palette(viewMan, bounds);
}

HB_View_Palette::HB_View_Palette(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("Palette");
    setup(0, 0, nullptr, 0, nullptr, kNumColourSlots, kPaletteColourNames, kNumGraphicSlots,
          kPaletteGraphicNames, true);
}

HB_View_Palette::~HB_View_Palette()
{
    // A client that names another palette by now is dropped from its slot but not detached, so its
    // newer connection survives.
    for (iPaletteClient*& client : mClients)
        if (client)
        {
            HB_STD::debugPrint("disConnect!");
            if (client->getPalette() == this)
            {
                HB_STD::debugPrint("Palette %s -> NULL", getName());
                client->detachPalette();
            }
            client = nullptr;
        }
    mSatellites.clear(); // each detaches from its target
}

// Fills nineteen entries and returns their number; the caller's array must hold that many. The
// entries point into this palette and must not outlive it.
int HB_View_Palette::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    int n = 0;
    d[n++] = describe("Vertical", kBoolean, nullptr, &vertical, 0.f, 1.f, 1.f, 1.f);
    d[n++] = describe("Show Headings", kBoolean, nullptr, &showHeadings, 0.f, 1.f, 1.f, 1.f);
    d[n++] = describe("Heading Height", kFloat, nullptr, &headingHeight, 10.f, 30.f, 20.f, 1.f);
    d[n++] = describe("Heading Font Size", kFloat, nullptr, &headingFontSize, 6.f, 20.f, 12.f, 1.f);
    d[n++] = describe("Menu Font Size", kFloat, nullptr, &menuFontSize, 6.f, 20.f, 10.f, 1.f);
    d[n++] = describe("Label Font Size", kFloat, nullptr, &labelFontSize, 6.f, 20.f, 8.f, 1.f);
    d[n++] = describe("Label Inset X", kFloat, nullptr, &labelInsetX, 0.f, 20.f, 4.f, 1.f);
    d[n++] = describe("Label Inset Y", kFloat, nullptr, &labelInsetY, 0.f, 20.f, 4.f, 1.f);
    d[n++] = describe("Integer Font Size", kFloat, nullptr, &integerFontSize, 6.f, 20.f, 12.f, 1.f);
    d[n++] = describe("Integer Label Offset", kFloat, nullptr, &integerLabelOffset, 0.f, 20.f, 10.f, 1.f);
    d[n++] = describe("Default Cell Span X", kInteger, nullptr, &defaultSpanX, 1.f, 8.f, 1.f, 1.f);
    d[n++] = describe("Default Cell Span Y", kInteger, nullptr, &defaultSpanY, 1.f, 8.f, 1.f, 1.f);
    d[n++] = describe("Cell Width", kFloat, nullptr, &cellWidth, 10.f, 50.f, 20.f, 1.f);
    d[n++] = describe("Cell Height", kFloat, nullptr, &cellHeight, 10.f, 50.f, 20.f, 1.f);
    d[n++] = describe("Arrow Size", kFloat, nullptr, &arrowSize, 5.f, 50.f, 10.f, 1.f);
    d[n++] = describe("Margin X", kFloat, nullptr, &marginX, 0.f, 5.f, 2.f, 0.1f);
    d[n++] = describe("Margin Y", kFloat, nullptr, &marginY, 0.f, 5.f, 1.f, 0.1f);
    d[n++] = describe("Unselected Icon Alpha", kFloat, nullptr, &unselectedIconAlpha, 0.f, 100.f, 50.f, 1.f);
    d[n++] = describe("GraphicsPrefix", kText, nullptr, graphicsPrefix, 0.f, 32.f, 32.f, 1.f);
    return n;
}

// --- clients ---

bool HB_View_Palette::hasClient(const iPaletteClient* client) const
{
    // The null test matters because free slots are null: a search for null would find one and
    // report a client.
    return client && std::find(mClients.begin(), mClients.end(), client) != mClients.end();
}

// Takes the client out of its slot first, even when connecting, so a client never fills two slots.
// Connecting again can move it: from slot 2 it goes to slot 1 if that one is empty. A null client
// is ignored.
void HB_View_Palette::connectClient(iPaletteClient* client, bool connect)
{
    if (!client) return;
    for (iPaletteClient*& slot : mClients)
        if (slot == client)
        {
            HB_STD::debugPrint("disConnect!");
            if (client->getPalette() == this)
            {
                HB_STD::debugPrint("Palette %s -> NULL", getName());
                client->detachPalette();
            }
            // The display list is built from the client in slot 0 and points at its items, so it
            // has to go when that client does. The other slots do not affect it.
            if (&slot == &mClients[0]) clearDisplayList();
            slot = nullptr;
        }
    if (!connect) return invalidate();
    // Searched after the removal above, so a client that was already connected here finds at least
    // its own former slot.
    const auto free = std::find(mClients.begin(), mClients.end(), nullptr);
    if (free == mClients.end()) return; // all eight taken: the client stays as it was
    auto* old = dynamic_cast<HB_View_Palette*>(client->getPalette());
    if (old)
        HB_STD::debugPrint("inConnect! %s", getName());
    else
        HB_STD::debugPrint("inConnect nullptr");
    // The old palette is left while the client still names it. Its own check against getPalette()
    // then holds, and it detaches the client before attachPalette() sets the new one.
    if (old && old != this)
    {
        HB_STD::debugPrint("disconnecting %s", old->getName());
        old->connectClient(client, false);
    }
    client->attachPalette(this);
    *free = client;
    layoutItems();
    invalidate();
}

// Only compares the pointer and makes no call on the client, unlike a disconnect through
// connectClient(), which asks it for its palette and detaches it.
void HB_View_Palette::clientGone(iPaletteClient* client)
{
    for (iPaletteClient*& slot : mClients)
        if (slot == client)
        {
            if (&slot == &mClients[0]) clearDisplayList();
            slot = nullptr;
        }
    invalidate();
}

void HB_View_Palette::refreshItems()
{
    layoutItems();
    invalidate();
}

void HB_View_Palette::getGridSize(int32_t* columns, int32_t* rows) const
{
    // Counted in cells that span one column and one row.
    getGridCapacity(1, 1, columns, rows);
}

// --- the display list ---

void HB_View_Palette::clearDisplayList()
{
    // The list holds raw pointers to headings and to the client's items. The hovered item and the
    // pressed index refer to the same entries, so they are reset together with it.
    mDisplayList.clear();
    mHovered = nullptr;
    mPressedIndex = -1;
    mBuiltFrom = nullptr;
    mBuiltSize = 0;
    setAtRest(false);
}

// Compares the address and size of the client's item vector with those noted by setupItems(). If
// it held 12 items and now holds 13, or has moved in memory, the stored pointers can no longer be
// used. A change inside an item at the same address is not noticed. With no first client, entries
// still in the list make it stale; an empty list never is.
bool HB_View_Palette::displayListStale() const
{
    if (!firstClient()) return !mDisplayList.empty();
    const std::vector<PaletteItem>& items = firstClient()->peekPaletteItems();
    return !mDisplayList.empty() && (items.data() != mBuiltFrom || items.size() != mBuiltSize);
}

// May rebuild the list, so pointers, indices and iterators taken from an earlier call must not be
// kept across this one.
const std::vector<PaletteItem*>& HB_View_Palette::getDisplayList()
{
    if (displayListStale()) setupItems();
    return mDisplayList;
}

// Needs a client in slot 0, which setupItems() checks. The display list must have been cleared
// before, because its old entries point into the headings replaced here.
void HB_View_Palette::buildGroupHeadings()
{
    const std::vector<std::string> names = firstClient()->getGroupNames();
    mHeadings.clear();
    mHeadings.reserve(names.size());
    for (size_t g = 0; g < names.size(); ++g)
    {
        PaletteItem heading;
        heading.group = static_cast<int32_t>(g);
        // A name longer than the field is cut off and still terminated.
        std::snprintf(heading.name, sizeof heading.name, "%s", names[g].c_str());
        heading.kind = PaletteItem::kKindHeading;
        heading.graphicValue = 1.f;
        mHeadings.push_back(heading);
    }
    // Pointers are taken in a second pass, when the vector no longer grows. An append that moved
    // its storage would leave earlier pointers dangling.
    for (PaletteItem& heading : mHeadings)
    {
        heading.visible = false;
        heading.enabled = true;
        mDisplayList.push_back(&heading);
    }
}

// Rebuilds the list with all headings first, then the client's items in their own order. Without a
// first client it stays empty.
void HB_View_Palette::setupItems()
{
    clearDisplayList();
    if (!firstClient()) return;
    buildGroupHeadings();
    std::vector<PaletteItem>& items = firstClient()->getPaletteItems();
    for (PaletteItem& item : items)
    {
        // Settings read from a script are matched by item id and written into the client's own
        // items, replacing their spans, label and alignment. Items with no stored setting keep
        // what the client gave them.
        const auto stored = std::find_if(mStoredSettings.begin(), mStoredSettings.end(),
                                         [&item](const StoredSetting& s) { return s.id == item.id; });
        if (stored != mStoredSettings.end())
            item.spanX = stored->spanX, item.spanY = stored->spanY, item.label = stored->label,
            item.valueAlign = stored->valueAlign;
        mDisplayList.push_back(&item);
    }
    // Noted for displayListStale(), which compares them with the client's vector later.
    mBuiltFrom = items.data();
    mBuiltSize = items.size();
    HB_STD::debugPrint("HB_View_Palette::setupItems() %d items in %d groups",
                       static_cast<int>(mDisplayList.size()), static_cast<int>(mHeadings.size()));
}

// --- satellites ---

void HB_View_Palette::satelliteGroup(int group, HB_View_Palette* target)
{
    // A group can have only one satellite; a second request is logged and dropped, whatever its
    // target.
    for (const auto& satellite : mSatellites)
        if (satellite->getGroup() == group)
        {
            HB_STD::debugPrint("Group already satellited");
            return;
        }
    if (!target) return;
    mSatellites.push_back(std::make_unique<PaletteSatellite>());
    // The name stays empty if the group has no heading, as when the headings have not been built
    // yet.
    const std::string name = group >= 0 && static_cast<size_t>(group) < mHeadings.size()
                                 ? mHeadings[static_cast<size_t>(group)].name
                                 : "";
    mSatellites.back()->setup(this, group, name, target);
}

// --- script lines ---

std::optional<int32_t> HB_View_Palette::parseSpanWord(const std::string& text)
{
    // "Three" gives 3; "three" or "3" gives no value.
    return indexOf(kSpanWords, std::size(kSpanWords), text.c_str());
}

// Finds the setting for an id or appends one, so each id occurs once. The reference is good only
// until the next append, which may move the vector's storage.
HB_View_Palette::StoredSetting& HB_View_Palette::storedSetting(int32_t id)
{
    for (StoredSetting& s : mStoredSettings)
        if (s.id == id) return s;
    mStoredSettings.push_back({id});
    return mStoredSettings.back();
}

void HB_View_Palette::applyStoredSettings()
{
    for (PaletteItem* entry : mDisplayList)
        for (const StoredSetting& s : mStoredSettings)
            if (entry->kind != PaletteItem::kKindHeading && s.id == entry->id)
            {
                entry->spanX = s.spanX, entry->spanY = s.spanY, entry->label = s.label,
                entry->valueAlign = s.valueAlign;
                break;
            }
    mSettingsPending = false;
}

void HB_View_Palette::outputProperties(FILE* file)
{
    HB_ViewControl::outputProperties(file);
    if (!file) return;
    const char* name = getName();
    // Clients are written in slot order because loading ignores the id and fills the first free
    // slot. Clients saved from slots 0 and 2 come back to an empty palette in slots 0 and 1, and
    // the first one again supplies the items.
    for (int slot = 0; slot < kMaxClients; ++slot)
    {
        iPaletteClient* client = mClients[static_cast<size_t>(slot)];
        auto* control = dynamic_cast<HB_ViewControl*>(client);
        // A client can be saved only if it is also a control, since the script refers to it by
        // name.
        if (!client || !client->isPersistentClient() || !control) continue;
        HB_STD::debugPrint("Name %d %s", slot, control->getName());
        std::fprintf(file, "\nPROPERTY control='%s' name='client' id='%d' value='%s'", name, slot,
                     control->getName());
    }
    for (const auto& satellite : mSatellites)
        if (HB_View_Palette* target = satellite->getTarget())
            std::fprintf(file, "\nPROPERTY control='%s' name='satellite' id='%d' value='%s'", name,
                         satellite->getGroup(), target->getName());
    // Goes through getDisplayList() so that a stale list is rebuilt before its pointers are
    // followed.
    for (const PaletteItem* entry : getDisplayList())
    {
        const int id = entry->id;
        // Zero means the default and is not written, here and for the three settings below. A span
        // of 3 is written as 'Three'.
        if (entry->spanX != 0)
            std::fprintf(file, "\nPROPERTY control='%s' name='column' id='%d' value='%s'", name, id,
                         wordOf(kSpanWords, std::size(kSpanWords), entry->spanX));
        if (entry->spanY != 0)
            std::fprintf(file, "\nPROPERTY control='%s' name='row' id='%d' value='%s'", name, id,
                         wordOf(kSpanWords, std::size(kSpanWords), entry->spanY));
        if (entry->label != 0)
            std::fprintf(file, "\nPROPERTY control='%s' name='showLabel' id='%d' value='%s'", name, id,
                         wordOf(kLabelWords, std::size(kLabelWords), entry->label));
        if (entry->valueAlign != 0)
            std::fprintf(file, "\nPROPERTY control='%s' name='valueAlign' id='%d' value='%s'", name, id,
                         wordOf(kAlignWords, std::size(kAlignWords), entry->valueAlign));
    }
}

void HB_View_Palette::setProperty(const char* name, int32_t id, const char* value)
{
    const std::string key = name ? name : "";
    HB_ViewControl* root = getViewMan() ? getViewMan()->getRootControl() : nullptr;
    // The tree is searched only for the two keys whose value names a control. If nothing is found,
    // the line falls through to the base class at the end.
    HB_ViewControl* named = (key == "client" || key == "satellite") && root && value
                                ? controlOf(HB_GuiObject::findByName(root, value))
                                : nullptr;
    if (key == "client" && named)
    {
        if (auto* client = dynamic_cast<iPaletteClient*>(named))
            connectClient(client, true);
        else
            HB_STD::debugPrint("NULL -> iPaletteClient* client = dynamic_cast<iPaletteClient*>( inClient );");
        return;
    }
    if (key == "satellite" && named)
    {
        if (auto* target = dynamic_cast<HB_View_Palette*>(named))
            satelliteGroup(id, target);
        else
            HB_STD::debugPrint(
                "NULL -> HB_View_Palette* satellite = dynamic_cast<HB_View_Palette*>( inSatellite )");
        return;
    }
    // Stays empty for other keys and for unknown words, so a misspelt word leaves the stored
    // setting alone, while "Default" sets it to 0.
    std::optional<int32_t> word;
    if (key == "column" || key == "row")
        word = parseSpanWord(value ? value : "");
    else if (key == "showLabel")
        word = indexOf(kLabelWords, std::size(kLabelWords), value);
    else if (key == "valueAlign")
        word = indexOf(kAlignWords, std::size(kAlignWords), value);
    if (word)
    {
        // Kept by id, because the items may not exist yet when the script is read. setupItems()
        // and applyStoredSettings() carry the values over. The last branch can only be valueAlign,
        // as no other key yields a word.
        StoredSetting& s = storedSetting(id);
        (key == "column"      ? s.spanX
         : key == "row"       ? s.spanY
         : key == "showLabel" ? s.label
                              : s.valueAlign) = *word;
        mSettingsPending = true;
    }
    HB_ViewControl::setProperty(name, id, value);
}
