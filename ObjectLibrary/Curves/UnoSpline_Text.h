#pragma once
/* The curve exchange text and the paste import.

   Curves travel as text: the editor's copy, the shape and curve-fit logs, and module presets all
   use the same lines ("Curve", "PX", "LoopRegion"), which are commands of the module-preset
   script language. Floats are written as their bit patterns in hexadecimal, so a text reads
   back to the exact same values.

   Reading: UnoSpline::deQvmify hands the text to the module-preset script runner when one is
   registered (the wavetable loader's interpreter), otherwise to readCurveText, which runs the
   curve commands of that language and refuses every other command. The paste dispatcher routes
   the clipboard's content (WAV file, module preset, SVG document, plain text) to the matching
   reader; the SVG reader is registered by the SVG subsystem and is absent until then. */

#include "Curves/UnoSpline_Array.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Lets the curve editor take over the paste of module-preset text and WAV files. The slot order
// of the two operations is fixed; objects are never deleted through this interface.
class UNO_Edit_QVM_Handler
{
  public:
    virtual bool handleModulePresetText(const std::string& text, UnoSpline::Array& target) = 0;
    virtual bool handleWaveFile(const std::string& path, UnoSpline::Array& target) = 0;

  protected:
    ~UNO_Edit_QVM_Handler() = default;
};

namespace UnoSpline
{

// Clipboard types the paste asks for.
inline constexpr int kClipboardModulePreset = 20; // ".qvm" script text
inline constexpr int kClipboardSVG = 21;          // ".svg" document text
inline constexpr int kClipboardWave = 23;         // ".wav" file path
inline constexpr int kClipboardPlainText = 24;

// What the paste reads of the clipboard: the text of the first item with an entry of a type,
// or the path of its first non-promised file entry; empty when there is none.
class PasteClipboard
{
  public:
    virtual std::optional<std::string> getText(int clipboardType) const = 0;
    virtual std::optional<std::string> getPath(int clipboardType) const = 0;

  protected:
    ~PasteClipboard() = default;
};

struct PasteContext
{
    Array* target = nullptr;
    UNO_Edit_QVM_Handler* handler = nullptr; // optional
};

// A float as its bit pattern: upper-case hexadecimal of the pattern taken as a signed 32-bit
// integer, without leading zeros; a negative pattern is "-" and the magnitude (-0.5: -41000000).
std::string floatPatternText(float value);
// Reads such a pattern back: blanks, an optional sign, an optional "0x", 1 to 8 hex digits;
// a minus is taken as the two's complement, which restores the exact pattern.
bool parseFloatPattern(std::string_view text, float& value);
// "pattern/pattern"; false (and both outputs 0) when the text is not two patterns.
bool parseFloatPatternPair(std::string_view text, Vec2& value);

// The text name of a morph type ("Crossfade" ... "Peaks And Valleys"), or null when the value
// is not one.
const char* morphTypeName(int32_t morphType);

// The curve commands of the module-preset script language: "Curve", "PX" and "LoopRegion";
// "//" and block comments are skipped. Appends created curves to curves. Returns 0, or 8 with
// message "Error in Line %d: %s (%s)" at the first line it cannot run.
int readCurveText(const std::string& text, std::vector<Array>& curves, std::string& message);

// Runs a module-preset script: 0 or an error code with message; the created curves in order.
using ModulePresetScriptRunner = int (*)(const std::string& text, std::string& message,
                                         std::vector<Array>& curves);
// Converts an SVG document's first path into a curve; false when it cannot.
using SVGFileReader = bool (*)(Array& curve, const std::string& svgText);

// Registered once at start-up by the subsystems that own them; null unregisters.
void setModulePresetScriptRunner(ModulePresetScriptRunner runner);
void setSVGFileReader(SVGFileReader reader);

// The last curve a script creates. message: "SUCCESS", "No Curve to deQvmify" or the script's
// error text; on anything but "SUCCESS" the result is the default record.
Array deQvmify(const std::string& text, std::string& message);

} // namespace UnoSpline
