/*
 * TableBridge answers the interface's queries from two parallel vectors, parameters and values,
 * which add grows together so that a parameter's index equals its paramNumber. A write through
 * view_setParameter is logged, stored and then passed to the base class. Published numbers are
 * handed out by add, and publish builds the table that leads from them back to indices.
 * TestControl sets itself up with the port tables below and logs what its listen port hears and
 * how often its timer runs.
 */
#pragma once
// The editor core's headless rig: a parameter bridge over an in-memory parameter table (no
// engine), a control class with configurable ports, and what they saw.

#include "Core/Params/HB_Types.h"
#include "Core/Control/HB_ViewControl.h"
#include "Core/Interface/HB_View_Interface.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace viewcoretest
{

// Modules 0 "VAzad" and 1 "Osc1" (alias "Osc"); parameters are added before the view
// manager is made and numbered in order.
class TableBridge : public HB_View_Interface
{
  public:
    TableBridge()
    {
        addModule("VAzad");
        addModule("Osc1", "Osc", "Oscillator 1");
    }

    void addModule(const char* key, const char* alias = nullptr, const char* longName = nullptr)
    {
        HB_ModuleInfo module{};
        // The struct starts zeroed and each copy stops one byte short of its field, so the text
        // stays terminated even when it is cut.
        std::strncpy(module.key, key, sizeof module.key - 1);
        if (longName) std::strncpy(module.longName, longName, sizeof module.longName - 1);
        if (alias)
        {
            // The alias shares the key field and starts after the key's terminator: "Osc1" fills
            // bytes 0 to 4, so "Osc" starts at byte 5. The key must be short enough to leave room
            // for it.
            const size_t offset = std::strlen(key) + 1;
            std::strncpy(module.key + offset, alias, sizeof module.key - offset - 1);
            module.hasAliases = 1;
        }
        // Taken before the push, so the ID is the module's position in mModules.
        module.moduleID = static_cast<int32_t>(mModules.size());
        module.group = kModuleInUse;
        // Zero is the first module's ID, so the slots are filled with -1 instead of staying
        // zeroed.
        for (int16_t& owned : module.ownedModules) owned = -1;
        mModules.push_back(module);
    }

    // Returns the new parameter's index.
    int32_t add(HB_parameter p, int32_t module, float value)
    {
        p.paramNumber = static_cast<int32_t>(parameters.size());
        p.moduleNumber = module;
        // Published numbers count automatable parameters only, so they drift from the indices as
        // soon as a plain parameter is added in between.
        if (p.flags & kParamFlagAutomatable) p.publishedNumber = mNumAutomatable++;
        parameters.push_back(p);
        values.push_back(value);
        return p.paramNumber;
    }

    // The published table, as a format subclass builds it after the base Initialize.
    void publish()
    {
        // Call this after the last add. If published numbers start at 0 and the automatable
        // parameters sit at indices 0 and 2, with a plain one at 1, the table becomes {0, 2}.
        mAutomatableTable.assign(static_cast<size_t>(mNumAutomatable), -1);
        for (const HB_parameter& p : parameters)
            if (p.flags & kParamFlagAutomatable) mAutomatableTable[static_cast<size_t>(p.publishedNumber)] = p.paramNumber;
        mHasAutomatableTable = true;
    }

    const HB_parameter* getParamInfo(int32_t index, bool automatable) override
    {
        // With automatable set, index is a published number and is translated first; one outside
        // the table becomes -1 and ends as a null result.
        if (automatable) index = index >= 0 && index < static_cast<int32_t>(mAutomatableTable.size())
                                     ? mAutomatableTable[static_cast<size_t>(index)]
                                     : -1;
        // The pointer leads into the vector, so a later add can invalidate it.
        return index >= 0 && static_cast<size_t>(index) < parameters.size() ? &parameters[static_cast<size_t>(index)]
                                                                             : nullptr;
    }
    int32_t getNumParameters() override { return static_cast<int32_t>(parameters.size()); }
    const void* getParameterValue(int32_t index) override
    {
        return index >= 0 && static_cast<size_t>(index) < values.size() ? &values[static_cast<size_t>(index)] : nullptr;
    }
    void view_setParameter(int32_t index, const void* value) override
    {
        const HB_parameter* info = getParamInfo(index, false);
        // The low byte of type holds the kind. For k_complex the value is read as a C string,
        // which must not be null; it goes to sentTexts and leaves values untouched.
        if (info && (info->type & 0xFF) == k_complex)
        {
            sentTexts.emplace_back(index, std::string(static_cast<const char*>(value)));
            HB_View_Interface::view_setParameter(index, value);
            return;
        }
        // Logged before any check, so writes to unknown indices appear too. A null value is logged
        // as 0 but does not change the stored one.
        sent.emplace_back(index, value ? *static_cast<const float*>(value) : 0.f);
        if (value && index >= 0 && static_cast<size_t>(index) < values.size())
            values[static_cast<size_t>(index)] = *static_cast<const float*>(value);
        // Comes after the store, so a read of this parameter during the base call gets the new
        // value.
        HB_View_Interface::view_setParameter(index, value);
    }

    std::vector<HB_parameter> parameters;
    std::vector<float> values;
    std::vector<std::pair<int32_t, float>> sent; // every numeric view_setParameter, in order
    std::vector<std::pair<int32_t, std::string>> sentTexts;
};

inline const int32_t kNumericKinds[] = {0, 1, 2, 5};
inline const int32_t kIntegerKinds[] = {0, 5};
inline const int32_t kMeterKinds[] = {3};
// The position of each port matches TestControl's enum, and the third field must equal the length
// of the kinds list beside it, such as 2 for kIntegerKinds.
inline const HB_PortDescriptor kTestPorts[] = {
    {0, "Value", 4, kNumericKinds},
    {1, "Second", 4, kNumericKinds},
    {2, "Whole", 2, kIntegerKinds},
    {3, "Meter", 1, kMeterKinds},
};
inline const HB_PortDescriptor kTestListenPorts[] = {{0, "Follow", 4, kNumericKinds}};

class TestControl : public HB_ViewControl
{
  public:
    enum
    {
        kValue,
        kSecond,
        kWhole,
        kMeter,
        // Follows the last port and so equals their number, 4, which setup receives along with
        // kTestPorts; a new port belongs in both places.
        kNumPorts
    };

    explicit TestControl(HB_ViewMan* viewMan, HB_Rect bounds = {0.f, 0.f, 20.f, 20.f})
        : HB_ViewControl(viewMan, &bounds)
    {
        setup(0, kNumPorts, kTestPorts, 1, kTestListenPorts, 0, nullptr, 0, nullptr, false);
        setVisible(true);
    }
    const char* getTypeName() const override { return "TestControl"; }
    void setLabelText(const char* text) override { label = text; }
    void listenerValueChanged(int listenPort, const void* value, const HB_PortDescriptor*) override
    {
        // The value is read as a float whatever the source, so it must point to one.
        heard.emplace_back(listenPort, *static_cast<const float*>(value));
    }
    void timer() override { ++ticks; }

    std::string label;
    std::vector<std::pair<int, float>> heard;
    int ticks = 0;
};

// A TestControl under its own script type name; create() makes one as a registered type does.
template <const char* Type> class NamedControl : public TestControl
{
  public:
    // The bounds are copied through the pointer, so it must not be null.
    NamedControl(HB_ViewMan* viewMan, const HB_Rect* bounds) : TestControl(viewMan, *bounds) {}
    // Type has to be a named array with static storage, because a string literal cannot be a
    // template argument.
    const char* getTypeName() const override { return Type; }
    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds)
    {
        // The caller receives a plain pointer and takes over the new control.
        return new NamedControl(viewMan, bounds);
    }
};

inline HB_parameter floatParameter(const char* name, float minimum, float maximum, float skew = 0.5f)
{
    HB_parameter p(name, name, k_float, kUnitGeneric, minimum, maximum, minimum);
    // add reads the flags of the parameter it is given, so a test that wants a published number
    // must set them before handing the result over.
    p.skew = skew;
    return p;
}

} // namespace viewcoretest
