#pragma once
/* Parameter value texts.

   Every display of a parameter value (editor read-outs, the texts hosts get from the wrappers,
   the option lists of integer parameters) turns one HB_ParamValue into a ValueString: a value
   text, a unit text and a format that joins them ("{value} {unit}"). A ValueString is a fixed
   285-byte record returned by value and carried whole inside plug-in records, so it never holds
   heap memory; every text is cut to its 94-character field, and every read of a field stops at the
   field's end even when a copied-in record lacks its terminator.

   Converters are stateless objects named by kind ("hertz", "msec", ...). The base Converter::convert
   picks the text by the parameter's type (integer, float, parameter selector, nothing for complex
   data) and hands numbers to the kind's convertInt / convertFloat. convertByUnitKind chooses the
   kind from the parameter's display unit; the Boolean and empty converters are reached by name
   only. One converter may serve several threads at once: conversions change nothing. The engine
   and the editor answer the look-ups a conversion needs through a ParameterLookup. */

#include "Core/Params/HB_ParamValue.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

struct HB_ModuleInfo;
struct HB_parameter;

namespace HB_ValueToString
{

// Bits of the options word passed with every conversion; other bits are ignored here.
inline constexpr uint32_t kOptionFine = 1;     // more digits
inline constexpr uint32_t kOptionBaseUnit = 2; // keep Hz and ms, never kHz or s
inline constexpr uint32_t kOptionPlain = 4;    // mix and balance as a plain number

struct ValueString
{
    static constexpr size_t kFieldSize = 95;
    static constexpr size_t kMaxTextLength = kFieldSize - 1;

    // The empty value string: nothing to show.
    ValueString() : ValueString("", "", "{value} {unit}") {}
    // Each text is cut to 94 bytes at a character boundary. An empty unit with the format
    // "{value} {unit}" stores "{value}{unit}", so a text without unit has no trailing blank.
    ValueString(std::string_view valueText, std::string_view unitText, std::string_view formatText);

    // The format with {value} and {unit} filled in; a format that {fmt} rejects throws its
    // fmt::format_error to the caller.
    std::string toString() const;
    std::string getUnit() const;

    char value[kFieldSize];  // zero-terminated unless copied in whole from outside
    char unit[kFieldSize];   // zero-terminated unless copied in whole from outside
    char format[kFieldSize]; // named placeholders {value} and {unit}
};

// Copied whole as one block and placed in records that cross the plug-in boundary.
static_assert(sizeof(ValueString) == 285);
static_assert(std::is_standard_layout_v<ValueString>);
static_assert(std::is_trivially_copyable_v<ValueString>);
static_assert(offsetof(ValueString, value) == 0);
static_assert(offsetof(ValueString, unit) == 95);
static_assert(offsetof(ValueString, format) == 190);

// What a conversion asks of the engine or the editor. Any function may be missing (nullptr): the
// answer is then "none". context is handed back to every function unchanged.
struct ParameterLookup
{
    void* context = nullptr;
    // The description of a parameter by engine-wide index (internal numbering), or nullptr.
    const HB_parameter* (*getParamInfo)(void* context, int32_t index) = nullptr;
    // A module's description record, or nullptr for an unknown module index.
    const HB_ModuleInfo* (*getModuleInfo)(void* context, int32_t moduleIndex) = nullptr;
    // The value text of a value as the engine or editor shows it.
    ValueString (*getValueStringForValue)(void* context, int32_t index, HB_ParamValue value,
                                          uint32_t options) = nullptr;
};

class Converter
{
  public:
    explicit Converter(std::string kindName = "generic");
    virtual ~Converter() = default;

    std::string getName() const { return mKindName; }

    // The text of a value of parameter (nullptr: the empty value string) by its type.
    virtual ValueString convert(const ParameterLookup& lookup, const HB_parameter* parameter,
                                HB_ParamValue value, uint32_t options) const;
    virtual ValueString convertInt(int32_t value, uint32_t options) const;
    virtual ValueString convertFloat(float value, uint32_t options) const;

    // The text of a parameter's stored 32-bit value: integer bits for integer parameters and
    // selectors, float bits otherwise; complex parameters have no text.
    ValueString convertParameter(const ParameterLookup& lookup, const HB_parameter* parameter,
                                 const void* storedValue, uint32_t options) const;

  private:
    std::string mKindName;
};

class RatioConverter : public Converter
{
  public:
    RatioConverter();
    ValueString convertInt(int32_t value, uint32_t options) const override;
    ValueString convertFloat(float value, uint32_t options) const override;
};

class HertzConverter : public Converter
{
  public:
    HertzConverter();
    ValueString convertInt(int32_t value, uint32_t options) const override;
    ValueString convertFloat(float value, uint32_t options) const override;
};

class MillisecondsConverter : public Converter
{
  public:
    MillisecondsConverter();
    ValueString convertInt(int32_t value, uint32_t options) const override;
    ValueString convertFloat(float value, uint32_t options) const override;
};

class PercentConverter : public Converter
{
  public:
    PercentConverter();
    ValueString convertInt(int32_t value, uint32_t options) const override;
    ValueString convertFloat(float value, uint32_t options) const override;
};

class CentConverter : public Converter
{
  public:
    CentConverter();
    ValueString convertInt(int32_t value, uint32_t options) const override;
    ValueString convertFloat(float value, uint32_t options) const override;
};

// Dry:wet shares of a 0 to 100 mix, "70:30".
class MixConverter : public Converter
{
  public:
    MixConverter();
    ValueString convertInt(int32_t value, uint32_t options) const override;
    ValueString convertFloat(float value, uint32_t options) const override;
};

// The same with decimals for float values.
class MixFloatConverter : public Converter
{
  public:
    MixFloatConverter();
    ValueString convertInt(int32_t value, uint32_t options) const override;
    ValueString convertFloat(float value, uint32_t options) const override;
};

// Left and right levels of a 0 to 100 balance, each at most 100: "100 : 50".
class BalanceConverter : public Converter
{
  public:
    BalanceConverter();
    ValueString convertInt(int32_t value, uint32_t options) const override;
    ValueString convertFloat(float value, uint32_t options) const override;
};

class DecibelConverter : public Converter
{
  public:
    DecibelConverter();
    ValueString convertInt(int32_t value, uint32_t options) const override;
    ValueString convertFloat(float value, uint32_t options) const override;
};

// MIDI note names: 60 is "C4".
class NoteConverter : public Converter
{
  public:
    NoteConverter();
    ValueString convertInt(int32_t value, uint32_t options) const override;
    ValueString convertFloat(float value, uint32_t options) const override;
};

class IpsConverter : public Converter
{
  public:
    IpsConverter();
    ValueString convertInt(int32_t value, uint32_t options) const override;
    ValueString convertFloat(float value, uint32_t options) const override;
};

// Two texts for integers: offText up to 0, onText above. Floats show as generic.
class BooleanConverter : public Converter
{
  public:
    // The texts are not copied: they must outlive the converter (nullptr counts as "").
    BooleanConverter(std::string kindName, const char* offText, const char* onText);
    ValueString convertInt(int32_t value, uint32_t options) const override;

  private:
    const char* mOffText;
    const char* mOnText;
};

// Shows nothing through convert; its convertInt and convertFloat are the generic ones.
class EmptyConverter : public Converter
{
  public:
    EmptyConverter();
    ValueString convert(const ParameterLookup& lookup, const HB_parameter* parameter, HB_ParamValue value,
                        uint32_t options) const override;
};

// The text of a value through the converter that the parameter's display unit selects.
ValueString convertByUnitKind(const ParameterLookup& lookup, const HB_parameter* parameter,
                              HB_ParamValue value, uint32_t options);

using ValueName = std::array<char, 32>; // at most 31 characters, zero-terminated

// The most entries a value list holds; a wider range gets no list.
inline constexpr int64_t kMaxValueStringListSize = 65536;

// The value text of every whole number from the parameter's minimum to its maximum (both truncated,
// both included), as the lookup's getValueStringForValue shows it. Empty when the maximum is below
// the minimum; a range that is not finite, leaves int32 or holds more than kMaxValueStringListSize
// values is logged and gets an empty list.
std::vector<ValueName> getValueStringList(const ParameterLookup& lookup, const HB_parameter* parameter,
                                          uint32_t options);

} // namespace HB_ValueToString
