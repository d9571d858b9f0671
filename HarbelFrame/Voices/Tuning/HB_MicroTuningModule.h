#pragma once
/* The microtuning module "Tune: Microtuning": answers the pitch, in semitones, of a MIDI note for
   the voices' pitch modules. With its mode on the answer is its own table (filled from a tuning
   file or a patch through "MTunT"); otherwise an MTS-ESP master's retuning when one is connected,
   else twelve-tone equal temperament.

   Threads: getNotePitch runs on the audio thread while the parameter manager may write the data
   block from another thread; the module takes no lock. */

#include "Model/HB_AudioObject.h"
#include "Voices/Tuning/HB_MTSClient.h"

#include <cmath>
#include <cstdint>

// What a pitch module asks of the tuning.
class IMicroTuningProvider
{
  public:
    virtual ~IMicroTuningProvider() = default;
    virtual float getNotePitch(int32_t note) noexcept = 0;
};

class HB_MicroTuningModule : public HB_AudioObject, public IMicroTuningProvider
{
  public:
    static constexpr int32_t kNumNotes = 128;
    static constexpr int32_t kNameSize = 64;

    // The module's data block, in parameter order.
    struct Data
    {
        int32_t mode;           // "MTunS": 1 plays the table
        char name[kNameSize];   // "MTunN"
        float table[kNumNotes]; // "MTunT": semitones per note
    };

    HB_MicroTuningModule(HB_AudioMan* owner, const char* name);
    ~HB_MicroTuningModule() override = default;

    int32_t getVoiceDataSize() override { return 0; }
    int32_t getDataSize() override { return static_cast<int32_t>(sizeof(Data)); }
    void init() override;
    const HB_parameter* getParamInfo(int32_t index) override;
    int32_t getOptionNames(int32_t index, const HB_Name32** names) override;
    void* getParameterPointer(int32_t index) override;
    void parameterChanged(int32_t*, float*, float*) override {}
    void activate() override {}

    // Notes outside 0..127 give the note itself; so does every note before the data block exists.
    // Final and inline: a pitch module holding this module typed asks it in every voice's call.
    float getNotePitch(int32_t note) noexcept final
    {
        const float plain = static_cast<float>(note);
        const Data* block = data();
        if (note < 0 || note >= kNumNotes || block == nullptr) return plain;
        if (block->mode == 1)
        {
            // the table comes from presets: a value that is not a number would silence the voice
            const float pitch = block->table[note];
            return std::isfinite(pitch) ? pitch : plain;
        }
        return mClient.hasMaster() ? plain + mClient.getRetuning(note) : plain;
    }

  private:
    // without the virtual call: no module overrides where its block lies
    Data* data() { return static_cast<Data*>(HB_AudioObject::getDataBlock()); }

    HB_MTSClient mClient; // registered for the module's lifetime
};
