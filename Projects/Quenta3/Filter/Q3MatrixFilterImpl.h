#pragma once
/* The matrix filter module: "Filter1" to "Filter4" in the voice grid, "Filter5" and "Filter6" in
   the FX grid. It runs one of 105 filter types at a time, chosen by "Mode", and describes its 21
   parameters, the type list, the response list of the two state-variable sections and the
   family-by-response type matrix that the editor's selector reads.

   A change of "Mode" rewrites the stage responses "s1FT" and "s2FT" (types 0 to 47; the rest get
   "lp12") and marks every voice for a reset. Loading a state older than revision 18855 moves
   "Mode" 61 to 66. The voices (Q3MatrixFilterImpl_FVoice.h) do the signal work; the grid gives
   the module a main input and a side-chain input that modulates the cutoff at audio rate.

   Threads: construction, parameter descriptions and messages on the host's threads; the voices
   read the parameter record, the trigger source and the side-chain channel on the rendering
   threads, the last two as relaxed atomics. */

#include "Filter/Quenta3_MatrixFilter.h"
#include "Model/HB_SimpleAudioObject.h"

#include <atomic>
#include <cstdint>
#include <map>

class Q3MatrixFilterImpl : public HB_SimpleAudioObject
{
  public:
    uint64_t getChannelsRead(const circuitModule& record, uint64_t firsts) override;
    class FVoice;
    using Parameter = Quenta3_MatrixFilter::Parameter;

    static constexpr int32_t kLastStateRevisionToRemap = 18854;
    static constexpr int32_t kNoSideChain = -1;

    // Null when the allocation fails.
    static Q3MatrixFilterImpl* create(HB_AudioMan* parent, const char* name);
    Q3MatrixFilterImpl(HB_AudioMan* parent, const char* name);
    ~Q3MatrixFilterImpl() override;

    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    int32_t getVoiceDataSize() override;
    int32_t getDataSize() override;
    int32_t getLatency() override;
    void init() override;
    const HB_parameter* getParamInfo(int32_t index) override;
    HB_ValueToString::ValueString getValueString(int32_t index, HB_ParamValue value) override;
    int32_t getOptionNames(int32_t index, const HB_Name32** names) override;
    void* getParameterPointer(int32_t index) override;
    void parameterChanged(int32_t* index, float* value, float* secondValue) override;
    // The hint of the current type, or null; the text lives as long as the module.
    const char* getCpuHint() override;
    void setSideChainBuffer(int32_t channel) override;
    // Grid inputs: the main input and one side chain; one output.
    int32_t getNumInputs() override { return 2; }
    int32_t getNumOutputs() override { return 1; }
    Voice* constructVoice(void* place) override;
    int32_t getVoiceSize() override;
    // The Linear types' steady stretches of four voices run one voice per lane.
    bool processFourVoices(const VoiceBlock (&blocks)[kFourVoices]) noexcept override;

    // Stage responses of a filter type ("s1FT", "s2FT"); 0 ("lp12") for types without an entry.
    int32_t stage1Response(int32_t type) const;
    int32_t stage2Response(int32_t type) const;
    // The 158-word type matrix: rows, columns, then the cells row by row.
    static const int32_t* getTypeMatrix();

    // Rendering threads: "Trigger" looked up once, asked again while the answer is 0.
    int32_t findTriggerSource() noexcept;
    // The side chain's first channel, kNoSideChain while none is routed.
    int32_t getSideChainChannel() const noexcept { return sideChainChannel.load(std::memory_order_relaxed); }

  private:
    static constexpr int32_t kHintSize = 128;
    enum Hint
    {
        kHintVanilla,
        kHintFourPole,
        kHintYellow,
        kNumHints
    };

    void buildHints();
    int32_t currentMode();

    // host threads: editor state behind "Coord" and "MenuPin"
    int32_t coord[2] = {0, 0}; // row, column of the matrix cell last chosen
    int32_t menuPin = 0;
    // written by any voice, always with the same value
    std::atomic<int32_t> triggerSourceIndex{0};
    // set by the grid circuit while it lays out, read by the voices
    std::atomic<int32_t> sideChainChannel{kNoSideChain};
    // fixed after construction
    std::map<int32_t, int32_t> stage1Responses;
    std::map<int32_t, int32_t> stage2Responses;
    char hints[kNumHints][kHintSize] = {}; // "<long name>: <hint>"
};
