/*
 * Exercises the four-point scale graph against a bridge that keeps the parameter's packed block,
 * so both directions can be checked: a block handed to the control shows up as points, and a
 * dragged point shows up in the block. ScaleRig builds the skin, registers the record parameter
 * and connects the control to it. One word packs four inputs and another four outputs, a byte per
 * point, with separate words for the key and velocity scales. Tests that change the block by hand
 * must pass it to the control again.
 */
#include "Controls/Editors/HB_View_Scale4.h"

#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Scale = HB_View_Scale4;

// Keeps the scale block as the engine does.
class ScaleBridge : public RigBridge
{
  public:
    const void* getParameterValue(int32_t index) override
    {
        return index == scaleIndex ? static_cast<const void*>(block.data()) : RigBridge::getParameterValue(index);
    }
    // Changes to the scale block are stored here and handed on to HB_View_Interface, passing over
    // RigBridge's own handling; the other parameters go through RigBridge.
    void view_setParameter(int32_t index, const void* value) override
    {
        if (index != scaleIndex)
        {
            RigBridge::view_setParameter(index, value);
            return;
        }
        // The record is four 32-bit words, 16 bytes, so the second half of the block stays
        // untouched. A null value leaves the stored block as it was.
        if (value) std::memcpy(block.data(), value, 16);
        ++sends;
        HB_View_Interface::view_setParameter(index, value);
    }

    // Words 0 and 1 are the key inputs and outputs, words 2 and 3 the velocity ones. Both scales
    // start with inputs 48, 64, 80, 96 and outputs of 127.
    std::vector<uint32_t> block{0x30405060u, 0x7F7F7F7Fu, 0x30405060u, 0x7F7F7F7Fu, 0u, 0u, 0u, 0u};
    int32_t scaleIndex = -1;
    int sends = 0;
};

struct ScaleRig
{
    explicit ScaleRig(const std::string& extra = "", float declaredBytes = 16.f)
    {
        // The extra lines go in ahead of the PARAMETER line, so the control already has its
        // properties when the port is connected.
        const std::string skin = "COLOUR name='ScaleBack' rgba='181c22ff'\nCOLOUR name='ScaleLine' rgba='4a90d9ff'\n"
                                 "COLOUR name='ScaleDot' rgba='e8eef5ff'\nCOLOUR name='ScaleFill' rgba='4a90d940'\n"
                                 "CONTROL type='Scale4' name='Scale' parent='root' bounds='10 10 140 80'\n"
                                 "PROPERTY control='Scale' name='colours' id='0' value='ScaleBack'\n"
                                 "PROPERTY control='Scale' name='colours' id='2' value='ScaleDot'\n"
                                 "PROPERTY control='Scale' name='colours' id='3' value='ScaleLine'\n"
                                 "PROPERTY control='Scale' name='colours' id='7' value='ScaleFill'\n" +
                                 extra + "PARAMETER control='Scale' port='Scale' module='Osc1' parameter='KScl'\n";
        ViewTestRig::Options options;
        options.bridge = &bridge;
        options.parameters = [this, declaredBytes](RigBridge& b) {
            HB_parameter p("KScl", "Key Scale", 0x304, kUnitGeneric, 0.f, declaredBytes, 0.f);
            // The index is stored as soon as the parameter exists, so the bridge can answer with
            // the block when the control is connected.
            bridge.scaleIndex = b.add(p, 1, 0.f);
        };
        rig = std::make_unique<ViewTestRig>(skin, 160, 100, options);
        scale = rig->controlAs<Scale>("Scale");
    }
    // Must stay declared before the rig, which uses it by pointer: members are destroyed in
    // reverse order, so the bridge goes last.
    ScaleBridge bridge;
    std::unique_ptr<ViewTestRig> rig;
    Scale* scale = nullptr;
};

} // namespace

TEST(ScaleGraph, PointsArePackedFromTheTopByte)
{
    ScaleRig r;
    // 0x30405060 is read from the top byte down: 0x30 is 48 for point 0 and 0x60 is 96 for point
    // 3.
    EXPECT_EQ((std::vector<int32_t>{r.scale->inputOf(0), r.scale->inputOf(1), r.scale->inputOf(2), r.scale->inputOf(3)}),
              (std::vector<int32_t>{48, 64, 80, 96}));
    r.bridge.block[1] = 0x01020304u;
    r.scale->setParameterValue(Scale::kPortScale, r.bridge.block.data());
    EXPECT_EQ(r.scale->outputOf(0), 1);
    EXPECT_EQ(r.scale->outputOf(3), 4);
    EXPECT_LT(r.scale->pointPosition(0).x, r.scale->pointPosition(1).x);
}

TEST(ScaleGraph, PointTexts)
{
    ScaleRig r;
    // The same pair is shown in two ways: as a key scale, input 60 is the note C2; as a velocity
    // scale it is Vel60.
    r.scale->showPointValue(Scale::kPortScale, 60, 100);
    const HB_InfoDisplayRecord* record = r.rig->viewMan().getInfoDisplayRecord(0);
    EXPECT_STREQ(record->getTitle(), "Key Scale");
    EXPECT_STREQ(record->getValueText(), "C2 -> 100");
    EXPECT_STREQ(record->getOwner(), "Oscillator 1");
    ScaleRig velocity("PROPERTY control='Scale' name='scaleVal' id='0' value='YES'\n");
    velocity.scale->showPointValue(Scale::kPortScale, 60, 100);
    record = velocity.rig->viewMan().getInfoDisplayRecord(0);
    EXPECT_STREQ(record->getTitle(), "Velocity Scale");
    EXPECT_STREQ(record->getValueText(), "Vel60 -> 100");
}

TEST(ScaleGraph, DraggingPastANeighbourSwapsTheSlots)
{
    ScaleRig r;
    const vecT<float> start = r.scale->pointPosition(1);
    const HB_Rect g = r.scale->getGraphRect();
    // Seventy ninetieths of the width must read as input 89. That is beyond the 80 of point 2, so
    // the dragged point takes slot 2 and the 80 moves down to slot 1, keeping the inputs in rising
    // order.
    const vecT<float> past{g.x + g.w * 70.f / 90.f, start.y};
    r.rig->press(start);
    EXPECT_EQ(r.scale->getDragPoint(), 1);
    r.rig->moveTo(past);
    EXPECT_EQ(r.scale->getDragPoint(), 2);
    EXPECT_EQ(r.scale->inputOf(1), 80);
    EXPECT_EQ(r.scale->inputOf(2), 89);
    r.rig->release(past);
    // The swap reaches the bridge too: 48, 80, 89, 96 pack to 0x30, 0x50, 0x59, 0x60.
    EXPECT_EQ(r.bridge.block[0], 0x30505960u);
    // the key range ends at the 88th key
    r.rig->press(r.scale->pointPosition(3));
    r.rig->moveTo({g.x + g.w + 40.f, start.y});
    r.rig->release({g.x + g.w + 40.f, start.y});
    EXPECT_EQ(r.scale->inputOf(3), Scale::kHighestKey);
    // a press away from every point is not taken
    EXPECT_FALSE(r.rig->press({g.x + 2.f, g.y + g.h - 2.f}));
    EXPECT_EQ(r.scale->getDragPoint(), -1);
}

TEST(ScaleGraph, HighBitsAreIgnoredThenCleared)
{
    ScaleRig r;
    // Each byte has its top bit set. Only the low seven bits count, so 0xB0 reads as 0x30, which
    // is 48, and 0xFF as 127.
    r.bridge.block[0] = 0xB0C0D0E0u;
    r.bridge.block[1] = 0xFFFFFFFFu;
    r.scale->setParameterValue(Scale::kPortScale, r.bridge.block.data());
    EXPECT_EQ(r.scale->inputOf(0), 48);
    EXPECT_EQ(r.scale->outputOf(0), 127);
    const vecT<float> p = r.scale->pointPosition(0);
    // Dragging one point sends the whole block, so the top bits must be gone from the bytes of all
    // four points, not just the dragged one.
    r.rig->dragFromTo(p, {p.x, p.y + 10.f});
    EXPECT_EQ(r.bridge.block[0] & 0x80808080u, 0u);
    EXPECT_EQ(r.bridge.block[1] & 0x80808080u, 0u);
}

TEST(ScaleGraph, ScaleValSelectsTheVelocityScaleAndRoundTrips)
{
    ScaleRig r("PROPERTY control='Scale' name='scaleVal' id='0' value='YES'\n");
    EXPECT_EQ(r.scale->getVelocityMode(), 1);
    // NO does not switch back to the key scale; the mode set by YES stays.
    r.scale->setProperty("scaleVal", 0, "NO");
    EXPECT_EQ(r.scale->getVelocityMode(), 1);
    char text[4096] = {};
    FILE* file = fmemopen(text, sizeof text - 1, "w");
    r.scale->outputControl(file);
    std::fclose(file);
    EXPECT_NE(std::string(text).find("PROPERTY control='Scale' name='scaleVal' id='0' value='YES'"), std::string::npos);
    // A control in key mode writes no scaleVal line, so the absence of the line stands for the key
    // scale.
    ScaleRig key;
    char keyText[4096] = {};
    file = fmemopen(keyText, sizeof keyText - 1, "w");
    key.scale->outputControl(file);
    std::fclose(file);
    EXPECT_EQ(std::string(keyText).find("scaleVal"), std::string::npos);
}

TEST(ScaleGraph, DeclaredSizesBeyondTheBlockAreBound)
{
    ScaleRig r("", 4096.f);
    // 1024 words match the declared 4096 bytes, so the source is as long as the parameter claims
    // while the control keeps only its own block.
    std::vector<uint32_t> big(1024, 0x10101010u);
    r.scale->setParameterValue(Scale::kPortScale, big.data());
    EXPECT_EQ(r.scale->getBlock().velocityPointsY, 0x10101010u);
}

TEST(ScaleGraph, Pictures)
{
    ScaleRig r;
    // Outputs of 32, 80, 106 and 127 give a rising curve in place of the flat default.
    r.bridge.block[1] = 0x20506A7Fu;
    r.scale->setParameterValue(Scale::kPortScale, r.bridge.block.data());
    r.rig->hover(r.scale->pointPosition(2));
    r.rig->expectImage("tests/data/HB_View/Controls/scale-graph-key.png");
    ScaleRig velocity("PROPERTY control='Scale' name='scaleVal' id='0' value='YES'\n");
    // The velocity picture uses words 2 and 3: inputs 0, 32, 64, 96 with outputs 16, 48, 96, 112.
    velocity.bridge.block[2] = 0x00204060u;
    velocity.bridge.block[3] = 0x10306070u;
    velocity.scale->setParameterValue(Scale::kPortScale, velocity.bridge.block.data());
    velocity.rig->expectImage("tests/data/HB_View/Controls/scale-graph-velocity.png");
}
