// The host state block of the parameter manager: the mark line (HB_StateMark.h), the patch text
// of the writer (a counting pass, then a writing pass into a buffer of the counted size), followed
// by the compressed section of the chunks the writing pass marked. Messages 89 (0, then 1) tell every module
// a save runs. Also the patch version and the developer's dump of a block as a C source file.

#include "Patch/HB_ParaMan.h"

#include "Core/Log/HB_STD_Log.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Files/HB_SpecialFolders.h"
#include "Patch/HB_ParamSnapshot.h"
#include "Patch/HB_StateBlock.h"
#include "Patch/HB_StateMark.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fmt/format.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr HB_AOMessage kMessageSave = 89; // value 0: a save begins, 1: it ended
constexpr int32_t kOverridePrintBinaryState = 3;
constexpr int32_t kDumpBytesPerLine = 32;

// The block as the source of a char array and its size.
std::string binaryStateSource(const char* block, int32_t size)
{
    std::string out = fmt::format("int initStateSize = {};\n\nchar init_state[] = {{\n", size);
    out.reserve(out.size() + static_cast<size_t>(size) * 5 + 8);
    for (int32_t i = 0; i < size; ++i)
    {
        if (i % kDumpBytesPerLine == 0) out += '\n';
        out += std::to_string(static_cast<int>(static_cast<signed char>(block[i])));
        out += ',';
    }
    out += "\n};\n\n";
    return out;
}
} // namespace

const char* HB_ParaMan::getStateInfo(int32_t* size, int32_t, const char* prefix)
{
    broadcastMessage(0, kMessageSave, 0, nullptr);

    int32_t textLength = 0;
    setBinaryTotal(0);
    createSetting(countReport, &textLength);
    const int32_t binaryTotal = getBinaryTotal();

    std::vector<char> text(static_cast<size_t>(textLength) + 1, 0);
    PatchText out{text.data(), textLength + 1, 0, false};
    setBinaryTotal(0);
    createSetting(appendReport, &out);

    // the chunk writer fills every byte it reports, so the image (about a megabyte) needs no clearing
    std::unique_ptr<uint8_t[]> image;
    if (binaryTotal > 0) image = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(binaryTotal));
    const int32_t imageSize = image ? writeBinaryChunks(image.get(), binaryTotal) : 0;

    const int32_t assembled =
        assembleStateBlock(mStateBlock, prefix, text.data(), out.length, image.get(), imageSize);
    // the mark follows the prefix line: a reader checks the block before applying any of it
    const int32_t prefixLength = prefix ? static_cast<int32_t>(std::strlen(prefix)) + 1 : 0;
    const int32_t blockSize = insertStateMark(mStateBlock, prefixLength, assembled);
    if (size) *size = blockSize;
    HB_AudioMan* engine = getOwner();
    if (engine && engine->getOverride(kOverridePrintBinaryState) != 0)
        printBinaryState(mStateBlock.data(), std::min(blockSize, static_cast<int32_t>(mStateBlock.size())));

    broadcastMessage(0, kMessageSave, 1, nullptr);
    return mStateBlock.data();
}

void HB_ParaMan::printBinaryState(const char* block, int32_t size)
{
    HB_STD::debugPrint("kHB_Override_PrintBinaryState");
    const HB_ProcessDescription* d = mServices->getProcessDescription();
    const HB_OptionalPath folder =
        SFindDirectory(kFolderMaker, kDomainUser, d->manufacturer, d->main, d->sub, kCreateMissing);
    if (!folder) return;
    const std::string path = (*folder / fmt::format("{}.{:X}.state.h", d->sub, d->Version)).string();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
    {
        HB_STD::debugPrint("can't do that file thing\n");
        return;
    }
    HB_STD::debugPrint("\n\nBINARY STATE\n\n");
    const std::string source = binaryStateSource(block, std::max(size, 0));
    std::fwrite(source.data(), 1, source.size(), file);
    std::fclose(file);
}

void HB_ParaMan::setRevision(int32_t version, bool quiet)
{
    globalData* g = getOwner() ? getOwner()->getGlobalData() : nullptr;
    if (!quiet && (!g || g->version != static_cast<uint32_t>(version)))
        broadcastMessage(0, HB_ParamSnapshot::kMessagePatchVersion, version, nullptr);
    mPatchVersion = version;
    if (g) g->version = static_cast<uint32_t>(version);
}
