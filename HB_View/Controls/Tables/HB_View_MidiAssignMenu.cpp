/*
 * Builds the table of MIDI assignments and turns mouse, menu and button input into messages for
 * the preferences. Edits go through entryOfRow, which yields either an entry of the map or the
 * pending assignment. A changed row is altered in place and then announced by sendAssignChanged,
 * while a new one is only sent as text and becomes a row once the map has been reloaded. Reloads
 * start in receiveCom or timer, both comparing against mLastChangeCount so that a change already
 * read is not read again. The parameter menu draws on lists gathered once in the constructor, and
 * handleMenuPerformed unpacks its item ids and passes the choice on.
 */
#include "Controls/Tables/HB_View_MidiAssignMenu.h"

#include "Controls/Tables/MidiAssignMenuColumns.h"
#include "Core/Params/HB_ConstantTables.h"
#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Model/HB_ModuleInfo.h"
#include "Preferences/HB_PreferenceOptions.h"
#include "Preferences/HB_PreferencesView.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// The ticked value is the plain one plus the bit 0x40000.
constexpr int32_t kMidiPlainItem = 0x20000, kMidiTickedItem = 0x60000;

// Forwards a button press to the table. It holds no state of its own, so the values saved are
// those current at the moment of the press.
class Control_AB_MakeDefaultAction : public View_ButtonAction
{
  public:
    explicit Control_AB_MakeDefaultAction(HB_View_MidiAssignMenu* table)
        : View_ButtonAction(table, "Control A/B make default", true), mTable(table)
    {
    }
    void executeAction(View_ButtonActionClient*) override
    {
        HB_STD::debugPrint("HB_View_MidiAssignMenu_Control_AB_MakeDefaultAction:executeAction");
        mTable->saveCurrentControlAB_asDefault();
    }

  private:
    HB_View_MidiAssignMenu* mTable; // borrowed: the provider, which owns this action
};

// In these two modes the entry's parameter number is not used for display: parameterText returns a
// fixed text before looking at it.
bool isLastClickedMode(int32_t mode)
{
    return mode == kAssignModeSelected || mode == kAssignModeFineSelected;
}

// Decides whether a parameter may be offered in the menu. A parameter whose minimum equals its
// maximum is left out, as a controller could not move it.
bool isLearnable(const HB_parameter& p)
{
    // Only the low byte is compared with the type constants, so higher bits set in the type field
    // do not affect the test.
    const uint32_t type = p.type & 0xFF;
    if (type == k_meter || type == k_complex || type == k_target) return false;
    if (p.flags & (0x100u | 0x400u | 0x1000000u)) return false;
    return !(p.minValue == p.maxValue); // a NaN bound counts as different
}

// Matches "MM1" but not "MM" or "MMx". The tests run left to right and stop at the first failure,
// so a key shorter than three characters is never read past its terminator.
bool isMatrixSlotKey(const char* key)
{
    return key[0] == 'M' && key[1] == 'M' && key[2] != 0 && key[2] < ':';
}

int bytewise(const std::string& a, const std::string& b)
{
    return std::strcmp(a.c_str(), b.c_str()); // strcmp compares unsigned bytes
}

} // namespace

// Names of equal length compare byte by byte. Otherwise the shorter name loses its last character,
// and if the longer one starts with what is left, the shorter comes first. "Osc2" and "Osc10"
// share the stem "Osc", so Osc2 precedes Osc10, although plain text order would reverse them.
bool midiModuleNameLess(const std::string& a, const std::string& b)
{
    if (a.size() == b.size()) return bytewise(a, b) < 0;
    const std::string& shorter = a.size() < b.size() ? a : b;
    const std::string& longer = a.size() < b.size() ? b : a;
    // For an empty name the length wraps round to the largest size, which substr accepts as "to
    // the end". The stem is then empty, matches everything, and the empty name sorts first.
    const std::string stem = shorter.substr(0, shorter.size() - 1);
    if (longer.compare(0, stem.size(), stem) != 0) return a < b;
    return &shorter == &a;
}

HB_ViewControl* HB_View_MidiAssignMenu::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    // The list follows the order of the Column enum, and each column also carries its own enum
    // number. Keep both in step when adding or moving a column.
    std::vector<AbstractTableColumn*> columns{
        new MidiAssignMenuTableColumn_Parameter("Parameter", 0, kColumnParameter, "widthParamName",
                                                new MidiAssignMenuTable_ParameterInteraction),
        new MidiAssignMenuTableColumn_Enum("Channel", 1, kColumnChannel, "widthChannel", kMidiChannelNames,
                                           kNumMidiChannelNames, new MidiAssignMenu_ChannelInteraction),
        new MidiAssignMenuTableColumn_Enum("Controller", 1, kColumnController, "widthControllerNr",
                                           kMidiControllerNumberNames, kNumMidiControllerNumberNames,
                                           new MidiAssignMenu_ControllerInteraction),
        new MidiAssignMenuTableColumn_Enum("Mode", 1, kColumnMode, "widthMode", kMidiAssignModeNames,
                                           kNumMidiAssignModeNames, new MidiAssignMenu_ModeInteraction),
        new MidiAssignMenuTableColumn_Enum("Type", 1, kColumnType, "widthResolution",
                                           kMidiControllerKindNames, kNumMidiControllerKindNames,
                                           new MidiAssignMenu_TypeInteraction),
        new GenericTableColumn_NoHeaderTrigger("Delete", 1, kColumnDelete,
                                               new MidiAssignMenuTable_DeleteInteraction, "Delete"),
    };
    std::vector<TableToolbarButton*> buttons{
        new MidiTableAddRowButton("Add", new MidiAssignMenuTable_AddNewRowInteraction, 0, "widthAddButton",
                                  "offsetXAddButton"),
        new MidiTableDeleteAllButton("Delete All", new MidiAssignMenuTable_DeleteAllInteraction, 1,
                                     "widthDeleteAll", "offsetXDeleteAll"),
    };
    auto* table = new HB_View_MidiAssignMenu(viewMan, bounds, std::move(columns), std::move(buttons));
    // The action needs a pointer to the finished table, so it can only be added after
    // construction.
    table->addButtonAction(new Control_AB_MakeDefaultAction(table));
    return table;
}

HB_View_MidiAssignMenu::HB_View_MidiAssignMenu(HB_ViewMan* viewMan, const HB_Rect* bounds,
                                               std::vector<AbstractTableColumn*> columns,
                                               std::vector<TableToolbarButton*> buttons)
    : HB_View_AbstractTableControl(viewMan, bounds, std::move(columns), std::move(buttons))
{
    setNumberedName("MidiAssignMenu");
    HB_STD::debugPrint("HB_View_MidiAssignMenu::HB_View_MidiAssignMenu number of graphics: %d",
                       getNumGraphicSlots());
    setProperty("displayTextSize", 0, "9");
    setProperty("gapYRow", 0, "5");
    // Starting values of the add-row line. They persist between additions, apart from what the
    // choose methods and setShowAddRow overwrite.
    mPendingAssign.channel = 1;
    mPendingAssign.controller = 1;
    mPendingAssign.parameter = 0;
    mPendingAssign.mode = kAssignModeNormal;
    mPendingAssign.type = kControllerContinuous7bit;
    // A synth gets a wider range of modes. chooseValue searches only mFirstMode to mLastMode for
    // an ordinary mode, so a mode beyond this limit is ignored there.
    if (viewMan && viewMan->getProcessDescription().isSynth) mLastMode = kAssignModeSemitone;
    // The only call: the menu lists are not refreshed later, so a parameter that becomes learnable
    // afterwards would not appear.
    collectLearnableParameters();
    updateLayout();
    setTimerActive(true);
}

HB_View_MidiAssignMenu::~HB_View_MidiAssignMenu() = default;

// Fills the sorted parameter list and the list of distinct module names from which the menu is
// built. Without a view interface both stay empty.
void HB_View_MidiAssignMenu::collectLearnableParameters()
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    if (!bridge) return;
    for (int32_t i = 0; i < bridge->getNumParameters(); ++i)
    {
        const HB_parameter* p = bridge->getParamInfo(i, false);
        if (!p || !isLearnable(*p)) continue;
        // The parameter is stored before its module is looked up. One whose module is missing or
        // nameless therefore stays in this list but contributes no module name, and the menu is
        // built by module name.
        mLearnableParameters.push_back(p);
        ++mNumLearnable;
        const HB_ModuleInfo* module = bridge->getModuleInfo(p->moduleNumber);
        if (!module)
        {
            HB_STD::debugPrint("no module info???");
            continue;
        }
        if (module->longName[0] == 0)
            HB_STD::debugPrint("what?? no module name?");
        else if (std::find(mModuleNames.begin(), mModuleNames.end(), module->longName) == mModuleNames.end())
            mModuleNames.emplace_back(module->longName);
        // advice for whoever writes the product's parameter list, not for the musician
        if (!bridge->findFreeConnection(i) && !isMatrixSlotKey(module->key))
            HB_STD::debugTrace("WARNING: MIDI Learnable Parameter w/o UI Control: "
                               "hideParameterFromMIDILearn( \"%s\", \"%s\" );",
                               module->key, p->shortName);
    }
    // Sorted once here, so that each submenu, which picks its parameters from this list in order,
    // is sorted too. The comparison is by bytes: "Zoom" comes before "attack".
    std::sort(mLearnableParameters.begin(), mLearnableParameters.end(),
              [](const HB_parameter* a, const HB_parameter* b)
              { return std::strcmp(a->longName, b->longName) < 0; });
    // With a single module its name would tell the user nothing, so cells show the bare parameter
    // name and the menu lists the parameters at the top level.
    if (mModuleNames.size() == 1) mUnprefixedModuleNames.push_back(mModuleNames.front());
    std::sort(mModuleNames.begin(), mModuleNames.end(), midiModuleNameLess);
}

bool HB_View_MidiAssignMenu::isUnprefixed(const char* moduleLongName) const
{
    return std::find(mUnprefixedModuleNames.begin(), mUnprefixedModuleNames.end(), moduleLongName) !=
           mUnprefixedModuleNames.end();
}

// --- rows ---

MidiAssignMap* HB_View_MidiAssignMenu::getMap()
{
    HB_ViewMan* viewMan = getViewMan();
    HB_PreferencesView* preferences = viewMan ? viewMan->getPreferencesView() : nullptr;
    return preferences ? preferences->getMidiAssignMap() : nullptr;
}

int32_t HB_View_MidiAssignMenu::getNumRows()
{
    // Without a map the count is 0, which makes row 0 the add-row line.
    MidiAssignMap* map = getMap();
    return map ? map->getNumberOfMIDIassigns() : 0;
}

// Rows 0 to count - 1 are entries of the map and row count is the pending assignment. With 3
// assignments, row 3 is the pending one and row 4 gives null.
MidiAssign* HB_View_MidiAssignMenu::entryOfRow(int32_t row)
{
    const int32_t count = getNumRows();
    if (row == count) return &mPendingAssign;
    if (row < 0 || row > count) return nullptr;
    // Reached only when 0 <= row < count, so the count is above zero and getMap() cannot be null
    // here.
    return &getMap()->getAssigns()[row];
}

std::string HB_View_MidiAssignMenu::parameterText(const MidiAssign& entry)
{
    // The mode is tested first because a last-clicked entry still carries a parameter number,
    // which would otherwise be shown as if it were assigned.
    if (entry.mode == kAssignModeSelected) return "Last Clicked Control";
    if (entry.mode == kAssignModeFineSelected) return "Last Clicked Control Fine";
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    // a stored entry may name no parameter (or one this build lacks): it shows as the file writes it
    const HB_parameter* p =
        bridge && entry.parameter >= 0 ? bridge->getParamInfo(entry.parameter, false) : nullptr;
    if (!p) return "none";
    const HB_ModuleInfo* module = bridge->getModuleInfo(p->moduleNumber);
    if (!module || isUnprefixed(module->longName)) return p->longName;
    std::string text = std::string(module->longName) + ":" + p->longName;
    // Only the prefixed form is cut to 83 bytes; a bare parameter name is returned at full length.
    if (text.size() > kMaxCellText) text.resize(kMaxCellText);
    return text;
}

void HB_View_MidiAssignMenu::setShowAddRow(bool show)
{
    // Done on showing and on hiding. chooseParameter does not touch the mode of the pending
    // assignment, so a last-clicked mode left here would be sent along with the next parameter
    // chosen.
    if (isLastClickedMode(mPendingAssign.mode)) mPendingAssign.mode = kAssignModeNormal;
    HB_View_AbstractTableControl::setShowAddRow(show);
}

void HB_View_MidiAssignMenu::setVisible(bool on, uint32_t layerMask, bool withSiblings)
{
    HB_View_AbstractTableControl::setVisible(on, layerMask, withSiblings);
    hideOverlayPanes(mHiddenOverlays, on, getViewMan());
}

// --- edits sent to the engine ---

void HB_View_MidiAssignMenu::sendToPreferences(const char* subject, const std::string& text)
{
    // Without a view manager the message is dropped silently; the caller gets no sign of it.
    if (HB_ViewMan* viewMan = getViewMan())
        viewMan->sendInterComMessage("Preferences", subject, text.c_str());
}

// Announces the selected row as it now stands, so the entry must be changed before the call. The
// text is the absolute row, an arrow and the formatted entry, so row 3 starts with "3->".
void HB_View_MidiAssignMenu::sendAssignChanged()
{
    const int32_t row = selectedAbsoluteRow();
    // The add-row line is excluded here, since the receiver has no such row yet. A negative row
    // passes this test but entryOfRow turns it into null.
    const MidiAssign* entry = row < getNumRows() ? entryOfRow(row) : nullptr;
    HB_ViewMan* viewMan = getViewMan();
    if (!entry || !viewMan) return;
    sendToPreferences("SINGLE_MIDI_ASSIGN_CHANGED",
                      std::to_string(row) + "->" +
                          MidiAssignMap::formatAssign(*entry, viewMan->getViewInterface()));
}

bool HB_View_MidiAssignMenu::mouseDrag(const vecT<float>* p, uint32_t)
{
    if (!p)
    {
        HB_STD::debugPrint("Error, HB_View_AbstractTableControl::mouseDrag: why do i get a NULL pointer?!");
        return false;
    }
    // A drag only marks the row as edited, and mouseUp sends one message for the whole gesture.
    // The add-row line is not marked, as its values go out only when the assignment is added.
    if (dragRows(p) && selectedAbsoluteRow() != getNumRows()) mRowEdited = true;
    return false;
}

void HB_View_MidiAssignMenu::mouseUp(const vecT<float>* p, uint32_t modifiers)
{
    HB_View_AbstractTableControl::mouseUp(p, modifiers);
    if (mRowEdited && getSelectedRow() >= 0) sendAssignChanged();
    // Cleared even if nothing was sent, so that an edit from this gesture is not reported by a
    // later click.
    mRowEdited = false;
}

// --- menus ---

void HB_View_MidiAssignMenu::fillParameterMenu()
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    if (!bridge) return;
    // For the add-row line the entry is the pending assignment; for an invalid selection it is
    // null and the menu is still filled, with nothing ticked.
    const int32_t row = selectedAbsoluteRow(), count = getNumRows();
    const MidiAssign* entry = entryOfRow(row);
    const int32_t mode = entry ? int32_t(entry->mode) : int32_t(kAssignModeNormal);
    for (const std::string& name : mModuleNames)
    {
        const HB_ModuleInfo* module = bridge->findModuleByName(name.c_str());
        if (!module) continue;
        std::vector<const HB_parameter*> parameters;
        for (const HB_parameter* p : mLearnableParameters)
            if (p->moduleNumber == module->moduleID) parameters.push_back(p);
        // Checked before the submenu is created, so a module without learnable parameters leaves
        // no empty submenu.
        if (parameters.empty()) continue;
        // Menu 0 is the top level, used directly for an unprefixed module.
        const int32_t menu =
            isUnprefixed(name.c_str()) ? 0 : viewMan->addNativeSubMenu(0, module->longName, nullptr, false);
        for (const HB_parameter* p : parameters)
        {
            // Nothing is ticked on the add-row line, where the parameter number is only a starting
            // value, nor in a last-clicked mode, where the number has no meaning.
            const bool ticked =
                entry && !isLastClickedMode(mode) && row != count && p->paramNumber == entry->parameter;
            // The id packs the number above the kind: parameter 12 gives 12 * 65536 + 6 = 786438.
            // handleMenuPerformed reads only the kind from it and takes the parameter from the
            // data pointer, so that pointer must stay valid while the menu is open.
            viewMan->addNativeMenuItem(menu, (p->paramNumber << 16) | kItemParameter, p->longName, nullptr,
                                       ticked ? kMidiTickedItem : kMidiPlainItem,
                                       const_cast<HB_parameter*>(p));
        }
    }
    // The data is the mode's name, not its number, because chooseValue finds the mode by comparing
    // names. The id is 5 * 65536 + 5 = 327685.
    viewMan->addNativeMenuItem(0, (kValueLastClicked << 16) | kItemValue, "Last Clicked Control", nullptr,
                               mode == kAssignModeSelected ? kMidiTickedItem : kMidiPlainItem,
                               const_cast<char*>(kMidiAssignModeNames[kAssignModeSelected]));
    viewMan->addNativeMenuItem(0, (kValueLastClickedFine << 16) | kItemValue, "Last Clicked Control Fine",
                               nullptr, mode == kAssignModeFineSelected ? kMidiTickedItem : kMidiPlainItem,
                               const_cast<char*>(kMidiAssignModeNames[kAssignModeFineSelected]));
}

int HB_View_MidiAssignMenu::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                                const HB_NativeMenuEntry* item)
{
    // A menu closed without a choice counts as handled and changes nothing.
    if (!chosen) return 1;
    // A missing item gets kind -1, which matches neither kind below and so falls through to the
    // base class.
    const int32_t kind = item ? item->id & 0xFFFF : -1;
    if (kind == kItemParameter && (source == 0 || source == kEditMenuSource))
    {
        if (item->data) chooseParameter(static_cast<const HB_parameter*>(item->data));
        return 1;
    }
    if (kind == kItemValue && source == 0)
    {
        // The shift recovers the number packed above the kind: 327685 >> 16 is 5,
        // kValueLastClicked.
        chooseValue(item->id >> 16, static_cast<const char*>(item->data));
        return 1;
    }
    return HB_View_AbstractTableControl::handleMenuPerformed(point, source, chosen, item);
}

// On the add-row line a choice of parameter completes the assignment and sends it. On an existing
// row it replaces the parameter and reports the row.
void HB_View_MidiAssignMenu::chooseParameter(const HB_parameter* parameter)
{
    const int32_t row = selectedAbsoluteRow();
    if (row == getNumRows())
    {
        mPendingAssign.parameter = parameter->paramNumber;
        sendToPreferences("ADD_MIDI_ASSIGN",
                          MidiAssignMap::formatAssign(mPendingAssign, getViewMan()->getViewInterface()));
        hideAddRowLine();
    }
    else if (MidiAssign* entry = entryOfRow(row))
    {
        // Without this the row would go on showing "Last Clicked Control" whatever parameter it
        // holds.
        if (isLastClickedMode(entry->mode)) entry->mode = kAssignModeNormal;
        entry->parameter = parameter->paramNumber;
        sendAssignChanged();
    }
    invalidate();
}

// Applies a mode or type picked by name. The number selects the name table and the range searched;
// a name not found in that range leaves the entry untouched.
void HB_View_MidiAssignMenu::chooseValue(int32_t number, const char* name)
{
    if (!name) return;
    const HB_Name32* names = number == kValueType ? kMidiControllerKindNames : kMidiAssignModeNames;
    int32_t first = mFirstMode, last = mLastMode;
    if (number == kValueType)
    {
        first = mFirstType;
        last = mLastType;
    }
    else if (number == kValueLastClicked || number == kValueLastClickedFine)
    {
        // The last-clicked items are looked up from 0 to kAssignModePage, independent of the range
        // that applies to ordinary modes.
        first = 0;
        last = kAssignModePage;
    }
    else if (number != kValueMode)
        return;
    // The loop condition includes match < 0, so the search ends at the first equal name.
    int32_t match = -1;
    for (int32_t i = first; i <= last && match < 0; ++i)
        if (std::strcmp(names[i], name) == 0) match = i;
    if (match < 0) return;
    const int32_t row = selectedAbsoluteRow();
    const bool addLine = row == getNumRows();
    MidiAssign* entry = entryOfRow(row);
    if (!entry) return;
    const bool lastClicked = number == kValueLastClicked || number == kValueLastClickedFine;
    if (number == kValueType)
        entry->type = static_cast<uint8_t>(match);
    else
        entry->mode = static_cast<uint8_t>(match);
    // A last-clicked mode needs no parameter, so on the add-row line it completes the assignment
    // at once. Any other mode or type chosen there only updates the pending assignment, which
    // waits for chooseParameter.
    if (addLine && lastClicked)
    {
        mPendingAssign.parameter = 0;
        sendToPreferences("ADD_MIDI_ASSIGN",
                          MidiAssignMap::formatAssign(mPendingAssign, getViewMan()->getViewInterface()));
        // Reset only after the text has been formatted, as the message must carry the last-clicked
        // mode while the next new assignment must not.
        mPendingAssign.mode = kAssignModeNormal;
        hideAddRowLine();
    }
    else if (!addLine)
        sendAssignChanged();
    invalidate();
}

// --- the map's file ---

void HB_View_MidiAssignMenu::reloadFromFile(int32_t changeCount)
{
    // The count is recorded even if there is no view manager to do the reload, so the same count
    // does not trigger another attempt.
    if (HB_ViewMan* viewMan = getViewMan()) viewMan->reloadMidiAssignFile();
    invalidate();
    mLastChangeCount = changeCount;
}

void HB_View_MidiAssignMenu::timer()
{
    // timerWakes sets the counter to 24, so the first tick after waking reaches 25 and checks the
    // file at once instead of waiting a full period.
    if (++mTimerTicks >= kPollTicks)
    {
        mTimerTicks = 0;
        if (isVisible(false))
        {
            // This catches changes for which no message arrived. After a reload begun by
            // receiveCom the counts are equal and nothing is read.
            const auto count = static_cast<int32_t>(MidiAssignMap::getChangeCount());
            if (count != mLastChangeCount)
                reloadFromFile(static_cast<int32_t>(MidiAssignMap::getChangeCount()));
        }
    }
    // Detects that the pane has closed since it was last seen open. The table is repainted once
    // and the flag cleared; otherwise every later tick would repaint again.
    HB_ViewControl* pane = getDeleteAllPane();
    if (wasDeleteAllPaneVisible() && (!pane || !pane->isVisible(true)))
    {
        HB_STD::debugPrint(
            "HB_View_MidiAssignMenu::timer resetting button state because client pane is null / not visible");
        invalidate();
        clearDeleteAllPaneWasVisible();
    }
}

void HB_View_MidiAssignMenu::receiveCom(const char* subject, const char* text)
{
    HB_STD::debugPrint("HB_View_MidiAssignMenu::receiveCom: %s %s", subject ? subject : "", text ? text : "");
    if (!subject || std::strcmp(subject, "MIDI_ASSIGN_MAP_CHANGED") != 0) return;
    // The text must begin with a number, such as "17". Null or unreadable text is logged and
    // leaves both the map and the stored count as they are.
    int count = -1;
    if (!text || std::sscanf(text, "%d", &count) != 1)
    {
        HB_STD::debugPrint("format error.. will not do anything");
        return;
    }
    // Any difference counts, not just a higher number, so a count that starts again from a low
    // value still causes a reload.
    if (count != mLastChangeCount) reloadFromFile(count);
}

// --- toolbar and button action ---

void HB_View_MidiAssignMenu::deleteAllMidiAssigns()
{
    // Deletes nothing itself: it only opens the attached pane, and only if there are rows and the
    // pane is not already showing.
    HB_ViewControl* pane = getDeleteAllPane();
    if (pane && !pane->isVisible(true) && getNumRows() > 0)
    {
        pane->setVisible(true);
        pane->invalidate();
    }
    else
        HB_STD::debugPrint("HB_View_MidiAssignMenu::deleteAllMidiAssigns -> no pane attached!");
    invalidate();
}

// Writes the controllers currently held by the listed parameters to the audio preferences as
// defaults, each by its name rather than its number.
void HB_View_MidiAssignMenu::saveCurrentControlAB_asDefault()
{
    HB_STD::debugPrint("HB_View_MidiAssignMenu::saveCurrentControlAB_asDefault()");
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    if (!bridge) return;
    struct Source
    {
        const char* parameter;
        const char* preference;
        // The text also marks the parameter as required: if it is not found, the whole save is
        // abandoned.
        const char* missing; // null: skipped silently
    };
    const Source sources[] = {
        {"CtrlA", "Control A Default",
         "HB_View_MidiAssignMenu_Control_AB_MakeDefaultAction::executeAction, !controlA"},
        {"CtrlB", "Control B Default",
         "HB_View_MidiAssignMenu_Control_AB_MakeDefaultAction::executeAction, !controlB"},
        {"CtrlC", "Control C Default", nullptr},
        {"CtrlD", "Control D Default", nullptr},
        {"MPE_CC", "MPE Timbre Default", nullptr},
    };
    // All lookups finish before the first preference is written, so a missing required parameter
    // cannot leave the defaults half updated.
    const HB_parameter* found[std::size(sources)] = {};
    for (size_t i = 0; i < std::size(sources); ++i)
    {
        found[i] = bridge->findParameter("VAzad", sources[i].parameter);
        if (!found[i] && sources[i].missing)
        {
            HB_STD::debugPrint("%s", sources[i].missing);
            return;
        }
    }
    const auto names = buildControllerNameList();
    for (size_t i = 0; i < std::size(sources); ++i)
    {
        if (!found[i]) continue;
        // The value serves as an index into the name list and is cut to a whole number: 74.6 picks
        // entry 74. The range test is written as a negation so that NaN, which fails every
        // comparison, is rejected too.
        const float value = bridge->getParameterValueBits(found[i]->paramNumber);
        // the value is the patch's: an index outside the name list is no controller
        if (!(value >= 0.f && value < static_cast<float>(names.size())))
        {
            HB_STD::debugPrint("saveCurrentControlAB_asDefault: %s holds no controller (%f)",
                               sources[i].parameter, static_cast<double>(value));
            // Only this source is skipped; the remaining ones are still saved.
            continue;
        }
        viewMan->setPreference("AudioPrefs", sources[i].preference, names[static_cast<size_t>(value)].data(),
                               0, 3, true);
    }
}
