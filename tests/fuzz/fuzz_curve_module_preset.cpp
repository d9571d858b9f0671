// Drops arbitrary module-preset text or a WAV file onto the curve editor, as a drop with the
// editor's module-preset handler takes it: one curve goes into the target, several replace the
// editor's curve set, and a WAV file is loaded and imported (a single curve fitted, or a long wave
// cut into frames by the analysis). Three header bytes pick the road and the import's options:
// byte 0 bits 0-1 the road (0 module-preset text, 1 plain text, 2 WAV file, 3 module-preset text
// without a handler, as the Paste command), bit 2 an envelope module, bits 3-4 the reticulator,
// bits 5-7 optimise ends, optimise phase, pitch or all; byte 1 the frame count (bits 0-3), the
// analysis precision (bits 4-5) and the dissimilarity measure (bits 6-7); byte 2 the tolerance
// (bits 0-3) and the point count (bits 4-7). The rest is the text or the file. The curve set's
// positions must stay in 0..100; a broken promise aborts, so the fuzzer keeps the input.
#include "Controls/CurveEditor/Controllers/UNO_Curve_BaseController.h"
#include "Controls/CurveEditor/Exchange/UNO_WaveImport.h"
#include "Controls/CurveEditor/View/HB_UnorderedSplineEditor.h"
#include "Controls/CurveEditor/View/Standard_UNO_Edit_QVM_Handler.h"
#include "FuzzCurves.h"
#include "FuzzEditorRig.h"
#include "FuzzQuietLog.h"
#include "FuzzTempFolder.h"

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace
{

using UnoSpline::Array;

constexpr int kCurves = 8;
// Polled for this long (a wall clock, so a loaded machine polls no longer): a longer import is
// cancelled by the import's destructor.
constexpr auto kImportTime = std::chrono::seconds(2);

void require(bool promise)
{
    if (!promise) std::abort();
}

const std::filesystem::path& fuzzFolder()
{
    static const std::filesystem::path folder = []
    { return std::filesystem::path(fuzzsupport::makeTempFolder("fuzz_curve_module_preset.")); }();
    return folder;
}

// A module with eight curves and their positions, bound as the editor's skin binds it.
struct CurveModule
{
    explicit CurveModule(bool envelope)
    {
        ModuleDescriptor d;
        std::memcpy(d.curveModule, "Osc1", 5);
        std::memcpy(d.curveParameterFormat, "Curve%d", 8);
        std::memcpy(d.positionsParameter, "CrvPos", 7);
        d.curveCount = kCurves;
        d.curveKind = envelope ? ModuleDescriptor::kKindEnvelope : ModuleDescriptor::kKindWaveform;
        write(bridge.addBlock(HB_parameter("CurveMD", "Module Descriptor", k_complex, kUnitGeneric, 0.f,
                                           sizeof(ModuleDescriptor), 1.f),
                              1),
              &d, sizeof d);
        CurveEntry positions[kCurves] = {{0.f, CurveEntry::kUsed | CurveEntry::kSelected}, {100.f, CurveEntry::kUsed}};
        positionsIndex = bridge.addBlock(HB_parameter("CrvPos", "Curve Positions", k_complex | 0xA00, kUnitGeneric,
                                                      0.f, sizeof positions, 1.f),
                                         1);
        write(positionsIndex, positions, sizeof positions);
        const Array flat = flatCurve();
        for (int i = 0; i < kCurves; ++i)
        {
            const std::string name = "Curve" + std::to_string(i + 1);
            curveIndex[i] = bridge.addBlock(
                HB_parameter(name.c_str(), name.c_str(), k_complex | 0x200, kUnitGeneric, 0.f, sizeof(Array), 1.f), 1);
            write(curveIndex[i], &flat, sizeof flat);
        }
    }
    void write(int32_t index, const void* value, size_t size)
    {
        std::memcpy(bridge.blocks[index].data(), value, size);
    }
    void checkPositions()
    {
        const auto* entries = reinterpret_cast<const CurveEntry*>(bridge.blocks[positionsIndex].data());
        for (int i = 0; i < kCurves; ++i)
            if (entries[i].flags & CurveEntry::kUsed)
                require(entries[i].position >= 0.f && entries[i].position <= 100.f); // false for NaN
    }
    fuzzeditor::BlockBridge bridge;
    int32_t positionsIndex = 0;
    int32_t curveIndex[kCurves] = {};
};

UNO_WaveImport::Options importOptions(const uint8_t* header)
{
    UNO_WaveImport::Options o;
    o.reticulator = (header[0] >> 3) & 3; // 3: none of the three
    o.optimizeEnds = header[0] & 0x20;
    o.optimizePhase = header[0] & 0x40;
    o.pitchOrAll = header[0] & 0x80;
    o.maxNumFrames = 2 + (header[1] & 15);
    o.analysisPrecision = (header[1] >> 4) & 3;
    o.dissimilarity = header[1] >> 6;
    o.tolerance = header[2] & 15;
    o.maxNumPoints = 8 + 6 * (header[2] >> 4);
    return o;
}

// The import as the editor's timer drives it: started, then polled until it settles (bounded).
void runImport(HB_UnorderedSplineEditor& view, UNO_WaveImportState& state, const UNO_WaveImport::Options& options,
               Array& target)
{
    UNO_WaveImport import(view, state);
    import.options = options;
    if (import.start() != UNO_WaveImport::Step::Running) return;
    const auto deadline = std::chrono::steady_clock::now() + kImportTime;
    while (import.poll(target) == UNO_WaveImport::Step::Running && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void putOnClipboard(HB_Clipboard::Clipboard& clipboard, int road, const std::string& body)
{
    clipboard.clear();
    HB_Clipboard::Item item;
    if (road == 2)
    {
        const std::filesystem::path wave = fuzzFolder() / "dropped.wav";
        std::ofstream(wave, std::ios::binary | std::ios::trunc) << body;
        item.addFile(wave.string(), HB_Clipboard::kWav_Audio);
    }
    else
        item.addValue(body, road == 1 ? HB_Clipboard::kText : HB_Clipboard::kQVM_Script);
    clipboard.addItem(std::move(item));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    fuzzsupport::silenceLog();
    const int road = data[0] & 3;
    CurveModule module((data[0] & 4) != 0);
    fuzzeditor::Editor editor(module.bridge,
                              "CONTROL type='UnoSplineWave' name='Curves' parent='root' bounds='10 10 400 200'\n"
                              "PARAMETER control='Curves' port='Module Descriptor' module='Osc1' parameter='CurveMD'\n"
                              "PARAMETER control='Curves' port='Curve Positions' module='Osc1' parameter='CrvPos'\n",
                              420, 220);
    auto* view = editor.control<HB_UnorderedSplineEditor>("Curves");
    require(view != nullptr);
    editor.viewMan().timerTick(); // the editor reads the module's descriptor, positions and curves

    UNO_WaveImportState state;
    state.importSwitch = true;
    const UNO_WaveImport::Options options = importOptions(data);
    Standard_UNO_Edit_QVM_Handler handler(*view, state,
                                          [&](Array& target) { runImport(*view, state, options, target); });
    HB_Clipboard::Clipboard& clipboard = editor.viewMan().getClipboard();
    putOnClipboard(clipboard, road, fuzzsupport::inputText(data + 3, size - 3));
    Array target = flatCurve();
    if (UNO_Curve_BaseController::pasteFromClipboard(nullptr, clipboard, &target, road == 3 ? nullptr : &handler))
    {
        const int selected = view->getSelectedCurve();
        module.bridge.view_setParameter(module.curveIndex[selected >= 0 && selected < kCurves ? selected : 0], &target);
    }
    module.checkPositions();
    editor.viewMan().timerTick(); // the editor reads what the paste sent
    editor.paint();
    return 0;
}
