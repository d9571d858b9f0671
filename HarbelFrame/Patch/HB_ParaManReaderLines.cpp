// The patch text reader's lines: collecting the significant characters of each line, the header
// keys, module sections, parameter values, locks, developer directives and script blocks.

#include "Patch/HB_ParaManReader.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Model/HB_ModuleInfo.h"
#include "Patch/HB_ParaMan.h"
#include "Patch/HB_PresetAdapter.h"
#include "Patch/HB_StateBlock.h"
#include "Script/HB_ScriptMachine.h"
#include "Script/ParamKeyWords.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{

// This bit marks parameters whose value the text has yet to name. readParameter takes it off, so
// what still carries it at the end of the read is what the text left out.
constexpr uint32_t kPending = kParamFlagClearedOnPresetLoad;
// A complex parameter with this flag may take its value as quoted text on the line itself instead
// of a chunk number.
constexpr uint32_t kNamedValues = 0x4000;
constexpr uint32_t kBytePayload = 0x8000000;
// Parameters with one of these flags hold an index into a source list, so readParameter translates
// the number before storing it.
constexpr uint32_t kSelectorFlags =
    HB_ModSourceTables::kModSourceSelector | HB_ModSourceTables::kVcaSourceSelector;
// Tested against extraFlags, not flags, and only while a module preset is read (mSelected is not
// 0).
constexpr uint32_t kExtraNotInModulePresets = 0x2;
constexpr int32_t kOutdatedRevision = 22276;
constexpr int32_t kKeySplitWindow = 8; // the colon of "module:parameter" lies within these

bool equals(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0;
}

// The short name, or, with the alias flag, any name of the zero-separated list behind it.
bool matchesName(const HB_parameter& p, const char* key)
{
    // The name field is a fixed block of kShortNameSize bytes that may be filled without a
    // terminator, hence the bounded strnlen below and the length test ahead of memcmp.
    const char* entry = p.shortName;
    const char* end = p.shortName + HB_parameter::kShortNameSize;
    const size_t keyLength = std::strlen(key);
    // The first entry is looked at even when it is empty; after it, an empty entry ends the list.
    while (entry < end && (entry == p.shortName || *entry))
    {
        const size_t room = static_cast<size_t>(end - entry);
        const size_t length = strnlen(entry, room);
        if (length == keyLength && std::memcmp(entry, key, length) == 0) return true;
        if (!p.hasAlias) return false;
        entry += length + 1;
    }
    return false;
}

// "module:parameter": the first colon within the first 8 characters ends the module key, every
// later one there is cut out too; the parameter key follows the last. False without a colon.
bool splitReference(char* value, const char** module, const char** parameter)
{
    // With "LFO1:Rate" first and last are both 4, giving "LFO1" and "Rate". With "A:B:C" they are
    // 1 and 3, giving "A" and "C". A colon at index 8 or later is not seen, so a module key has at
    // most 7 characters. On false, the text and both output pointers are left as they were.
    int32_t first = -1, last = -1;
    for (int32_t i = 0; i < kKeySplitWindow && value[i]; ++i)
        if (value[i] == ':')
        {
            if (first < 0) first = i;
            last = i;
        }
    if (first < 0) return false;
    for (int32_t i = first; i <= last; ++i)
        if (value[i] == ':') value[i] = '\0';
    *module = value;
    *parameter = value + last + 1;
    return true;
}

// A number of the form the directives take: optional sign and at least one digit.
bool isDecimal(const char* text)
{
    if (*text == '-' || *text == '+') ++text;
    // Tested after the sign is passed, so an empty text and a lone "-" are both refused.
    if (!*text) return false;
    for (; *text; ++text)
        if (*text < '0' || *text > '9') return false;
    return true;
}

struct LegacyKey
{
    const char* from;
    const char* to;
};
// Old and new keys here have the same length, so the in-place copy in renameLegacy fits. An entry
// added to either table must not have a longer new key than old one.
constexpr LegacyKey kLegacyModuleKeys[] = {{"M4>11", "4in11"}, {"M4>12", "4in12"}, {"M4>13", "4in13"},
                                           {"M4>41", "4in41"}, {"M4>42", "4in42"}, {"M4>43", "4in43"}};
constexpr LegacyKey kLegacyOscillatorKeys[] = {{"COsc1", "OSC1"}, {"COsc2", "OSC2"}};

// Replaces the key in place at the first entry that matches it exactly; a key not in the table
// stays as it is.
template <size_t N> void renameLegacy(char* key, const LegacyKey (&table)[N])
{
    for (const LegacyKey& entry : table)
        if (equals(key, entry.from))
        {
            std::strcpy(key, entry.to); // never longer than the key it replaces
            return;
        }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Collecting lines

void HB_ParaManReader::readLines(int32_t start)
{
    // Lookahead for comments, scripts and the end mark is tested against this index, so nothing
    // behind the terminator is taken for text.
    const int32_t end = textEnd();
    char line[kLineLimit + 1];
    int32_t n = 0;
    int32_t keyLength = -1; // index of the first "=", -1 before it
    bool quoted = false;
    // Closes the collected line, passes it on and resets the state for the next one. A line
    // without "=" is dropped here and reading goes on; false means that handleLine asked to stop.
    auto handle = [&]() -> bool
    {
        line[n] = '\0';
        const bool goOn = keyLength < 0 || handleLine(line, keyLength);
        n = 0;
        keyLength = -1;
        quoted = false;
        return goOn;
    };
    int32_t p = start;
    while (p < end)
    {
        // One pass adds at most one character, so testing before the append keeps index 251 of the
        // 252 free for the terminator that handle writes. What follows the skipped character is
        // collected as a new line, which needs its own "=" to have any effect.
        if (n >= kLineLimit)
        {
            // a full line is handled as collected; the next character is passed over
            if (!handle()) return;
            ++p;
            ++mLine;
            continue;
        }
        const char c = mText[p];
        const char next = p + 1 < end ? mText[p + 1] : '\0';
        // Letters, bytes of multi-byte characters and the rest above "=" have no special meaning
        // and skip the switch. The unsigned cast puts bytes from 128 up on this path too, where
        // char is signed.
        if (static_cast<uint8_t>(c) > '=')
        {
            line[n++] = c;
            ++p;
            continue;
        }
        switch (c)
        {
        case '\n':
            ++mLine;
            [[fallthrough]];
        case '\r':
            ++p;
            if (!handle()) return;
            break;
        case ' ':
        case '\t':
            // Blanks count only between single quotes, so "Vol = 50" is collected like "Vol=50"
            // while an option name keeps its spaces. The quote state affects nothing else:
            // comments, "<" and "$" act the same inside quotes.
            if (quoted) line[n++] = c;
            ++p;
            break;
        case '\'':
            line[n++] = c;
            quoted = !quoted;
            ++p;
            break;
        case '/':
            if (next == '/')
            {
                // Stops in front of the line break, so the switch still sees it, counts the line
                // and handles what was collected before the comment.
                while (p < end && mText[p] != '\n' && mText[p] != '\r')
                    ++p;
            }
            else if (next == '*')
            {
                // Line breaks inside the comment are counted but do not end the line, so text
                // before and after it joins up. A comment that is never closed takes the rest of
                // the text.
                int32_t q = p + 2;
                while (q < end && !(mText[q] == '*' && q + 1 < end && mText[q + 1] == '/'))
                    if (mText[q++] == '\n') ++mLine;
                p = q < end ? q + 2 : end;
            }
            else
            {
                line[n++] = c;
                ++p;
            }
            break;
        case '<':
            // A "<" without "?" is simply dropped. A script block leaves the collected characters
            // alone, so collecting goes on behind it where it left off.
            p = next == '?' ? runScript(p + 2, end) : p + 1;
            break;
        case '=':
            if (keyLength < 0)
            {
                // The first "=" becomes a terminator, which makes the buffer two strings: "Vol=50"
                // gives keyLength 3, the key at 0 and the value at 4. Later "=" signs belong to
                // the value.
                keyLength = n;
                line[n++] = '\0';
            }
            else
                line[n++] = c;
            ++p;
            break;
        case '$':
        {
            // "$$" not followed by a third "$" within two characters ends the text: "$$$$" at its third
            const bool ends =
                next == '$' && !(p + 2 < end && mText[p + 2] == '$') && !(p + 3 < end && mText[p + 3] == '$');
            if (ends)
            {
                handle();
                return;
            }
            ++p;
            break;
        }
        default:
            line[n++] = c;
            ++p;
            break;
        }
    }
    // The last line may end with the text rather than a line break, so what is left is handled
    // here.
    handle();
}

int32_t HB_ParaManReader::runScript(int32_t position, int32_t limit)
{
    HB_STD::debugPrint("start Compile in line %d\n", mLine);
    // Created at the first script block and kept, so later blocks of the same read run on the same
    // machine.
    if (!mScript) mScript = std::make_unique<HB_ScriptMachine>(m.getKeyWords());
    m.mParsePosition = position;
    // The machine gets the current line number and gives back its own, which keeps mLine in step
    // across the block. The consumed count is clamped, so the returned position lies between the
    // block's start and the limit whatever the machine reports.
    const int32_t read = mScript->runScriptBlock(mText + position, mLine, limit - position);
    mLine = mScript->line;
    return position + std::clamp(read, 0, limit - position);
}

// ---------------------------------------------------------------------------------------------
// One line

bool HB_ParaManReader::handleLine(char* line, int32_t keyLength)
{
    char* value = line + keyLength + 1;
    // A key with nothing behind the "=" changes nothing and does not stop the reading.
    if (!*value) return true;
    const char* key = line;
    if (key[0] == '#')
    {
        bool stop = false;
        // A "#" key that is no header key falls through and may still name a parameter of the open
        // section.
        if (handleHeader(key, value, stop)) return !stop;
    }
    char renamed[9] = {};
    if (inSection() && mSectionAliases && mSelected == 0 && mAdapter)
    {
        const char* alias = mAdapter->renameParameter(key);
        // The pointers are compared, not the texts: the same pointer back means there is no new
        // name. At most 8 characters are copied into the 9 zeroed bytes, so the name stays
        // terminated.
        if (alias != key)
        {
            std::memcpy(renamed, alias, strnlen(alias, 8));
            key = renamed;
        }
    }
    // Parameters go before directives: a "!" key that the open section knows as a parameter is
    // read as its value.
    if (HB_parameter* p = inSection() ? findInSection(key) : nullptr)
    {
        readParameter(*p, value);
        return true;
    }
    if (key[0] == '!' && m.mDirectivesEnabled) applyDirective(key, value);
    return true;
}

bool HB_ParaManReader::inSection() const
{
    return m.mCurrentModule >= 0;
}

// True when the key is a header key (handled here); stop asks to end the line reading.
bool HB_ParaManReader::handleHeader(const char* key, char* value, bool& stop)
{
    if (equals(key, "#HB"))
    {
        HB_STD::debugPrint("Preset from '%s'", value);
        chooseAdapter(value, true);
    }
    else if (equals(key, "#nm") || equals(key, "#nv"))
    {
        int32_t count = 0;
        SScanf(value, "%d", &count);
        // Counts from 0 to 4096 pass; 5000 or -1 is treated as 0, and the read goes on with an
        // empty count.
        if (count < 0 || count > kMaxSourceCount)
        {
            HB_STD::debugPrint("ALERT! source count %d out of range", count);
            count = 0;
        }
        if (key[2] == 'v')
            mSources.setVcaSourceCount(count);
        else
        {
            // Here the count alone gives away a preset that came from another product. An adapter
            // that is already chosen is kept, and the choice is made before the count is stored.
            if (!mAdapter && count == 13 && equals(productName(), "Glimmerfield"))
            {
                HB_STD::debugPrint("importing Falkirt preset into Glimmerfield\n");
                chooseAdapter("Falkirt", false);
            }
            mSources.setModSourceCount(count);
        }
    }
    else if (equals(key, "#ms"))
        mSources.addModSource(value);
    else if (equals(key, "#mv"))
        mSources.addVcaSource(value);
    else if (equals(key, "#defaults"))
    {
        if (equals(value, "yes"))
            setDefaults(kResetUnnamed);
        else if (equals(value, "no"))
            setDefaults(kKeepUnnamed);
    }
    else if (equals(key, "#Vers"))
    {
        uint32_t version = 0;
        // The version is hexadecimal: "1A" is 26. Zero or an unreadable value keeps the earlier
        // mVersion, yet is still passed to the adapter. Only an adapter chosen before this line
        // gets it here.
        SScanf(value, "%X", &version);
        if (version != 0) mVersion = version;
        if (mAdapter) mAdapter->setVersion(static_cast<int32_t>(version));
    }
    else if (equals(key, "#patchname"))
    {
        if (equals(value, "yes")) m.mPName = 1;
        if (equals(value, "no")) m.mPName = 0;
    }
    else if (equals(key, "#lock"))
        stop = mMode == 1 && !lockParameter(value);
    else if (equals(key, "#cm"))
        stop = !openSection(value);
    else
        return false;
    return true;
}

bool HB_ParaManReader::lockParameter(char* value)
{
    const char* module = "";
    const char* parameter = "";
    HB_AudioMan* engine = m.getOwner();
    HB_parameter* p = nullptr;
    if (splitReference(value, &module, &parameter) && engine) p = engine->findParameter(module, parameter);
    if (!p)
    {
        HB_STD::debugPrint("#lock, no Param found : '%s:%s'\n", module, parameter);
        return false;
    }
    // readParameter respects this flag in modes other than 1, so the value stands against later
    // reads in those modes.
    p->flags |= kParamFlagLocked;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Module sections

bool HB_ParaManReader::openSection(char* value)
{
    // The key is copied because the renaming steps write into it and may need more room than the
    // line has left.
    char key[kLineLimit + 1];
    std::snprintf(key, sizeof(key), "%s", value);
    renameLegacy(key, kLegacyModuleKeys);
    // The old section is closed before the new one is looked up. If the lookup fails, the
    // following parameter lines find no section instead of landing in the previous module.
    m.mCurrentModule = -1;
    mSectionAliases = false;
    if (mSelected != 0) return openSelectedSection(key);

    // The first section of a whole-engine read settles the matter: with no "#defaults" line before
    // it, parameters the text does not name are reset.
    if (mDefaults == kUndecided) setDefaults(kResetUnnamed);
    renameLegacy(key, kLegacyOscillatorKeys);
    // The adapter sees the key after both legacy renames. Its answer decides whether handleLine
    // asks it for parameter names in this section.
    if (mAdapter) mSectionAliases = mAdapter->renameModule(key, sizeof(key));
    HB_AudioMan* engine = m.getOwner();
    m.mCurrentModule = engine ? engine->findModuleIndex(key) : -1;
    return true; // an unknown module only makes its lines be ignored
}

// A module preset: the selected module, its remembered sub-modules, or a module it owns.
bool HB_ParaManReader::openSelectedSection(char* key)
{
    if (mAdapter) mAdapter->renameModule(key, kLineLimit + 1);
    HB_AudioObject* selected = m.getModuleAt(mSelected);
    // The section of the selected module itself. Its owned modules are noted here, so their
    // sections are recognised by the next step only when they come after this one.
    if (selected && selected->findAlias(key))
    {
        m.mCurrentModule = mSelected;
        const HB_ModuleInfo* info = m.mServices->getModuleInfo(mSelected);
        if (info && info->ownedModules[0] != -1)
        {
            std::copy(std::begin(info->ownedModules), std::end(info->ownedModules), mOwnedModules);
            mHasOwnedModules = true;
        }
        return true;
    }
    if (mHasOwnedModules)
        for (int16_t id : mOwnedModules)
        {
            HB_AudioObject* module = id >= 0 ? m.getModuleAt(id) : nullptr;
            // A stored key that fills its whole field has no terminator, so its length is tested
            // before strcmp may read it.
            if (!module ||
                strnlen(module->getStoredKey(), HB_AudioObject::kNameSize) >= HB_AudioObject::kNameSize ||
                !equals(module->getStoredKey(), key))
                continue;
            m.mCurrentModule = id;
            return true;
        }
    // Last, the whole engine is searched in index order. Only the first match counts: it must be
    // the selected module or lie below it in the parent chain, otherwise false ends the line
    // reading.
    const bool numbered = selected && selected->hasNumberedKey();
    for (int32_t id = 0; id < m.getModuleCount(); ++id)
    {
        if (!matchesSelectedKey(id, key, numbered)) continue;
        for (HB_AudioObject* up = m.getModuleAt(id); up; up = HB_AudioObject::asModule(up->getParent()))
            if (up->getModuleID() == mSelected)
            {
                m.mCurrentModule = id;
                return true;
            }
        return false; // the first match is not the selected module's
    }
    return false;
}

bool HB_ParaManReader::matchesSelectedKey(int32_t id, const char* key, bool numbered)
{
    HB_AudioObject* module = m.getModuleAt(id);
    if (!module) return false;
    const char* stored = module->getStoredKey();
    if (strnlen(stored, HB_AudioObject::kNameSize) < HB_AudioObject::kNameSize && equals(stored, key))
        return true;
    // Without a numbered key, only the exact stored key matches. With one, the engine's own lookup
    // and the module's aliases are accepted too.
    if (!numbered) return false;
    HB_AudioMan* engine = m.getOwner();
    if (engine && engine->findModuleIndex(key) == id) return true; // its key or an alternative one
    return module->findAlias(key);
}

// ---------------------------------------------------------------------------------------------
// Parameter lines

// Cyclically through the current module's parameters, from after the one found last.
HB_parameter* HB_ParaManReader::findInSection(const char* key)
{
    HB_AudioObject* module = m.getModuleAt(m.mCurrentModule);
    if (!module) return nullptr;
    const int32_t first = module->getFirstParameterIndex();
    const int32_t count = std::min(module->countParameters(false), m.mCount - first);
    if (first < 0 || count <= 0) return nullptr;
    // With first 100, count 5 and 102 found last, the order is 103, 104, 100, 101, 102. Lines in
    // table order therefore match at the first try, and a name used twice in a module reaches its
    // second parameter on the second line. A last hit outside this module starts the search at its
    // first parameter.
    const int32_t from = mLastFound >= first && mLastFound < first + count ? mLastFound - first + 1 : 0;
    for (int32_t k = 0; k < count; ++k)
    {
        const int32_t id = first + (from + k) % count;
        HB_parameter& p = m.mTable[static_cast<size_t>(id)];
        if (!matchesName(p, key)) continue;
        mLastFound = id;
        return &p;
    }
    return nullptr;
}

void HB_ParaManReader::readParameter(HB_parameter& p, char* value)
{
    // Taken off before the tests below, so a parameter that is named but skipped still counts as
    // named.
    p.flags &= ~kPending;
    const uint32_t kind = p.type & 0xff;
    // Mode 1 overrides the locked and no-preset flags, but not the skip mask, the module preset
    // exclusion or the meter test.
    if (((p.flags & (kParamFlagLocked | kParamFlagNoPreset)) && mMode != 1) ||
        (mSelected != 0 && (p.extraFlags & kExtraNotInModulePresets)) || (p.flags & mSkipMask) ||
        kind == k_meter)
        return;
    switch (kind)
    {
    case k_int:
    {
        int32_t v = 0;
        // An option given by name is stored as its position plus the minimum: with minimum 1 the
        // third name gives 3. An unknown name leaves 0, which is then held to the parameter's
        // range.
        if (value[0] == '\'')
        {
            char* close = std::strchr(value + 1, '\'');
            if (close) *close = '\0';
            const HB_Name32* names = nullptr;
            const int32_t count = m.getOptionNames(p.paramNumber, &names);
            for (int32_t i = 0; names && i < count; ++i)
                if (strnlen(names[i], 32) < 32 && equals(names[i], value + 1))
                {
                    v = static_cast<int32_t>(p.minValue) + i;
                    break;
                }
            setValue(p, heldToRange(p, static_cast<float>(v)));
            return;
        }
        SScanf(value, "%d", &v);
        // The number refers to the sources listed in the text, so the "#nm", "#nv", "#ms" and
        // "#mv" lines have to come before the parameters that use them.
        if (p.flags & kSelectorFlags) v = mSources.translate(v, p.flags, p.maxValue, p.longName);
        // The name alone is not enough: the section must be the manager's own module and the value
        // above 100. The value is then noted for the rest of the read as well as stored like any
        // other integer.
        if (v > 100 && equals(p.longName, "Revision") && m.mCurrentModule == m.getModuleID())
        {
            m.mLoadedRevision = v;
            m.mOutDtd = v >= kOutdatedRevision ? 1.f : 0.f;
            mRevision = v;
        }
        setValue(p, heldToRange(p, static_cast<float>(v)));
        return;
    }
    case k_float:
    case k_continuous:
    {
        float v = 0.f;
        SScanf(value, "%f", &v);
        setValue(p, heldToRange(p, v));
        return;
    }
    case k_complex:
        readComplex(p, value);
        return;
    case k_target:
    {
        const char* module = "";
        const char* parameter = "";
        // The value is the target's parameter number. Even "none" needs a colon behind it to be
        // recognised; it stores -1, bypassing the range. A missing colon or an unknown target
        // leaves the old value.
        if (!splitReference(value, &module, &parameter)) return;
        if (equals(module, "none"))
        {
            setValue(p, -1.f);
            return;
        }
        HB_AudioMan* engine = m.getOwner();
        if (const HB_parameter* target = engine ? engine->findParameter(module, parameter) : nullptr)
            setValue(p, static_cast<float>(target->paramNumber));
        return;
    }
    default:
        return;
    }
}

void HB_ParaManReader::readComplex(HB_parameter& p, char* value)
{
    const size_t length = std::strlen(value);
    // For 'abc' the length is 5: the last character is cut, textLength is 3 and 4 bytes are passed
    // on. An empty pair of quotes has length 2 and goes on to the chunk number, where it fails as
    // undefined.
    if ((p.flags & kNamedValues) && length > 2 && (value[0] == '\'' || value[0] == '"'))
    {
        value[length - 1] = '\0';
        const int32_t textLength = static_cast<int32_t>(length - 2);
        HB_STD::debugPrint("k_VariableList '%s' - %d", value + 1, textLength);
        m.setParameterValueComplex(p.paramNumber, value + 1, textLength + 1); // with its terminator
        return;
    }
    int32_t chunk = -1;
    SScanf(value, "%d", &chunk);
    // Stays -1 when no number could be read. Here, as with a missing image or chunk below, the
    // parameter keeps its value.
    if (chunk < 0)
    {
        HB_STD::debugPrint("CHUNK INDEX UNDEFINED - '%s'", value);
        return;
    }
    int32_t size = 0;
    const uint8_t* data =
        findBinaryChunk(mHasImage ? mImage.data() : nullptr, static_cast<int32_t>(mImage.size()), chunk,
                        &size, (p.flags & kBytePayload) != 0);
    if (!data)
    {
        HB_AudioObject* module = m.ownerOf(p);
        HB_STD::debugPrint("CHUNK IS NULL - %s %s\n", module ? module->getName() : "?", p.longName);
        return;
    }
    m.setParameterValueComplex(p.paramNumber, data, size);
}

// ---------------------------------------------------------------------------------------------
// Developer directives (only while the default preset is read at start-up)

void HB_ParaManReader::applyDirective(const char* key, const char* value)
{
    HB_AudioMan* engine = m.getOwner();
    if (!engine) return;
    struct Choice
    {
        const char* text;
        int32_t value;
    };
    // Sets the override to the number of the matching text, so "AVX2" stores 7 under override 9.
    // Texts are compared exactly; with no match the override stays untouched and the result is
    // false.
    auto choose = [&](int32_t override, std::initializer_list<Choice> choices) -> bool
    {
        for (const Choice& c : choices)
            if (equals(value, c.text))
            {
                engine->setOverride(override, c.value);
                return true;
            }
        return false;
    };
    if (equals(key, "!INSTRUCTION_SET"))
    {
        if (!choose(9, {{"SKALAR", 0}, {"SSE4.2", 5}, {"AVX", 6}, {"AVX2", 7}, {"AVX512F", 8}}))
            HB_STD::debugPrint("'%s' is not a known Intel instruction set. (SKALAR|SSE4.2|AVX|AVX2|AVX512F)",
                               value);
    }
    else if (equals(key, "!EDITOR"))
        choose(0, {{"YES", 1}});
    else if (equals(key, "!EDITOR_WIDTH") || equals(key, "!EDITOR_HEIGHT"))
    {
        int32_t n = 0;
        // The character at index 8 is the first one after "!EDITOR_", so "W" picks the width and
        // anything else the height. Values with other characters, such as "800px", are ignored as
        // a whole.
        if (isDecimal(value) && SScanf(value, "%d", &n) == 1) engine->setOverride(key[8] == 'W' ? 7 : 8, n);
    }
    else if (equals(key, "!MIDI_LATENCY_OFFSET"))
        engine->setOverride(6, equals(value, "NO") ? 1 : 0);
    else if (equals(key, "!DEBUG_SOME_MIDI_NOTE_CASES"))
        choose(5, {{"YES", 1}});
    else if (equals(key, "!PRINT_PUBLIC_PARAMS"))
        choose(2, {{"YES", 1}});
    else if (equals(key, "!PRINT_BINARY_STATE"))
        choose(3, {{"YES", 1}});
    else if (equals(key, "!SMOOTH_MIDI_CTRLS"))
        choose(4, {{"OFF", 0}, {"LIGHT", 1}, {"SMOOTH", 2}});
}
