#pragma once
/* HB_LayerMemory ("LayMem: Layer Memory"): fifteen integer parameters that remember a choice per
   layer, -1 meaning nothing stored.

   Unlike table-based modules it holds its own parameter records, because the product gives each
   parameter a value list at run time. The product builds it, sets the value lists, then calls
   setCharacteristics, which declares the parameters, before adding it to the tree. The values
   live in the module's data block, one int32 each; there is no voice data and no processing.

   Threads: built, completed and set up on the thread that engages the engine; the values are read
   and written through the engine's parameter interface. */

#include "Core/Params/HB_ConstantTables.h"
#include "Core/Params/HB_Types.h"
#include "Model/HB_AudioObject.h"

#include <cstdint>
#include <memory>
#include <vector>

class HB_LayerMemory : public HB_AudioObject
{
  public:
    static constexpr int32_t kNumEntries = 15;
    static constexpr int32_t kNothingStored = -1;

    explicit HB_LayerMemory(HB_AudioMan* engine);

    // Copies count names as parameter index's value list; an index outside 0..14 is ignored.
    void setValueList(int32_t index, const HB_Name32* names, int32_t count);
    // Gives entry index its long name (at most 58 characters kept) and range; the value it starts
    // with is the old default clamped into the range. Before setCharacteristics; an index outside
    // 0..14 is ignored.
    void setEntry(int32_t index, const char* longName, int32_t minimum, int32_t maximum);
    // Declares the fifteen parameters and marks the module complete.
    void setCharacteristics();
    bool isCharacterised() const { return mCharacterised; }

    int32_t getVoiceDataSize() override { return 0; }
    int32_t getDataSize() override { return kNumEntries * static_cast<int32_t>(sizeof(int32_t)); }
    const HB_parameter* getParamInfo(int32_t index) override;
    int32_t getOptionNames(int32_t index, const HB_Name32** names) override;
    // The value's int32 in the data block; none (and a log line) for an index outside 0..14.
    void* getParameterPointer(int32_t index) override;
    // Every value starts at its entry's default (kNothingStored unless setEntry moved it).
    void setup(globalData* g) override;

  private:
    struct ValueList
    {
        std::unique_ptr<HB_Name32[]> names;
        int32_t count = 0;
    };

    static bool isEntry(int32_t index) { return index >= 0 && index < kNumEntries; }

    // build thread: set before the module joins the tree
    std::vector<HB_parameter> mRecords; // kNumEntries
    ValueList mValueLists[kNumEntries];
    bool mCharacterised = false;
};
