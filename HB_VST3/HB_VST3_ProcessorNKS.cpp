// HB_VST3_Processor's NKS side: the property channel (handleNKS1Request) and the parameter
// metadata an NKS host fetches: a descriptive entry per published parameter and the navigation
// from the engine's groups and controller-layout pages, checked and packed by nks::metadata.

#include "HB_VST3_Processor.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Text/HB_STD_Text.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Manager/HB_ControllerLayoutPage.h"
#include "Engine/Quenta3_AudioMan.h"
#include "Model/HB_ModuleInfo.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <strings.h>

using namespace Steinberg;
using namespace nks::metadata;

namespace
{

// Writes a value of type T when the host's buffer holds one; 1 when written.
template <class T> int32 writeAnswer(int32 size, void* data, const T& value)
{
    // A null or too small buffer is left untouched and gives 0; a larger one is accepted and only
    // its first sizeof(T) bytes are written.
    if (!data || size < static_cast<int32>(sizeof(T))) return 0;
    std::memcpy(data, &value, sizeof(T));
    return 1;
}

#pragma pack(push, 1)
// Packing makes the record 9 bytes, 8 for the value and 1 for the flag. With normal alignment it
// would typically grow to 16, and writeAnswer would then refuse a 9-byte buffer.
struct VersionAndFlag
{
    int64_t value;
    uint8_t flag;
};
#pragma pack(pop)

// Case is ignored but order counts: "Off", "On" matches OFF and ON, while "On", "Off" does not,
// because the first name belongs to the lower value.
bool namesAre(const std::vector<std::string>& names, const char* first, const char* second)
{
    return names.size() == 2 && strcasecmp(names[0].c_str(), first) == 0 && strcasecmp(names[1].c_str(), second) == 0;
}

// A value name as an NKS display value: at most 8 characters.
std::string displayName(const std::string& name)
{
    // Names that fit keep their spaces. In longer ones the spaces go first, so that fewer letters
    // are lost: "Low Pass 12" has 11 characters and "LowPass12" has 9, which still goes through
    // shortenMiddle.
    if (name.size() <= 8) return name;
    std::string packed;
    for (char c : name)
        if (!std::isspace(static_cast<unsigned char>(c))) packed += c;
    // Eight characters and the terminator.
    char shortened[9] = {};
    HB_STD::shortenMiddle(shortened, packed.c_str(), 8);
    return shortened;
}

} // namespace

// The upper 16 bits of the selector choose one of three request families that differ in letter
// case, and the lower 16 bits choose the property. 1 means the request was answered and 0 that it
// was not.
int32 HB_VST3_Processor::handleNKS1Request(int32 selector, int32 size, void* data)
{
    const int32 prefix = selector & static_cast<int32>(0xFFFF0000);
    const int32 property = selector & 0xFFFF;
    // In this family the return value also tells whether the answer fitted, since it comes
    // straight from writeAnswer.
    if (prefix == nks::selector('N', 'I', 0))
    {
        if (property == 12) return writeAnswer<int32_t>(size, data, 3);
        if (property == 13) return writeAnswer<int32_t>(size, data, 0);
        if (property == 32) return writeAnswer<int64_t>(size, data, 2);
        return 0;
    }
    if (prefix == nks::selector('N', 'i', 0))
    {
        // answered either way, written only into a buffer that holds the record
        if (property == 32) return writeAnswer(size, data, VersionAndFlag{8, 1}), 1;
        if (property == 13) return writeAnswer(size, data, VersionAndFlag{4, 1}), 1;
        if (property == 12) return writeAnswer(size, data, VersionAndFlag{4, 0}), 1;
        return 0;
    }
    // Here the host passes a value in, so data is read instead of written. The size must match
    // exactly, as the copies below read 4 or 8 bytes.
    if (prefix == nks::selector('n', 'i', 0) && data)
    {
        if (property == 13 && size == 4)
        {
            int32_t view = 0;
            std::memcpy(&view, data, 4);
            std::printf("Set the plugin to %s view\n", view == 2 ? "compact" : view == 1 ? "big" : "not embedded");
            return 1;
        }
        if (property == 32 && size == 8)
        {
            int64_t version = 0;
            std::memcpy(&version, data, 8);
            std::printf("Current nks version of the host is: %" PRId64 "\n", version);
            return 1;
        }
    }
    return 0;
}

// Turns each published parameter into an entry keyed by its published number: first the type from
// kind and range, then the value names, then the style. engine must be set, which getNKSMetadata
// checks. Parameters that are null or of an unknown kind get no entry.
ParameterInfoMap HB_VST3_Processor::getNKS_ParameterDescriptiveInfo()
{
    ParameterInfoMap map;
    const int32_t n = engine->getNumParameters(true);
    for (int32_t i = 0; i < n; ++i)
    {
        const HB_parameter* p = engine->getParamInfo(i, true);
        if (!p)
        {
            HB_STD::debugPrint("Error? getNKS_ParameterDescriptiveInfo: Got null for paramID %d\n", i);
            continue;
        }
        const float d = p->maxValue - p->minValue;
        // Bipolar means a range symmetric about zero, such as -12 to 12, where the sum is 0 and d
        // is 24. The test on d keeps out a range of 0 to 0, whose sum is also 0.
        const bool bipolarRange = p->maxValue + p->minValue == 0.f && d > 0.f;
        // The kind sits in the low byte of type; the higher bits must be masked off before
        // comparing.
        const uint32_t kind = p->type & 0xFF;
        ParameterInfo info;
        if (kind == k_int || kind == k_target)
        {
            // The width of the range decides: 0 to 1 is a toggle, 0 to 3 discrete and -2 to 2
            // discrete bipolar. An empty or reversed range is treated as continuous, so it leaves
            // before a value count is worked out from it.
            if (d == 1.f)
                info.type = Type::kToggle;
            else if (d > 1.f)
                info.type = bipolarRange ? Type::kDiscreteBipolar : Type::kDiscrete;
            else
            {
                HB_STD::debugPrint("NNG with range of 0 or smaller. What is this?");
                info.type = Type::kContinuous;
            }
        }
        else if (kind == 1 || kind == k_continuous)
            info.type = (p->maxValue > 0.f && p->minValue < 0.f) || bipolarRange ? Type::kContinuousBipolar
                                                                                  : Type::kContinuous;
        else
        {
            HB_STD::debugPrint("NNG: Neither stepped nor continuous parameter found. Decide what to do with this! "
                               "Ignoring for now...");
            continue;
        }
        // Continuous parameters are finished here; the value names and count below concern stepped
        // ones.
        if (info.type == Type::kContinuous || info.type == Type::kContinuousBipolar)
        {
            info.style = 1;
            map[static_cast<uint32_t>(p->publishedNumber)] = info;
            continue;
        }
        // Both ends are values, so 0 to 3 gives 4.
        info.valueCount = static_cast<uint32_t>(d + 1.f);
        const char(*names)[32] = nullptr;
        const int32_t count = engine->getOptionNames(i, &names, true);
        std::vector<std::string> texts;
        // Each name has a field of 32 bytes that may be filled without a terminator, hence the
        // bounded length. The loop also copes with a positive count that comes with a null names
        // pointer.
        for (int32_t k = 0; names && k < count; ++k)
            texts.emplace_back(names[k], strnlen(names[k], 32));
        // A toggle counts as a plain on/off switch unless it has exactly two names that say
        // something else. "Saw" and "Square" make it a named pair, while a toggle without names is
        // a switch.
        const bool isSwitch = info.type == Type::kToggle &&
                              (texts.size() != 2 || namesAre(texts, "OFF", "ON") || namesAre(texts, "DISABLED", "ENABLED"));
        // Silences the mismatch messages where differing counts are expected: parameters without
        // names, and switches.
        const bool quiet = count == 0 || isSwitch;
        if (count != 0 && !isSwitch && static_cast<uint32_t>(count) != info.valueCount)
            HB_STD::debugPrint("NNG: Parameter %d/%s: Calculated int parameter range deviates from amount of strings "
                               "reported from AudioMan (%d vs %d).\nWill try to make fit later.",
                               p->publishedNumber, p->longName, static_cast<int32_t>(info.valueCount), count);
        bool failed = false, filterMatched = false, waveformMatched = false;
        if (count > 0 && names)
            for (const std::string& name : texts)
            {
                // The flags choose which table may replace a name, and the filter table is tried
                // first when both are set. A name missing from its table falls through to the
                // shortened text, so one list can mix both sorts.
                if ((p->extraFlags & 0x200) && filterNameMap.count(name))
                {
                    info.displayValues.push_back(filterNameMap.at(name));
                    filterMatched = true;
                }
                else if ((p->extraFlags & 0x400) && waveformNameMap.count(name))
                {
                    info.displayValues.push_back(waveformNameMap.at(name));
                    waveformMatched = true;
                }
                else
                    info.displayValues.push_back(displayName(name));
            }
        else if (count == 0)
            for (uint32_t k = 0; k < info.valueCount; ++k)
                info.displayValues.push_back(std::to_string(static_cast<int32_t>(p->minValue) + static_cast<int32_t>(k)));
        else
        {
            // Reached when the count is negative, or positive without a names pointer. The list is
            // still empty, and the loop below fills it with placeholders.
            failed = true;
            if (!quiet)
                HB_STD::debugPrint("NNG: Acquiring parameter values failed for %s : %s",
                                   engine->getModuleName(p->moduleNumber), p->longName);
        }
        // These two loops guarantee exactly valueCount display values. For a range of 0 to 3,
        // three names get one "MISMATCH" added, and five names lose the last one.
        while (info.displayValues.size() < info.valueCount)
        {
            if (!quiet) HB_STD::debugPrint("NNG: Adding MISMATCH value string!");
            info.displayValues.emplace_back("MISMATCH");
        }
        while (info.displayValues.size() > info.valueCount)
        {
            if (!quiet) HB_STD::debugPrint("NNG: Removing additional value string!");
            info.displayValues.pop_back();
        }
        // One table match is enough to pick the filter or waveform style, and filter wins. Bipolar
        // discrete parameters and those whose names could not be fetched take the same style as a
        // toggle with two names.
        if (info.type == Type::kToggle)
            info.style = isSwitch ? 3 : 2;
        else if (info.type == Type::kDiscrete && !failed)
            info.style = filterMatched ? 7 : waveformMatched ? 6 : 5;
        else
            info.style = 2;
        map[static_cast<uint32_t>(p->publishedNumber)] = info;
    }
    // The engine gets the last word on the finished map.
    return engine->adjustNKSParameterInfo(std::move(map));
}

// Builds two separate views of the parameters: groups, with modules as sections, and
// performanceMode, from the controller layout pages. Requires engine.
Navigation HB_VST3_Processor::buildNKSNavigation()
{
    Navigation navigation;
    const HB_AudioMan::NKSGroups groupList = engine->getNKSGroups();
    const HB_AudioMan::NKSParameterFilter filter = engine->getNKSParameterFilter();
    // Groups are created up front in the engine's order, so navigation.groups[g] matches
    // groupList[g] below. A group that receives no parameter stays in the list without sections.
    for (const auto& [name, modules] : groupList)
        navigation.groups.push_back({name, {}});
    const int32_t n = engine->getNumParameters(true);
    for (int32_t i = 0; i < n; ++i)
    {
        const HB_parameter* p = engine->getParamInfo(i, true);
        const HB_ModuleInfo* m = p ? engine->getModuleInfo(p->moduleNumber) : nullptr;
        if (!m) continue;
        const std::string module = m->longName;
        for (size_t g = 0; g < groupList.size(); ++g)
        {
            const auto& modules = groupList[g].second;
            // The first group that lists the module takes the parameter, and the break at the end
            // keeps it out of later groups.
            if (std::find(modules.begin(), modules.end(), module) == modules.end()) continue;
            // A module with a filter entry publishes just the parameters named there; one without
            // an entry publishes them all. A filtered parameter ends the search over groups, so a
            // later group cannot pick it up.
            if (auto f = filter.find(module);
                f != filter.end() && std::find(f->second.begin(), f->second.end(), p->shortName) == f->second.end())
                break;
            auto& sections = navigation.groups[g].sections;
            // Sections appear in the order in which their module's first accepted parameter turns
            // up.
            auto s = std::find_if(sections.begin(), sections.end(), [&](const Section& x) { return x.name == module; });
            if (s == sections.end()) s = sections.insert(sections.end(), Section{module, {}});
            // The full short name is kept for now, because the ordering and the lookup below
            // search by it. It is replaced by the display text only after sorting.
            s->parameters.emplace_back(p->publishedNumber, p->shortName);
            break;
        }
    }
    const auto order = engine->getModuleParameterOrder();
    for (Group& group : navigation.groups)
        for (Section& section : group.sections)
        {
            // Names missing from the order list get its size as rank and land behind the listed
            // ones, where the stable sort keeps their engine order. With the order Cutoff, Reso,
            // the parameters Reso, Drive, Cutoff become Cutoff, Reso, Drive.
            if (auto o = order.find(section.name); o != order.end())
                std::stable_sort(section.parameters.begin(), section.parameters.end(),
                                 [&](const auto& a, const auto& b)
                                 {
                                     auto rank = [&](const std::string& name)
                                     { return std::find(o->second.begin(), o->second.end(), name) - o->second.begin(); };
                                     return rank(a.second) < rank(b.second);
                                 });
            for (auto& entry : section.parameters)
            {
                // When the lookup fails, the entry stays in the section under its short name.
                if (!engine->findParameter(section.name.c_str(), entry.second.c_str()))
                {
                    HB_STD::debugPrint("Error: original parameter not found!");
                    continue;
                }
                entry.second = engine->getParamStr8(section.name.c_str(), entry.second.c_str());
            }
        }

    std::vector<HB_ControllerLayoutPage> pages;
    engine->getControllerLayoutPages(2, 8, pages);
    // Stands for "no section begun yet", so the first name change on a page does not push an empty
    // section. It must differ from every real section name.
    constexpr const char* kDummy = "unlikelySectionNameDummy";
    for (size_t page = 0; page < std::min<size_t>(pages.size(), 2); ++page)
    {
        // Starting afresh on each page keeps equal names on two pages in separate sections.
        Section current{kDummy, {}};
        for (const HB_ControllerLayoutPageSection& layout : pages[page].getSections())
        {
            // Neighbouring layout sections of the same name are merged: A, A, B gives two
            // sections, while A, B, A gives three.
            if (layout.getName() != current.name)
            {
                if (current.name != kDummy) navigation.performanceMode.push_back(current);
                current = {layout.getName(), {}};
            }
            for (const HB_ControllerLayoutParameter& parameter : layout.getParameters())
            {
                const HB_parameter* info = parameter.getParamInfo();
                // An empty slot still gets an entry, so the parameters after it keep their
                // positions on the page.
                if (info == nullptr || info->paramNumber < 0)
                {
                    current.parameters.emplace_back(-1, "space");
                    continue;
                }
                std::string name = info->shortName;
                if (const HB_ModuleInfo* m = engine->getModuleInfo(info->moduleNumber))
                    name = engine->getParamStr8(m->longName, info->shortName);
                current.parameters.emplace_back(info->publishedNumber, name);
            }
        }
        // The loop pushes a section when the next name arrives, so the last one on the page has to
        // be pushed here.
        navigation.performanceMode.push_back(current);
    }
    return navigation;
}

// Rebuilds the metadata on every call, keeps it in nksMetadata and writes the packed bytes to the
// stream. The catch stops exceptions from the engine or from allocation from crossing into the
// host.
tresult HB_VST3_Processor::getNKSMetadata(IBStream* stream)
{
    if (!stream || !engine) return kResultFalse;
    try
    {
        nksMetadata.descriptiveInfo = getNKS_ParameterDescriptiveInfo();
        nksMetadata.navigation = buildNKSNavigation();
        std::vector<uint8_t> bytes;
        // Packing goes to a local buffer first, so a failure leaves the host's stream untouched.
        if (pack(nksMetadata, bytes).id != Result::Id::Ok)
        {
            std::printf("ERROR: resultId != nks::metadata::Result::Id::Ok\n");
            return kResultFalse;
        }
        int32 written = 0;
        stream->write(bytes.data(), static_cast<int32>(bytes.size()), &written);
        return kResultOk;
    }
    catch (...)
    {
        HB_STD::logBoundaryException("HB_VST3_Processor::getNKSMetadata");
        return kResultFalse;
    }
}
