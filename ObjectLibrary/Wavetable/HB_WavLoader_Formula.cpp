// The formula commands Wave, Spectrum and Phase: one compiled formula evaluated per position of
// every frame in the range, its results clamped to -16 .. 16 and blended into the target table.
#include "Wavetable/HB_WavLoader.h"

#include "Core/Log/HB_STD_Log.h"
#include "DSP/HB_math.h"
#include "Script/HB_FormulaEvaluator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace
{

// The digit in each closure name is the number of double arguments after the context pointer; a
// function's signature and its kind in the symbol table must change together.
constexpr int32_t kVariable = 0;
constexpr int32_t kClosure1 = 17;
constexpr int32_t kClosure2 = 18;
constexpr int32_t kClosure3 = 19;
constexpr float kResultLimit = 16.0f;

} // namespace

// The closures the formulas call; the context is the loader.
struct FormulaBindings
{
    static double env(void* loader, double x)
    {
        return static_cast<HB_WavLoader*>(loader)->envelope(x);
    }
    template <int Output> static double filter(void* loader, double x, double cutoff, double resonance)
    {
        return static_cast<HB_WavLoader*>(loader)->filter(Output, x, cutoff, resonance);
    }
    template <uint32_t Table> static double atIndex(void* loader, double frame, double index)
    {
        return static_cast<HB_WavLoader*>(loader)->tableValue(Table, frame, index);
    }
    template <uint32_t Table> static double atPosition(void* loader, double frame, double position)
    {
        return static_cast<HB_WavLoader*>(loader)->tableValueInterpolated(Table, frame, position);
    }
    // The formula passes two arguments, but the first is ignored: curveValue decides which curve
    // is read.
    static double curve(void* loader, double, double x)
    {
        return static_cast<HB_WavLoader*>(loader)->curveValue(x);
    }

    static FormulaNode* compile(HB_WavLoader& l, const char* text, int32_t& errorPosition)
    {
        // The symbols hold addresses inside this loader, so the compiled formula sees each new
        // value without recompiling and must not outlive the loader. x shares its address with
        // input, and y with value.
        HB_WavLoader::FormulaVariables& v = l.variables;
        void* self = &l;
        const FormulaSymbol symbols[] = {
            {"phase", &v.phase, kVariable, nullptr},
            {"table", &v.table, kVariable, nullptr},
            {"input", &v.input, kVariable, nullptr},
            {"value", &v.value, kVariable, nullptr},
            {"x", &v.input, kVariable, nullptr},
            {"y", &v.value, kVariable, nullptr},
            {"yz", &v.yz, kVariable, nullptr},
            {"index", &v.index, kVariable, nullptr},
            {"frame", &v.frame, kVariable, nullptr},
            {"aux1", &v.aux1, kVariable, nullptr},
            {"aux2", &v.aux2, kVariable, nullptr},
            {"main", &v.main, kVariable, nullptr},
            {"rand", &v.rand, kVariable, nullptr},
            {"randf", &v.randf, kVariable, nullptr},
            {"rands", &v.rands, kVariable, nullptr},
            {"env", reinterpret_cast<const void*>(&env), kClosure1, self},
            {"lowpass", reinterpret_cast<const void*>(&filter<0>), kClosure3, self},
            {"bandpass", reinterpret_cast<const void*>(&filter<1>), kClosure3, self},
            {"highpass", reinterpret_cast<const void*>(&filter<2>), kClosure3, self},
            {"aux1_fi", reinterpret_cast<const void*>(&atIndex<HB_WavLoader::Aux1>), kClosure2, self},
            {"aux2_fi", reinterpret_cast<const void*>(&atIndex<HB_WavLoader::Aux2>), kClosure2, self},
            {"main_fi", reinterpret_cast<const void*>(&atIndex<HB_WavLoader::Main>), kClosure2, self},
            {"aux1_fp", reinterpret_cast<const void*>(&atPosition<HB_WavLoader::Aux1>), kClosure2, self},
            {"aux2_fp", reinterpret_cast<const void*>(&atPosition<HB_WavLoader::Aux2>), kClosure2, self},
            {"main_fp", reinterpret_cast<const void*>(&atPosition<HB_WavLoader::Main>), kClosure2, self},
            {"curve", reinterpret_cast<const void*>(&curve), kClosure2, self},
        };
        static_assert(std::size(symbols) == 26);
        return compileFormula(text, symbols, int32_t(std::size(symbols)), &errorPosition);
    }
};

// Has to run before each evaluation. It draws one random number even when the formula has no rand,
// so the sequence depends on the number of positions evaluated and not on the text.
void HB_WavLoader::updatePositionVariables(int frameIndex, int position, const float* targetFrame,
                                           int targetOffset) noexcept
{
    FormulaVariables& v = variables;
    const size_t at = size_t(frameIndex) * kSamplesPerFrame + size_t(position);
    v.index = position;
    v.frame = frameIndex;
    // Still the frame's old content: results wait in scratch until the whole range is done. In the
    // spectral modes it is a magnitude or a phase.
    v.input = targetFrame[targetOffset + position];
    v.aux1 = aux1Table[at];
    v.aux2 = aux2Table[at];
    v.main = mainTable[at];
    v.rand = nextRandom();
    v.randf = randomPerFrame[frameIndex];
    v.rands = randomPerSample[position];
    // Lets the formula's filter calls start again at the first state, so their memory carries on
    // from position to position; without it the states would run out after sixteen calls.
    filterCounter = 0;
}

// Renders frames start .. end (towards end) with positions first .. first + count - 1.
int HB_WavLoader::renderFrames(FormulaNode* formula, int mode, int first, int count)
{
    const int step = end >= start ? 1 : -1;
    // Start 10 and End 7 render the frames 10, 9, 8 and 7, with table at 0, 0.25, 0.5 and 0.75; it
    // never reaches 1.
    const int numFrames = std::abs(end - start) + 1;
    // Spectrum's positions are the magnitudes, Phase's the phases of bins 1 and up
    const int targetOffset = mode == SpectrumMode ? 0 : mode == PhaseMode ? kNumBins + 1 : 0;
    float scratch[kSamplesPerFrame];
    FormulaVariables& v = variables;
    for (int done = 0; done < numFrames; ++done)
    {
        const int frameIndex = start + done * step;
        float* target = frame(this->target, frameIndex);
        v.table = double(done) / double(numFrames);
        // Converts the frame in place: magnitudes in the first 1024 floats, phases in the next
        // 1024. That works because toPolar transforms into a local buffer before it writes.
        if (mode != WaveMode) toPolar(target, target, target + kNumBins);
        // Backward turns round the positions only; phase still rises from 0. With first 0 and
        // count 2048, k = 0 then means position 2047.
        const auto positionAt = [&](int k) { return direction == 0 ? first + k : first + count - 1 - k; };
        if (mode == WaveMode)
        {
            for (int k = 0; k < count; ++k) // warm-up: the filters, value and yz settle; nothing is stored
            {
                // The warm-up draws random numbers too, so a Wave frame uses 4096 of them.
                updatePositionVariables(frameIndex, positionAt(k), target, targetOffset);
                v.phase = double(k) / double(count);
                const double r = evaluateFormula(formula);
                v.yz = v.value;
                v.value = r;
            }
        }
        for (int k = 0; k < count; ++k)
        {
            const int position = positionAt(k);
            updatePositionVariables(frameIndex, position, target, targetOffset);
            v.phase = double(k) / double(count);
            const double r = evaluateFormula(formula);
            // Tested before the clamp, which would turn infinity into 16 and let NaN through.
            if (std::isnan(r)) return kFormulaNaN;
            if (std::isinf(r)) return kFormulaInfinite;
            const float clamped = std::clamp(float(r), -kResultLimit, kResultLimit);
            scratch[position] = clamped;
            v.yz = v.value;
            // Feeding back the clamped value means a recursive formula never sees more than 16 in
            // value here.
            v.value = clamped;
        }
        // Bins outside lowest .. highest are not blended and keep their magnitudes and phases.
        blendFrame(target + targetOffset + first, scratch + first, count, blend);
        if (mode != WaveMode) fromPolar(target, target, target + kNumBins);
    }
    return kScriptOK;
}

int HB_WavLoader::renderFormula(const char* formula, int mode)
{
    // States are cleared once per command, not per frame, so filters run on from one frame to the
    // next, as value and yz do.
    resetFilters();
    int32_t errorPosition = 0;
    FormulaNode* compiled = FormulaBindings::compile(*this, formula != nullptr ? formula : "", errorPosition);
    if (compiled == nullptr)
    {
        HB_STD::debugPrint("parse error while compiling at %d", errorPosition);
        return kFormulaError;
    }
    int first = 0;
    int count = kSamplesPerFrame;
    if (mode != WaveMode)
    {
        // Phase positions start at bin 1, so the highest is 1022: it lands on 1024 + 1 + 1022 =
        // 2047, the frame's last float.
        const int top = mode == PhaseMode ? kNumBins - 2 : kNumBins - 1;
        // The clamp changes the shared argument variables themselves, so the default highest of
        // 1023 is 1022 after a Phase command.
        lowest = std::clamp(lowest, 0, top);
        highest = std::clamp(highest, 0, top);
        if (highest < lowest)
        {
            HB_STD::debugPrint("Error: highestBin %d < lowestBin %d", highest, lowest);
            // The compiled formula is owned by this method and has to be freed on each way out.
            freeFormula(compiled);
            return kFormulaError;
        }
        first = lowest;
        count = highest - lowest + 1;
    }
    variables.value = 0.0;
    variables.yz = 0.0;
    const int result = renderFrames(compiled, mode, first, count);
    freeFormula(compiled);
    return result;
}

const HB_FFT& HB_WavLoader::transforms() const
{
    if (!fft) fft = std::make_unique<HB_FFT>();
    return *fft;
}

void HB_WavLoader::toPolar(const float* frameData, float* magnitudes, float* phases) const noexcept
{
    alignas(16) float spectrum[kSamplesPerFrame];
    // 11 is the base-2 logarithm of the 2048 samples in a frame, so it must change with
    // kSamplesPerFrame.
    transforms().FFT(11, frameData, spectrum);
    spectrumToPolar(magnitudes, phases, spectrum, kSamplesPerFrame);
}

void HB_WavLoader::fromPolar(float* frameData, const float* magnitudes, const float* phases) const noexcept
{
    // The separate buffer lets frameData and magnitudes be the same memory, as renderFrames passes
    // them.
    alignas(16) float spectrum[kSamplesPerFrame];
    polarToSpectrum(spectrum, magnitudes, phases, kSamplesPerFrame);
    transforms().IFFT(11, spectrum, frameData);
}
