// The wavetable script interpreter: the command vocabulary with its arguments and defaults, the
// line loop, the clamping of frame indexes, the curve commands and the error lines.
#include "Wavetable/HB_WavLoader.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Text/HB_STD_Text.h"
#include "Curves/UnoSpline_Text.h"
#include "Wavetable/qv_CLP.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <cstdlib>
#include <iterator>
#include <memory>

namespace
{

// Packs four characters into one number, the first in the highest byte: "info" becomes 0x696E666F.
// The parameter is an array of exactly five (four characters and the terminator), so an id of
// another length does not compile; hence the spaces that pad "px  ".
constexpr uint32_t code(const char (&id)[5])
{
    return uint32_t(uint8_t(id[0])) << 24 | uint32_t(uint8_t(id[1])) << 16 | uint32_t(uint8_t(id[2])) << 8 |
           uint32_t(uint8_t(id[3]));
}

// Passed to readLine as the limit; the line buffer in runScript has one character more.
constexpr int kScriptMaxLineLength = 1023;

// Each entry ties the word used in scripts to a code. runCommand tells the commands apart by the
// code alone, so every code must be unique.
const qv_CLP::CommandEntry kInfo{"Info", code("info")};
const qv_CLP::CommandEntry kNumFrames{"NumFrames", code("nfrm")};
const qv_CLP::CommandEntry kSeed{"Seed", code("seed")};
const qv_CLP::CommandEntry kWave{"Wave", code("wave")};
const qv_CLP::CommandEntry kSpectrum{"Spectrum", code("spec")};
const qv_CLP::CommandEntry kPhase{"Phase", code("phas")};
const qv_CLP::CommandEntry kScriptify{"Scriptify", code("scrp")};
const qv_CLP::CommandEntry kExport{"Export", code("expo")};
const qv_CLP::CommandEntry kImport{"Import", code("impo")};
const qv_CLP::CommandEntry kMove{"Move", code("move")};
const qv_CLP::CommandEntry kInterpolate{"Interpolate", code("intp")};
const qv_CLP::CommandEntry kEnvelope{"Envelope", code("envl")};
const qv_CLP::CommandEntry kNormalize{"Normalize", code("norm")};
const qv_CLP::CommandEntry kCurve{"Curve", code("curv")};
const qv_CLP::CommandEntry kPX{"PX", code("px  ")};
const qv_CLP::CommandEntry kLoopRegion{"LoopRegion", code("loop")};
const qv_CLP::CommandEntry kFitCurve{"FitCurve", code("fitc")};

// The lists below map the words of a script to the values stored in the loader's members. A word
// can be reworded here without touching the code that acts on the value, but existing presets
// depend on the spelling.
const qv_CLP::ListEntry kBlendList[] = {
    {"Replace", HB_WavLoader::Replace}, {"Add", HB_WavLoader::Add},
    {"Sub", HB_WavLoader::Sub},         {"Multiply", HB_WavLoader::Multiply},
    {"MultiplyAbs", HB_WavLoader::MultiplyAbs}, {"Divide", HB_WavLoader::Divide},
    {"DivideAbs", HB_WavLoader::DivideAbs},     {"Min", HB_WavLoader::Min},
    {"Max", HB_WavLoader::Max},
};
// Several spellings share one value, so the code behind it needs to know only 0 and 1.
const qv_CLP::ListEntry kDirectionList[] = {
    {"Forward", 0}, {"Fwd", 0}, {"fw", 0}, {"Backward", 1}, {"Bwd", 1}, {"bw", 1},
};
const qv_CLP::ListEntry kTableList[] = {
    {"Main", HB_WavLoader::Main}, {"Aux1", HB_WavLoader::Aux1}, {"Aux2", HB_WavLoader::Aux2},
};
const qv_CLP::ListEntry kTypeList[] = {
    {"Switch", HB_WavLoader::Switch},     {"Crossfade", HB_WavLoader::Crossfade},
    {"Spectrum", HB_WavLoader::SpectrumType}, {"ZeroPhase", HB_WavLoader::ZeroPhase},
    {"Morph1", HB_WavLoader::Morph1},     {"Morph2", HB_WavLoader::Morph2},
};
const qv_CLP::ListEntry kWeightingList[] = {
    {"None", HB_WavLoader::WeightNone}, {"Level", HB_WavLoader::WeightLevel},
    {"Distance", HB_WavLoader::WeightDistance}, {"Both", HB_WavLoader::WeightBoth},
};
const qv_CLP::ListEntry kCurveList[] = {
    {"linear", HB_WavLoader::Linear}, {"exponential", HB_WavLoader::Exponential},
    {"quadric", HB_WavLoader::Quadric}, {"logarithmic", HB_WavLoader::Logarithmic},
};
const qv_CLP::ListEntry kMetricList[] = {
    {"rms", HB_WavLoader::Rms}, {"peak", HB_WavLoader::Peak},
    {"average", HB_WavLoader::Average}, {"ptp", HB_WavLoader::PeakToPeak},
};
const qv_CLP::ListEntry kBaseList[] = {{"Each", HB_WavLoader::Each}, {"All", HB_WavLoader::All}};
const qv_CLP::ListEntry kMorphTypeList[] = {
    {"Crossfade", UnoSpline::kMorphCrossfade}, {"Point By Point", UnoSpline::kMorphPointByPoint},
    {"Closest X", UnoSpline::kMorphClosestX},  {"Closest XY", UnoSpline::kMorphClosestXY},
    {"Peaks And Valleys", UnoSpline::kMorphPeaksAndValleys},
};

// Takes the size from the array type, so an entry added to a list is counted without further
// change.
template <size_t N> int countOf(const qv_CLP::ListEntry (&)[N])
{
    return int(N);
}

constexpr const char* kLevelNames[] = {"L0", "L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8"};
// Index 0 is only a filler that keeps T1 at index 1; the registration loop starts at 1.
constexpr const char* kTimeNames[] = {"", "T1", "T2", "T3", "T4", "T5", "T6", "T7", "T8"};

} // namespace

// Binds each argument to a member of this loader. parseLine fills the members and runCommand then
// works from them, so no argument values are passed between the two. Several commands share a
// member: start is also the Frame of Scriptify and FitCurve, and importPath is the file name of
// both Import and Export. Changing the type or meaning of one member therefore touches every
// command bound to it.
void HB_WavLoader::registerCommands(qv_CLP::commandList& commands)
{
    // Both helpers return the parser so that a command can chain its own arguments after the
    // common ones, as Spectrum and Phase do with Lowest and Highest.
    const auto addRange = [&](qv_CLP::argumentParser& c) -> qv_CLP::argumentParser& {
        return c.addIntArgument("Start", &start, 0).addIntArgument("End", &end, 0, &frameCount);
    };
    const auto addFormula = [&](const qv_CLP::CommandEntry& entry) -> qv_CLP::argumentParser& {
        return addRange(commands.addCommand(entry))
            .addStringArgument("Value", &formulaText, 1)
            .addListArgument("Blend", kBlendList, countOf(kBlendList), &blend, 0)
            .addListArgument("Direction", kDirectionList, countOf(kDirectionList), &direction, 0)
            .addListArgument("Target", kTableList, countOf(kTableList), &target, 0);
    };

    commands.addCommand(kInfo).addStringArgument("value", &infoText, 1);
    commands.addCommand(kNumFrames).addIntArgument("value", &frameCount, 1);
    commands.addCommand(kSeed).addIntArgument("value", &seed, 1);
    addFormula(kWave);
    addFormula(kSpectrum).addIntArgument("Lowest", &lowest, 0).addIntArgument("Highest", &highest, 0);
    addFormula(kPhase).addIntArgument("Lowest", &lowest, 0).addIntArgument("Highest", &highest, 0);
    commands.addCommand(kScriptify)
        .addIntArgument("MaxHarmonics", &maxHarmonics, 0)
        .addIntArgument("Frame", &start, 0)
        .addListArgument("Source", kTableList, countOf(kTableList), &source, 0)
        .addFloatArgument("Threshold", &scriptifyThreshold, 0);
    commands.addCommand(kExport)
        .addStringArgument("Value", &importPath, 1)
        .addListArgument("Source", kTableList, countOf(kTableList), &source, 0);
    // From goes into the member that Move uses for To: here it is the first frame read from the
    // source, there the destination.
    addRange(commands.addCommand(kImport))
        .addIntArgument("From", &to, 0)
        .addStringArgument("Value", &importPath, 1)
        .addListArgument("Blend", kBlendList, countOf(kBlendList), &blend, 0)
        .addListArgument("Target", kTableList, countOf(kTableList), &target, 0);
    commands.addCommand(kMove)
        .addIntArgument("Start", &start, 1)
        .addIntArgument("End", &end, 1)
        .addIntArgument("To", &to, 1)
        .addListArgument("Blend", kBlendList, countOf(kBlendList), &blend, 0)
        .addListArgument("Source", kTableList, countOf(kTableList), &source, 0)
        .addListArgument("Target", kTableList, countOf(kTableList), &target, 0);
    addRange(commands.addCommand(kInterpolate))
        .addListArgument("Type", kTypeList, countOf(kTypeList), &interpolationType, 0)
        .addListArgument("Weighting", kWeightingList, countOf(kWeightingList), &weighting, 0)
        .addListArgument("Target", kTableList, countOf(kTableList), &target, 0)
        .addFloatArgument("Threshold", &interpolationThreshold, 0)
        .addIntArgument("Snippets", &snippets, 0);
    // The reference is kept because the level and time arguments are added in loops, L0 to L8 and
    // T1 to T8.
    qv_CLP::argumentParser& envelopeCommand =
        commands.addCommand(kEnvelope).addListArgument("Curve", kCurveList, countOf(kCurveList), &envelopeCurve, 0);
    for (int n = 0; n <= 8; ++n)
        envelopeCommand.addFloatArgument(kLevelNames[n], &L[n], 0);
    for (int n = 1; n <= 8; ++n)
        envelopeCommand.addFloatArgument(kTimeNames[n], &T[n], 0);
    addRange(commands.addCommand(kNormalize))
        .addListArgument("Metric", kMetricList, countOf(kMetricList), &metric, 0)
        .addListArgument("Base", kBaseList, countOf(kBaseList), &base, 0)
        .addFloatArgument("dB", &dB, 0)
        .addListArgument("Target", kTableList, countOf(kTableList), &target, 0);
    commands.addCommand(kCurve)
        .addIntArgument("ID", &curveID, 0)
        .addFloatArgument("MorphPosition", &morphPosition, 0)
        .addListArgument("MorphType", kMorphTypeList, countOf(kMorphTypeList), &morphType, 0);
    commands.addCommand(kPX)
        .addStringArgument("XY", &pxValues[0], 1)
        .addStringArgument("IV", &pxValues[1], 0)
        .addStringArgument("OV", &pxValues[2], 0)
        .addStringArgument("MV", &pxValues[3], 0)
        .addStringArgument("LoopStart", &pxValues[4], 0)
        .addStringArgument("LoopEnd", &pxValues[5], 0);
    commands.addCommand(kLoopRegion)
        .addStringArgument("Start", &loopValues[0], 1)
        .addStringArgument("End", &loopValues[1], 1);
    commands.addCommand(kFitCurve)
        .addIntArgument("Frame", &start, 0)
        .addListArgument("Source", kTableList, countOf(kTableList), &source, 0)
        .addIntArgument("ID", &curveID, 0)
        .addIntArgument("MaxPoints", &maxPoints, 0)
        .addIntArgument("SimplifyTo", &simplifyTo, 0)
        .addIntArgument("MaxRounds", &maxRounds, 0)
        .addFloatArgument("MaxError", &maxError, 0);
}

// Brings the loader to a known state, then runs the script. The defaults are set again on each
// call so that values left by an earlier script do not leak into this one. Failures are reported
// through the return code, with a readable line in info; standard exceptions and others are caught
// here and do not reach the caller.
int HB_WavLoader::executeScript(int newCapacity, int samplesPerFrame, const char* text, float* progress)
{
    // A different size is only logged; the script still runs with kSamplesPerFrame.
    if (samplesPerFrame != kSamplesPerFrame)
        HB_STD::debugPrint("wavetable script: %d samples per frame asked, frames hold %d", samplesPerFrame,
                           kSamplesPerFrame);
    try
    {
        // The capacity is forced into 1 to kMaxFrames first, so a request of 0 or less still gives
        // one frame. clampIndices relies on a capacity of at least 1.
        if (!allocateTables(std::clamp(newCapacity, 1, int(kMaxFrames))))
        {
            writeErrorLine(0, "Out of memory");
            return kParseError;
        }
        // Without a NumFrames command the script works on all allocated frames. This has to follow
        // the allocation.
        frameCount = capacity;
        std::fill(std::begin(T), std::end(T), 100.0f);
        std::fill(std::begin(L), std::end(L), 0.0f);
        resetRandom();
        source = target = Main;
        // By default the range leaves out bin 0 and runs to the last bin.
        lowest = 1;
        highest = kNumBins - 1;
        envelopeCurve = Linear;
        metric = Rms;
        base = Each;
        curveID = 1;
        morphPosition = 0.0f;
        morphType = UnoSpline::kMorphPeaksAndValleys;
        maxPoints = 15;
        simplifyTo = 2048;
        maxRounds = 100;
        maxError = 0.00001f;
        return runScript(text != nullptr ? text : "", progress);
    }
    catch (const std::exception& e)
    {
        writeErrorLine(0, e.what());
    }
    catch (...)
    {
        writeErrorLine(0, "Unknown exception");
    }
    return kParseError;
}

// Runs a script only for its curves, in a temporary loader with a single frame. On success curves
// is replaced and message left alone; on failure message gets the error line and curves keeps its
// content.
int HB_WavLoader::runCurveScript(const std::string& text, std::string& message,
                                 std::vector<UnoSpline::Array>& curves)
{
    // This loader is given no path, and resolveInFolder refuses every name without one, so such a
    // script can neither import nor export.
    HB_WavLoader loader;
    const int result = loader.executeScript(1, kSamplesPerFrame, text.c_str(), nullptr);
    if (result != kScriptOK)
    {
        message = loader.getInfo();
        return result;
    }
    curves = loader.getCurves();
    return result;
}

// Reads, parses, clamps and executes one line at a time, so a command sees the results of those
// before it. The first failure ends the run, and what earlier lines did to the tables and curves
// stays.
int HB_WavLoader::runScript(const char* text, float* progress)
{
    auto commands = std::make_unique<qv_CLP::commandList>();
    registerCommands(*commands);
    HB_STD::LineReader reader(text, true);
    char line[kScriptMaxLineLength + 1];
    char errorText[qv_CLP::kErrorTextSize];
    while (reader.readLine(line, kScriptMaxLineLength) > 0)
    {
        const int lineNumber = reader.getLinesRead();
        if (progress != nullptr) *progress = 0.2f + 0.6f * float(lineNumber) / float(reader.getLineCount());
        if (std::strcmp(line, "?") == 0)
        {
            commands->printHelp();
            continue;
        }
        if (line[0] == 0) continue;
        uint32_t command = 0;
        if (commands->parseLine(line, command, errorText) != qv_CLP::kOK)
        {
            writeErrorLine(lineNumber, errorText);
            return kParseError;
        }
        // Has to sit between parsing and execution: the parser may have stored any number, while
        // the commands use these members as frame indexes.
        clampIndices();
        if (const int result = runCommand(command, lineNumber); result != kScriptOK) return result;
    }
    return kScriptOK;
}

void HB_WavLoader::clampIndices()
{
    // The frame count goes first because it is the bound for the indexes. Its minimum of 1 keeps
    // that bound at 0 or above; std::clamp is undefined when the upper limit is below the lower.
    frameCount = std::clamp(frameCount, 1, capacity);
    // Out-of-range indexes are moved to the nearest frame, not reported: with 4 frames, End 9
    // becomes 3 and Start -2 becomes 0.
    for (int32_t* index : {&start, &end, &to})
        *index = std::clamp(*index, 0, frameCount - 1);
}

// Replaces whatever info held, including the text of an earlier Info command. The file name stands
// last, so it is the first part to be cut when the line is too long.
void HB_WavLoader::writeErrorLine(int lineNumber, const char* text)
{
    char line[3 * kTextSize]; // both texts whole; info keeps the first 255 characters
    std::snprintf(line, sizeof line, "Error in Line %d: %.255s (%.255s)", lineNumber, text, fileName);
    std::snprintf(info, sizeof info, "%.255s", line);
}

// Carries out one parsed command from the members that the parser filled. Any result other than
// kScriptOK stops the script, so a branch that merely writes an error line and falls through to
// the end lets it continue.
int HB_WavLoader::runCommand(uint32_t command, int lineNumber)
{
    const auto logFile = [this] { HB_STD::debugPrint("\tfile = %s", importPath != nullptr ? importPath : "nullptr"); };
    // Shared by Wave, Spectrum and Phase, which differ only in the mode. The result is handed on,
    // so a formula that fails ends the script.
    const auto formula = [&](int mode) {
        const int result = renderFormula(formulaText, mode);
        if (result != kScriptOK) writeErrorLine(lineNumber, "Parse error");
        return result;
    };
    if (command == kInfo.code)
    {
        if (std::strlen(infoText) > 254) writeErrorLine(lineNumber, "Text too long for info field");
        else std::snprintf(info, sizeof info, "%s", infoText);
    }
    else if (command == kSeed.code)
        seedRandom(uint32_t(seed));
    else if (command == kWave.code)
        return formula(WaveMode);
    else if (command == kSpectrum.code)
        return formula(SpectrumMode);
    else if (command == kPhase.code)
        return formula(PhaseMode);
    else if (command == kScriptify.code)
        scriptify();
    else if (command == kExport.code)
    {
        logFile();
        exportFrames();
    }
    else if (command == kImport.code)
    {
        logFile();
        // All import failures become the same line in info; the exact cause appears only in the
        // debug output or the returned code. Because the code is returned, a failing import inside
        // a nested preset also fails the import that loaded it.
        const int result = importFrames();
        if (result != kScriptOK) writeErrorLine(lineNumber, "Import error");
        return result;
    }
    else if (command == kMove.code)
        moveFrames();
    else if (command == kInterpolate.code)
    {
        if (std::abs(end - start) <= 1) writeErrorLine(lineNumber, "Export error");
        interpolateFrames();
    }
    else if (command == kNormalize.code)
        normalizeFrames();
    else if (command == kCurve.code)
    {
        // The one failure here is a full list, and it ends the script.
        if (!selectCurve())
        {
            writeErrorLine(lineNumber, "Too many curves");
            return kParseError;
        }
    }
    else if (command == kPX.code)
        addCurvePoint(pxValues[0], pxValues[1], pxValues[2], pxValues[3], pxValues[4], pxValues[5]);
    else if (command == kLoopRegion.code)
        setLoopRegion(loopValues[0], loopValues[1]);
    else if (command == kFitCurve.code)
        fitCurve(curveID, maxPoints, simplifyTo, maxRounds, maxError);
    // NumFrames took effect in the clamp; Envelope only sets the parameters of env()
    return kScriptOK;
}

// Finds the curve with the current ID or appends a new one, then stores the morph settings. Naming
// an existing ID again updates that curve and adds no second record. Returns false only when a new
// curve would exceed kMaxCurves.
bool HB_WavLoader::selectCurve()
{
    auto found = std::find_if(curves.begin(), curves.end(),
                              [this](const UnoSpline::Array& c) { return c.curveID == curveID; });
    if (found == curves.end())
    {
        // each record is 9 KiB: a script cannot make the list grow without bound
        if (curves.size() >= size_t(kMaxCurves)) return false;
        curves.emplace_back();
        curves.back().curveID = curveID;
        // Taken anew because emplace_back may move the whole vector, which makes the earlier
        // iterator invalid.
        found = curves.end() - 1;
    }
    // The positions live in a fixed array indexed by ID. A curve whose ID lies outside it is still
    // created, but its position is not stored.
    if (curveID >= 0 && curveID < int32_t(std::size(morphPositions))) morphPositions[curveID] = morphPosition;
    found->morphType = int32_t(morphType);
    return true;
}

// Adds one point to the last curve in the list. Null means that an optional argument is absent;
// the point then keeps its default for that part.
void HB_WavLoader::addCurvePoint(const char* xy, const char* iv, const char* ov, const char* mv,
                                 const char* loopStart, const char* loopEnd)
{
    // A PX line before any Curve line has no curve to go to and is ignored without an error.
    if (curves.empty()) return;
    UnoSpline::Array& curve = curves.back();
    UnoSpline::Point p;
    UnoSpline::parseFloatPatternPair(xy, p.XY);
    if (iv != nullptr) UnoSpline::parseFloatPatternPair(iv, p.IV);
    if (ov != nullptr) UnoSpline::parseFloatPatternPair(ov, p.OV);
    if (mv != nullptr)
    {
        UnoSpline::parseFloatPatternPair(mv, p.MV);
        // The flag records that the script gave a morph vector, which the values alone would not
        // show if they equal the defaults.
        p.flags |= UnoSpline::kFlagMorphVector;
    }
    // The returned index says where the curve put the point, and the loop flags below are set
    // there. A negative index means the point was not stored, so the loop bounds must stay as they
    // are.
    const int at = curve.insertPoint(p, -1);
    if (at < 0) return;
    const float x = p.XY.x;
    // Only the exact lower-case "yes" counts; any other text has the same effect as leaving the
    // argument out.
    if (loopStart != nullptr && std::strcmp(loopStart, "yes") == 0)
    {
        curve.points[at].flags |= UnoSpline::kFlagLoopStart;
        curve.loopStartX = x;
        // Moves the end along so that the loop never runs backwards: with an end of 0.2, a start
        // set at 0.5 raises the end to 0.5 until a later point sets a new one.
        if (curve.loopEndX < x) curve.loopEndX = x;
        HB_STD::debugPrint("setting loop start to %f", double(x));
    }
    if (loopEnd != nullptr && std::strcmp(loopEnd, "yes") == 0)
    {
        curve.points[at].flags |= UnoSpline::kFlagLoopEnd;
        curve.loopEndX = x;
        // The mirror case: an end placed before the start pulls the start down to it. A point
        // marked as both gives a loop with start and end at the same x.
        if (curve.loopStartX > x) curve.loopStartX = x;
        HB_STD::debugPrint("setting loop end to %f", double(x));
    }
}

// Sets the bounds of the last curve directly from two values. They need not coincide with a point,
// and no point gets a loop flag. Without a curve the line is ignored.
void HB_WavLoader::setLoopRegion(const char* loopStart, const char* loopEnd)
{
    if (curves.empty()) return;
    float startX = 0.0f; // an unreadable pattern gives 0
    float endX = 0.0f;
    // Set to 0 again on failure so that the result does not depend on what the failed call left in
    // the variable.
    if (!UnoSpline::parseFloatPattern(loopStart, startX)) startX = 0.0f;
    if (!UnoSpline::parseFloatPattern(loopEnd, endX)) endX = 0.0f;
    curves.back().loopStartX = startX; // no order check
    curves.back().loopEndX = endX;
}
