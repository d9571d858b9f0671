/*
 * Plays the exciter through a single voice in a test engine and measures the impulse trains it
 * sends out, then feeds sines through its filter on its own. ExciterRig selects a free signal row
 * as the trigger source and takes the voice past its start-up phase, so a test can start a train
 * by raising that row or by calling the voice's event directly. With impulses 480 samples apart,
 * impulse k is found by slicing the output at 480 * k. Parameters are set before the train starts,
 * and the loops over settings build a new rig for each pass so that no running train carries over.
 */
#include "Oscillator/GridSourceTestRig.h"

#include "Oscillator/Quenta3_Exciter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using gridsourcetest::SourceRig;
using Quenta3_Exciter::impulseCount;
namespace E = Quenta3_Exciter;

namespace
{

struct ExciterRig : SourceRig<Quenta3_ExciterImpl>
{
    ExciterRig() : SourceRig(Quenta3_ExciterImpl::create(&engine, "Excitr1: Exciter 1"))
    {
        set(E::kImDist, 10.f); // 480 samples apart
        set(E::kTrigger, gridsourcetest::kFreeRow);
        // the engine's "Trigger" ends the start-up phase in the first block
        row(gridsourcetest::kTriggerRow)[0] = 1.f;
        block();
        // block() does not clear signal rows, so the raised entry has to be lowered by hand or
        // later blocks would see it again.
        row(gridsourcetest::kTriggerRow)[0] = 0.f;
    }
    // The cast is unchecked; it holds because the constructor makes the module through
    // Quenta3_ExciterImpl::create. Voice 0 is also the one whose data the rig's record renders.
    Quenta3_ExciterImpl::Quenta3_ExciterVoice& voice()
    {
        return *static_cast<Quenta3_ExciterImpl::Quenta3_ExciterVoice*>(module->getVoice(0));
    }
    // A train started by the selected trigger source rising at the next block.
    gridsourcetest::Stereo train(int samples)
    {
        // A row holds 16 values per block of 64 samples, one for every 4 samples. Nothing lowers
        // the row afterwards, so the source rises once and then stays at 1 for the whole render.
        std::fill_n(row(gridsourcetest::kFreeRow), 16, 1.f);
        return render(samples);
    }
};

} // namespace

TEST(ExciterCount, ImpulsesPerTrain)
{
    EXPECT_EQ(impulseCount(0.f), 1);
    EXPECT_EQ(impulseCount(100.f), 128);
    EXPECT_EQ(impulseCount(150.f), 128);
    EXPECT_EQ(impulseCount(-5.f), 1);
    EXPECT_EQ(impulseCount(std::nanf("")), 1);
    // With x = value / 100, the formula x * 2^(3x) * 15.875 + 1 gives 0.15 * 1.366 * 15.875 + 1 =
    // 4.25 here, cut to 4. At 100 it gives 8 * 15.875 + 1 = 128, the same count that 150 is held
    // to.
    EXPECT_EQ(impulseCount(15.f), 4);
    // the formula gives 23 at 50 (0.5 * 2^1.5 * 15.875 + 1)
    EXPECT_EQ(impulseCount(50.f), 23);
    ExciterRig rig;
    // The parameter's display text is the resulting number of impulses, not the stored 0 to 100
    // value.
    EXPECT_EQ(rig.module->getValueString(E::kNImp, HB_ParamValue::fromFloat(50.f)).toString(), "23");
    EXPECT_EQ(rig.module->getValueString(E::kNImp, HB_ParamValue::fromFloat(100.f)).toString(), "128");
    const HB_Name32* names = nullptr;
    EXPECT_EQ(rig.module->getOptionNames(E::kStDist, &names), 4);
    EXPECT_STREQ(names[1], "Alternate");
}

TEST(ExciterSound, AlternateSendsTheFirstToBothThenLeftRight)
{
    ExciterRig rig;
    rig.set(E::kNImp, 15.f); // four impulses
    rig.set(E::kStDist, static_cast<float>(E::kAlternate));
    const auto out = rig.train(4 * 480 + 960);
    const char* expected[4] = {"both", "left", "right", "left"};
    for (size_t k = 0; k < 4; ++k)
    {
        // The window covers the first 120 of the 480 samples in each slot, well clear of the next
        // impulse. A side is named only when its energy is more than ten times the other's, so a
        // small leak does not change the verdict.
        const double l = gridsourcetest::energy(out.left, 480 * k, 480 * k + 120);
        const double r = gridsourcetest::energy(out.right, 480 * k, 480 * k + 120);
        const std::string side = l > 10 * r ? "left" : (r > 10 * l ? "right" : "both");
        EXPECT_EQ(side, expected[k]) << "impulse " << k + 1 << " " << l << " " << r;
    }
    // The fifth slot would begin at 1920; the peak is read from 2400 on, when the fourth impulse
    // has had two spacings to decay. The emitted count then pins the exact number of impulses.
    EXPECT_LT(gridsourcetest::peak(out.left, 4 * 480 + 480), 1e-3f) << "the train ends after four";
    EXPECT_EQ(rig.voice().emitted(), 4);
}

TEST(ExciterSound, EnvelopeShapesTheTrain)
{
    const struct
    {
        float env;
        bool falling;
        // A positive envelope makes the train fade and a negative one makes it grow; zero keeps
        // the level flat.
        bool rising;
    } cases[] = {{0.f, false, false}, {100.f, true, false}, {-100.f, false, true}};
    for (const auto& c : cases)
    {
        ExciterRig rig;
        rig.set(E::kNImp, 15.f);
        rig.set(E::kEnv, c.env);
        const auto out = rig.train(4 * 480);
        // The first and fourth impulses are compared as a ratio, so the check does not depend on
        // the absolute output level.
        const float first = gridsourcetest::peak(out.left, 0, 240);
        const float last = gridsourcetest::peak(out.left, 3 * 480, 3 * 480 + 240);
        if (!c.falling && !c.rising)
        {
            EXPECT_NEAR(last / first, 1.f, 0.05f) << c.env;
        }
        if (c.falling)
        {
            EXPECT_LT(last, 0.1f * first) << c.env;
        }
        if (c.rising)
        {
            EXPECT_GT(last, 10.f * first) << c.env;
        }
    }
}

TEST(ExciterSound, TriggerHeldHighStartsOneTrain)
{
    ExciterRig rig;
    const auto out = rig.train(48000); // the source stays at 1 for a second
    EXPECT_GT(gridsourcetest::peak(out.left, 0, 480), 0.01f);
    // Looks from 200 ms on, where a retrigger by the held level would still show up as sound.
    EXPECT_LT(gridsourcetest::peak(out.left, 9600), 1e-4f);
    EXPECT_TRUE(rig.voice().idle() || rig.voice().emitted() == 1);
}

TEST(ExciterSound, GateEventStartsATrainAtEveryStiffness)
{
    for (float stiff : {0.f, 30.f, 50.f, 100.f})
    {
        ExciterRig rig;
        rig.set(E::kStiff, stiff);
        // The trigger row stays at 0 here, so the event alone has to start the train.
        rig.voice().event(1, 1.f, 0.f);
        const auto out = rig.render(960);
        EXPECT_GT(gridsourcetest::peak(out.left), 1e-4f) << stiff;
        if (stiff >= 50.f) // soft impulses ring at a few hertz; stiff ones are clicks
        {
            // The limit is relative to the render's own peak, since the level may change with
            // stiffness.
            EXPECT_LT(gridsourcetest::peak(out.left, 480), 1e-3f * gridsourcetest::peak(out.left)) << stiff;
        }
        for (float x : out.left)
            ASSERT_TRUE(std::isfinite(x));
    }
}

TEST(ExciterSound, FullNoiseOnlyGatesTheNoise)
{
    ExciterRig rig;
    rig.set(E::kNsAmp, 100.f);
    rig.voice().event(1, 1.f, 0.f);
    const auto out = rig.render(960);
    float peak = gridsourcetest::peak(out.left);
    EXPECT_GT(peak, 1e-4f);
    // the noise differs between the channels
    bool differs = false;
    for (size_t i = 0; i < out.left.size(); ++i)
        differs = differs || out.left[i] != out.right[i];
    EXPECT_TRUE(differs);
}

TEST(ExciterModule, DestructorLogsItsClass)
{
    // The capture has to exist before the rig and outlive it, because the message is logged when
    // the inner scope ends and the rig's engine, which owns the module, is destroyed.
    LogCapture log;
    {
        ExciterRig rig;
    }
    EXPECT_TRUE(log.contains("Quenta3_ExciterImpl destructor called."));
}

TEST(ExciterFilter, StiffnessShelfLiftsTheHighsThirtyDecibels)
{
    // the brightness shelf as a stiffness of 50 sets it: A = 10^(0.025 * 30)
    const float a = std::pow(10.f, 0.75f);
    const auto gainAt = [a](float hz)
    {
        E::Filter shelf{};
        // The last three arguments weight the input, band and low outputs. At 0 Hz the low output
        // equals the input and the band is zero, so the gain is A^2 + 1 - A^2 = 1, or 0 dB. Far
        // above the corner only A^2 = 10^1.5 = 31.6 remains, which is 30 dB.
        shelf.setRate(48000.f);
        shelf.setG(std::sqrt(a) * std::tan(3.14159265f * 3840.f / 48000.f), 2.f, a * a, 2.f * (1.f - a) * a,
                   1.f - a * a);
        float peak = 0.f;
        for (int i = 0; i < 48000; ++i)
        {
            const float y = shelf.process(std::sin(6.2831853f * hz * static_cast<float>(i) / 48000.f));
            // The first half second is skipped so that the filter's settling does not count as
            // peak. The sine has amplitude 1, so the peak is the gain itself.
            if (i > 24000) peak = std::max(peak, std::fabs(y));
        }
        return 20.f * std::log10(peak);
    };
    EXPECT_NEAR(gainAt(50.f), 0.f, 0.5f);
    // At 18000 Hz the sine moves 3/8 of a cycle per sample and lands on about eight phases, so the
    // measured peak can read up to 0.7 dB low; hence the wider tolerance.
    EXPECT_NEAR(gainAt(18000.f), 30.f, 1.5f);
}

TEST(ExciterFilter, OnePoleLowAndHighPass)
{
    const auto gainAt = [](float hz, float m0, float m1, float m2)
    {
        E::Filter f{};
        f.setRate(48000.f);
        f.set(1000.f, 2.f, m0, m1, m2);
        float peak = 0.f;
        for (int i = 0; i < 48000; ++i)
        {
            const float y = f.process(std::sin(6.2831853f * hz * static_cast<float>(i) / 48000.f));
            if (i > 24000) peak = std::max(peak, std::fabs(y));
        }
        return 20.f * std::log10(peak);
    };
    // With a damping of 2 both poles coincide, and band plus low reduces to the one-pole low-pass
    // g / (s + g). The input minus that sum is the matching high-pass, so both are 3.01 dB down at
    // the cutoff.
    EXPECT_NEAR(gainAt(1000.f, 0.f, 1.f, 1.f), -3.01f, 0.2f);
    EXPECT_NEAR(gainAt(1000.f, 1.f, -1.f, -1.f), -3.01f, 0.2f);
    EXPECT_NEAR(gainAt(10.f, 0.f, 1.f, 1.f), 0.f, 0.1f);
    // 10 Hz is a hundredth of the cutoff, where a one-pole high-pass is about 40 dB down.
    EXPECT_LT(gainAt(10.f, 1.f, -1.f, -1.f), -35.f);
    // at half the rate the low output passes the input unchanged
    E::Filter open{};
    open.setRate(48000.f);
    open.set(24000.f, 2.f, 0.f, 1.f, 1.f);
    for (float x : {0.3f, -0.7f, 0.1f})
        EXPECT_FLOAT_EQ(open.process(x), x);
}
