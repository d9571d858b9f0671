#pragma once
/* The records the engine manager builds while it is set up and engaged and reads afterwards: the
   module tree and parameter manager, the shared block with globalData and the module data, the
   module descriptions and their key index, the host and plug-in names, the named objects, the
   overrides, the instance record with its parameter table, and the InterCom queue and CPU
   reporter. HB_AudioMan holds them as its private member mRecords, so every use says which group a
   field belongs to (mRecords.paraMan); its helpers reach them through the engine. */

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

struct HB_AudioManRecords
{
    HB_AudioManRecords() = default;
    HB_AudioManRecords(const HB_AudioManRecords&) = delete;
    HB_AudioManRecords& operator=(const HB_AudioManRecords&) = delete;

    // build thread: set at construction and engage, read-only afterwards
    HB_MainLoopCircuit* mainLoop = nullptr;              // owns the module tree
    HB_ParaMan* paraMan = nullptr;                       // a module of the tree
    void* parameterInterface = nullptr;                  // the same object as paraMan after engage
    globalData* globals = nullptr;                       // 16-byte aligned inside globalsBlock
    void* globalsBlock = nullptr;                        // tracked: globalData, shared areas, module data
    int32_t globalsSize = 0;                             // bytes
    uint8_t* moduleData = nullptr;                       // in the block: module data, then voice data
    int32_t moduleDataSize = 0;                          // bytes of module data
    std::unique_ptr<HB_ParaManServices> paraManServices; // the manager's view of the engine
    float* ioScratch = nullptr;                          // the render's carry-over floats, in the block
    HB_ModuleInfo* moduleInfos = nullptr;                // tracked, moduleInfoCount records
    HB_AudioObject** moduleTable = nullptr;              // tracked, one entry per module ID
    int32_t moduleInfoCount = 0;
    // (name, first record holding it as key or alias); stands for moduleKeyIndexCount records
    std::vector<std::pair<std::string, int32_t>> moduleKeyIndex;
    int32_t moduleKeyIndexCount = -1;
    HB_ObjectHost* ownHost = nullptr;  // made when none was given
    HB_StopWatch* stopWatch = nullptr; // "watch: watch"
    void* standAloneHost = nullptr;    // not owned
    int32_t coreDimensions[2] = {0, 0};
    int32_t modSignalCount = 0;
    int32_t modSourceCount = 0;
    int32_t groupedCount = 0;
    int32_t pluginID = -1;
    HB_InstanceRec* instanceRec = nullptr; // claimed by setPluginDefinition
    char hostName[HB_AudioManConstants::kNameCapacity] = "unknown";
    char pluginAPI[HB_AudioManConstants::kNameCapacity] = "unknown";
    bool exposeModSources = true;
    HB_VersionInfo version;
    std::vector<std::pair<int32_t, int32_t>> stateChannelParams;
    HB_Object* namedObjects[HB_AudioManConstants::kNumNamedObjects] = {}; // owned
    const char* channelMaps[HB_AudioManConstants::kNumChannelMaps] = {};  // the wrappers keep the texts
    int32_t overrides[HB_AudioManConstants::kNumOverrides] = {};

    // main thread: set at engage, then read by any thread
    CustomParamTable* paramTable = nullptr; // the record's, not owned
    int32_t editorWidth = 0;
    int32_t editorHeight = 0;
    int32_t moduleGroupCount = 0;
    HB_InterComObject* interCom = nullptr;      // owned by the module tree
    HB_CPU_ReporterImpl* cpuReporter = nullptr; // owned by the module tree; none when it could not be made
};
