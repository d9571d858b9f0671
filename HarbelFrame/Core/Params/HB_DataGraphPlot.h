#pragma once
/* HB_DataGraphPlot: the 384-byte head of a plot record, the complex data of a plot parameter
   (the scope's main plot and overview, an oscillator's or MSEG's wave plot, the modal profile).
   The engine module fills it on the editor's request; the data graph reads it through the view
   interface. One layout for every writer and reader: little-endian, fixed byte for byte, never
   move a field. The samples follow the head, curve i at float index i * numSamples, then 8 bytes
   nobody reads (HB_DataGraphPlotRecord).

   Threads: a record is rewritten in place by the reader's own request (editor or host thread),
   never by the audio thread. */

#include <cstddef>
#include <cstdint>
#include <cstring>

struct HB_DataGraphPlot
{
    static constexpr int32_t kMaxCurves = 4;
    static constexpr int32_t kHeadSize = 384;
    static constexpr int32_t kNameSize = 32;
    static constexpr int32_t kTitleSize = 128;
    static constexpr float kAbsent = -10000.f; // a first sample of this value: the curve is absent

    int32_t count;      // curves, at most 4
    int32_t numSamples; // N per curve
    int32_t reserved1;  // not written
    float sampleRate;   // 44100 from every writer; the graph does not read it
    char curveName[kMaxCurves][kNameSize];
    float curveOffset[kMaxCurves]; // zero line above the bottom, fraction of the height; -1 at start
    float curveScale[kMaxCurves];  // one value unit, fraction of the height; 1 at start
    uint64_t curveSampleCount[kMaxCurves];
    float axisUpper; // spectral: highest frequency; linear: grid spacing (fraction of the width)
    float axisLower; // spectral: lowest frequency; linear: grid phase in spacings
    uint32_t reserved2;
    float tickSize; // the scope's captured values per tick (Samples, Time), else 0; not drawn
    char plotTitle[kTitleSize];
    int32_t curveKind[kMaxCurves];  // 0 own count, 2 all samples, 3 spectral, 5 (first) modal profile
    int32_t curveStyle[kMaxCurves]; // 0 dots, 1 line, 4 (minimum, maximum) pairs or sparse ribbon

    // The head as every writer allocates it: zeros, count curves of numSamples, 44100, zero lines
    // at -1 and scales of 1.
    static HB_DataGraphPlot cleared(int32_t curves, int32_t samples) noexcept
    {
        HB_DataGraphPlot head;
        std::memset(&head, 0, sizeof(head));
        head.count = curves;
        head.numSamples = samples;
        head.sampleRate = 44100.f;
        for (int32_t k = 0; k < kMaxCurves; ++k)
        {
            head.curveOffset[k] = -1.f;
            head.curveScale[k] = 1.f;
        }
        return head;
    }
};

static_assert(sizeof(HB_DataGraphPlot) == HB_DataGraphPlot::kHeadSize);
static_assert(offsetof(HB_DataGraphPlot, numSamples) == 4 && offsetof(HB_DataGraphPlot, sampleRate) == 12);
static_assert(offsetof(HB_DataGraphPlot, curveName) == 16 && offsetof(HB_DataGraphPlot, curveOffset) == 144);
static_assert(offsetof(HB_DataGraphPlot, curveScale) == 160 &&
              offsetof(HB_DataGraphPlot, curveSampleCount) == 176);
static_assert(offsetof(HB_DataGraphPlot, axisUpper) == 208 && offsetof(HB_DataGraphPlot, axisLower) == 212);
static_assert(offsetof(HB_DataGraphPlot, reserved2) == 216 && offsetof(HB_DataGraphPlot, tickSize) == 220);
static_assert(offsetof(HB_DataGraphPlot, plotTitle) == 224 && offsetof(HB_DataGraphPlot, curveKind) == 352);
static_assert(offsetof(HB_DataGraphPlot, curveStyle) == 368);

// A whole record: the head, kCurves curves of kSamples samples, 8 bytes nobody reads.
template <int32_t kCurves, int32_t kSamples> struct HB_DataGraphPlotRecord
{
    HB_DataGraphPlot head;
    float data[kCurves][kSamples];
    uint8_t unused[8];
};

using HB_DataGraphWavePlot = HB_DataGraphPlotRecord<1, 2048>; // an oscillator's or MSEG's "WvPlot"
static_assert(offsetof(HB_DataGraphWavePlot, data) == HB_DataGraphPlot::kHeadSize);
static_assert(sizeof(HB_DataGraphWavePlot) == 8584);
