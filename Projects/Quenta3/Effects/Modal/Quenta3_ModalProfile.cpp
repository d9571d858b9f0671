/*
 * Turns profile text into two mode tables and back, and finds that text on disk. LoadModalProfile
 * resolves the folder and passes on to loadModalProfileFrom, which fills the caller's buffer
 * through readProfileFile and may rewrite the descriptor. The terminated buffer is the form
 * parseModalProfile takes: it sorts data lines into four lists by side and part, then
 * combineProfileParts builds one table from each pair. There the normalisation gain is derived
 * from the finished modes, while the extra gain comes from the text.
 */
#include "Effects/Modal/Quenta3_ModalProfile.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Text/HB_STD_Text.h"
#include "Files/HB_FileTree.h"
#include "Files/HB_SampleFileDescriptor.h"
#include "Files/HB_SpecialFolders.h"
#include "Files/HB_TreeSearch.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace fs = std::filesystem;
using resonator::ModalTable;
using resonator::Mode;

namespace Quenta3_HB_ModalResonator
{

namespace
{

constexpr float kLargestExtraGain = 120.f; // dB either way; anything beyond is damaged data

enum Side
{
    kLeft,
    kRight
};
enum Part
{
    kInitial,
    kDecay
};

bool isSeparator(char c) noexcept
{
    return c == ';' || c == ',';
}

bool contains(const char* text, const char* piece) noexcept
{
    return std::strstr(text, piece) != nullptr;
}

void removeSpaces(char* line) noexcept
{
    char* out = line;
    for (const char* in = line; *in; ++in)
        if (*in != ' ') *out++ = *in;
    *out = 0;
}

// Touches the modes alone: parseModalProfile stores the extra gain before combineProfileParts
// calls this, so a reset of extraGain here would lose it. The normalisation gain is stale until it
// is computed again.
void setDefaultModes(ModalTable& table) noexcept
{
    for (int32_t i = 0; i < ModalTable::kSize; ++i)
        table.modes[i] = Mode{static_cast<float>(i + 1), -120.f, 1.f / static_cast<float>(i + 1)};
    table.modes[0].gain = 0.f;
}

// The extra gain of a "postnormalizegain:" line: the number just after the 18 characters of the
// keyword, so the keyword must begin the line.
void readExtraGain(const char* line, ModalTable& table)
{
    float value = 0.f;
    if (parseFloat(line + 18, &value, true) <= 0) return;
    // The comparison is negated so that a NaN is refused as well.
    if (!(std::fabs(value) <= kLargestExtraGain))
    {
        HB_STD::debugPrint("Modal profile: post normalize gain %f ignored", value);
        return;
    }
    table.extraGain = value;
}

// Largest (Decay gain - Initial gain) over the partials both lists hold, -1000 when none.
float commonOffset(const ModalTable& table, int32_t filled, const std::vector<ProfileEntry>& decay) noexcept
{
    // Parsed gains lie in -100 .. 24 dB, so a real offset is never below -124 and cannot be
    // mistaken for -1000.
    float c = -1000.f;
    for (int32_t j = 0; j < filled; ++j)
        for (const ProfileEntry& d : decay)
            if (d.ratio == table.modes[j].ratio) c = std::max(c, d.gain - table.modes[j].gain);
    return c;
}

} // namespace

ModalResonatorModel::ModalResonatorModel() noexcept
{
    setDefaultModes(left);
    setDefaultModes(right);
    left.computeNormalisationGain();
    right.computeNormalisationGain();
}

// The model is reset before the chain is read, so the chain must not draw on this model's own
// tables, as a blender from createBlender does. A table's getGain already includes its extra gain;
// the reset leaves extraGain at 0, so it is not counted twice. The chain is left at position 1.
void ModalResonatorModel::captureFrom(resonator::iModalModeProvider& chain) noexcept
{
    *this = ModalResonatorModel();
    const int32_t n = std::min(chain.getNumModes(), resonator::kMaxModes);
    chain.setPosition(0.f);
    for (int32_t i = 0; i < n; ++i)
        left.modes[i] = chain.getMode(i);
    left.normalisationGain = chain.getGain();
    chain.setPosition(1.f);
    for (int32_t i = 0; i < n; ++i)
        right.modes[i] = chain.getMode(i);
    right.normalisationGain = chain.getGain();
}

// The partial that lost least between the two lists gets decay 1, the others their loss relative
// to it. Initial gains 0 and -6 dB with Decay gains -10 and -26 give offsets -10 and -20, so c =
// -10 and l = 0 and -16: the first decay is 1, the second 10^(-10 / 20) = 0.316. A partial without
// a Decay entry keeps the decay of its Initial line.
void combineProfileParts(const std::vector<ProfileEntry>& initial, const std::vector<ProfileEntry>& decay,
                         ModalTable& table)
{
    setDefaultModes(table);
    const int32_t filled = static_cast<int32_t>(std::min<size_t>(initial.size(), ModalTable::kSize));
    for (int32_t i = 0; i < filled; ++i)
        table.modes[i] = Mode{initial[i].ratio, initial[i].gain, initial[i].decay};
    const float c = commonOffset(table, filled, decay);
    if (c > -1000.f)
        for (int32_t j = 0; j < filled; ++j)
            for (const ProfileEntry& d : decay)
            {
                Mode& m = table.modes[j];
                if (d.ratio != m.ratio) continue;
                const float l = d.gain - c;
                // c is the largest offset, so only rounding can lift l above m.gain; such a mode
                // keeps its decay.
                if (m.gain < l)
                    HB_STD::debugPrint("Ugh! %f %f - %f = %f", m.gain, d.gain, c, l);
                else
                    m.decay = m.gain == l
                                  ? 1.f
                                  : std::max(std::pow(10.f, l / 20.f) / std::pow(10.f, m.gain / 20.f), 1e-4f);
            }
    table.computeNormalisationGain();
}

// "2;-6" has no third field, so its decay is 1 / 2 = 0.5; "2;-6;3" is capped at 1. Text after the
// third number is not looked at, and entry is written only on success.
bool parseProfileDataLine(const char* line, ProfileEntry& entry) noexcept
{
    float ratio = 0.f, gain = 0.f, decay = 0.f;
    int used = parseFloat(line, &ratio, true);
    if (used <= 0 || ratio == 0.f) return false;
    const char* at = line + used;
    if (!isSeparator(*at)) return false;
    used = parseFloat(++at, &gain, true);
    if (used <= 0) return false;
    at += used;
    if (isSeparator(*at))
    {
        float given = 0.f;
        decay = parseFloat(at + 1, &given, true) > 0 ? std::min(given, 1.f) : 1.f / ratio;
    }
    else
        decay = 1.f / ratio;
    // Stated as conditions that must hold, so a NaN in any field fails the line.
    if (!(ratio >= 0.f && ratio <= 1000.f && gain >= -100.f && gain <= 24.f && decay >= 0.001f)) return false;
    entry = ProfileEntry{ratio, gain, decay};
    return true;
}

// Side and part persist: a Position line leaves the part unchanged and a Part line the side. Data
// before either goes to Left, Initial.
void parseModalProfile(ModalResonatorModel& model, const char* text)
{
    std::vector<ProfileEntry> lists[2][2]; // side, part
    ModalTable* tables[2] = {&model.left, &model.right};
    int32_t side = kLeft, part = kInitial;
    HB_STD::LineReader reader(text, true);
    char line[kProfileLineChars + 1];
    while (reader.readLine(line, kProfileLineChars))
    {
        removeSpaces(line);
        if (line[0] >= '0' && line[0] <= '9')
        {
            ProfileEntry entry{};
            if (parseProfileDataLine(line, entry)) lists[side][part].push_back(entry);
            continue;
        }
        if (contains(line, "Part"))
        {
            if (contains(line, "Decay"))
                part = kDecay;
            else if (contains(line, "Initial"))
                part = kInitial;
        }
        else if (contains(line, "Position"))
        {
            if (contains(line, "Left"))
                side = kLeft;
            else if (contains(line, "Right"))
                side = kRight;
        }
        char lower[kProfileLineChars + 1];
        std::memcpy(lower, line, sizeof(lower));
        // Spaces are gone by now, so "Post normalize gain: 3" matches. The value goes to the side
        // in force, so the line must follow its Position line.
        if (contains(HB_STD::makeLower(lower), "postnormalizegain:")) readExtraGain(line, *tables[side]);
    }
    // Combined only after the last line, because the offset between the parts needs both lists
    // complete, in whatever order the text gives them.
    combineProfileParts(lists[kLeft][kInitial], lists[kLeft][kDecay], model.left);
    combineProfileParts(lists[kRight][kInitial], lists[kRight][kDecay], model.right);
}

// The decays are final, so no Part line is written and the rows read back as Initial entries. The
// normalisation gain is left out because combineProfileParts computes it again.
std::string writeModelText(const ModalResonatorModel& model)
{
    std::string text = "Combined Ratio;GainDB;Decay\n";
    const auto side = [&text](const char* position, const ModalTable& table)
    {
        text += position;
        text += fmt::format("Post normalize gain: {}\n", table.extraGain);
        for (const Mode& m : table.modes)
            text += fmt::format("{};{};{}\n", m.ratio, m.gain, m.decay);
    };
    side("Position = Left\n", model.left);
    side("Position = Right\n", model.right);
    return text;
}

void sortByDescendingGain(ModalTable& table)
{
    std::stable_sort(std::begin(table.modes), std::end(table.modes),
                     [](const Mode& a, const Mode& b) { return a.gain > b.gain; });
}

bool readProfileFile(const fs::path& path, char* buffer, int32_t capacity)
{
    std::error_code error;
    // Asked before opening, because fopen on a named pipe could block the main thread.
    if (!fs::is_regular_file(path, error)) return false;
    const uintmax_t size = fs::file_size(path, error);
    if (error) return false;
    if (size > static_cast<uintmax_t>(capacity))
    {
        HB_STD::debugPrintFmt("Modal profile '{}' has {} bytes, more than {}: refused", path.c_str(), size,
                              capacity);
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    // the file may have grown since its size was read: one byte more tells
    const size_t read = std::fread(buffer, 1, static_cast<size_t>(capacity), file);
    // A file of exactly capacity bytes also fills the buffer; fgetc then meets the end and the
    // file is accepted.
    const bool longer = read == static_cast<size_t>(capacity) && std::fgetc(file) != EOF;
    std::fclose(file);
    if (longer)
    {
        HB_STD::debugPrint("Modal profile '%s' is longer than %d bytes: refused", path.c_str(), capacity);
        // The buffer already holds the start of the refused file; the earlier refusals return
        // before writing to it.
        buffer[0] = 0;
        return false;
    }
    buffer[read] = 0;
    return true;
}

// Tries the joined path first, then searches the folder tree by file name. A regular file at the
// joined path settles the result, even when reading it fails, and the found word then stays as it
// was.
bool loadModalProfileFrom(const fs::path& folder, HB_SampleFileDescriptor& descriptor, char* buffer,
                          int32_t capacity)
{
    if (!descriptor.hasTerminatedPath()) descriptor.path[HB_SampleFileDescriptor::kPathSize - 1] = 0;
    if (isConfinedRelativePath(descriptor.path, HB_SampleFileDescriptor::kPathSize))
    {
        const fs::path joined = folder / descriptor.path;
        std::error_code error;
        if (fs::is_regular_file(joined, error)) return readProfileFile(joined, buffer, capacity);
    }
    else
        HB_STD::debugPrint("Modal profile path '%s' leaves the profile folder: searched by name",
                           descriptor.path);

    HB_STD::debugPrint("Checking MP tree");
    HB_FileTree tree;
    try
    {
        HB_FileTree::scanDirectory(&tree, folder.string(), {".qvmodal", ".QVMODAL", ".csv", ".CSV"}, true,
                                   nullptr, nullptr);
    }
    catch (const std::exception& e)
    {
        HB_STD::debugPrint("Modal profile tree not readable: %s", e.what());
    }
    // Linux file names are case-sensitive: the name must match byte for byte
    const std::string name = HB_STD::fileNameOf(descriptor.path);
    // An empty folder has no child either, so isFolder is asked too; otherwise a folder of that
    // name could match.
    const HB_FileTree* found =
        name.empty()
            ? nullptr
            : findInTree(tree.firstChild(), [&name](const HB_FileTree& n)
                           { return !n.firstChild() && !n.isFolder() && n.getStoredName() == name; });
    if (!found)
    {
        descriptor.words[HB_SampleFileDescriptor::kFoundWord] = 0;
        return false;
    }
    const std::string full = HB_FileTree::getFullPath(found);
    HB_STD::debugPrint("found Modal Profile file somewhere else in tree: %s", full.c_str());
    if (!readProfileFile(full, buffer, capacity))
    {
        HB_STD::debugPrint("LoadModalProfile no success 1");
        return false;
    }
    descriptor.words[HB_SampleFileDescriptor::kFoundWord] = HB_SampleFileDescriptor::kFoundInTree;
    const std::string relative = HB_FileTree::getRelativePath(found);
    // Zeroed first and filled with at most kPathSize - 1 bytes, so the path stays terminated; a
    // longer one is cut.
    std::memset(descriptor.path, 0, sizeof(descriptor.path));
    std::memcpy(descriptor.path, relative.data(),
                std::min(relative.size(), static_cast<size_t>(HB_SampleFileDescriptor::kPathSize - 1)));
    return true;
}

fs::path modalProfileFolder(const HB_ProcessDescription* description)
{
    // The user's folder ($XDG_DATA_HOME): the machine-wide one is not writable for the user on Linux.
    const HB_OptionalPath folder =
        SFindDirectoryForDefinition(kFolderModalProfiles, kDomainUser, description, kPathOnly);
    return folder ? *folder : fs::path();
}

bool LoadModalProfile(HB_SampleFileDescriptor& descriptor, const HB_ProcessDescription* description,
                      char* buffer, int32_t capacity)
{
    const fs::path folder = modalProfileFolder(description);
    std::error_code error;
    if (folder.empty() || !fs::is_directory(folder, error)) return false;
    return loadModalProfileFrom(folder, descriptor, buffer, capacity);
}

} // namespace Quenta3_HB_ModalResonator
