#pragma once
// What the product's fuzz targets share: a quiet log, folders of their own for what the engine
// writes (preferences, caches), and one engaged product engine with every grid cell switched on,
// so that a state reaches each module's section.

#include "Engine/Quenta3_AudioMan.h"
#include "Engine/Quenta3_PluginDefinitions.h"
#include "Engine/Render/HB_GlobalData.h"
#include "FuzzQuietLog.h"
#include "FuzzTempFolder.h"
#include "Model/HB_GridCircuit.h"

#include <cstdlib>
#include <string>

namespace fuzzproduct
{

inline void quietInTemporaryFolders()
{
    fuzzsupport::silenceLog();
    setenv("HB_LOG_QUIET", "1", 1);
    const std::string home = fuzzsupport::makeTempFolder("q3fuzz");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
}

inline void switchEveryCellOn(HB_GridCircuit* grid)
{
    GridStructure& cells = grid->getCurrentStructure();
    for (int32_t r = 0; r < cells.GridRows; ++r)
        for (int32_t c = 0; c < cells.GridChannels; ++c)
            if (cells.at(r, c).name[0] != '\0') grid->setCellActive(r, c, 1);
}

// Built on first use and kept for the whole run, as a host keeps its instance.
inline Quenta3_AudioMan& productEngine()
{
    static Quenta3_AudioMan* engine = []
    {
        quietInTemporaryFolders();
        auto* e = new Quenta3_AudioMan(static_cast<int32_t>(kQuenta3PluginID));
        e->engage();
        switchEveryCellOn(e->getVoiceGrid());
        switchEveryCellOn(e->getFXGrid());
        return e;
    }();
    return *engine;
}

// One host block of 128 samples at 48 kHz into scratch outputs: what a loaded state sounds like.
inline void renderBlock(Quenta3_AudioMan& engine)
{
    static float left[128], right[128];
    globalData& g = *engine.getGlobalData();
    g.sampleRate = 48000.f;
    g.samplePeriod = 1.f / 48000.f;
    g.sampleRateD = 48000.0;
    g.samplePeriodD = 1.0 / 48000.0;
    g.sampleRateInt = 48000;
    g.numSamples = 128;
    g.outputs[0] = left;
    g.outputs[1] = right;
    engine.render();
}

} // namespace fuzzproduct
