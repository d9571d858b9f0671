#pragma once
/* The vocabulary of the preferences: the option lists the preferences menu offers (32-byte
   texts), the controller-name option list ("None", then controllers 1 to 119), and the
   preference descriptors (section, key, kind, default and options of every preference an editor
   offers).

   The option lists are rows of one constant table, kPreferenceOptionNames, in the order below;
   each list is a view of its rows. Everything here is constant once made and may be read from any
   thread. */

#include "Core/Params/HB_ConstantTables.h"

#include <array>
#include <cstdint>
#include <vector>

// A run of 32-byte option texts.
struct HB_PreferenceOptionList
{
    const HB_Name32* names;
    int32_t count;
};

// The option rows, list after list; the last rows are "text" and an empty end row.
constexpr int kNumPreferenceOptionNames = 107;
extern const HB_Name32 kPreferenceOptionNames[kNumPreferenceOptionNames];

namespace HB_PreferenceOptions
{
extern const HB_PreferenceOptionList kYesNo;
extern const HB_PreferenceOptionList kScrollDirection;
extern const HB_PreferenceOptionList kSmoothing;
extern const HB_PreferenceOptionList kWheelMode;
extern const HB_PreferenceOptionList kWheelFocus;
extern const HB_PreferenceOptionList kControlSlot;
extern const HB_PreferenceOptionList kPitchBendRange;
extern const HB_PreferenceOptionList kNaturalScrolling;
extern const HB_PreferenceOptionList kClipperAlgorithm;
extern const HB_PreferenceOptionList kClipperThreshold;
extern const HB_PreferenceOptionList kAutoAction;
extern const HB_PreferenceOptionList kUnitConversion;
extern const HB_PreferenceOptionList kRawValues;
extern const HB_PreferenceOptionList kThreadCount;
extern const HB_PreferenceOptionList kInterfaceSize;
extern const HB_PreferenceOptionList kGamma;
extern const HB_PreferenceOptionList kWheelTimeout;
extern const HB_PreferenceOptionList kAnimations;
extern const HB_PreferenceOptionList kArrangementOrder;
extern const HB_PreferenceOptionList kArrangement;
extern const HB_PreferenceOptionList kTimbrePolarity;
extern const HB_PreferenceOptionList kMidiBehaviour;
} // namespace HB_PreferenceOptions

// "None", then every MIDI controller name in order, each cut to 31 characters: element k names
// controller k (120 texts).
std::vector<std::array<char, 32>> buildControllerNameList();
// The process-wide controller-name option list, built on first use.
HB_PreferenceOptionList getControllerNameOptions();

struct HB_PreferenceDescriptor
{
    char section[32];
    char key[32];
    char defaultValue[32];
    int32_t id;
    int32_t kind; // HB_PreferenceKind
    uint8_t flag; // 1 for most; the preference code does not read it
    const HB_Name32* options;
    int32_t optionCount;
};

// The descriptors an editor's view manager offers after its skin descriptor, in menu order.
const std::vector<HB_PreferenceDescriptor>& getPreferenceDescriptors();
// The descriptor the scrolling controls contribute ("Scroll Horizontal", kind 4).
const HB_PreferenceDescriptor& getScrollHorizontalDescriptor();
