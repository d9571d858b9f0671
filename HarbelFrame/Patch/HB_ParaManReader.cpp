// The patch text reader: the entry with its nesting guard, and the stages around the lines (meta
// block, product pre-scan, binary image, closing steps). The lines are HB_ParaManReaderLines.cpp.

#include "Patch/HB_ParaManReader.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Text/HB_STD_Text.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Manager/HB_EngineMessages.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Patch/HB_ParaMan.h"
#include "Patch/HB_ParamSnapshot.h"
#include "Patch/HB_PresetAdapter.h"
#include "Patch/HB_StateBlock.h"
#include "Script/HB_ScriptMachine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace
{

constexpr uint32_t kModuleSkipMask = kParamFlagNoKeyboard;                   // mode 2
constexpr uint32_t kPatchSkipMask = kParamFlagHidden | kParamFlagNoKeyboard; // modes 0 and 1
constexpr uint32_t kNeverDefaulted =
    kParamFlagHidden | kParamFlagNoKeyboard | kParamFlagLocked | kParamFlagNoPreset;
constexpr uint32_t kComplexText = 0x604;
constexpr int32_t kMetaSearchStop = 50; // the "$$$$" search stops this many characters early
constexpr int32_t kMaxProductName = 32;
constexpr int32_t kTextMetaLimit = 512; // Description and Usage; Bank and Author 128
constexpr int32_t kNameMetaLimit = 128;
constexpr HB_AOMessage kMessageModulePreset = 92;

// Meta labels in the order they are looked up, with the manager's text index and UTF-8 limit.
struct MetaLabel
{
    const char* label;
    int32_t text;  // HB_ParaMan's meta text index
    int32_t limit; // 0: only unescaped
};
constexpr MetaLabel kMetaLabels[] = {
    {"Bank:", 6, kNameMetaLimit},  {"Author:", 0, kNameMetaLimit}, {"Description:", 1, kTextMetaLimit},
    {"Usage:", 2, kTextMetaLimit}, {"Categories:", 3, 0},          {"Features:", 4, 0},
    {"Character:", 5, 0},
};

// First index of needle in text[from, end), -1 when absent.
int32_t findText(const char* text, int32_t from, int32_t end, const char* needle)
{
    const int32_t n = static_cast<int32_t>(std::strlen(needle));
    for (int32_t i = std::max(from, 0); i + n <= end; ++i)
        if (std::memcmp(text + i, needle, static_cast<size_t>(n)) == 0) return i;
    return -1;
}

bool startsWith(const char* text, int32_t end, const char* prefix)
{
    const int32_t n = static_cast<int32_t>(std::strlen(prefix));
    return n <= end && std::memcmp(text, prefix, static_cast<size_t>(n)) == 0;
}

// Restores the manager's reading fields however the read ends.
struct ReadScope
{
    ReadScope(int32_t& level, int32_t& module, int32_t& position, bool& reading)
        : levelRef(level), moduleRef(module), positionRef(position), readingRef(reading), savedModule(module),
          savedPosition(position), savedReading(reading)
    {
        readingRef = true;
        ++levelRef;
    }
    ~ReadScope()
    {
        moduleRef = savedModule;
        positionRef = savedPosition;
        --levelRef;
        readingRef = savedReading;
    }
    int32_t& levelRef;
    int32_t& moduleRef;
    int32_t& positionRef;
    bool& readingRef;
    int32_t savedModule;
    int32_t savedPosition;
    bool savedReading;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Entry

bool HB_ParaMan::setStateInfo(const char* text, int32_t length, int32_t mode)
{
    if (!text || length < 0)
    {
        text = "";
        length = 0;
    }
    if (mStateInfoLevel < -1)
    {
        HB_STD::debugPrint("stateInfoLevel negative");
        mStateInfoLevel = -1;
    }
    // one image per nesting level; a ninth level would share one, so it is refused
    if (mStateInfoLevel + 1 >= kMaxStateInfoNesting)
    {
        HB_STD::debugPrint("stateInfoLevel exceeds limit");
        return false;
    }
    if (mode != 2) mOutDtd = 0.f;
    ReadScope scope(mStateInfoLevel, mCurrentModule, mParsePosition, mReading);
    return HB_ParaManReader(*this, text, length, mode).read();
}

void HB_ParaMan::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    if (message == kMessageModulePreset && data)
    {
        const int32_t selected = mSelMod;
        mSelMod = value;
        const char* text = static_cast<const char*>(data);
        setStateInfo(text, static_cast<int32_t>(std::strlen(text)), 2);
        mSelMod = selected;
    }
    else if (message == HB_ParamSnapshot::kMessagePatchVersion)
        setRevision(value, true);
    HB_AudioObject::receiveMessage(sender, message, value, data);
}

void HB_ParaMan::receiveCommand(const char* command, const char* argument)
{
    if (!command || !argument) return;
    const bool lock = std::strcmp(command, "lock Parameter") == 0;
    if (!lock && std::strcmp(command, "unlock Parameter") != 0) return;
    int32_t index = -1;
    SScanf(argument, "%d", &index);
    if (index < 0 || index >= mCount) return;
    HB_parameter& p = mTable[static_cast<size_t>(index)];
    if (lock)
        p.flags |= kParamFlagLocked;
    else
        p.flags &= ~kParamFlagLocked;
    HB_STD::debugPrint(lock ? "locked %s" : "unlocked %s", p.longName);
}

// ---------------------------------------------------------------------------------------------
// One read

namespace
{
std::vector<std::string> sourceLabels(const std::vector<HB_ModSourceName>& names)
{
    std::vector<std::string> out;
    for (const HB_ModSourceName& name : names)
        out.emplace_back(name.label, strnlen(name.label, sizeof(name.label)));
    return out;
}
template <class Names> std::vector<std::string> nameTexts(const Names& names)
{
    std::vector<std::string> out;
    for (const auto& name : names)
        out.emplace_back(name.data(), strnlen(name.data(), name.size()));
    return out;
}
} // namespace

HB_ParaManReader::HB_ParaManReader(HB_ParaMan& manager, const char* text, int32_t length, int32_t mode)
    : m(manager), mText(text), mLength(length), mMode(mode), mSelected(manager.mSelMod),
      mSkipMask(mode == 2 ? kModuleSkipMask : kPatchSkipMask),
      mSources(sourceLabels(manager.mSourceNames), nameTexts(manager.mSelectableNames))
{
    // a module preset never resets what it does not name
    if (mSelected != 0 || mMode == 2) mDefaults = kKeepUnnamed;
    std::fill(std::begin(mOwnedModules), std::end(mOwnedModules), int16_t{-1});
}

HB_ParaManReader::~HB_ParaManReader() = default;

bool HB_ParaManReader::read()
{
    if (mMode != 2)
    {
        std::memset(m.mMidiA, 0, sizeof(m.mMidiA));
        std::memset(m.mMidiP, 0, sizeof(m.mMidiP));
    }
    m.broadcastMessage(0, HB_Message_StateSet, 0, nullptr);
    const int32_t start = mMode != 2 ? readMetaBlock() : 0;
    if (mMode != 2) preScanProduct(start);
    findBinaryImage(start);
    m.mCurrentModule = -1;
    m.mPName = 1;
    // every source selector read would count the modulation usage again: the read counts it once
    // after its values (a nested read leaves it to the outer one), before the rules and the modules'
    // state message, which may ask for it
    const bool outer = m.beginUsageDeferral();
    try
    {
        readLines(start);
        closeValues();
    }
    catch (...)
    {
        m.endUsageDeferral(outer, true);
        throw;
    }
    m.endUsageDeferral(outer, true);
    close();
    return !mDamaged;
}

const char* HB_ParaManReader::productName() const
{
    return m.mServices->getProcessDescription()->sub;
}

// ---------------------------------------------------------------------------------------------
// Meta block

int32_t HB_ParaManReader::textEnd() const
{
    return static_cast<int32_t>(strnlen(mText, static_cast<size_t>(mLength)));
}

int32_t HB_ParaManReader::readMetaBlock()
{
    const int32_t end = textEnd();
    int32_t block = findText(mText, 0, end, "@Meta");
    if (block < 0) block = findText(mText, 0, end, "@meta");
    if (block < 0) return 0;

    struct Found
    {
        int32_t from = -1; // first character of the value
        int32_t length = 0;
    } found[7];
    int32_t lastEnd = -1;
    for (int32_t k = 0; k < 7; ++k)
    {
        const int32_t label = findText(mText, block, end, kMetaLabels[k].label);
        if (label < 0) continue;
        int32_t p = label + static_cast<int32_t>(std::strlen(kMetaLabels[k].label));
        while (p < end && static_cast<uint8_t>(mText[p]) <= 32)
            ++p;
        if (p >= end || mText[p] != '\'') continue;
        const int32_t from = ++p;
        while (p < end && mText[p] != '\'')
            p += mText[p] == '\\' ? 2 : 1;
        if (p >= end) continue; // no closing quote: absent
        found[k] = {from, p - from};
        lastEnd = std::max(lastEnd, p + 1);
    }
    if (lastEnd < 0) return 0;
    const int32_t close = findText(mText, lastEnd, end, "*/");
    const int32_t start = close < 0 ? end : close + 2;
    if (mSelected != 0) return start;

    int32_t sizes[7] = {};
    for (int32_t k = 0; k < 7; ++k)
        if (found[k].from >= 0) sizes[kMetaLabels[k].text] = found[k].length + 1;
    m.allocateTextBuffers(sizes);
    // "/*@meta" marks an older writer's Mac Roman texts; "/*@Meta" and the rest stay as they are
    const int32_t codePage = startsWith(mText, end, "/*@meta") ? 1 : 0;
    for (int32_t k = 0; k < 7; ++k)
        if (found[k].from >= 0)
            storeMetaField(kMetaLabels[k].text, mText + found[k].from, found[k].length, kMetaLabels[k].limit,
                           codePage);
    return start;
}

void HB_ParaManReader::storeMetaField(int32_t which, const char* value, int32_t length, int32_t limit,
                                      int32_t codePage)
{
    char* buffer = m.mMetaTexts[which];
    const int32_t size = m.mMetaTextSizes[which];
    if (!buffer || size <= 0) return;
    std::memset(buffer, 0, static_cast<size_t>(size));
    std::memcpy(buffer, value, static_cast<size_t>(std::min(length, size - 1)));
    HB_STD::unescapeString(buffer);
    if (limit > 0) m.convertMetaText(buffer, std::min(limit, size), codePage);
    mMetaSeen[which] = true;
}

// ---------------------------------------------------------------------------------------------
// Product pre-scan and adapters

void HB_ParaManReader::preScanProduct(int32_t start)
{
    const int32_t end = textEnd();
    const int32_t at = findText(mText, start, end, "#HB=");
    if (at < 0) return;
    char product[kMaxProductName + 1] = {};
    int32_t n = 0;
    for (int32_t p = at + 4; p < end && n < kMaxProductName && static_cast<uint8_t>(mText[p]) >= 32; ++p)
        product[n++] = mText[p];
    chooseAdapter(product, false);
}

void HB_ParaManReader::chooseAdapter(const char* product, bool fromLine)
{
    if (std::strncmp(product, productName(), sizeof(HB_ProcessDescription::sub)) == 0) return;
    if (fromLine && mSelected != 0) return;
    HB_STD::debugPrint("seeking for a PresetAdapter for '%s'", product);
    HB_AudioMan* engine = m.getOwner();
    HB_PresetAdapter* adapter = engine ? engine->findPresetAdapter(product) : nullptr;
    if (!adapter) return;
    HB_STD::debugPrint("FOUND IT");
    mAdapter = adapter;
    if (mSelected != 0)
    {
        HB_STD::debugPrint("using PresetAdapter for Module Preset");
        return;
    }
    adapter->prepare();
    if (fromLine || adapter->hasDefaults()) return;
    HB_STD::debugPrint("no defaults");
    mDefaults = kKeepUnnamed;
}

// ---------------------------------------------------------------------------------------------
// Binary image

void HB_ParaManReader::findBinaryImage(int32_t start)
{
    const int32_t end = textEnd();
    for (int32_t p = start; end - start > kMetaSearchStop && p < end - kMetaSearchStop; ++p)
    {
        if (std::memcmp(mText + p, "$$$$", 4) != 0) continue;
        int64_t size = 0;
        int32_t q = p + 4;
        while (q < end && mText[q] >= '0' && mText[q] <= '9')
            size = std::min<int64_t>(size * 10 + (mText[q++] - '0'), INT32_MAX);
        if (size == 0)
            HB_STD::debugPrint("couldn't determine max size of compressed binary chunk.../n");
        else if (size > kMaxImageBytes)
            HB_STD::debugPrint("Horribly big number for binary chunk: %d/n", static_cast<int32_t>(size));
        else if (!expandSection(q, static_cast<int32_t>(size)))
            mDamaged = true;
        p += 3;
    }
    if (mHasImage)
    {
        mDamaged = false; // one of the sections decoded
        return;
    }
    // legacy layout: the chunks follow the text, from the first multiple of four after its terminator
    const int32_t image = start + ((end - start + 1 + 3) & ~3);
    if (image >= mLength) return;
    mImage.assign(reinterpret_cast<const uint8_t*>(mText) + image,
                  reinterpret_cast<const uint8_t*>(mText) + mLength);
    mHasImage = true;
}

bool HB_ParaManReader::expandSection(int32_t from, int32_t size)
{
    const int32_t available = textEnd() - from;
    // walk the text first: a broken section allocates nothing
    if (!decodeBinarySection(nullptr, mText + from, available, size)) return false;
    std::vector<uint8_t> image(static_cast<size_t>(size), 0);
    if (!decodeBinarySection(image.data(), mText + from, available, size)) return false;
    mImage.swap(image);
    mHasImage = true;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Defaults state

void HB_ParaManReader::setDefaults(int32_t state)
{
    if (state == kResetUnnamed && mDefaults != kResetUnnamed)
    {
        for (HB_parameter& p : m.mTable)
            p.flags |= kParamFlagClearedOnPresetLoad;
        mMarked = true;
    }
    else if (state == kKeepUnnamed && mDefaults == kResetUnnamed)
    {
        for (HB_parameter& p : m.mTable)
            p.flags &= ~kParamFlagClearedOnPresetLoad;
    }
    mDefaults = state;
}

// ---------------------------------------------------------------------------------------------
// Closing steps

void HB_ParaManReader::closeValues()
{
    if (mDefaults == kResetUnnamed)
        for (int32_t k = 0; k < 7; ++k)
            if (!mMetaSeen[k] && m.mMetaTexts[k])
                std::memset(m.mMetaTexts[k], 0, static_cast<size_t>(m.mMetaTextSizes[k]));
    if (mVersion != 0) m.setRevision(static_cast<int32_t>(mVersion), false);
    // only the marks this read set: a nested read leaves the outer read's marks alone
    for (HB_parameter& p : m.mTable)
    {
        if (!mMarked || !(p.flags & kParamFlagClearedOnPresetLoad)) continue;
        p.flags &= ~kParamFlagClearedOnPresetLoad;
        if (mDefaults == kResetUnnamed && !(p.flags & kNeverDefaulted)) resetUnnamedParameter(p);
    }
}

void HB_ParaManReader::close()
{
    mScript.reset();
    if (mAdapter)
    {
        const bool wasImmediate = m.isImmediate();
        m.setImmediate(true);
        mAdapter->applyRules();
        m.setImmediate(wasImmediate);
    }
    m.broadcastMessage(0, HB_Message_StateSet, mRevision != 0 ? mRevision : HB_ParaMan::kRevision, nullptr);
}

void HB_ParaManReader::resetUnnamedParameter(HB_parameter& p)
{
    switch (p.type & 0xff)
    {
    case k_complex:
    {
        HB_AudioObject* module = m.ownerOf(p);
        if (module && module->setComplexParameterDefault(p.moduleParamNumber)) return;
        if ((p.type & 0xffff) != kComplexText) return;
        const std::vector<char> empty(static_cast<size_t>(std::max(1.f, p.maxValue)), '\0');
        m.setParameterValueComplex(p.paramNumber, empty.data(), static_cast<int32_t>(empty.size()));
        return;
    }
    case k_int:
    case k_float:
    case k_continuous:
    case k_target:
        setValue(p, p.defaultValue);
        return;
    default:
        return;
    }
}

// A number read from a text, held to the parameter's range as host values are: not a number
// gives the default; a parameter whose range a later line may widen keeps any finite value.
float HB_ParaManReader::heldToRange(const HB_parameter& p, float value) const
{
    if (std::isnan(value)) return p.defaultValue;
    if (p.extraFlags & kParamExtraNoClamping) return std::isfinite(value) ? value : p.defaultValue;
    return std::clamp(value, p.minValue, std::max(p.minValue, p.maxValue));
}

// A value differing from the current one (or either not a number) is set at once and the host
// told; a preset load jumps, the render fades it in.
void HB_ParaManReader::setValue(HB_parameter& p, float value)
{
    const float current = m.getCurrentValue(p.paramNumber, false);
    if (value == current && !std::isnan(value) && !std::isnan(current)) return;
    m.setParam(p.paramNumber, true, value, m.mGlobals ? m.mGlobals->sampleRate : 44100.f);
    if (HB_AudioMan* engine = m.getOwner()) engine->callHostCallback(1, p.paramNumber);
}
