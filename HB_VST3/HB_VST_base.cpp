/*
 * Runs one host block through the borrowed engine. It settles the render mode, then points the
 * engine's shared globalData at the host's channel buffers, by the stereo or the surround layout,
 * and fills in tempo, position and loop. Only then does it set the sample count and call render.
 * Buffers are handed over as pointers; no samples are copied here.
 */
#include "HB_VST_base.h"

#include "Core/Log/HB_STD_Log.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Instances/HB_ProcessDescription.h"

#include <algorithm>
#include <atomic>

namespace
{
std::atomic<bool> gSurroundLogged{false}; // the first surround block of the process logs its layout
}

void HB_VST_base::processReplacing22175(float** inputs, float** outputs, int32_t n)
{
    ++blockCount;
    if (n <= 0 || !engine) return;
    globalData* g = engine->getGlobalData();
    const HB_ProcessDescription* d = engine->getProcessDescription();
    if (!g || !d) return;
    // While the engine reports mode 1 the level is asked again each block, so leaving offline is
    // noticed even without the flag. Level 4 passes 1, levels 1 to 3 pass 0, anything else -1.
    if (processLevelChanged || engine->getRenderMode() == 1)
    {
        const int32_t level = getCurrentProcessLevel();
        engine->renderModeChanged(level == 4 ? 1 : (level >= 1 && level <= 3 ? 0 : -1));
        processLevelChanged = false;
    }
    const int32_t perBus = std::max<int32_t>(static_cast<int32_t>(d->channelsPerBusMax), 1);
    // 4 channels at 2 per bus make 2 buses, the second feeding the side chain. 1 channel at 2 per
    // bus divides to 0 and is raised to 1.
    const int32_t inputBuses = noInputBuses ? 0 : std::max(inputChannels / perBus, 1);
    // The mappers write only the channels they have, so without this, pointers from an earlier
    // block would remain.
    std::fill(std::begin(g->inputs), std::end(g->inputs), nullptr);
    std::fill(std::begin(g->sideChains), std::end(g->sideChains), nullptr);
    std::fill(std::begin(g->outputs), std::end(g->outputs), nullptr);
    if (surroundAware)
        mapSurround(inputs, outputs, inputBuses);
    else
        mapStereo(inputs, outputs, inputBuses);
    takeTransport();
    g->numSamples = n;
    engine->render();
}

void HB_VST_base::mapStereo(float** inputs, float** outputs, int32_t inputBuses)
{
    globalData* g = engine->getGlobalData();
    if (inputs && inputBuses >= 1)
    {
        g->inputs[0] = inputs[0];
        g->inputs[1] = inputs[1];
        if (inputBuses >= 2 && inputs[2])
        {
            g->sideChains[0] = inputs[2];
            g->sideChains[1] = inputs[3];
        }
    }
    g->outputs[0] = outputs ? outputs[0] : nullptr;
    g->outputs[1] = outputs ? outputs[1] : nullptr;
}

void HB_VST_base::mapSurround(float** inputs, float** outputs, int32_t inputBuses)
{
    globalData* g = engine->getGlobalData();
    // exchange sets the flag and returns its old value in one step, so one caller logs even if
    // instances run on several threads.
    if (!gSurroundLogged.exchange(true))
    {
        HB_STD::debugPrint("SurroundAware! numInputBusses = %d", inputBuses);
        HB_STD::debugPrint("plugOutput->numChannels = %d", outputChannels);
        if (inputBuses == 0)
            HB_STD::debugPrint("ERROR?: SurroundAware but busses == 0? not sure we cover that case at the moment");
        else
        {
            HB_STD::debugPrint("VST2ProcessReplacing(): numInputBusses = %d, numChannels = %d", inputBuses, inputChannels);
            if (inputBuses == 2 && inputChannels == 4) HB_STD::debugPrint("yo, stereo input + stereo sidechain");
            if (inputBuses == 1 && inputChannels == 2) HB_STD::debugPrint("hm, stereo input.. and nothing else.. thanks host.");
        }
    }
    if (inputs && inputBuses > 0)
    {
        // With 4 channels on 2 buses, channels 0 and 1 go to inputs, 2 and 3 to side chains 0 and
        // 1. Each table takes at most 16.
        const int32_t perBus = inputChannels / inputBuses;
        for (int32_t c = 0; c < std::min(inputChannels, 32); ++c)
        {
            if (c < perBus && c < 16)
                g->inputs[c] = inputs[c];
            else if (c >= perBus && c - perBus < 16)
                g->sideChains[c - perBus] = inputs[c];
        }
        // Two mono buses: each one's single buffer serves both channels of its pair.
        if (inputBuses == 2 && inputChannels == 2)
        {
            g->inputs[1] = g->inputs[0];
            g->sideChains[1] = g->sideChains[0];
        }
    }
    for (int32_t c = 0; outputs && c < std::min(outputChannels, 16); ++c)
        g->outputs[c] = outputs[c];
    if (outputChannels == 1) g->outputs[1] = g->outputs[0];
}

void HB_VST_base::takeTransport()
{
    globalData* g = engine->getGlobalData();
    const HB_VstTimeInfo* t = getTimeInfo(0xFFFF);
    HB_VstTimeInfo info;
    if (t)
    {
        info = *t;
        g->loopStart = info.cycleStartPos;
        g->loopEnd = info.cycleEndPos;
        g->loopActive = (info.flags & HB_VstTimeInfo::kTransportCycleActive) ? 1 : 0;
        if (info.flags & HB_VstTimeInfo::kTransportChanged) engine->setTransportChanged();
        lastTimeInfo = info;
        // Bar length in quarters: 6/8 gives 6 * 4 / 8 = 3.
        g->quartersPerBar = info.timeSigDenominator != 0
                                ? static_cast<float>(info.timeSigNumerator * 4.0 / info.timeSigDenominator)
                                : 4.f;
    }
    else
    {
        // Without host time the transport counts as stopped at position 0; the loop fields and
        // lastTimeInfo keep their earlier values.
        info.tempo = 120.0;
        g->quartersPerBar = 4.f;
    }
    g->tempo = info.tempo != 0.0 ? info.tempo : 120.0;
    g->setCurrentQuarter((info.flags & HB_VstTimeInfo::kTransportPlaying) != 0, info.ppqPos, info.barStartPos);
    g->barStart = info.barStartPos;
    idleWorkFlag = true;
}
