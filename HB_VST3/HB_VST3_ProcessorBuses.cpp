// HB_VST3_Processor's bus arrangements: the arrangements the engine routes are accepted, others
// adapted to a supported one of fitting channel count (quadro to 5.0 or 5.1), wide main buses made
// to agree; kResultOk only when everything was taken as proposed.

#include "HB_VST3_Processor.h"

#include "Core/Log/HB_STD_Log.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "Engine/Quenta3_AudioMan.h"

#include <algorithm>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

// Both values are VST 3 speaker bit masks: 51 is 1 + 2 + 16 + 32, left, right and the two
// surrounds, and 59 adds 8 for the LFE.
constexpr SpeakerArrangement kQuadro = 51;
constexpr SpeakerArrangement kQuadroLfe = 59;

// An arrangement counts as supported when it is the default one for some channel count from 0 to
// 8. Matching the channel count alone is not enough: another layout with the same number of
// speakers is refused here and adapted by arrangementToUse.
bool isSupported(SpeakerArrangement a)
{
    for (uint32_t n = 0; n <= 8; ++n)
        if (HB_VST3_defaultArrangement(n) == a) return true;
    return false;
}

} // namespace

// Dereferences engine and its process description unchecked, so both must exist;
// setBusArrangements tests them before it calls. quadro is written on each call and is true only
// when a quadro layout was replaced.
SpeakerArrangement HB_VST3_Processor::arrangementToUse(SpeakerArrangement proposed, bool& quadro) const
{
    const HB_ProcessDescription& d = *engine->getProcessDescription();
    const auto n = static_cast<uint32_t>(speakerCount(proposed));
    quadro = false;
    // The channel limits come before the layout tests. With a range of 2 to 6, mono becomes the
    // default for 2 channels and an 8-channel proposal the default for 6, and neither reports
    // quadro.
    if (n < d.channelsPerBusMin) return HB_VST3_defaultArrangement(d.channelsPerBusMin);
    if (n > d.channelsPerBusMax) return HB_VST3_defaultArrangement(d.channelsPerBusMax);
    if (isSupported(proposed)) return proposed;
    if (proposed == kQuadro || proposed == kQuadroLfe)
    {
        quadro = true;
        return proposed == kQuadro ? SpeakerArr::k50 : SpeakerArr::k51;
    }
    return HB_VST3_defaultArrangement(n);
}

tresult HB_VST3_Processor::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                              int32 numOuts)
{
    if (!engine)
    {
        HB_STD::debugPrint("AudioMan == NULL in HB_VST3_Processor::setBusArrangements");
        return kResultFalse;
    }
    const HB_ProcessDescription* d = engine->getProcessDescription();
    if (!d)
    {
        HB_STD::debugPrint("HB_VST3_Processor::setBusArrangements: HB_ProcessDescription was null");
        return kResultFalse;
    }
    // Negative counts must be refused before the unsigned casts below, where -1 would turn into a
    // huge bus count.
    if (numIns < 0 || numOuts < 0 || (numIns > 0 && !inputs) || (numOuts > 0 && !outputs)) return kInvalidArgument;
    HB_STD::debugPrint("HB_VST3_Processor::setBusArrangements %d %d vs %d %d", numIns, numOuts,
                       static_cast<int32_t>(d->inputBusses), static_cast<int32_t>(d->outputBusses));
    // The previous result is saved before the flag is cleared, so swapping these two lines would
    // lose it.
    arrangementAdaptedBefore = arrangementAdapted;
    arrangementAdapted = false;
    // A bus count that differs from the engine's is answered from the counts alone, and no bus is
    // changed. For an engine with no inputs and 4 outputs, a proposal of 0 in and 2 out gives
    // kResultOk, while 0 in and 3 out gives kResultFalse.
    if (static_cast<uint32_t>(numIns) != d->inputBusses || static_cast<uint32_t>(numOuts) != d->outputBusses)
    {
        if (numOuts != 1 && numOuts != 2 && d->outputBusses > 0) return kResultFalse;
        if (d->inputBusses > 0) return numIns <= 2 ? kResultOk : kResultFalse;
        return numIns == 0 ? kResultOk : kResultFalse;
    }

    bool adapted = false;
    // The arrays are indexed by BusDirection, input 0 and output 1. A direction without a main bus
    // keeps -1 and so fails the test for 3 or more channels below.
    int32_t mainChannels[2] = {-1, -1};
    SpeakerArrangement mainArrangement[2] = {0, 0};
    bool uneven[2] = {false, false};
    // Adapts and stores the proposals of one direction and collects what the agreement step after
    // both calls needs: the main bus's channels and layout, and whether the buses differ in width.
    auto handle = [&](SpeakerArrangement* proposals, int32 count, BusDirection dir, const char* label)
    {
        for (int32 i = 0; i < count; ++i)
        {
            const SpeakerArrangement proposed = proposals[i];
            HB_STD::debugPrint("%s bus %d: requested '%s' (%d)", label, i, speakerArrangementName(proposed),
                               static_cast<int32_t>(proposed));
            bool quadro = false;
            const SpeakerArrangement use = arrangementToUse(proposed, quadro);
            if (use != proposed)
            {
                HB_STD::debugPrint("%s bus %d: unsupported speaker arrangement '%s' (%d), adapting to '%s' (%d)", label, i,
                                   speakerArrangementName(proposed), static_cast<int32_t>(proposed),
                                   speakerArrangementName(use), static_cast<int32_t>(use));
                // quadroAdapted follows the bus adapted last, whereas arrangementAdapted stays set
                // once any bus of this call was quadro.
                quadroAdapted = quadro;
                secondSurroundFlag = false;
                if (quadro) arrangementAdapted = true;
                adapted = true;
            }
            if (Vst3Bus* b = bus(kAudio, dir, i))
            {
                b->arrangement = use;
                if (b->busType == kMain)
                {
                    mainChannels[dir] = speakerCount(use);
                    mainArrangement[dir] = use;
                }
            }
            // Each bus is measured against what bus 0 was given, not what was proposed for it.
            // Stereo on bus 0 and 5.1 on bus 1 compare 2 with 6 and mark the direction uneven. The
            // repeated call overwrites quadro, which has already been read for this bus.
            if (speakerCount(use) != speakerCount(i == 0 ? use : arrangementToUse(proposals[0], quadro)))
                uneven[dir] = true;
        }
    };
    handle(inputs, numIns, kInput, "Input");
    handle(outputs, numOuts, kOutput, "Output");

    // Main buses that both have 3 or more channels must end up alike. 5.1 in and 7.1 out put 7.1
    // on every audio bus, not just the main ones; stereo in with 5.1 out is left alone because 2
    // is below 3.
    if (mainChannels[kInput] >= 3 && mainChannels[kOutput] >= 3 &&
        (mainChannels[kInput] != mainChannels[kOutput] || uneven[kInput] || uneven[kOutput]))
    {
        const SpeakerArrangement one =
            mainChannels[kInput] > mainChannels[kOutput] ? mainArrangement[kInput] : mainArrangement[kOutput];
        for (BusDirection dir : {kInput, kOutput})
            for (Vst3Bus& b : busList(kAudio, dir))
                b.arrangement = one;
        // The result becomes kResultFalse even if each proposal was supported on its own, since
        // the stored layouts may no longer be the proposed ones.
        adapted = true;
    }
    if (!adapted) return kResultOk;
    HB_STD::debugPrint("Bus arrangements adapted to supported formats, returning kResultFalse");
    // By VST 3 convention kResultFalse sends the host to getBusArrangement for the layouts to use,
    // so the buses must already hold the adapted ones here.
    return kResultFalse;
}

tresult HB_VST3_Processor::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr)
{
    return Vst3AudioEffect::getBusArrangement(dir, index, arr);
}
