// The performance meter panel every editor carries: a hidden, movable pane of the CPU report
// module's meters ("CPU Rep"), which a skin without its own gets when the editor opens. It is a
// skin script like any other, so a skin designer saves it into the skin and moves it from there.
#include "ViewMan/Core/HB_ViewMan.h"

#include "Core/Objects/HB_GuiObject.h"

#include <fmt/format.h>

#include <string>

namespace
{

constexpr const char* kBackPanel = "*mpm* Back Panel";
constexpr int kRows = 10;

void addControl(std::string& script, const char* type, const std::string& name, int x, int y, int w, int h,
                const char* parent)
{
    script += fmt::format("\n\nCONTROL type='{}' name='{}' bounds='{} {} {} {}' parent='{}'", type, name, x,
                          y, w, h, parent);
}

void addProperty(std::string& script, const std::string& control, const char* name, const std::string& value)
{
    script += fmt::format("\nPROPERTY control='{}' name='{}' id='0' value='{}'", control, name, value);
}

void bindToReport(std::string& script, const std::string& control, const char* port,
                  const std::string& parameter)
{
    script += fmt::format("\nPARAMETER control='{}' port='{}' module='CPU Rep' parameter='{}'", control, port,
                          parameter);
}

// A label of fixed text inside parent (a button's label is its first child).
void addLabel(std::string& script, const std::string& name, int x, int y, int w, int h,
              const std::string& parent, const char* text)
{
    addControl(script, "Label", name, x, y, w, h, parent.c_str());
    addProperty(script, name, "labeltext", text);
}

// A titled box of text labels, each bound to one of the report's text parameters.
void addTextBox(std::string& script, const char* title, int y, std::initializer_list<const char*> parameters)
{
    const std::string pane = fmt::format("*mpm* {}", title);
    const int height = 30 + 22 * static_cast<int>(parameters.size());
    addControl(script, "Pane", pane, 349, y, 337, height, kBackPanel);
    addProperty(script, pane, "colours", "grey40");
    addLabel(script, pane + " Label", 6, 4, 200, 20, pane, title);
    int row = 0;
    for (const char* parameter : parameters)
    {
        const std::string label = fmt::format("*mpm* {}", parameter);
        addControl(script, "Label", label, 6, 28 + 22 * row++, 325, 20, pane.c_str());
        bindToReport(script, label, "Text", parameter);
    }
}

std::string buildPerformanceMeterScript()
{
    std::string script = "\n\n/********************************************************"
                         "\n*                                                       *"
                         "\n*\t\t\t\t\t Controls                            *"
                         "\n*                                                       *"
                         "\n********************************************************/";
    addControl(script, "Pane", kBackPanel, 13, 44, 694, 369, "root");
    script += " layerMask='1'";
    addProperty(script, kBackPanel, "colours", "grey20");
    addProperty(script, kBackPanel, "movable", "YES");
    addProperty(script, kBackPanel, "hideOnInit", "YES");
    addLabel(script, "*mpm* Title", 50, 8, 400, 20, kBackPanel, "Module Performance Meter");
    addControl(script, "Button On-Off", "*mpm* Run Stop", 14, 34, 26, 22, kBackPanel);
    bindToReport(script, "*mpm* Run Stop", "Button Value", "Status");
    addLabel(script, "*mpm* Run Stop Label", 0, 0, 26, 22, "*mpm* Run Stop", "Run/Stop");
    for (int i = 1; i <= kRows; ++i)
    {
        const std::string panel = fmt::format("*mpm* Panel {}", i);
        addControl(script, "Pane", panel, 8, 60 + 30 * (i - 1), 333, 25, kBackPanel);
        addProperty(script, panel, "colours", "grey40");
    }
    for (int i = 1; i <= kRows; ++i)
    {
        const std::string meter = fmt::format("*mpm* M{}", i), text = fmt::format("*mpm* T{}", i);
        addControl(script, "Meter", meter, 14, 65 + 30 * (i - 1), 103, 16, kBackPanel);
        bindToReport(script, meter, "Meter Value", fmt::format("Meter{}", i - 1));
        addControl(script, "Label", text, 122, 65 + 30 * (i - 1), 211, 20, kBackPanel);
        bindToReport(script, text, "Text", fmt::format("Module{}", i - 1));
    }
    addControl(script, "Button On-Off", "*MPM* Close Button", 661, 3, 26, 21, kBackPanel);
    addProperty(script, "*MPM* Close Button", "clientpane", kBackPanel);
    addLabel(script, "*MPM* Close Button Label", 0, 0, 26, 21, "*MPM* Close Button", "X");
    addTextBox(script, "Suggestions", 60, {"Suggest"});
    addTextBox(script, "Info", 130, {"CPUMake", "Cores", "GHz", "CPUFeat", "SampleR"});
    return script + "\n";
}

} // namespace

const std::string& HB_ViewMan::getPerformanceMeterScript()
{
    static const std::string script = buildPerformanceMeterScript();
    return script;
}

void HB_ViewMan::addPerformanceMeterPanel()
{
    if (HB_GuiObject::findByName(mRootControl, kBackPanel) != nullptr) return;
    const std::string& script = getPerformanceMeterScript();
    // the length counts the closing zero byte, as for every built-in script
    loadScriptText(script.c_str(), static_cast<int64_t>(script.size()) + 1, mSkin.isEditing());
}
