#pragma once
// A parameter table with slot modules laid out as the engine lays out "MM1".."MM32": Active, Source,
// Via, ViaDpt, then per target Dest, Depth, Curve, Qntze, Rect, SH, Slew.

#include "Support/RigBridge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace modmatrixtest
{

inline HB_parameter intParameter(const char* name, float minimum, float maximum, float byDefault, uint32_t flags = 0)
{
    HB_parameter p(name, name, k_int, kUnitGeneric, minimum, maximum, byDefault);
    p.flags |= flags;
    return p;
}

class MatrixBridge : public RigBridge
{
  public:
    static constexpr int kParametersPerTarget = 7;
    static constexpr int kSlotParameters = 4;
    static constexpr uint32_t kSourceFlags = 0x94;

    // Source names by index, for the modulator list made from a slot's Source.
    HB_ValueToString::ValueString getValueStringForValue(int32_t index, HB_ParamValue value, int32_t alternative) override
    {
        const HB_parameter* p = getParamInfo(index, false);
        if (!p || !(p->flags & kParamFlagModSource)) return RigBridge::getValueStringForValue(index, value, alternative);
        static const char* const kNames[] = {"None", "Env1", "Env2", "Env3", "Lfo1", "Lfo2", "ModWheel", "Lfo3"};
        const int32_t k = static_cast<int32_t>(value.toFloat());
        const std::string name = k >= 0 && k < 8 ? kNames[k] : "Src" + std::to_string(k);
        return HB_ValueToString::ValueString(name, "", "{value}");
    }

    // The engine's count of routing changes when a test sets one; otherwise none is counted.
    std::optional<uint64_t> routingChanges;
    uint64_t getRoutingStamp() override
    {
        return routingChanges ? *routingChanges + 1 : RigBridge::getRoutingStamp();
    }

    // Parameters of no interest, so a test can place the matrix at a chosen index.
    void addPadding(int count)
    {
        for (int i = 0; i < count; ++i) add(intParameter(("Pad" + std::to_string(i)).c_str(), 0, 1, 0), 0, 0.f);
    }
    // A module with its parameters; returns its id.
    int32_t addSlotModule(const char* key, int targets, bool withVia = true)
    {
        addModule(key);
        const int32_t id = static_cast<int32_t>(mModules.size()) - 1;
        add(intParameter("Active", 0, 1, 1), id, 1.f);
        // the engine's flags: a source selector that is also automatable and announced
        add(intParameter("Source", 0, 40, 0, kSourceFlags), id, 0.f);
        if (withVia) add(intParameter("Via", 0, 40, 0, kSourceFlags), id, 0.f);
        add(viewcoretest::floatParameter("ViaDpt", -100.f, 100.f), id, 0.f);
        for (int t = 1; t <= targets; ++t)
        {
            const std::string n = std::to_string(t);
            HB_parameter dest(("Dest" + n).c_str(), ("Target" + n).c_str(), k_target, kUnitGeneric, -1.f, 100000.f, -1.f);
            add(dest, id, -1.f);
            HB_parameter depth = viewcoretest::floatParameter(("Depth" + n).c_str(), -100.f, 100.f);
            depth.defaultValue = 0.f;
            add(depth, id, 0.f);
            for (const char* stem : {"Curve", "Qntze", "Rect", "SH", "Slew"})
                add(intParameter((stem + n).c_str(), 0, 5, 0), id, 0.f);
        }
        return id;
    }
    int32_t index(const char* module, const char* parameter)
    {
        const HB_parameter* p = findParameter(module, parameter);
        if (!p) ADD_FAILURE() << "no parameter " << module << ":" << parameter;
        return p ? p->paramNumber : 0;
    }
    float get(const char* module, const char* parameter) { return values[static_cast<size_t>(index(module, parameter))]; }
    // As the engine's state: no view_setParameter.
    void set(const char* module, const char* parameter, float value)
    {
        values[static_cast<size_t>(index(module, parameter))] = value;
    }
    // Long names as the keys, as the engine's modules have them.
    void nameModules()
    {
        for (HB_ModuleInfo& module : mModules)
            if (!module.longName[0]) std::strncpy(module.longName, module.key, sizeof module.longName - 1);
    }
    // A route: Source and Dest<target>.
    void route(const char* module, float source, float dest, int target = 1)
    {
        set(module, "Source", source);
        set(module, ("Dest" + std::to_string(target)).c_str(), dest);
    }
};

} // namespace modmatrixtest
