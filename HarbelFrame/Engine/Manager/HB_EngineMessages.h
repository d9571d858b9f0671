#pragma once
/* Numbers of the messages the engine sends or handles through HB_Object::broadcastMessage.
   Engage builds the module records with counters it broadcasts (14 module IDs, 15 the module
   table, 11 and 12 modulation sources and signals, 26 and 27 groups, 34/25 counting, 10 the
   description records); modules broadcast the others. The base numbers 0 (host gone) and 34
   (reply request) live in HB_Object.h. These numbers are shared with modules and editors: never
   renumber. */

#include "Core/Objects/HB_Object.h"

// data: the InterCom message that arrived (sender is the message)
inline constexpr HB_AOMessage HB_Message_InterCom = 8;
// data: the HB_ModuleInfo array; every module fills its own record
inline constexpr HB_AOMessage HB_Message_DescribeModule = 10;
// data: int32* modSourceCount; a module takes it as its first source number and adds its count
inline constexpr HB_AOMessage HB_Message_CountModSources = 11;
// data: int32* modSignalCount; likewise for modulation-signal records
inline constexpr HB_AOMessage HB_Message_CountModSignals = 12;
// data: int32* counter from 0; a module takes it as its module ID and increments it
inline constexpr HB_AOMessage HB_Message_NumberModules = 14;
// data: globalData::moduleTable; a module stores itself at its module ID
inline constexpr HB_AOMessage HB_Message_StoreModuleTable = 15;
// the modules' reply to kAOMessageReplyRequest with this value; counted as description records
inline constexpr HB_AOMessage HB_Message_ModuleReply = 25;
// data: int32* groupedCount; grouped modules take it as their group number and increment it
inline constexpr HB_AOMessage HB_Message_NumberGroups = 26;
// data: globalData::groupTable; grouped modules store their module ID at their group number
inline constexpr HB_AOMessage HB_Message_StoreGroupTable = 27;
// reset of the playing state (after a state load or a voice reset request)
inline constexpr HB_AOMessage HB_Message_ResetPlayState = 32;
// re-anchor the swing grid at the song position (globalData::reanchorSwing)
inline constexpr HB_AOMessage HB_Message_ReanchorSwing = 83;
// from a voice circuit to its modules: the last held key went up; until the next key goes down,
// gate-ons and gate-offs both reach a shared ("Single") envelope
inline constexpr HB_AOMessage HB_Message_NotesReleased = 84;
// from a voice circuit to its modules: a key went down while none was held; the next gate-on
// starts a shared envelope (83 is the swing re-anchor's)
inline constexpr HB_AOMessage HB_Message_NotesStarted = 85;
// value: revision of the loaded patch
inline constexpr HB_AOMessage HB_Message_StateSet = 90;
// "PRESET_CHANGED_VIA_GUI" arrived from the editor
inline constexpr HB_AOMessage HB_Message_PresetChangedViaGui = 91;
// value: the new render mode
inline constexpr HB_AOMessage HB_Message_RenderModeChanged = 111;
// the MIDI assignment map changed; the engine tells the host (callback code 8)
inline constexpr HB_AOMessage HB_Message_MidiAssignChanged = 192;
// data: text; "SET_PLUGIN_INIT_STATE", the product's initial state
inline constexpr HB_AOMessage HB_Message_SetPluginInitState = 198;
// value: 2 x control (0..3 for Control A..D) + 1 when the control is now bipolar
inline constexpr HB_AOMessage HB_Message_ControllerPolarity = 206;
