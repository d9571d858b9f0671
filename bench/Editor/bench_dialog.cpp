// Showing a dialog should feel instant: reading its description from the locale archive the
// plug-in carries, parsing, layout, the panel's controls and its first paint (aim: under 30 ms).
#include "Drawing/HB_X11_Context.h"
#include "Exchange/HB_Dialog.h"
#include "Exchange/HB_DialogPanel.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

static void BM_ShowDialogAndPaint(benchmark::State& state)
{
    // the product folders and the cache in a folder of the run's own
    char pattern[] = "/tmp/bench_dialog.XXXXXX";
    const std::string base = mkdtemp(pattern) ? pattern : "/tmp";
    for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        setenv(name, (base + "/" + name).c_str(), 1);
    HB_ViewMan viewMan;
    HB_X11_Context context(1200, 600);
    viewMan.setContext(&context);
    viewMan.createLocale(); // no archive in the Locale folder: the built-in one
    for (auto _ : state)
    {
        HB_Dialog::showDialog(viewMan, "HB_View_PresetSaver.saveVQPPatch", {},
                              {{"NameText", "Warm Pad"}, {"NameSize", "64"}, {"AuthorText", "me"}});
        auto* panel = dynamic_cast<HB_Dialog::Impl::PanelDelegate*>(viewMan.getDialogDelegate());
        if (!panel) state.SkipWithError("the dialog was not shown");
        else
            panel->draw(context);
        viewMan.closeDialogDelegate();
    }
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
}
BENCHMARK(BM_ShowDialogAndPaint)->Unit(benchmark::kMillisecond);
