// Pastes arbitrary text into a step graph as another application's clipboard would hand it: a
// value list or a curve text, as plain text or as the curve type. The first byte picks the road
// (bit 0: the curve type; bit 1: a selection, bits 2-3: all or every 2nd to 4th step; bit 4: step
// counts from the table; bits 5-7: the hovered step), the rest is the text. The graph then copies
// and pastes its own text again. The steps must stay inside [-1, 1] and the store, the count
// inside its range; a broken promise aborts, so the fuzzer keeps the input.
#include "Controls/Editors/HB_View_GenericStep.h"
#include "Exchange/HB_ClipboardTypes.h"
#include "FuzzEditorRig.h"
#include "FuzzQuietLog.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

using Step = HB_View_GenericStep;

constexpr uint32_t kStepsType = 0x904; // a block parameter of the step kind

void require(bool promise)
{
    if (!promise) std::abort();
}

HB_parameter intParameter(const char* name, float minimum, float maximum)
{
    HB_parameter p(name, name, k_int, kUnitGeneric, minimum, maximum, minimum);
    p.flags |= kParamFlagAutomatable;
    return p;
}

void putText(HB_ViewMan& viewMan, const std::string& text, HB_Clipboard::Type type)
{
    HB_Clipboard::Clipboard& clipboard = viewMan.getClipboard();
    clipboard.clear();
    HB_Clipboard::Item item;
    item.addValue(text, type);
    clipboard.addItem(std::move(item));
}

void checkSteps(const Step& step)
{
    require(step.getNumSteps() >= 0 && step.getNumSteps() <= Step::kMaxSteps);
    for (int i = 0; i < Step::kMaxSteps; ++i)
    {
        const float v = step.getStep(i);
        require(v >= -1.f && v <= 1.f); // false for NaN
    }
}

void select(Step& step, uint8_t road)
{
    if (!(road & 2)) return;
    const int every = (road >> 2) & 3;
    step.handleKeyDown(every == 0 ? 'a' : '1' + every, Step::kModifierCommand);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    fuzzsupport::silenceLog();
    const uint8_t road = data[0];
    const std::string text = fuzzsupport::inputText(data + 1, size - 1);
    Step::resetSharedState();
    fuzzeditor::BlockBridge bridge;
    bridge.addModule("MMap1");
    bridge.addBlock(HB_parameter("Stps", "Steps", kStepsType, kUnitGeneric, 0.f, Step::kBlockBytes, 1.f), 2);
    const float countMaximum = (road & 16) ? 17.f : 128.f; // 17: an index into the table of counts
    bridge.add(intParameter("Num", 0.f, countMaximum), 2, (road & 16) ? 11.f : 16.f);
    fuzzeditor::Editor editor(bridge,
                              "CONTROL type='GenericStep' name='Steps' parent='root' bounds='10 10 170 110'\n"
                              "PARAMETER control='Steps' port='Steps' module='MMap1' parameter='Stps'\n"
                              "PARAMETER control='Steps' port='NumSteps' module='MMap1' parameter='Num'\n",
                              190, 130);
    Step* step = editor.control<Step>("Steps");
    if (!step) std::abort();
    const HB_Rect graph = step->getGraphRect();
    const float hoverX = graph.x + graph.w * static_cast<float>(road >> 5) / 7.f;
    editor.viewMan().handleMouseMoved({hoverX, graph.y + graph.h / 2.f});
    select(*step, road);
    putText(editor.viewMan(), text, (road & 1) ? HB_Clipboard::kQVM_Script : HB_Clipboard::kText);
    step->handleKeyDown('v', Step::kModifierCommand);
    checkSteps(*step);
    step->handleKeyDown('c', Step::kModifierCommand);
    step->handleKeyDown('v', Step::kModifierCommand);
    checkSteps(*step);
    editor.paint();
    return 0;
}
