// A skin's start: scanning an image folder of 100 PNG files and reading a script of 1,000
// controls with colours, images, properties and styles into a fresh editor window, up to its first
// painted frame; saving those 1,000 controls back; and one idle GUI tick, against 1 % of a core at
// 60 frames per second (about 167 us).
#include "Core/Control/HB_ViewControl.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "Scripts/HB_View_ControlsRegistrar.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Skin/HB_SkinImages.h"
#include "png/PngWriter.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

constexpr double kIdleBudgetUs = 0.01 * 1e6 / 60.0; // 1 % of a core at 60 frames per second

// Fills its background and draws its image, as most of a skin's controls do.
class BenchBox : public HB_ViewControl
{
  public:
    BenchBox(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
    {
        static const int32_t kinds[] = {0, 1, 2, 5};
        static const HB_PortDescriptor ports[] = {{0, "Value", 4, kinds}};
        static const HB_Name32 colours[] = {"Background"};
        static const HB_Name32 graphics[] = {"Image"};
        setup(0, 1, ports, 0, nullptr, 1, colours, 1, graphics, false);
    }
    const char* getTypeName() const override { return "Box"; }
    bool canWriteScript() const override { return true; }
    void draw(HB_Context* context, const HB_Rect& /*area*/) override
    {
        if (HB_Colour* fill = getColour(0))
        {
            context->setColour(fill);
            context->fillRect(getBounds());
        }
        if (HB_Graphic* image = getGraphic(0)) image->drawDefault(context, getBounds(), 1.f);
    }
};

// The window's pixel buffer, drawn into by the software renderer.
class BenchContext : public HB_Context
{
  public:
    BenchContext(int width, int height) { setSize(width, height); }
    bool isValid() override { return getPixels() != nullptr; }
};

HB_ViewControl* makeBenchBox(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new BenchBox(viewMan, bounds);
}

// Ten panes of 99 controls each, listed depth first as the writer lists them.
std::string benchSkin()
{
    std::string text;
    for (int c = 0; c < 50; ++c)
        text += "COLOUR name='c" + std::to_string(c) + "' rgba='" + std::to_string(100000 + c) + "ff'\n";
    text += "ADD_STYLE of='k0'\nS_PROPERTY style='k0' name='x' id='0' value='1.000000'\n";
    for (int p = 0; p < 10; ++p)
    {
        const std::string pane = "pane" + std::to_string(p);
        text += "CONTROL type='Box' name='" + pane + "' bounds='0.00 0.00 600.00 400.00' parent='root' "
                "layerMask='ffffffff'\n";
        for (int k = 0; k < 99; ++k)
        {
            const std::string name = "k" + std::to_string(p * 100 + k);
            text += "CONTROL type='Box' name='" + name + "' bounds='" + std::to_string(k % 10 * 40) + ".00 " +
                    std::to_string(k / 10 * 30) + ".00 40.00 30.00' parent='" + pane + "' layerMask='ffffffff'\n";
            text += "PROPERTY control='" + name + "' name='colours' id='0' value='c" + std::to_string(k % 50) + "'\n";
            text += "PROPERTY control='" + name + "' name='graphics' id='0' value='image" + std::to_string(k % 100) +
                    "'\n";
            text += "STYLE control='" + name + "' style='k0' id='0'\n";
        }
    }
    return text;
}

// 100 images of 40 by 30 pixels, half for controls and half for panes.
fs::path writeBenchImages()
{
    const fs::path images = fs::temp_directory_path() / ("q3_bench_skin_" + std::to_string(getpid()));
    std::vector<uint8_t> pixels(40 * 30 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
        pixels[i] = pixels[i + 1] = static_cast<uint8_t>(i / 4 % 256), pixels[i + 2] = 64, pixels[i + 3] = 255;
    for (int i = 0; i < 100; ++i)
    {
        const fs::path folder = images / (i < 50 ? "Controls" : "Panes");
        fs::create_directories(folder);
        HB_Png::writeFile((folder / ("image" + std::to_string(i) + ".png")).string(), pixels.data(), 40, 30, 40 * 4);
    }
    return images;
}

// Script to first painted frame: the image scan, the script, and the first paint of the whole
// window (the images themselves are decoded later by the loader, as when an editor opens).
void BM_SkinScanAndRead1000Controls100Images(benchmark::State& state)
{
    const fs::path images = writeBenchImages();
    const std::string skin = benchSkin();
    int64_t withImage = 0;
    for (auto _ : state)
    {
        BenchContext context(1200, 600);
        auto viewMan = std::make_unique<HB_ViewMan>();
        viewMan->setContext(&context);
        static const HB_ControlTypeInfo boxType{"Box", 20, 20, 0, makeBenchBox};
        viewMan->getRegistry()->registerControlType(boxType, 0, kMenuOther);
        const HB_Rect bounds{0, 0, 1200, 600};
        auto* root = new BenchBox(viewMan.get(), &bounds);
        root->setName("root");
        viewMan->addTopControl(root, false);
        viewMan->getImages().scanImages(images.string(), 0);
        viewMan->loadScriptText(skin.c_str(), static_cast<int64_t>(skin.size()), true);
        root->setVisible(true, HB_ViewControl::kAllLayers, true);
        viewMan->requestRedraw();
        viewMan->drawDirtyRegions(nullptr);
        benchmark::DoNotOptimize(context.getPixels());
        state.PauseTiming(); // closing the window is not part of opening it
        withImage = 0;
        for (HB_Tree* pane = root->getFirstChild(); pane; pane = pane->getNextSibling())
            for (HB_Tree* box = pane->getFirstChild(); box; box = box->getNextSibling())
                withImage += HB_ViewControl::controlOf(box) && HB_ViewControl::controlOf(box)->getGraphic(0);
        viewMan.reset();
        state.ResumeTiming();
    }
    state.counters["controls_with_image"] = static_cast<double>(withImage);
    fs::remove_all(images);
}
BENCHMARK(BM_SkinScanAndRead1000Controls100Images)->Unit(benchmark::kMillisecond);

void BM_SaveScript1000Controls(benchmark::State& state)
{
    const fs::path folder = fs::temp_directory_path() / ("q3_bench_save_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path script = folder / "Skin.txt";
    std::ofstream(script) << benchSkin();
    HB_ViewMan viewMan;
    static const HB_ControlTypeInfo boxType{"Box", 20, 20, 0, makeBenchBox};
    viewMan.getRegistry()->registerControlType(boxType, 0, kMenuOther);
    const HB_Rect bounds{0, 0, 1200, 600};
    auto* root = new BenchBox(&viewMan, &bounds);
    root->setName("root");
    viewMan.addTopControl(root, false);
    viewMan.loadSetup(script.string(), 1, nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(viewMan.saveScript(false));
    fs::remove_all(folder);
}
BENCHMARK(BM_SaveScript1000Controls)->Unit(benchmark::kMillisecond);

void BM_IdleTick(benchmark::State& state)
{
    HB_ViewMan viewMan;
    const HB_Rect bounds{0, 0, 1200, 600};
    viewMan.addTopControl(new BenchBox(&viewMan, &bounds), false);
    for (int i = 0; i < 10; ++i)
        viewMan.timerTick(); // past the scale re-apply and the first paint
    for (auto _ : state)
        viewMan.timerTick();
    state.counters["budget_us"] = kIdleBudgetUs; // the tick's time is to stay well below this
}
BENCHMARK(BM_IdleTick)->Unit(benchmark::kMicrosecond);

} // namespace
