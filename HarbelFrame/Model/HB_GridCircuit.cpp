/*
 * Runs modules placed in a grid of 16 rows by 4 columns: the cells are processed in reading order,
 * and a cell's column selects its bus channels. Edits change mCurrent and end in applyGrid, which
 * checks it against mHome, the table of added modules, and rewrites records, run list and write
 * masks while the structure gate keeps audio lanes out. The lanes walk the list collected from
 * that run list, voice by voice in runGrid or cell by cell over several voices in runGroup. They
 * work on copies of the records, because the stored ones are shared between voices.
 */
#include "Model/HB_GridCircuit.h"

#include "Core/Log/HB_STD_Log.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Model/HB_CircuitFade.h"
#include "Model/HB_ModuleInfo.h"
#include "Model/HB_SimpleAudioObject.h"
#include "Patch/HB_ParaMan.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>

namespace
{

// A name in a loaded structure may fill all 8 bytes. writeName itself uses at most 7 and leaves a
// zero behind them.
constexpr int kCellNameSize = 8;
constexpr uint32_t kModuleFlagCellType4 = 0x4000000;
constexpr uint32_t kModuleFlagNoCellType8 = 0x8000000;
constexpr uint32_t kModuleFlagSeveralInputs = 0x40;
constexpr uint32_t kCircuitDataFlag = 0x20; // bit 5 of switches, carried from module to module

// In the order of the parameter's values 0 and 1. getOptionNames hands out a pointer to this
// array, so it has to outlive the call.
const HB_Name32 kBypassNames[] = {"Off", "Bypass"};
constexpr int32_t kNumBypassNames = 2;

// The lower limit is fixed at 0, and a revision of 0 keeps the one the constructor has set.
HB_parameter makeDescription(const char* shortName, const char* longName, uint32_t type, float maximum,
                             float defaultValue, uint32_t flags, int32_t revision)
{
    HB_parameter description(shortName, longName, type, kUnitGeneric, 0.f, maximum, defaultValue);
    description.flags = flags;
    if (revision != 0) description.revision = revision;
    return description;
}

// The position in the table is the parameter's number, so the order has to agree with the kParam
// constants that getParameterPointer uses. j is not checked and must be below kNumOwnParameters.
const HB_parameter& ownDescription(int32_t j)
{
    static const HB_parameter table[HB_GridCircuit::kNumOwnParameters] = {
        makeDescription("Grid", "Grid Structure", 0x504, 780.f, 1.f, 0x80000C0, 0),
        makeDescription("GByp", "Bypass", k_int, 1.f, 0.f, 0x1008000, 0),
        makeDescription("GStore", "Group Store", k_complex, 4096.f, 1.f, 0x8000080, 15940),
        makeDescription("DefGrid", "Default Grid Structure", 0x504, 780.f, 1.f, 0x8000400, 0),
        makeDescription("C-Ord", "Custom Order Store", k_complex, 512.f, 1.f, 0x20000000, 0),
        makeDescription("M-Ord", "Modulator Order Store", k_complex, 256.f, 1.f, 0x20000000, 0),
    };
    return table[j];
}

// The cell's name as a terminated text; a record may hold 8 characters without a terminator.
std::string cellName(const GridCell& cell)
{
    return std::string(cell.name, strnlen(cell.name, kCellNameSize));
}

// The name alone decides. Flags left in a cell without a name do not make it count as occupied.
bool isEmpty(const GridCell& cell)
{
    return cell.name[0] == 0;
}

// Two empty cells compare as equal, so callers rule out empty ones first.
bool sameName(const GridCell& a, const GridCell& b)
{
    return std::strncmp(a.name, b.name, kCellNameSize) == 0;
}

// The flags go with the name, so a module put here later does not inherit them.
void emptyCell(GridCell& cell)
{
    std::memset(&cell, 0, sizeof(cell));
}

// Keeps the first 7 characters, so Oscillator is stored as Oscilla, and leaves the flags alone.
// key must not point into the same cell, because the name is zeroed before it is copied.
void writeName(GridCell& cell, const char* key)
{
    std::memset(cell.name, 0, sizeof(cell.name));
    std::memcpy(cell.name, key, strnlen(key, kCellNameSize - 1));
}

// 0x11223344 becomes 0x44332211. A second call gives the first value back, so a value must be
// converted exactly once.
uint32_t swapBytes(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

// The column of a one-hot group of four bits starting at first, or -1 for any other pattern.
int32_t oneHotColumn(uint32_t flags, uint32_t first)
{
    // With first 0x100 the group is 0xF00: 0x400 gives column 2, while an empty group and a double
    // one such as 0x600 both give -1.
    for (int32_t c = 0; c < 4; ++c)
        if ((flags & (first * 0xF)) == first << c) return c;
    return -1;
}

// The key, or one of the aliases that follow it when the record has them.
bool infoMatches(const HB_ModuleInfo& info, const std::string& name)
{
    // Aliases stand behind the key in the same array, each in a slot of the key's length plus one.
    // A key of 4 characters puts them at 5, 10, 15 and so on. A zero at the start of a slot ends
    // the search, as does a slot that would pass the end of the array.
    const size_t keyLength = strnlen(info.key, sizeof(info.key));
    // The lengths are compared first, otherwise a key Flt would also accept the name Flt1.
    if (keyLength == name.size() && std::strncmp(info.key, name.c_str(), keyLength) == 0) return true;
    if (!info.hasAliases || keyLength == 0) return false;
    for (size_t slot = keyLength + 1; slot + keyLength < sizeof(info.key) && info.key[slot] != 0;
         slot += keyLength + 1)
    {
        const size_t length = strnlen(info.key + slot, sizeof(info.key) - slot);
        if (length == name.size() && std::strncmp(info.key + slot, name.c_str(), length) == 0) return true;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and adding

bool HB_GridCircuit::holds(const HB_AudioObject& module)
{
    // Looks at the direct parent alone: a module inside an ordinary circuit that itself sits in a
    // grid gives false.
    return dynamic_cast<const HB_GridCircuit*>(module.getParent()) != nullptr;
}

// The base gets the channels of four columns whatever columns says, as the cell table is four
// wide: 2 channels per cell make 8.
HB_GridCircuit::HB_GridCircuit(HB_AudioMan* owner, const char* name, int32_t channelsPerCell,
                               int32_t channelBase, int32_t columns, int32_t rows)
    : HB_CircuitObject(owner, name, 4 * channelsPerCell, channelBase), mColumns(columns), mRows(rows),
      mChannelsPerCell(channelsPerCell)
{
    setModuleProperties(kAOFlagCircuit, getNumParameters() + kNumOwnParameters, 4 * channelsPerCell, 0, 0);
    mCurrent.tag = GridStructure::kTag;
    mCurrent.GridChannels = columns;
    mCurrent.GridRows = rows;
    mHome.GridChannels = columns;
    mHome.GridRows = rows;
    std::fill(std::begin(mCellWrites), std::end(mCellWrites), ~uint64_t{0}); // any channel until setup
    for (int32_t k = 0; k < GridStructure::kNumCells; ++k)
    {
        // The custom order starts out backwards from the last cell: k = 0 is row 15, column 3, and
        // k = 5 is row 14, column 2. The modulator order starts as the plain sequence.
        mCustomOrder[k][0] = 15 - k / 4;
        mCustomOrder[k][1] = 3 - k % 4;
        mModulatorOrder[k] = k;
    }
}

HB_GridCircuit::~HB_GridCircuit() = default;

// The number of records so far picks the cell, so k = 6 lands in row 1, column 2. The module is
// entered in mHome, which keeps its lasting traits, and in mCurrent, which is the layout in use. A
// module that needs too many channels or finds the grid full is logged and not added; the caller
// gets no other sign.
void HB_GridCircuit::add(HB_Tree* child)
{
    HB_AudioObject* module = asModule(child);
    if (!module) return;
    const int32_t k = getRecordCount();
    if (module->getNumChannels() > getChannels())
    {
        HB_STD::debugPrint("CIRCUIT ERROR: AudioObject %s needs more Channels than available!\n",
                           module->getName());
        return;
    }
    if (k >= GridStructure::kNumCells)
    {
        HB_STD::debugPrint("CIRCUIT ERROR: AudioObject %s does not fit, the grid is full!\n",
                           module->getName());
        return;
    }
    const int32_t row = k / 4;
    const int32_t column = k % 4;
    writeName(mCurrent.at(row, column), module->getStoredKey());
    writeName(mHome.at(row, column), module->getStoredKey());

    const uint32_t type = module->getClassFlags();
    uint32_t flags = mFixedCells ? kCellFixed : 0;
    if (type & kModuleFlagCellType4) flags |= kCellTypeFlag4;
    if (type & kModuleFlagSeveralInputs)
    {
        const int32_t inputs = module->getNumInputs();
        flags |= inputs == 4 ? kCellFourInputs : (inputs == 2 ? 0x204000 : 0x6000);
    }
    if (module->getNumOutputs() == 4) flags |= kCellFourOutputs;
    if ((type & kModuleFlagNoCellType8) == 0) flags |= kCellNoType8;
    // At first each module reads from the column it stands in.
    flags |= kCellInputColumn0 << column;
    mHome.at(row, column).flags = flags | 0x1002;
    mCurrent.at(row, column).flags = flags | (k == 0 ? 0x1001 : 0x1002);

    // A grid switches its modules through its cells, never through Active switches; the flag is
    // the base's, reached through this class as the language allows for protected members.
    uint32_t HB_Object::*classFlags = &HB_GridCircuit::mClassFlags;
    // Cleared before the base adds the module, so the base does not meet it with the flag set.
    module->*classFlags &= ~kAOFlagActiveSwitch;
    HB_CircuitObject::add(module);
    // Each module brings one state parameter. This count limits what getParamInfo answers, so it
    // has to grow together with the total raised below.
    ++mOwnParameterCount;
    raiseParameterCount(1);
}

// ---------------------------------------------------------------------------------------------
// Memory and parameters

int32_t HB_GridCircuit::getVoiceDataSize()
{
    return HB_CircuitObject::getVoiceDataSize() + 4;
}

// The grid's 8 bytes lie behind the base's part of the block, and bypassValue points at the first
// of them. Both have to agree on that offset.
int32_t HB_GridCircuit::getDataSize()
{
    return HB_CircuitObject::getDataSize() + 8;
}

// Null until the block exists, which the readers here take as not bypassed. The offset uses the
// base's getDataSize by its full name: the grid's own version would point 8 bytes further, past
// the value.
int32_t* HB_GridCircuit::bypassValue()
{
    auto* block = static_cast<uint8_t*>(getDataBlock());
    return block ? reinterpret_cast<int32_t*>(block + HB_CircuitObject::getDataSize()) : nullptr;
}

// The layout that add built becomes the default, which setComplexParameterDefault brings back
// later. Clearing mStructureApplied keeps activate from preparing modules until applyGrid has run.
// The write masks come last because they are read from the records.
void HB_GridCircuit::setup(globalData* g)
{
    HB_CircuitObject::setup(g);
    mDefault = mCurrent;
    mStructureApplied = false;
    noteCellWrites();
}

// What was placed before the memory existed or by a real-time thread is mapped now. Before the
// first structure the run list holds every record: nothing is placed yet.
void HB_GridCircuit::activate()
{
    DataHeader* header = getDataHeader();
    if (!mStructureApplied || !header || !header->records) return;
    for (int32_t i = 0; i < header->runCount; ++i)
        if (HB_AudioObject* module = header->records[header->runList[i]].module) module->prepareToRun();
}

// Goes over the whole record table, not the run list, so a module that was prepared and has since
// left the grid is reached too.
void HB_GridCircuit::finishPreparations()
{
    DataHeader* header = getDataHeader();
    if (!header || !header->records) return;
    for (int32_t i = 0; i < header->recordCount; ++i)
        if (HB_AudioObject* module = header->records[i].module) module->finishPreparation();
}

// The indexes run through the base's parameters, then the grid's own, then one state for each
// module. Null is returned from mOwnParameterCount on.
const HB_parameter* HB_GridCircuit::getParamInfo(int32_t index)
{
    const int32_t b = circuitParameterCount();
    if (index < b) return HB_CircuitObject::getParamInfo(index);
    const int32_t j = index - b;
    if (j < kNumOwnParameters) return &ownDescription(j);
    if (j >= mOwnParameterCount) return nullptr;
    // Sized for all records at once, so pointers handed out earlier stay valid as long as the
    // number of records does not change. Growing one entry at a time could move the array under
    // them.
    mStateDescriptions.resize(static_cast<size_t>(std::max(getRecordCount(), j - kNumOwnParameters + 1)),
                              HB_parameter("M", "Module", kUnitGeneric));
    // The names count from 1: the first state, at j = 6, becomes M1 and Module 1 State.
    const int32_t n = j - 5;
    const std::string shortName = "M" + std::to_string(n);
    const std::string longName = "Module " + std::to_string(n) + " State";
    HB_parameter& entry = mStateDescriptions[static_cast<size_t>(j - kNumOwnParameters)];
    entry = HB_parameter(shortName.c_str(), longName.c_str(), k_meter, kUnitGeneric, 0.f, 1.f, 0.f);
    entry.flags = 0;
    entry.revision = 8550;
    return &entry;
}

// The pointers lead straight into the grid's members. Writing a structure through one changes
// mCurrent but nothing that runs; that takes the parameterChanged call for the grid parameter.
// Null comes back past the last module state, and for the bypass before the data block exists.
void* HB_GridCircuit::getParameterPointer(int32_t index)
{
    const int32_t b = circuitParameterCount();
    if (index < b) return HB_CircuitObject::getParameterPointer(index);
    const int32_t j = index - b;
    switch (j)
    {
    case kParamGrid:
        return &mCurrent;
    case kParamBypass:
        return bypassValue();
    case kParamGroupStore:
        return mGroupStore;
    case kParamDefaultGrid:
        return &mDefault;
    case kParamCustomOrder:
        return mCustomOrder;
    case kParamModulatorOrder:
        return mModulatorOrder;
    default:
        break;
    }
    const int32_t state = j - kNumOwnParameters;
    return state < getRecordCount() ? &mModuleStates[state] : nullptr;
}

int32_t HB_GridCircuit::getOptionNames(int32_t index, const HB_Name32** names)
{
    const int32_t b = circuitParameterCount();
    if (index < b) return HB_CircuitObject::getOptionNames(index, names);
    if (index - b == kParamBypass)
    {
        if (names) *names = kBypassNames;
        return kNumBypassNames;
    }
    // The caller's pointer is cleared as well, so a count of 0 does not leave an older array in
    // it.
    if (names) *names = nullptr;
    return 0;
}

// Among the grid's own parameters only the structure needs work after a change. Without it the
// records would go on with the former layout.
void HB_GridCircuit::parameterChanged(int32_t* index, float* value, float* secondValue)
{
    if (!index) return;
    const int32_t b = circuitParameterCount();
    if (*index < b)
        HB_CircuitObject::parameterChanged(index, value, secondValue);
    else if (*index == b + kParamGrid)
        applyGrid();
}

// True means that the default was put in place here. False covers parameters this function does
// not handle, the base's included.
bool HB_GridCircuit::setComplexParameterDefault(int32_t index)
{
    const int32_t j = index - circuitParameterCount();
    if (j == kParamGrid)
    {
        mCurrent = mDefault;
        // The reset leaves the upper-left cell switched off even if the default has it on.
        mCurrent.at(0, 0).flags &= ~kCellActive;
        applyGrid();
        return true;
    }
    if (j == kParamGroupStore)
    {
        std::memset(mGroupStore, 0, sizeof(mGroupStore));
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Applying the structure

int32_t HB_GridCircuit::findRecordByKey(const char* name)
{
    // Gives the first record whose key agrees with name over 8 characters, or -1. Two modules with
    // the same key cannot be told apart here, the first one is found.
    DataHeader* header = getDataHeader();
    if (!header || !header->records) return -1;
    for (int32_t i = 0; i < header->recordCount; ++i)
    {
        HB_AudioObject* module = header->records[i].module;
        if (module && std::strncmp(module->getStoredKey(), name, kCellNameSize) == 0) return i;
    }
    return -1;
}

// A structure may carry long names or aliases. Each is replaced by the key of its module info, the
// form findRecordByKey compares. An unknown name is logged and left, and applyGrid empties its
// cell later if it matches no module.
void HB_GridCircuit::setShortNamesToCurrent()
{
    HB_AudioMan* owner = getOwner();
    for (GridCell& cell : mCurrent.cells)
    {
        if (isEmpty(cell)) continue;
        const std::string name = cellName(cell);
        const HB_ModuleInfo* info =
            owner ? owner->findModuleInfo(name.c_str(), static_cast<int32_t>(name.size())) : nullptr;
        if (info)
            writeName(cell, info->key);
        else
            HB_STD::debugPrint("ALERT! HB_GridCircuit::setShortNamesToCurrent() can not find %s",
                               name.c_str());
    }
}

// A cell whose name ends in 1 looks for the same name ending in 2: Osc1 wants an Osc2 in some
// cell, switched on or not. Only the first of the pair is marked, a lone Osc2 is not. The function
// sets the flag and does not clear it.
void HB_GridCircuit::markUnpairedCells()
{
    for (GridCell& cell : mCurrent.cells)
    {
        if (isEmpty(cell)) continue;
        std::string name = cellName(cell);
        if (name.back() != '1') continue;
        name.back() = '2';
        const bool paired = std::any_of(std::begin(mCurrent.cells), std::end(mCurrent.cells),
                                        [&](const GridCell& other) { return cellName(other) == name; });
        if (!paired) cell.flags |= kCellUnpaired;
    }
}

// Prepares the modules that are about to be switched on while the lanes may still walk, so this
// work does not lengthen the time the gate is closed. mCurrent is still as it was written, perhaps
// with long names and swapped bytes, so both are allowed for without changing it.
void HB_GridCircuit::prepareActiveCells()
{
    const GridStructure& a = mCurrent;
    if (a.tag != GridStructure::kTag && a.tag != GridStructure::kSwappedTag) return;
    DataHeader* header = getDataHeader();
    if (!header || !header->records) return;
    HB_AudioMan* owner = getOwner();
    for (const GridCell& cell : a.cells)
    {
        // Converted for reading only. applyGrid swaps the stored flags itself, and doing it here
        // too would turn them back.
        const uint32_t flags = a.tag == GridStructure::kTag ? cell.flags : swapBytes(cell.flags);
        if (isEmpty(cell) || (flags & kCellActive) == 0) continue;
        int32_t index = findRecordByKey(cell.name);
        if (index < 0 && owner)
        {
            const std::string name = cellName(cell); // a long name, as setShortNamesToCurrent reads it
            if (const HB_ModuleInfo* info =
                    owner->findModuleInfo(name.c_str(), static_cast<int32_t>(name.size())))
                index = findRecordByKey(info->key);
        }
        if (index >= 0 && header->records[index].module) header->records[index].module->prepareToRun();
    }
}

// Makes mCurrent take effect and writes a tidied layout back into it. The order matters: byte
// order, short names, duplicates, placing the cells, bringing back modules the structure did not
// name, then moving cells in from outside the layout.
void HB_GridCircuit::applyGrid()
{
    prepareActiveCells();
    // Held to the end of the function, over the early returns too. While it lives, a lane's walk
    // finds walking() false and leaves the modules out.
    const HB_StructureGate::Edit edit(mStructureGate);
    GridStructure& a = mCurrent;
    constexpr int32_t kColumns = GridStructure::kMaxColumns;
    if (a.tag == GridStructure::kSwappedTag)
    {
        // The tag changes together with the data, so applying the same structure again does not
        // swap it a second time.
        a.tag = GridStructure::kTag;
        a.GridChannels = static_cast<int32_t>(swapBytes(static_cast<uint32_t>(a.GridChannels)));
        a.GridRows = static_cast<int32_t>(swapBytes(static_cast<uint32_t>(a.GridRows)));
        for (GridCell& cell : a.cells)
            cell.flags = swapBytes(cell.flags);
    }
    else if (a.tag != GridStructure::kTag)
    {
        // not a grid structure: nothing runs until a valid one is applied
        HB_STD::debugPrint("wtf myStructure.tag %X!\n", a.tag);
        setRunCount(0);
        return;
    }
    // Has to come before the search for duplicates: a long name and a short one may mean the same
    // module and differ as text.
    setShortNamesToCurrent();

    // one cell per name: the upper-left-most survives
    for (int32_t x = 0; x < GridStructure::kNumCells; ++x)
    {
        GridCell& cell = a.cells[x];
        if (isEmpty(cell)) continue;
        for (int32_t y = x + 1; y < GridStructure::kNumCells; ++y)
        {
            GridCell& later = a.cells[y];
            if (!sameName(cell, later)) continue;
            // Cells are numbered by row, four to a row. For x = 1, y = 6 is row 1, column 2, not
            // further left, so cell 6 goes. y = 4 is in column 0, further left, so cell 1 goes
            // instead.
            if (y / kColumns == x / kColumns || y % kColumns >= x % kColumns)
                emptyCell(later);
            else
            {
                // With x emptied there is nothing left to compare. The later cell gets its own
                // turn as x.
                emptyCell(cell);
                break;
            }
        }
    }

    // Empties the run list first, so that the return for an oversized structure leaves a grid that
    // runs nothing.
    setRunCount(0);
    if (a.GridRows > GridStructure::kMaxRows) HB_STD::debugPrint("wtf myStructure.GridRows > 16!\n");
    if (a.GridChannels > GridStructure::kMaxColumns)
        HB_STD::debugPrint("wtf myStructure.GridChannels > 4!\n");
    if (a.GridRows > GridStructure::kMaxRows || a.GridChannels > GridStructure::kMaxColumns) return;

    DataHeader* header = getDataHeader();
    const int32_t base = getChannelBase();
    const int32_t p = mChannelsPerCell;
    // With a channel base of 2 and 2 channels per cell, column 3 starts at channel 8.
    auto offset = [&](int32_t column) { return static_cast<uint8_t>(base + p * column); };
    int32_t runCount = 0;
    for (int32_t i = 0; i < GridStructure::kNumCells; ++i)
    {
        GridCell& cell = a.cells[i];
        if (isEmpty(cell)) continue;
        const int32_t column = i % kColumns;
        GridCell* home = std::find_if(std::begin(mHome.cells), std::end(mHome.cells),
                                      [&](const GridCell& h) { return !isEmpty(h) && sameName(h, cell); });
        // A cell counts only if its name is in mHome and a record answers to it as well. Either
        // one missing empties the cell.
        const int32_t index = home == std::end(mHome.cells) ? -1 : findRecordByKey(cell.name);
        if (index < 0 || !header || !header->records)
        {
            emptyCell(cell); // not a module of this grid
            continue;
        }
        // In mHome this flag is a mark for the current pass: it says that the structure named the
        // module. The loop over mHome below reads it and clears it again.
        home->flags |= kCellActive; // placed
        circuitModule& record = header->records[index];
        if (cell.flags & kCellActive)
        {
            // Done on the change from off to on, so a module that keeps running is not activated
            // anew by an edit elsewhere in the grid. The bit is set after the module has been
            // prepared and activated.
            if ((record.switches & circuitModule::kProcessBit) == 0)
            {
                record.module->prepareToRun(); // prepared above unless the name was resolved otherwise
                record.module->activate();
                record.switches |= circuitModule::kProcessBit;
            }
            // The list fills in cell order, so the rows run from the top and the cells of a row
            // from left to right. A cell can use what the cells before it wrote.
            if (runCount < header->recordCount) header->runList[runCount++] = index;
            record.inputOffset = offset(column);
            record.outputOffset = offset(column);
        }
        else
            record.switches &= ~circuitModule::kProcessBit;

        if (home->flags & kCellFixed)
        {
            // On a fixed cell the cleared mark does not outlast this pass, and it takes the active
            // flag with it.
            if (cell.flags & kCellCleared) cell.flags &= ~(kCellActive | kCellCleared);
            cell.flags |= kCellFixed;
            cell.flags &= ~kCellCleared;
        }

        int32_t input = oneHotColumn(cell.flags, kCellInputColumn0);
        // Anything but exactly one input column falls back to column 0. The flags are corrected
        // too, so that mCurrent shows what is really used.
        if (input < 0)
        {
            cell.flags = (cell.flags & ~kCellInputMask) | kCellInputColumn0;
            input = 0;
        }
        // Replaces the input set above, and does so for cells that are switched off as well. If
        // the grid is narrower than the column asked for, the module reads its output channels:
        // with 2 columns, input column 3 does that.
        record.inputOffset = input > mColumns - 1 ? record.outputOffset : offset(input);

        // These traits come from mHome, so a structure that lacks the flags cannot take a module's
        // side chain away.
        if (home->flags & (kCellSideChain | kCellTwoInputs))
        {
            cell.flags |= home->flags & (kCellSideChain | kCellTwoInputs);
            int32_t side = oneHotColumn(cell.flags, kCellSideColumn0);
            if (side < 0)
            {
                cell.flags = (cell.flags & ~kCellSideMask) | kCellSideColumn0;
                side = 0;
            }
            record.module->setSideChainBuffer(base + p * side);
        }
        // a meter the render reads
        std::atomic_ref<float>(mModuleStates[index])
            .store((record.switches & circuitModule::kProcessBit) ? 1.f : 0.f, std::memory_order_relaxed);
    }
    setRunCount(runCount);
    // The masks follow from the output offsets, so they are rebuilt once all cells are placed and
    // before the gate opens again.
    noteCellWrites();
    mStructureApplied = header != nullptr;

    // Whatever size the structure claimed, the layout returns to the size the grid was built with.
    // The placing below works with that size.
    a.GridChannels = mHome.GridChannels;
    a.GridRows = mHome.GridRows;
    const int32_t rows = std::clamp(mHome.GridRows, 0, GridStructure::kMaxRows);
    const int32_t columns = std::clamp(mHome.GridChannels, 0, GridStructure::kMaxColumns);
    auto inside = [&](int32_t i) { return i / kColumns < rows && i % kColumns < columns; };
    // With true it finds a free cell inside the layout, with false any free one of the 64. Null if
    // there is none.
    auto firstEmpty = [&](bool layoutOnly) -> GridCell*
    {
        for (int32_t i = 0; i < GridStructure::kNumCells; ++i)
            if (isEmpty(a.cells[i]) && (!layoutOnly || inside(i))) return &a.cells[i];
        return nullptr;
    };

    for (GridCell& home : mHome.cells)
    {
        if (isEmpty(home)) continue;
        // A module the structure did not name comes back as a cell that is switched off, inside
        // the layout if there is room. setCell searches the cells, so without this it could no
        // longer find the module.
        if ((home.flags & kCellActive) == 0)
        {
            GridCell* target = firstEmpty(true);
            if (!target) target = firstEmpty(false);
            if (target)
            {
                std::memcpy(target->name, home.name, sizeof(home.name));
                target->flags = home.flags & ~(kCellActive | kCellPlaceMask);
            }
        }
        // Taken back for the next pass; a mark left standing would make a missing module look
        // placed.
        home.flags &= ~kCellActive;
    }

    // With 8 rows and 4 columns, cell 33 is row 8, column 1, and so outside. Such a cell loses its
    // active flag and changes places with the first free one inside. If none is free it stays
    // where it is.
    for (int32_t i = 0; i < GridStructure::kNumCells; ++i)
    {
        GridCell& cell = a.cells[i];
        if (inside(i) || isEmpty(cell)) continue;
        if (cell.flags & kCellActive)
            HB_STD::debugPrint("WARNING: HB_GridCircuit::applyGrid() %s is active outside the grid\n",
                               cellName(cell).c_str());
        cell.flags &= ~kCellActive;
        if (GridCell* target = firstEmpty(true)) std::swap(*target, cell);
    }

    if (HB_AudioMan* owner = getOwner())
    {
        if (HB_ParaMan* manager = owner->getParaMan()) manager->updateModulationUsage(false);
        owner->countRoutingChange(); // the cells' switches above
    }
    // Comes last, because the partner of a cell may be one of the modules just brought back.
    markUnpairedCells();
}

// ---------------------------------------------------------------------------------------------
// Operations on cells

void HB_GridCircuit::clearCells(int32_t)
{
    // Switches the cells of the layout off and marks them as cleared, but keeps their names. The
    // size is limited first, as mCurrent may have been written from outside since the last
    // applyGrid.
    if (mCurrent.GridRows > 0 && mCurrent.GridChannels > 0)
    {
        const int32_t rows = std::min(mCurrent.GridRows, GridStructure::kMaxRows);
        const int32_t columns = std::min(mCurrent.GridChannels, GridStructure::kMaxColumns);
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < columns; ++c)
                mCurrent.at(r, c).flags = (mCurrent.at(r, c).flags & ~3u) | kCellCleared;
    }
    applyGrid();
}

// Moves a module that already has a cell, and takes the column before the row, the reverse of
// setCellActive. If one of the positions lies outside the layout, the module is switched off where
// it stands. applyGrid runs even if no cell held the module, but an unknown moduleIndex returns
// before that.
void HB_GridCircuit::setCell(int32_t column, int32_t row, int32_t moduleIndex, int32_t inputColumn,
                             int32_t sideChainColumn, int32_t active)
{
    HB_AudioMan* owner = getOwner();
    const HB_ModuleInfo* info = owner ? owner->getModuleInfo(moduleIndex) : nullptr;
    if (!info) return;
    const int32_t rows = std::clamp(mCurrent.GridRows, 0, GridStructure::kMaxRows);
    const int32_t columns = std::clamp(mCurrent.GridChannels, 0, GridStructure::kMaxColumns);
    GridCell* found = nullptr;
    for (int32_t r = 0; r < rows && !found; ++r)
        for (int32_t c = 0; c < columns && !found; ++c)
            if (!isEmpty(mCurrent.at(r, c)) && infoMatches(*info, cellName(mCurrent.at(r, c))))
                found = &mCurrent.at(r, c);
    if (found)
    {
        // The cell may have been found by an alias, and the key replaces it.
        writeName(*found, info->key);
        const bool inRange = row >= 0 && row < rows && column >= 0 && column < columns && inputColumn >= 0 &&
                             inputColumn < columns && sideChainColumn >= 0 && sideChainColumn < columns;
        if (inRange)
        {
            GridCell& target = mCurrent.at(row, column);
            if (found != &target)
            {
                // The two cells trade places: whatever stood in the target goes to the module's
                // former cell, switched off and marked as cleared. After the swap target refers to
                // the moved module, which the lines below rely on.
                target.flags = (target.flags & ~3u) | kCellCleared;
                std::swap(*found, target);
            }
            // active is cut down to the one flag, so other bits of the number do not reach the
            // cell.
            target.flags = (target.flags & ~0xF03u) | (kCellInputColumn0 << inputColumn) |
                           (static_cast<uint32_t>(active) & kCellActive);
            if (target.flags & kCellSideChain)
                target.flags = (target.flags & ~0x3C002u) | (kCellSideColumn0 << sideChainColumn);
        }
        else
            found->flags = (found->flags & ~3u) | kCellCleared;
    }
    applyGrid();
}

// mFixedCells makes add mark modules that come later. mHome needs the flag as much as mCurrent,
// because applyGrid takes it from there.
void HB_GridCircuit::fixAllCells()
{
    mFixedCells = 1;
    for (GridStructure* structure : {&mCurrent, &mHome})
        for (GridCell& cell : structure->cells)
            if (!isEmpty(cell)) cell.flags |= kCellFixed;
}

void HB_GridCircuit::setCellActive(int32_t row, int32_t column, int32_t on)
{
    // the callers keep to the 64 cells; an address outside them is ignored rather than written
    if (row < 0 || row >= GridStructure::kMaxRows || column < 0 || column >= GridStructure::kMaxColumns)
        return;
    GridCell& cell = mCurrent.at(row, column);
    // Exactly 1 switches on. Any other number, 2 for example, switches off.
    cell.flags = on == 1 ? (cell.flags | kCellActive) : (cell.flags & ~kCellActive);
    applyGrid();
}

// ---------------------------------------------------------------------------------------------
// Running

HB_ProcessFunction HB_GridCircuit::getProcessFunction(globalData*)
{
    // The choice reflects the table at the time of the call: a row length of 0 means there are no
    // circuit entries to apply. When the table gains or loses its rows, the function has to be
    // fetched again.
    HB_AudioMan* owner = getOwner();
    const HB_CircuitModTable* table = owner ? owner->getCircuitModTable() : nullptr;
    return table && table->rowLength != 0 ? &gridProcess : &gridProcessPlain;
}

// A grid that is bypassed or being rebuilt runs no modules, so nothing in it objects to being
// stepped. stepSilence does nothing in the same two cases, and the conditions have to stay the
// same in both.
bool HB_GridCircuit::canStepSilence(const circuitModule& record, const globalData& g,
                                    int32_t subBlock) noexcept
{
    const int32_t* bypass = bypassValue();
    const HB_StructureGate::Walk walk(mStructureGate);
    return (bypass && *bypass != 0) || !walk.walking() ||
           HB_CircuitObject::canStepSilence(record, g, subBlock);
}

void HB_GridCircuit::stepSilence(circuitModule& record, const globalData& g, int32_t blocks,
                                 int32_t subBlock) noexcept
{
    const int32_t* bypass = bypassValue();
    // Asked again rather than taken over from canStepSilence, since the bypass or the gate may
    // have changed in between.
    const HB_StructureGate::Walk walk(mStructureGate);
    if ((!bypass || *bypass == 0) && walk.walking())
        HB_CircuitObject::stepSilence(record, g, blocks, subBlock);
}

// Its address is also a mark: runsGroups and runGroup compare record.process with it to learn
// whether circuit entries belong to the run.
void HB_GridCircuit::gridProcess(int32_t* start, int32_t* count, circuitModule* record,
                                 globalData* g) noexcept
{
    runGrid(start, count, record, g, true);
}

void HB_GridCircuit::gridProcessPlain(int32_t* start, int32_t* count, circuitModule* record,
                                      globalData* g) noexcept
{
    runGrid(start, count, record, g, false);
}

// Takes one voice through all the cells. If beginGridVoice returns false it has applied no
// entries, so leaving at once owes nothing.
void HB_GridCircuit::runGrid(int32_t* start, int32_t* count, circuitModule* record, globalData* g,
                             bool withEntries) noexcept
{
    if (!start || !count || !record || !record->module) return;
    auto* grid = static_cast<HB_GridCircuit*>(record->module); // the grid's own function
    if (!grid->beginGridVoice(*start, *count, *record, g, withEntries)) return;
    uint32_t carried = 0;
    const HB_StructureGate::Walk walk(grid->mStructureGate);
    // This way out skips endGridVoice, so the entries applied at the beginning must be taken back
    // here.
    if (!walk.walking())
    {
        // the main thread rebuilds the grid: its modules sit out this block, their switches kept
        if (withEntries) grid->applyCircuitEntries(*start, *count, g, false);
        return;
    }
    uint64_t written = 0;
    if (DataHeader* header = grid->getDataHeader(); header && header->records)
        for (int32_t p = 0; p < header->runCount && p < kMaxCollected; ++p)
        {
            // Null marks the end of the collected list, which may be shorter than the run list
            // because modules that are off are left out of it.
            circuitModule* stored = collectedRecord(*header, p);
            if (!stored) break;
            // The masks are kept by record index, not by position in the list. Their union tells
            // endGridVoice which channels may no longer count as plus zero.
            written |= grid->mCellWrites[header->collected[p]];
            runCell(*header, p, *stored, start, count, *record, g, carried);
        }
    grid->endGridVoice(*start, *count, *record, g, carried, written, withEntries);
}

// Tells whether runGroup may take this record. Requiring one of the grid's two functions is also
// what makes the cast to HB_GridCircuit below valid.
bool HB_GridCircuit::runsGroups(const circuitModule& record) noexcept
{
    if (!record.module || (record.process != &gridProcess && record.process != &gridProcessPlain))
        return false;
    if (record.process == &gridProcessPlain) return true;
    // the entries write the grid's shared targets between a voice's pre and post pass: with any,
    // each voice runs the grid whole
    auto* grid = static_cast<HB_GridCircuit*>(record.module);
    HB_AudioMan* owner = grid->getOwner();
    const HB_CircuitModTable* table = owner ? owner->getCircuitModTable() : nullptr;
    const int32_t circuit = grid->getCircuitIndex();
    // Under these conditions applyCircuitEntries writes nothing, so the voices cannot disturb each
    // other.
    if (!table || table->rowLength <= 0 || !table->entries || circuit < 0 || circuit >= table->numCircuits)
        return true;
    const bool pre = table->preCounts && table->preCounts[circuit] > 0;
    const bool post = table->postCounts && table->postCounts[circuit] > 0;
    return !pre && !post;
}

// The first voice decides for all: its module is the grid, and its process function says whether
// entries are used. A voice of another module, or without a record, is left out. Voices beyond
// kMaxGroupCalls are not run, so the caller has to split larger numbers.
void HB_GridCircuit::runGroup(GroupVoice* voices, int32_t voiceCount) noexcept
{
    const int32_t n = std::min(voiceCount, kMaxGroupCalls);
    if (!voices || n <= 0 || !voices[0].record || !runsGroups(*voices[0].record)) return;
    auto* grid = static_cast<HB_GridCircuit*>(voices[0].record->module);
    const bool withEntries = voices[0].record->process == &gridProcess;
    bool running[kMaxGroupCalls] = {};
    uint32_t carried[kMaxGroupCalls] = {};
    for (int32_t k = 0; k < n; ++k)
        running[k] = voices[k].record && voices[k].record->module == grid &&
                     grid->beginGridVoice(voices[k].start, voices[k].count, *voices[k].record, voices[k].g,
                                          withEntries);
    const HB_StructureGate::Walk walk(grid->mStructureGate);
    // As in runGrid, voices that have begun get their entries taken back, and their switches stay
    // as they were.
    if (!walk.walking())
    {
        for (int32_t k = 0; k < n; ++k)
            if (running[k] && withEntries)
                grid->applyCircuitEntries(voices[k].start, voices[k].count, voices[k].g, false);
        return;
    }
    // the whole fours of running voices, once for all the cells
    bool fourRunning[kMaxGroupCalls / kMaxGroupVoices] = {};
    // Only whole groups qualify. Of 7 running voices, 0 to 3 may go together, while 4 to 6 run one
    // by one.
    for (int32_t at = 0; at + kMaxGroupVoices <= n; at += kMaxGroupVoices)
        fourRunning[at / kMaxGroupVoices] =
            std::all_of(running + at, running + at + kMaxGroupVoices, std::identity{});
    // cell by cell, each voice in turn: a cell's stored fade is read and written in the order the
    // voices rendering whole one after another would, and a voice's cells in its own order
    uint64_t written = 0; // by any cell of any voice: each voice forgets them all
    if (DataHeader* header = grid->getDataHeader(); header && header->records)
        for (int32_t p = 0; p < header->runCount && p < kMaxCollected; ++p)
        {
            circuitModule* stored = collectedRecord(*header, p);
            if (!stored) break;
            written |= grid->mCellWrites[header->collected[p]];
            for (int32_t at = 0; at < n; at += kMaxGroupVoices)
            {
                const int32_t end = std::min(at + kMaxGroupVoices, n);
                // When runCellFourVoices returns false it has not changed the carried bits, so the
                // four voices can still be run singly from the same state.
                if (fourRunning[at / kMaxGroupVoices] &&
                    runCellFourVoices(*header, p, *stored, voices + at, carried + at))
                    continue;
                for (int32_t k = at; k < end; ++k)
                    if (running[k])
                        runCell(*header, p, *stored, &voices[k].start, &voices[k].count, *voices[k].record,
                                voices[k].g, carried[k]);
            }
        }
    for (int32_t k = 0; k < n; ++k)
        if (running[k])
            grid->endGridVoice(voices[k].start, voices[k].count, *voices[k].record, voices[k].g, carried[k],
                               written, withEntries);
}

// False tells the caller to leave out the cells and endGridVoice. The voice's span is noted even
// then.
bool HB_GridCircuit::beginGridVoice(int32_t start, int32_t count, circuitModule& record, globalData* g,
                                    bool withEntries) noexcept
{
    if (auto* voice = static_cast<int32_t*>(record.voiceData))
    {
        voice[0] = count;
        voice[1] = start;
    }
    // the grid's own switch fade writes its channels from its input after the cells
    if (record.fading && g) g->plusZeroChannels = 0;
    const int32_t* bypass = bypassValue();
    if (bypass && *bypass != 0) return false;
    // Comes after the bypass test, so that a return of false does not leave modulated values in
    // the targets.
    if (withEntries) applyCircuitEntries(start, count, g, true);
    return true;
}

// The bound of 128 is the one noteCellWrites uses, so an index that passes here can be looked up
// in mCellWrites too. Null ends the caller's walk.
circuitModule* HB_GridCircuit::collectedRecord(DataHeader& header, int32_t p) noexcept
{
    const uint8_t index = header.collected[p];
    if (index >= 128 || index >= header.recordCount) return nullptr;
    return &header.records[index];
}

// Inline: a call for each cell of each voice cost more than the copy's own moves.
[[gnu::always_inline]] inline void HB_GridCircuit::copyCell(circuitModule& __restrict copy,
                                                            const circuitModule& stored,
                                                            const circuitModule& record,
                                                            uint32_t carried) noexcept
{
    // The stored record says which module runs and how far its fade is, the voice's record says
    // for which voice. stored is not written, so several lanes may copy it at once.
    HB_CircuitFade::copyInto(copy, stored);
    copy.voiceOffset = record.voiceOffset;
    copy.voice = record.voice;
    copy.displayFlag = record.displayFlag;
    copy.voiceState = record.voiceState;
    copy.numChannels = record.numChannels;
    copy.engineTable = record.engineTable;
    // The offset counts 32-bit words: a voiceOffset of 6 moves the pointer by 24 bytes.
    if (copy.voiceData) copy.voiceData = static_cast<int32_t*>(copy.voiceData) + record.voiceOffset;
    // The bit left by the previous cell replaces the stored one. carried is merged without a mask,
    // so it must not hold any other bit.
    copy.switches = (copy.switches & ~kCircuitDataFlag) | carried;
}

// Runs one cell for one voice in one of three ways: through the modulation pass if the collection
// marked it active, as a bare fade, or by a direct call of the process function. The first way
// handles a fade by itself. carried brings in the previous cell's data bit and takes this cell's
// bit on to the next.
void HB_GridCircuit::runCell(DataHeader& header, int32_t p, circuitModule& stored, int32_t* start,
                             int32_t* count, const circuitModule& record, globalData* g,
                             uint32_t& carried) noexcept
{
    circuitModule copy;
    copyCell(copy, stored, record, carried);
    // only runModuleFading moves the copy's fade, and every road reaches it only with the fade on
    const bool fading = copy.fading != 0;
    if (header.collectedActivity[p])
        runModule(static_cast<HB_GridCircuit*>(record.module), *start, *count, &copy, g);
    else if (fading)
        runModuleFading(start, count, &copy, g);
    else if ((copy.switches & circuitModule::kProcessBit) && copy.process)
        copy.process(start, count, &copy, g);
    // Taken from the copy, in which the module may have changed the bit. The stored record is left
    // as it is, since other voices use it.
    carried = copy.switches & kCircuitDataFlag;
    if (!fading) return;
    // the fade advances in the copy; keep it so that it ends. Written only when it moved: lanes
    // running other voices of the grid only read the record
    if (HB_CircuitFade::load(stored.fading) != copy.fading) HB_CircuitFade::store(stored.fading, copy.fading);
    // runModuleFading does not write the remaining fade fields, so these two are enough.
    if (HB_CircuitFade::load(stored.fadePosition) != copy.fadePosition)
        HB_CircuitFade::store(stored.fadePosition, copy.fadePosition);
}

// Works out which channels each cell may write, one bit for a channel. All bits set means any
// channel, and that stays wherever the extent is not certain: for a module with four outputs, or a
// span that does not fit the mask.
void HB_GridCircuit::noteCellWrites() noexcept
{
    std::fill(std::begin(mCellWrites), std::end(mCellWrites), ~uint64_t{0});
    const DataHeader* header = getDataHeader();
    const int32_t records = header && header->records ? std::min<int32_t>(header->recordCount, 128) : 0;
    for (int32_t i = 0; i < records; ++i)
    {
        const circuitModule& record = header->records[i];
        HB_AudioObject* module = record.module;
        if (!module || module->getNumOutputs() == 4) continue;
        // A cell counts as at least mChannelsPerCell wide: a module with one channel in a grid of
        // 2 per cell is taken to write both.
        const int32_t width = std::max(module->getNumChannels(), mChannelsPerCell);
        // Keeps the width below 64, so that the shift is defined. Width 2 at output offset 4 gives
        // 3 << 4, which is 0x30.
        if (width > 0 && record.outputOffset + width <= 63)
            mCellWrites[i] = ((uint64_t{1} << width) - 1) << record.outputOffset;
    }
}

// Adds the first channel of each of the four columns, since a cell may be moved to any of them.
// With base 0 and 2 channels per cell these are 0, 2, 4 and 6.
uint64_t HB_GridCircuit::getRecordFirsts(const circuitModule& record)
{
    uint64_t firsts = HB_CircuitObject::getRecordFirsts(record);
    for (int32_t column = 0; column < GridStructure::kMaxColumns; ++column)
        firsts |= channelBit(getChannelBase() + mChannelsPerCell * column);
    return firsts;
}

// runCellFourVoices builds arrays of kMaxGroupVoices blocks and passes them to processFourVoices,
// so the two sizes must agree.
static_assert(HB_SimpleAudioObject::kFourVoices == HB_GridCircuit::kMaxGroupVoices);

// False sends the four voices back to runCell. A fading cell is refused because its fade moves on
// in the stored record from one voice to the next, which one joint call cannot do. Cells that are
// off and modules without this kind of processing are refused too.
bool HB_GridCircuit::runCellFourVoices(DataHeader& header, int32_t p, const circuitModule& stored,
                                       GroupVoice* voices, uint32_t* carried) noexcept
{
    if (HB_CircuitFade::load(stored.fading) || !(stored.switches & circuitModule::kProcessBit) ||
        !stored.process)
        return false;
    auto* module = stored.module ? stored.module->asSimpleAudioObject() : nullptr;
    if (!module) return false;
    const bool modulated = header.collectedActivity[p] != 0;
    auto* grid = static_cast<HB_GridCircuit*>(voices[0].record->module);
    // The limit is the size of one copy in runModulatedFourVoices. A larger parameter block goes
    // voice by voice.
    if (modulated && !grid->runsOnModulatedCopy(stored, kFourVoiceCopyBytes)) return false;
    circuitModule copies[kMaxGroupVoices];
    HB_SimpleAudioObject::VoiceBlock blocks[kMaxGroupVoices];
    for (int32_t k = 0; k < kMaxGroupVoices; ++k)
    {
        copyCell(copies[k], stored, *voices[k].record, carried[k]);
        blocks[k] = {&voices[k].start, &voices[k].count, &copies[k], voices[k].g};
    }
    // This way does not refuse any more: the parameters are modulated by then, and the function
    // itself falls back to single calls.
    if (modulated)
        runModulatedFourVoices(*grid, blocks);
    else if (!module->processFourVoices(blocks))
        return false;
    // Each voice keeps its own bit. They are written back only here, once the cell has run, so a
    // refusal above leaves them untouched.
    for (int32_t k = 0; k < kMaxGroupVoices; ++k)
        carried[k] = copies[k].switches & kCircuitDataFlag;
    return true;
}

// Does for four voices what runModuleGated does for one: modulate, process, publish. Nothing has
// to be restored, because the modulated blocks are local. The records have to be copies as well,
// since they may still point at those blocks when the function returns.
void HB_GridCircuit::runModulatedFourVoices(
    HB_GridCircuit& grid, const HB_SimpleAudioObject::VoiceBlock (&blocks)[kMaxGroupVoices]) noexcept
{
    // each voice's modulation writes only its own copy and reads only its own rows, so all four
    // copies may be made before the first call; the calls then keep the voices' order
    alignas(16) uint8_t copies[kMaxGroupVoices][kFourVoiceCopyBytes];
    for (int32_t k = 0; k < kMaxGroupVoices; ++k)
        grid.modulateCopy(*blocks[k].start, *blocks[k].count, *blocks[k].record, blocks[k].g, copies[k]);
    auto* module = static_cast<HB_SimpleAudioObject*>(blocks[0].record->module);
    // The fallback uses the records as modulated above. Going back to runCell instead would apply
    // the modulation a second time.
    if (!module->processFourVoices(blocks))
        for (const HB_SimpleAudioObject::VoiceBlock& b : blocks)
            processRecord(b.start, b.count, b.record, b.g);
    // Follows the processing, as in runModuleGated, and in the order of the voices.
    for (const HB_SimpleAudioObject::VoiceBlock& b : blocks)
        publishModulationOutputs(module, *b.start, *b.count, b.g);
}

void HB_GridCircuit::endGridVoice(int32_t start, int32_t count, circuitModule& record, globalData* g,
                                  uint32_t carried, uint64_t written, bool withEntries) noexcept
{
    // A channel that some cell may have written loses its mark: with plusZeroChannels 0xFF and
    // written 0x30, 0xCF remains.
    if (g) g->plusZeroChannels &= ~written;
    // the main thread sets and the idle reads the process bit of the same word: one atomic change
    std::atomic_ref<uint32_t> switches(record.switches);
    // The bit left by the last cell becomes the grid's own, in the voice's record. Only this one
    // bit is touched, so a change to the process bit at the same moment is not lost.
    if (carried)
        switches.fetch_or(kCircuitDataFlag, std::memory_order_relaxed);
    else
        switches.fetch_and(~kCircuitDataFlag, std::memory_order_relaxed);
    // The counterpart of the pre pass in beginGridVoice. It comes after the cells, which have to
    // see the modulated values.
    if (withEntries) applyCircuitEntries(start, count, g, false);
}

// ---------------------------------------------------------------------------------------------
// Script methods

HB_AudioObjectMethod* HB_GridCircuit::createScriptMethod(const char* methodPath, int32_t pathLength)
{
    // Null for an empty path or an unknown name. Otherwise the caller receives a new object and
    // takes over its ownership.
    if (!methodPath || pathLength < 1) return nullptr;
    constexpr size_t kComponentSize = 32;
    // Reads at most 32 characters. The text has to equal a method's name entirely, so setCells
    // finds nothing.
    const std::string first(methodPath, strnlen(methodPath, kComponentSize));
    if (first == "setCell")
    {
        HB_STD::debugPrint("okay, let's do GridSetCell()");
        return new GridSetCell();
    }
    if (first == "clear")
    {
        HB_STD::debugPrint("okay, let's do GridClearCells()");
        return new GridClearCells();
    }
    return nullptr;
}

namespace
{
// Null if the target is missing or is not a grid. The calls below then do nothing.
HB_GridCircuit* gridOf(const HB_AudioObjectMethod& method)
{
    return dynamic_cast<HB_GridCircuit*>(method.getTarget());
}
} // namespace

GridSetCell::GridSetCell()
{
    setSignature("IIIIIII"); // the result, then six integer arguments
}

// The arguments follow setCell: column, row, module, input column, side-chain column. The cell is
// switched on in each case. The result is 1 even if the target was no grid, so it does not tell
// whether a cell was set.
int32_t GridSetCell::call()
{
    if (HB_GridCircuit* grid = gridOf(*this))
        grid->setCell(arguments[0].i, arguments[1].i, arguments[2].i, arguments[3].i, arguments[4].i, 1);
    return 1;
}

// The method works through its integer call. Asked for a float, it logs that and leaves the grid
// alone.
float GridSetCell::callFloat()
{
    HB_STD::debugPrint("GridSetCell::callFloat");
    return 0.f;
}

GridClearCells::GridClearCells()
{
    setSignature("II"); // the result, then one integer argument
}

// Returns 1 whether or not there was a grid to clear. With one, the new structure has already been
// applied when this returns.
int32_t GridClearCells::call()
{
    if (HB_GridCircuit* grid = gridOf(*this)) grid->clearCells(arguments[0].i);
    return 1;
}

// As with GridSetCell, the float form leaves the grid unchanged.
float GridClearCells::callFloat()
{
    HB_STD::debugPrint("GridClearCells::callFloat");
    return 0.f;
}
