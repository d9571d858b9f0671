// The patch text writer: the engine state as "key=value" lines, handed piece by piece to a
// report procedure. The state block runs it twice (count, then write) and appends the compressed
// binary section of the complex parameters marked here (writeBinaryChunks) after the text.

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Text/HB_STD_Text.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_ModuleInfo.h"
#include "Patch/HB_ParaMan.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{

constexpr uint32_t kSkipAlways = kParamFlagHidden | kParamFlagNoKeyboard;
constexpr uint32_t kWriterNamedValues = 0x4000; // named values or a text value
constexpr int32_t kMidiAKeep = 254;       // characters of "MidiA" a first author fills
constexpr int32_t kMidiPKeep = 126;
constexpr int32_t kLineSize = 512; // longest line: two 60-byte names, a 32-byte key and a value

// Halves away from zero, in float as the values are stored: 2.5 gives 3, -0.5 gives -1.
int32_t roundHalfAway(float value)
{
    const float half = 0.49999997f;
    return static_cast<int32_t>(value + (value < 0.f ? -half : half));
}

void report(HB_ParaMan::ReportProc proc, HB_ParaMan* manager, void* context, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

void report(HB_ParaMan::ReportProc proc, HB_ParaMan* manager, void* context, const char* format, ...)
{
    char line[kLineSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    proc(manager, line, context);
}

// report (proc, manager, context, "%s=%s\n", key, text) without the formatter: the parameter lines,
// most of the text, cut to the line size alike.
void reportAssignment(HB_ParaMan::ReportProc proc, HB_ParaMan* manager, void* context, const char* key,
                      const char* text)
{
    char line[kLineSize];
    size_t used = 0;
    for (const char* part : {key, "=", text, "\n"})
    {
        const size_t n = std::min(std::strlen(part), sizeof(line) - 1 - used);
        std::memcpy(line + used, part, n);
        used += n;
    }
    line[used] = 0;
    proc(manager, line, context);
}

// Text of a fixed-size name field that may fill it without a terminator.
std::string recordFieldText(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

// A float value as the reader gets it back bit for bit: two decimals where they hold it ("0.50"),
// else the fewest significant digits that read back to the same float (0.1234 stays 0.1234).
std::string floatText(float value)
{
    // whole numbers below 2^24 (switches, counts, most defaults) print and read back exactly as
    // "N.00": written directly, without the print and scan round trip
    if (value == std::trunc(value) && std::fabs(value) < 16777216.f)
        return (std::signbit(value) ? "-" : "") + std::to_string(static_cast<int32_t>(std::fabs(value))) + ".00";
    char text[48];
    std::snprintf(text, sizeof(text), "%.2f", static_cast<double>(value));
    float back = 0.f;
    if (SScanf(text, "%f", &back) == 1 && std::memcmp(&back, &value, sizeof(float)) == 0) return text;
    for (int digits = 1; digits <= 9; ++digits)
    {
        std::snprintf(text, sizeof(text), "%.*g", digits, static_cast<double>(value));
        if (SScanf(text, "%f", &back) == 1 && std::memcmp(&back, &value, sizeof(float)) == 0) return text;
    }
    std::snprintf(text, sizeof(text), "%.2f", static_cast<double>(value)); // NaN: nothing reads it back
    return text;
}

} // namespace

void HB_ParaMan::countReport(HB_ParaMan*, const char* piece, void* context)
{
    if (context && piece) *static_cast<int32_t*>(context) += static_cast<int32_t>(std::strlen(piece));
}

void HB_ParaMan::appendReport(HB_ParaMan*, const char* piece, void* context)
{
    auto* out = static_cast<PatchText*>(context);
    if (!out || !out->text || !piece || out->overflow) return; // never a text with a hole
    const int32_t n = static_cast<int32_t>(std::strlen(piece));
    if (out->length + n >= out->capacity)
    {
        out->overflow = true; // a cut line would read as another value
        return;
    }
    std::memcpy(out->text + out->length, piece, static_cast<size_t>(n) + 1);
    out->length += n;
}

void HB_ParaMan::createSetting(ReportProc inParamReportProc, void* context)
{
    if (!inParamReportProc)
    {
        HB_STD::debugPrint("HB_ParaMan::createSetting: inParamReportProc is NULL!");
        return;
    }
    const ReportProc proc = inParamReportProc;
    const uint32_t skipMask = kSkipAlways | (m0Instnc != 0 ? kParamFlagNoPreset : 0u);
    const int32_t selected = mSelMod;
    const bool annotated = mPForm == 2;

    if (selected == 0) writeMetaBlock(proc, context);

    report(proc, this, context, "#HB=%s\n", recordFieldText(mServices->getProcessDescription()->sub, 32).c_str());
    report(proc, this, context, "#Vers=%X\n", mGlobals ? mGlobals->version : 0u);
    proc(this, "#Endian=little\n", context);
    if (annotated) proc(this, "\n/*\n\n\tModulator Reference Table\n\n*/\n\n", context);

    report(proc, this, context, "#nm=%d\n", static_cast<int32_t>(mSourceNames.size()));
    for (const HB_ModSourceName& source : mSourceNames)
        report(proc, this, context, "#ms=%s\n", recordFieldText(source.label, sizeof(source.label)).c_str());
    report(proc, this, context, "#nv=%d\n", static_cast<int32_t>(mSelectableNames.size()));
    for (const Name& name : mSelectableNames)
        report(proc, this, context, "#mv=%s\n", recordFieldText(name.data(), name.size()).c_str());

    mCurrentModule = -1;
    if (selected != 0) HB_STD::debugPrint("ParaMan selectedModule: %d\n", selected);
    bool writeSection = true;
    int32_t chunk = 0;
    for (int32_t i = 0; i < mCount; ++i)
    {
        HB_parameter& p = mTable[static_cast<size_t>(i)];
        HB_AudioObject* module = ownerOf(p);
        if (selected != 0 && p.moduleNumber != selected)
        {
            if (!module)
            {
                HB_STD::debugPrint("ALERT: Module with ID %d is NULL", p.moduleNumber);
                continue;
            }
            if (!ownedBySelected(selected, module, p.moduleNumber)) continue;
        }
        if ((p.type & 0xff) == k_meter || (p.flags & skipMask)) continue;
        if (p.moduleNumber != mCurrentModule)
        {
            mCurrentModule = p.moduleNumber;
            writeSection =
                selected != 0 || mPComp == 0 || (module && module->isEnabled(module->getModuleID()));
            if (!writeSection) continue;
            if (annotated)
            {
                const HB_ModuleInfo* info = mServices->getModuleInfo(p.moduleNumber);
                const std::string longName = info ? recordFieldText(info->longName, sizeof(info->longName))
                                                  : (module ? module->getLongName() : "");
                report(proc, this, context, "\n/*\n\n\t%s\n\n*/\n\n", longName.c_str());
            }
            report(proc, this, context, "#cm=%s\n", sectionKey(selected, module, p.moduleNumber).c_str());
        }
        if (!writeSection) continue;
        writeParameterLine(proc, context, p, annotated, chunk);
        if (p.flags & kParamFlagLocked)
            report(proc, this, context, "#lock=%s:%s\n", infoKey(p.moduleNumber).c_str(), p.shortName);
    }
}

void HB_ParaMan::writeParameterLine(ReportProc proc, void* context, HB_parameter& p, bool annotated,
                                    int32_t& chunk)
{
    const char* key = p.shortName; // the first name; aliases follow its terminator
    const float value = getCurrentValue(p.paramNumber, false);
    switch (p.type & 0xff)
    {
    case k_int:
    {
        const HB_Name32* names = nullptr;
        const int32_t count = getOptionNames(p.paramNumber, &names);
        const int32_t position = roundHalfAway(value - p.minValue);
        const bool named = names && position >= 0 && position < count;
        char text[48];
        if ((p.flags & kWriterNamedValues) && named)
            std::snprintf(text, sizeof(text), "'%s'", recordFieldText(names[position], 32).c_str());
        else
            std::snprintf(text, sizeof(text), "%d", roundHalfAway(value));
        if (!annotated)
            reportAssignment(proc, this, context, key, text);
        else if (named)
            report(proc, this, context, "%s=%s\t\t\t\t// %s=%s\n", key, text, p.longName,
                   recordFieldText(names[position], 32).c_str());
        else
            report(proc, this, context, "%s=%s\t\t\t\t// %s\n", key, text, p.longName);
        break;
    }
    case k_float:
    case k_continuous:
        if (annotated)
            report(proc, this, context, "%s=%s\t\t\t// %s\n", key, floatText(value).c_str(), p.longName);
        else
            reportAssignment(proc, this, context, key, floatText(value).c_str());
        break;
    case k_complex:
        mBinaryTotal += static_cast<int32_t>(p.maxValue) + 16;
        p.flags |= kParamFlagClearedOnPresetLoad; // the chunk writer lays out exactly the marked ones
        if (annotated)
            report(proc, this, context, "%s=%d\t\t\t\t// binary data for %s\n", key, chunk, p.longName);
        else
            report(proc, this, context, "%s=%d\n", key, chunk);
        ++chunk;
        break;
    case k_target:
    {
        const int32_t target = static_cast<int32_t>(value);
        const HB_parameter* referenced = value < 0.f ? nullptr : getParameterRecord(target);
        // an index outside the table cannot be named: written as no reference
        if (!referenced)
        {
            if (annotated)
                report(proc, this, context, "%s=none:assigned\t// %s\n", key, p.longName);
            else
                report(proc, this, context, "%s=none:assigned\n", key);
            break;
        }
        const std::string module = infoKey(referenced->moduleNumber);
        if (annotated)
            report(proc, this, context, "%s=%s:%s\t// %s\n", key, module.c_str(), referenced->shortName,
                   p.longName);
        else
            report(proc, this, context, "%s=%s:%s\n", key, module.c_str(), referenced->shortName);
        break;
    }
    default:
        break;
    }
}

// Bank, Author, Description and Usage are escaped; Categories, Features and Character are lists
// the preset database reads as stored.
void HB_ParaMan::writeMetaBlock(ReportProc proc, void* context)
{
    static const struct
    {
        int32_t text; // getMetaText order
        const char* label;
        bool escaped;
    } kFields[] = {{6, "Bank:\n'", true},      {0, "Author:\n'", true},      {1, "Description:\n'", true},
                   {2, "Usage:\n'", true},     {3, "Categories:\n'", false}, {4, "Features:\n'", false},
                   {5, "Character:\n'", false}};
    size_t total = 0;
    for (int32_t k = 0; k < 7; ++k)
    {
        if (!mMetaTexts[k]) return;
        total += strnlen(mMetaTexts[k], static_cast<size_t>(mMetaTextSizes[k]));
    }
    if (total == 0) return;
    proc(this, "/*@Meta\n\n", context);
    for (const auto& field : kFields)
    {
        const std::string text =
            recordFieldText(mMetaTexts[field.text], static_cast<size_t>(mMetaTextSizes[field.text]));
        if (text.empty()) continue;
        proc(this, field.label, context);
        proc(this, (field.escaped ? HB_STD::escapeString(text) : text).c_str(), context);
        proc(this, "'\n\n", context);
        if (field.text == 0) rememberFirstAuthor(text.c_str());
    }
    proc(this, "*/\n\n", context);
}

// "MidiA" keeps the first author of the patch, "MidiP" the file name under which another author
// first saved it.
void HB_ParaMan::rememberFirstAuthor(const char* author)
{
    if (mMidiA[0] == 0) std::snprintf(mMidiA, kMidiAKeep + 1, "%s", author);
    if (std::strcmp(mMidiA, author) != 0 && mMidiP[0] == 0)
        std::snprintf(mMidiP, kMidiPKeep + 1, "%s", recordFieldText(mPFile, sizeof(mPFile)).c_str());
}

// Owned: walking up from the module, the selected module is reached and either runs other modules
// or lists this one among the modules it owns.
bool HB_ParaMan::ownedBySelected(int32_t selected, HB_AudioObject* module, int32_t moduleNumber)
{
    for (HB_AudioObject* up = asModule(module->getParent()); up; up = asModule(up->getParent()))
    {
        if (up->getModuleID() != selected) continue;
        if (up->getClassFlags() & kAOFlagCircuit) return true;
        const HB_ModuleInfo* info = mServices->getModuleInfo(selected);
        if (!info) return false;
        for (int16_t owned : info->ownedModules)
        {
            if (owned == -1) break;
            if (owned == moduleNumber) return true;
        }
        return false;
    }
    return false;
}

// A module preset keys the selected module by its stem so that "Osc2"'s text loads into "Osc1".
std::string HB_ParaMan::sectionKey(int32_t selected, HB_AudioObject* module, int32_t moduleNumber)
{
    if (selected == 0 || !module) return infoKey(moduleNumber);
    if (moduleNumber == selected) return module->getKeyStem();
    return recordFieldText(module->getStoredKey(), HB_AudioObject::kNameSize);
}

std::string HB_ParaMan::infoKey(int32_t moduleNumber)
{
    if (const HB_ModuleInfo* info = mServices->getModuleInfo(moduleNumber))
        return recordFieldText(info->key, sizeof(info->key));
    HB_AudioObject* module = getModuleAt(moduleNumber);
    return module ? recordFieldText(module->getStoredKey(), HB_AudioObject::kNameSize) : std::string();
}
