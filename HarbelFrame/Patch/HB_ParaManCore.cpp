// The core module's own parameters and the manager's start-up.

#include "Patch/HB_ParaMan.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <utility>
#include <vector>

namespace
{

constexpr uint32_t kText = 0x604;    // complex text
constexpr uint32_t kComplex = 0x104; // complex bytes

// A compact source row that fixedRecords() expands into an HB_parameter. The unit is left out
// because every row gets kUnitGeneric there.
struct FixedRow
{
    const char* key;
    const char* name;
    uint32_t type;
    float minimum;
    float maximum;
    float defaultValue;
    uint32_t flags;
};

// Persisted by key in presets and by position in the core module: never reorder.
constexpr FixedRow kFixedRows[HB_ParaMan::kNumFixed] = {
    {"ModU1", "Mod usage1", k_meter, 1, 2, 1, 0},
    {"ModU2", "Mod usage2", k_meter, 1, 2, 1, 0},
    {"SBase", "SwingBase", k_int, 0, 23, 4, 0},
    {"Swing", "Swing", k_float, 0, 100, 0, 0x3},
    {"SLite", "Swing Light", k_meter, 0, 1, 0, 0},
    {"STrig", "SwingTrigger", k_int, 0, 1, 1, 0x1000000},
    {"SelMod", "SelectModule", k_int, 0, 1000, 0, 0x1000100},
    {"PForm", "PatchFormat", k_int, 0, 2, 1, 0x21000100},
    {"PComp", "PatchCompression", k_int, 0, 1, 0, 0x21000100},
    {"PName", "PatchNamed", k_int, 0, 1, 1, 0x1000100},
    {"PProj", "PatchProj", k_int, 0, 1000, 0, 0x1008000},
    {"PFold", "PatchFolder", kText, 0, 256, 0, 0x8000000},
    {"PFile", "PatchFileName", kText, 0, 64, 0, 0x8000080},
    {"GFile", "GUI FileName", kText, 0, 64, 0, 0x28008000},
    {"GScale", "GUI Scale", k_int, -5, 10, 0, 0x21008000},
    {"MetaA", "MetaA", kText, 0, 128, 0, 0x100},
    {"MetaD", "MetaD", kText, 0, 512, 0, 0x100},
    {"MetaH", "MetaH", kText, 0, 512, 0, 0x100},
    {"ChLay", "Channel Layout", k_int, 0, 8, 0, 0x1008000},
    {"SurrO", "DEPRECATED Surround Options", k_int, 0, 2, 1, 0x1008000},
    {"Levels", "Levels", kComplex, 0, 16, 1, 0x400},
    {"MidiLed", "Midi Activity", k_meter, 0, 1, 0, 0},
    {"MonoIn", "Mono Input PWFS*", k_int, 0, 1, 0, 0x1008000},
    {"Rev", "Revision", k_int, HB_ParaMan::kRevision, HB_ParaMan::kRevision, HB_ParaMan::kRevision, 0},
    {"LED", "LED Colour", k_float, 0, 1, 0, 0x1000001},
    {"PAGE", "PAGE", k_int, 0, 128, 0, 0x1008080},
    {"MidiL", "MIDI Learn", k_int, 0, 7, 1, 0x1000100},
    {"MidiT", "MIDI Type", k_int, 0, 3, 2, 0x1000100},
    {"MidiC", "MIDI Learn Cmd", k_complex, 0, 8, 1, 0x1001180},
    {"PagesOn", "Display PAGES", k_int, 0, 1, 0, 0x1008000},
    {"UI_op", "GUI opens", k_int, 0, 100, 0, 0x1009000},
    {"inVU", "input VU", k_meter, -100, 6, 0, 0},
    {"inPeak", "input Peak", k_meter, -100, 6, 0, 0},
    {"outVU", "output VU", k_meter, -100, 6, 0, 0},
    {"outPeak", "output Peak", k_meter, -100, 6, 0, 0},
    {"MidiA", "Midi A param", kText, 0, 256, 0, 0},
    {"MidiP", "Midi P param", kText, 0, 128, 0, 0},
    {"updCplx", "update complex", k_complex, 0, 4, 0, 0x100},
    {"CPU", "CPU Load", k_meter, 0, 100, 0, 0},
    {"MetaCat", "MetaCatebories", kText, 0, 512, 0, 0x100},
    {"MetaF", "MetaFeatures", kText, 0, 512, 0, 0x100},
    {"MetaCha", "MetaCharacter", kText, 0, 512, 0, 0x100},
    {"0Instnc", "Do Not Save Instance", k_int, 0, 1, 0, 0x1000100},
    {"outDtd", "outDated", k_meter, 0, 1, 0, 0},
    {"DFold", "Display Folder", kText, 0, 256, 0, 0x8008000},
    {"API", "Plugin API", k_int, 0, 0, 0, 0x100},
    {"Arch", "Architecture", k_int, 0, 0, 0, 0x100},
    {"CtrlA", "Control A", k_int, 0, 119, 2, 0x1008080},
    {"CtrlB", "Control B", k_int, 0, 119, 11, 0x1008080},
    {"MetaB", "MetaBank", kText, 0, 128, 0, 0x100},
    {"BranchN", "Commit Branch Name", kText, 0, 255, 0, 0x100},
    {"HashSh", "Commit SHA1 Short", kText, 0, 255, 0, 0x100},
    {"GScSet", "GUI Scale Set", k_int, 0, 1, 0, 0x21008000},
    {"ModGrps", "Module Display Groups", kText, 0, 512, 0, 0x100},
    {"EditorW", "Editor Width", k_int, 0, 99999, 2048, 0x100},
    {"EditorH", "Editor Height", k_int, 0, 99999, 1024, 0x100},
    {"ChOC", "Channel Out Count", k_int, 0, 8, 2, 0x1008000},
    {"LFE", "LFE Channel Available", k_int, 0, 1, 0, 0x1008000},
    {"Cen", "Center Channel Available", k_int, 0, 1, 0, 0x1008000},
    {"LFEBy", "Bypass LFE", k_int, 0, 1, 1, 0x1008000},
    {"CenBy", "Bypass Center", k_int, 0, 1, 0, 0x1008000},
    {"StCh1", "State Channel 1", k_float, 0, 8, 0, 0x1008400},
    {"StCh2", "State Channel 2", k_float, 0, 8, 0, 0x1008400},
    {"StCh3", "State Channel 3", k_float, 0, 8, 0, 0x1008400},
    {"StCh4", "State Channel 4", k_float, 0, 8, 0, 0x1008400},
    {"StCh5", "State Channel 5", k_float, 0, 8, 0, 0x1008400},
    {"StCh6", "State Channel 6", k_float, 0, 8, 0, 0x1008400},
    {"StCh7", "State Channel 7", k_float, 0, 8, 0, 0x1008400},
    {"StCh8", "State Channel 8", k_float, 0, 8, 0, 0x1008400},
    {"ROSO", "Read-Only Surr Opt", k_int, 0, 1, 0, 0x1008000},
    {"CtrlC", "Control C", k_int, 0, 119, 75, 0x1008080},
    {"CtrlD", "Control D", k_int, 0, 119, 76, 0x1008080},
    {"MPE_CC", "MPE Timbre CC", k_int, 0, 119, 74, 0x1008080},
    {"MPE_Tgt", "MPE Timbre Target", k_int, 0, 4, 1, 0x1000080},
    {"bCA", "Control A Bipolar", k_int, 0, 1, 0, 0x1000080},
    {"bCB", "Control B Bipolar", k_int, 0, 1, 0, 0x1000080},
    {"bCC", "Control C Bipolar", k_int, 0, 1, 0, 0x1000080},
    {"bCD", "Control D Bipolar", k_int, 0, 1, 0, 0x1000080},
    {"WireSeq", "WireSequence", kText, 0, 2048, 0, 0x1000000},
    {"WireCol", "WireColorMap", kText, 0, 2048, 0, 0x1000000},
};

// Built once, on first use, by whichever thread asks first.
const std::vector<HB_parameter>& fixedRecords()
{
    // The language guarantees that a static local is initialised once even when threads race here.
    // The vector is const afterwards, so pointers to its elements stay valid for the life of the
    // program.
    static const std::vector<HB_parameter> records = []
    {
        std::vector<HB_parameter> built;
        built.reserve(HB_ParaMan::kNumFixed);
        for (const FixedRow& row : kFixedRows)
            built.push_back(HB_parameter(row.key, row.name, row.type, kUnitGeneric, row.minimum, row.maximum,
                                         row.defaultValue)
                                .withFlags(row.flags));
        return built;
    }();
    return records;
}

// The low byte of the type is the kind, and the higher bits refine it. For example, 0x604 and
// 0x104 both give 4, so text and byte blocks count as the same kind.
uint32_t coreKindOf(const HB_parameter& p)
{
    return p.type & 0xff;
}

// Depth first: a node, then its children, then its next sibling. Siblings of the node passed in
// are visited too, nodes that are not modules are still searched for children, and a null node
// ends the walk.
template <class F> void forEachTreeModule(HB_Tree* node, F&& visit)
{
    for (; node; node = node->getNextSibling())
    {
        if (HB_AudioObject* module = HB_AudioObject::asModule(node)) visit(module);
        forEachTreeModule(node->getFirstChild(), visit);
    }
}

// Carves count elements of T from the cursor.
template <class T> T* carve(uint8_t*& cursor, int32_t count)
{
    T* start = reinterpret_cast<T*>(cursor);
    // No alignment padding is added, so the order of the calls matters: the pointer array has to
    // come before the 4-byte arrays. A count of zero or less leaves the cursor in place, and the
    // returned pointer then coincides with the next array and must not be dereferenced.
    cursor += sizeof(T) * static_cast<size_t>(count > 0 ? count : 0);
    return start;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Core-local layout: meta values, meta targets, fixed 0 and 1, matrix slots, fixed 2..79

int32_t HB_ParaMan::fixedToLocal(int32_t number) const
{
    // With 2 metas, 3 targets per meta and 4 matrix slots, base is 2 + 3 * 2 * 3 = 20. Fixed 1 is
    // then local 21, and fixed 2 skips the 20 matrix parameters to land on local 42. The number
    // itself is not range-checked.
    const int32_t base = mMetaCount + 3 * mMetaCount * mTargetsPerMeta;
    return number < 2 ? base + number : base + 5 * mMatrixSlots + number;
}

// The inverse of fixedToLocal(). It gives -1 for meta and matrix parameters and for indexes past
// the last fixed one. With base 20 and 4 matrix slots, local 42 gives 42 - 20 - 20 = 2, while 22
// to 41 give -1.
int32_t HB_ParaMan::localToFixed(int32_t local) const
{
    const int32_t base = mMetaCount + 3 * mMetaCount * mTargetsPerMeta;
    if (local < base) return -1;
    if (local < base + 2) return local - base;
    if (local < base + 2 + 5 * mMatrixSlots) return -1;
    const int32_t number = local - base - 5 * mMatrixSlots;
    return number < kNumFixed ? number : -1;
}

const HB_parameter* HB_ParaMan::getParamInfo(int32_t index)
{
    if (index < 0 || index >= getNumParameters()) return nullptr;
    const int32_t number = localToFixed(index);
    // After the range check above, -1 can only mean a meta or matrix parameter. metaRecord() takes
    // the local index, whereas fixedRecord() takes the fixed number.
    if (number < 0) return metaRecord(index);
    return fixedRecord(number);
}

// Most records come straight from the shared table. The two layout parameters depend on the host
// and its bus width, so they are adjusted in mScratch, which the next request for either one
// overwrites: copy the record before asking again. The number must lie in 0..kNumFixed - 1, as it
// indexes the table unchecked.
const HB_parameter* HB_ParaMan::fixedRecord(int32_t number)
{
    const HB_parameter& record = fixedRecords()[static_cast<size_t>(number)];
    if (number != kChLay && number != kSurrO) return &record;
    mScratch = record;
    if (number == kChLay && std::strcmp(mServices->getHostName(), "Live") == 0) mScratch.defaultValue = 2.f;
    // This comes after the host-specific default so that it wins: with at most two channels per
    // bus, both maximum and default become 0, even where the line above has just set the default
    // to 2.
    if (mServices->getProcessDescription()->channelsPerBusMax <= 2)
    {
        mScratch.maxValue = 0.f;
        mScratch.defaultValue = 0.f;
    }
    return &mScratch;
}

void* HB_ParaMan::getParameterPointer(int32_t index)
{
    if (index < 0 || index >= getNumParameters()) return nullptr;
    const int32_t number = localToFixed(index);
    return number < 0 ? metaStorage(index) : fixedStorage(number);
}

void* HB_ParaMan::fixedStorage(int32_t number)
{
    // Before setupParameters() has stored the globals, the owner's are used. If there are none
    // either, the parameters that live in the global data return nullptr instead of a place.
    globalData* g = mGlobals ? mGlobals : getOwnerGlobalData();
    // The offset arithmetic needs the eight channel-state numbers to be consecutive, so kStCh1 + 3
    // maps to mChannelStates[3]. The four bipolar switches below depend on the same kind of run.
    if (number >= kStCh1 && number < kStCh1 + 8) return &mChannelStates[number - kStCh1];
    if (number >= kbCA && number <= kbCD) return &mBipolar[number - kbCA];
    switch (number)
    {
    case kModU1:
        return &mUsageWords[0];
    case kModU2:
        return &mUsageWords[1];
    case kSBase:
        return g ? &g->swingNoteLength : nullptr;
    case kSwing:
        return g ? &g->swingAmount : nullptr;
    case kSLite:
        return g ? &g->beatGate : nullptr;
    case kSTrig:
        return g ? &g->swingAnchored : nullptr;
    case kSelMod:
        return &mSelMod;
    case kPForm:
        return &mPForm;
    case kPComp:
        return &mPComp;
    case kPName:
        return &mPName;
    case kPProj:
        return &mPProj;
    case kPFold:
        return mPFold;
    case kPFile:
        return mPFile;
    case kGFile:
        return mGFile;
    case kGScale:
        return &mGScale;
    case kMetaA:
        return mMetaTexts[0];
    case kMetaD:
        return mMetaTexts[1];
    case kMetaH:
        return mMetaTexts[2];
    case kChLay:
        return g ? &g->speakerLayout : nullptr;
    case kSurrO:
        return &mSurrO;
    case kMidiLed:
        return &mMidiActivity;
    case kMonoIn:
        return g ? &g->monoInput : nullptr;
    case kLED:
        return &mLED;
    case kPAGE:
        return &mPAGE;
    case kMidiL:
        return &mMidiL;
    case kMidiT:
        return &mMidiT;
    case kMidiC:
        return mMidiC;
    case kPagesOn:
        return &mPagesOn;
    case kUIop:
        return &mUIop;
    case kInVU:
        return &mInVU;
    case kInPeak:
        return &mInPeak;
    case kOutVU:
        return &mOutVU;
    case kOutPeak:
        return &mOutPeak;
    case kMidiA:
        return mMidiA;
    case kMidiP:
        return mMidiP;
    case kCPU:
        return &mCpuLoad;
    case kMetaCat:
        return mMetaTexts[3];
    case kMetaF:
        return mMetaTexts[4];
    case kMetaCha:
        return mMetaTexts[5];
    case k0Instnc:
        return &m0Instnc;
    case kOutDtd:
        return &mOutDtd;
    case kDFold:
        return mDFold;
    case kCtrlA:
        return &mCtrl[0];
    case kCtrlB:
        return &mCtrl[1];
    case kMetaB:
        return mMetaTexts[6];
    case kBranchN:
        return mBranchName;
    case kHashSh:
        return mCommitName;
    case kGScSet:
        return &mGScSet;
    case kModGrps:
        return mModGroups;
    case kWireSeq:
        return mWireSequence;
    case kWireCol:
        return mWireColorMap;
    case kEditorW:
        return &mEditorW;
    case kEditorH:
        return &mEditorH;
    case kChOC:
        return &mChOC;
    case kLFE:
        return &mLFE;
    case kCen:
        return &mCen;
    case kLFEBy:
        return &mLFEBy;
    case kCenBy:
        return &mCenBy;
    case kROSO:
        return &mROSO;
    case kCtrlC:
        return &mCtrl[2];
    case kCtrlD:
        return &mCtrl[3];
    case kMPE_CC:
        return &mMpeCC;
    case kMPE_Tgt:
        return &mMpeTgt;
    // A parameter without storage is legal: buildTable() records a null place for it, leaves it
    // out of the shared-storage check and takes away its smoothing flag if it has one.
    default:
        return nullptr; // "Levels", "Rev", "updCplx", "API", "Arch"
    }
}

void HB_ParaMan::resetPatchName()
{
    HB_STD::sprintv(mPFile, "%s", "initialize.vqp");
    mLoadedRevision = kInitialStateRevision;
}

// ---------------------------------------------------------------------------------------------
// Sizes

void HB_ParaMan::countTree()
{
    // Counting pass whose totals fix the size of the state block, so it has to run before
    // stateBytes() means anything. If the root is not a module, the manager counts from itself;
    // buildTable() chooses its root the same way, which keeps both walks in step.
    HB_AudioObject* root = asModule(getRoot());
    if (!root) root = this;
    mCount = root->countParameters(true);
    mSmoothedCount = 0;
    mMetaCapable = 0;
    HB_parameter record("", "", kUnitGeneric);
    root->forEachParameter(
        [&](HB_AudioObject& module, int32_t index)
        {
            module.copyOwnParamInfo(index, &record);
            // Counted from the flag alone, before storage is known. buildTable() may drop
            // smoothing for parameters with a null place, so this is an upper bound and slotCount
            // holds the real number.
            if (record.flags & kParamFlagSmoothed) ++mSmoothedCount;
            if (coreKindOf(record) == k_float && (record.flags & kParamFlagMidiLearnable)) ++mMetaCapable;
        });
    int32_t sources = 1; // source 0: none
    forEachTreeModule(root,
                  [&](HB_AudioObject* m)
                  {
                      if (m->getNumModulationOutputs() > 0)
                          sources =
                              std::max(sources, m->getFirstModulationOutput() + m->getNumModulationOutputs());
                  });
    // The tables are indexed by source number, so this is one past the highest number, not a tally
    // of sources. A module whose first output is 5 and which has 3 outputs needs at least 8
    // entries.
    mSourceCount = sources;
    mCounted = true;
}

int32_t HB_ParaMan::stateBytes() const
{
    const int32_t n = mCount, k = mSmoothedCount, mt = mMetaCount * mTargetsPerMeta;
    // Must match the carve() calls in layOutState(); a new array there needs its bytes here. Per
    // parameter it is one 8-byte pointer plus five 4-byte arrays, so 28, and 100 parameters take
    // 2800 bytes. Each smoothed parameter adds its slot and two integers, each meta target 16
    // bytes, and each source three integers.
    return HB_ParamState::kHeaderBytes + 28 * n + static_cast<int32_t>(sizeof(HB_SmoothSlot) + 8) * k +
           16 * mt + 4 * mMetaCapable + 4 * mMetaCount + 12 * mSourceCount;
}

int32_t HB_ParaMan::getVoiceDataSize()
{
    // The size can be requested before setupParameters() runs, so whichever of the two comes first
    // does the counting.
    if (!mCounted) countTree();
    return stateBytes();
}

// ---------------------------------------------------------------------------------------------
// Start-up

bool HB_ParaMan::layOutState(globalData* g)
{
    auto* base = static_cast<uint8_t*>(getVoiceData(0));
    // The block is measured in 4-byte words, hence the factor of 4. On failure mState stays null,
    // so setupParameters() stops early and a later call can try again.
    if (!base || getVoiceDataWords() * 4 < stateBytes())
    {
        HB_STD::debugPrint("ALERT! HB_ParaMan::setupParameters without state memory (%d of %d bytes)",
                           getVoiceDataWords() * 4, stateBytes());
        return false;
    }
    // carve() constructs nothing, so this clearing supplies the starting zeros for all the arrays.
    // It must precede the placement new, which would otherwise have its header wiped.
    std::memset(base, 0, static_cast<size_t>(stateBytes()));
    // The header object lives inside the voice memory, which owns the bytes, so it must not be
    // deleted.
    auto* s = new (base) HB_ParamState{};
    uint8_t* cursor = base + HB_ParamState::kHeaderBytes;
    s->count = mCount;
    s->storage = carve<void*>(cursor, mCount);
    s->current = carve<float>(cursor, mCount);
    s->smoothIndex = carve<int32_t>(cursor, mCount);
    s->marker = carve<int32_t>(cursor, mCount);
    s->changed = carve<int32_t>(cursor, mCount);
    s->automation = carve<int32_t>(cursor, mCount);
    s->slots = carve<HB_SmoothSlot>(cursor, mSmoothedCount);
    s->pending = carve<int32_t>(cursor, mSmoothedCount);
    s->ring = carve<int32_t>(cursor, mSmoothedCount);
    s->metaTargets = carve<HB_MetaTarget>(cursor, mMetaCount * mTargetsPerMeta);
    s->metaCapable = carve<int32_t>(cursor, mMetaCapable);
    s->metaValues = carve<int32_t>(cursor, mMetaCount);
    s->sourceOffsets = carve<int32_t>(cursor, mSourceCount);
    s->sourceCounts = carve<int32_t>(cursor, mSourceCount);
    s->selectableList = carve<int32_t>(cursor, mSourceCount);
    // Zero would be a valid index in these arrays, so empty entries need -1. Automation entries
    // beyond the number of automatable parameters keep this value.
    std::fill(s->ring, s->ring + mSmoothedCount, -1);
    std::fill(s->automation, s->automation + mCount, -1);
    s->pendingCount = -1; // every write immediate until the first process call
    s->metaCount = mMetaCount;
    s->targetsPerMeta = mTargetsPerMeta;
    // The globals receive raw pointers into this block, valid only as long as the voice memory
    // stays where it is.
    if (g)
    {
        g->sourceTableA = s->sourceOffsets;
        g->sourceTableB = s->sourceCounts;
        g->flaggedSources = s->selectableList;
        g->paramArea = s->current;
    }
    // Set last, once every array has its place, because a non-null mState is also what tells
    // setupParameters() that the work is done.
    mState = s;
    return true;
}

void HB_ParaMan::setupParameters(globalData* g)
{
    if (mState) return; // once
    mGlobals = g ? g : getOwnerGlobalData();
    if (!mCounted) countTree();
    if (!layOutState(mGlobals)) return;
    HB_ParamState& s = *mState;
    mTable.assign(static_cast<size_t>(mCount), HB_parameter("", "", kUnitGeneric));
    // The state keeps a raw pointer into mTable, so the vector must not be resized after this
    // point.
    s.table = mTable.data();
    buildSourceTable(mGlobals);
    buildTable();
    mServices->connectModules();
    computeAutomationOrder();
    // The cleared block would otherwise read as target 0, which is a real parameter; -1 stands for
    // no target.
    for (int32_t k = 0; k < mMetaCount * mTargetsPerMeta; ++k)
        s.metaTargets[k].target = -1;
    // Defaults go first because the next steps refine them: the layout quirk tests the value set
    // here, and the controller preferences replace theirs. Run later, this would work from an
    // untouched layout value.
    setDefaults();
    applyChannelLayoutQuirk();
    markAlwaysEnabledSources();
    applyControllerPreferences();
    collectMeters();
}

// Turns each module's own records into one table and fills the parallel arrays of the state under
// the same index. It depends on countTree() having sized those arrays, and the capacity checks
// below keep writes inside them.
void HB_ParaMan::buildTable()
{
    HB_AudioObject* root = asModule(getRoot());
    if (!root) root = this;
    HB_ParamState& s = *mState;
    // (place, index) of every stored parameter, checked for shared places after the walk: one
    // array instead of a hash node per parameter
    std::vector<std::pair<void*, int32_t>> places;
    places.reserve(static_cast<size_t>(mCount));
    int32_t lastModule = -1, slots = 0, metaCapable = 0, metaValues = 0;
    // the modules' own parameters in table order, found in one walk
    std::vector<std::pair<HB_AudioObject*, int32_t>> owners;
    owners.reserve(static_cast<size_t>(mCount));
    root->forEachParameter([&](HB_AudioObject& module, int32_t index)
                           { owners.emplace_back(&module, index); });
    for (int32_t i = 0; i < mCount; ++i)
    {
        HB_parameter& p = mTable[static_cast<size_t>(i)];
        void* place = nullptr;
        // Should the walk yield fewer parameters than were counted, the remaining rows stay blank
        // with a null place instead of reading past the end of owners.
        if (static_cast<size_t>(i) < owners.size())
        {
            auto [owner, index] = owners[static_cast<size_t>(i)];
            owner->copyOwnParamInfo(index, &p);
            place = owner->getParameterPointer(index);
        }
        p.paramNumber = i;
        p.hasMask = 0;
        std::memset(p.allowedMask, 0, sizeof(p.allowedMask));
        s.storage[i] = place;
        s.marker[i] = -1;
        HB_AudioObject* module = ownerOf(p);
        if (place) places.emplace_back(place, i);
        // A change of module number marks the start of a module's run. Parameters with module
        // numbers 0, 0, 3, 3 give module 0 the first index 0 and module 3 the first index 2. This
        // relies on a module's parameters being adjacent.
        if (module && p.moduleNumber != lastModule)
        {
            module->setFirstParameterIndex(i);
            lastModule = p.moduleNumber;
        }
        // A record's revision is raised to at least its module's page; computeAutomationOrder()
        // later sorts by it.
        if (module && p.revision < module->getPage()) p.revision = module->getPage();
        if (p.flags & kParamFlagModSource) completeSelector(p, mGlobals);
        // Smoothing needs a place to write to, so without one the flag is cleared before the slot
        // step below can hand out a slot.
        if ((p.flags & kParamFlagSmoothed) && !place)
        {
            HB_STD::debugPrint("ALERT! Can't smooth %d/%s with NULL pointer", i, p.longName);
            p.flags &= ~kParamFlagSmoothed;
        }
        s.smoothIndex[i] = -1;
        if ((p.flags & kParamFlagSmoothed) && slots < mSmoothedCount)
        {
            s.slots[slots] = HB_SmoothSlot{i, 0.f, -1, p.defaultValue, p.defaultValue, 0};
            s.smoothIndex[i] = slots++;
        }
        // The value of such a parameter is itself a parameter number, so its upper limit is the
        // last index of the whole table: 499 when there are 500 parameters.
        if (coreKindOf(p) == k_target) p.maxValue = static_cast<float>(mCount - 1);
        // The first mMetaCount parameters of this kind are assigned to the manager and renumbered
        // from 0. This has to happen before indexModuleParameters(), so that look-ups find them
        // under the manager's module number.
        if (coreKindOf(p) == k_continuous && metaValues < mMetaCount)
        {
            s.metaValues[metaValues] = i;
            p.moduleNumber = getModuleID();
            p.moduleParamNumber = metaValues++;
        }
        if (coreKindOf(p) == k_float && (p.flags & kParamFlagMidiLearnable) && metaCapable < mMetaCapable)
            s.metaCapable[metaCapable++] = i;
        if (p.skew != 0.5f)
            HB_STD::debugPrint("Parameter '%s' from module '%s' has curvation value of %f", p.longName,
                               module ? module->getName() : "?", p.skew);
    }
    s.slotCount = slots;
    s.metaCapableCount = metaCapable;
    reportSharedStorage(places);
    indexModuleParameters();
}

// Look-ups by module and name run hundreds of times at start-up: each scans its module's records,
// not the table. The module numbers are final once the table is built.
void HB_ParaMan::indexModuleParameters()
{
    int32_t modules = 0;
    for (const HB_parameter& p : mTable)
        modules = std::max(modules, p.moduleNumber + 1);
    // A counting sort by module. For module numbers 0, 2, 0 the counts, stored one place up, are
    // 0, 2, 0, 1 and sum to the starts 0, 2, 2, 3. The grouped list becomes 0, 2, 1, and module 1
    // gets the empty range 2..2. Records with a negative module number are left out.
    mModuleFirst.assign(static_cast<size_t>(modules) + 1, 0);
    for (const HB_parameter& p : mTable)
        if (p.moduleNumber >= 0) ++mModuleFirst[static_cast<size_t>(p.moduleNumber) + 1];
    for (size_t m = 1; m < mModuleFirst.size(); ++m)
        mModuleFirst[m] += mModuleFirst[m - 1];
    mModuleParameters.assign(static_cast<size_t>(mModuleFirst.back()), 0);
    // A separate copy of the starts serves as the write positions, so mModuleFirst stays intact.
    // Filling in table order keeps each module's indexes ascending.
    std::vector<int32_t> next(mModuleFirst.begin(), mModuleFirst.end() - 1);
    for (size_t i = 0; i < mTable.size(); ++i)
        if (const int32_t m = mTable[i].moduleNumber; m >= 0)
            mModuleParameters[static_cast<size_t>(next[static_cast<size_t>(m)]++)] = static_cast<int32_t>(i);
}

std::span<const int32_t> HB_ParaMan::getModuleParameterIndexes(int32_t moduleID) const
{
    // The index has one more entry than there are modules, hence the + 1. An unknown module gives
    // an empty span, and so does any call before the index is built. The span views
    // mModuleParameters and is invalid once that is rebuilt.
    if (moduleID < 0 || static_cast<size_t>(moduleID) + 1 >= mModuleFirst.size()) return {};
    const auto first = static_cast<size_t>(mModuleFirst[static_cast<size_t>(moduleID)]);
    const auto end = static_cast<size_t>(mModuleFirst[static_cast<size_t>(moduleID) + 1]);
    return {mModuleParameters.data() + first, end - first};
}

// Sorts its argument by address so that equal places become neighbours, using std::less because
// plain < gives no guaranteed order for unrelated pointers. Places A, B, A for parameters 0, 1, 2
// become A0, A2, B1, and parameter 2 is reported against 0. The table is left unchanged.
void HB_ParaMan::reportSharedStorage(std::vector<std::pair<void*, int32_t>>& places)
{
    // stable: each run of one place starts with its first parameter, the one the others share
    std::stable_sort(places.begin(), places.end(),
                     [](const auto& a, const auto& b) { return std::less<void*>()(a.first, b.first); });
    for (size_t k = 1, first = 0; k < places.size(); ++k)
    {
        if (places[k].first != places[first].first)
        {
            first = k;
            continue;
        }
        const int32_t i = places[k].second, j = places[first].second;
        const HB_parameter& p = mTable[static_cast<size_t>(i)];
        const HB_parameter& other = mTable[static_cast<size_t>(j)];
        // Sharing is passed over when both parameters are hidden; one visible partner is enough
        // for a report.
        if ((p.flags & kParamFlagHidden) && (other.flags & kParamFlagHidden)) continue;
        HB_AudioObject* a = ownerOf(p);
        HB_AudioObject* b = ownerOf(other);
        HB_STD::debugPrint("Parm %d %s (%s) same ptr as param %d %s (%s)", i, p.longName,
                           a ? a->getName() : "?", j, other.longName, b ? b->getName() : "?");
    }
}

void HB_ParaMan::computeAutomationOrder()
{
    HB_ParamState& s = *mState;
    for (int32_t i = 0; i < mCount; ++i)
    {
        HB_parameter& p = mTable[static_cast<size_t>(i)];
        HB_AudioObject* module = ownerOf(p);
        // Revisions up to 999 are replaced by the module's page unless that is 0, while larger
        // ones are kept: on page 3, revision 5 becomes 3 but 1200 stays 1200.
        if (p.revision <= 999 && module && module->getPage() != 0) p.revision = module->getPage();
        if (p.paramNumber != i)
            HB_STD::debugPrint("ALERT! params_Info[ i ].ParamID %d != Param %d", p.paramNumber, i);
    }
    std::vector<int32_t> order(static_cast<size_t>(mCount));
    for (int32_t i = 0; i < mCount; ++i)
        order[static_cast<size_t>(i)] = i;
    // Being stable, the sort keeps table order within a revision. If four automatable parameters
    // have revisions 2, 1, 2, 1, the order is 1, 3, 0, 2, so parameter 1 is published as 0 and
    // parameter 0 as 2. Parameters with a higher revision thus follow the older ones without
    // shifting their numbers.
    std::stable_sort(
        order.begin(), order.end(),
        [this](int32_t a, int32_t b)
        { return mTable[static_cast<size_t>(a)].revision < mTable[static_cast<size_t>(b)].revision; });
    mAutomatableCount = 0;
    for (int32_t id : order)
    {
        HB_parameter& p = mTable[static_cast<size_t>(id)];
        if (!(p.flags & kParamFlagAutomatable))
        {
            p.publishedNumber = -1;
            continue;
        }
        // publishedNumber and the automation array are inverse mappings and have to be written
        // together.
        p.publishedNumber = mAutomatableCount;
        s.automation[mAutomatableCount++] = id;
    }
}

void HB_ParaMan::setDefaults()
{
    // The whole loop runs under one deferral, so any usage update it makes pending is done once at
    // the end instead of per parameter.
    const bool outer = beginUsageDeferral();
    for (int32_t i = 0; i < mCount; ++i)
    {
        const HB_parameter& p = mTable[static_cast<size_t>(i)];
        const uint32_t kind = coreKindOf(p);
        // Other kinds, such as meters and complex data, are not given a default here and keep what
        // their storage already holds.
        if (kind == k_int || kind == k_float || kind == k_continuous || kind == k_target)
            setParamValue(i, true, p.defaultValue, 44100.f);
    }
    endUsageDeferral(outer, false);
}

// Returns true just for the outermost caller, which must pass that result to endUsageDeferral(). A
// nested call gets false and leaves a pending request untouched.
bool HB_ParaMan::beginUsageDeferral() noexcept
{
    const bool outer = !mUsageUpdateDeferred;
    if (outer) mUsageUpdatePending = false;
    mUsageUpdateDeferred = true;
    return outer;
}

void HB_ParaMan::endUsageDeferral(bool outer, bool always)
{
    if (!outer) return;
    // Both flags are reset before the update, so it runs with the deferral already over. With
    // always set, the update happens even if nothing was pending.
    mUsageUpdateDeferred = false;
    const bool pending = mUsageUpdatePending;
    mUsageUpdatePending = false;
    if (always || pending) updateModulationUsage(false);
}

void HB_ParaMan::applyChannelLayoutQuirk()
{
    if (!mServices->hasChannelLayoutQuirk()) return;
    const int32_t id = findCoreParameter("ChLay");
    // A layout other than 0 is left alone, so this replaces nothing but the zero value.
    if (id >= 0 && getCurrentValue(id, false) == 0.f) setParamValue(id, true, 2.f, 0.f);
}

void HB_ParaMan::markAlwaysEnabledSources()
{
    for (int32_t m = 0; m < getModuleCount(); ++m)
    {
        HB_AudioObject* module = getModuleAt(m);
        if (!module || !(module->getClassFlags() & kAOFlagAlwaysEnabled)) continue;
        // Modulation outputs are numbered across all modules: a first output of 4 with 2 outputs
        // marks sources 4 and 5.
        for (int32_t k = 0; k < module->getNumModulationOutputs(); ++k)
            markModulationSourceUsed(module->getFirstModulationOutput() + k);
    }
}

void HB_ParaMan::applyControllerPreferences()
{
    // The two arrays are parallel: entry k of the second is the preference for the parameter at
    // entry k here, so they must be kept in the same order.
    static constexpr const char* kKeys[5] = {"CtrlA", "CtrlB", "CtrlC", "CtrlD", "MPE_CC"};
    static constexpr const char* kPreferences[5] = {"Control A Default", "Control B Default",
                                                    "Control C Default", "Control D Default",
                                                    "MPE Timbre Default"};
    for (int32_t k = 0; k < 5; ++k)
    {
        const int32_t id = findCoreParameter(kKeys[k]);
        if (id < 0) continue;
        HB_parameter& p = mTable[static_cast<size_t>(id)];
        // The value is an index into the controller names, so 120 names give a maximum of 119.
        // This applies even when no preference is stored.
        p.maxValue = static_cast<float>(mControllerNames.size()) - 1.f;
        int32_t value = 0;
        if (!mServices->getPreference(kPreferences[k], &value)) continue;
        // The default in the table changes along with the value, so a later setDefaults() would
        // restore the preference and not the built-in number.
        p.defaultValue = static_cast<float>(value);
        setParamValue(id, true, p.defaultValue, 0.f);
    }
}

// Scans the manager's own run of the table for an exact, case-sensitive short name and gives -1 if
// there is none. The run's start is set in buildTable(), so look-ups before that cannot be relied
// on.
int32_t HB_ParaMan::findCoreParameter(const char* key) const
{
    const int32_t first = const_cast<HB_ParaMan*>(this)->getFirstParameterIndex();
    for (int32_t i = first; i < first + getNumParameters() && i < mCount; ++i)
        if (std::strcmp(mTable[static_cast<size_t>(i)].shortName, key) == 0) return i;
    return -1;
}
