// Hands arbitrary bytes to a waveset editor as the stores its "Curve" and "Wavetables" ports
// receive from the engine (host state, presets), with a wave-order strip attached, then draws it,
// drags on it and runs its commands and wave operations. Nine header bytes pick the display mode,
// the selected wave and its morph fraction, the commands (a 16-bit mask), a press point, a drag and
// two waves to move, copy and blend; the point store's bytes follow, then the sample store's. Bytes
// the input lacks keep the editor's defaults.
#include "Controls/Editors/HB_View_MultiOrder.h"
#include "Controls/Editors/HB_View_Multipoint.h"
#include "FuzzEditorRig.h"
#include "FuzzQuietLog.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

using Multi = HB_View_Multipoint;

constexpr size_t kHeaderBytes = 9;
constexpr Multi::Command kCommands[] = {Multi::kCopyWaveset, Multi::kPasteWaveset,  Multi::kInsertPoint,
                                        Multi::kRemovePoint, Multi::kSmooth,        Multi::kLinear,
                                        Multi::kPeaks,       Multi::kDistributeAll, Multi::kLineUpOrClear,
                                        Multi::kBlur,        Multi::kSharpen,       Multi::kMaximize};

const char kSkin[] = "CONTROL type='MultiPoint' name='Waves' parent='root' bounds='10 10 200 110'\n"
                     "PARAMETER control='Waves' port='Curve' module='Osc1' parameter='Curve'\n"
                     "PARAMETER control='Waves' port='Wavetables' module='Osc1' parameter='Tables'\n"
                     "PARAMETER control='Waves' port='Select' module='Osc1' parameter='Sel'\n"
                     "PARAMETER control='Waves' port='Mode' module='Osc1' parameter='Mode'\n"
                     "CONTROL type='MultiOrder' name='Strip' parent='root' bounds='10 125 200 16'\n"
                     "PROPERTY control='Strip' name='clientmultipoint' id='1' value='Waves'\n";

// The store as the control holds it, overwritten by what the input has for it.
std::vector<uint8_t> storeFrom(const void* current, size_t bytes, const uint8_t*& data, size_t& size)
{
    std::vector<uint8_t> store(bytes);
    std::memcpy(store.data(), current, bytes);
    const size_t taken = std::min(size, bytes);
    std::memcpy(store.data(), data, taken);
    data += taken;
    size -= taken;
    return store;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeaderBytes) return 0;
    fuzzsupport::silenceLog();
    const uint8_t* header = data;
    data += kHeaderBytes;
    size -= kHeaderBytes;
    Multi::resetSharedState();
    fuzzeditor::BlockBridge bridge;
    bridge.addBlock(HB_parameter("Curve", "Curve", 0x204, kUnitGeneric, 0.f, sizeof(Multi::PointSet), 0.f),
                    1);
    bridge.addBlock(HB_parameter("Tables", "Tables", 0x404, kUnitGeneric, 0.f, sizeof(Multi::SampleSet), 0.f),
                    1);
    bridge.add(viewcoretest::floatParameter("Sel", 0.f, 15.f), 1, 0.f);
    bridge.add(HB_parameter("Mode", "Mode", k_int, kUnitGeneric, 0.f, 3.f, 0.f), 1, 0.f);
    fuzzeditor::Editor editor(bridge, kSkin, 220, 150);
    Multi* multi = editor.control<Multi>("Waves");
    if (!multi) std::abort();

    const float mode = static_cast<float>(header[0] & 3);
    multi->setParameterValue(Multi::kPortMode, &mode);
    const std::vector<uint8_t> points = storeFrom(&multi->getPoints(), sizeof(Multi::PointSet), data, size);
    const std::vector<uint8_t> samples =
        storeFrom(&multi->getSamples(), sizeof(Multi::SampleSet), data, size);
    multi->setParameterValue(Multi::kPortCurve, points.data());
    multi->setParameterValue(Multi::kPortWavetables, samples.data());
    const float select = static_cast<float>(header[1] >> 4) + static_cast<float>(header[1] & 15) / 16.f;
    multi->setParameterValue(Multi::kPortSelect, &select);
    editor.paint();

    const HB_Rect inner = multi->getInnerRect();
    const vecT<float> press{inner.x + inner.w * header[4] / 255.f, inner.y + inner.h * header[5] / 255.f};
    const vecT<float> drag{static_cast<float>(static_cast<int8_t>(header[6])),
                           static_cast<float>(static_cast<int8_t>(header[7]))};
    const uint32_t modifiers =
        (header[2] >> 4) & (Multi::kModifierFine | Multi::kModifierCoarse | Multi::kModifierCommand);
    if (editor.viewMan().handleMouseDown(press, modifiers))
    {
        editor.viewMan().handleMouseDrag({press.x + drag.x / 2.f, press.y + drag.y / 2.f});
        editor.viewMan().handleMouseDrag({press.x + drag.x, press.y + drag.y});
        editor.viewMan().handleMouseUp({press.x + drag.x, press.y + drag.y});
    }
    const uint16_t mask = static_cast<uint16_t>(header[2] | header[3] << 8);
    for (size_t k = 0; k < std::size(kCommands); ++k)
        if (mask & (1u << k)) multi->performCommand(kCommands[k]);
    const int32_t a = header[8] & 15, b = header[8] >> 4;
    multi->moveWave(a, b);
    multi->copyWave(b, a);
    multi->interpolateWaves(a, b);
    for (int32_t wave = 0; wave < Multi::kNumWaves; ++wave)
        multi->getWavePeaks(wave, 24);
    editor.paint();
    return 0;
}
