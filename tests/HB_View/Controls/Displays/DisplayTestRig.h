#pragma once
// A parameter table for the displays' tests: module records with long names and groups, value
// texts of the test's own, and what reached the engine besides parameter values.

#include "Support/PixelTestRig.h"
#include "Support/ViewTestRig.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace displaytest
{

class DisplayBridge : public RigBridge
{
  public:
    // Module records after "VAzad" (0) and "Osc1" (1); returns the new module's index.
    int32_t addNamedModule(const char* key, const char* longName,
                           int32_t group = HB_View_Interface::kModuleInUse)
    {
        addModule(key);
        HB_ModuleInfo& m = mModules.back();
        std::strncpy(m.longName, longName, sizeof m.longName - 1);
        m.group = group;
        return m.moduleID;
    }
    void setModuleLongName(int32_t module, const char* longName)
    {
        std::strncpy(mModules[static_cast<size_t>(module)].longName, longName,
                     sizeof mModules[0].longName - 1);
    }
    // The text of value v of parameter index; numbers otherwise.
    HB_ValueToString::ValueString getValueStringForValue(int32_t index, HB_ParamValue value,
                                                         int32_t alternative) override
    {
        const auto it = texts.find(index);
        const HB_parameter* p = getParamInfo(index, false);
        if (it == texts.end() || !p) return RigBridge::getValueStringForValue(index, value, alternative);
        const auto k = static_cast<int64_t>(value.toFloat() - p->minValue);
        if (k < 0 || k >= static_cast<int64_t>(it->second.size())) return {};
        return HB_ValueToString::ValueString(it->second[static_cast<size_t>(k)], "", "{value}");
    }
    bool setStateInfo(const void* data, int32_t size, const char* moduleName, int32_t option) override
    {
        states.emplace_back(static_cast<const char*>(data), static_cast<size_t>(size));
        stateLists.emplace_back(moduleName ? moduleName : "");
        (void)option;
        return true;
    }
    void sendInterComMessage(const char* addressee, const char* subject, const char* data) override
    {
        messages.push_back(std::string(addressee) + "|" + subject + "|" + (data ? data : ""));
    }

    std::map<int32_t, std::vector<std::string>> texts;
    std::vector<std::string> states;
    std::vector<std::string> stateLists;
    std::vector<std::string> messages;
};

// Every character 6 device pixels wide; records the texts it is asked to draw and their sizes.
class MeasuringContext : public PixelTestContext
{
  public:
    MeasuringContext() : PixelTestContext(400, 100) {}
    float getTextWidth(const char* text) override
    {
        return 6.f * mFontSize / 9.f * static_cast<float>(std::strlen(text));
    }
    void drawText(const char* text, const HB_Rect&, int, int) override
    {
        drawn.emplace_back(text);
        sizes.push_back(mFontSize);
    }
    std::vector<std::string> drawn;
    std::vector<float> sizes;
};

inline HB_parameter intParameter(const char* name, float minimum, float maximum, float defaultValue = 0.f)
{
    HB_parameter p(name, name, k_int, kUnitGeneric, minimum, maximum, defaultValue);
    return p;
}

} // namespace displaytest
