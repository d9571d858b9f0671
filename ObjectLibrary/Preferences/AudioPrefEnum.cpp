/*
 * Builds the value tables behind the audio preferences. Each makeValues lists the texts and
 * numbers of one setting, directly or through a shared helper; AudioPrefSetting::getValues calls
 * it once and keeps the deque for the life of the process. Texts are matched exactly against the
 * preference file, so rewording one makes stored files miss it, while engine code tests the
 * numbers. prepareAudioPrefSettings builds the tables ahead of use.
 */
#include "Preferences/AudioPrefEnum.h"

#include "Core/Text/HB_MidiControllerNames.h"

#include <initializer_list>
#include <utility>

namespace
{

using ValueRow = std::pair<const char*, int32_t>;

// Row order becomes registration order, and at least one row is needed, since find starts its
// look-up at the front value. Look-up goes by text, so numbers need not follow the rows.
template <class Setting> std::deque<Setting> valuesOf(std::initializer_list<ValueRow> rows)
{
    std::deque<Setting> values;
    for (const ValueRow& row : rows)
        values.emplace_back(row.first, row.second);
    return values;
}

// Each setting gets its own objects even where text and number agree, because values are compared
// by address: YES of one setting is not YES of another.
template <class Setting> std::deque<Setting> yesNo()
{
    return valuesOf<Setting>({{"NO", 0}, {"YES", 1}});
}

template <class Setting> std::deque<Setting> autoActions()
{
    return valuesOf<Setting>({{"never", 0}, {"on load", 1}, {"if empty", 2}});
}

// "None" = 0, then every controller with its name and number.
template <class Setting> std::deque<Setting> controllers()
{
    std::deque<Setting> values;
    values.emplace_back("None", 0);
    // The pairs hold the number first and the name second, the reverse of the constructor's order.
    for (const HB_MidiControllerName& c : getMidiControllerNames())
        values.emplace_back(c.second, c.first);
    return values;
}

// The first getValues call builds the table; prepareValues then runs on each object, since a
// look-up can start from any value of the setting, not just the first.
template <class Setting> void prepare()
{
    for (const Setting& value : Setting::getValues())
        value.prepareValues();
}

} // namespace

std::deque<MidiControlSmoothing> MidiControlSmoothing::makeValues()
{
    return valuesOf<MidiControlSmoothing>({{"OFF", 0}, {"LIGHT", 1}, {"SMOOTH", 2}});
}

std::deque<MidiControlReset> MidiControlReset::makeValues()
{
    return valuesOf<MidiControlReset>({{"NO", 0}, {"YES", 0}});
}

// Numbers are row indices, not decibels: "-6 dB" carries 0 and "6 dB" carries 2.
std::deque<OutputClipperThreshold> OutputClipperThreshold::makeValues()
{
    return valuesOf<OutputClipperThreshold>({{"-6 dB", 0}, {"0 dB", 1}, {"6 dB", 2}, {"12 dB", 3}});
}

std::deque<OutputClipperAlgorithm> OutputClipperAlgorithm::makeValues()
{
    return valuesOf<OutputClipperAlgorithm>({{"Bypass", 0}, {"Hard", 1}, {"Medium", 2}, {"Soft", 3}});
}

std::deque<ControlADefaultCC> ControlADefaultCC::makeValues()
{
    return controllers<ControlADefaultCC>();
}

std::deque<ControlBDefaultCC> ControlBDefaultCC::makeValues()
{
    return controllers<ControlBDefaultCC>();
}

std::deque<ControlCDefaultCC> ControlCDefaultCC::makeValues()
{
    return controllers<ControlCDefaultCC>();
}

std::deque<ControlDDefaultCC> ControlDDefaultCC::makeValues()
{
    return controllers<ControlDDefaultCC>();
}

std::deque<MPE_TimbreCC> MPE_TimbreCC::makeValues()
{
    return controllers<MPE_TimbreCC>();
}

std::deque<MPE_TimbrePolarity> MPE_TimbrePolarity::makeValues()
{
    return valuesOf<MPE_TimbrePolarity>({{"Unipolar", 0}, {"Bipolar", 1}});
}

std::deque<CtrlMidiBehaviour> CtrlMidiBehaviour::makeValues()
{
    return valuesOf<CtrlMidiBehaviour>({{"additive", 0}, {"replace", 1}});
}

// Here the number is the range itself, not the row: the fifth row, "+/-12", carries 12, so a range
// can be inserted without renumbering the others.
std::deque<MPE_PitchBendRange> MPE_PitchBendRange::makeValues()
{
    return valuesOf<MPE_PitchBendRange>({{"+/-1", 1},
                                         {"+/-2", 2},
                                         {"+/-3", 3},
                                         {"+/-6", 6},
                                         {"+/-12", 12},
                                         {"+/-18", 18},
                                         {"+/-24", 24},
                                         {"+/-30", 30},
                                         {"+/-36", 36},
                                         {"+/-42", 42},
                                         {"+/-48", 48},
                                         {"+/-96", 96}});
}

// Of the settings built from yesNo, this one alone has an engine override (id 1); the others have
// -1.
std::deque<BaseLatency> BaseLatency::makeValues()
{
    return yesNo<BaseLatency>();
}

std::deque<ShowAlternativeParameterValueStrings> ShowAlternativeParameterValueStrings::makeValues()
{
    return valuesOf<ShowAlternativeParameterValueStrings>(
        {{"off", 0}, {"display both", 1}, {"converted only", 2}});
}

std::deque<ShowRawParameterValues> ShowRawParameterValues::makeValues()
{
    return valuesOf<ShowRawParameterValues>({{"scaled only", 0}, {"scaled & raw", 1}, {"raw only", 2}});
}

std::deque<PrefixParameterWithModuleName> PrefixParameterWithModuleName::makeValues()
{
    return yesNo<PrefixParameterWithModuleName>();
}

std::deque<ShortModuleName> ShortModuleName::makeValues()
{
    return yesNo<ShortModuleName>();
}

// Three-way: a plain non-zero test of the number would lump "on load" and "if empty" together.
std::deque<XY_AutoSetup> XY_AutoSetup::makeValues()
{
    return autoActions<XY_AutoSetup>();
}

std::deque<NKS_AutoMap> NKS_AutoMap::makeValues()
{
    return yesNo<NKS_AutoMap>();
}

std::deque<NKS_ColourFit> NKS_ColourFit::makeValues()
{
    return yesNo<NKS_ColourFit>();
}

std::deque<AutoTag_Features> AutoTag_Features::makeValues()
{
    return autoActions<AutoTag_Features>();
}

std::deque<RT_LatencyCompensation> RT_LatencyCompensation::makeValues()
{
    return yesNo<RT_LatencyCompensation>();
}

std::deque<Sequencer_AutoRootNote> Sequencer_AutoRootNote::makeValues()
{
    return yesNo<Sequencer_AutoRootNote>();
}

std::deque<HQ_On_By_Default> HQ_On_By_Default::makeValues()
{
    return yesNo<HQ_On_By_Default>();
}

std::deque<Sleepy_On_By_Default> Sleepy_On_By_Default::makeValues()
{
    return yesNo<Sleepy_On_By_Default>();
}

// The number is the thread count as written, so the first row carries 2, not 0.
std::deque<Multicore_NumberOfThreads> Multicore_NumberOfThreads::makeValues()
{
    return valuesOf<Multicore_NumberOfThreads>(
        {{"2", 2}, {"3", 3}, {"4", 4}, {"5", 5}, {"6", 6}, {"7", 7}, {"8", 8}});
}

// A setting added to the header needs its line here too. Without it the table is built by
// whichever thread asks first, which allocates and can make other threads wait for the static's
// initialisation.
void prepareAudioPrefSettings()
{
    prepare<MidiControlSmoothing>();
    prepare<MidiControlReset>();
    prepare<OutputClipperThreshold>();
    prepare<OutputClipperAlgorithm>();
    prepare<ControlADefaultCC>();
    prepare<ControlBDefaultCC>();
    prepare<ControlCDefaultCC>();
    prepare<ControlDDefaultCC>();
    prepare<MPE_TimbreCC>();
    prepare<MPE_TimbrePolarity>();
    prepare<CtrlMidiBehaviour>();
    prepare<MPE_PitchBendRange>();
    prepare<BaseLatency>();
    prepare<ShowAlternativeParameterValueStrings>();
    prepare<ShowRawParameterValues>();
    prepare<PrefixParameterWithModuleName>();
    prepare<ShortModuleName>();
    prepare<XY_AutoSetup>();
    prepare<NKS_AutoMap>();
    prepare<NKS_ColourFit>();
    prepare<AutoTag_Features>();
    prepare<RT_LatencyCompensation>();
    prepare<Sequencer_AutoRootNote>();
    prepare<HQ_On_By_Default>();
    prepare<Sleepy_On_By_Default>();
    prepare<Multicore_NumberOfThreads>();
}
