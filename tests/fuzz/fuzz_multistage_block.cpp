// Reads arbitrary bytes as a multi-stage envelope block (host state, paste) and holds the repaired
// block to what the editing code relies on: counts and loop points in range, used points in time
// order, every value inside its range, a second repair changing nothing, and every segment's curve
// finite. A broken promise aborts, so the fuzzer keeps the input.
#include "Controls/Envelopes/HB_MultiStageBlock.h"
#include "FuzzQuietLog.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{

void require(bool promise)
{
    if (!promise) std::abort();
}

bool within(float v, float lo, float hi)
{
    return v >= lo && v <= hi; // false for NaN
}

void checkPoints(const HB_MultiStageBlock& block)
{
    float previous = 0.f;
    for (int32_t i = 0; i < HB_MultiStageBlock::kMaxPoints; ++i)
    {
        const HB_MultiStagePoint& p = block.points[i];
        require(within(p.x, 0.f, HB_MultiStageBlock::kMaxTime) && within(p.y, 0.f, 1.f));
        require(within(p.bendX, -1.f, 1.f) && within(p.bendY, -1.f, 1.f));
        if (i > block.numSegments) continue;
        require(p.x >= previous);
        previous = p.x;
    }
    require(block.points[0].x == 0.f);
}

void checkCurves(const HB_MultiStageBlock& block)
{
    for (int32_t k = 0; k < block.numSegments; ++k)
    {
        const HB_MultiStageSegmentCurve curve = multiStageSegmentCurve(block, k);
        for (const float t : {0.f, 0.25f, 0.5f, 0.75f, 1.f})
        {
            const vecT<float> v = curve.at(t);
            require(std::isfinite(v.x) && std::isfinite(v.y));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::silenceLog();
    HB_MultiStageBlock block = makeFreshMultiStageBlock();
    require(readMultiStageBlock(data, size, block) || data == nullptr);
    require(block.numSegments >= 0 && block.numSegments <= HB_MultiStageBlock::kMaxSegments);
    require(block.loopStart >= 0 && block.loopStart <= block.loopEnd && block.loopEnd <= block.numSegments);
    checkPoints(block);
    HB_MultiStageBlock again = block;
    require(!repairMultiStageBlock(again));
    checkCurves(block);
    const HB_MultiStageSettings settings = unpackMultiStageSettings(block.settings);
    require(settings.editMode >= 0 && settings.editMode <= 2);
    const HB_MultiStageSettings back = unpackMultiStageSettings(packMultiStageSettings(settings));
    require(back.editMode == settings.editMode && back.unitSnap == settings.unitSnap &&
            back.valueSnap == settings.valueSnap);
    return 0;
}
