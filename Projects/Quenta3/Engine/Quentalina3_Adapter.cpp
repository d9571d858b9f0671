/*
 * Hands the base adapter a static table of key renames, with its length computed from the array so
 * that added pairs are counted.
 */
#include "Engine/Quentalina3_Adapter.h"

namespace
{
constexpr HB_AdapterAlias kQuentalina3ModuleKeys[] = {
    {"OSC1", "Osc1"},
    {"OSC", "Osc"},
};
} // namespace

Quentalina3_Adapter::Quentalina3_Adapter(HB_AudioMan* engine)
    : HB_PresetAdapter(engine, kOriginID, kOriginName)
{
    moduleRenames = kQuentalina3ModuleKeys;
    moduleRenameCount =
        static_cast<int32_t>(sizeof(kQuentalina3ModuleKeys) / sizeof(kQuentalina3ModuleKeys[0]));
}
