/*
 * Passes complex parameters on to the base module and, when one is a guide, renders that guide
 * again into a clamped wave and a per-harmonic table. The base call has to come first, because the
 * wave is drawn from the record the base has stored, while the table is evaluated on a local copy
 * of the incoming bytes.
 */
#include "Oscillator/Quenta3_OscGeometry.h"

#include "Engine/Manager/HB_AudioManager.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace
{

float clampGuideSample(float v) noexcept
{
    if (v > 1.0f) return 1.0f;
    // Comparisons with NaN are false, so the negated test catches it; written as v <= -1.0f it
    // would let NaN through.
    if (!(v > -1.0f)) return -1.0f; // NaN too
    return v;
}

void storeRelaxed(float& place, float value) noexcept
{
    std::atomic_ref<float>(place).store(value, std::memory_order_relaxed);
}

} // namespace

Quenta3_OscGeometry::Quenta3_OscGeometry(HB_AudioMan* owner, const char* name)
    : HB_UnorderedSpline_Geometry(owner, name, kNumCurves, kNumGuides)
{
}

Quenta3_OscGeometry::~Quenta3_OscGeometry() = default;

void Quenta3_OscGeometry::setParameterComplex(int32_t index, const void* data, int32_t size)
{
    HB_UnorderedSpline_Geometry::setParameterComplex(index, data, size);
    // With 16 curves the guides are indices 17 to 19, which become guides 0 to 2.
    if (index < kFirstGuideIndex || index >= kFirstGuideIndex + kNumGuides) return;
    if (data == nullptr || size != kCurveBytes) return; // refused by the base
    UnoSpline::Array passed;
    std::memcpy(static_cast<void*>(&passed), data, sizeof(passed));
    passed.numPoints = passed.pointCount();
    passed.sanitize();
    renderGuide(index - kFirstGuideIndex, passed);
}

// The wave from the stored guide (refitted into the unit square when wider), the table from the
// record as passed in.
void Quenta3_OscGeometry::renderGuide(int32_t guide, const UnoSpline::Array& passed)
{
    const auto* stored = static_cast<const UnoSpline::Array*>(getParameterData(kFirstGuideIndex + guide));
    if (stored == nullptr) return;
    HB_AudioMan* owner = getOwner();
    Q3O_CurveRender render;
    render.setMode(Q3O_CurveRender::Exact);
    render.attach(stored, owner != nullptr ? owner->getGlobalData() : nullptr);
    float wave[Q3O::kWaveLength];
    render.renderWave(0, wave, 0.0f);
    for (int i = 0; i < Q3O::kWaveLength; ++i)
        storeRelaxed(guideWave[guide][i], clampGuideSample(wave[i]));
    for (int i = 0; i < Q3O::kTableLength; ++i)
    {
        // The fundamental lands on x = 0, harmonic 2 on 0.1, harmonic 4 on 0.2; harmonic 1024
        // would land on 1.
        const auto x = static_cast<float>(std::log2(static_cast<double>(i + 1)) / 10.0);
        storeRelaxed(guideTable[guide][i], passed.valueAt(true, x));
    }
}
