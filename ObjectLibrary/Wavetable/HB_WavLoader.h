#pragma once
/* HB_WavLoader: wavetable files and scripts.

   One loader reads and writes WAV files, holds three frame tables (Main, Aux1, Aux2: up to 256
   frames of 2048 float samples) and a list of curves, and runs wavetable scripts, the text of
   module presets (".qvm") and of the curve exchange. Every caller makes a loader of its own and
   uses it on its own thread; nothing here is shared, locked or real-time.

   Files:
   - HB_WavLoader.cpp: construction, the tables, blend modes, the random tables, env() and the
     formula filters;
   - HB_WavLoader_Formula.cpp: the formula commands Wave, Spectrum and Phase;
   - HB_WavLoader_Script.cpp: the interpreter (commands, clamping, curve commands, error lines);
   - HB_WavLoader_Frames.cpp: Move, Normalize, Interpolate, Scriptify, FitCurve;
   - HB_WavLoader_PeakMorph.cpp: the peak morph of Interpolate;
   - HB_WavLoader_Import.cpp: module presets, Import and Export, confined to the script's folder;
   - HB_WavFile.h/.cpp: the WAV reader and the wavetable writer;
   - qv_CLP.h/.cpp: the line parser.

   Scripts come from presets, archives and the clipboard: every index they give is clamped to the
   tables, every count bounded, and nothing throws past executeScript; errors are result codes
   and a line "Error in Line %d: %s (%s)" in info. */

#include "Curves/UnoSpline_Array.h"
#include "DSP/HB_FFT_Veclib.h"
#include "Wavetable/HB_WavFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct FormulaNode;

namespace qv_CLP
{
class commandList;
}

class HB_WavLoader
{
  public:
    static constexpr int kSamplesPerFrame = 2048;
    static constexpr int kNumBins = kSamplesPerFrame / 2;
    static constexpr int kMaxFrames = 256;
    static constexpr int kTextSize = 256;   // path, fileName, info: 255 characters + terminator
    static constexpr int kMaxDepth = 5;     // deepest loader that may still import
    static constexpr int kMaxCurves = 256;  // curves one script may create
    static constexpr int kNumFilterStates = 16;

    enum Blend : uint32_t
    {
        Replace,
        Add,
        Sub,
        Multiply,
        MultiplyAbs,
        Divide,
        DivideAbs,
        Min,
        Max,
    };
    enum Table : uint32_t
    {
        Main,
        Aux1,
        Aux2,
    };
    enum FormulaMode
    {
        WaveMode,
        SpectrumMode,
        PhaseMode,
    };
    enum InterpolationType : uint32_t
    {
        Switch,
        Crossfade,
        SpectrumType,
        ZeroPhase,
        Morph1,
        Morph2,
        NoType = 0xFFFFFFFF,
    };
    enum Weighting : uint32_t
    {
        WeightNone,
        WeightLevel,
        WeightDistance,
        WeightBoth,
    };
    enum EnvelopeCurve : uint32_t
    {
        Linear,
        Exponential,
        Quadric,
        Logarithmic,
    };
    enum Metric : uint32_t
    {
        Rms,
        Peak,
        Average,
        PeakToPeak,
    };
    enum Base : uint32_t
    {
        Each,
        All,
    };

    // Script result codes.
    static constexpr int kScriptOK = 0;
    static constexpr int kFewerFramesThanFrom = 6;
    static constexpr int kCycleTooShort = 7;
    static constexpr int kParseError = 8;
    static constexpr int kFormulaError = 9;
    static constexpr int kFormulaNaN = 10;
    static constexpr int kFormulaInfinite = 11;
    static constexpr int kImportFailed = 12;
    static constexpr int kImportTooDeep = 13;

    explicit HB_WavLoader(int32_t depth = 0);
    ~HB_WavLoader();
    HB_WavLoader(const HB_WavLoader&) = delete;
    HB_WavLoader& operator=(const HB_WavLoader&) = delete;

    // WAV files (HB_WavFile): the file's samples and its wavetable name replace the WAV part.
    bool loadWavFile(const char* filePath) { return wav.load(filePath); }
    bool loadWavFileAtRate(const char* filePath, int sampleRate) { return wav.loadAtRate(filePath, sampleRate); }

    // Runs a NUL-terminated script over tables of capacity frames (1 .. 256; samplesPerFrame is
    // always 2048). progress, when given, goes from 0.2 to 0.8 line by line. Returns a result code.
    int executeScript(int capacity, int samplesPerFrame, const char* text, float* progress);
    // Runs a ".qvm" file; Import and Export inside it resolve against its folder. False when the
    // file cannot be read, is 16 MiB or larger, its path has 256 characters or more, or the
    // script fails.
    bool loadModulePreset(const char* filePath, int capacity, int samplesPerFrame, float* progress);
    // The curve model's reader of pasted module-preset text (UnoSpline::ModulePresetScriptRunner):
    // one frame of 2048 samples, the loader's curves in order, its error line as the message.
    static int runCurveScript(const std::string& text, std::string& message, std::vector<UnoSpline::Array>& curves);

    // Frame table.
    static void blendFrame(float* dst, const float* src, int count, uint32_t mode) noexcept;
    // mode: FormulaMode. 0, kFormulaError, kFormulaNaN or kFormulaInfinite.
    int renderFormula(const char* formula, int mode);
    void seedRandom(uint32_t seed);
    float nextRandom() noexcept;
    double envelope(double x) const noexcept;
    // Table selector (any other value: Main); null before a script has run.
    float* table(uint32_t selector) const noexcept;
    float* frame(uint32_t selector, int index) const noexcept { return table(selector) + size_t(index) * kSamplesPerFrame; }

    // Commands on the frame table, driven by the argument variables below.
    void moveFrames();
    void normalizeFrames();
    void interpolateFrames();
    void scriptify();
    void fitCurve(int32_t id, int32_t maxPoints, int32_t simplifyTo, int32_t maxRounds, float maxError);
    int importFrames();
    void exportFrames();

    // What a run leaves for the caller.
    int32_t getFrameCount() const { return frameCount; }
    int32_t getCapacity() const { return capacity; }
    const char* getInfo() const { return info; }
    const std::vector<UnoSpline::Array>& getCurves() const { return curves; }
    float getMorphPosition(int id) const { return id >= 0 && id < 100 ? morphPositions[id] : 0.0f; }
    void setPath(const char* filePath);    // the script's file: Import and Export resolve against its folder
    void setFileName(const char* name);    // the name in error lines

    HB_WavFile wav; // the WAV part: name and samples of the last file read

    // Argument variables, shared by the commands as the script language defines.
    uint32_t blend = Replace;
    uint32_t source = Main;
    uint32_t target = Main;
    int32_t start = 0;
    int32_t end = 255;
    int32_t lowest = 1;
    int32_t highest = 1023;
    uint32_t direction = 0; // 0 forward, 1 backward
    int32_t to = 0;         // also From of Import
    int32_t seed = 0;
    uint32_t interpolationType = NoType;
    uint32_t weighting = WeightLevel;
    float interpolationThreshold = -60.0f; // dB
    int32_t snippets = 500;
    uint32_t metric = Rms;
    float dB = 0.0f;
    uint32_t base = Each;
    uint32_t envelopeCurve = Linear;
    float T[9] = {}; // T[1] .. T[8]: segment durations
    float L[9] = {}; // L[0] .. L[8]: levels
    int32_t maxHarmonics = 32;
    float scriptifyThreshold = -60.0f; // dB
    // text values point into the parser's buffers while their line runs
    const char* importPath = nullptr;  // Value of Import and Export
    const char* formulaText = nullptr; // Value of Wave, Spectrum and Phase
    const char* infoText = nullptr;    // Value of Info

  private:
    struct FilterState
    {
        double s1 = 0.0, s2 = 0.0;       // integrator states
        double g = 0.0, k = 0.0;         // tuning and damping
        double a1 = 0.0, a2 = 0.0, a3 = 0.0;
        double pitchOffset = 12.0;       // semitone-like offset added to the cutoff's pitch
    };
    // Variables of a formula, read by address at every evaluation.
    struct FormulaVariables
    {
        double phase = 0.0, table = 0.0, input = 0.0, value = 0.0, yz = 0.0;
        double index = 0.0, frame = 0.0, aux1 = 0.0, aux2 = 0.0, main = 0.0;
        double rand = 0.0, randf = 0.0, rands = 0.0;
    };
    struct ImportSource;
    friend struct FormulaBindings;

    bool allocateTables(int newCapacity);
    void releaseTables() noexcept;
    void fillRandomTables() noexcept;
    void resetRandom() noexcept; // the generator's start state, tables refilled
    void resetFilters() noexcept;
    double filter(int output, double x, double cutoff, double resonance) noexcept;
    double tableValue(uint32_t selector, double frameIndex, double sampleIndex) const noexcept;
    double tableValueInterpolated(uint32_t selector, double frameIndex, double position) const noexcept;
    double curveValue(double x) const noexcept;
    void updatePositionVariables(int frameIndex, int position, const float* targetFrame, int targetOffset) noexcept;
    int renderFrames(FormulaNode* formula, int mode, int first, int count);

    // interpreter (HB_WavLoader_Script.cpp)
    void registerCommands(qv_CLP::commandList& commands);
    int runScript(const char* text, float* progress);
    int runCommand(uint32_t code, int lineNumber);
    void clampIndices();
    void writeErrorLine(int lineNumber, const char* text);
    bool selectCurve();
    void addCurvePoint(const char* xy, const char* iv, const char* ov, const char* mv, const char* loopStart,
                       const char* loopEnd);
    void setLoopRegion(const char* loopStart, const char* loopEnd);

    // interpolation (HB_WavLoader_Frames.cpp, HB_WavLoader_PeakMorph.cpp)
    const HB_FFT& transforms() const;
    void toPolar(const float* frameData, float* magnitudes, float* phases) const noexcept;
    void fromPolar(float* frameData, const float* magnitudes, const float* phases) const noexcept;
    void morphPeaks(float* out, const float* magA, const float* magB, float t, bool byPosition) const;

    // import (HB_WavLoader_Import.cpp)
    int loadImportSource(ImportSource& importSource, const char* sourcePath);
    bool resolveInFolder(const char* name, std::string& resolved) const;

    int32_t capacity = 0;
    int32_t depth;
    int32_t frameCount = kMaxFrames;
    char path[kTextSize] = {};
    char fileName[kTextSize] = {};
    char info[kTextSize] = {};
    float* mainTable = nullptr; // each capacity × 2048 floats, 16-byte aligned, tracked
    float* aux1Table = nullptr;
    float* aux2Table = nullptr;

    float randomPerFrame[kMaxFrames] = {};
    float randomPerSample[kSamplesPerFrame] = {};
    uint32_t randomState = 0;
    uint32_t randomCounter = 0;

    FilterState filters[kNumFilterStates];
    int filterCounter = 0; // next free filter state within one evaluation
    FormulaVariables variables;

    // curve commands and FitCurve
    int32_t curveID = 1;
    float morphPosition = 0.0f;
    uint32_t morphType = UnoSpline::kMorphPeaksAndValleys;
    int32_t maxPoints = 15;
    int32_t simplifyTo = 2048;
    int32_t maxRounds = 100;
    float maxError = 0.00001f;
    const char* pxValues[6] = {}; // XY, IV, OV, MV, LoopStart, LoopEnd of PX
    const char* loopValues[2] = {}; // Start, End of LoopRegion
    std::vector<UnoSpline::Array> curves;
    float morphPositions[100] = {};

    mutable std::unique_ptr<HB_FFT> fft; // made on first use: most scripts never transform
};
