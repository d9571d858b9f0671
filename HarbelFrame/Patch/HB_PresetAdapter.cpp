/*
 * Applies a product's rename tables and value rules to a patch text being read. When the alias
 * table has a group for a module's key, renameModule leaves the start of that group in
 * aliasSectionStart, where renameParameter begins its search, so a module's key has to be handled
 * before its parameter keys. applyRules works on the engine's values instead of the text and
 * belongs after loading. The engine and the tables are borrowed and must stay alive while the
 * adapter is in use.
 */
#include "Patch/HB_PresetAdapter.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Manager/HB_AudioManager.h"

#include <cstring>

namespace
{

constexpr size_t kKeySize = 8;

// Whether the zero-terminated text equals the key of at most 8 bytes.
bool keyEquals(const char* text, const char (&key)[kKeySize])
{
    // A key may fill all 8 bytes without a terminator, so its length is bounded here. Testing
    // text[length] rejects longer texts: "Osc12" does not equal the key "Osc".
    const size_t length = strnlen(key, kKeySize);
    return std::strncmp(text, key, length) == 0 && text[length] == '\0';
}

bool opensModuleGroup(const HB_AdapterAlias& entry)
{
    return keyEquals("#cm", entry.oldKey);
}

// A zero-terminated copy of a key of at most 8 bytes.
struct KeyText
{
    explicit KeyText(const char (&key)[kKeySize])
    {
        std::memcpy(text, key, kKeySize);
        text[kKeySize] = '\0';
    }
    char text[kKeySize + 1];
};

} // namespace

HB_PresetAdapter::HB_PresetAdapter(HB_AudioMan* owner, int32_t code, const char* name)
    : engine(owner), productCode(code)
{
    // A null name leaves originName empty, as its initializer set it.
    if (name)
    {
        const size_t length = strnlen(name, kOriginNameSize - 1);
        std::memcpy(originName, name, length);
        originName[length] = '\0';
    }
}

HB_PresetAdapter::~HB_PresetAdapter() = default;

bool HB_PresetAdapter::renameModule(char* key, size_t capacity)
{
    // A key without a terminator inside its buffer is refused before it is read as a string.
    if (!key || capacity == 0 || strnlen(key, capacity) == capacity) return false;
    for (int32_t i = 0; i < moduleRenameCount; ++i)
    {
        const HB_AdapterAlias& entry = moduleRenames[i];
        if (!keyEquals(key, entry.oldKey)) continue;
        const KeyText oldKey(entry.oldKey);
        const KeyText newKey(entry.newKey);
        HB_STD::debugPrint("renamed %s into %s\n", oldKey.text, newKey.text);
        size_t length = strnlen(newKey.text, kKeySize);
        if (length > capacity - 1) length = capacity - 1;
        std::memcpy(key, newKey.text, length);
        key[length] = '\0';
        // One rename per call: with entries A to B and B to C, the key A ends as B.
        break;
    }
    // The group is looked up by the key as it now stands, after renaming and cutting.
    for (int32_t i = 0; i < parameterAliasCount; ++i)
    {
        const HB_AdapterAlias& entry = parameterAliases[i];
        if (!opensModuleGroup(entry) || !keyEquals(key, entry.newKey)) continue;
        aliasSectionStart = i + 1;
        HB_STD::debugPrint("Module %s has Parameter aliases starting at %X\n", key,
                           static_cast<unsigned>(aliasSectionStart));
        return true;
    }
    return false;
}

const char* HB_PresetAdapter::renameParameter(const char* key)
{
    if (!key) return key;
    // A start of 0 finds nothing when the table opens with a "#cm" entry, because the loop then
    // ends at once.
    for (int32_t i = aliasSectionStart; i < parameterAliasCount; ++i)
    {
        const HB_AdapterAlias& entry = parameterAliases[i];
        if (opensModuleGroup(entry)) break;
        if (!keyEquals(key, entry.oldKey)) continue;
        HB_STD::debugPrint("renamed %s into %s\n", key, KeyText(entry.newKey).text);
        // Points into the alias table, so it is valid as long as the table is.
        return entry.newKey;
    }
    return key;
}

void HB_PresetAdapter::applyRules()
{
    // Rules run in table order, and the value is read from the engine again for each of them.
    for (int32_t i = 0; i < ruleCount; ++i)
    {
        const HB_AdapterRule& rule = rules[i];
        const KeyText moduleKey(rule.moduleKey);
        const KeyText parameterKey(rule.parameterKey);
        const HB_parameter* parameter = engine->findParameter(moduleKey.text, parameterKey.text);
        if (!parameter) continue;
        HB_STD::debugPrint("HB_PresetAdapter::applyRules() %s %s", moduleKey.text, parameter->longName);
        const int32_t index = parameter->paramNumber;
        float v = engine->getParameterValue(index, false);
        HB_STD::debugPrint("current value: %f", static_cast<double>(v));
        switch (rule.operation)
        {
        case 0:
            v = v * rule.a;
            break;
        case 1:
            v = v * rule.a + rule.b;
            break;
        case 2:
            // Scales around b: with a = 2 and b = 0.5, 0.75 becomes 1.
            v = (v - rule.b) * rule.a + rule.b;
            break;
        case 3:
            v = v + rule.a;
            break;
        case 4:
            v = rule.a;
            break;
        // The value is still written back below, as it was read.
        default:
            break;
        }
        HB_STD::debugPrint("new value: %f", static_cast<double>(v));
        engine->setParameterValue(index, false, v);
    }
}

bool HB_PresetAdapter::hasDefaults()
{
    return true;
}

void HB_PresetAdapter::prepare()
{
}

void HB_PresetAdapter::setVersion(int32_t newVersion)
{
    version = newVersion;
}
