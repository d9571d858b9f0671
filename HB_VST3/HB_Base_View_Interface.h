#pragma once
/* HB_Base_View_Interface: the view interface of an editor that runs beside its engine in one
   process. When the view manager starts it copies the engine's module and parameter descriptions
   (so the editor reads them without touching the engine's tables), picks the modulation-source
   selector with the widest range as the modulator list's base, reads and writes values directly on
   the engine, keeps the editor's "Presets" list in step with the engine's "PFile" text and builds
   the program file image ("fxp") of the current state. The format's view (HB_VST3_ViewInterface)
   supplies the engine.

   Main thread only: the tables are rebuilt by Initialize on every opening of the editor, and the
   module preset lists are set and read there too. */

#include "Core/Interface/HB_View_Interface.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ModulePresetList;
struct HB_ProcessDescription;

class HB_Base_View_Interface : public HB_View_Interface
{
  public:
    static constexpr uint32_t kFlagRefreshAll = 0x2000; // a change redraws every parameter display
    static constexpr size_t kProgramHeaderSize = 60;
    static constexpr size_t kProgramNameSize = 28;

    HB_Base_View_Interface();
    ~HB_Base_View_Interface() override;

    const HB_parameter* getParamInfo(int32_t index, bool byAutomatableIndex) override;
    int32_t getNumParameters() override { return static_cast<int32_t>(parameterTable.size()); }
    int32_t getNumModules() override { return static_cast<int32_t>(mModules.size()); }
    HB_ModuleInfo* getModuleInfo(int32_t index) override;
    void Initialize(HB_ViewMan* viewMan) override;
    void view_setParameter(int32_t index, const void* value) override;
    const void* getParameterValue(int32_t index) override;
    using HB_View_Interface::getParameterValue;
    float getParameterValueBits(int32_t index) override;
    void nativePresetChanged(const char* name) override;
    void presentPresetChanged() override;
    // Texts only the engine makes: option names and a module's own display of a value.
    HB_ValueToString::ValueString getCustomValueString(int32_t index, float value, int32_t alternative) override;
    HB_ValueToString::ValueString getConvertedValue(int32_t index, float value, int32_t unit,
                                                    int32_t alternative) override;
    int32_t getModulePresetListKind(const char* name) override;

    // The engine's process description; false without an engine.
    bool getProcessDescription(HB_ProcessDescription* out);
    // The current state as a program file (opaque chunk form); empty without a state.
    std::vector<uint8_t> getNativePresetData(const char* path);
    void externSetPresetName(const char* name);

    // The editor's preset lists by name ("Presets" is the patch list). Shared: a list handed out
    // stays alive for its caller even when the editor releases its lists meanwhile.
    void setModulePresetList(const std::string& name, std::shared_ptr<ModulePresetList> list);
    std::shared_ptr<ModulePresetList> getSharedModulePresetList(const char* name) const;
    // The same list for the view manager, which knows the lists through the base bridge; the lists
    // the editor makes itself (the patch list "Presets", module and tuning lists) live in the base.
    ModulePresetList* getModulePresetList(const std::string& name) override
    {
        if (ModulePresetList* list = getSharedModulePresetList(name.c_str()).get()) return list;
        return HB_View_Interface::getModulePresetList(name);
    }
    void releaseModulePresetLists() { presetLists.clear(); }

    // The selector the modulator list was built from, -1 when none; for the editor and tests.
    int32_t getModulatorBaseIndex() const { return modulatorBase; }

  protected:
    // The "PFile" text of the engine, cut at its buffer's size; "..." reads as "initialize".
    std::string presetFileText();
    float engineValue(const HB_parameter& info);

    bool ignorePresetNotification = false; // one-shot: set by an editor-chosen state

  private:
    void copyTables(HB_AudioMan& engine);

    std::vector<HB_parameter> parameterTable; // by internal index, copied by Initialize
    float scratchValue = 0.f;                 // what getParameterValue points at
    int32_t modulatorBase = -1;
    std::map<std::string, std::shared_ptr<ModulePresetList>> presetLists;
};
