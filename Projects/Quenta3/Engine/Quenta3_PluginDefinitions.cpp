/*
 * Fills the process-wide plug-in table and registers the modulation menus, all behind one guarded
 * entry point. The product takes row 0, and the remaining rows are reset so that none holds
 * leftover data.
 */
#include "Engine/Quenta3_PluginDefinitions.h"

#include "Engine/Instances/HB_PluginDefinition.h"
#include "Engine/Quenta3_ModulationMenus.h"
#include "Curves/UnoSpline_Text.h"
#include "Wavetable/HB_WavLoader.h"

namespace
{

// The null entry ends the list; row.features receives a bare pointer without a length, so new
// features go before it.
constexpr const char* kQuenta3Features[] = {"instrument", "synthesizer", "analogue",
                                            "wireless",   "modular",     nullptr};

void fillInstrumentRow(HB_PluginDefinition& row)
{
    row.category = 0;
    row.pluginID = kQuenta3PluginID;
    row.reserved1 = 2;
    row.productName = kQuenta3ProductName;
    row.manufacturerCode = kQuenta3MakerCode;
    row.makerName = kQuenta3MakerName;
    row.inputBusses = 0;
    row.channelsPerBusMax = 2;
    row.channelsPerBusMin = 2;
    row.outputBusses = 1;
    row.editorWidth = 1200;
    row.editorHeight = 600;
    row.reserved2 = 0;
    row.version.set(kQuenta3Version);
    row.description = "We finally did it";
    row.productUrl = "https://www.ostrel.example/quenta3";
    row.manualUrl = "";
    row.supportUrl = "https://www.ostrel.example/support";
    row.features = kQuenta3Features;
    row.aaxIdVariant = 0;
    row.hasGainReductionMeter = 0;
}

void clearRow(HB_PluginDefinition& row)
{
    row = HB_PluginDefinition{};
    row.version.set(0);
}

bool fillTables()
{
    fillInstrumentRow(gPluginDefinitions[0]);
    for (int i = 1; i < kMaxPluginDefinitions; ++i)
        clearRow(gPluginDefinitions[i]);
    Quenta3_registerModulationMenus();
    // the curve model sits below the wavetable scripts: pasted module presets reach them through this
    UnoSpline::setModulePresetScriptRunner(&HB_WavLoader::runCurveScript);
    return true;
}

} // namespace

void Quenta3_initialiseTables()
{
    // Threads arriving during the first call wait until it finishes. The bool exists only to give
    // the static an initialiser; should fillTables throw, the next call runs it again.
    static const bool filled = fillTables(); // once per process, thread-safe
    (void)filled;
}
