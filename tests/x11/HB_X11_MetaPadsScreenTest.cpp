// The pads over the core's metaparameters on a real display: an XTest drag on the XY pad moves
// "X_1" and "Y_1", one on the meta XY pad moves "X_2" and "Y_2", one on a multi XY handle moves its
// two float parameters (its ports take plain floats only), all read back through the view
// interface; then the window with every pad and dial matches its picture.
#include "Support/ReferenceImage.h"
#include "Support/RigBridge.h"
#include "Support/ViewCoreTestRig.h"
#include "X11SkinEditor.h"
#include "X11TestRig.h"

#include <string>

namespace
{

constexpr int kWidth = 320, kHeight = 150;

// The core module's metaparameter sources as the engine describes them (type 2, -100..100), and
// one slot of metaparameter 1 for the meta range.
struct MetaBridge : RigBridge
{
    MetaBridge()
    {
        for (const char* name : {"X_1", "Y_1", "X_2", "Y_2", "X_3", "Y_3", "X_4", "Y_4"})
        {
            HB_parameter p(name, name, 2, kUnitGeneric, -100.f, 100.f, 0.f);
            p.flags |= kParamFlagAutomatable;
            add(p, 0, 0.f);
        }
        for (const char* name : {"ML11", "MR11"})
            add(HB_parameter(name, name, k_float, kUnitGeneric, -100.f, 100.f, 0.f), 0, 0.f);
        add(HB_parameter("MT11", "MT11", k_target, kUnitGeneric, -1.f, 20.f, -1.f), 0, 6.f); // aims at "X_4"
        add(HB_parameter("Angle", "Angle", k_float, kUnitGeneric, 0.f, 100.f, 0.f), 1, 12.5f);
        add(HB_parameter("Radius", "Radius", k_float, kUnitGeneric, 0.f, 100.f, 0.f), 1, 70.f);
        for (const char* name : {"HX", "HY"}) add(HB_parameter(name, name, k_float, kUnitGeneric, -100.f, 100.f, 0.f), 1, 0.f);
        publish();
    }
};

class DarkRoot : public viewcoretest::TestControl
{
  public:
    using TestControl::TestControl;
    void draw(HB_Context* context, const HB_Rect&) override
    {
        context->setRGBA32(0x202428ffu);
        context->fillRect(getBounds());
    }
};

std::string bind(const char* control, const char* port, const char* parameter, const char* module = "VAzad")
{
    return std::string("PARAMETER control='") + control + "' port='" + port + "' module='" + module +
           "' parameter='" + parameter + "'\n";
}

std::string colour(const char* control, int slot, const char* name)
{
    return std::string("PROPERTY control='") + control + "' name='colours' id='" + std::to_string(slot) +
           "' value='" + name + "'\n";
}

const std::string kSkin =
    "COLOUR name='Face' rgba='2c323cff'\nCOLOUR name='Line' rgba='5f87afff'\nCOLOUR name='Mark' rgba='f0a030ff'\n"
    "CONTROL type='XY' name='Pad' parent='root' bounds='10 10 107 107'\n" + bind("Pad", "X Value", "X_1") +
    bind("Pad", "Y Value", "Y_1") + colour("Pad", 0, "Face") + colour("Pad", 1, "Line") + colour("Pad", 2, "Mark") +
    "CONTROL type='MetaXY' name='Meta' parent='root' bounds='130 10 60 60'\n" + bind("Meta", "MetaX Value1", "X_2") +
    bind("Meta", "MetaY Value1", "Y_2") + "PROPERTY control='Meta' name='displayMode' id='0' value='1'\n" +
    colour("Meta", 0, "Mark") +
    "CONTROL type='MultiXY' name='Multi' parent='root' bounds='200 10 107 107'\n" +
    bind("Multi", "XY 1 X", "HX", "Osc1") + bind("Multi", "XY 1 Y", "HY", "Osc1") + colour("Multi", 0, "Mark") +
    "CONTROL type='MetaRange' name='Range' parent='root' bounds='130 80 60 24'\n" + bind("Range", "Upper", "ML11") +
    bind("Range", "Lower", "MR11") + bind("Range", "Param", "MT11") + colour("Range", 1, "Line") +
    colour("Range", 2, "Mark") +
    "CONTROL type='RadiusDial' name='Dial' parent='root' bounds='130 110 36 36'\n" +
    bind("Dial", "RadiusDial Angle", "Angle", "Osc1") + bind("Dial", "RadiusDial Radius", "Radius", "Osc1") +
    "CONTROL type='SnapshotDial' name='Snap' parent='root' bounds='180 110 36 36'\n" + colour("Snap", 1, "Line");

struct MetaPadsEditor : MetaBridge, X11SkinEditor
{
    MetaPadsEditor()
        : X11SkinEditor(static_cast<MetaBridge*>(this), kWidth, kHeight, kSkin,
                        [](HB_ViewMan* viewMan, HB_Rect bounds) { return new DarkRoot(viewMan, bounds); })
    {
    }
    // Press at from, move there in steps, release; each step pumped.
    void drag(vecT<float> from, vecT<float> to)
    {
        host.movePointer(static_cast<int>(from.x), static_cast<int>(from.y));
        pump(3);
        host.button(1, true);
        pump(3);
        for (int i = 1; i <= 5; ++i)
        {
            const float t = static_cast<float>(i) / 5.f;
            host.movePointer(static_cast<int>(from.x + (to.x - from.x) * t), static_cast<int>(from.y + (to.y - from.y) * t));
            pump(2);
        }
        host.button(1, false);
        pump(3);
    }
    int32_t id(const char* name) { return indexOf(name); }
};

} // namespace

TEST(HB_X11_MetaPads, XTestDragsMoveTheMetaparametersAndThePictureMatches)
{
    MetaPadsEditor editor;
    X11_REQUIRE(editor.host);
    ASSERT_TRUE(editor.open());
    editor.pump(5);

    // The XY pad maps the pointer: its inset corners are the ranges' ends.
    editor.drag({63.f, 63.f}, {93.f, 33.f});
    x11test::pumpUntil([&] { editor.pump(); }, [&] { return editor.value(editor.id("X_1")) > 0.f; });
    EXPECT_NEAR(editor.value(editor.id("X_1")), 200.f * (93.f - 13.f) / 100.f - 100.f, 1.5f);
    EXPECT_NEAR(editor.value(editor.id("Y_1")), 100.f - 200.f * (33.f - 13.f) / 100.f, 1.5f);

    // The meta XY pad moves relatively: 20 px right and 10 px up at 2 units a pixel.
    editor.drag({160.f, 40.f}, {180.f, 30.f});
    x11test::pumpUntil([&] { editor.pump(); }, [&] { return editor.value(editor.id("X_2")) > 0.f; });
    EXPECT_NEAR(editor.value(editor.id("X_2")), 40.f, 0.5f);
    EXPECT_NEAR(editor.value(editor.id("Y_2")), 20.f, 0.5f);

    // The multi XY handle starts in the middle and follows the pointer in whole units.
    const vecT<float> handle = editor.centreOf("Multi");
    editor.drag(handle, {handle.x - 29.f, handle.y + 29.f});
    x11test::pumpUntil([&] { editor.pump(); }, [&] { return editor.value(editor.id("HX")) < 0.f; });
    EXPECT_NEAR(editor.value(editor.id("HX")), -200.f * 29.f / 87.f, 1.f);
    EXPECT_NEAR(editor.value(editor.id("HY")), -200.f * 29.f / 87.f, 1.f);

    editor.pump(5);
    editor.host.saveScreen("meta-pads.png", 0, 0, kWidth, kHeight);
    expectImage(editor.viewMan->getWindowContext(), "tests/data/HB_View/MetaXY/x11-meta-pads.png");
}
