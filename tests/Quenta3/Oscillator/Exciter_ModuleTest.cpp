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
        row(gridsourcetest::kTriggerRow)[0] = 0.f;
    }
    Quenta3_ExciterImpl::Quenta3_ExciterVoice& voice()
    {
        return *static_cast<Quenta3_ExciterImpl::Quenta3_ExciterVoice*>(module->getVoice(0));
    }
    // A train started by the selected trigger source rising at the next block.
    gridsourcetest::Stereo train(int samples)
    {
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
    EXPECT_EQ(impulseCount(15.f), 4);
    // the formula gives 23 at 50 (0.5 * 2^1.5 * 15.875 + 1)
    EXPECT_EQ(impulseCount(50.f), 23);
    ExciterRig rig;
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
        const double l = gridsourcetest::energy(out.left, 480 * k, 480 * k + 120);
        const double r = gridsourcetest::energy(out.right, 480 * k, 480 * k + 120);
        const std::string side = l > 10 * r ? "left" : (r > 10 * l ? "right" : "both");
        EXPECT_EQ(side, expected[k]) << "impulse " << k + 1 << " " << l << " " << r;
    }
    EXPECT_LT(gridsourcetest::peak(out.left, 4 * 480 + 480), 1e-3f) << "the train ends after four";
    EXPECT_EQ(rig.voice().emitted(), 4);
}

TEST(ExciterSound, EnvelopeShapesTheTrain)
{
    const struct
    {
        float env;
        bool falling;
        bool rising;
    } cases[] = {{0.f, false, false}, {100.f, true, false}, {-100.f, false, true}};
    for (const auto& c : cases)
    {
        ExciterRig rig;
        rig.set(E::kNImp, 15.f);
        rig.set(E::kEnv, c.env);
        const auto out = rig.train(4 * 480);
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
    EXPECT_LT(gridsourcetest::peak(out.left, 9600), 1e-4f);
    EXPECT_TRUE(rig.voice().idle() || rig.voice().emitted() == 1);
}

TEST(ExciterSound, GateEventStartsATrainAtEveryStiffness)
{
    for (float stiff : {0.f, 30.f, 50.f, 100.f})
    {
        ExciterRig rig;
        rig.set(E::kStiff, stiff);
        rig.voice().event(1, 1.f, 0.f);
        const auto out = rig.render(960);
        EXPECT_GT(gridsourcetest::peak(out.left), 1e-4f) << stiff;
        if (stiff >= 50.f) // soft impulses ring at a few hertz; stiff ones are clicks
        {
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
    LogCapture log;
    {
        ExciterRig rig;
    }
    EXPECT_TRUE(log.contains("Quenta3_ExciterImpl destructor called."));
}
