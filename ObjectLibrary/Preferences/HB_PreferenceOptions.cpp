/*
 * Holds the texts a preferences menu offers as one constant table of 32-byte rows, names slices of
 * it, and builds descriptors that tie a section and key to a default value and a list of options.
 * The slices are plain views into the table; the controller names are the exception, a vector
 * built on first use. makeDescriptors fetches that vector first and then fills its list through
 * describe, and the getters keep the results in function-local statics. Descriptors point at the
 * option rows and do not copy them, so the rows must live as long as the descriptors do.
 */
#include "Preferences/HB_PreferenceOptions.h"

#include "Core/Text/HB_MidiControllerNames.h"
#include "Preferences/HB_Preferences.h"

#include <cstring>

// Rows are stored by index in menus: never reorder.
const HB_Name32 kPreferenceOptionNames[kNumPreferenceOptionNames] = {
    // yes/no 0
    "NO", "YES",
    // scroll direction 2
    "standard", "inverted", "invert sliders only",
    // smoothing 5
    "OFF", "LIGHT", "SMOOTH",
    // wheel mode 8
    "auto detect", "vertical only", "vertical & horizontal",
    // wheel focus 11
    "adaptive (scroll & adjust)", "scroll only", "on controls & scrollbars",
    // control slot 14
    "None", "Control A", "Control B", "Control C", "Control D",
    // pitch bend range 19
    "+/-1", "+/-2", "+/-3", "+/-6", "+/-12", "+/-18", "+/-24", "+/-30", "+/-36", "+/-42", "+/-48", "+/-96",
    // natural scrolling 31
    "only on scrollbar", "also invert value changes",
    // clipper algorithm 33
    "Bypass", "Hard", "Medium", "Soft",
    // clipper threshold 37
    "-6 dB", "0 dB", "6 dB", "12 dB",
    // auto action 41
    "never", "on load", "if empty",
    // unit conversion 44
    "off", "display both", "converted only",
    // raw values 47
    "scaled only", "scaled & raw", "raw only",
    // thread count 50
    "2", "3", "4", "5", "6", "7", "8",
    // interface size 57
    "50%", "60%", "70%", "80%", "90%", "100%", "110%", "120%", "130%", "140%", "150%", "160%", "170%", "180%",
    "190%", "200%",
    // gamma 73
    "brighter", "bright", "neutral", "dark", "darker",
    // wheel timeout 78
    "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1.0", "1.2", "1.4", "1.6", "1.8", "2.0",
    // animations 93
    "None", "Fast", "Smooth",
    // arrangement order 96
    "Row then Column", "Column then Row", "Selection on Top",
    // arrangement 99
    "Fixed", "Selection on Top",
    // timbre polarity 101
    "Unipolar", "Bipolar",
    // MIDI behaviour 103
    "additive", "replace",
    // 105
    "text", ""};

namespace HB_PreferenceOptions
{
// A view is a first row and a row count, and both must agree with the table above: after kYesNo, a
// list starts where the one before it ends, as in 2 + 3 = 5 for kSmoothing. A row inserted in the
// middle would shift the later lists. Both members are constant expressions, so the views are
// ready before any dynamic initialiser runs.
const HB_PreferenceOptionList kYesNo{kPreferenceOptionNames + 0, 2};
const HB_PreferenceOptionList kScrollDirection{kPreferenceOptionNames + 2, 3};
const HB_PreferenceOptionList kSmoothing{kPreferenceOptionNames + 5, 3};
const HB_PreferenceOptionList kWheelMode{kPreferenceOptionNames + 8, 3};
const HB_PreferenceOptionList kWheelFocus{kPreferenceOptionNames + 11, 3};
const HB_PreferenceOptionList kControlSlot{kPreferenceOptionNames + 14, 5};
// The steps are uneven, so the range can't be computed from the index: index 10 is "+/-48" and
// index 11 is "+/-96".
const HB_PreferenceOptionList kPitchBendRange{kPreferenceOptionNames + 19, 12};
const HB_PreferenceOptionList kNaturalScrolling{kPreferenceOptionNames + 31, 2};
const HB_PreferenceOptionList kClipperAlgorithm{kPreferenceOptionNames + 33, 4};
const HB_PreferenceOptionList kClipperThreshold{kPreferenceOptionNames + 37, 4};
const HB_PreferenceOptionList kAutoAction{kPreferenceOptionNames + 41, 3};
const HB_PreferenceOptionList kUnitConversion{kPreferenceOptionNames + 44, 3};
const HB_PreferenceOptionList kRawValues{kPreferenceOptionNames + 47, 3};
// Index i stands for i + 2 threads: index 0 is "2" and index 6 is "8".
const HB_PreferenceOptionList kThreadCount{kPreferenceOptionNames + 50, 7};
// Index i stands for 50 + 10 * i percent, so "100%" is index 5.
const HB_PreferenceOptionList kInterfaceSize{kPreferenceOptionNames + 57, 16};
const HB_PreferenceOptionList kGamma{kPreferenceOptionNames + 73, 5};
// Steps of 0.1 up to "1.0" at index 9, then steps of 0.2: index 3 is "0.4" and index 14 is "2.0".
const HB_PreferenceOptionList kWheelTimeout{kPreferenceOptionNames + 78, 15};
const HB_PreferenceOptionList kAnimations{kPreferenceOptionNames + 93, 3};
const HB_PreferenceOptionList kArrangementOrder{kPreferenceOptionNames + 96, 3};
const HB_PreferenceOptionList kArrangement{kPreferenceOptionNames + 99, 2};
const HB_PreferenceOptionList kTimbrePolarity{kPreferenceOptionNames + 101, 2};
// The last view ends at row 104; rows 105 and 106 belong to no view.
const HB_PreferenceOptionList kMidiBehaviour{kPreferenceOptionNames + 103, 2};
} // namespace HB_PreferenceOptions

namespace
{

using namespace HB_PreferenceOptions;

// Copies the three texts but borrows the options: only their pointer and count are stored, so the
// rows must outlive the descriptor. The default text is not compared with the options here; it has
// to be spelt exactly like one of them to match it.
HB_PreferenceDescriptor describe(const char* section, const char* key, int32_t kind, const char* value,
                                 HB_PreferenceOptionList options, uint8_t flag = 1)
{
    // Zeroing everything first leaves id at 0 and puts a terminator in the last byte of each text
    // field. strncpy writes none when a text fills its limit of 31 characters.
    HB_PreferenceDescriptor d{};
    std::strncpy(d.section, section, sizeof(d.section) - 1);
    std::strncpy(d.key, key, sizeof(d.key) - 1);
    std::strncpy(d.defaultValue, value, sizeof(d.defaultValue) - 1);
    d.kind = kind;
    d.flag = flag;
    d.options = options.names;
    d.optionCount = options.count;
    return d;
}

// Section and key are the same texts a line of the preference file carries, so renaming one here
// cuts the tie to values already stored under the old pair.
std::vector<HB_PreferenceDescriptor> makeDescriptors()
{
    // Fetched while the static descriptor vector is still being built, so the name vector is
    // complete first. Statics are destroyed in reverse order, and so the names outlive the
    // descriptors that point at them.
    const HB_PreferenceOptionList controllers = getControllerNameOptions();
    constexpr int32_t kEditor = kPreferenceDescribed;
    constexpr int32_t kAudio = kPreferenceAudio;
    // DefaultUISize alone passes a flag, 0; the others take the default of 1.
    return {
        describe("AudioPrefs", "BaseLatencyBuffer16", kAudio, "YES", kYesNo),
        describe("AudioPrefs", "SmoothMidiCtrls", kAudio, "LIGHT", kSmoothing),
        describe("AudioPrefs", "ResetMidiCtrls", kAudio, "YES", kYesNo),
        describe("AudioPrefs", "Control A Default", kAudio, "CC 2 Breath", controllers),
        describe("AudioPrefs", "Control B Default", kAudio, "CC 11 Expression", controllers),
        describe("AudioPrefs", "Control C Default", kAudio, "CC 75 Sound 6", controllers),
        describe("AudioPrefs", "Control D Default", kAudio, "CC 76 Sound 7", controllers),
        describe("AudioPrefs", "MPE Timbre Default", kAudio, "CC 74 Sound 5", controllers),
        describe("AudioPrefs", "MPE Timbre Polarity", kAudio, "Unipolar", kTimbrePolarity),
        describe("AudioPrefs", "Ctrl MIDI Behaviour", kAudio, "additive", kMidiBehaviour),
        describe("AudioPrefs", "MPE Pitch Bend Range", kAudio, "+/-48", kPitchBendRange),
        describe("AllViews", "Graphics Gamma", kEditor, "neutral", kGamma),
        describe("All", "MouseWheel Raster", kEditor, "YES", kYesNo),
        describe("All", "Mouse Wheel Mode", kEditor, "auto detect", kWheelMode),
        describe("All", "Mouse Wheel Focus", kEditor, "adaptive (scroll & adjust)", kWheelFocus),
        describe("All", "Hide Mouse On Drag", kEditor, "YES", kYesNo),
        describe("All", "Natural Scrolling", kEditor, "only on scrollbar", kNaturalScrolling),
        describe("AllViews", "Animations", kEditor, "Smooth", kAnimations),
        describe("AllViews", "Show Raw Parameter Values", kAudio, "scaled only", kRawValues),
        describe("AllViews", "DefaultUISize", kEditor, "100%", kInterfaceSize, 0),
        describe("AllViews", "KeyControl", kEditor, "NO", kYesNo),
        describe("AllViews", "Text Antialiasing", kEditor, "YES", kYesNo),
        describe("AudioPrefs", "NKS Auto Map", kAudio, "NO", kYesNo),
        describe("AudioPrefs", "NKS Colour Fit", kAudio, "NO", kYesNo),
        describe("AudioPrefs", "PrefixParamNamesWithModule", kAudio, "NO", kYesNo),
        describe("AudioPrefs", "ShortModuleName", kAudio, "NO", kYesNo),
        describe("All", "Mouse Wheel Timeout", kEditor, "0.4", kWheelTimeout),
        describe("All", "TouchPad Wheel Timeout", kEditor, "0.4", kWheelTimeout),
    };
}

} // namespace

std::vector<std::array<char, 32>> buildControllerNameList()
{
    // Row 0 exists before the loop, so the first name pushed gets index 1 and not 0.
    std::vector<std::array<char, 32>> names(1);
    std::strcpy(names[0].data(), "None");
    for (const std::array<char, 32>& name : getMidiControllerNameArray())
        names.push_back(name);
    return names;
}

// The view stays valid because the static vector is never changed after it is built; a push_back
// could move its rows and leave old views dangling. Its first call may come from several threads,
// as the language runs the initialiser once.
HB_PreferenceOptionList getControllerNameOptions()
{
    static const std::vector<std::array<char, 32>> names = buildControllerNameList();
    // The cast below steps through the vector in units of HB_Name32. With equal sizes row 3 starts
    // at byte 96 in both types; with different sizes every row after the first would be misread.
    static_assert(sizeof(std::array<char, 32>) == sizeof(HB_Name32));
    return {reinterpret_cast<const HB_Name32*>(names.data()), static_cast<int32_t>(names.size())};
}

const std::vector<HB_PreferenceDescriptor>& getPreferenceDescriptors()
{
    // Built once, at the first call; later calls return the same vector, so references and
    // pointers into it stay good.
    static const std::vector<HB_PreferenceDescriptor> descriptors = makeDescriptors();
    return descriptors;
}

const HB_PreferenceDescriptor& getScrollHorizontalDescriptor()
{
    // Kept out of the general list, so a caller has to ask for it here. The default is the third
    // row of kScrollDirection, and the flag takes its default of 1.
    static const HB_PreferenceDescriptor descriptor = describe(
        "All", "Scroll Horizontal", kPreferenceListedDefault, "invert sliders only", kScrollDirection);
    return descriptor;
}
