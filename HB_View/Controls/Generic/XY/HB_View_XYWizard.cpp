// The XY pad's wizard: preset sets of modulation targets and ranges for the pad's two
// metaparameters. It serves another product; in every other one its items never appear and it
// does nothing. Its messages go to the standard output.

#include "Controls/Generic/XY/HB_View_XY.h"

#include "Core/Interface/HB_View_Interface.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{

// One target for one axis. The percentages are shares of the target's whole range, counted from
// its current value, and the low one may be the larger.
struct WizardRow
{
    int32_t axis; // 0 X, 1 Y
    char module[8];
    char parameter[24];
    float lowPercent, highPercent;
};

struct Wizard
{
    const char* label;
    const char* title;
    WizardRow rows[9]; // four modules of an X and a Y row, then the end row "-"
};

// M must be a string literal, since the module number is joined to it by literal concatenation:
// "VCF" "1" becomes VCF1.
#define XY_WIZARD_ROWS(M, PX, LX, HX, PY, LY, HY)                                                                  \
    {0, M "1", PX, LX, HX}, {1, M "1", PY, LY, HY}, {0, M "2", PX, LX, HX}, {1, M "2", PY, LY, HY},                 \
        {0, M "3", PX, LX, HX}, {1, M "3", PY, LY, HY}, {0, M "4", PX, LX, HX}, {1, M "4", PY, LY, HY},             \
    {                                                                                                              \
        0, "-", "", 0.f, 0.f                                                                                       \
    }

// The index is the kind passed to runXYWizard, and the menu lists the entries in this order.
const Wizard kWizards[HB_View_XY::kNumWizards] = {
    {"Filters", "Cutoff & Resonance", {XY_WIZARD_ROWS("VCF", "Res", 50.f, -100.f, "Cut", 50.f, -50.f)}},
    {"FilterMod", "Filter Modulation", {XY_WIZARD_ROWS("VCF", "FM1", 25.f, -50.f, "FM2", 25.f, -25.f)}},
    {"EnvSpeed", "Envelope Decay & Release Times", {XY_WIZARD_ROWS("ENV", "Dec", 50.f, -50.f, "Rel", 50.f, -25.f)}},
    {"EnvDyn", "Envelope Velocity & Sustain", {XY_WIZARD_ROWS("ENV", "Vel", 50.f, -50.f, "Sus", 50.f, -50.f)}},
};
#undef XY_WIZARD_ROWS

// Prefix ML, metaparameter 3 and slot 2 give ML32. The name is unambiguous only while both numbers
// are single digits; the callers keep them within 1..8.
std::string slotName(const char* prefix, int32_t meta, int32_t slot)
{
    return prefix + std::to_string(meta) + std::to_string(slot);
}

// As the editor sets a value for the user: to host and engine, then back to every control.
void setBoth(HB_View_Interface* bridge, int32_t index, const void* value)
{
    bridge->view_setParameter(index, value);
    bridge->extern_setParameter(index, value, false);
}

void setFloat(HB_View_Interface* bridge, const HB_parameter* p, float v)
{
    setBoth(bridge, p->paramNumber, &v);
}

// v plus a share of the target's range, kept inside the range, as an offset from v.
float offsetWithin(const HB_parameter* target, float v, float percent)
{
    const float tmin = target->minValue, tmax = target->maxValue;
    // In a range 0..100 with v = 80, 50 percent aims at 130, is held at 100 and returns 20; -100
    // percent is held at 0 and returns -80.
    return std::max(tmin, std::min(tmax, v + (tmax - tmin) * percent * 0.01f)) - v;
}

} // namespace

bool HB_View_XY::isWizardProduct()
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    if (!bridge) return false;
    HB_ProcessDescription description{};
    std::memset(static_cast<void*>(&description), 0, sizeof description);
    bridge->getProcessDescription(description);
    // strcmp needs a terminator even when the name fills its whole field.
    description.name[sizeof description.name - 1] = 0;
    return std::strcmp(description.name, kWizardProduct) == 0;
}

void HB_View_XY::addXYWizardMenu(HB_Menu::Menu* menu)
{
    if (!menu || !isWizardProduct()) return;
    menu->addSeparator();
    for (int32_t kind = 0; kind < kNumWizards; ++kind)
        menu->addAction(kWizards[kind].label, true, [this, kind] { runXYWizard(kind); });
}

void HB_View_XY::runXYWizard(int32_t kind)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    // The method is public, so it tests the kind and the product itself instead of relying on the
    // menu.
    if (!bridge || kind < 0 || kind >= kNumWizards || !isWizardProduct())
    {
        std::puts("NO WIZARD SELECTED");
        return;
    }
    const Wizard& wizard = kWizards[kind];
    const int32_t n = mPadIndex;
    int32_t x = 0, y = 0;
    for (const WizardRow& row : wizard.rows)
    {
        if (std::strcmp(row.module, "-") == 0) break;
        // Skipped rows use up no slot: if only module 2 is inactive, module 3 takes slot 2 on both
        // axes.
        if (!bridge->isModuleActive(bridge->findModule(row.module)))
        {
            std::printf("XY Wizard: Module inactive: %s\n", row.module);
            continue;
        }
        const HB_parameter* target = bridge->findParameter(row.module, row.parameter);
        if (!target)
        {
            std::printf("XY Wizard can't find parameter %s:%s\n", row.module, row.parameter);
            continue;
        }
        // Passes for pads 1 to 4, giving metaparameters 1 to 8. The initial mPadIndex of -1 yields
        // -4 for X and stops here, before any parameter has been written.
        if (row.axis + 2 * n - 2 < 0 || row.axis + 2 * n - 2 > 7)
        {
            std::puts("XY Wizard: Meta out of range...");
            return;
        }
        const int32_t meta = row.axis + 2 * n - 1;
        const int32_t slot = row.axis == 0 ? ++x : ++y;
        const HB_parameter* low = bridge->findParameter("VAzad", slotName("ML", meta, slot).c_str());
        const HB_parameter* high = bridge->findParameter("VAzad", slotName("MR", meta, slot).c_str());
        const HB_parameter* targetSlot = bridge->findParameter("VAzad", slotName("MT", meta, slot).c_str());
        // All three are looked up before the slot's first write, so a missing one cannot leave
        // that slot half set. Rows done earlier keep their values.
        if (!low || !high || !targetSlot)
        {
            std::puts("XY Wizard: Can't find meta parameters...");
            return;
        }
        std::printf("XY Setup: %s - %s - %s -> %s\n", targetSlot->longName, low->longName, high->longName,
                    target->longName);
        std::printf("setting %s to %f -> %s\n", targetSlot->shortName, static_cast<double>(target->paramNumber),
                    target->longName);
        // The target is written as its parameter number in a float, which holds whole numbers
        // exactly up to 2^24.
        setFloat(bridge, targetSlot, static_cast<float>(target->paramNumber));
        const auto* current = static_cast<const float*>(bridge->getParameterValue(target->paramNumber));
        // The range ends are offsets from the value the target has now, so a later run can give
        // other ends for the same preset.
        const float v = current ? *current : target->defaultValue;
        setFloat(bridge, low, offsetWithin(target, v, row.lowPercent));
        setFloat(bridge, high, offsetWithin(target, v, row.highPercent));
    }
    // Label, title and clearing need at least one target on both axes; slots written above stay
    // set either way.
    if (x == 0 || y == 0) return;
    // Pad 2 puts the label in XY2L and the title in XY2T; a parameter not found is skipped.
    for (const auto& [suffix, text] : {std::pair{"L", wizard.label}, std::pair{"T", wizard.title}})
        if (const HB_parameter* p = bridge->findParameter("QMas", ("XY" + std::to_string(n) + suffix).c_str()))
            setBoth(bridge, p->paramNumber, text);
    // Removes targets left in the higher slots by an earlier setup. With four slots filled, 5 to 8
    // receive -1; only the MT parameters change, while ML and MR keep their values.
    for (int32_t s = x + 1; s <= 8; ++s)
    {
        const HB_parameter* p = bridge->findParameter("VAzad", slotName("MT", 2 * n - 1, s).c_str());
        if (!p) return (void)std::puts("XY Wizard: Can't find X meta parameters for clearing...");
        setFloat(bridge, p, -1.f);
    }
    // The same for the Y axis, whose metaparameter is 2n; reached only when every X slot was
    // found.
    for (int32_t s = y + 1; y <= 7 && s <= 8; ++s)
    {
        const HB_parameter* p = bridge->findParameter("VAzad", slotName("MT", 2 * n, s).c_str());
        if (!p) return (void)std::puts("XY Wizard: Can't find Y meta parameters for clearing...");
        setFloat(bridge, p, -1.f);
    }
}
