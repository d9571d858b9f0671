#pragma once
// Names for the cases of a parameterised suite that read well in ctest's list: the case's index,
// then the letters and digits of its printed value (blanks and signs become one '_'), cut to a
// short length. A value that prints only as bytes keeps just its index.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

inline std::string readableTestName(size_t index, const std::string& printed)
{
    constexpr size_t kLongest = 48;
    std::string name = std::to_string(index);
    if (printed.find("-byte object <") != std::string::npos) return name;
    bool gap = true;
    for (const char c : printed)
    {
        if (name.size() >= kLongest) break;
        if (!std::isalnum(static_cast<unsigned char>(c)))
        {
            gap = true;
            continue;
        }
        if (gap) name += '_';
        name += c;
        gap = false;
    }
    return name;
}

struct ReadableParamName
{
    template <class P> std::string operator()(const ::testing::TestParamInfo<P>& info) const
    {
        return readableTestName(info.index, ::testing::PrintToString(info.param));
    }
};
