/*
 * Models host parameters whose only stored value is the normalised one, from 0 to 1. Reads pass it
 * through the parameter's taper to get a real value, and the display delegate turns that into
 * text; plug-in sets run the taper the other way. Host updates write the normalised value directly
 * and skip the counter. Each parameter holds its own copies of the taper and display it was built
 * with, and the manager owns the parameters.
 */
#pragma once
/* The AAX stand-in's parameters: the taper and display delegates the wrapper names, one host
   parameter per value type (AAX_CParameter<T>) and the parameter manager that owns them by
   identifier and position. A value set from the plug-in side is counted, so that the tests can
   tell a host edit's echo from silence. */

#include "Platform/aax/AAX.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

enum AAX_EParameterType : int32_t
{
    AAX_eParameterType_Discrete = 0,
    AAX_eParameterType_Continuous = 1,
};

// Converts between a real value and its text. Clone returns a new object that the caller owns,
// which is how a parameter copies a display known only by this interface.
template <class T> class AAX_IDisplayDelegate
{
  public:
    virtual ~AAX_IDisplayDelegate() = default;
    virtual AAX_IDisplayDelegate* Clone() const = 0;
    virtual bool ValueToString(T value, AAX_CString* valueString) const = 0;
    virtual bool ValueToString(T value, int32_t maxNumChars, AAX_CString* valueString) const = 0;
    virtual bool StringToValue(const AAX_CString& valueString, T* value) const = 0;
};

template <class T> class AAX_ITaperDelegate
{
  public:
    virtual ~AAX_ITaperDelegate() = default;
    virtual T NormalizedToReal(double normalized) const = 0;
    virtual double RealToNormalized(T real) const = 0;
};

// Maps 0 to 1 linearly onto minimum to maximum, clamping in both directions. The arithmetic is
// done in double, so the span of a wide integer range does not overflow T.
template <class T, int32_t RealPrecision = 0> class AAX_CLinearTaperDelegate : public AAX_ITaperDelegate<T>
{
  public:
    AAX_CLinearTaperDelegate(T minimum, T maximum) : mMin(minimum), mMax(maximum) {}
    T NormalizedToReal(double normalized) const override
    {
        const double real = double(mMin) + std::clamp(normalized, 0.0, 1.0) * (double(mMax) - double(mMin));
        // Integers round to the nearest, with halves going up: for 0 to 3, 0.5 gives 1.5 and so 2;
        // for -3 to 0, it gives -1.5 and so -1. A plain cast would truncate towards zero instead.
        if constexpr (std::is_integral_v<T>) return static_cast<T>(std::floor(real + 0.5));
        return static_cast<T>(real);
    }
    double RealToNormalized(T real) const override
    {
        // A range of one value would divide by zero, so it maps to 0, which converts back to that
        // value.
        if (mMax == mMin) return 0.0;
        return std::clamp((double(real) - double(mMin)) / (double(mMax) - double(mMin)), 0.0, 1.0);
    }

  private:
    T mMin, mMax;
};

// Takes over the linear mapping unchanged: with states 0 to 3, state 1 becomes 1/3 and converts
// back to 1.
template <class T> class AAX_CStateTaperDelegate : public AAX_CLinearTaperDelegate<T, 1>
{
  public:
    using AAX_CLinearTaperDelegate<T, 1>::AAX_CLinearTaperDelegate;
};

template <class T> class AAX_CBinaryTaperDelegate : public AAX_ITaperDelegate<T>
{
  public:
    // The threshold belongs to the upper half, so exactly 0.5 reads as true.
    T NormalizedToReal(double normalized) const override { return normalized >= 0.5; }
    double RealToNormalized(T real) const override { return real ? 1.0 : 0.0; }
};

template <class T> class AAX_CBinaryDisplayDelegate : public AAX_IDisplayDelegate<T>
{
  public:
    AAX_CBinaryDisplayDelegate(const char* falseText, const char* trueText) : mFalse(falseText), mTrue(trueText) {}
    AAX_IDisplayDelegate<T>* Clone() const override { return new AAX_CBinaryDisplayDelegate(*this); }
    bool ValueToString(T value, AAX_CString* valueString) const override
    {
        if (!valueString) return false;
        *valueString = value ? mTrue : mFalse;
        return true;
    }
    bool ValueToString(T value, int32_t, AAX_CString* valueString) const override
    {
        // The length limit is not applied; the text is the same as from the shorter overload.
        return ValueToString(value, valueString);
    }
    bool StringToValue(const AAX_CString& valueString, T* value) const override
    {
        // Only the two configured texts are accepted; with anything else the output keeps its old
        // value.
        if (!value || !(valueString == mTrue || valueString == mFalse)) return false;
        *value = valueString == mTrue;
        return true;
    }

  private:
    AAX_CString mFalse, mTrue;
};

// Shows integers without decimals and other types with Precision digits, so 0.5 becomes "0.50" at
// the default of 2.
template <class T, uint32_t Precision = 2, uint32_t Spacing = 0>
class AAX_CNumberDisplayDelegate : public AAX_IDisplayDelegate<T>
{
  public:
    AAX_IDisplayDelegate<T>* Clone() const override { return new AAX_CNumberDisplayDelegate(*this); }
    bool ValueToString(T value, AAX_CString* valueString) const override
    {
        if (!valueString) return false;
        // snprintf stops at 63 characters plus the terminator, so a very large double is cut short
        // rather than overrunning the buffer.
        char text[64];
        if constexpr (std::is_integral_v<T>)
            std::snprintf(text, sizeof(text), "%d", static_cast<int32_t>(value));
        else
            std::snprintf(text, sizeof(text), "%.*f", static_cast<int>(Precision), static_cast<double>(value));
        valueString->Set(text);
        return true;
    }
    bool ValueToString(T value, int32_t, AAX_CString* valueString) const override
    {
        return ValueToString(value, valueString);
    }
    bool StringToValue(const AAX_CString& valueString, T* value) const override
    {
        if (!value) return false;
        char* end = nullptr;
        const double read = std::strtod(valueString.Get(), &end);
        // strtod leaves end at the start when it finds no number, so "abc" is refused. Text after
        // a number is ignored: "12.5 dB" reads as 12.5, which the cast below truncates to 12 for
        // an integer T.
        if (end == valueString.Get()) return false;
        *value = static_cast<T>(read);
        return true;
    }
};

class AAX_IParameter
{
  public:
    AAX_IParameter(const char* identifier, const char* name, bool automatable)
        : mIdentifier(identifier), mName(name), mAutomatable(automatable)
    {
    }
    // Virtual because the manager deletes parameters through this base type.
    virtual ~AAX_IParameter() = default;

    const AAX_CString& Identifier() const { return mIdentifier; }
    const AAX_CString& Name() const { return mName; }
    bool Automatable() const { return mAutomatable; }
    double GetNormalizedValue() const { return mNormalized; }
    // The host's value: no echo is counted.
    void UpdateNormalizedValue(double normalized) { mNormalized = std::clamp(normalized, 0.0, 1.0); }
    // The step count and type are only stored. Rounding comes from the taper, so setting steps
    // here does not quantise the value.
    void SetNumberOfSteps(uint32_t steps) { mSteps = steps; }
    uint32_t GetNumberOfSteps() const { return mSteps; }
    void SetType(AAX_EParameterType type) { mType = type; }
    AAX_EParameterType GetType() const { return mType; }
    // The plug-in's value, sent to the host (counted in pluginSetCount).
    virtual bool SetValueWithFloat(float value) = 0;
    virtual bool SetValueWithInt32(int32_t value) = 0;
    virtual bool GetValueAsBool(bool* value) const = 0;
    virtual bool GetValueAsFloat(float* value) const = 0;
    virtual bool GetValueAsInt32(int32_t* value) const = 0;
    // The current value as the display delegate shows it.
    virtual bool GetValueString(int32_t maxChars, AAX_CString* valueString) const = 0;
    // Counts plug-in sets since construction; nothing in this class resets it, so compare it with
    // an earlier reading.
    uint32_t pluginSetCount = 0;

  protected:
    // Kept between 0 and 1 and not snapped to a step: with an integer range of 0 to 3, a host
    // update of 0.4 stays 0.4 here while GetValue returns 1.
    double mNormalized = 0.0;

  private:
    AAX_CString mIdentifier, mName;
    bool mAutomatable;
    uint32_t mSteps = 0;
    AAX_EParameterType mType = AAX_eParameterType_Continuous;
};

// Joins a taper and a display for one value type. The real value is worked out afresh on every
// read, so it cannot drift from the normalised one.
template <class T> class AAX_CParameter : public AAX_IParameter
{
  public:
    // Taper is a template argument because the taper interface has no Clone: copying needs the
    // concrete type, so pass the taper as its own class and not through a base reference.
    template <class Taper>
    AAX_CParameter(const char* identifier, const char* name, T defaultValue, const Taper& taper,
                   const AAX_IDisplayDelegate<T>& display, bool automatable)
        : AAX_IParameter(identifier, name, automatable), mTaper(new Taper(taper)), mDisplay(display.Clone())
    {
        // Goes through the taper, so a default outside the range is clamped to the nearer end.
        mNormalized = mTaper->RealToNormalized(defaultValue);
    }
    T GetValue() const { return mTaper->NormalizedToReal(mNormalized); }
    // The cast to T happens before the taper, so 2.7 set on an integer parameter becomes 2, not 3.
    bool SetValueWithFloat(float value) override { return setReal(static_cast<T>(value)); }
    bool SetValueWithInt32(int32_t value) override { return setReal(static_cast<T>(value)); }
    // The three getters convert the real value by cast: 0.3 reads as true for bool and as 0 for
    // int32_t.
    bool GetValueAsBool(bool* value) const override { return get(value); }
    bool GetValueAsFloat(float* value) const override { return get(value); }
    bool GetValueAsInt32(int32_t* value) const override { return get(value); }
    bool GetValueString(int32_t maxChars, AAX_CString* valueString) const override
    {
        return mDisplay->ValueToString(GetValue(), maxChars, valueString);
    }

  private:
    bool setReal(T value)
    {
        // Counted on each call, even if the value stays the same or is clamped: setting 12 on a
        // range of 0 to 10 counts once and stores 1.0.
        ++pluginSetCount;
        mNormalized = mTaper->RealToNormalized(value);
        return true;
    }
    template <class V> bool get(V* value) const
    {
        if (!value) return false;
        *value = static_cast<V>(GetValue());
        return true;
    }
    std::unique_ptr<AAX_ITaperDelegate<T>> mTaper;
    std::unique_ptr<AAX_IDisplayDelegate<T>> mDisplay;
};

// Owns the parameters and finds them by identifier or position.
class AAX_CParameterManager
{
  public:
    void AddParameter(AAX_IParameter* parameter); // takes ownership
    AAX_IParameter* GetParameterByID(const char* identifier) const;
    AAX_IParameter* GetParameter(int32_t position) const;
    int32_t NumParameters() const { return static_cast<int32_t>(mParameters.size()); }
    // Destroys the parameters, so pointers obtained earlier from either getter must not be used
    // afterwards.
    void RemoveAllParameters() { mParameters.clear(); }

  private:
    std::vector<std::unique_ptr<AAX_IParameter>> mParameters;
};
