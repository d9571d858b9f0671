#pragma once
/* HB_CLAP_View_Interface: the editor's bridge to a CLAP plug-in. Values the user sets reach the
   engine at once for reading back, and the host through the plug-in's GUI ring: a drag's steps
   within one editor tick are folded into one value record, and its gesture end follows the value
   at the tick, so a host never sees an end before the last value. Parameters with the immediate
   bit push every step. Until the engine has taken a dragged value over, reads answer the value
   the user set, so a knob does not jump back while the host has not flushed yet. Any edit of the
   saved patch marks the host's state dirty at the tick: of an unpublished value the host sees
   nothing else.

   Main thread only; the plug-in drains the ring on the audio thread or in its parameter flush. */

#include "Core/Interface/HB_PresetFileName.h"
#include "Core/Interface/HB_View_Interface.h"
#include "HB_CLAP_Plugin.h"

#include <array>
#include <map>
#include <string>
#include <unordered_map>

class HB_CLAP_View_Interface : public HB_View_Interface
{
  public:
    static constexpr int kFlushAttempts = 100;
    static constexpr int kValueRingSize = 1000;
    static constexpr uint32_t kExtraImmediate = 0x100;     // every step goes to the host at once
    static constexpr uint32_t kExtraNoEditMemory = 0x8000; // reads follow the engine during a drag
    static constexpr uint32_t kFlagEngineAtOnce = 0x2000;

    explicit HB_CLAP_View_Interface(HB_CLAP_Plugin* plugin);
    ~HB_CLAP_View_Interface() override;

    HB_AudioMan* getAudioMan() override;
    // Takes the engine's module records first, so parameters are found by module name.
    void Initialize(HB_ViewMan* viewMan) override;
    const void* getParameterValue(int32_t index) override;
    float getParameterValueBits(int32_t index) override;
    void view_setParameter(int32_t index, const void* value) override;
    void setParameterGesture(int32_t index, bool begin) override;
    // While the editor answers values the engine has not taken yet, the engine's count says nothing.
    uint64_t getRoutingStamp() override
    {
        return mValuesFromGui.empty() ? HB_View_Interface::getRoutingStamp() : uncountedRoutingStamp();
    }
    // The editor's tick: values, then gesture ends, then forgets dragged values the engine took.
    void onEditorTimer() override;
    void presentPresetChanged() override;
    // Texts only the engine makes: option names and a module's own display of a value.
    HB_ValueToString::ValueString getCustomValueString(int32_t index, float value, int32_t alternative) override;
    HB_ValueToString::ValueString getConvertedValue(int32_t index, float value, int32_t unit,
                                                    int32_t alternative) override;

    // Sends what still waits, so a host is never left inside a gesture when the editor goes: the
    // view manager ends the edits still open, then tells this.
    void onViewManClosing() override
    {
        flushPending();
        tellHostOfPatchEdits();
    }
    void resize(float width, float height) override;
    void flushPending();

    using PresetName = HB_PresetFileName;
    static bool splitPresetFileName(const std::string& fileName, PresetName* out)
    {
        return HB_splitPresetFileName(fileName, out);
    }
    const PresetName& getPendingPresetName() const { return mPendingPreset; }

  private:
    void deliver(const HB_CLAP_GuiEvent& record);
    // An edit of the saved patch since the last tick, a value the host never sees included, makes
    // its project unsaved: once a tick, not once a drag step.
    void tellHostOfPatchEdits();
    float engineValue(int32_t index);

    HB_CLAP_Plugin* mPlugin; // borrowed: the plug-in owns this
    std::map<int32_t, HB_CLAP_GuiEvent> mPendingValues;
    std::map<int32_t, HB_CLAP_GuiEvent> mPendingGestureEnds;
    std::unordered_map<int32_t, float> mValuesBeforeEdit;
    std::unordered_map<int32_t, float> mValuesFromGui;
    std::array<float, kValueRingSize> mValueRing{};
    size_t mValueRingPosition = 0;
    PresetName mPendingPreset;
};
