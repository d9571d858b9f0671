// The generic EQ view over the real engine's "EQ1", on screen: a test skin binds the view's description
// port to the module's description parameter, the view connects its bands from it, and a drag with the
// real pointer (XTest) on the second band's handle moves that band's frequency and gain in the engine.
#include "ClapScreenRig.h"
#include "Controls/EQ/HB_GenericEQ_View.h"
#include "Drawing/HB_X11_Context.h"
#include "Exchange/HB_Dialog.h"
#include "HB_CLAP_Entry.h"
#include "HB_CLAP_Plugin.h"
#include "HB_CLAP_View_Interface.h"
#include "Support/ReferenceImage.h"
#include "TestSupport.h"
#include "X11SkinEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace
{

constexpr int kEqScreenWidth = 472, kEqScreenHeight = 264;

// The view at twice its design size, coloured so each band and the sum tell apart.
std::string eqScreenSkin()
{
    std::string skin = "COLOUR name='eqBack' rgba='181c22ff'\n"
                       "COLOUR name='eqBorder' rgba='505860ff'\n"
                       "COLOUR name='eqValue' rgba='f0f0f0ff'\n"
                       "COLOUR name='eqNeutral' rgba='808890a0'\n"
                       "COLOUR name='eqGain' rgba='ffd040ff'\n"
                       "COLOUR name='eqText' rgba='101010ff'\n"
                       "CONTROL type='GenericEQ_View' name='EQ' parent='root' bounds='15 15 442 234'\n"
                       "PARAMETER control='EQ' port='EQ Description' module='EQ1' parameter='EqDesc'\n";
    const char* bandColours[] = {"e05050", "50c050", "5080ff", "e0c040", "c050e0", "40c0c0"};
    const auto slot = [&skin](int id, const std::string& colour) {
        skin +=
            "PROPERTY control='EQ' name='colours' id='" + std::to_string(id) + "' value='" + colour + "'\n";
    };
    for (int b = 0; b < 6; ++b)
    {
        const std::string name = "eqBand" + std::to_string(b + 1);
        skin += "COLOUR name='" + name + "' rgba='" + bandColours[b] + "ff'\n";
        skin += "COLOUR name='" + name + "Fill' rgba='" + bandColours[b] + "38'\n";
        slot(HB_View_GenericEQ_View::kColourHandle1 + b, name);
        slot(HB_View_GenericEQ_View::kColourOutline1 + b, name);
        slot(HB_View_GenericEQ_View::kColourFill1 + b, name + "Fill");
    }
    slot(HB_View_GenericEQ_View::kColourBackground, "eqBack");
    slot(HB_View_GenericEQ_View::kColourBorder, "eqBorder");
    slot(HB_View_GenericEQ_View::kColourValue, "eqValue");
    slot(HB_View_GenericEQ_View::kColourNeutralLine, "eqNeutral");
    slot(HB_View_GenericEQ_View::kColourGainHandle, "eqGain");
    slot(HB_View_GenericEQ_View::kColourHandleText, "eqText");
    return skin;
}

struct ClapGenericEQScreen : claptest::ProductScreenTest
{
};

} // namespace

TEST_F(ClapGenericEQScreen, ADragOnTheSecondBandMovesItsFrequencyAndGainInTheEngine)
{
    claptest::ProductRig rig;
    ASSERT_TRUE(rig.create());
    HB_CLAP_View_Interface bridge(rig.object());
    X11SkinEditor editor(&bridge, kEqScreenWidth, kEqScreenHeight, eqScreenSkin());
    X11_REQUIRE(editor.host);
    ASSERT_TRUE(editor.open());
    claptest::InstantAlerts alerts; // over the editor's own dialogs, which it installs when it opens
    editor.pump(5);
    // parameters are found once the editor has taken the module records: band 2 a bell (the default patch
    // leaves it off), the shelves and band 4 lifted or cut
    const auto set = [&bridge](const char* name, float value)
    {
        const HB_parameter* p = bridge.findParameter("EQ1", name);
        ASSERT_NE(p, nullptr) << name;
        bridge.view_setParameter(p->paramNumber, &value);
    };
    set("B2FType", 3.f); // the module's bell
    set("B1Gain", 5.f);
    set("B4Gain", -6.f);
    set("B6Gain", 4.f);
    editor.pump(3);
    auto* view = dynamic_cast<HB_View_GenericEQ_View*>(editor.find("EQ"));
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->description(), nullptr) << "the module's description reached the view";
    ASSERT_EQ(view->bands().bandCount, 6);
    ASSERT_EQ(view->bands().bandType[1], kGenericEQ_Peak);
    const HB_parameter* frequency = bridge.findParameter("EQ1", "B2Freq");
    const HB_parameter* gain = bridge.findParameter("EQ1", "B2Gain");
    ASSERT_NE(frequency, nullptr);
    ASSERT_NE(gain, nullptr);
    // band k's ports hold the module's band parameters: frequency, gain, Q, pan, shift and (mode 0) type
    using S = HB_GenericEQ_BandState;
    for (int k = 0; k < 6; ++k)
    {
        const std::string band = "B" + std::to_string(k + 1);
        const struct
        {
            int port;
            const char* field;
        } bound[] = {{S::kPortFreq + k, "Freq"},
                     {S::kPortGain + k, "Gain"},
                     {S::kPortQ + k, "Q"},
                     {S::kPortPan + k, "Pan"},
                     {S::kPortStereoShift + k, "FrqSh"},
                     {S::kPortFilterType + k, "FType"}};
        for (const auto& b : bound)
            EXPECT_EQ(view->getParamInfo(b.port), bridge.findParameter("EQ1", (band + b.field).c_str()))
                << band << b.field;
    }
    EXPECT_EQ(view->getParamInfo(S::kPortFreq + 6), nullptr);
    const float frequencyBefore = editor.value(frequency->paramNumber),
                gainBefore = editor.value(gain->paramNumber);

    // 40 pixels right and 24 up at twice the design size: +10 frequency units, +6 dB
    const vecT<float> handle = view->handleCentre(1);
    const int x = static_cast<int>(std::lround(handle.x)), y = static_cast<int>(std::lround(handle.y));
    editor.host.movePointer(x, y);
    editor.pump(3);
    editor.host.button(1, true);
    editor.pump(3);
    for (int step = 1; step <= 4; ++step)
    {
        editor.host.movePointer(x + 10 * step, y - 6 * step);
        editor.pump(3);
    }
    editor.host.button(1, false);
    editor.pump(5);

    EXPECT_NEAR(editor.value(frequency->paramNumber), frequencyBefore + 10.f, 0.26f);
    EXPECT_NEAR(editor.value(gain->paramNumber), gainBefore + 6.f, 0.26f);
    EXPECT_NEAR(view->bands().freq[1], editor.value(frequency->paramNumber), 1e-4f);

    // what the screen shows
    editor.window.connection().sync();
    const std::vector<uint32_t> shown =
        editor.window.window()->readPixels({0, 0, kEqScreenWidth, kEqScreenHeight});
    ASSERT_EQ(shown.size(), size_t(kEqScreenWidth) * kEqScreenHeight);
    HB_X11_Context picture(kEqScreenWidth, kEqScreenHeight);
    for (int row = 0; row < kEqScreenHeight; ++row)
        for (int column = 0; column < kEqScreenWidth; ++column)
            picture.getPixels()[size_t(row) * picture.getStride() + column] =
                shown[size_t(row) * kEqScreenWidth + column];
    expectImage(picture, "tests/data/HB_View/Controls/GenericEQ/screen-eq1-drag.png", 2);
}
