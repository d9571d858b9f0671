/*
 * Measures which modules load the processor most and turns the result into texts and meters that
 * the parameters point at. The machine texts are gathered once at construction; the rest comes
 * from update, which switches measuring on or off when the status changes, walks the module tree,
 * sorts what it finds and hands the places, the total and the settings to the report methods. Each
 * report method compares with what it last showed and calls notify only for a change, so a steady
 * state sends the host nothing. The helpers use the owner unchecked and rely on update having
 * tested it.
 */
#include "Engine/Meters/HB_CPU_Reporter.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Meters/HB_NoteCount.h"
#include "Model/HB_MainLoopCircuit.h"

#include <fmt/format.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

using R = HB_CPU_Reporter;

namespace
{

constexpr uint32_t kTypeComplexText = 0x604;
constexpr uint32_t kFlagInstance = 0x8000;
constexpr uint32_t kFlagBytePayload = 0x8000000;
// At 16 samples a tick this is 1600 samples, about 33 ms at 48 kHz.
constexpr uint64_t kFreshTicks = 100; // a module not processed for longer counts as idle
constexpr float kHighSampleRate = 64000.f;
constexpr int32_t kMaxAdviceLength = 510;
constexpr char kInitialAdvice[] = "Run Module Performance Test for suggestions.";
constexpr char kNoAdvice[] = "None available.";

// The maximum value carries the size of the text buffer in bytes, so it has to match the array
// that getParameterPointer returns for the same parameter.
HB_parameter textParameter(const char* shortName, const char* longName, int32_t size)
{
    return HB_parameter(shortName, longName, kTypeComplexText, kUnitGeneric, 0.f, static_cast<float>(size),
                        0.f)
        .withFlags(kFlagInstance | kFlagBytePayload);
}

// Built on the first call and never changed afterwards, so the returned pointers stay valid.
// Entries are found by position: the order of the push_back calls must follow the Parameter enum,
// 1 status + 10 meters + 10 lines + 2 meters + 6 texts = 29 = kNumParams.
const HB_parameter* parameterTable()
{
    static const std::vector<HB_parameter> table = []
    {
        std::vector<HB_parameter> t;
        t.push_back(HB_parameter("Status", "Status", k_int, kUnitGeneric, 0.f, 1.f, 0.f).withFlags(0x8080));
        for (int32_t i = 0; i < R::kNumMeters; ++i)
        {
            char shortName[16];
            char longName[16];
            HB_STD::sprintv(shortName, "Meter%d", i);
            HB_STD::sprintv(longName, "Meter %d", i);
            t.push_back(HB_parameter(shortName, longName, k_meter, kUnitGeneric, 0.f, 100.f, 0.f)
                            .withFlags(kFlagInstance));
        }
        for (int32_t i = 0; i < R::kNumMeters; ++i)
        {
            char shortName[16];
            char longName[16];
            HB_STD::sprintv(shortName, "Module%d", i);
            HB_STD::sprintv(longName, "Module %d", i);
            t.push_back(textParameter(shortName, longName, R::kLineSize));
        }
        t.push_back(HB_parameter("Voices", "Number of Voices", k_meter, kUnitGeneric, 0.f, 100.f, 0.f)
                        .withFlags(kFlagInstance));
        t.push_back(HB_parameter("CPU tot", "CPU total", k_meter, kUnitGeneric, 0.f, 100.f, 0.f)
                        .withFlags(kFlagInstance));
        t.push_back(textParameter("CPUMake", "CPU Make", R::kMachineSize));
        t.push_back(textParameter("Cores", "Cores", R::kLineSize));
        t.push_back(textParameter("GHz", "GHz", R::kLineSize));
        t.push_back(textParameter("CPUFeat", "CPU Features", R::kLineSize));
        t.push_back(textParameter("SampleR", "Sample Rate", R::kLineSize));
        t.push_back(textParameter("Suggest", "Suggestions", R::kAdviceSize));
        return t;
    }();
    return table.data();
}

// Cuts text that is too long and always terminates it; size must be at least 1, or size - 1 wraps
// around.
void copyText(char* to, size_t size, const std::string& text)
{
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(to, text.data(), n);
    to[n] = 0;
}

// The value of the first "key : value" line of /proc/cpuinfo; "" when missing.
std::string cpuInfoValue(const char* key)
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    const size_t keyLength = std::strlen(key);
    while (std::getline(in, line))
    {
        // A prefix compare, so the key must be spelled as the line begins; the tabs before the
        // colon don't matter.
        if (line.compare(0, keyLength, key) != 0) continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const size_t start = line.find_first_not_of(" \t", colon + 1);
        return start == std::string::npos ? std::string() : line.substr(start);
    }
    return {};
}

// Physical cores: distinct (physical id, core id) pairs; the logical count without them.
int64_t physicalCores(int64_t logical)
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    std::string package;
    // A set, because hyperthreads of one core repeat the same pair: 8 logical processors on 4
    // cores leave 4 entries.
    std::set<std::pair<std::string, std::string>> cores;
    while (std::getline(in, line))
    {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        // The value starts two characters after the colon; the test keeps substr from throwing on
        // a line that ends at the colon.
        const std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : std::string();
        // Within a processor's block "physical id" comes before "core id", so the package
        // remembered here belongs to the next core id. Without it, core 0 of two packages would
        // count once.
        if (line.rfind("physical id", 0) == 0) package = value;
        if (line.rfind("core id", 0) == 0) cores.emplace(package, value);
    }
    return cores.empty() ? logical : static_cast<int64_t>(cores.size());
}

// A cpufreq value of cpu0 in GHz (the files hold kHz); 0 when missing.
double cpuFrequencyGHz(const char* file)
{
    std::ifstream in(std::string("/sys/devices/system/cpu/cpu0/cpufreq/") + file);
    double kHz = 0.0;
    // 3600000 kHz gives 3.6; a file that is missing or does not start with a number gives 0.
    return in >> kHz ? kHz * 1e-6 : 0.0;
}

// The current clock: cpufreq, else the "cpu MHz" that virtual machines still report.
double currentFrequencyGHz()
{
    const double cpufreq = cpuFrequencyGHz("scaling_cur_freq");
    if (cpufreq > 0.0) return cpufreq;
    const std::string mhz = cpuInfoValue("cpu MHz");
    return mhz.empty() ? 0.0 : std::strtod(mhz.c_str(), nullptr) * 1e-3;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction

HB_CPU_ReporterImpl* HB_CPU_ReporterImpl::create(HB_AudioMan* engine, const char* name)
{
    return new (std::nothrow) HB_CPU_ReporterImpl(engine, name);
}

HB_CPU_ReporterImpl::HB_CPU_ReporterImpl(HB_AudioMan* engine, const char* name)
    : HB_SimpleAudioObject(engine, name)
{
    setModuleProperties(0, R::kNumParams, 0, 0, 0);
    for (int32_t i = 0; i < R::kNumMeters; ++i)
        HB_STD::sprintv(mLines[i], "-");
    HB_STD::sprintv(mFeaturesText, "-");
    HB_STD::sprintv(mSampleRateText, "-");
    HB_STD::sprintv(mAdvice, "%s", kInitialAdvice);
    // Reads system files and allocates strings, so construction doesn't belong on the audio
    // thread. The current clock is a snapshot of this moment and is not refreshed by update.
    describeMachine();
}

HB_CPU_ReporterImpl::~HB_CPU_ReporterImpl()
{
    HB_STD::debugPrint("HB_CPU_ReporterImpl destructor called.");
}

void HB_CPU_ReporterImpl::describeMachine()
{
    utsname system{};
    const std::string machine = uname(&system) == 0 ? system.machine : "";
    copyText(
        mMachine, sizeof(mMachine),
        fmt::format("Machine: {} {} {}", cpuInfoValue("vendor_id"), cpuInfoValue("model name"), machine));
    // sysconf returns -1 on failure, which is shown as 0.
    const int64_t logical = std::max<int64_t>(sysconf(_SC_NPROCESSORS_ONLN), 0);
    const int64_t logicalMax = std::max<int64_t>(sysconf(_SC_NPROCESSORS_CONF), 0);
    const int64_t physical = physicalCores(logical);
    // Online and configured counts for logical processors; only one physical count is known, so it
    // stands on both sides, as in "Cores: 8/8 (L) 4/4 (P)".
    copyText(mCores, sizeof(mCores),
             fmt::format("Cores: {}/{} (L) {}/{} (P)", logical, logicalMax, physical, physical));
    copyText(mFrequencies, sizeof(mFrequencies),
             fmt::format("GHz: {} (min: {}, max: {})", currentFrequencyGHz(),
                         cpuFrequencyGHz("cpuinfo_min_freq"), cpuFrequencyGHz("cpuinfo_max_freq")));
    HB_STD::debugPrint("%s", mMachine);
    HB_STD::debugPrint("%s", mCores);
    HB_STD::debugPrint("%s", mFrequencies);
}

const HB_parameter* HB_CPU_ReporterImpl::getParamInfo(int32_t index)
{
    return index >= 0 && index < R::kNumParams ? parameterTable() + index : nullptr;
}

void* HB_CPU_ReporterImpl::getParameterPointer(int32_t index)
{
    // The enum names only the first meter and the first line, so both ranges are resolved before
    // the switch: index 5 gives mMeters[4], index 20 gives mLines[9], the total line. Apart from
    // the status, which lives in the data block, the pointers lead into this object and are valid
    // only as long as it lives.
    if (index >= R::kMeter0 && index < R::kMeter0 + R::kNumMeters) return &mMeters[index - R::kMeter0];
    if (index >= R::kModule0 && index < R::kModule0 + R::kNumMeters) return mLines[index - R::kModule0];
    switch (index)
    {
    case R::kStatus:
        return getDataBlock();
    case R::kVoices:
        return &mVoices;
    case R::kCpuTotal:
        return &mTotal;
    case R::kCpuMake:
        return mMachine;
    case R::kCores:
        return mCores;
    case R::kGHz:
        return mFrequencies;
    case R::kCpuFeatures:
        return mFeaturesText;
    case R::kSampleRate:
        return mSampleRateText;
    case R::kSuggest:
        return mAdvice;
    default:
        return nullptr;
    }
}

void HB_CPU_ReporterImpl::CPU_ReporterVoice::processBlock(int32_t, int32_t) noexcept
{
    if (globals) lastTick = globals->totalTicks;
}

// ---------------------------------------------------------------------------------------------
// Update

int32_t HB_CPU_ReporterImpl::readStatus()
{
    const auto* data = static_cast<const R::Data*>(getDataBlock());
    // Without a data block the status reads as off, and update reports nothing.
    return data ? data->status : 0;
}

// Goes along the siblings and recurses into the children, so circuits and the modules inside them
// all get the flag.
void HB_CPU_ReporterImpl::setMeasuringTree(HB_AudioObject* first, bool on)
{
    for (HB_AudioObject* m = first; m; m = asModule(m->getNextSibling()))
    {
        m->setMeasuring(on);
        setMeasuringTree(asModule(m->getFirstChild()), on);
    }
}

void HB_CPU_ReporterImpl::collect(HB_AudioObject* first, uint64_t limit, float scale, std::vector<Entry>& out)
{
    for (HB_AudioObject* m = first; m; m = asModule(m->getNextSibling()))
    {
        const uint32_t flags = m->getClassFlags();
        // Circuits are left out of the list, but the recursion below still enters them, so the
        // modules they hold are counted one by one.
        const bool listed =
            (flags & (kAOFlagAudioModulator | kAOFlagAudioMixer)) != 0 && (flags & kAOFlagCircuit) == 0;
        if (listed && m->getLastMeasuredTick() >= limit)
        {
            const float share = m->getLoad();
            // The load is measured for one voice; with 4 sounding notes a share of 1.5 ranks as 6.
            out.push_back({m, m->getReplicationCount() > 2 ? share * scale : share});
        }
        collect(asModule(m->getFirstChild()), limit, scale, out);
    }
}

void HB_CPU_ReporterImpl::update()
{
    HB_AudioMan* engine = getOwner();
    if (!engine) return;
    HB_AudioObject* root = engine->getMainLoopCircuit();
    const int32_t status = readStatus();
    // Handled before the return for status 0, so that switching off also clears the measuring flag
    // in the tree.
    if (status != mLastStatus)
    {
        HB_STD::debugPrint("Status Changed");
        mLastStatus = status;
        setMeasuringTree(root, status == 1);
    }
    if (status == 0) return;

    HB_MultiChannelMIDI_NoteCount* counter = engine->getNoteCounter();
    // Without a counter one voice is assumed. With no note sounding mVoices shows 0, while the
    // scale below stays at 1 so that loads don't vanish.
    const int32_t voices = counter ? counter->getNoteCount(-1, -1) : 1;
    mVoices = static_cast<float>(voices);
    const float scale = static_cast<float>(std::max(voices, 1));
    const globalData* g = engine->getGlobalData();
    const uint64_t ticks = g ? g->totalTicks : 0;
    // At tick 5000 modules measured since tick 4900 count. The test keeps the unsigned subtraction
    // from wrapping in the first 100 ticks, which would exclude every module.
    const uint64_t limit = ticks > kFreshTicks ? ticks - kFreshTicks : ticks;

    std::vector<Entry> entries; // main thread: may allocate
    collect(root, limit, scale, entries);
    // Stable, so modules with equal load keep their tree order and their lines don't swap places,
    // and notify the host, from one update to the next.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.load > b.load; });
    const int32_t count = static_cast<int32_t>(entries.size());
    float total = 0.f;
    // Sums all entries, including those beyond the nine that get a place.
    for (const Entry& e : entries)
        total += e.load;

    // Has to start empty, because the hints are only ever appended.
    char advice[R::kAdviceSize] = {};
    int32_t hints = 0;
    // Runs over all places even when fewer modules were found; a null entry overwrites a line left
    // from an earlier update. The order also gives the hints of the heaviest modules first claim
    // on the advice.
    for (int32_t place = 0; place < R::kNumPlaces; ++place)
        reportModule(place, place < count ? &entries[static_cast<size_t>(place)] : nullptr, voices, advice,
                     &hints);
    reportTotal(total);
    reportSettings();
    // Strictly above 64000: 48000 adds nothing, 88200 adds the hint. It comes after the module
    // hints and is not counted against kMaxHints.
    if (g && g->sampleRate > kHighSampleRate)
        std::strncat(advice, "Reduce Samplerate. ", sizeof(advice) - std::strlen(advice) - 1);

    // compare what would be shown: an empty advice shows as "None available." and is not news
    char shown[R::kAdviceSize];
    HB_STD::sprintv(shown, "%s", advice[0] ? advice : kNoAdvice);
    shown[kMaxAdviceLength] = 0;
    if (std::strcmp(shown, mAdvice) != 0)
    {
        std::memcpy(mAdvice, shown, sizeof(mAdvice));
        notify(R::kSuggest);
    }
}

void HB_CPU_ReporterImpl::reportModule(int32_t place, const Entry* entry, int32_t voices, char* advice,
                                       int32_t* hints)
{
    char line[R::kLineSize];
    if (entry)
    {
        HB_AudioObject* m = entry->module;
        const float share = m->getLoad();
        // Same rule as in collect, where the scale is at least 1: with 0 or 1 voices the plain
        // share is shown. A share of 2.5 with 4 voices sets the meter to 10, while the text keeps
        // both factors.
        const bool scaled = m->getReplicationCount() > 2 && voices > 1;
        mMeters[place] = scaled ? share * static_cast<float>(voices) : share;
        if (scaled)
            HB_STD::sprintv(line, "%s (%f x %d voices)", m->getName(), share, voices);
        else
            HB_STD::sprintv(line, "%s (%f)", m->getName(), share);
        const char* hint = m->getCpuHint();
        if (hint && *hints < R::kMaxHints)
        {
            ++*hints;
            // strncat's limit excludes the terminator, hence the - 1: with 500 characters in the
            // 512-byte buffer at most 11 more are taken.
            std::strncat(advice, hint, R::kAdviceSize - std::strlen(advice) - 1);
        }
    }
    else
    {
        mMeters[place] = 0.f;
        HB_STD::sprintv(line, "n/a");
    }
    // Only a changed text is announced; the meter above is written without a notification. The new
    // text is in place before notify, so a host reading it during the callback gets the current
    // line.
    if (std::strcmp(line, mLines[place]) != 0)
    {
        std::memcpy(mLines[place], line, sizeof(line));
        notify(R::kModule0 + place);
    }
}

// A total of 130 shows as 130 in the text and as 100 on the meter. Since mReportedTotal starts at
// 0, the line keeps its initial "-" until a total other than 0 arrives.
void HB_CPU_ReporterImpl::reportTotal(float total)
{
    constexpr int32_t kTotal = R::kNumMeters - 1;
    // compared unclamped: a total above 100 is news only when it moves
    if (total == mReportedTotal) return;
    mReportedTotal = total;
    HB_STD::sprintv(mLines[kTotal], "CPU Total (%f)", total);
    mMeters[kTotal] = std::clamp(total, 0.f, 100.f);
    notify(R::kModule0 + kTotal);
}

void HB_CPU_ReporterImpl::reportSettings()
{
    const globalData* g = getOwner()->getGlobalData();
    if (!g) return;
    // Compared as a whole number, so a change in the fraction alone isn't reported. The -1 that
    // mLastSampleRate starts with makes the first real rate count as a change.
    const int32_t rate = static_cast<int32_t>(g->sampleRate);
    if (rate != mLastSampleRate)
    {
        mLastSampleRate = rate;
        HB_STD::sprintv(mSampleRateText, "SampleRate: %d", rate);
        notify(R::kSampleRate);
    }
    if (g->instructionSet != mLastInstructionSet)
    {
        mLastInstructionSet = g->instructionSet;
        HB_STD::sprintv(mFeaturesText, "Instruction Set: %d", g->instructionSet);
        notify(R::kCpuFeatures);
    }
}

// Turns the module's own parameter number into the engine's: with a first index of 200, kSuggest
// (28) is sent as 228.
void HB_CPU_ReporterImpl::notify(int32_t parameter)
{
    getOwner()->callHostCallback(1, getFirstParameterIndex() + parameter);
}
