/*
 * Keeps one record per plug-in ID in a static array, found by linear scan under one process-wide
 * mutex. claim and release move a row's instance count up and down, and the last release empties
 * the shared data. The ID stays in the row, so the next claim finds it again.
 */
#include "Engine/Instances/HB_InstanceRecs.h"

#include "Core/Log/HB_STD_Log.h"

namespace
{

// Constant-initialised, so every row is empty before any static initialiser runs; destroyed at
// process exit from the last row to the first.
constinit HB_InstanceRec sRows[HB_InstanceRecs::kNumRows]{};

// Recursive because claim and getInstanceCount call find, which locks again on the same thread; a
// plain mutex would deadlock there.
std::recursive_mutex& tableMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

int32_t findRowIndex(int32_t pluginID)
{
    if (pluginID == 0) return -1;
    for (int32_t i = 0; i < HB_InstanceRecs::kNumRows; ++i)
        if (sRows[i].pluginID == pluginID) return i;
    return -1;
}

} // namespace

HB_InstanceRec::~HB_InstanceRec()
{
    programs.reset();
    preferences.reset();
    bankFiles.clear();
}

HB_InstanceRecs::Lock HB_InstanceRecs::lock()
{
    return Lock(tableMutex());
}

HB_InstanceRec* HB_InstanceRecs::claim(int32_t pluginID)
{
    if (pluginID == 0) return nullptr;
    Lock held = lock();
    if (HB_InstanceRec* row = find(pluginID))
    {
        ++row->instanceCount;
        return row;
    }
    // release leaves pluginID set, so a used row never becomes free again, even at count 0.
    for (HB_InstanceRec& row : sRows)
    {
        if (row.pluginID != 0) continue;
        row.pluginID = pluginID;
        row.instanceCount = 1;
        return &row;
    }
    return nullptr;
}

void HB_InstanceRecs::release(int32_t pluginID)
{
    Lock held = lock();
    const int32_t index = findRowIndex(pluginID);
    if (index < 0) return;
    HB_InstanceRec& row = sRows[index];
    // Count 2 drops to 1 and returns below; 1 drops to 0 and continues to the cleanup.
    if (row.instanceCount > 0) --row.instanceCount;
    if (row.instanceCount > 0) return;
    HB_STD::debugPrint("HB_InstanceRecs[ i ].preferences == NULL: %d\n", row.preferences ? 0 : 1);
    row.programs.reset();
    row.bankFiles.clear();
    row.paramTable.reset();
}

HB_InstanceRec* HB_InstanceRecs::find(int32_t pluginID)
{
    Lock held = lock();
    const int32_t index = findRowIndex(pluginID);
    return index < 0 ? nullptr : &sRows[index];
}

int32_t HB_InstanceRecs::getInstanceCount(int32_t pluginID)
{
    Lock held = lock();
    const HB_InstanceRec* row = find(pluginID);
    return row ? row->instanceCount : 0;
}
