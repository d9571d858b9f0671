#include "Engine/Midi/HB_MidiAssignMap.h"

#include "Core/Params/HB_ConstantTables.h"
#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/System/HB_STD_Memory.h"
#include "Core/Text/HB_STD_Text.h"
#include "Core/Params/HB_Types.h"
#include "Files/HB_FileView.h"
#include "Files/HB_FilesystemSupport.h"
#include "Files/HB_SpecialFolders.h"
#include "Model/HB_IParameterProvider.h"
#include "Model/HB_ModuleInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>
#include <vector>

namespace
{

// process-wide: reading and writing the assign file, across all maps
std::mutex gFileMutex;
std::atomic<uint32_t> gChangeCount{0};

constexpr const char* kLimitMessage =
    "error: MidiAssignMap::setNumberOfMIDIassigns, number of assigns is limited to 1024";

// Index of text among the first count names; 0 when none matches (exact, case-sensitive).
uint8_t indexOfName(const HB_Name32* names, int count, const char* text)
{
    for (int i = 0; i < count; ++i)
        if (std::strcmp(names[i], text) == 0) return static_cast<uint8_t>(i);
    return 0;
}

const char* modeName(uint8_t mode)
{
    return mode < kNumMidiAssignModeNames ? kMidiAssignModeNames[mode] : "none";
}

const char* typeName(uint8_t type)
{
    return type < kNumMidiControllerKindNames ? kMidiControllerKindNames[type] : "Encoder127";
}

// The short name and, for a parameter with aliases, each alias in turn.
bool shortNameMatches(const HB_parameter& p, const char* name)
{
    const char* end = p.shortName + HB_parameter::kShortNameSize;
    for (const char* n = p.shortName; n < end && *n;)
    {
        const size_t length = strnlen(n, static_cast<size_t>(end - n));
        if (n + length < end && std::strcmp(n, name) == 0) return true;
        if (!p.hasAlias) break;
        n += length + 1;
    }
    return false;
}

void trim(char* text)
{
    size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t'))
        text[--length] = 0;
    size_t start = 0;
    while (text[start] == ' ' || text[start] == '\t')
        ++start;
    std::memmove(text, text + start, length - start + 1);
}

// A line without anything to keep: blanks and tabs, perhaps before a "//" comment.
bool isBlankOrComment(const char* line)
{
    while (*line == ' ' || *line == '\t')
        ++line;
    return *line == 0 || std::strncmp(line, "//", 2) == 0;
}

// The parameter index of an assignment's name text "Module:Param"; -1 for a text without a
// parameter ("none"); nullopt when the provider lacks the module or parameter.
std::optional<int32_t> parameterOfName(char* name, int32_t controller, HB_IParameterProvider* provider)
{
    const auto first = static_cast<unsigned char>(name[0]);
    if (first < '!' || first >= 128)
    {
        HB_STD::debugPrint("Param starts non-ascii '%s'", name);
        return -1;
    }
    if (controller < 0 || controller > 127) return -1;
    char* colon = static_cast<char*>(std::memchr(name, ':', strnlen(name, 8)));
    if (!colon) return -1;
    *colon = 0;
    char* parameterName = colon + 1;
    if (char* blank = static_cast<char*>(std::memchr(parameterName, ' ', strnlen(parameterName, 8))))
        *blank = 0;
    const HB_parameter* p = MidiAssignMap::findParameterByName(provider, name, parameterName);
    if (!p)
    {
        HB_STD::debugPrint("MIDI assign dropped: unknown module or parameter '%s:%s'", name, parameterName);
        return std::nullopt;
    }
    return p->paramNumber;
}

} // namespace

MidiAssignMap::MidiAssignMap()
{
    mAssigns = static_cast<MidiAssign*>(HB_MALLOC(sizeof(MidiAssign) * kTableSize));
    mPages = static_cast<MidiAssignPage*>(HB_MALLOC(sizeof(MidiAssignPage) * kPageTableSize));
    HB_ASSERT(mAssigns && mPages);
    std::memset(mAssigns, 0, sizeof(MidiAssign) * kTableSize);
    std::memset(mPages, 0, sizeof(MidiAssignPage) * kPageTableSize);
}

MidiAssignMap::~MidiAssignMap()
{
    HB_FREE(mAssigns);
    HB_FREE(mPages);
}

void MidiAssignMap::setNumberOfMIDIassigns(int32_t n)
{
    if (n < 0 || n >= kTableSize)
    {
        HB_STD::debugPrint(kLimitMessage);
        n = kMaxAssigns;
    }
    mNumAssigns.store(n, std::memory_order_release);
}

void MidiAssignMap::addAssign(const MidiAssign& assign)
{
    const int32_t n = getNumberOfMIDIassigns();
    if (n >= kMaxAssigns)
    {
        HB_STD::debugPrint("error: too many midi assigns. cannot set any more!");
        return;
    }
    mAssigns[n] = assign;
    mNumAssigns.store(n + 1, std::memory_order_release);
}

std::optional<MidiAssign> MidiAssignMap::findAssignForParameter(int32_t parameter)
{
    const std::lock_guard<std::mutex> lock(mMutex);
    const int32_t n = getNumberOfMIDIassigns();
    for (int32_t i = 0; i < n; ++i)
    {
        const MidiAssign& e = mAssigns[i];
        if (e.parameter == parameter && e.mode != kAssignModeSelected && e.mode != kAssignModeFineSelected)
            return e;
    }
    return std::nullopt;
}

void MidiAssignMap::eraseAt(int32_t index)
{
    const int32_t n = getNumberOfMIDIassigns();
    if (index < 0 || index >= n) return;
    std::memmove(mAssigns + index, mAssigns + index + 1,
                 sizeof(MidiAssign) * static_cast<size_t>(n - index - 1));
    std::memset(mAssigns + n - 1, 0, sizeof(MidiAssign));
    mNumAssigns.store(n - 1, std::memory_order_release);
}

void MidiAssignMap::removeAssignsForParameter(int32_t parameter)
{
    const std::lock_guard<std::mutex> lock(mMutex);
    for (int32_t i = 0; i < getNumberOfMIDIassigns();)
    {
        if (mAssigns[i].parameter == parameter)
            eraseAt(i); // the next entry moved into place i
        else
            ++i;
    }
}

void MidiAssignMap::removeAssign(const MidiAssign* entry)
{
    const std::lock_guard<std::mutex> lock(mMutex);
    if (entry < mAssigns || entry >= mAssigns + kTableSize) return; // not of this table
    eraseAt(static_cast<int32_t>(entry - mAssigns));
}

void MidiAssignMap::makeHeader()
{
    if (mHeaderLength != 0) return;
    mHeaderLength =
        static_cast<uint32_t>(HB_STD::sprintv(mHeader, "// %s %s %s\n\n\n", "Global", "MidiCC", "Map"));
}

bool MidiAssignMap::readFile(const std::filesystem::path& path, HB_IParameterProvider* provider)
{
    const std::lock_guard<std::mutex> fileLock(gFileMutex);
    makeHeader();
    // the file is optional: a fresh home has none, and that is nothing to report
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) return false;
    HB_STD::debugPrint("READING midiAssignFile");
    const HB_FileView::FileMap file(path);
    if (file.size() == 0)
    {
        HB_STD::debugPrint("No midiassign-file");
        return false;
    }
    // the mapping has no terminator; the copy gets one
    std::string text(reinterpret_cast<const char*>(file.data()), static_cast<size_t>(file.size()));
    // a zero byte would end the text there: the rest of the file is read as if it were a blank
    const size_t zero = text.find('\0');
    if (zero != std::string::npos)
    {
        HB_STD::debugPrint("ERROR: the MIDI assign file holds zero bytes (the first at offset %d): they are "
                           "read as blanks",
                           static_cast<int>(zero));
        std::replace(text.begin(), text.end(), '\0', ' ');
    }
    // the byte-order mark many text editors write before the first line
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    const size_t start = std::string_view(text).starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    const size_t unread = parseLines(text.c_str() + start, provider);
    // what the map could not take must not vanish when the map is written over the file
    mDamagedFile = zero != std::string::npos || unread != 0 ? path : std::filesystem::path();
    return true;
}

bool MidiAssignMap::parsePageLine(const char* line, uint32_t* nextPage)
{
    int32_t id = 0, left = 0, right = 0, up = 0, down = 0;
    char name[kMaxLineLength + 1] = "";
    const int read = SScanf(line, "Page%d:%s, %d, %d, %d, %d", &id, name, &left, &right, &up, &down);
    if (read < 6)
    {
        HB_STD::debugPrint("Error: was not able to parse page line: '%s' (%d results)", line, read);
        return false;
    }
    const bool kept = *nextPage < kMaxPages;
    MidiAssignPage& page = mPages[*nextPage];
    std::memset(&page, 0, sizeof(page));
    std::memcpy(page.name, name, strnlen(name, MidiAssignPage::kNameSize - 1)); // cut to 23, zero after
    page.id = static_cast<uint8_t>(id);
    page.left = static_cast<uint8_t>(left);
    page.right = static_cast<uint8_t>(right);
    page.up = static_cast<uint8_t>(up);
    page.down = static_cast<uint8_t>(down);
    const uint32_t count = *nextPage + 1 > kMaxPages ? kMaxPages : *nextPage + 1;
    if (!kept) HB_STD::debugPrint("error: too many midi assign pages, %d are kept", kMaxPages);
    mNumPages.store(count, std::memory_order_release);
    // the 128th and later page lines only overwrite the uncounted last record
    if (kept) ++*nextPage;
    return kept;
}

bool MidiAssignMap::parseText(const char* text, HB_IParameterProvider* provider)
{
    parseLines(text, provider);
    return true;
}

size_t MidiAssignMap::parseLines(const char* text, HB_IParameterProvider* provider)
{
    const std::lock_guard<std::mutex> lock(mMutex);
    mNumAssigns.store(0, std::memory_order_release);
    if (!text) return 0;
    uint32_t nextPage = 0;
    size_t unread = 0;
    HB_STD::LineReader reader(text, false);
    char line[kMaxLineLength + 1];
    while (reader.readLine(line, kMaxLineLength))
    {
        if (line[0] == 'P')
        {
            unread += !parsePageLine(line, &nextPage);
            continue;
        }
        // blank and comment lines hold nothing to keep; any other line that is no entry is lost
        const bool hasText = !isBlankOrComment(line);
        MidiAssign entry{};
        if (!parseAssignLine(line, &entry, provider))
        {
            unread += hasText;
            continue;
        }
        const int32_t n = getNumberOfMIDIassigns();
        if (n >= kMaxAssigns)
        {
            HB_STD::debugPrint(kLimitMessage);
            ++unread;
            continue;
        }
        mAssigns[n] = entry;
        mNumAssigns.store(n + 1, std::memory_order_release);
    }
    return unread;
}

bool MidiAssignMap::parseAssignLine(char* line, MidiAssign* assign, HB_IParameterProvider* provider)
{
    if (!line || !assign) return false;
    int32_t channel = -1, controller = -1, page = 0;
    char name[kMaxLineLength + 1] = "", mode[kMaxLineLength + 1] = "", type[kMaxLineLength + 1] = "",
                               flag[kMaxLineLength + 1] = "";
    const int read =
        SScanf(line, "%d:%d=%s, %s, %d, %s, %s ", &channel, &controller, name, mode, &page, type, flag);
    if (read < 7)
    {
        trim(line);
        if (line[0] && std::strncmp(line, "//", 2) != 0)
            HB_STD::debugPrint("Error: was not able to parse line: '%s'", line);
        return false;
    }
    const std::optional<int32_t> parameter = parameterOfName(name, controller, provider);
    if (!parameter) return false;
    *assign = MidiAssign{};
    assign->channel = static_cast<uint8_t>(channel);
    assign->controller = static_cast<uint8_t>(controller);
    assign->parameter = *parameter;
    assign->page = static_cast<uint8_t>(page);
    assign->type = indexOfName(kMidiControllerKindNames, kNumMidiControllerKindNames, type);
    assign->mode = indexOfName(kMidiAssignModeNames, kNumReadableAssignModes, mode);
    assign->pageOnly = std::strcmp(flag, "Yes") == 0 ? 1 : 0;
    assign->parsedFlag = 1;
    return true;
}

const HB_parameter* MidiAssignMap::findParameterByName(HB_IParameterProvider* provider,
                                                       const char* moduleName, const char* parameterName)
{
    if (!provider || !moduleName || !parameterName) return nullptr;
    const HB_ModuleInfo* module =
        provider->findModuleInfo(moduleName, static_cast<int32_t>(std::strlen(moduleName)));
    if (!module || module->moduleID < 0 || !module->hasParameters) return nullptr;
    const int32_t count = provider->getNumParameters();
    for (int32_t i = 0; i < count; ++i)
    {
        const HB_parameter* p = provider->getParamInfo(i, false);
        if (p && p->moduleNumber == module->moduleID && shortNameMatches(*p, parameterName)) return p;
    }
    return nullptr;
}

std::string MidiAssignMap::formatAssign(const MidiAssign& assign, HB_IParameterProvider* provider)
{
    const char* pageOnly = assign.pageOnly ? "Yes" : "No";
    const HB_parameter* p =
        provider && assign.parameter >= 0 ? provider->getParamInfo(assign.parameter, false) : nullptr;
    const HB_ModuleInfo* module = p ? provider->getModuleInfo(p->moduleNumber) : nullptr;
    char line[512];
    if (!p || !module)
    {
        // a parameter the engine no longer has keeps its controller and page, not its target
        if (assign.parameter >= 0)
            HB_STD::debugPrint("MIDI assign of unknown parameter %d written without parameter",
                               assign.parameter);
        HB_STD::sprintv(line, "%d:%d=none, %s, %d, %s, %s //no parameter\n", assign.channel,
                        assign.controller, modeName(assign.mode), assign.page, typeName(assign.type),
                        pageOnly);
        return line;
    }
    HB_STD::sprintv(line, "%d:%d=%s:%s, %s, %d, %s, %s //%s:%s\n", assign.channel, assign.controller,
                    module->key, p->shortName, modeName(assign.mode), assign.page, typeName(assign.type),
                    pageOnly, module->longName, p->longName);
    return line;
}

std::string MidiAssignMap::formatText(HB_IParameterProvider* provider)
{
    std::string text(mHeader, mHeaderLength);
    const std::lock_guard<std::mutex> lock(mMutex);
    const uint32_t pages = getNumberOfPages();
    if (pages != 0) HB_STD::debugPrint("// writing PAGE Layout\n\n");
    for (uint32_t i = 0; i < pages; ++i)
    {
        const MidiAssignPage& page = mPages[i];
        char name[MidiAssignPage::kNameSize];
        std::memcpy(name, page.name, sizeof(name));
        name[sizeof(name) - 1] = 0;
        char line[128];
        HB_STD::sprintv(line, "Page%d:%s, %d, %d, %d, %d\n", page.id, name, page.left, page.right, page.up,
                        page.down);
        text += line;
    }
    const int32_t n = getNumberOfMIDIassigns();
    if (n != 0) HB_STD::debugPrint("// writing Controller List\n\n");
    for (int32_t i = 0; i < n; ++i)
        text += formatAssign(mAssigns[i], provider);
    return text;
}

// A missing file holds what a map without assignments and pages writes: the header alone.
bool MidiAssignMap::holdsText(const std::filesystem::path& path, const std::string& text) const
{
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) return text == std::string_view(mHeader, mHeaderLength);
    const HB_FileView::FileMap file(path);
    if (file.size() == 0) return text == std::string_view(mHeader, mHeaderLength);
    return std::string_view(reinterpret_cast<const char*>(file.data()), static_cast<size_t>(file.size())) ==
           text;
}

bool MidiAssignMap::writeFile(const std::filesystem::path& path, HB_IParameterProvider* provider)
{
    const std::lock_guard<std::mutex> fileLock(gFileMutex);
    makeHeader();
    // the text is made under the map mutex, so a concurrent change never tears a line; the old
    // file stays whole until the new one is complete
    const std::string text = formatText(provider);
    // user files change only when the user's data does: a host that only scans writes nothing
    if (holdsText(path, text)) return true;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (!mDamagedFile.empty() && mDamagedFile == path && std::filesystem::exists(path, error) &&
        !HB_FilesystemSupport::keepDamagedCopy(path))
        return false; // the user's lines stay in the file until they can be kept
    if (!HB_FilesystemSupport::writeReplacing(path, text))
    {
        HB_STD::debugPrint("Can't open midiAssignFile for writing");
        return false;
    }
    HB_STD::debugPrint("WRITING midiAssignFile");
    if (mDamagedFile == path) mDamagedFile.clear();
    gChangeCount.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

uint32_t MidiAssignMap::getChangeCount()
{
    return gChangeCount.load(std::memory_order_acquire);
}

std::optional<std::filesystem::path> getMidiAssignPath(const char* maker, const char* component,
                                                       const char* product)
{
    if (!maker || !component || !product) return std::nullopt;
    const HB_OptionalPath folder =
        SFindDirectory(kFolderMaker, kDomainUser, maker, component, product, kPathOnly);
    if (!folder) return std::nullopt;
    return *folder / ("com." + std::string(maker) + "." + component + ".midiassign.txt");
}
