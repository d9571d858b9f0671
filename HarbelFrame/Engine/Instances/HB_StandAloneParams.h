#pragma once
/* HB_StandAloneParams ("StdAlne: StandAloneParams"): the stand-alone application's audio
   interface choice as two parameters, so that the editor can offer it.

   The engine creates it only when a stand-alone object was handed to it before engage; the
   stand-alone application fills the interface list and reads the chosen index. Parameter 0
   "IF" is the chosen interface, parameter 1 "IFList" the comma-separated interface names; both
   live in the module's data block.

   Threads: built and set up on the thread that engages the engine; the parameters are read and
   written through the engine's parameter interface. */

#include "Model/HB_AudioObject.h"

#include <cstdint>

class HB_StandAloneParams : public HB_AudioObject
{
  public:
    enum
    {
        kInterface,     // "IF": integer 0..100
        kInterfaceList, // "IFList": complex text
        kNumParameters
    };
    static constexpr int32_t kListSize = 2048; // bytes of the interface list text

    // The data block: the chosen interface, then the list text.
    struct Data
    {
        int32_t interfaceIndex;
        char interfaceList[kListSize]; // names separated by commas, zero-terminated
    };
    static_assert(sizeof(Data) == 2052);

    explicit HB_StandAloneParams(HB_AudioMan* engine);

    int32_t getVoiceDataSize() override { return sizeof(int32_t); }
    int32_t getDataSize() override { return sizeof(Data); }
    const HB_parameter* getParamInfo(int32_t index) override;
    void* getParameterPointer(int32_t index) override;
    // Parameter 1: the same fixed text whatever the list holds; others none.
    void* getParameterData(int32_t index) override;
    // Clears each voice's word and starts at interface 0 with an empty list.
    void setup(globalData* g) override;

    void setStandAloneHost(void* host) { mStandAloneHost = host; }
    void* getStandAloneHost() const { return mStandAloneHost; }

  private:
    Data* data();

    void* mStandAloneHost = nullptr; // the stand-alone application's object; not owned
};
