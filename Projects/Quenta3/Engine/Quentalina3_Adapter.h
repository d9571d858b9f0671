#pragma once
/* Quentalina3_Adapter: reads presets of the sibling product Quentalina3 ("#HB=Quentalina3") into
   this engine. It renames the sibling's oscillator module keys ("OSC1" to "Osc1", "OSC" to "Osc";
   other keys pass, and the module set's aliases resolve the rest) and reads such presets without
   loading the engine's defaults first. The engine owns it from registration on. */

#include "Patch/HB_PresetAdapter.h"

class Quentalina3_Adapter : public HB_PresetAdapter
{
  public:
    static constexpr int32_t kOriginID = 0x51334C4E; // 'Q3LN'
    static constexpr const char* kOriginName = "Quentalina3";

    explicit Quentalina3_Adapter(HB_AudioMan* engine);

    bool hasDefaults() override { return false; }
    void prepare() override {}
};
