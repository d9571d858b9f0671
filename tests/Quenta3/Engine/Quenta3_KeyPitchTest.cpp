// A played key through the whole product engine: note-on, the pitch module, the oscillator in the
// voice grid's first cell, the grid amplifier, the grid mixer and the main mixer. The fundamental
// is measured from the rendered main output.

#include "Engine/Midi/HB_MidiEvent.h"
#include "Quenta3_EngineTestRig.h"
#include "ToneMeasurement.h"

#include <gtest/gtest.h>

namespace
{

constexpr int32_t kKeyPitchBlock = 256;

class EngineKeySource : public tonemeasure::KeyToneSource
{
  public:
    EngineKeySource()
    {
        mRig.readyToPlay(kKeyPitchBlock);
        mRig.set("PG1", "DftAmt", 0.f); // the analogue drift would detune each note by design
    }
    double sampleRate() const override { return 48000.0; }
    std::vector<float> renderKey(int key, int samples) override
    {
        mRig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, 0, float(key), 100.f);
        std::vector<float> out;
        while (static_cast<int>(out.size()) < samples)
        {
            mRig.render(kKeyPitchBlock);
            out.insert(out.end(), mRig.left.begin(), mRig.left.end());
        }
        mRig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, 0, float(key), 0.f);
        for (int32_t b = 0; b < 40; ++b) // let the release end before the next key
            mRig.render(kKeyPitchBlock);
        return out;
    }
    q3enginetest::EngineRig mRig;
};

} // namespace

TEST(Quenta3KeyPitch, KeysSoundAtTheirPitchThroughTheWholeEngine)
{
    EngineKeySource source;
    for (int key : {45, 57, 69, 81, 93})
        EXPECT_LT(std::abs(tonemeasure::keyPitchErrorCents(source, key, 48000 / 2, 4800)), 0.3)
            << "key " << key;
}
