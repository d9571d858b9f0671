#pragma once
/* HB_AAX_Describe: what an AAX host learns when it scans the plug-in, and the native process
   procedures it then calls on its audio thread.

   GetEffectDescriptions describes one effect per row of the plug-in definition table: its name,
   category, one component per stem format (fields of the algorithm context, meters, MIDI nodes,
   the private data that carries the engine pointer, the native identifier and the procedure),
   the meter descriptions and the creators of the parameter object (HB_AAX_Parameters) and the
   editor. The procedures (HB_AAX_Process.cpp) share one algorithm and differ only in how host
   channels map to engine channels and which gain-reduction meter slots they write. */

#include "Platform/aax/AAX_Descriptions.h"
#include "Platform/aax/AAX_MIDINode.h"

#include <cstdint>

class HB_AudioMan;
struct HB_PluginDefinition;

// The algorithm context of one instance, as the components declare it (field index = position).
struct HB_AAX_ProcessContext
{
    enum Field : AAX_CFieldIndex
    {
        kBypass,
        kMidiIn,
        kMidiOut,
        kTransport,
        kEngineSlot,
        kAudioIn,
        kAudioOut,
        kBufferLength,
        kMeters,
        kSideChainIndex,
        kNumFields
    };
    const int32_t* bypass;      // the master-bypass state, 0 or 1
    AAX_IMIDINode* midiIn;
    AAX_IMIDINode* midiOut;
    AAX_IMIDINode* transport;
    HB_AudioMan* const* engineSlot; // the 8-byte private data ResetFieldData fills
    const float* const* audioIn;
    float* const* audioOut;
    const int32_t* bufferLength; // samples
    float* const* meters;        // in the order of the stem format's meter id list
    const int32_t* sideChainIndex;
};
static_assert(sizeof(HB_AAX_ProcessContext) == HB_AAX_ProcessContext::kNumFields * sizeof(void*));

inline constexpr int32_t kHB_AAX_NumStemFormats = 8;
inline constexpr int32_t kHB_AAX_NumCreators = 16;

// The AAX entry: every populated row of the product's table. The last row's result.
AAX_Result GetEffectDescriptions(AAX_ICollection* collection);
// The same over any table of rows (a row without a name ends it).
AAX_Result HB_AAX_describeEffects(AAX_ICollection& collection, const HB_PluginDefinition* table, int32_t rows);
AAX_Result describeEffect(AAX_IEffectDescriptor& effect, const HB_PluginDefinition& row, int32_t rowIndex);
void describeComponent(AAX_EStemFormat format, AAX_IComponentDescriptor& component, const HB_PluginDefinition& row);

// The native plug-in identifier of a stem format (32-bit arithmetic).
uint32_t HB_AAX_nativeID(const HB_PluginDefinition& row, AAX_EStemFormat format);
// The AAX category of a definition row's process category.
uint32_t HB_AAX_category(int32_t processCategory);
// The meter ids of a stem format: inputs, outputs, then (with gain reduction) the reductions.
int32_t HB_AAX_meterIds(AAX_EStemFormat format, bool gainReduction, AAX_CTypeID* ids);

// The native process procedures, one per stem format.
void processMono(void* const begin[], const void* end);
void processStereo(void* const begin[], const void* end);
void processLCR(void* const begin[], const void* end);
void processQuad(void* const begin[], const void* end);
void process5_0(void* const begin[], const void* end);
void process5_1(void* const begin[], const void* end);
void process7_0_DTS(void* const begin[], const void* end);
void process7_1_DTS(void* const begin[], const void* end);

// Block lengths up to this many samples give the quad procedure's empty inputs 2 and 3 zeros.
inline constexpr int32_t kHB_AAX_MaxSilentBlock = 16384;
