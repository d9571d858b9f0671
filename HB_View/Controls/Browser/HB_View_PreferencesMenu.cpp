/*
 * Lists the registry's preferences in groups and applies the value picked for one of them. Script
 * lines fill the group definitions, display names and ignore lists; showing the panel combines
 * these with the registry into mGroups. Opening a value menu stores the entry in mCurrentEditPref,
 * and the menu's answer comes back through handleMenuPerformed to applyChoice, which needs that
 * entry. Rows point at the registry's entries and do not copy them, and the header height, the
 * gaps and the row pitch are shared by all panels.
 */
#include "Controls/Browser/HB_View_PreferencesMenu.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Interface/HB_View_Interface.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Skin/HB_SkinScripts.h"
#include "ViewMan/Tick/HB_TickRequests.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{

const HB_Name32 kPreferencesColourNames[HB_View_PreferencesMenu::kNumColourSlots] = {
    "Background",           "Border",           "Text",
    "BackgroundScrollPane", "BorderScrollPane", "ScrollbarBG",
    "ScrollbarHandle",      "HeaderTextColour", "HeaderColour",
    "PropertyNameColour"};
// The constructor passes the count 3 for this list by hand; a further name has to raise it there.
const HB_Name32 kPreferencesGraphicNames[] = {"ScrollUp", "ScrollDown", "Expand"};

// Preferences that the panel never lists: they are set elsewhere (the browser's own switches, the
// keyboard and wheel settings of the controls) or are internal.
const char* const kHiddenPreferences[] = {"LayerSelector",
                                          "KeyControl",
                                          "NKS Colour Fit",
                                          "NKS Auto Map",
                                          "PrefixParamNamesWithModule",
                                          "ShortModuleName",
                                          "Mouse Wheel Timeout",
                                          "TouchPad Wheel Timeout",
                                          "Auto Tag Features",
                                          "Iterative Mode",
                                          "ShowJunk",
                                          "ShowEmptyFolders",
                                          "ShowTagInspector",
                                          "ShowPresetInspector",
                                          "Profile Preset Scan",
                                          "Slow Preset Scan",
                                          "Consolidate Library",
                                          "Hide Search History Folder",
                                          "Hide Saved Searches Folder",
                                          "Hide Bank Folder",
                                          "Hide Favourites Folder",
                                          "Hide Junk Folder",
                                          "Hide Tags Folder",
                                          "Hide Author Folder",
                                          "Hide Discover Folder",
                                          "Hide Duplicate Names Folder",
                                          "Hide Showcase Folder",
                                          "Factory Content Creation"};
// The position is the index handed to getGUIScaleFactor, so the order counts, and the texts must
// equal the options of the DefaultUISize preference exactly.
const char* const kGUISizeNames[HB_ViewMan::kNumGUIScales] = {"50%",  "60%",  "70%",  "80%",  "90%",  "100%",
                                                              "110%", "120%", "130%", "140%", "150%", "160%",
                                                              "170%", "180%", "190%", "200%"};
constexpr float kDefaultWidth = 217.f;

// Cuts a name from a script line to the stored length. Display names are found by exact
// comparison, so a name has to fit this length to be found again.
std::string part(const std::string& text)
{
    return text.substr(0, HB_View_PreferencesMenu::kMaxPartLength);
}

// Compares only the length of each prefix, so an entry "ShowJunk" would also match
// "ShowJunkItems", and an empty prefix matches every text.
bool startsWithAny(const char* text, const std::vector<std::string>& prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [text](const std::string& prefix)
                       { return std::strncmp(text, prefix.c_str(), prefix.size()) == 0; });
}

// Keeps the order of first arrival, which is also the order in which outputProperties writes the
// ignore lists.
void addOnce(std::vector<std::string>& list, const std::string& text)
{
    if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
}

} // namespace

// Static, so a script line for one panel changes these for every panel. A panel's own layout runs
// only on its own changes, while the row pitch is recomputed by whichever panel was laid out last.
float HB_View_PreferencesMenu::sHeaderHeight = 15.f;
float HB_View_PreferencesMenu::sGapYRow = 5.f;
float HB_View_PreferencesMenu::sGapXColumn = 10.f;
float HB_View_PreferencesMenu::sRowPitch = 0.f;

HB_ViewControl* HB_View_PreferencesMenu::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_PreferencesMenu(viewMan, bounds);
}

HB_View_PreferencesMenu::HB_View_PreferencesMenu(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_FontControl(viewMan, bounds)
{
    setName("PreferencesMenu");
    // no timer: nothing of it moves on its own, and an idle tick would visit it for nothing
    setup(0, 0, nullptr, 0, nullptr, kNumColourSlots, kPreferencesColourNames, 3, kPreferencesGraphicNames,
          false);
    // The width passed in is replaced at once; only position and height of the given bounds are
    // kept.
    HB_Rect* b = getBoundsPointer();
    b->w = kDefaultWidth;
    mInnerRect = {b->x + static_cast<float>(mPadding), b->y + 1.f, mHeaderWidth, b->h - 2.f};
    // The same sum as in placeLayout, here with a fixed factor: a font size of 10 and a gap of 5
    // give a pitch of 17.
    sRowPitch = getFontSize() * 1.2f + sGapYRow;
}

HB_View_PreferencesMenu::~HB_View_PreferencesMenu() = default;

HB_PreferencesView* HB_View_PreferencesMenu::registry() const
{
    return getViewMan() ? getViewMan()->getPreferencesView() : nullptr;
}

// --- properties and script lines ---

int HB_View_PreferencesMenu::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    // The base class fills the front of the array and answers how many it wrote; the entries here
    // follow on. Each holds the address of a live field, so a write through it skips layout until
    // something else calls that.
    int n = HB_FontControl::getPropertyDescriptors(d);
    d[n++] = describe("headerWidth", kFloat, nullptr, &mHeaderWidth, 1.f, 400.f, 200.f, 1.f);
    d[n++] = describe("headerFontSize", kFloat, nullptr, &mHeaderFontSize, 10.f, 50.f, 10.f, 1.f);
    d[n++] = describe("headerHeight", kFloat, nullptr, &sHeaderHeight, 10.f, 70.f, 10.f, 1.f);
    d[n++] = describe("padding", kInteger, nullptr, &mPadding, 1.f, 30.f, 1.f, 1.f);
    d[n++] = describe("headerTextVOffset", kInteger, nullptr, &mHeaderTextVOffset, -30.f, 30.f, 0.f, 1.f);
    d[n++] = describe("nameTextAlignment", kInteger, nullptr, &mNameTextAlignment, 0.f, 2.f, 1.f, 1.f);
    d[n++] = describe("headerTextAlignment", kInteger, nullptr, &mHeaderTextAlignment, 0.f, 2.f, 1.f, 1.f);
    d[n++] = describe("valueTextAlignment", kInteger, nullptr, &mValueTextAlignment, 0.f, 2.f, 1.f, 1.f);
    d[n++] = describe("gapYRow", kFloat, nullptr, &sGapYRow, 1.f, 50.f, 10.f, 1.f);
    d[n++] = describe("gapXColumn", kFloat, nullptr, &sGapXColumn, 1.f, 100.f, 10.f, 1.f);
    d[n++] = describe("rowHeightFactor", kFloat, nullptr, &mRowHeightFactor, 1.f, 10.f, 1.2f, 0.1f);
    d[n++] = describe("propertyNameOffsetX", kFloat, nullptr, &mPropertyNameOffsetX, 1.f, 300.f, 100.f, 1.f);
    d[n++] = describe("valueWidth", kFloat, nullptr, &mValueWidth, 1.f, 300.f, 100.f, 1.f);
    d[n++] = describe("propertyNameWidth", kFloat, nullptr, &mPropertyNameWidth, 1.f, 300.f, 100.f, 1.f);
    d[n++] = describe("scrollbarOffsetX", kFloat, nullptr, &mScrollbarOffsetX, 1.f, 100.f, 10.f, 1.f);
    d[n++] = describe("scrollbarWidth", kFloat, nullptr, &mScrollbarWidth, 1.f, 100.f, 15.f, 1.f);
    d[n++] =
        describe("expandButtonSizeFactor", kFloat, nullptr, &mExpandButtonSizeFactor, 0.1f, 1.f, 0.8f, 0.1f);
    d[n++] = describe("scrollSpeed", kFloat, nullptr, &mScrollSpeed, 1.f, 100.f, 1.f, 1.f);
    d[n++] = describe("showExpandButton", kBoolean, nullptr, &mShowExpandButton, 0.f, 1.f, 0.f, 1.f);
    d[n++] = describe("HLUnderscoreLength", kFloat, nullptr, &mHLUnderscoreLength, 0.f, 300.f, 0.f, 1.f);
    d[n++] = describe("HLUnderscoreOffsetY", kFloat, nullptr, &mHLUnderscoreOffsetY, -50.f, 50.f, 0.f, 1.f);
    d[n++] = describe("HLUnderscoreWidth", kFloat, nullptr, &mHLUnderscoreWidth, 1.f, 10.f, 2.f, 0.1f);
    return n;
}

// Runs the base class first for each line, then handles the keys that need parsing or limits of
// their own. Most string keys add a record to a list, and a change to those lists reaches the rows
// only at the next buildGroups.
void HB_View_PreferencesMenu::setProperty(const char* name, int32_t id, const char* value)
{
    HB_FontControl::setProperty(name, id, value);
    if (!name || !value) return;
    const std::string key = name, text = value;
    // Cuts only at the upper end: "5" with the limit 2 becomes 2. Text that does not begin with a
    // number leaves the target alone.
    const auto readInt = [&](int32_t& target, int32_t limit)
    {
        int32_t number = 0;
        if (std::sscanf(value, "%d", &number) == 1) target = std::min(number, limit);
    };
    const auto readFloat = [&](float& target)
    {
        float number = 0.f;
        if (std::sscanf(value, "%f", &number) == 1) target = number;
    };
    // Found ahead of the key tests because both pair keys below need it; for other keys it goes
    // unused.
    const size_t arrow = text.find("->");
    if (key == "nameTextAlignment")
        readInt(mNameTextAlignment, 2);
    else if (key == "headerTextAlignment")
        readInt(mHeaderTextAlignment, 2);
    else if (key == "valueTextAlignment")
        readInt(mValueTextAlignment, 2);
    else if (key == "padding")
        readInt(mPadding, INT32_MAX);
    else if (key == "headerTextVOffset")
        readInt(mHeaderTextVOffset, INT32_MAX);
    else if (key == "showExpandButtons")
    {
        // Starts at 0, so a value that is no number switches the buttons off, unlike the other
        // numbers, which keep their old value.
        int32_t on = 0;
        readInt(on, INT32_MAX);
        mShowExpandButton = on != 0;
    }
    else if (key == "displayTextSize")
        readFloat(mDisplayTextSize);
    else if (key == "AddToGroup" || key == "PreferenceDisplayName")
    {
        // Without the arrow there is no way to tell the two names apart, so the line is logged and
        // dropped.
        if (arrow == std::string::npos)
            HB_STD::debugPrint(
                "HB_View_PreferencesMenu::setProperty no delimiter '->' found, will ignore: %s", value);
        else if (key == "AddToGroup")
            addToGroup(part(text.substr(0, arrow)), part(text.substr(arrow + 2)));
        else
        {
            // Skips the two characters of the arrow. A second line for the same preference
            // replaces its shown name, so the last line wins and the list holds one record for
            // each preference.
            const std::string preference = part(text.substr(0, arrow)), shown = part(text.substr(arrow + 2));
            auto found = std::find_if(mPreferenceDisplayNames.begin(), mPreferenceDisplayNames.end(),
                                      [&](const DisplayName& d) { return d.name == preference; });
            if (found != mPreferenceDisplayNames.end())
                found->displayName = shown;
            else
                mPreferenceDisplayNames.push_back({preference, shown});
        }
    }
    else if (key == "ValueDisplayName")
    {
        // The arrow is searched only after the colon, so one inside the preference's name does no
        // harm. "WireWeight:1->Thin" has the colon at 10 and the arrow at 12 and splits into
        // "WireWeight", "1" and "Thin".
        const size_t colon = text.find(':');
        const size_t afterColon = colon == std::string::npos ? std::string::npos : text.find("->", colon);
        if (colon == std::string::npos)
            HB_STD::debugPrint("HB_View_PreferencesMenu::setProperty no delimiter ':' found, will ignore: %s",
                               value);
        else if (afterColon == std::string::npos)
            HB_STD::debugPrint(
                "HB_View_PreferencesMenu::setProperty no delimiter '->' found, will ignore: %s", value);
        else
        {
            const ValueDisplayName record{part(text.substr(0, colon)),
                                          part(text.substr(colon + 1, afterColon - colon - 1)),
                                          part(text.substr(afterColon + 2))};
            // Preference and value together are the key; a repeated pair overwrites the shown name
            // in place.
            auto found = std::find_if(mValueDisplayNames.begin(), mValueDisplayNames.end(),
                                      [&](const ValueDisplayName& v) {
                                          return v.preference == record.preference && v.value == record.value;
                                      });
            if (found != mValueDisplayNames.end())
                *found = record;
            else
                mValueDisplayNames.push_back(record);
        }
    }
    else if (key == "AddToGroupIgnoreList")
        addOnce(mGroupIgnoreList, part(text));
    else if (key == "AddToPreferenceIgnoreList")
        addOnce(mPreferenceIgnoreList, part(text));
    // Runs for unknown keys too, because the base class may have changed something that the
    // geometry depends on, such as the font size.
    layout();
}

// Puts a section into a group and makes the group when it is first named, so the groups appear in
// the order of the script lines. A section may belong to several groups.
void HB_View_PreferencesMenu::addToGroup(const std::string& section, const std::string& group)
{
    auto found = std::find_if(mGroupDefinitions.begin(), mGroupDefinitions.end(),
                              [&](const PreferencesMenuGroup& g) { return g.name == group; });
    if (found == mGroupDefinitions.end())
    {
        mGroupDefinitions.push_back({});
        mGroupDefinitions.back().name = group;
        // Taken again from the end, since push_back may have moved the vector's storage and left
        // the old iterator invalid.
        found = mGroupDefinitions.end() - 1;
    }
    found->sections.push_back(section);
}

void HB_View_PreferencesMenu::layout()
{
    placeLayout();
    invalidate();
}

// Recomputes the geometry without asking for a redraw; layout adds that.
void HB_View_PreferencesMenu::placeLayout()
{
    HB_Rect* b = getBoundsPointer();
    // The width follows from the columns, so a width set from outside lasts only until the next
    // layout. A scroll bar at 300 with a width of 15 gives 315; anything narrower than 100 is
    // widened to 100.
    b->w = std::max(100.f, scrollBarX() + mScrollbarWidth);
    mInnerRect = {b->x + static_cast<float>(mPadding), b->y + 1.f, mHeaderWidth, b->h - 2.f};
    mPaneHeight = b->h;
    sRowPitch = getFontSize() * mRowHeightFactor + sGapYRow;
}

// Writes the lists in the form that setProperty parses, so reading the lines back rebuilds them in
// the same order. Once buildGroups has run, the ignore list also contains the built-in hidden
// names, and these are written too; addOnce keeps them single when they are read again.
void HB_View_PreferencesMenu::outputProperties(FILE* file)
{
    HB_FontControl::outputProperties(file);
    if (!file) return;
    const char* name = getName();
    const std::pair<const char*, int32_t> numbers[] = {
        {"nameTextAlignment", mNameTextAlignment},   {"headerTextAlignment", mHeaderTextAlignment},
        {"valueTextAlignment", mValueTextAlignment}, {"padding", mPadding},
        {"headerTextVOffset", mHeaderTextVOffset},   {"showExpandButtons", mShowExpandButton ? 1 : 0}};
    for (const auto& [key, number] : numbers)
        std::fprintf(file, "\nPROPERTY control='%s' name='%s' id='0' value='%d'", name, key, number);
    for (const PreferencesMenuGroup& group : mGroupDefinitions)
        for (const std::string& section : group.sections)
            std::fprintf(file, "\nPROPERTY control='%s' name='AddToGroup' id='0' value='%s->%s'", name,
                         section.c_str(), group.name.c_str());
    for (const DisplayName& d : mPreferenceDisplayNames)
        std::fprintf(file, "\nPROPERTY control='%s' name='PreferenceDisplayName' id='0' value='%s->%s'", name,
                     d.name.c_str(), d.displayName.c_str());
    for (const ValueDisplayName& v : mValueDisplayNames)
        std::fprintf(file, "\nPROPERTY control='%s' name='ValueDisplayName' id='0' value='%s:%s->%s'", name,
                     v.preference.c_str(), v.value.c_str(), v.displayName.c_str());
    for (const std::string& section : mGroupIgnoreList)
        std::fprintf(file, "\nPROPERTY control='%s' name='AddToGroupIgnoreList' id='0' value='%s'", name,
                     section.c_str());
    for (const std::string& preference : mPreferenceIgnoreList)
        std::fprintf(file, "\nPROPERTY control='%s' name='AddToPreferenceIgnoreList' id='0' value='%s'", name,
                     preference.c_str());
}

// Copies just the display text size, for which outputProperties above writes no line of its own. A
// copy of another type, or null, is left alone.
void HB_View_PreferencesMenu::copyPropertiesTo(HB_ViewControl* copy)
{
    if (auto* other = dynamic_cast<HB_View_PreferencesMenu*>(copy))
        other->mDisplayTextSize = mDisplayTextSize;
}

// --- groups ---

bool HB_View_PreferencesMenu::isIgnored(const Entry& entry) const
{
    // Both lists match by prefix, so one entry can hide a whole family of sections or keys.
    return startsWithAny(entry.section, mGroupIgnoreList) || startsWithAny(entry.key, mPreferenceIgnoreList);
}

// Also the sort key in buildGroups, so a display name moves its row as well as renaming it.
std::string HB_View_PreferencesMenu::getRowName(const Entry& entry) const
{
    for (const DisplayName& d : mPreferenceDisplayNames)
        if (d.name == entry.key) return d.displayName;
    return entry.key;
}

std::string HB_View_PreferencesMenu::getValueDisplayName(const Entry& entry, const std::string& option) const
{
    std::string shown = option;
    // "All" goes first and a later match overwrites an earlier one, so a record for the preference
    // itself wins. With All:0->Off and WireWeight:0->None, the option 0 reads None for WireWeight
    // and Off elsewhere.
    for (const char* preference : {"All", static_cast<const char*>(entry.key)})
        for (const ValueDisplayName& v : mValueDisplayNames)
            if (v.preference == preference && v.value == option) shown = v.displayName;
    return shown;
}

// Builds the shown groups from scratch out of the definitions and the registry. The rows are plain
// pointers to registry entries, so they hold only as long as those entries do.
void HB_View_PreferencesMenu::buildGroups()
{
    // Works on a copy: the groups made below for loose sections must not enter the definitions, or
    // outputProperties would write them to the script. The fresh copy also opens every group
    // again.
    mGroups = mGroupDefinitions;
    for (PreferencesMenuGroup& group : mGroups)
    {
        group.rows.clear();
        group.expanded = true;
    }
    // Repeated at each build; addOnce keeps the list from growing.
    for (const char* hidden : kHiddenPreferences)
        addOnce(mPreferenceIgnoreList, hidden);
    HB_PreferencesView* preferences = registry();
    // Without a registry the loop does not run, and the defined groups stay with no rows.
    for (int32_t i = 0; preferences && i < preferences->getNumPreferences(); ++i)
    {
        Entry* entry = preferences->getPreferenceAt(i);
        if (!entry || isIgnored(*entry)) continue;
        // A row is edited only by picking from its options, so an entry without options would have
        // nothing to offer.
        if (entry->options.empty())
        {
            HB_STD::debugPrint(
                "preference %s for control %s will not be shown in menu because there are no values defined",
                entry->key, entry->section);
            continue;
        }
        bool placed = false;
        // Does not stop at the first hit, so an entry appears in every group that names its
        // section.
        for (PreferencesMenuGroup& group : mGroups)
            if (std::find(group.sections.begin(), group.sections.end(), entry->section) !=
                group.sections.end())
            {
                group.rows.push_back(entry);
                placed = true;
            }
        if (placed) continue;
        // A section that no group names gets a group of its own. As this group joins mGroups with
        // the section in its list, the next entry of that section is placed by the loop above.
        // Only the title is cut to 31 characters; the section stays whole for matching.
        PreferencesMenuGroup group;
        group.name = std::string(entry->section).substr(0, 31);
        group.sections.push_back(entry->section);
        group.rows.push_back(entry);
        mGroups.push_back(std::move(group));
    }
    // Sorts each group by the shown name; equal names keep the registry's order. The comparison
    // goes by character code, so "Zoom" comes before "alpha".
    for (PreferencesMenuGroup& group : mGroups)
        std::stable_sort(group.rows.begin(), group.rows.end(),
                         [this](const Entry* a, const Entry* b) { return getRowName(*a) < getRowName(*b); });
}

// --- the value menu ---

int32_t HB_View_PreferencesMenu::openValueMenu(Entry* entry, vecT<float> point)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || !entry) return 0;
    viewMan->getMainMenu(this, point, 0);
    // Must be set before the menu opens, because applyChoice learns from it which preference the
    // answer belongs to.
    mCurrentEditPref = entry;
    const auto current = std::find(entry->options.begin(), entry->options.end(), std::string(entry->value));
    // A current value that is not among the options marks the first one instead.
    const size_t checked =
        current == entry->options.end() ? 0 : static_cast<size_t>(current - entry->options.begin());
    // All titles are stored before any is handed out: the menu gets pointers into these strings,
    // and a later push_back could move them. Keeping them in a member lets them outlast this call.
    mChoiceTitles.clear();
    for (const std::string& option : entry->options)
        mChoiceTitles.push_back(getValueDisplayName(*entry, option));
    // The title is the display name, while the item's data points at the raw option text inside
    // the entry. The options must therefore stay unchanged until the choice has been handled.
    for (size_t j = 0; j < entry->options.size(); ++j)
        viewMan->addNativeMenuItem(0, kChoiceCommand, mChoiceTitles[j].c_str(), nullptr,
                                   j == checked ? 0x60000 : 0x20000, entry->options[j].data());
    return viewMan->popUpMenu(0, 0);
}

int HB_View_PreferencesMenu::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                                 const HB_NativeMenuEntry* item)
{
    // Takes only a confirmed choice from the value menu; a cancelled menu and other commands go to
    // the base class.
    if (chosen && item && item->id == kChoiceCommand && item->data)
    {
        // The parameter is a std::string, so the option text is copied here and no longer depends
        // on the entry's storage while the preference is being set.
        applyChoice(static_cast<const char*>(item->data));
        return 1;
    }
    const int answer = HB_FontControl::handleMenuPerformed(point, source, chosen, item);
    // In edit mode a command of the base class may have changed the bounds or the font, so the
    // geometry is derived again.
    if (getEditFlags() & kEditMode) layout();
    return answer;
}

// Carries out the picked option. Some keys act on the view manager directly; what does not return
// early ends in the common call that stores the preference and notifies.
void HB_View_PreferencesMenu::applyChoice(const std::string& option)
{
    HB_ViewMan* viewMan = getViewMan();
    Entry* entry = mCurrentEditPref;
    // Needs the entry left by openValueMenu; without it, or with a descriptionState of -1, nothing
    // is changed.
    if (!entry || entry->descriptionState == -1 || !viewMan)
    {
        HB_STD::debugPrintText("ERROR!! Well, currentEditPref should not be null at this point..");
        return;
    }
    const std::string key = entry->key;
    if (key == "Graphics Gamma")
    {
        const auto found = std::find(entry->options.begin(), entry->options.end(), option);
        // The gamma goes by position in the options, not by the text: the third option passes 2.
        // This branch makes no preference call itself.
        if (found != entry->options.end())
            viewMan->setGraphicsGamma(static_cast<int>(found - entry->options.begin()));
        return;
    }
    // Sets the scale at once and then goes on to the common call, which stores the text. "150%" is
    // at index 10, so the factor for 10 is used.
    if (key == "DefaultUISize")
        for (int32_t k = 0; k < HB_ViewMan::kNumGUIScales; ++k)
            if (option == kGUISizeNames[k]) viewMan->setGUIScale(HB_ViewMan::getGUIScaleFactor(k));
    // The skin is looked up by name, as its position and path are needed. A name that no script
    // has falls through to the common call and is only stored.
    if (key == "DefaultSkin")
        for (size_t position = 0; position < viewMan->getSkin().getScripts().getNumScripts(); ++position)
        {
            const HB_ScriptRecord* skin = viewMan->getSkin().getScripts().getScript(position);
            if (!skin || skin->name != option) continue;
            if (HB_View_Interface* bridge = viewMan->getViewInterface())
                bridge->sendStringParameterByName("VAzad", "GFile", skin->path.c_str());
            // The switch is handed to the tick requests, and the preference is then stored with
            // setPreference, the call without the notification, before returning.
            viewMan->getTickRequests().selectSkin(static_cast<int32_t>(position));
            viewMan->setPreference(entry->section, entry->key, option.c_str(), entry->id, entry->kind, true);
            return;
        }
    viewMan->setPreferenceAndNotify(entry->section, entry->key, option.c_str(), entry->id, entry->kind, true);
    // Wires are told by a broadcast from the root control, after the new value has been stored, so
    // that a receiver reading the preference finds it. Without a root or a host the message is
    // left out.
    if (key == "WireTransparency" || key == "WireWeight")
    {
        HB_ViewControl* root = viewMan->getRootControl();
        if (HB_ObjectHost* host = root ? root->getHost() : nullptr)
            host->broadcast(root, 2048, kMsgWiresChanged, 0, nullptr);
    }
    // A preference can affect any control, so the root is redrawn and not just this panel.
    if (HB_ViewControl* root = viewMan->getRootControl()) root->invalidate();
}

// --- showing ---

void HB_View_PreferencesMenu::setVisible(bool on, uint32_t layerMask, bool withSiblings)
{
    HB_FontControl::setVisible(on, layerMask, withSiblings);
    if (on)
    {
        // Built anew at each showing, so registry entries and script lines added while the panel
        // was hidden appear now. Groups come before layout, as the layout and redraw should meet
        // the new rows.
        buildGroups();
        layout();
    }
    // Called on hiding as well as on showing, both times with the same flags member, so what one
    // call records there is at hand for the next.
    hideOverlayPanes(mOverlayHiddenFlags, on, getViewMan());
    invalidate();
}

void HB_View_PreferencesMenu::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value,
                                             void* data)
{
    // The end of a text entry only needs a redraw; the message stops here and the base class does
    // not see it.
    if (message == kMsgTextInputEnded)
    {
        invalidate();
        return;
    }
    HB_FontControl::receiveMessage(sender, message, value, data);
}
