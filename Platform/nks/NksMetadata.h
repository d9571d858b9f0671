#pragma once
/* The NKS parameter metadata a plug-in hands an NKS host: one descriptive entry per parameter
   (kind, display style, value count, value names) and a navigation of sections into a
   performance mode and groups. check() applies the metadata rules, pack() writes the MessagePack
   map the host reads ("version", "parameter_descriptive_info", "parameter_navigation"). */

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace nks::metadata
{

enum class Type : uint8_t
{
    kContinuous = 0,
    kContinuousBipolar = 1,
    kToggle = 2,
    kDiscrete = 3,
    kDiscreteBipolar = 4,
};

struct ParameterInfo
{
    Type type = Type::kContinuous;
    uint8_t style = 0; // 0..7
    uint32_t valueCount = 0;
    std::vector<std::string> displayValues;
};
using ParameterInfoMap = std::map<uint32_t, ParameterInfo>; // by parameter id

struct Section
{
    std::string name;
    std::vector<std::pair<int32_t, std::string>> parameters; // (id, name); id -1 is an empty slot
};

struct Group
{
    std::string name;
    std::vector<Section> sections;
};

struct Navigation
{
    std::vector<Section> performanceMode;
    std::vector<Group> groups;
};

struct Metadata
{
    ParameterInfoMap descriptiveInfo;
    Navigation navigation;
};

struct Result
{
    enum class Id
    {
        Ok,
        InvalidStyle,
        MissingValues,
        ValueCountMismatch,
        ValueCountOutOfRange,
        MissingDisplayValues,
        UndefinedPerformanceMode,
        InvalidSection,
    };
    Id id = Id::Ok;
    std::string message;
};

Result check(const Metadata& metadata);
// Checks, then packs; bytes are left empty unless the result is Ok.
Result pack(const Metadata& metadata, std::vector<uint8_t>& bytes);

} // namespace nks::metadata
