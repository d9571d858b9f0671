// Meta values, core matrix slots, modulation sources and their use counts.

#include "Patch/HB_ParaMan.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Engine/Render/HB_GlobalData.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace
{

// Lays out a block of core parameters by local index: the meta values, then a target, an up amount
// and a down amount for each meta target, then, after a gap of two, five parameters for each
// matrix slot. Changes to targets and amounts pass through metaParameterChanged to setMetaTarget,
// and applyMetaOffsets later adds the resulting offsets to the target storage. The second half
// builds the modulation source table, whose lists completeSelector and selectorOptionNames need
// filled beforehand. Use counts are raised, lowered or recounted from the selectors and published
// as bits by writeUsageWords.
constexpr uint32_t kMetaType = 2; // a meta value's type code
// This bit and the two below are tested in a source's flags, where they sort the source into a
// list, and again in a selector's flags, where they choose the range or default taken from that
// list.
constexpr uint32_t kSelectableList = 0x400000;
constexpr uint32_t kPreferSelectable = 0x100000;
constexpr uint32_t kFirstMarked = 0x800000;

// Even entries are X axes and odd ones Y axes; metaRecord relies on that order when it names
// targets from b % 2 and b / 2. The range of -100 to 100 is read as percent, since the offsets
// scale by 0.01.
const HB_parameter* metaValueRecords()
{
    static const HB_parameter records[HB_ParaMan::kMaxMeta] = {
        HB_parameter("X_1", "X1", kMetaType, kUnitGeneric, -100, 100, 0).withFlags(0x7),
        HB_parameter("Y_1", "Y1", kMetaType, kUnitGeneric, -100, 100, 0).withFlags(0x7),
        HB_parameter("X_2", "X2", kMetaType, kUnitGeneric, -100, 100, 0).withFlags(0x7),
        HB_parameter("Y_2", "Y2", kMetaType, kUnitGeneric, -100, 100, 0).withFlags(0x7),
        HB_parameter("X_3", "X3", kMetaType, kUnitGeneric, -100, 100, 0).withFlags(0x7),
        HB_parameter("Y_3", "Y3", kMetaType, kUnitGeneric, -100, 100, 0).withFlags(0x7),
        HB_parameter("X_4", "X4", kMetaType, kUnitGeneric, -100, 100, 0).withFlags(0x7),
        HB_parameter("Y_4", "Y4", kMetaType, kUnitGeneric, -100, 100, 0).withFlags(0x7),
    };
    return records;
}

// 128 bits are spread over four words: value 70 sets bit 6 of word 2. Values outside 0..127 are
// dropped, and maskAllows answers false for them.
void setMaskBit(uint32_t* mask, int32_t value)
{
    if (value >= 0 && value < 128) mask[value / 32] |= 1u << (value % 32);
}

bool maskAllows(const uint32_t* mask, int32_t value)
{
    return value >= 0 && value < 128 && (mask[value / 32] & (1u << (value % 32))) != 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Records and storage of meta and matrix parameters (core-local index)

const HB_parameter* HB_ParaMan::metaRecord(int32_t local)
{
    // Meta value records live in the constant table, while the others are built on demand in
    // mScratch. A pointer to mScratch holds its contents only until another target, amount or
    // matrix record is requested.
    if (local < mMetaCount) return &metaValueRecords()[local];
    const int32_t metaEnd = mMetaCount + 3 * mMetaCount * mTargetsPerMeta;
    char key[32], name[64];
    if (local < metaEnd)
    {
        const int32_t r = local - mMetaCount;
        // Undoes index = 3 * (b * mTargetsPerMeta + t) + which. With 8 metas of 4 targets, local
        // 27 gives r = 19, so b = 1, t = 2, which = 1: key "ML23", name "XY1 Up3". metaStorage and
        // metaParameterChanged use the same layout, so the three must change together.
        const int32_t b = r / (3 * mTargetsPerMeta), t = (r / 3) % mTargetsPerMeta, which = r % 3;
        const bool isX = b % 2 == 0;
        static constexpr const char* kKeys[3] = {"MT%d%d", "ML%d%d", "MR%d%d"};
        static constexpr const char* kX[3] = {"XY%d TargetX%d", "XY%d Right%d", "XY%d Left%d"};
        static constexpr const char* kY[3] = {"XY%d TargetY%d", "XY%d Up%d", "XY%d Down%d"};
        HB_STD::sprintv(key, kKeys[which], b + 1, t + 1);
        HB_STD::sprintv(name, isX ? kX[which] : kY[which], b / 2 + 1, t + 1);
        if (which == 0)
            mScratch = HB_parameter(key, name, k_target, kUnitGeneric, -1, static_cast<float>(mCount - 1), -1)
                           .withFlags(0x10080);
        else
            mScratch = HB_parameter(key, name, k_float, kUnitGeneric, -100, 100, which == 1 ? 50.f : -50.f)
                           .withFlags(0x1000081);
        return &mScratch;
    }
    // The two indices after metaEnd belong to no matrix slot, hence the extra 2. With metaEnd =
    // 104, local 113 gives r = 7, so k = 2 and which = 2: "MMD2", the depth of the second slot.
    const int32_t r = local - metaEnd - 2;
    const int32_t k = r / 5 + 1, which = r % 5;
    static constexpr const char* kKeys[5] = {"MMT%d", "MMS%d", "MMD%d", "MMVS%d", "MMVD%d"};
    static constexpr const char* kNames[5] = {"Matrix%d Target", "Matrix%d Source", "Matrix%d Depth",
                                              "Matrix%d ViaSrc", "Matrix%d Via"};
    HB_STD::sprintv(key, kKeys[which], k);
    HB_STD::sprintv(name, kNames[which], k);
    if (which == 0)
        mScratch = HB_parameter(key, name, k_target, kUnitGeneric, -1, static_cast<float>(mCount - 1), -1)
                       .withFlags(0x10080);
    else if (which == 1 || which == 3)
    {
        // Links a source selector to the amount of the same slot: MMS2 to MMD2, MMVS2 to MMVD2.
        // The range stays at 0..0, and completeSelector takes a maximum of 0 as not yet set.
        char linked[32];
        HB_STD::sprintv(linked, which == 1 ? "MMD%d" : "MMVD%d", k);
        mScratch =
            HB_parameter(key, name, k_int, kUnitGeneric, 0, 0, 0).withFlags(0x14).withLinkedName(linked);
    }
    else
        mScratch = HB_parameter(key, name, k_float, kUnitGeneric, -100, 100, 0).withFlags(0x7);
    mScratch.moduleParamNumber = local;
    return &mScratch;
}

void* HB_ParaMan::metaStorage(int32_t local)
{
    if (local < mMetaCount) return &mMetaValues[local];
    const int32_t metaEnd = mMetaCount + 3 * mMetaCount * mTargetsPerMeta;
    if (local < metaEnd)
    {
        const int32_t r = local - mMetaCount, which = r % 3;
        // A target has no address to write to, because changing it must also restore the old
        // target and adapt the amounts; that happens in setMetaTarget. The amounts live in the
        // shared state, so without it there is no address either.
        if (which == 0 || !mState) return nullptr;
        HB_MetaTarget& entry = mState->metaTargets[r / 3];
        return which == 1 ? &entry.up : &entry.down;
    }
    const int32_t r = local - metaEnd - 2;
    HB_CoreMatrixRecord& slot = mMatrix[static_cast<size_t>(r / 5)];
    switch (r % 5)
    {
    case 1:
        return &slot.source;
    case 2:
        return &slot.depth;
    case 3:
        return &slot.viaSource;
    case 4:
        return &slot.viaDepth;
    default:
        return nullptr; // the target is written by the change reaction
    }
}

const HB_CoreMatrixRecord* HB_ParaMan::getMatrixRecord(int32_t slot) const
{
    return slot >= 0 && slot < mMatrixSlots ? &mMatrix[static_cast<size_t>(slot)] : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Meta targets

const HB_MetaTarget* HB_ParaMan::getMetaTarget(int32_t meta, int32_t target)
{
    if (!mState || meta < 0 || meta >= mMetaCount || target < 0 || target >= mTargetsPerMeta) return nullptr;
    return &mState->metaTargets[meta * mTargetsPerMeta + target];
}

void HB_ParaMan::clearMetaTargets()
{
    // Passing -1 through setMetaTarget, rather than clearing the entries directly, sets every
    // former target back to its own value. The up and down amounts are kept.
    for (int32_t b = 0; b < mMetaCount; ++b)
        for (int32_t t = 0; t < mTargetsPerMeta; ++t)
            setMetaTarget(b, t, -1);
}

void HB_ParaMan::setMetaTarget(int32_t meta, int32_t target, int32_t id)
{
    // An id of -2 keeps the target and only recomputes the applied offset; -1 empties the slot.
    // Passing the id already stored limits the amounts again without detaching anything, which is
    // how amount changes are handled.
    if (!mState || meta < 0 || meta >= mMetaCount || target < 0 || target >= mTargetsPerMeta) return;
    HB_ParamState& s = *mState;
    std::atomic_ref<int32_t>(s.changeFlag).store(1, std::memory_order_relaxed);
    const int32_t metaId = s.metaValues[meta];
    const float d = getCurrentValue(metaId, false); // the slot's target
    HB_MetaTarget& entry = s.metaTargets[meta * mTargetsPerMeta + target];
    if (id != -2)
    {
        if (id >= 0 && id < mCount)
        {
            const HB_parameter& p = mTable[static_cast<size_t>(id)];
            // current holds the value without any meta offset, so the parameter is set again to
            // its own base before the offset is worked out.
            setParam(id, false, s.current[id], 0.f);
            // The amounts are in the target's own units, so their limits follow its span: a target
            // ranging from 20 to 220 gives r = 200 and amounts from -200 to 200. Offsets +1 and +2
            // from the target's index are the up and down records.
            const float r = p.maxValue - p.minValue;
            const int32_t amounts =
                getFirstParameterIndex() + mMetaCount + 3 * (meta * mTargetsPerMeta + target);
            for (int32_t k = 1; k <= 2; ++k)
                if (HB_parameter* a = const_cast<HB_parameter*>(getParameterRecord(amounts + k)))
                {
                    a->minValue = -r;
                    a->maxValue = r;
                }
            // An amount left from a wider target may exceed the new span: an up amount of 50
            // becomes 1 on a parameter ranging from 0 to 1.
            entry.up = std::clamp(entry.up, -r, r);
            entry.down = std::clamp(entry.down, -r, r);
        }
        const int32_t old = entry.target;
        if (id != old)
        {
            if (old >= 0 && old < mCount)
            {
                // The old target gets its base value back before its id is overwritten; after
                // that, nothing in this entry would lead to it.
                setParam(old, false, s.current[old], 0.f);
                s.refreshMeta = 1;
            }
            entry.target = id < 0 ? -1 : id;
        }
    }
    // A positive meta value scales the up amount, a negative one the down amount. With up = 40 and
    // down = -40, a value of 50 gives 20 and a value of -50 gives -20. applyMetaOffsets must use
    // the same formula.
    entry.applied = d > 0.f ? 0.01f * d * entry.up : -0.01f * d * entry.down;
    setParam(metaId, false, d, 0.f);
}

void HB_ParaMan::refreshMetaTargets()
{
    if (!mState) return;
    HB_ParamState& s = *mState;
    // Storage may still hold base plus offset. Copying current back removes the offset from
    // parameters that are no longer targets; for those still targeted, applyMetaOffsets computes
    // it anew from current.
    for (int32_t k = 0; k < s.metaCapableCount; ++k)
    {
        const int32_t id = s.metaCapable[k];
        auto* place = static_cast<float*>(s.storage[id]);
        if (!place)
        {
            HB_STD::debugPrint("ALERT! Metaparam has nullptr %d: %s", id,
                               mTable[static_cast<size_t>(id)].longName);
            continue;
        }
        if (*place == s.current[id]) continue;
        HB_STD::debugPrint("Updating %s %f -> %f", mTable[static_cast<size_t>(id)].longName, *place,
                           s.current[id]);
        *place = s.current[id];
    }
}

// Offsets of all meta values added onto their targets' storage, then limited to each range.
void HB_ParaMan::applyMetaOffsets(HB_ParamState& s) noexcept
{
    s.metaWorkCount = 0;
    for (int32_t b = 0; b < s.metaCount; ++b)
    {
        const float d = s.current[s.metaValues[b]];
        for (int32_t t = 0; t < s.targetsPerMeta; ++t)
        {
            HB_MetaTarget& entry = s.metaTargets[b * s.targetsPerMeta + t];
            const int32_t id = entry.target;
            if (id < 0 || id >= s.count || !s.storage[id]) continue;
            if (s.metaWorkCount < HB_ParamState::kMaxMetaWork) s.metaWork[s.metaWorkCount++] = id;
            const float e = d > 0.f ? entry.up * d * 0.01f : entry.down * d * -0.01f;
            entry.applied = e;
            auto* place = static_cast<float*>(s.storage[id]);
            // Marker -3 means the base is already in storage during this pass. The first offset
            // replaces storage with current + e, so results do not pile up from pass to pass;
            // further offsets on the same target are added to it.
            if (s.marker[id] == -3)
                *place += e;
            else
            {
                *place = s.current[id] + e;
                s.marker[id] = -3;
            }
        }
    }
    // Limiting waits until all offsets are summed. A base of 90 in 0..100 with offsets +30 and -40
    // ends at 80; limiting after each step would give 60.
    for (int32_t k = 0; k < s.metaWorkCount; ++k)
    {
        const int32_t id = s.metaWork[k];
        // A target shared by several slots is listed several times. The first visit resets its
        // marker to -1, so the later ones skip it.
        if (s.marker[id] == -1) continue;
        s.marker[id] = -1;
        const HB_parameter& p = s.table[id];
        auto* place = static_cast<float*>(s.storage[id]);
        // A clamp without branches. For the range 0..100, v = 120 gives (120 + 100 - 20) / 2 =
        // 100, v = -10 gives (10 + 100 - 110) / 2 = 0, and v = 80 stays 80.
        const float v = *place;
        *place = (std::fabs(v - p.minValue) + p.maxValue + p.minValue - std::fabs(v - p.maxValue)) / 2.f;
    }
}

// ---------------------------------------------------------------------------------------------
// Reactions of meta and matrix parameters

void HB_ParaMan::metaParameterChanged(int32_t local, float* value)
{
    const int32_t metaEnd = mMetaCount + 3 * mMetaCount * mTargetsPerMeta;
    if (local < mMetaCount) return;
    if (local < metaEnd)
    {
        const int32_t r = local - mMetaCount;
        const int32_t b = r / (3 * mTargetsPerMeta), t = (r / 3) % mTargetsPerMeta;
        if (r % 3 != 0)
        {
            // An up or down amount changed: passing the unchanged target limits the amount to the
            // target's span and renews the applied offset.
            setMetaTarget(b, t, mState->metaTargets[b * mTargetsPerMeta + t].target);
            return;
        }
        int32_t id = static_cast<int32_t>(*value);
        const HB_parameter* p = getParameterRecord(id);
        // Apart from -1, only a k_float parameter can be a target. A refused id is also written
        // back through value as -1, so the parameter does not show a target that the slot lacks.
        if (id != -1 && (id < 3 * mMetaCount * mTargetsPerMeta || !p || (p->type & 0xff) != k_float))
        {
            id = -1;
            *value = -1.f;
        }
        setMetaTarget(b, t, id);
        return;
    }
    const int32_t r = local - metaEnd - 2;
    // Skips the two indices before the slots, and the sources and depths, which metaStorage
    // exposes directly. Only a slot's target needs a reaction.
    if (r < 0 || r % 5 != 0) return;
    int32_t id = static_cast<int32_t>(*value);
    const HB_parameter* p = getParameterRecord(id);
    HB_AudioObject* module = p ? ownerOf(*p) : nullptr;
    // A matrix target must be a k_float parameter at or above this parameter's own index, owned by
    // a module whose group is not negative.
    if (id != -1 && (id < local || !p || (p->type & 0xff) != k_float || !module || module->getGroup() < 0))
    {
        id = -1;
        *value = -1.f;
    }
    mMatrix[static_cast<size_t>(r / 5)].target = id;
    markRoutingChanged();
}

// ---------------------------------------------------------------------------------------------
// Modulation sources

const char* HB_ParaMan::getModSourceName(int32_t source)
{
    // An unknown source gives an empty string, not null. The returned label points into
    // mSourceNames, so it lasts only until the table is rebuilt.
    if (source < 0 || source >= static_cast<int32_t>(mSourceNames.size())) return "";
    return mSourceNames[static_cast<size_t>(source)].label;
}

void HB_ParaMan::buildSourceTable(globalData* g)
{
    const int32_t count = mSourceCount;
    HB_ModSourceName undefined{};
    HB_STD::sprintv(undefined.label, "%s", "undefined");
    undefined.flags = 0x0fffffff;
    // The table must have its full size and default entries before the broadcast, which hands out
    // its raw data pointer; the loop below then reads the flags and value counts.
    mSourceNames.assign(static_cast<size_t>(count), undefined);
    HB_STD::sprintv(mSourceNames[0].label, "%s", "none");
    mSourceNames[0].flags = 0x2;
    broadcastMessage(0, HB_Message_ModSourceLabels, 1, mSourceNames.data());
    HB_ParamState& s = *mState;
    uint32_t masks[2] = {0, 0};
    int32_t offset = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const HB_ModSourceName& source = mSourceNames[static_cast<size_t>(i)];
        // Offsets are running sums of the value counts: counts of 0, 1 and 2 give offsets 0, 0 and
        // 1.
        s.sourceOffsets[i] = offset;
        s.sourceCounts[i] = source.valueCount;
        offset += source.valueCount;
        if (source.flags & 0x1)
        {
            // Here source 0 has bit 0 and the second word starts at source 23, so source 25 is bit
            // 2 of word 1. setUsageBit starts at source 1 instead, so the two layouts cannot be
            // mixed.
            if (i <= 22)
                masks[0] |= 1u << i;
            else if (i - 23 < 32)
                masks[1] |= 1u << (i - 23);
        }
        if (source.flags & 0x2) mSourceListA.push_back(i);
        if (source.flags & 0x4) mSourceListB.push_back(i);
        const uint32_t kind = (source.flags & kParamFlagSourceCategoryMask) >> kParamFlagSourceCategoryShift;
        // The first source of a kind wins. Zero can stand for "none found" because source 0 is the
        // "none" entry.
        if (kind != 0 && mFirstOfKind[kind] == 0) mFirstOfKind[kind] = i;
        if ((source.flags & kFirstMarked) && mFirst800000 == 0) mFirst800000 = i;
        if (source.flags & kSelectableList)
        {
            // This is a position in the selectable list, not a source number, so it is taken
            // before the name is appended. selectableList maps the position back to the source.
            if ((source.flags & kPreferSelectable) && mPreferredSelectable == 0)
                mPreferredSelectable = static_cast<int32_t>(mSelectableNames.size());
            s.selectableList[mSelectableNames.size()] = i;
            Name name{};
            std::memcpy(name.data(), source.label, sizeof(source.label));
            mSelectableNames.push_back(name);
        }
    }
    if (!g) return;
    g->modSourceTable = mSourceNames.data();
    g->voiceSources[0] = masks[0];
    g->voiceSources[1] = masks[1];
    g->flaggedSourceCount = static_cast<int32_t>(mSelectableNames.size());
    g->flaggedParamCount = 0;
}

void HB_ParaMan::completeSelector(HB_parameter& p, globalData* g)
{
    const HB_ProcessDescription* description = mServices->getProcessDescription();
    if (!description->hasModSources)
        HB_STD::debugPrint("%s has Modsoucres, please add\nProcessDescription.hasModSources = true;\nto "
                           "constructor to enable CTRL A/B preferences",
                           description->sub);
    HB_AudioObject* module = ownerOf(p);
    // A maximum of 0 is replaced by the last source. A module with several voices and its own
    // modulation outputs may choose only sources before those outputs, or its own as well if extra
    // flag 0x8 is set: with 3 outputs from 12 on, the maximum is 11 or 14.
    if (p.maxValue == 0.f)
    {
        p.maxValue = static_cast<float>(mSourceCount - 1);
        if (module && module->getNumModulationOutputs() > 0 && module->getVoiceCount() > 1)
            p.maxValue = static_cast<float>(module->getFirstModulationOutput() - 1 +
                                            ((p.extraFlags & 0x8) ? module->getNumModulationOutputs() : 0));
    }
    p.minValue = 0.f;
    const uint32_t kind = (p.flags & kParamFlagSourceCategoryMask) >> kParamFlagSourceCategoryShift;
    if (kind != 0 && mFirstOfKind[kind] != 0) p.defaultValue = static_cast<float>(mFirstOfKind[kind]);
    if (p.flags & kSelectableList)
    {
        // Such a selector stores a position in the selectable list, so its maximum comes from that
        // list and replaces the one set above.
        p.maxValue = static_cast<float>(mSelectableNames.size()) - 1.f;
        addSelectableSelector(p, g);
    }
    // The order decides the default: the preferred entry replaces the kind's first source, and the
    // first marked source replaces both.
    if (p.flags & kPreferSelectable) p.defaultValue = static_cast<float>(mPreferredSelectable);
    if (p.flags & kFirstMarked) p.defaultValue = static_cast<float>(mFirst800000);
    const std::vector<int32_t>* list =
        kind == 0xe ? &mSourceListA : (kind == 0x2 && !mSourceListB.empty() ? &mSourceListB : nullptr);
    if (!list) return;
    std::memset(p.allowedMask, 0, sizeof(p.allowedMask));
    for (int32_t source : *list)
        setMaskBit(p.allowedMask, source);
    // An empty list leaves the mask off, so that every value in the range stays selectable rather
    // than none.
    p.hasMask = list->empty() ? 0 : 1;
    if (p.defaultValue == 0.f && !list->empty()) p.defaultValue = static_cast<float>(list->front());
}

// Global data keeps the storage of at most kMaxSelectableSelectors selectable-list selectors.
void HB_ParaMan::addSelectableSelector(const HB_parameter& p, globalData* g)
{
    if (!g || !mState) return;
    // The address itself is kept in the global data, so this storage must stay in place as long as
    // it is listed. buildSourceTable resets the count to 0 and therefore has to run first.
    void* place = mState->storage[p.paramNumber];
    if (!place) return;
    if (g->flaggedParamCount >= kMaxSelectableSelectors)
    {
        HB_STD::debugPrint("ALERT! HB_ParaMan too many selectable-list selectors, %s not listed", p.longName);
        return;
    }
    g->flaggedParams[g->flaggedParamCount++] = static_cast<float*>(place);
}

int32_t HB_ParaMan::selectorOptionNames(const HB_parameter& p, const HB_Name32** names)
{
    const int32_t minimum = static_cast<int32_t>(p.minValue), maximum = static_cast<int32_t>(p.maxValue);
    if (p.flags & kSelectableList)
    {
        *names = reinterpret_cast<const HB_Name32*>(mSelectableNames.data());
        return std::min(maximum + 1, static_cast<int32_t>(mSelectableNames.size()));
    }
    // A range that does not fit the source table returns 0 and leaves *names untouched, so callers
    // must check the count before using the names.
    if (minimum < 0 || maximum >= static_cast<int32_t>(mSourceNames.size())) return 0;
    if (!p.hasMask)
    {
        *names = reinterpret_cast<const HB_Name32*>(mSourceNames.data() + minimum);
        return maximum - minimum + 1;
    }
    thread_local std::vector<Name> shown; // per calling thread: valid until its next call
    shown.clear();
    for (int32_t v = minimum; v <= maximum; ++v)
    {
        int32_t pick = v;
        // A masked-out value still gets an entry, so that index v - minimum keeps matching the
        // value. It borrows the label of the next allowed value above, or below if there is none:
        // with 1 and 4 allowed in 0..5, value 2 shows source 4 and value 5 also shows source 4.
        if (!maskAllows(p.allowedMask, v))
        {
            int32_t up = v + 1, down = v - 1;
            while (up <= maximum && !maskAllows(p.allowedMask, up))
                ++up;
            while (down >= minimum && !maskAllows(p.allowedMask, down))
                --down;
            pick = up <= maximum ? up : (down >= minimum ? down : v);
        }
        Name name{};
        std::memcpy(name.data(), mSourceNames[static_cast<size_t>(pick)].label, HB_ModSourceName::kLabelSize);
        shown.push_back(name);
    }
    *names = reinterpret_cast<const HB_Name32*>(shown.data());
    return static_cast<int32_t>(shown.size());
}

// ---------------------------------------------------------------------------------------------
// Use counts: sources 1..64; usage bits for 1..46 in the mantissas of "ModU1" and "ModU2"

namespace
{
void setUsageBit(uint32_t* bits, int32_t source, bool on)
{
    // Two words of 23 bits hold sources 1..46: source 23 is bit 22 of word 0, source 24 is bit 0
    // of word 1. Higher sources are counted but have no bit.
    if (source < 1 || source > 46) return;
    const int32_t word = source <= 23 ? 0 : 1, bit = source <= 23 ? source - 1 : source - 24;
    if (on)
        bits[word] |= 1u << bit;
    else
        bits[word] &= ~(1u << bit);
}
} // namespace

void HB_ParaMan::writeUsageWords()
{
    for (int k = 0; k < 2; ++k)
    {
        // The exponent of 1.0 keeps the float between 1 and 2, so no bit pattern can become a NaN
        // or a denormal, and the 23 mantissa bits survive as they are. Source 23 alone gives
        // 0x3FC00000, which is 1.5.
        const uint32_t word = 0x3F800000u | (mUsageBits[k] & 0x007FFFFFu);
        float value;
        std::memcpy(&value, &word, sizeof(value));
        std::atomic_ref<float>(mUsageWords[k]).store(value, std::memory_order_relaxed);
        // the render's copy: modules that compute only while used read it on every thread
        if (mGlobals)
            std::atomic_ref<uint32_t>(mGlobals->activeSignals[k])
                .store(mUsageBits[k], std::memory_order_relaxed);
    }
    markRoutingChanged(); // the modules' enabled state reads the words
}

void HB_ParaMan::markModulationSourceUsed(int32_t source)
{
    if (source < 1 || source > kMaxUseCountSource) return;
    // 255 pins the source as used: changeModulationSourceUsage leaves the count alone, and
    // updateModulationUsage carries it over into a recount.
    mUseCounts[source - 1] = 255;
    setUsageBit(mUsageBits, source, true);
    writeUsageWords();
}

void HB_ParaMan::changeModulationSourceUsage(int32_t source, bool raise)
{
    if (source < 1 || source > kMaxUseCountSource) return;
    int32_t& count = mUseCounts[source - 1];
    if (count == 255)
        setUsageBit(mUsageBits, source, true);
    else if (raise)
    {
        if (count++ == 0) setUsageBit(mUsageBits, source, true);
    }
    else if (count <= 1)
    {
        count = 0;
        setUsageBit(mUsageBits, source, false);
    }
    else
        --count;
    writeUsageWords();
}

void HB_ParaMan::updateModulationUsage(bool reset)
{
    if (!mState || mCount == 0) return;
    HB_ParamState& s = *mState;
    int32_t counts[kMaxUseCountSource];
    uint32_t bits[2] = {0, 0};
    for (int32_t k = 0; k < kMaxUseCountSource; ++k)
    {
        // The recount starts from zero except for pinned sources, which no selector needs to name.
        // It works on local copies, so the members change only once the loop is done.
        counts[k] = mUseCounts[k] == 255 ? 255 : 0;
        if (counts[k] == 255) setUsageBit(bits, k + 1, true);
    }
    const int32_t start = std::min(mCount - 1, fixedIndex(kSBase));
    int32_t lastModule = -2;
    bool counted = false;
    for (int32_t visit = 0; visit < mCount; ++visit)
    {
        // Walks downwards from start and wraps, visiting every parameter once: with 100 parameters
        // and start 10, visit 10 reaches 0 and visit 11 reaches 99. Adding mCount before the
        // second modulo keeps the negative remainder valid.
        const int32_t id = ((start - visit) % mCount + mCount) % mCount;
        const HB_parameter& p = mTable[static_cast<size_t>(id)];
        auto* place = static_cast<int32_t*>(s.storage[id]);
        if (!(p.flags & kParamFlagModSource) || !place) continue;
        // The owner's state is asked once per run of parameters with the same module number.
        // Selectors of a disabled module do not count unless its class flags include
        // kAOFlagNeededWhenUsed.
        if (p.moduleNumber != lastModule)
        {
            lastModule = p.moduleNumber;
            HB_AudioObject* module = ownerOf(p);
            counted = module && (module->isEnabled(module->getModuleID()) ||
                                 (module->getClassFlags() & kAOFlagNeededWhenUsed));
        }
        int32_t source = *place;
        if (source == 0) continue;
        if (!counted)
        {
            // With reset, a selector of an uncounted module returns to its default; current and
            // storage are written together so that they agree.
            if (reset)
            {
                s.current[id] = p.defaultValue;
                *place = static_cast<int32_t>(p.defaultValue);
            }
            continue;
        }
        // The stored value is a position in the selectable list and must become a source number
        // before counting. Without global data, or outside the list, it becomes 0 and is skipped
        // below.
        if (p.flags & kSelectableList)
            source = mGlobals && source >= 0 && source < mGlobals->flaggedSourceCount
                         ? s.selectableList[source]
                         : 0;
        if (source < 1 || source > kMaxUseCountSource) continue;
        if (counts[source - 1] != 255) ++counts[source - 1];
        setUsageBit(bits, source, true);
    }
    std::memcpy(mUseCounts, counts, sizeof(counts));
    mUsageBits[0] = bits[0];
    mUsageBits[1] = bits[1];
    writeUsageWords();
}
