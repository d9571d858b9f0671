/*
 * Keeps a table of the selector parameters whose current value equals one watched source, and
 * offers menus that choose the source or point a free selector at it. Choosing a source refills
 * the list of candidate selectors; updateRows then compares that list with the values read through
 * the view interface and adds or drops rows. The timer repeats this comparison, so changes made
 * elsewhere show up too. Tables in a chain share the root table's candidate list but keep rows of
 * their own. Source names are read once, during construction, so the view interface has to be
 * reachable by then.
 */
#include "Controls/Tables/HB_View_ModulationTable.h"

#include "Controls/Basic/HB_View_ValueNames.h"
#include "Controls/Tables/ModulationTableColumns.h"
#include "Core/Objects/HB_NativeMenuTable.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Model/HB_ModuleInfo.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// Raised in the constructor and lowered in the destructor without a lock, which is why tables must
// be created and destroyed on one thread.
int32_t gLiveModulationTables = 0; // GUI thread only, as every editor of the process

constexpr int32_t kModTablePlainItem = 0x20000, kModTableCheckedItem = 0x60000, kModTableSeparator = 0x80000;

// Null while the control has no view manager or the manager has no interface; callers treat that
// as "no parameters" and do nothing.
HB_View_Interface* bridgeOf(HB_ViewControl* control)
{
    HB_ViewMan* viewMan = control->getViewMan();
    return viewMan ? viewMan->getViewInterface() : nullptr;
}

} // namespace

int32_t HB_View_ModulationTable::getLiveTableCount()
{
    return gLiveModulationTables;
}

// Builds the fixed set of four columns and one button. Both depth columns edit through the same
// interaction class and differ in its constructor argument.
HB_ViewControl* HB_View_ModulationTable::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    std::vector<AbstractTableColumn*> columns{
        new ModulationTableTableColumn_Parameter("Parameter", 0, 0,
                                                 new ModulationTableTableColumn_ParameterInteraction),
        new GenericTableColumn_FloatValueSlider("Mod Depth", 1, 1,
                                                new ModulationTable_DragDepthInteraction(1)),
        new GenericTableColumn_FloatValueDisplay("Mod Depth 2", 1, 2,
                                                 new ModulationTable_DragDepthInteraction(0)),
        new GenericTableColumn_NoHeaderTrigger("Delete", 1, 3,
                                               new ModulationTableTableColumn_DeleteInteraction, "deleteRow"),
    };
    std::vector<TableToolbarButton*> buttons{
        new TableToolbarButton("Add", new ModulationTable_AddNewRowInteraction, 0)};
    auto* table = new HB_View_ModulationTable(viewMan, bounds, std::move(columns), std::move(buttons));
    table->createButtonActions();
    return table;
}

// The order matters: buildSourceTexts relies on mWatchedSource still being -1, so that
// parseParameterList filters nothing out. The parameter list and the rows stay empty here; they
// are filled once a source is chosen.
HB_View_ModulationTable::HB_View_ModulationTable(HB_ViewMan* viewMan, const HB_Rect* bounds,
                                                 std::vector<AbstractTableColumn*> columns,
                                                 std::vector<TableToolbarButton*> buttons)
    : HB_View_AbstractTableControl(viewMan, bounds, std::move(columns), std::move(buttons))
{
    setNumberedName("ModulationTable");
    buildSourceTexts();
    updateLayout();
    setTimerActive(true);
    ++gLiveModulationTables;
}

HB_View_ModulationTable::~HB_View_ModulationTable()
{
    --gLiveModulationTables;
    HB_STD::debugPrint("instantCounter: %d", gLiveModulationTables);
}

// Takes the names from the selector with the widest value range, since a narrower one would name
// only part of the sources. With ranges 0..8 and 0..24 the second one wins; on a tie the first
// stays. A selector whose range is 0 is never picked. The local list is used so that
// mParameterList is left alone.
void HB_View_ModulationTable::buildSourceTexts()
{
    std::vector<Entry> all;
    parseParameterList(&all);
    const Entry* widest = nullptr;
    int32_t widestRange = 0;
    for (const Entry& entry : all)
    {
        const auto range =
            static_cast<int32_t>(entry.selector->maxValue) - static_cast<int32_t>(entry.selector->minValue);
        if (range > widestRange)
        {
            // Points into the local vector, which is not changed again before the function
            // returns.
            widest = &entry;
            widestRange = range;
        }
    }
    if (!widest) return; // no selector: no sources to offer
    mSourceMin = static_cast<int32_t>(widest->selector->minValue);
    mSourceMax = static_cast<int32_t>(widest->selector->maxValue);
    mSourceTexts = getValueNames(bridgeOf(this), widest->selector);
}

// Fills the given list, or the table's own when destination is null. The list is cleared before
// the interface is checked, so without an interface the result is empty, not stale.
void HB_View_ModulationTable::parseParameterList(std::vector<Entry>* destination)
{
    std::vector<Entry>& list = destination ? *destination : mParameterList;
    list.clear();
    HB_View_Interface* bridge = bridgeOf(this);
    if (!bridge) return;
    for (int32_t i = 0; i < bridge->getNumParameters(); ++i)
    {
        const HB_parameter* p = bridge->getParamInfo(i, false);
        if (!p || !(p->flags & kParamFlagModSource)) continue;
        Entry entry;
        entry.selector = p;
        entry.module = bridge->getModuleInfo(p->moduleNumber);
        if (entry.module && p->linkedName[0])
        {
            // The length is bounded by the array size because a name that fills the whole array
            // has no terminating zero.
            const std::string depthName(p->linkedName, strnlen(p->linkedName, sizeof p->linkedName));
            entry.depth = bridge->findParameterInModule(p->moduleNumber, depthName.c_str());
        }
        // maxValue is exclusive: when source 5 is watched, a selector with maxValue 5 is skipped
        // and one with maxValue 6 is kept. With -1 nothing is watched and the test is off.
        if (mWatchedSource != -1 && mWatchedSource >= static_cast<int32_t>(p->maxValue)) continue;
        // The entry is kept all the same, so code that uses the list must cope with a null module.
        if (!entry.module)
            HB_STD::debugPrint("WARNING! HB_View_ModulationTable::parseParameterList: no module info???");
        list.push_back(entry);
    }
}

// Reads 0 when the interface, the parameter or its value is missing. For a selector this looks the
// same as "not routed".
float HB_View_ModulationTable::currentValue(const HB_parameter* parameter)
{
    HB_View_Interface* bridge = bridgeOf(this);
    const void* value = bridge && parameter ? bridge->getParameterValue(parameter->paramNumber) : nullptr;
    return value ? *static_cast<const float*>(value) : 0.f;
}

// The cast is unchecked, so the root of a chain has to be a modulation table as well.
const std::vector<HB_View_ModulationTable::Entry>& HB_View_ModulationTable::chainParameterList()
{
    return static_cast<HB_View_ModulationTable*>(getRootTable())->mParameterList;
}

// The pointer goes into mRows and is good only until the next updateRows, which may erase or
// append rows. With 3 rows, 0 to 2 give an entry, and 3 (the add-row line) gives null.
const HB_View_ModulationTable::Entry* HB_View_ModulationTable::rowEntry(int32_t row) const
{
    return row >= 0 && row < static_cast<int32_t>(mRows.size()) ? &mRows[static_cast<size_t>(row)] : nullptr;
}

namespace
{

// The fallback is needed because parseParameterList lets entries without a module through.
const char* moduleNameOf(const HB_View_ModulationTable::Entry& entry)
{
    return entry.module ? entry.module->longName : "?";
}

} // namespace

// Works in two passes: first drop rows that no longer route the watched source, then append
// candidates that now do. Surviving rows keep their order, so a refresh does not shuffle the
// table. After a switch from source 3 to 5, rows whose selectors hold 3 go and selectors holding 5
// come in at the end. It redraws only if something changed.
void HB_View_ModulationTable::updateRows()
{
    bool changed = false;
    for (size_t i = 0; i < mRows.size();)
    {
        Entry& row = mRows[i];
        if (row.depth)
        {
            const float depth = currentValue(row.depth);
            // NaN differs from everything, itself included, so a NaN depth causes a redraw on each
            // pass.
            if (depth != row.lastDepth || std::isnan(depth))
            {
                row.lastDepth = depth;
                changed = true;
            }
        }
        if (static_cast<int32_t>(currentValue(row.selector)) != mWatchedSource)
        {
            HB_STD::debugPrint("removing %s %s", moduleNameOf(row), row.selector->longName);
            mRows.erase(mRows.begin() + static_cast<std::ptrdiff_t>(i));
            changed = true;
            // The index stays where it is, because the erase has moved the next row into this
            // position.
            continue;
        }
        ++i;
    }
    for (const Entry& entry : chainParameterList())
    {
        if (static_cast<int32_t>(currentValue(entry.selector)) != mWatchedSource) continue;
        // Rows are matched by parameter number, which prevents a selector that is already listed
        // from being added twice.
        const bool shown = std::any_of(mRows.begin(), mRows.end(),
                                       [&](const Entry& row)
                                       { return row.selector->paramNumber == entry.selector->paramNumber; });
        if (shown) continue;
        HB_STD::debugPrint("updating / adding %s %s", moduleNameOf(entry), entry.selector->longName);
        mRows.push_back(entry);
        // Storing the present depth now keeps the next pass from seeing a change that is none.
        mRows.back().lastDepth = entry.depth ? currentValue(entry.depth) : 0.f;
        changed = true;
    }
    if (changed) invalidate();
}

void HB_View_ModulationTable::timer()
{
    if (!isVisible(false)) return;
    // Counts 0 to 15, so the 16th visible tick does the update and starts over. Ticks while hidden
    // are not counted.
    if (mTimerTicks++ >= kUpdateTicks - 1)
    {
        updateRows();
        mTimerTicks = 0;
    }
}

void HB_View_ModulationTable::setFollowerTable(HB_View_AbstractTableControl* follower)
{
    HB_View_AbstractTableControl::setFollowerTable(follower);
    // The follower may be null or another kind of table, in which case there is nothing to hand
    // over. The source is copied just once, so a later change in this table does not reach the
    // follower through here.
    if (auto* table = dynamic_cast<HB_View_ModulationTable*>(follower))
        table->mWatchedSource = mWatchedSource;
}

// --- routings ---

void HB_View_ModulationTable::setSelector(const HB_parameter* selector, float value)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = bridgeOf(this);
    if (!viewMan || !bridge || !selector) return;
    // The undo entry is added before the write and committed after it, so that the two calls
    // enclose the change. The closing updateRows shows the result at once instead of up to 16
    // ticks later.
    viewMan->addUndo(new HB_ViewControl_ParameterUndo(viewMan, "Change Parameter", selector, this));
    bridge->view_setParameter(selector->paramNumber, &value);
    viewMan->commitPendingUndo();
    updateRows();
}

// Offers one submenu per active module, in the order in which modules first appear in the list.
// Entries without a module are not offered. A menu has to be open already, as items are only added
// here.
void HB_View_ModulationTable::addParameterMenuItems()
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = bridgeOf(this);
    if (!viewMan || !bridge) return;
    const std::vector<Entry>& list = chainParameterList();
    std::vector<const HB_ModuleInfo*> modules;
    for (const Entry& entry : list)
        if (entry.module && std::find(modules.begin(), modules.end(), entry.module) == modules.end())
            modules.push_back(entry.module);
    for (const HB_ModuleInfo* module : modules)
    {
        if (!bridge->isModuleActive(module)) continue;
        // Stays -1 until the module's first entry, so the submenu is created once and shared by
        // the entries after it.
        int32_t submenu = -1;
        for (const Entry& entry : list)
        {
            if (entry.module != module) continue;
            if (submenu < 0) submenu = viewMan->addNativeSubMenu(0, module->longName, nullptr, false);
            const auto v = static_cast<int32_t>(currentValue(entry.selector));
            if (v == 0)
            {
                // The selector travels as the item's data and comes back in handleMenuPerformed,
                // which casts it to const again.
                viewMan->addNativeMenuItem(submenu, kItemAssignSelector, entry.selector->longName, nullptr,
                                           kModTablePlainItem, const_cast<HB_parameter*>(entry.selector));
                continue;
            }
            // Turns the source value into a text index: with mSourceMin 1, value 4 reads text 3.
            // Values outside the texts show "?".
            const int32_t k = v - mSourceMin;
            const char* source = k >= 0 && k < static_cast<int32_t>(mSourceTexts.size())
                                     ? mSourceTexts[size_t(k)].data()
                                     : "?";
            const std::string text = std::string(entry.selector->longName) + " (" + source + ")";
            // shown, not choosable; the text is made here, so the menu keeps a copy
            viewMan->addNativeMenuItem(submenu, 0, text.c_str(), nullptr,
                                       kModTablePlainItem | kNativeMenuDisabled | kNativeMenuCopyTitle,
                                       nullptr);
        }
    }
}

// --- watched source ---

bool HB_View_ModulationTable::chooseWatchedSource(const char* value)
{
    // the script's text: leading blanks skipped, the rest whole, at most 39 characters
    while (*value == ' ' || *value == '\t')
        ++value;
    const std::string name(value, strnlen(value, kMaxSourceNameLength));
    // The upper bound is exclusive, as in parseParameterList, and also limited by the number of
    // texts: with 0..24 and 30 texts, k runs from 0 to 23.
    const int32_t count = std::min(mSourceMax - mSourceMin, static_cast<int32_t>(mSourceTexts.size()));
    for (int32_t k = 0; k < count; ++k)
        if (name == mSourceTexts[static_cast<size_t>(k)].data())
        {
            mWatchedSource = mSourceMin + k;
            // The list must be refilled first, since it is filtered by the watched source and
            // updateRows takes its new rows from it. An unknown name reaches neither call and
            // leaves source and rows as they were.
            parseParameterList();
            updateRows();
            return true;
        }
    HB_STD::debugPrint("ERROR: mod source '%s' not found.. that's suboptimal..", name.c_str());
    return false;
}

void HB_View_ModulationTable::setProperty(const char* name, int32_t id, const char* value)
{
    // A table with a master ignores this property, because its source comes from setFollowerTable.
    // The base class is told in either case.
    if (name && value && std::strcmp(name, "watchedModSource") == 0 && !getMasterTable())
        chooseWatchedSource(value);
    HB_View_AbstractTableControl::setProperty(name, id, value);
}

void HB_View_ModulationTable::outputProperties(FILE* file)
{
    HB_View_AbstractTableControl::outputProperties(file);
    if (!file)
    {
        HB_STD::debugPrint("ERROR! HB_View_ModulationTable::outputProperties file NULL?");
        return;
    }
    const int32_t k = mWatchedSource - mSourceMin;
    // Source 0 and "none" (-1) write no property. The name is written rather than the number, in
    // the form that chooseWatchedSource looks up when the property is set again.
    if (mWatchedSource > 0 && k >= 0 && k < static_cast<int32_t>(mSourceTexts.size()))
        std::fprintf(file, "\nPROPERTY control='%s' name='%s' id='1' value='%s'", getName(),
                     "watchedModSource", mSourceTexts[static_cast<size_t>(k)].data());
}

// With popUp it opens a menu of its own, headed by the control's name, and shows it; without, it
// appends to the menu the caller has open and returns 1.
int32_t HB_View_ModulationTable::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return 0;
    if (popUp)
    {
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, kModTablePlainItem, nullptr);
    }
    // Passes false so that the base class adds its items to this menu and does not pop one up
    // itself.
    HB_View_AbstractTableControl::performEditMenu(point, false);
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, kModTableSeparator, nullptr);
    const int32_t sources = viewMan->addNativeSubMenu(0, "Mod Source", nullptr, false);
    const int32_t count = std::min(mSourceMax - mSourceMin, static_cast<int32_t>(mSourceTexts.size()));
    // The text is also the item's data. It stays valid while the menu is open because mSourceTexts
    // is filled only in the constructor.
    for (int32_t i = 0; i < count; ++i)
        viewMan->addNativeMenuItem(sources, kItemChooseSource, mSourceTexts[size_t(i)].data(), nullptr,
                                   i == mWatchedSource ? kModTableCheckedItem : kModTablePlainItem,
                                   mSourceTexts[size_t(i)].data());
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, kModTableSeparator, nullptr);
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}

int HB_View_ModulationTable::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                                 const HB_NativeMenuEntry* item)
{
    if (!chosen) return 1;
    if (item && source == kEditMenuSource && item->id == kItemChooseSource && item->data)
    {
        // Goes through setProperty rather than straight to chooseWatchedSource, so a table with a
        // master refuses the choice here too.
        setProperty("watchedModSource", 1, static_cast<const char*>(item->data));
        return 1;
    }
    if (item && (source == 0 || source == kEditMenuSource) && item->id == kItemAssignSelector && item->data)
    {
        // Assigning means writing the watched source's number into the selector. The add-row line
        // has then served its purpose and is hidden.
        setSelector(static_cast<const HB_parameter*>(item->data), static_cast<float>(mWatchedSource));
        hideAddRowLine();
        return 1;
    }
    return HB_View_AbstractTableControl::handleMenuPerformed(point, source, chosen, item);
}
