/*
 * Turns the modal resonator's parameters and two profile slots into lists of modes, and carries
 * the module's work outside audio rendering: loading profiles, matching, plotting, exporting and
 * describing parameters. A profile request changes a descriptor and raises its requested counter;
 * the idle step compares that with the loaded counter, fills a table set obtained from the
 * handover, publishes it and only then raises the loaded counter. Readers build a ModeChain over a
 * table set, a stack of providers in which each stage pulls its modes from the one beneath, and
 * ask the top for the result. The table set has to stay valid for as long as such a chain is in
 * use, because the providers point into it.
 */
#include "Effects/Modal/Quenta3_HB_ModalResonator.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Text/HB_STD_Text.h"
#include "Core/Params/HB_Types.h"
#include "Effects/Frame/Quenta3_EffectParameters.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Files/HB_SpecialFolders.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace fs = std::filesystem;
using namespace Quenta3_HB_ModalResonator;
using resonator::ModalTable;

namespace Quenta3_HB_ModalResonator
{

// Converts the stored percentages to the factors the providers take, so that the voice's chain,
// the plot and the export share one conversion. Absorb changes sign on the way: 40 becomes a decay
// exponent of -0.4.
ChainAmounts chainAmountsOf(const Data& p) noexcept
{
    using Quenta3_EffectFrame::finiteOr;
    ChainAmounts a;
    // finiteOr comes before the clamp because std::clamp lets a NaN through: both of its
    // comparisons are false.
    a.blend = std::clamp(finiteOr(p.blend / 100.f, 0.f), 0.f, 1.f);
    a.decayExponent = std::clamp(finiteOr(-p.absorb / 100.f, 0.f), -1.f, 1.f);
    a.gainScale = std::clamp(finiteOr(p.normalize / 100.f, 0.f), -1.f, 1.f);
    a.stiffness = std::clamp(finiteOr(p.disperse / 100.f, 0.f), -1.f, 1.f);
    const float position = finiteOr(p.position, 0.f);
    // Full scale ends at 0.99, not 1: 50 gives 0.495, while 100 and anything above give 0.99. Zero
    // and negative values give exactly 0.
    a.position = position <= 0.f ? 0.f : std::min(position / 100.f, 1.f) * 0.99f;
    return a;
}

int32_t modeCountOf(int32_t density) noexcept
{
    // Density 3 gives 64 modes. The clamp also keeps the shift count valid for a damaged stored
    // value: -1 gives 8 and 9 gives 256.
    return 8 << std::clamp(density, 0, kNumDensities - 1);
}

std::string exportFileName(const std::tm& local)
{
    char stamp[64];
    // strftime returns 0 when the text does not fit, and the buffer's contents are then
    // unspecified, so it is cut to an empty string before use.
    if (std::strftime(stamp, sizeof(stamp), "%d-%m-%Y %H-%M-%S", &local) == 0) stamp[0] = 0;
    return std::string("Export ") + stamp + ".csv";
}

std::string exportText(const ModalTable& table)
{
    // The {:g} format below keeps six significant digits and drops trailing zeros, so a ratio of 2
    // is written as "2".
    std::string text = "Ratio,GainDB,Decay\n";
    for (const resonator::Mode& m : table.modes)
        text += fmt::format("{:g},{:g},{:g}\n", m.ratio, m.gain, m.decay);
    return text;
}

// ---------------------------------------------------------------------------------------------

resonator::iModalModeProvider* ModeChain::source(const ModalTableSet& set, const Data& p,
                                                 resonator::MorphedModes& morph) noexcept
{
    // The cast lets a reader's const set be passed on; the returned provider points into that set
    // or into morph, so both must outlive the chain's use.
    auto* sets = const_cast<ModalTableSet*>(&set); // providers read tables through non-const pointers
    resonator::iModalModeProvider* src = nullptr;
    switch (p.blendType)
    {
    case kCrossfade:
        src = &mBlender.emplace(&sets->crossfadeA, &sets->crossfadeB);
        break;
    case kInterpolate:
        src = &mBlender.emplace(&sets->interpolateA, &sets->interpolateB);
        break;
    case kMorph:
        // The morph source lives in the caller's object and not in the chain, so two threads that
        // build chains at the same time each need a MorphedModes of their own.
        morph.bind(&set.morpher);
        src = &morph;
        break;
    default:
        // A blend type outside the known three also lands here, and slot A then plays unblended.
        src = &sets->slotA;
        break;
    }
    // Each kind of source gets the same 0..1 blend position: a Blend of 25 arrives as 0.25.
    src->setPosition(chainAmountsOf(p).blend);
    return src;
}

// Links the stages from the inside out, each emplace receiving the provider built just before it.
// The links are raw pointers to this object's own members, so a chain that has been built must not
// be copied or moved: the copy's links would still lead into the old object.
void ModeChain::build(const ModalTableSet& set, const Data& p, float note,
                      resonator::MorphedModes& morph) noexcept
{
    using Quenta3_EffectFrame::finiteOr;
    const ChainAmounts a = chainAmountsOf(p);
    resonator::iModalModeProvider* top = source(set, p, morph);
    // Only whole semitones count: 12.7 becomes 12 and doubles the ratios, while -0.5 becomes 0 and
    // leaves the stage out.
    const float shift = std::trunc(finiteOr(p.fundamentalShift, 0.f));
    if (shift != 0.f) top = &mShift.emplace(top, std::exp2(shift / 12.f));
    // A stage with an amount of zero, or one that is not finite, is passed over. An object left in
    // its optional by an earlier build does no harm, because top never points to it.
    if (finiteOr(p.harmonise, 0.f) != 0.f) top = &mHarmonise.emplace(top, p.harmonise / 100.f);
    if (finiteOr(p.purify, 0.f) != 0.f) top = &mPurify.emplace(top, p.purify);
    if (finiteOr(p.subCut, 0.f) != 0.f) top = &mSubCut.emplace(top, p.subCut);
    // From here on the stages are linked even when their amount is 0. Position comes last and so
    // works on ratios that shift, harmonise and stiffness have already changed.
    top = &mDecayPartial.emplace(top, a.decayExponent);
    const float keyAmount = std::clamp(finiteOr(p.keyToDecay / 100.f, 0.f), -1.f, 1.f);
    top = &mDecayKey.emplace(top, keyAmount, finiteOr(note, 64.f));
    top = &mGainScale.emplace(top, a.gainScale);
    top = &mStiffness.emplace(top, a.stiffness);
    mTop = &mPosition.emplace(top, a.position);
}

// A shorter chain for the graph: shift, harmonise, purify, sub cut and key to decay are left out,
// and getParameterData applies the position itself.
void ModeChain::buildForPlot(const ModalTableSet& set, const Data& p, resonator::MorphedModes& morph) noexcept
{
    const ChainAmounts a = chainAmountsOf(p);
    resonator::iModalModeProvider* top = source(set, p, morph);
    top = &mDecayPartial.emplace(top, a.decayExponent);
    top = &mGainScale.emplace(top, a.gainScale);
    // The graph shows a tenth of the voice's stiffness: Disperse 50 is 0.5 in build but 0.05 here.
    mTop = &mStiffness.emplace(top, a.stiffness / 10.f);
}

} // namespace Quenta3_HB_ModalResonator

// ---------------------------------------------------------------------------------------------
// The module

Quenta3_HB_ModalResonatorImpl::Quenta3_HB_ModalResonatorImpl(HB_AudioMan* owner, const char* name)
    : HB_AudioObjectTmpl(owner, name), mPlotMorph(new resonator::MorphedModes())
{
    for (HB_SampleFileDescriptor& d : mDescriptor)
        d.clear();
    // Zeroing makes combinedProfileText return an empty string until a profile is loaded or a
    // combined one is written.
    std::memset(mText, 0, sizeof(mText));
    std::memset(mPlot, 0, sizeof(mPlot));
    setModuleProperties(kAOFlagActiveSwitch | kAOFlagGateEvents | kAOFlagSplittable, kNumParams, 2, 0, 0);
    // A new slot gets the same state word that emptyDescriptor writes, so a module that was never
    // touched and one that was reset hold the same mark.
    for (HB_SampleFileDescriptor& d : mDescriptor)
        d.words[HB_SampleFileDescriptor::kStateWord] = HB_SampleFileDescriptor::kStateEmptied;
}

Quenta3_HB_ModalResonatorImpl::~Quenta3_HB_ModalResonatorImpl()
{
    delete mPlotMorph;
    // A relaxed load is enough, since no other thread may still use the module while it is being
    // destroyed. The pointer is null if the tables were never asked for, and delete accepts that.
    delete mTables.load(std::memory_order_relaxed);
}

HB_SimpleAudioObject::Voice* Quenta3_HB_ModalResonatorImpl::constructVoice(void* place)
{
    ensureTables(); // a voice reads them from its first block
    return new (place) Quenta3_HB_ModalResonatorVoice(this);
}

// Builds the handover on first use without a lock. Callers may race: each constructs its own, one
// exchange succeeds, and the loser deletes its copy and takes the winner's from expected. The
// release half of the exchange pairs with the acquire load in builtTables, so whoever sees the
// pointer also sees a fully constructed object.
ModalTableHandover& Quenta3_HB_ModalResonatorImpl::ensureTables()
{
    if (ModalTableHandover* built = builtTables()) return *built;
    auto* fresh = new ModalTableHandover();
    ModalTableHandover* expected = nullptr;
    if (mTables.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) return *fresh;
    delete fresh; // another caller built them first
    return *expected;
}

void Quenta3_HB_ModalResonatorImpl::mapRunMemory()
{
    // Must run before the base call: the voices built there then start from tables that already
    // hold the requested profiles and the current mode count.
    refreshTables(ensureTables());
    HB_AudioObjectTmpl::mapRunMemory();
}

// Returns null while there is no data block, so each caller checks the result before reading a
// parameter.
const Data* Quenta3_HB_ModalResonatorImpl::values() const
{
    return static_cast<const Data*>(const_cast<Quenta3_HB_ModalResonatorImpl*>(this)->getDataBlock());
}

void* Quenta3_HB_ModalResonatorImpl::getParameterPointer(int32_t index)
{
    // The two profile parameters have indexes 0 and 1, which double as slot numbers. Their value
    // is the descriptor itself and not a field of Data.
    if (index == kProfile1 || index == kProfile2) return &mDescriptor[index];
    return HB_AudioObjectTmpl::getParameterPointer(index);
}

const char* Quenta3_HB_ModalResonatorImpl::getCpuHint()
{
    static char hint[256]; // shared by both instances: the latest call's text
    const Data* p = values();
    if (!p) return nullptr;
    std::string text;
    // Density 3 and above means 64 modes or more.
    if (p->density >= 3) text += "Reduce Modal Density.";
    if (p->blendType == kMorph) text += "Use Blend Mode \"Interpolate\"";
    if (p->atomizeType != kAtomizeOff) text += "Set Atomize to \"Off\"";
    if (text.empty()) return nullptr;
    std::snprintf(hint, sizeof(hint), "%s: %s", getLongName().c_str(), text.c_str());
    return hint;
}

// Fills the editor's graph from the published tables. It never waits: without parameter values or
// a table set to read, the caller gets the cleared record.
void* Quenta3_HB_ModalResonatorImpl::getParameterData(int32_t index)
{
    if (index != kPlot) return nullptr;
    auto* plot = reinterpret_cast<PlotRecord*>(mPlot);
    std::memset(mPlot, 0, sizeof(mPlot));
    plot->head = HB_DataGraphPlot::cleared(kPlotCurves, 128);
    const Data* p = values();
    // tryAcquire fills in the token, and release needs the same one to give the set back.
    int32_t token = -1;
    ModalTableHandover& tables = ensureTables();
    const ModalTableSet* set = p ? tables.tryAcquire(token) : nullptr;
    if (!set) return mPlot;
    ModeChain chain;
    chain.buildForPlot(*set, *p, *mPlotMorph);
    resonator::iModalModeProvider& modes = chain.top();
    // Each curve has room for 128 points, so the 256 modes of Density 5 are cut to 128 here, which
    // also keeps getModes within the arrays below.
    const int32_t n = std::min({modeCountOf(p->density), modes.getNumModes(), 128});
    int32_t count = 0;
    alignas(16) float ratio[128], gain[128], decay[128];
    modes.getModes(n, count, ratio, gain, decay);
    // The set can go back only after getModes, because the chain reads through pointers into it.
    // What follows uses the copied arrays and the parameters alone.
    tables.release(token);
    const float position = chainAmountsOf(*p).position;
    for (int32_t i = 0; i < count; ++i)
    {
        gain[i] -= resonator::positionAttenuation(ratio[i], position);
        plot->data[kPlotRatios][i] = ratio[i] / 128.f;
        // Maps -120..0 dB to 0..1, so -60 dB is drawn at 0.5. Ratios are scaled in the same
        // spirit: 32 is drawn at 0.25.
        plot->data[kPlotGains][i] = (gain[i] + 120.f) / 120.f;
        plot->data[kPlotDecays][i] = decay[i];
    }
    for (int32_t s = 0; s < kPlotCurves; ++s)
    {
        plot->head.curveSampleCount[s] = static_cast<uint64_t>(count);
        plot->head.curveKind[s] = 5;
    }
    return mPlot;
}

// ---------------------------------------------------------------------------------------------
// Profile requests (editor or host thread)

void Quenta3_HB_ModalResonatorImpl::emptyDescriptor(int32_t slot) noexcept
{
    mDescriptor[slot].clear();
    // the same record whether a preset or the defaults emptied the slot: states save alike
    mDescriptor[slot].words[HB_SampleFileDescriptor::kStateWord] = HB_SampleFileDescriptor::kStateEmptied;
    // Raised after the descriptor is complete, so an idle step that sees the new count finds the
    // emptied record and loads the default table.
    mRequested[slot].fetch_add(1);
}

bool Quenta3_HB_ModalResonatorImpl::setComplexParameterDefault(int32_t index)
{
    if (index < 0 || index >= 2) return false;
    emptyDescriptor(index);
    return true;
}

// Takes over a new descriptor, repairs it and asks for a load; no file is touched here. Even a
// call without usable data counts as a request and makes the slot load again from the descriptor
// it holds.
void Quenta3_HB_ModalResonatorImpl::setParameterComplex(int32_t index, const void* data, int32_t size)
{
    if (index < 0 || index >= 2) return;
    HB_SampleFileDescriptor& d = mDescriptor[index];
    // data may be the slot's own descriptor, since getParameterPointer hands that out. The copy is
    // then skipped, as memcpy must not be given overlapping memory.
    if (data && data != &d && size >= static_cast<int32_t>(sizeof(d))) std::memcpy(&d, data, sizeof(d));
    if (d.isSwapped()) d.swapBytes();
    // Has to precede the calls below, which read the path as a C string and would run past the
    // array if it had no terminator.
    if (!d.hasTerminatedPath())
    {
        HB_STD::debugPrint("Modal profile path of slot %d has no end within %d bytes: slot emptied", index,
                           HB_SampleFileDescriptor::kPathSize);
        d.path[0] = 0;
    }
    if (HB_STD::replaceChars(d.path, "\\", '/') > 0)
        HB_STD::debugPrint("setParameterComplex WT PATH w/o backslashes %s", d.path);
    HB_STD::debugPrint("Requested Modal Profile %s Slot %d - '%s'", getName(), index, d.path);
    // A path of four characters or fewer, such as a bare ".txt", names no profile and empties the
    // slot. emptyDescriptor raises the counter itself, hence the early return.
    if (d.words[HB_SampleFileDescriptor::kStateWord] == HB_SampleFileDescriptor::kStateEmptyRequest ||
        std::strlen(d.path) <= 4)
    {
        emptyDescriptor(index);
        return;
    }
    mRequested[index].fetch_add(1);
}

// ---------------------------------------------------------------------------------------------
// The idle step (main thread)

void Quenta3_HB_ModalResonatorImpl::idleUpdate(HB_AudioObject* module)
{
    // dynamic_cast yields null both for a null pointer and for a module of another type, so either
    // is ignored.
    if (auto* modal = dynamic_cast<Quenta3_HB_ModalResonatorImpl*>(module)) modal->idleUpdate();
}

void Quenta3_HB_ModalResonatorImpl::idleUpdate()
{
    if (ModalTableHandover* tables = builtTables()) refreshTables(*tables); // none: not placed yet
    const Data* p = values();
    const int32_t save = p ? p->save : 0;
    // Exports on the step from 0 to 1 only. While Save stays at 1 nothing more is written; it has
    // to be seen at 0 before the next export. Missing values count as 0.
    if (mPreviousSave == 0 && save == 1) exportCsv();
    mPreviousSave = save;
}

// Does the loading and matching in one write to a table set, so that voices never see a new
// profile with match tables made for the old one.
void Quenta3_HB_ModalResonatorImpl::refreshTables(ModalTableHandover& tables)
{
    const Data* p = values();
    const bool loadWanted =
        mRequested[0].load() != mLoaded[0].load() || mRequested[1].load() != mLoaded[1].load();
    // Without parameter values the last count is kept, so their absence alone never causes a
    // rebuild.
    const int32_t modeCount = p ? modeCountOf(p->density) : mMatchedModes;
    if (loadWanted || modeCount != mMatchedModes || mMatchPending)
    {
        // Null means that no set is free to write. The loaded counters then stay as they are and
        // mMatchPending brings the next tick back here, even if nothing else has changed by then.
        if (ModalTableSet* set = tables.beginWrite())
        {
            mMatchPending = false;
            int32_t loaded[2] = {mLoaded[0].load(), mLoaded[1].load()};
            for (int32_t slot = 0; slot < 2; ++slot)
            {
                // Read once, before the load. If the count goes from 5 to 6 while the file is
                // being read, 5 is stored as loaded, and the next tick sees the difference and
                // loads again.
                const int32_t requested = mRequested[slot].load();
                if (requested == loaded[slot]) continue;
                HB_STD::debugPrint("Start Loading Profile '%s'", mDescriptor[slot].path);
                loadProfileSlot(slot, *set);
                HB_STD::debugPrint("End Loading Profile '%s'", mDescriptor[slot].path);
                loaded[slot] = requested;
            }
            mMatchedModes = modeCount;
            ++mMatchRuns;
            // The match tables depend on both slots and on the mode count, so a change in any of
            // these rebuilds them.
            buildMatchTables(*set, modeCount);
            tables.publish(set);
            // after the publish: a voice that sees the new counter rebuilds from the new tables
            for (int32_t slot = 0; slot < 2; ++slot)
                mLoaded[slot].store(loaded[slot]);
        }
        else
            mMatchPending = true;
    }
}

// Redoes the matching alone for a given mode count: no profile is loaded and the loaded counters
// stay as they are. If no set can be written, the work is left to the next refreshTables.
void Quenta3_HB_ModalResonatorImpl::updateMatch(int32_t modeCount)
{
    ModalTableHandover& tables = ensureTables();
    ModalTableSet* set = tables.beginWrite();
    if (!set)
    {
        mMatchPending = true;
        return;
    }
    mMatchedModes = modeCount;
    ++mMatchRuns;
    buildMatchTables(*set, modeCount);
    tables.publish(set);
}

void Quenta3_HB_ModalResonatorImpl::loadProfileSlot(int32_t slot, ModalTableSet& set)
{
    ModalTable& target = slot == 0 ? set.slotA : set.slotB;
    const HB_SampleFileDescriptor& d = mDescriptor[slot];
    // The path is tested as well as the state word, because emptyDescriptor leaves a different
    // state, kStateEmptied, along with a cleared path.
    if (d.words[HB_SampleFileDescriptor::kStateWord] == HB_SampleFileDescriptor::kStateEmptyRequest ||
        d.path[0] == 0)
    {
        target.setDefault();
        HB_STD::debugPrint(slot == 0 ? "empty Peaks1" : "empty Peaks2");
        return;
    }
    // The search works on a copy, so a failed load leaves the stored descriptor as the user set
    // it.
    HB_SampleFileDescriptor working = d;
    const HB_AudioMan* engine = getOwner();
    const HB_ProcessDescription* description =
        engine ? const_cast<HB_AudioMan*>(engine)->getProcessDescription() : nullptr;
    // On failure the target table is left alone. refreshTables still marks the request as done, so
    // a missing file is not searched for on every tick. mText is shared by both slots and by
    // writeCombinedProfile, so a load replaces the combined text.
    if (!LoadModalProfile(working, description, mText, kProfileTextCapacity)) return;
    // the search may have corrected the path and the found word; nothing else changes
    std::memcpy(mDescriptor[slot].path, working.path, sizeof(working.path));
    mDescriptor[slot].words[HB_SampleFileDescriptor::kFoundWord] =
        working.words[HB_SampleFileDescriptor::kFoundWord];
    ModalResonatorModel model;
    parseModalProfile(model, mText);
    // Sorted before the copy so that the table's leading entries are the strongest modes.
    sortByDescendingGain(model.left);
    sortByDescendingGain(model.right);
    target.copyFrom(model.left);
}

// ---------------------------------------------------------------------------------------------
// Export and the combined profile (main thread)

void Quenta3_HB_ModalResonatorImpl::fillExportTable()
{
    const Data* p = values();
    // With no parameter values the export therefore holds the default table and not the modes of
    // an earlier export.
    mExportTable.setDefault();
    if (!p) return;
    ModeChain chain;
    resonator::MorphedModes morph;
    // Reads the current set without a token, which relies on running on the main thread, where
    // refreshTables also does its writing. Key to Decay uses the last note a voice stored, or 64
    // before there is one.
    chain.build(ensureTables().current(), *p, mLastNote.load(std::memory_order_relaxed), morph);
    alignas(16) float ratio[resonator::kMaxModes], gain[resonator::kMaxModes], decay[resonator::kMaxModes];
    int32_t count = 0;
    chain.top().getModes(resonator::kMaxModes, count, ratio, gain, decay);
    for (int32_t i = 0; i < resonator::kMaxModes; ++i)
        mExportTable.modes[i] = resonator::Mode{ratio[i], gain[i], decay[i]};
    // Computed last because it depends on the modes just stored.
    mExportTable.computeNormalisationGain();
}

// Returns the path only when the whole text has reached the file; each failure gives an empty
// path. The error_code overloads keep file system errors from throwing into the idle step.
fs::path Quenta3_HB_ModalResonatorImpl::exportCsv()
{
    // the user's folder, as profiles are looked up (the machine-wide one is not the user's to write)
    const HB_OptionalPath profiles =
        SFindDirectory(kFolderModalProfiles, kDomainUser, "ostrel", "Quenta3", "Quenta3", kPathOnly);
    if (!profiles || profiles->empty()) return {};
    const fs::path folder = *profiles / "Export";
    std::error_code error;
    // create_directories returns true only if it made something, so a folder that already exists
    // logs nothing. Whether the folder is usable is decided by is_directory below.
    if (fs::create_directories(*profiles, error)) HB_STD::debugPrint("Created Output Directory");
    if (fs::create_directories(folder, error)) HB_STD::debugPrint("Created Export Directory");
    if (!fs::is_directory(folder, error))
    {
        HB_STD::debugPrint("doesn't exist?");
        if (fs::create_directories(folder, error)) HB_STD::debugPrint("Created Export Directory");
        if (!fs::is_directory(folder, error))
            HB_STD::debugPrint("Giving up, can't create export directory...");
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The name resolves to one second, so a second export within that second replaces the first.
    const fs::path file = folder / exportFileName(local);
    fillExportTable();
    const std::string text = exportText(mExportTable);
    FILE* out = std::fopen(file.c_str(), "w");
    if (!out)
    {
        HB_STD::debugPrint("Failed to open file: %s", file.c_str());
        return {};
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // fclose stands first so that the file is closed even after a short write. Its result matters
    // too: buffered text may reach the disk only here, and a full disk then shows up as a failed
    // close.
    if (std::fclose(out) != 0 || !written)
    {
        HB_STD::debugPrint("Failed to write file: %s", file.c_str());
        return {};
    }
    return file;
}

// Captures the modes of slots A and B through a chain of its own, whatever Blend Type says, and
// writes them as profile text. It does nothing until a voice has set mVoiceHasReset.
void Quenta3_HB_ModalResonatorImpl::writeCombinedProfile()
{
    const Data* p = values();
    if (!mVoiceHasReset.load() || !p) return;
    const ModalTableSet& set = ensureTables().current();
    auto* sets = const_cast<ModalTableSet*>(&set);
    resonator::MultiModeBlender blender(&sets->slotA, &sets->slotB);
    const ChainAmounts a = chainAmountsOf(*p);
    resonator::DecayPartialScaleModes decay(&blender, -a.decayExponent); // the opposite sign to the voice's
    resonator::GainScalePartialModes gain(&decay, a.gainScale);
    resonator::StiffnessModes stiffness(&gain, a.stiffness);
    resonator::PositionAttenuationModes position(&stiffness, a.position);
    ModalResonatorModel model;
    model.captureFrom(position);
    const std::string text = writeModelText(model);
    // Text too long for the buffer is cut, leaving one byte of the capacity for the terminator.
    const size_t n = std::min(text.size(), static_cast<size_t>(kProfileTextCapacity - 1));
    std::memcpy(mText, text.data(), n);
    mText[n] = 0;
}

// ---------------------------------------------------------------------------------------------
// Parameter table

const HB_parameter* Quenta3_HB_ModalResonatorImpl::parameterTable()
{
    using namespace Quenta3_EffectParameters;
    // Rows stand in the order of the Parameter enum, since a row's position is its parameter
    // index. A choice's maximum is its number of options less one: Density runs 0..5 for six names
    // in optionNames.
    static const HB_parameter table[kNumParams] = {
        HB_parameter("MDFile1", "Modal Profile 1", k_complex, kUnitGeneric, 0, 624, 0).withFlags(0x8000080),
        HB_parameter("MDFile2", "Modal Profile 2", k_complex, kUnitGeneric, 0, 624, 0).withFlags(0x8000080),
        HB_parameter("Plot", "Plot", 260, kUnitGeneric, 0, kPlotBytes, 0).withFlags(0x500),
        realParameter("Blend", "Blend A/B", 0, 100, 0, kUnitMix),
        HB_parameter("MatchAg", "Blend Type", k_int, kUnitGeneric, 0, 2, 1).withFlags(0x4),
        HB_parameter("Density", "Density", k_int, kUnitGeneric, 0, 5, 3).withFlags(0x4),
        HB_parameter("KeySrc", "Pitch Source", k_int, kUnitGeneric, 0, 0, 0).withFlags(0x20014),
        realParameter("Tune", "Tune", -48, 48, 0),
        sourceParameter("TuneSc", "Tune Mod Source", "TuneDt"),
        realParameter("TuneDt", "Tune Mod Depth", -48, 48, 0).withLinkedName("Tune"),
        realParameter("Detune", "Detune", -100, 100, 0, kUnitCent),
        realParameter("HPF", "Highpass Filter", 0, 100, 0),
        realParameter("Positn", "Position", 0, 100, 0),
        realParameter("Arp", "Atomize", -100, 100, 0),
        HB_parameter("ArpMode", "Atomize Type", k_int, kUnitGeneric, 0, 2, 0).withFlags(0x4),
        realParameter("Decay", "Decay", 0, 100, 50),
        realParameter("Key2D", "Key to Decay", -100, 100, 0),
        realParameter("Normal", "Normalize", -100, 100, 0),
        realParameter("Absorpt", "Absorb", -100, 100, 0),
        realParameter("Dispers", "Disperse", -100, 100, 0),
        // A sustained tone rings a mode of 1 s with the input gain's full resonance: at 50 the
        // start-up sound's stack came out 25 to 30 dB over the oscillator alone and clipped. A newly
        // placed module waits at 2, beside the oscillator's level; stored patches keep their value.
        realParameter("Volume", "Volume", 0, 100, 2),
        realParameter("Dry", "Dry Mix", -100, 100, 0),
        HB_parameter("Funda", "Fundamental Shift", k_float, kUnitGeneric, -48, 48, 0).withFlags(0x0),
        HB_parameter("Harmo", "Harmonise", k_float, kUnitGeneric, -100, 100, 0).withFlags(0x3),
        HB_parameter("Purify", "Purify", k_float, kUnitGeneric, -24, 24, 0).withFlags(0x3),
        HB_parameter("SubCut", "SubCut", k_float, kUnitGeneric, -24, 24, 0).withFlags(0x3),
        HB_parameter("Save", "Save", k_int, kUnitGeneric, 0, 1, 0).withFlags(0x0),
        HB_parameter("SuppDry", "Suppress Dry", k_int, kUnitGeneric, 0, 1, 0).withFlags(0x4),
    };
    return table;
}

// Translates a parameter index into a byte offset in Data. The index must lie in 0..kNumParams -
// 1, as it is used unchecked.
int32_t Quenta3_HB_ModalResonatorImpl::storageOffset(int32_t index) noexcept
{
    // -1 marks the parameters with no field in Data: the two profiles, kept as descriptors, and
    // the plot, made on demand. The other rows follow the enum and not the struct: Highpass comes
    // just before Position here, yet its offset is 44 and Position's is 32. A row missing at the
    // end would read as 0, which is the offset of blend.
    static constexpr int32_t kOffsets[kNumParams] = {
        -1,
        -1,
        -1,
        offsetof(Data, blend),
        offsetof(Data, blendType),
        offsetof(Data, density),
        offsetof(Data, keySource),
        offsetof(Data, tune),
        offsetof(Data, tuneSource),
        offsetof(Data, tuneDepth),
        offsetof(Data, detune),
        offsetof(Data, highPass),
        offsetof(Data, position),
        offsetof(Data, atomize),
        offsetof(Data, atomizeType),
        offsetof(Data, decay),
        offsetof(Data, keyToDecay),
        offsetof(Data, normalize),
        offsetof(Data, absorb),
        offsetof(Data, disperse),
        offsetof(Data, volume),
        offsetof(Data, dry),
        offsetof(Data, fundamentalShift),
        offsetof(Data, harmonise),
        offsetof(Data, purify),
        offsetof(Data, subCut),
        offsetof(Data, save),
        offsetof(Data, suppressDry),
    };
    return kOffsets[index];
}

// Points names at the labels and returns how many there are, both in one comma expression. For a
// parameter without labels it returns 0 and leaves names untouched. The arrays are static, so the
// pointer stays valid after the call.
int32_t Quenta3_HB_ModalResonatorImpl::optionNames(int32_t index, const HB_Name32** names) noexcept
{
    static constexpr HB_Name32 kBlendTypes[kNumBlendTypes] = {"Crossfade", "Interpolate", "Morph"};
    // Label n has to read 8 << n to agree with modeCountOf.
    static constexpr HB_Name32 kDensities[kNumDensities] = {"8 Modes",  "16 Modes",  "32 Modes",
                                                            "64 Modes", "128 Modes", "256 Modes"};
    static constexpr HB_Name32 kAtomizeTypes[kNumAtomizeTypes] = {"Off", "Sweep", "Scatter"};
    switch (index)
    {
    case kBlendType:
        return *names = kBlendTypes, kNumBlendTypes;
    case kDensity:
        return *names = kDensities, kNumDensities;
    case kAtomizeType:
        return *names = kAtomizeTypes, kNumAtomizeTypes;
    default:
        return 0;
    }
}
