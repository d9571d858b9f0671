// Reads arbitrary skin lines after a pane with layers, a collapsible pane inside it and a layer
// memory parameter, as a skin designer's script would add "layer" lines, switches, modifier modes
// and visibility to them. Every layer is then switched to and painted, the panes write their lines
// and those lines are read again into a fresh editor, which switches through its layers too.
#include "Controls/Racks/HB_View_Pane.h"
#include "FuzzEditorRig.h"
#include "FuzzQuietLog.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

const char kPanes[] = "CONTROL type='Pane' name='Pages' parent='root' bounds='0 0 200 200'\n"
                      "PARAMETER control='Pages' port='LayerMem' module='Osc1' parameter='Page'\n"
                      "CONTROL type='CollPane' name='Fold' parent='Pages' bounds='0 100 100 50'\n"
                      "CONTROL type='Pane' name='Inner' parent='Pages' bounds='100 0 50 50'\n";

void addParameters(fuzzeditor::BlockBridge& bridge)
{
    bridge.add(HB_parameter("Page", "Page", k_int, kUnitGeneric, 0.f, 31.f, 0.f), 1, 0.f);
}

void switchEveryLayer(fuzzeditor::Editor& editor)
{
    for (const char* name : {"Pages", "Fold", "Inner"})
    {
        auto* pane = editor.control<HB_View_Pane>(name);
        if (!pane) continue;
        for (int layer = -1; layer <= HB_View_Pane::kMaxLayers; ++layer)
        {
            pane->switchToLayer(layer);
            pane->setCurrentLayer(layer);
        }
        editor.viewMan().timerTick();
    }
    editor.paint();
}

// The lines each pane writes for itself, as a skin save writes them.
std::string writtenLines(fuzzeditor::Editor& editor)
{
    char* buffer = nullptr;
    size_t length = 0;
    FILE* file = open_memstream(&buffer, &length);
    if (!file) return {};
    for (const char* name : {"Pages", "Fold", "Inner"})
        if (auto* pane = editor.control<HB_View_Pane>(name)) pane->outputControl(file);
    std::fclose(file);
    std::string lines(buffer, length);
    std::free(buffer);
    return lines + "\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::silenceLog();
    std::string written;
    {
        fuzzeditor::BlockBridge bridge;
        addParameters(bridge);
        fuzzeditor::Editor editor(bridge, kPanes + fuzzsupport::inputText(data, size), 220, 220);
        switchEveryLayer(editor);
        written = writtenLines(editor);
    }
    fuzzeditor::BlockBridge bridge;
    addParameters(bridge);
    fuzzeditor::Editor again(bridge, written, 220, 220);
    switchEveryLayer(again);
    return 0;
}
