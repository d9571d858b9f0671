#pragma once
/* What the engine offers hosts beside its parameters: the modules' parameter lists and short
   names for host pages, NKS navigation and metadata, controller layouts for hosts' remote controls
   and controller pages, and the host-modulation hooks. HB_AudioMan derives from it and answers the
   page lists from its module records; the defaults here offer nothing (no groups, no filter, no
   pages, no assignments, no extras; maps and information come back unchanged; host modulation
   does nothing), and products override what they offer. */

#include "Platform/nks/NksMetadata.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class HB_ControllerLayoutPage;

class HB_HostPages
{
  public:
    virtual ~HB_HostPages() = default;

    // --- main thread: host pages ---
    using ModuleParameterLists = std::map<std::string, std::vector<std::string>>;
    using ShortParameterNames = std::map<std::pair<std::string, std::string>, std::string>;
    // Module long name -> the long names of its parameters a host page lists.
    virtual ModuleParameterLists getModuleParameterLists() = 0;
    virtual ShortParameterNames getShortParameterNames();
    // The parameter's name as an eight-character host page shows it.
    virtual std::string getParamStr8(const char* moduleLongName, const char* parameterName) = 0;
    // NKS navigation and metadata: groups (a name and the long names of the modules it holds),
    // per module the short names of the parameters a group takes (no entry: all), and a last look
    // at the descriptive information.
    using NKSGroups = std::vector<std::pair<std::string, std::vector<std::string>>>;
    using NKSParameterFilter = std::map<std::string, std::vector<std::string>>;
    virtual NKSGroups getNKSGroups();
    virtual NKSParameterFilter getNKSParameterFilter();
    virtual nks::metadata::ParameterInfoMap adjustNKSParameterInfo(nks::metadata::ParameterInfoMap info);

    // --- host layouts: controller number -> published parameter, and the extras ---
    using ControllerAssignments = std::map<int32_t, int32_t>;
    using ControllerExtras = std::vector<std::string>;
    virtual void getControllerLayoutPages(int32_t pageCount, int32_t parametersPerPage,
                                          std::vector<HB_ControllerLayoutPage>& pages);
    // The controller pages written into NKS presets.
    virtual void getNKSControllerPages(int32_t pageCount, int32_t parametersPerPage,
                                       std::vector<HB_ControllerLayoutPage>& pages);
    virtual ControllerAssignments getControllerAssignments();
    virtual ControllerExtras getControllerExtras();
    virtual ControllerAssignments adjustControllerMap(const ControllerAssignments& map);

    // --- audio thread: host modulation ---
    // Host modulation of one parameter for a note (channel, key, note id; -1 any) at timeStamp
    // samples into the host block; value in the parameter's units. setHostModulation hands the
    // call to applyHostModulation; setParameterValuePerNote takes the wrappers' per-note
    // parameter events.
    virtual void setHostModulation(int32_t parameterIndex, bool published, int16_t channel, int16_t key,
                                   int32_t timeStamp, float value, int32_t noteId);
    virtual void applyHostModulation(int32_t parameterIndex, bool published, int16_t channel, int16_t key,
                                     int32_t timeStamp, float value, int32_t noteId);
    virtual void setParameterValuePerNote(int32_t parameterIndex, bool published, int16_t channel,
                                          int16_t key, int32_t timeStamp, float value, int32_t noteId);
};
