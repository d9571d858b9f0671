// The host state block of the parameter manager: the patch text of the writer (a counting pass,
// then a writing pass into a buffer of the counted size), followed by the compressed section of
// the chunks the writing pass marked. Messages 89 (0, then 1) tell every module a save runs.

#include "Patch/HB_ParaMan.h"
#include "Patch/HB_StateBlock.h"

#include <cstdint>
#include <vector>

namespace
{
constexpr HB_AOMessage kMessageSave = 89; // value 0: a save begins, 1: it ended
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

    std::vector<uint8_t> image(static_cast<size_t>(binaryTotal > 0 ? binaryTotal : 0));
    const int32_t imageSize = image.empty() ? 0 : writeBinaryChunks(image.data(), binaryTotal);

    const int32_t blockSize =
        assembleStateBlock(mStateBlock, prefix, text.data(), out.length, image.data(), imageSize);
    if (size) *size = blockSize;

    broadcastMessage(0, kMessageSave, 1, nullptr);
    return mStateBlock.data();
}
