#pragma once
/* The engine's audio preference settings (section "AudioPrefs" of the preference file). Each
   setting is a class derived from AudioPrefEnum; its values are objects of that class, made once
   for the process and compared by address. A value carries its text (what files, editor messages
   and menus show) and its number (what engine code tests); its class knows the key it is stored
   under and the engine override it drives (-1 none).

   The five controller settings take their values from the MIDI controller names: "None" = 0,
   then controller k with its name and number k ("CC 9 " keeps its trailing blank).

   Values are made on first use of their class (prepareAudioPrefSettings makes all of them on
   the main thread); afterwards every look-up is lock-free and allocation-free. */

#include "Engine/Preferences/HB_IAudioPreferences.h"
#include "Preferences/SmartEnum.h"

#include <cstdint>
#include <deque>
#include <string>

class AudioPrefEnum : public SmartEnum, public HB_IAudioPreferenceValue
{
  public:
    AudioPrefEnum(std::string text, int32_t number) : SmartEnum(std::move(text)), mNumber(number) {}

    const std::string& getText() const override { return SmartEnum::getText(); }
    int32_t getNumber() const override { return mNumber; }
    // The value of the same setting named text exactly, or null.
    const AudioPrefEnum* fromString(const char* text) const
    {
        return static_cast<const AudioPrefEnum*>(SmartEnum::fromString(text));
    }

  private:
    int32_t mNumber;
};

// The key, override and value table of the setting class Setting.
template <class Setting> class AudioPrefSetting : public AudioPrefEnum
{
  public:
    AudioPrefSetting(std::string text, int32_t number) : AudioPrefEnum(std::move(text), number) {}

    const std::string& getKey() const override { return key(); }
    int32_t getOverrideId() const override { return Setting::kOverrideId; }

    static const std::string& key()
    {
        static const std::string text = Setting::kKey;
        return text;
    }
    // Every value in registration order, made on first use.
    static const std::deque<Setting>& getValues()
    {
        static const std::deque<Setting> values = Setting::makeValues();
        return values;
    }
    static const Setting* find(const char* text)
    {
        return static_cast<const Setting*>(getValues().front().fromString(text));
    }

  protected:
    void registerValues() const override
    {
        for (const Setting& value : getValues())
            addValue(&value);
    }
};

#define HB_AUDIO_PREF_SETTING(Name, Key, Override)                                                           \
    class Name : public AudioPrefSetting<Name>                                                               \
    {                                                                                                        \
      public:                                                                                                \
        using AudioPrefSetting<Name>::AudioPrefSetting;                                                      \
        static constexpr const char* kKey = Key;                                                             \
        static constexpr int32_t kOverrideId = Override;                                                     \
        static std::deque<Name> makeValues();                                                                \
    }

HB_AUDIO_PREF_SETTING(MidiControlSmoothing, "SmoothMidiCtrls", 4);
HB_AUDIO_PREF_SETTING(MidiControlReset, "ResetMidiCtrls", 10); // "NO" and "YES" both carry 0
HB_AUDIO_PREF_SETTING(OutputClipperThreshold, "Output Clipper Threshold", -1);
HB_AUDIO_PREF_SETTING(OutputClipperAlgorithm, "Output Clipper Algorithm", -1);
HB_AUDIO_PREF_SETTING(ControlADefaultCC, "Control A Default", -1);
HB_AUDIO_PREF_SETTING(ControlBDefaultCC, "Control B Default", -1);
HB_AUDIO_PREF_SETTING(ControlCDefaultCC, "Control C Default", -1);
HB_AUDIO_PREF_SETTING(ControlDDefaultCC, "Control D Default", -1);
HB_AUDIO_PREF_SETTING(MPE_TimbreCC, "MPE Timbre Default", -1);
HB_AUDIO_PREF_SETTING(MPE_TimbrePolarity, "MPE Timbre Polarity", -1);
HB_AUDIO_PREF_SETTING(CtrlMidiBehaviour, "Ctrl MIDI Behaviour", -1);
HB_AUDIO_PREF_SETTING(MPE_PitchBendRange, "MPE Pitch Bend Range", -1);
HB_AUDIO_PREF_SETTING(BaseLatency, "BaseLatencyBuffer16", 1);
HB_AUDIO_PREF_SETTING(ShowAlternativeParameterValueStrings, "Convert Units", -1);
HB_AUDIO_PREF_SETTING(ShowRawParameterValues, "Show Raw Parameter Values", -1);
HB_AUDIO_PREF_SETTING(PrefixParameterWithModuleName, "PrefixParamNamesWithModule", -1);
HB_AUDIO_PREF_SETTING(ShortModuleName, "ShortModuleName", -1);
HB_AUDIO_PREF_SETTING(XY_AutoSetup, "XY Auto Setup", -1);
HB_AUDIO_PREF_SETTING(NKS_AutoMap, "NKS Auto Map", -1);
HB_AUDIO_PREF_SETTING(NKS_ColourFit, "NKS Colour Fit", -1);
HB_AUDIO_PREF_SETTING(AutoTag_Features, "Auto Tag Features", -1);
HB_AUDIO_PREF_SETTING(RT_LatencyCompensation, "RT Latency Compensation", -1);
HB_AUDIO_PREF_SETTING(Sequencer_AutoRootNote, "SequencerAutoRoot", -1);
HB_AUDIO_PREF_SETTING(HQ_On_By_Default, "HQ Default", -1);
HB_AUDIO_PREF_SETTING(Sleepy_On_By_Default, "Sleepy Default", -1);
HB_AUDIO_PREF_SETTING(Multicore_NumberOfThreads, "Number Of Threads", -1);

#undef HB_AUDIO_PREF_SETTING

// Makes the values of every setting and fills their look-up lists (the controller settings from
// the MIDI controller names). Main thread, before any engine reads a preference; repeatable.
void prepareAudioPrefSettings();
