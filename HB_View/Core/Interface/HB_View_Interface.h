#pragma once
/* HB_View_Interface: one editor's bridge to the plug-in's parameters. The format layer subclasses
   it and hands it to the view manager, which calls Initialize from its constructor.

   The connection table records which control ports show which parameter: 66 slots per
   parameter, slots of parameter i at i * 66. Two value roads meet here: view_setParameter (a
   value the user set; the format subclass sends it to the host and the engine first, then calls
   this base) and extern_setParameter (a value from the host or the engine, or the echo of
   view_setParameter), which snaps the value and hands it to every connected port.

   The base reads parameter descriptions from the engine when getAudioMan answers one; a
   subclass without direct engine access overrides those operations. Main thread only: a format
   layer that hears of changes on other threads passes them to the main thread first. */

#include "Core/Control/HB_ListenedMessages.h"
#include "Core/Objects/HB_Object.h"
#include "Core/Params/HB_Types.h"
#include "Model/HB_IParameterProvider.h"
#include "Model/HB_ModuleInfo.h"
#include "ViewMan/Tick/HB_TimerWatches.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HB_AudioMan;
class HB_ViewControl;
class HB_ViewMan;
class ModulePresetList;
class PresetListEditor;
namespace HB_View_Modulation
{
class Interface;
}
struct HB_ProcessDescription;
struct HB_ControlPort;
struct HB_PortDescriptor;

class HB_View_Interface : public HB_IParameterProvider
{
  public:
    static constexpr int kSlotsPerParameter = 66;
    static constexpr int kUnconnectedWarningPeriod = 200;
    static constexpr uint32_t kModuleInUse = 0x100; // bit of a module record's group word

    struct ConnectedControl
    {
        HB_ViewControl* control;
        const HB_PortDescriptor* port;
    };

    HB_View_Interface();
    ~HB_View_Interface() override;
    HB_View_Interface(const HB_View_Interface&) = delete;
    HB_View_Interface& operator=(const HB_View_Interface&) = delete;

    // --- the parameter provider: from the engine, or overridden by the subclass ---
    const HB_parameter* getParamInfo(int32_t index, bool automatableNumbering) override;
    int32_t getNumParameters() override;
    int32_t getNumParametersOf(bool automatableOnly) override;
    int32_t getNumModules() override;
    HB_ModuleInfo* getModuleInfo(int32_t moduleId) override;
    HB_ModuleInfo* findModuleInfo(const char* name, int32_t length) override;
    bool hasBypassParameter() override { return false; }
    void setParameterValue(int32_t, bool, float) override {}
    HB_ValueToString::ValueString getValueString(int32_t index, int32_t alternative) override;
    HB_ValueToString::ValueString getValueStringForValue(int32_t index, HB_ParamValue value,
                                                         int32_t alternative) override;
    HB_ValueToString::ValueString getConvertedValueString(int32_t index, int32_t unit,
                                                          int32_t alternative) override;
    HB_ValueToString::ValueString getConvertedValueStringForValue(int32_t index, HB_ParamValue value,
                                                                  int32_t unit, int32_t alternative) override;

    // --- the bridge ---
    virtual void Initialize(HB_ViewMan* viewMan);
    // The view manager's last call, as it goes: until the next opening there is none.
    void viewManGone(const HB_ViewMan* viewMan)
    {
        if (mViewMan == viewMan) mViewMan = nullptr;
    }
    virtual HB_ViewMan* getViewMan() const { return mViewMan; }
    virtual HB_AudioMan* getAudioMan() { return nullptr; }
    virtual void resize(float /*width*/, float /*height*/) {}
    virtual void onViewManClosing() {}
    virtual bool isConnected() { return true; }
    virtual void getFirstParameter() { refreshModuleControls(-1, false); }
    virtual void refreshModuleControls(int32_t moduleId, bool withLinked);
    virtual void view_setParameter(int32_t index, const void* value);
    virtual void extern_setParameter(int32_t index, const void* value, bool automatableNumbering);
    virtual bool handleHostParameterClick(int32_t /*index*/, uint32_t /*modifiers*/) { return false; }
    // The current value of a parameter (a float, or a complex parameter's bytes); null in the base.
    virtual const void* getParameterValue(int32_t /*index*/) { return nullptr; }
    using HB_IParameterProvider::getParameterValue;
    virtual HB_ValueToString::ValueString getCustomValueString(int32_t index, float value,
                                                               int32_t alternative);
    virtual HB_ValueToString::ValueString getConvertedValue(int32_t index, float value, int32_t unit,
                                                            int32_t alternative);
    virtual void setParameterGesture(int32_t /*index*/, bool /*begin*/) {}
    virtual bool connect(HB_ControlPort* port, int32_t index, bool connecting);
    virtual bool findFreeConnection(int32_t index);
    virtual bool isSelectorParameter(const HB_parameter* info);
    virtual void setPatchFormat(int32_t format) { mPatchFormat = format; }
    virtual int32_t getPatchFormat() const { return mPatchFormat; }
    virtual bool allowsNksfxFormat() { return false; }
    virtual void onEditorTimer() {}
    // A format whose host side is not set up yet answers false: the editor's tick then waits.
    virtual bool isReady() { return true; }
    // Once the editor is built: the controls of automatable parameters; a format may refresh them.
    virtual void updateAutomatableControls() {}

    // --- look-ups ---
    const HB_parameter* findParameter(const char* moduleName, const char* parameterName);
    const HB_parameter* findParameterInModule(int32_t moduleId, const char* parameterName);
    // The index of the module's first parameter; -1 for a module without parameters.
    int32_t getFirstParameter(int32_t moduleId) const;
    // The parameter's current value as a float; 0 when there is none (or it is not numeric).
    virtual float getParameterValueBits(int32_t index);
    // The same, read from the engine once a pass of the timer chain: the editor's hundred assigners
    // scan the same selectors and matrix slots tick after tick. Outside a pass it reads afresh.
    float getParameterValueBitsOncePerPass(int32_t index);
    // Where the engine writes a value, for a sleeping timer to watch (HB_TimerWatches): the word a
    // road reads, or a short complex value's block in its module (a held-key mask); none where a
    // read goes elsewhere (no road, no engine here, a block the module builds for each read).
    HB_WatchedWord valueWord(int32_t index);
    void beginTimerPass();
    void endTimerPass() { mTimerPass = 0; }
    // A number that moves whenever the engine may have changed a whole-number value (a selector, a
    // matrix slot's source or target): the engine's count of routing changes. Where no engine
    // counts, every call answers a new number, so no reader takes a value for unchanged.
    virtual uint64_t getRoutingStamp();
    // A number that moves whenever the engine may have left the editor something besides values (a
    // queued message, a complex value to fetch again): the engine's count of those, uncounted as
    // above without an engine. A tick that reads the number it last found nothing at skips the reads.
    virtual uint64_t getEditorNewsStamp();
    // Whether a direct selector parameter picks this source (1 and up), read once a routing stamp.
    bool isSourceSelectedDirectly(int32_t source);
    // The modulation matrix's editor model, made on the first call.
    HB_View_Modulation::Interface* getModMatrixLayout();
    std::vector<ConnectedControl> getConnectedControls(int32_t index, bool automatableNumbering);
    // A text into a text parameter's buffer of its maximum size, cut and terminated there.
    void sendStringParameter(const HB_parameter* info, const char* text);
    void sendStringParameterById(int32_t index, const char* text);
    void sendStringParameterByName(const char* moduleName, const char* parameterName, const char* text);
    void handleSpecialParameter(int32_t index, const void* value);
    // The value as extern_setParameter hands it on: NaN to 0, clamped, rounded, snapped to allowed values.
    float convertExternValue(const HB_parameter* info, float value);

    // --- editor messages, meta parameters, locking and modulation sources ---
    static constexpr size_t kInterComFieldLength = 32; // subject and addressee, terminator excluded
    static constexpr HB_AOMessage kMessageInterComGroup = 8;
    static constexpr HB_AOMessage kMessageSourceInUse = kListenedSourceInUse.message;
    static constexpr HB_AOMessage kMessageUsageUpdated = kListenedUsageUpdated.message;
    using ModulatorName = std::array<char, 32>;
    using ModulatorList = std::vector<ModulatorName>; // ends with an empty entry

    virtual void sendInterComMessage(const char* addressee, const char* subject, const char* data);
    // Every GUI tick: reads and dispatches every record the engine queued.
    virtual void receiveInterComMessages();
    // The record being dispatched; null outside a dispatch.
    const char* getInterComSubject() const { return mInterComSubject; }
    const char* getInterComData() const { return mInterComData; }
    virtual int32_t getNumMetaParameters();
    virtual const char* getNextMetaParameterName();
    virtual int32_t getter() { return mNumMetaTargets; } // target slots per meta parameter
    virtual int32_t getModulationTarget(int32_t meta, int32_t slot);
    // Assigns target (a parameter index; -1 or 65535 none) to a slot; slot -1 picks one, and a
    // target that already has a slot is taken off it.
    virtual void getModulationTargetName(int32_t meta, int32_t target, int32_t slot);
    virtual void lockParameter(const HB_parameter* description, bool lock);
    virtual void createModulatorList(const HB_parameter* selector);
    ModulatorList buildModulatorList(const HB_parameter* selector);
    const ModulatorList* getModulatorList() const
    {
        return mModulatorNames.empty() ? nullptr : &mModulatorNames;
    }
    int32_t findModulatorIndex(const char* name, int32_t index = -1) const;
    HB_ModuleInfo* findModule(const char* key);
    void setModuleInUse(const char* key, bool flag);
    void setModuleInUseByName(const char* name, bool flag);
    bool isModuleInUse(const char* key);
    bool isModuleIdInUse(int32_t moduleId);
    // A module switched off (with the modules it owns) is inactive; so is an unknown one.
    bool isModuleActive(const HB_ModuleInfo* module) const;
    bool isModuleIndexActive(int32_t moduleId);
    virtual void updateModulationHighlight(bool all, int32_t parameterIndex);

    // --- modules, pages, presets and the device patch ---
    struct DevicePatchRow
    {
        char module[8];
        char parameter[8];
        char property[32];
    };
    HB_ModuleInfo* findModuleByName(const char* name); // the part before the first '/'
    int32_t getModuleNames(std::vector<int32_t>& counts, const std::vector<uint32_t>& types);
    virtual void setCurrentModule(const char* name, uint64_t handle);
    int32_t getCurrentModuleId() const { return mCurrentModuleId; }
    const std::string& getCurrentModuleName() const { return mCurrentModuleName; }
    uint64_t getCurrentModuleHandle() const { return mCurrentModuleHandle; }
    virtual void selectPage(int32_t page);
    // The kind of the module preset list of that name, -1 without one; the preset list model
    // answers once it exists (kind 2: one module's presets).
    virtual int32_t getModulePresetListKind(const char* name);
    // The preset list of that name ("Presets" is the patch list); null until the lists exist.
    virtual ModulePresetList* getModulePresetList(const std::string& name);
    // The editor is leaving its window.
    virtual void editorDetached() {}
    virtual std::string getTuningPresetName(const HB_parameter* description);
    virtual void presentPresetChanged();
    virtual void nativePresetChanged(const char* /*name*/) {}
    // The engine's whole state; the subclass answers for an engine it reaches otherwise.
    virtual std::vector<uint8_t> getStateInfo();
    virtual bool setStateInfo(const void* data, int32_t size, const char* moduleName, int32_t option);
    // The state with the module of a module preset list selected alone.
    std::vector<uint8_t> getStateInfo(const char* moduleName);
    void setDoNotSaveInstance(bool flag);
    std::string writeDevicePatch();
    const std::string& getPresetFileExtension() const { return mPresetFileExtension; }

    // --- preset lists, made by the preset manager (HB_View_InterfacePresetLists.cpp) ---
    // The editor side of the lists; set before the first list is made.
    void setPresetListEditor(PresetListEditor* editor) { mPresetListEditor = editor; }
    // The engine's description; left as given without an engine.
    virtual void getProcessDescription(HB_ProcessDescription& out);
    // Every call makes a new list and keeps it; null without a list editor. The view manager's
    // initialisation asks for "Presets" of module "main".
    virtual ModulePresetList* createModulePresetLists(const std::string& name, const std::string& moduleType, int32_t kind,
                                              size_t maxNameLength);
    // The list "Tuning", made on first use.
    ModulePresetList* getTuningPresetList(size_t maxNameLength);
    void releaseModulePresetLists(); // last first
    // Every list of that module key picks up what changed in the preset database meanwhile.
    virtual void syncModulePresetLists(const std::string& moduleKey);

    // --- module presets on the clipboard, by module name (HB_View_InterfaceModuleClipboard.cpp) ---
    // The named module's list does the work; false or nothing when the module or its list is missing.
    bool copyModulePresetToClipboard(const char* moduleName, size_t length, const std::string& presetName);
    bool canPasteModulePreset(const char* moduleName, size_t length);
    // The module preset type of a module preset of this product on the clipboard, read through the
    // patch list; nothing without one.
    std::optional<std::string> getClipboardModulePresetType();
    std::optional<std::string> pasteModulePreset(const char* moduleName, size_t length, int32_t undoMode,
                                                 int32_t refreshMode);

    int32_t getNumAutomatable() const { return mNumAutomatable; }
    int32_t getNumMetaParameters() const { return mNumMetaParameters; }
    int32_t getNumMetaTargets() const { return mNumMetaTargets; }
    const std::vector<int32_t>& getSelectorParameters() const { return mSelectorParameters; }
    bool isInitialised() const { return mInitialised; }
    // Whether an edit of the saved patch (notePatchEdit) came since the last call. A format asks
    // once the editor is built too: what the opening writes (its open count) is no edit.
    bool takePatchEdit()
    {
        const bool edited = mPatchEdited;
        mPatchEdited = false;
        return edited;
    }

  protected:
    // A routing stamp no engine count can reach, new at every call.
    uint64_t uncountedRoutingStamp() { return (uint64_t{1} << 63) | ++mUncountedStamps; }
    // Filled by the subclass before the base Initialize.
    std::vector<HB_ModuleInfo> mModules;
    int32_t mNumAutomatable = 0;
    // Filled by the subclass after the base Initialize: published ID -> parameter index.
    std::vector<int32_t> mAutomatableTable;
    bool mHasAutomatableTable = false;
    bool mInitialised = false;
    std::vector<DevicePatchRow> mDevicePatchTable; // the product's rows, if it writes device patches
    std::string mPresetFileExtension;

    // Fills the module records from the engine, each marked in use: for a subclass with engine
    // access, before the base Initialize.
    void copyEngineModules(HB_AudioMan& engine);
    // An editor value that changed what the host saves, one it never sees (a drawn curve, a
    // module's place) included: the format tells its host once a tick that its state changed.
    // Meters and values no state keeps (hidden, no-keyboard, but for the patch's meta texts) are no
    // such edit.
    void notePatchEdit(const HB_parameter& info);
    bool holdsMetaText(const HB_parameter& info);
    // Whether a complex value (a block or a text) differs from the engine's: controls write theirs
    // back unchanged as they sync, which is no edit.
    bool differsFromEngine(const HB_parameter& info, const void* value);

    // How a read reaches a parameter's value, by index: the engine's value word where the engine
    // keeps one, so a read walks no record, neither the interface's nor the engine's. The timers
    // read values every tick, and the pause between ticks leaves those records out of the caches.
    // Null where only the engine's read finds the value (a smoothed or a complex value). The
    // engine lays its values out once, so a word stays. A format with engine access lays the roads
    // once its records are in place (each opening); integral: read as the nearest whole number.
    void layValueRoads(HB_AudioMan& engine, bool integralRounded);
    // Before the engine goes: reads ask the engine again, and find none. (The editor, whose
    // sleeping timers watch engine words, goes first.)
    void forgetValueRoads() { mValueRoads.clear(); }
    // The value through its road, in scratch; null where the parameter has no road.
    const float* valueRoad(int32_t index, float* scratch) const;

  private:
    HB_WatchedWord complexValueBlock(int32_t index);
    // Each module's parameter names -> the lowest index answering to them (HB_View_Interface.cpp).
    struct ParameterNames;
    void indexParameterNames();
    // The lowest module id whose key or alias the name is, from the index; -1 when none.
    int32_t findIndexedModule(const char* moduleName) const;
    // The walk the index stands in for: from the module's first parameter on, the first that matches.
    const HB_parameter* scanModuleParameters(int32_t moduleId, const char* parameterName);
    HB_parameter* editableDescription(int32_t index);
    void setModuleRecordInUse(HB_ModuleInfo* module, bool flag);

    // The internal index, or -1 after logging why it could not be had.
    int32_t resolveIndex(int32_t index, bool automatableNumbering, const char* caller);
    HB_ControlPort** slotsOf(int32_t index);
    bool isBeingDeleted() const;
    void showUnconnected(int32_t index, const HB_parameter* info);

    // a parameter's value word: a whole number's storage, or a float word (one of them)
    struct ValueRoad
    {
        const int32_t* whole = nullptr;
        const float* word = nullptr;
        bool integral = false;
    };
    std::vector<ValueRoad> mValueRoads; // borrowed words: the engine's value state

    HB_ViewMan* mViewMan = nullptr;            // borrowed: the view manager owns nothing of this either
    std::vector<HB_ControlPort*> mConnections; // borrowed ports, kSlotsPerParameter per parameter
    std::vector<int32_t> mFirstParameterOfModule;
    std::unique_ptr<ParameterNames> mParameterNames; // made at the first look-up after Initialize
    // the timer chain's pass (0 outside one) and the values read during it, each with its pass
    uint32_t mTimerPass = 0, mLastTimerPass = 0;
    std::vector<uint32_t> mPassOfValue;
    std::vector<float> mValueOfPass;
    uint64_t mUncountedStamps = 0;
    uint64_t mSelectedSourcesStamp = 0; // the routing stamp mSelectedSources was read at; 0: never
    std::vector<bool> mSelectedSources; // by source index
    int32_t mPatchFormat = 1;
    int32_t mNumMetaParameters = 0;
    int32_t mNumMetaTargets = 0;
    int32_t mModUsage1Param = -1, mModUsage2Param = -1;
    int32_t mLedParam = -1, mPageParam = -1, mPagesOnParam = -1;
    int32_t mUnconnectedCountdown = kUnconnectedWarningPeriod;
    bool mPatchEdited = false;
    std::vector<int32_t> mSelectorParameters; // descending index order
    // GUI thread: the record being dispatched (borrowed from the dispatch's parse buffer)
    const char* mInterComSubject = nullptr;
    const char* mInterComData = nullptr;
    // GUI thread: "MSGqd" and "iMSGt" of "iCom", looked up once for tables of these counts; -1: none
    struct InterComPlaces
    {
        int32_t parameters = -1, modules = -1;
        int32_t queued = -1, transmit = -1;
    };
    InterComPlaces mInterCom;
    uint64_t mInterComNewsSeen = 0; // the news stamp at which the queue was last found empty; 0: never
    const InterComPlaces& interComPlaces();
    int32_t mMetaCursor = 0;
    int32_t mNumModulators = 0;
    ModulatorList mModulatorNames;
    uint32_t mPreviousUsage1 = 0x8fffffffu, mPreviousUsage2 = 0x8fffffffu;
    int32_t mCurrentModuleId = -1;
    std::string mCurrentModuleName;
    uint64_t mCurrentModuleHandle = 0;
    std::vector<std::unique_ptr<ModulePresetList>> mPresetLists;
    PresetListEditor* mPresetListEditor = nullptr; // borrowed: the editor outlives the lists
    std::unique_ptr<HB_View_Modulation::Interface> mModMatrix; // made on first use
};
