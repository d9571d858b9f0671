// An editor's built-in vocabulary: the standard colours every skin may name, the control types and
// value converters of the process-wide registry, and the system cursors.
#include "ViewMan/Core/HB_ViewMan.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Colour.h"
#include "Model/HB_ValueToString.h"
#include "Scripts/HB_ControlTypeTable.h"
#include "Scripts/HB_View_ControlsRegistrar.h"

#include <array>
#include <memory>

namespace
{

// One table row; the rows are compile-time constants, so name points to a literal that lives as
// long as the program.
struct NamedColour
{
    const char* name;
    // The last byte is the opacity: "trans red" 0xFF000080 is full red with alpha 0x80, 128 of
    // 255, so about half see-through, while "invisible" has alpha 0.
    uint32_t rgba; // 0xRRGGBBAA
};

// Never saved: every skin may use them without defining them.
constexpr std::array<NamedColour, 20> kStandardColours = {{
    {"black", 0x000000FF},       {"white", 0xFFFFFFFF},      {"grey", 0x7F7F7FFF},        {"red", 0xFF0000FF},
    {"green", 0x00FF00FF},       {"blue", 0x0000FFFF},       {"yellow", 0xFFFF00FF},      {"orange", 0xFF8800FF},
    {"trans white", 0xFFFFFF80}, {"trans black", 0x00000080}, {"trans red", 0xFF000080},  {"trans green", 0x00FF0080},
    {"trans blue", 0x0000FF80},  {"trans grey", 0x7F7F7F80},  {"invisible", 0x00000000}, {"grey20", 0x202020FF},
    {"grey40", 0x404040FF},      {"grey60", 0x606060FF},      {"greyA0", 0xA0A0A0FF},     {"greyC0", 0xC0C0C0FF},
}};

// Saved with the skin like the script's own colours.
constexpr std::array<NamedColour, 9> kFurtherColours = {{
    {"WireC1", 0xFF8800FF},
    {"WireC2", 0x8080FFFF},
    {"WireC3", 0xFF0000FF},
    {"WireC4", 0xFFFF00FF},
    {"WireC5", 0x60FF60FF},
    {"WireC6", 0xAFAFAFFF},
    {"CC unset", 0x00FF003F},
    {"CC set", 0x00FF005F},
    {"CC select", 0x00FF00FF},
}};

// Kinds in the order in which registerControls adds them to the skin, which is not numeric: the
// second cursor added is kind 4, and kind 1 comes seventh. The array takes its length from
// kNumSystemCursors; were that raised without a new entry here, the tail would be filled with
// zeros and kind 0 would be added again.
constexpr std::array<int, HB_Cursor::kNumSystemCursors> kSystemCursorOrder = {0, 4, 5, 6, 7, 8, 1, 2, 3, 9, 10, 11};

// Builds a fresh set of converters, each owned by its slot until the caller releases it. The 14
// must match the number of entries: a shorter list would leave null slots, which registerControls
// would pass on to the registry.
std::array<std::unique_ptr<HB_ValueToString::Converter>, 14> makeConverters()
{
    using namespace HB_ValueToString;
    return {std::make_unique<Converter>(),
            std::make_unique<RatioConverter>(),
            std::make_unique<HertzConverter>(),
            std::make_unique<MillisecondsConverter>(),
            std::make_unique<PercentConverter>(),
            std::make_unique<MixConverter>(),
            std::make_unique<MixFloatConverter>(),
            std::make_unique<BalanceConverter>(),
            std::make_unique<DecibelConverter>(),
            std::make_unique<IpsConverter>(),
            std::make_unique<BooleanConverter>("onoff", "Off", "On"),
            std::make_unique<EmptyConverter>(),
            std::make_unique<BooleanConverter>("onetwo", "1", "2"),
            std::make_unique<BooleanConverter>("bipolarUnipolar", "Bipolar", "Unipolar")};
}

} // namespace

// Fills the skin and the registry in turn: colours, control types, converters, cursors. Without a
// registry the colours and cursors are still added.
void HB_ViewMan::registerControls()
{
    for (const NamedColour& colour : kStandardColours)
        addColour(new HB_Colour(this, colour.name, colour.rgba));
    // The result is used without a null check, so getColour(nullptr) has to yield a colour by now;
    // hence this comes after the standard colours.
    getColour(nullptr)->setSelectionFlags(true, true, true);
    for (const NamedColour& colour : kFurtherColours)
        addColour(new HB_Colour(this, colour.name, colour.rgba));

    for (const HB_ControlTypeRow& row : getControlTypeTable())
    {
        // A row without a factory could not create its control, so it is logged and left out while
        // the rows after it still register.
        if (row.factory == nullptr)
        {
            HB_STD::debugPrint("control type %s skipped: %s is not built yet", row.name, row.className);
            continue;
        }
        // Value-initialised, so that a field not assigned below holds no leftover stack data.
        HB_ControlTypeInfo info{};
        HB_STD::copyString32(info.name, row.name);
        info.defaultWidth = row.defaultWidth;
        info.defaultHeight = row.defaultHeight;
        info.flags = row.flags;
        info.factory = row.factory;
        if (mRegistry) mRegistry->registerControlType(info, row.instanceSize, row.menuCategory);
    }
    // The array returned by makeConverters lives until the loop ends. release() runs only when
    // there is a registry to take the pointer; otherwise the array still owns the converters and
    // deletes them.
    for (auto& converter : makeConverters())
        if (mRegistry) mRegistry->registerValueToString(converter.release());
    for (int kind : kSystemCursorOrder)
        getSkin().addCursor(HB_Cursor::createSystemCursor(kind));
}
