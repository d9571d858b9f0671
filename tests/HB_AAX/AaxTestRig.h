#pragma once
// The AAX parameter object over a product engine that records what the wrapper hands it, and a
// host side for the process procedures: an instance's algorithm context with its MIDI nodes,
// transport, channel buffers and meter slots.

#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Quenta3_AudioMan.h"
#include "HB_AAX_Describe.h"
#include "HB_AAX_Parameters.h"
#include "TestSupport.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace aaxtest
{

// Engine records: the channel pointers of the last render, MIDI bytes, loads and renders.
class RecordingEngine : public Quenta3_AudioMan
{
  public:
    RecordingEngine() : Quenta3_AudioMan(0x51334D44)
    {
        midi.reserve(4096); // written on the audio path, which must not allocate
    }
    // The block writes 1 into engine output 0 and 2 into output 1, so a host buffer shows which
    // engine channel it received; the inputs are kept as the render saw them.
    void render() override
    {
        ++renders;
        if (realRender) return Quenta3_AudioMan::render();
        globalData& g = *getGlobalData();
        std::copy(std::begin(g.inputs), std::end(g.inputs), seenInputs.begin());
        for (int32_t c = 0; c < 2; ++c)
            if (g.outputs[c])
                for (int32_t i = 0; i < g.numSamples; ++i)
                    g.outputs[c][i] = float(c + 1);
    }
    void processBypassed() override { ++bypassedBlocks; }
    int32_t queueMidiBytes(const uint8_t* bytes, uint32_t time) override
    {
        if (midi.size() < midi.capacity()) midi.push_back({bytes[0], bytes[1], bytes[2], time});
        return Quenta3_AudioMan::queueMidiBytes(bytes, time);
    }
    void setParameterValue(int32_t index, bool published, float value) override
    {
        ++valueSets;
        Quenta3_AudioMan::setParameterValue(index, published, value);
    }
    bool setStateInfo(const void* data, int32_t length, int32_t option) override
    {
        loadOptions.push_back(option);
        return Quenta3_AudioMan::setStateInfo(data, length, option);
    }
    void renderModeChanged(int32_t mode) override
    {
        if (mode != getRenderMode()) ++renderModeChanges;
        Quenta3_AudioMan::renderModeChanged(mode);
    }

    struct MidiRecord
    {
        uint8_t status, data1, data2;
        uint32_t time;
    };
    std::vector<MidiRecord> midi;
    std::array<float*, 16> seenInputs{};
    std::vector<int32_t> loadOptions;
    bool realRender = false;
    int32_t renders = 0, bypassedBlocks = 0, valueSets = 0, renderModeChanges = 0;
};

class TestParameters : public HB_AAX_Parameters
{
  public:
    TestParameters() : HB_AAX_Parameters(0) {}
    RecordingEngine& engine() { return *static_cast<RecordingEngine*>(getEngine()); }

  protected:
    std::unique_ptr<Quenta3_AudioMan> makeEngine(uint32_t) override { return std::make_unique<RecordingEngine>(); }
};

// A parameter object initialised by a host controller, its engine slot filled as the host does.
struct ParametersRig
{
    ParametersRig()
    {
        parameters.Initialize(&controller);
        parameters.ResetFieldData(HB_AAX_ProcessContext::kEngineSlot, &engineSlot, sizeof(engineSlot));
    }
    ~ParametersRig() { parameters.Uninitialize(); }

    TempFolder folder;
    ScopedXdgFolders xdg{folder.path()};
    AAX_IController controller;
    TestParameters parameters;
    HB_AudioMan* engineSlot = nullptr;
};

// One instance's context over the rig's engine: up to 8 host channels of a block each way.
struct ProcessRig : ParametersRig
{
    explicit ProcessRig(int32_t channels, int32_t block = 64) : blockLength(block)
    {
        for (int32_t c = 0; c < channels; ++c)
        {
            inputs[c].assign(static_cast<size_t>(block), 0.25f);
            outputs[c].assign(static_cast<size_t>(block), 0.f);
            inPointers[c] = inputs[c].data();
            outPointers[c] = outputs[c].data();
        }
        for (size_t m = 0; m < meterValues.size(); ++m)
            meterPointers[m] = &meterValues[m];
        midiIn.transport = &transport;
        transportNode.transport = &transport;
        context = {&bypass,      &midiIn,        &midiOut,   &transportNode, &engineSlot,
                   inPointers.data(), outPointers.data(), &blockLength, meterPointers.data(), &sideChain};
    }
    void run(AAX_CProcessProc proc)
    {
        void* instances[1] = {&context};
        proc(instances, instances + 1);
    }
    globalData& globals() { return *parameters.getEngine()->getGlobalData(); }

    int32_t bypass = 0, blockLength, sideChain = 0;
    AAX_ITransport transport;
    AAX_IMIDINode midiIn, midiOut{256}, transportNode;
    std::array<std::vector<float>, 8> inputs, outputs;
    std::array<const float*, 8> inPointers{};
    std::array<float*, 8> outPointers{};
    std::array<float, 24> meterValues{};
    std::array<float*, 24> meterPointers{};
    HB_AAX_ProcessContext context{};
};

} // namespace aaxtest
