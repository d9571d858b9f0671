#pragma once
/* HB_AAX_CStateDisplayDelegate: the host's display of an integer or option parameter that has
   option names: value minValue + k shows name k, and a typed name turns back into its value. It
   copies the names, so it outlives the engine's table and any delegate it was cloned from. */

#include "Platform/aax/AAX_Parameters.h"

#include <cstring>
#include <string>
#include <vector>

template <class T> class HB_AAX_CStateDisplayDelegate : public AAX_IDisplayDelegate<T>
{
  public:
    // names: count consecutive 32-byte text fields, as the engine's getOptionNames gives them
    HB_AAX_CStateDisplayDelegate(int32_t count, const char (*names)[32], T minValue) : mMinValue(minValue)
    {
        for (int32_t i = 0; names && i < count; ++i)
            mNames.emplace_back(std::string(names[i], strnlen(names[i], 32)).c_str());
    }
    AAX_IDisplayDelegate<T>* Clone() const override { return new HB_AAX_CStateDisplayDelegate(*this); }
    bool ValueToString(T value, AAX_CString* valueString) const override
    {
        const int64_t i = static_cast<int64_t>(value) - static_cast<int64_t>(mMinValue);
        if (!valueString || i < 0 || i >= static_cast<int64_t>(mNames.size())) return false;
        *valueString = mNames[static_cast<size_t>(i)];
        return true;
    }
    // The whole name, also when it is longer than maxChars.
    bool ValueToString(T value, int32_t, AAX_CString* valueString) const override
    {
        return ValueToString(value, valueString);
    }
    bool StringToValue(const AAX_CString& valueString, T* value) const override
    {
        if (!value) return false;
        for (size_t k = 0; k < mNames.size(); ++k)
            if (mNames[k] == valueString)
            {
                *value = static_cast<T>(mMinValue + static_cast<T>(k));
                return true;
            }
        *value = mMinValue;
        return false;
    }

  private:
    T mMinValue;
    std::vector<AAX_CString> mNames;
};
