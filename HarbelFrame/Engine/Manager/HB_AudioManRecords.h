#pragma once
/* The records the engine manager builds while it is set up and engaged and reads afterwards: the
   module tree and parameter manager, the shared block with globalData and the module data, the
   module descriptions and their key index, the host and plug-in names, the named objects, the
   overrides, the instance record with its parameter table, and the InterCom queue and CPU
   reporter. HB_AudioMan derives from it privately: its members and helpers use them by name,
   nobody else sees them. */

#include "Core/Log/HB_VersionInfo.h"
#include "Engine/Manager/HB_AudioManConstants.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CustomParamTable;
class HB_AudioObject;
class HB_CPU_ReporterImpl;
class HB_InterComObject;
class HB_MainLoopCircuit;
class HB_Object;
class HB_ObjectHost;
class HB_ParaMan;
class HB_ParaManServices;
class HB_StopWatch;
class globalData;
struct HB_InstanceRec;
struct HB_ModuleInfo;

class HB_AudioManRecords
{
  protected:
    HB_AudioManRecords() = default;
    HB_AudioManRecords(const HB_AudioManRecords&) = delete;
    HB_AudioManRecords& operator=(const HB_AudioManRecords&) = delete;

    // build thread: set at construction and engage, read-only afterwards
    HB_MainLoopCircuit* mMainLoop = nullptr;              // owns the module tree
    HB_ParaMan* mParaMan = nullptr;                       // a module of the tree
    void* mParameterInterface = nullptr;                  // the same object as mParaMan after engage
    globalData* mGlobals = nullptr;                       // 16-byte aligned inside mGlobalsBlock
    void* mGlobalsBlock = nullptr;                        // tracked: globalData, shared areas, module data
    int32_t mGlobalsSize = 0;                             // bytes
    uint8_t* mModuleData = nullptr;                       // in the block: module data, then voice data
    int32_t mModuleDataSize = 0;                          // bytes of module data
    std::unique_ptr<HB_ParaManServices> mParaManServices; // the manager's view of the engine
    float* mIoScratch = nullptr;                          // the render's carry-over floats, in the block
    HB_ModuleInfo* mModuleInfos = nullptr;                // tracked, mModuleInfoCount records
    HB_AudioObject** mModuleTable = nullptr;              // tracked, one entry per module ID
    int32_t mModuleInfoCount = 0;
    // (name, first record holding it as key or alias); stands for mModuleKeyIndexCount records
    std::vector<std::pair<std::string, int32_t>> mModuleKeyIndex;
    int32_t mModuleKeyIndexCount = -1;
    HB_ObjectHost* mOwnHost = nullptr;  // made when none was given
    HB_StopWatch* mStopWatch = nullptr; // "watch: watch"
    void* mStandAloneHost = nullptr;    // not owned
    int32_t mCoreDimensions[2] = {0, 0};
    int32_t mModSignalCount = 0;
    int32_t mModSourceCount = 0;
    int32_t mGroupedCount = 0;
    int32_t mPluginID = -1;
    HB_InstanceRec* mInstanceRec = nullptr; // claimed by setPluginDefinition
    char mHostName[HB_AudioManConstants::kNameCapacity] = "unknown";
    char mPluginAPI[HB_AudioManConstants::kNameCapacity] = "unknown";
    bool mExposeModSources = true;
    HB_VersionInfo mVersion;
    std::vector<std::pair<int32_t, int32_t>> mStateChannelParams;
    HB_Object* mNamedObjects[HB_AudioManConstants::kNumNamedObjects] = {}; // owned
    const char* mChannelMaps[HB_AudioManConstants::kNumChannelMaps] = {};  // the wrappers keep the texts
    int32_t mOverrides[HB_AudioManConstants::kNumOverrides] = {};

    // main thread: set at engage, then read by any thread
    CustomParamTable* mParamTable = nullptr; // the record's, not owned
    int32_t mEditorWidth = 0;
    int32_t mEditorHeight = 0;
    int32_t mModuleGroupCount = 0;
    HB_InterComObject* mInterCom = nullptr;      // owned by the module tree
    HB_CPU_ReporterImpl* mCpuReporter = nullptr; // owned by the module tree; none when it could not be made
};
