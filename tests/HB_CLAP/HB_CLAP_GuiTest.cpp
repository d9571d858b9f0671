// The editor's CLAP side: which windows it accepts, calls in the wrong order, the host flush
// protocol of the GUI ring, preset file names, and (with an X display) opening and closing the
// editor under a host window many times without leaving anything behind.
#include "ClapTestHost.h"
#include "ComplexRelayCheck.h"
#include "Controls/Basic/HB_View_Knob.h"
#include "Controls/Basic/HB_View_ValueDisplay.h"
#include "Curves/UnoSpline_Array.h"
#include "EditorNewsCheck.h"
#include "Engine/Preferences/HB_AudioManPreferences.h"
#include "Engine/Quenta3_AudioMan.h"
#include "Engine/Render/HB_SilenceGate.h"
#include "Exchange/HB_Dialog.h"
#include "Files/HB_SpecialFolders.h"
#include "HB_CLAP_Entry.h"
#include "HB_CLAP_View_Interface.h"
#include "OpenDescriptors.h"
#include "Platform/clap/ClapGui.h"
#include "Platform/png/PngDecoder.h"
#include "Platform/x11/X11Connection.h"
#include "Platform/x11/X11Window.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/Model/PresetListEditor.h"
#include "TestSupport.h"
#include "ValueReadCheck.h"
#include "ViewMan/Skin/HB_CarriedSkin.h"
#include "ViewMan/Skin/HB_ResourcePaths.h"
#include "ViewMan/Skin/HB_SkinLocation.h"
#include "ViewMan/X11/HB_X11_ViewMan.h"
#include "X11TestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{

int gGuiTestFlushes = 0;

struct GuiRig : claptest::PluginRig
{
    GuiRig() : claptest::PluginRig(clap_entry)
    {
        host.params.request_flush = [](const clap_host*) { ++gGuiTestFlushes; };
        gGuiTestFlushes = 0;
    }
    const clap_plugin_gui* gui() const { return ext<clap_plugin_gui>(CLAP_EXT_GUI); }
    HB_CLAP_Plugin* object() const { return static_cast<HB_CLAP_Plugin*>(clap::helpers::Plugin::from(plugin)); }
};

struct ClapGui : ::testing::Test
{
    void SetUp() override { ASSERT_TRUE(clap_entry.init("Quenta3.clap")); }
    void TearDown() override { clap_entry.deinit(); }

    // the editors open the preset database and scan the user's folders: each test has its own
    TempFolder home;
    ScopedXdgFolders xdg{home.path()};
};
// The editor under a host: a plain window at the screen's origin, the default skin's size.
struct ClapGuiX11 : ClapGui
{
    void SetUp() override
    {
        ClapGui::SetUp();
        if (HasFatalFailure()) return;
        X11_REQUIRE(screen);
        rig = std::make_unique<GuiRig>();
        ASSERT_TRUE(rig->create());
        gui = rig->gui();
    }
    void TearDown() override
    {
        rig.reset(); // the plug-in goes before the entry
        ClapGui::TearDown();
    }
    // The host's timer tick after the server has what the test sent.
    void tick()
    {
        screen.host.sync();
        rig->ext<clap_plugin_timer_support>(CLAP_EXT_TIMER_SUPPORT)->on_timer(rig->plugin, 7);
    }
    // Host timer ticks over a little more than the editor's opening glides last (200 ms): until
    // then the racks' panels are still sliding to their places.
    void settle()
    {
        for (int round = 0; round < 16; ++round)
        {
            tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    }
    // Attaches and shows the editor and lets its first tick run; its bridge, or null.
    HB_CLAP_View_Interface* showEditor()
    {
        if (!attach() || !gui->show(rig->plugin)) return nullptr;
        std::this_thread::sleep_for(HB_X11_ViewMan::kFirstTickDelay + std::chrono::milliseconds(50));
        tick();
        return rig->object()->getViewInterface();
    }
    bool attach() const
    {
        clap_window window{CLAP_WINDOW_API_X11, {}};
        window.x11 = screen.parentId();
        return gui->create(rig->plugin, CLAP_WINDOW_API_X11, false) && gui->set_parent(rig->plugin, &window);
    }

    x11test::HostRig screen{1200, 600};
    std::unique_ptr<GuiRig> rig;
    const clap_plugin_gui* gui = nullptr;
};

} // namespace

TEST_F(ClapGui, OnlyEmbeddedX11IsAccepted)
{
    GuiRig rig;
    ASSERT_TRUE(rig.create());
    const clap_plugin_gui* gui = rig.gui();
    ASSERT_NE(gui, nullptr);
    const struct
    {
        const char* api;
        bool floating;
        bool accepted;
    } cases[] = {{"x11", false, true}, {"x11", true, false}, {"X11", false, false},
                 {"cocoa", false, false}, {"cocoa", true, false}, {nullptr, false, false}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(gui->is_api_supported(rig.plugin, c.api, c.floating), c.accepted) << (c.api ? c.api : "null");
        if (!c.accepted) { EXPECT_FALSE(gui->create(rig.plugin, c.api, c.floating)); }
    }
}

TEST_F(ClapGui, CallsBeforeCreateAreAnsweredWithoutAnEditor)
{
    GuiRig rig;
    ASSERT_TRUE(rig.create());
    const clap_plugin_gui* gui = rig.gui();
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(gui->get_size(rig.plugin, &w, &h));
    EXPECT_EQ(w, 1200u);
    EXPECT_EQ(h, 600u);
    EXPECT_TRUE(gui->set_size(rig.plugin, 800, 400));
    EXPECT_FALSE(gui->set_scale(rig.plugin, 2.0));
    clap_window window{CLAP_WINDOW_API_X11, {}};
    window.x11 = 1;
    EXPECT_FALSE(gui->set_parent(rig.plugin, &window));
    EXPECT_TRUE(rig.host.logged("Please call guiCreate() before"));
    gui->destroy(rig.plugin);
    gui->destroy(rig.plugin); // nothing to release twice
    EXPECT_EQ(rig.object()->getViewInterface(), nullptr);
}

TEST(ClapGuiNames, PresetFileNamesSplitAtTheirExtension)
{
    const struct
    {
        const char* text;
        bool split;
        const char* name;
        const char* extension;
    } cases[] = {{"Bass.vqp", true, "Bass", ".vqp"},
                 {"A.b.vqp", true, "A.b", ".vqp"},
                 {"Bassline", true, "Bassline", ""},
                 {"Bass.vq", true, "Bass.vq", ""}, // a point among the last three is no extension
                 {"a.vq", false, "", ""},
                 {"", false, "", ""}};
    for (const auto& c : cases)
    {
        HB_CLAP_View_Interface::PresetName out;
        EXPECT_EQ(HB_CLAP_View_Interface::splitPresetFileName(c.text, &out), c.split) << c.text;
        EXPECT_EQ(out.name, c.name) << c.text;
        EXPECT_EQ(out.extension, c.extension) << c.text;
    }
}

TEST_F(ClapGui, AFullRingCostsAHundredAndOneFlushesThenTheRecordIsDropped)
{
    GuiRig rig;
    ASSERT_TRUE(rig.create());
    HB_CLAP_Plugin* plugin = rig.object();
    HB_CLAP_View_Interface bridge(plugin);
    int32_t index = -1;
    for (int32_t i = 0; i < bridge.getNumParameters() && index < 0; ++i)
        if (const HB_parameter* info = bridge.getParamInfo(i, false);
            info && (info->type & 0xFF) != k_complex && !(info->extraFlags & HB_CLAP_View_Interface::kExtraImmediate))
            index = i;
    ASSERT_GE(index, 0);
    while (plugin->pushGuiEvent({})) {}
    gGuiTestFlushes = 0;
    bridge.setParameterGesture(index, true); // a begin goes out at once
    EXPECT_EQ(gGuiTestFlushes, HB_CLAP_View_Interface::kFlushAttempts + 1);
    EXPECT_TRUE(rig.host.logged("Host didn't react to our request to flush the parameters. Parameter changes via "
                                "GUI will be dropped."));
    // an end waits for the tick, and is sent when the bridge goes mid-drag
    gGuiTestFlushes = 0;
    bridge.setParameterGesture(index, false);
    EXPECT_EQ(gGuiTestFlushes, 0);
    bridge.flushPending();
    EXPECT_EQ(gGuiTestFlushes, HB_CLAP_View_Interface::kFlushAttempts + 1);
}

TEST_F(ClapGui, AnEditorOfTheEngineMakesItsPresetsListAndReleasesItBeforeClosing)
{
    GuiRig rig;
    ASSERT_TRUE(rig.create());
    HB_CLAP_View_Interface bridge(rig.object());
    for (int round = 0; round < 2; ++round) // a reopened editor makes its lists anew
    {
        HB_ViewMan viewMan(&bridge, 0, nullptr);
        viewMan.getResources().setResourcePath(kResourceScripts, home.path() + "/skin/Scripts");
        viewMan.initialize();
        ModulePresetList* list = bridge.getModulePresetList("Presets");
        ASSERT_NE(list, nullptr) << round;
        HB_ProcessDescription engine{};
        bridge.getProcessDescription(engine);
        EXPECT_STREQ(list->getEditor()->getProcessDescription().sub, engine.sub) << round;
        EXPECT_STRNE(engine.sub, "") << round;
        EXPECT_TRUE(list->hasDatabase()) << round;
        EXPECT_NE(list->getRootFolder()->find("User", true), nullptr) << round;
        for (int tick = 0; tick < 3; ++tick)
            viewMan.timerTick(); // the list's timer work runs from the view manager's tick
        viewMan.beforeDelete();
        EXPECT_EQ(bridge.getModulePresetList("Presets"), nullptr) << round;
    }
}

// Every parameter the host sees, by id.
static std::vector<double> guiTestParameterValues(const claptest::PluginRig& rig)
{
    const auto* params = rig.ext<clap_plugin_params>(CLAP_EXT_PARAMS);
    std::vector<double> values(params->count(rig.plugin));
    for (uint32_t i = 0; i < values.size(); ++i)
    {
        clap_param_info info{};
        double value = 0.0;
        if (params->get_info(rig.plugin, i, &info) && params->get_value(rig.plugin, info.id, &value))
            values[i] = value;
    }
    return values;
}

// A preset of the user's, saved by the browser's own writer, whose header is later damaged: the
// browser's load refuses it with a line that says so, and every parameter keeps its value.
TEST_F(ClapGui, APresetWithADamagedHeaderIsRefusedAndTheSoundStays)
{
    namespace fs = std::filesystem;
    GuiRig rig;
    ASSERT_TRUE(rig.create());
    HB_CLAP_View_Interface bridge(rig.object());
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    viewMan.getResources().setResourcePath(kResourceScripts, home.path() + "/skin/Scripts");
    viewMan.initialize();
    ModulePresetList* list = bridge.getModulePresetList("Presets");
    ASSERT_NE(list, nullptr);
    const HB_parameter* volume = bridge.findParameter("Osc1", "Vol");
    ASSERT_NE(volume, nullptr);
    float value = 80.f;
    bridge.view_setParameter(volume->paramNumber, &value);
    auto* user = dynamic_cast<PresetFileFolder*>(list->getRootFolder()->find("User", true));
    ASSERT_NE(user, nullptr);
    ASSERT_TRUE(list->savePatch("Fixture Bass", true, false, user));
    fs::path saved;
    for (const auto& entry : fs::directory_iterator(user->getDirectory()))
        if (entry.path().stem() == "Fixture Bass") saved = entry.path();
    ASSERT_FALSE(saved.empty()) << "the writer saved the preset";

    value = 30.f; // the sound now differs from the preset's
    bridge.view_setParameter(volume->paramNumber, &value);
    const std::vector<double> before = guiTestParameterValues(rig);
    std::string bytes;
    {
        std::ifstream in(saved, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(bytes.size(), 16u);
    for (size_t i = 0; i < 7; ++i) // the first line's key
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
    std::ofstream(saved, std::ios::binary | std::ios::trunc) << bytes;

    LogCapture log;
    list->loadPresetFromPath(saved);
    EXPECT_TRUE(log.contains("state refused (the mark line is damaged)")) << log.text();
    EXPECT_TRUE(log.contains("'" + saved.string() + "' was refused: its state is damaged")) << log.text();
    EXPECT_EQ(guiTestParameterValues(rig), before) << "the sound stays";
    viewMan.beforeDelete();
}

TEST_F(ClapGuiX11, TheEditorOpensAndClosesAHundredTimesCleanly)
{
    const int timersBefore = rig->host.timersRegistered;
    // the first round settles what lives for the process (fonts, caches); its editor waits for its
    // first tick, which makes the preset lists and with them the folder watches the process keeps.
    // A later round ticks only when the machine makes it slower than the first tick's delay, and
    // must leave nothing either way
    std::map<int, std::string> descriptorsBefore;
    std::map<std::string, long> resourcesBefore;
    for (int round = 0; round < 100; ++round)
    {
        ASSERT_TRUE(attach()) << round;
        EXPECT_TRUE(gui->show(rig->plugin));
        if (round == 0) std::this_thread::sleep_for(HB_X11_ViewMan::kFirstTickDelay + std::chrono::milliseconds(50));
        const auto* timer = rig->ext<clap_plugin_timer_support>(CLAP_EXT_TIMER_SUPPORT);
        timer->on_timer(rig->plugin, 7);
        EXPECT_EQ(rig->host.timersRegistered, timersBefore + 1) << round;
        gui->destroy(rig->plugin);
        EXPECT_EQ(rig->host.timersRegistered, timersBefore) << round;
        if (round == 0)
        {
            resourcesBefore = screen.serverResources();
            descriptorsBefore = openDescriptors();
        }
    }
    const std::map<int, std::string> descriptorsAfter = openDescriptors();
    EXPECT_EQ(descriptorsAfter.size(), descriptorsBefore.size())
        << "descriptors go with each editor; opened since the first round:\n"
        << descriptorsOpenedSince(descriptorsBefore, descriptorsAfter);
    screen.host.sync();
    EXPECT_EQ(screen.serverResources(), resourcesBefore) << "windows, pixmaps, GCs and connections go with each editor";
    EXPECT_FALSE(rig->host.logged("X error"));
}

// The editor asks the engine for the settings the engine holds and shows a guess until the
// answer comes. A guess written to the preferences file would reach every later engine through
// the next editor that reads the file: here, how every later instance names its parameters.
TEST_F(ClapGuiX11, TheEditorsGuessOfAnEngineSettingReachesNoEngine)
{
    for (int round = 0; round < 2; ++round) // the second editor reads what the first wrote
    {
        ASSERT_NE(showEditor(), nullptr) << round;
        gui->destroy(rig->plugin);
    }
    GuiRig later;
    ASSERT_TRUE(later.create());
    for (const char* key : {"ShortModuleName", "PrefixParamNamesWithModule"})
    {
        int32_t inEditor = -1, inLater = -1;
        ASSERT_TRUE(rig->engine()->getPreference(key, &inEditor)) << key;
        ASSERT_TRUE(later.engine()->getPreference(key, &inLater)) << key;
        EXPECT_EQ(inEditor, inLater) << key;
    }
    int32_t shortNames = 0;
    ASSERT_TRUE(later.engine()->getPreference("ShortModuleName", &shortNames));
    EXPECT_EQ(shortNames, 1) << "the engine's own default holds";
}

// The editor's constructor and preferences reach the engine while the render runs: opening,
// painting and closing it beside a playing audio thread must touch nothing the render uses
// unguarded (the thread sanitizer build runs this under a virtual display).
TEST_F(ClapGuiX11, TheEditorOpensPaintsAndClosesWhileAnotherThreadProcesses)
{
    ASSERT_TRUE(rig->activate(48000.0, 512));
    std::atomic<bool> playing{true};
    std::atomic<int> blocks{0};
    std::thread player(
        [&]
        {
            claptest::InputEvents chord;
            for (int16_t key : {48, 55, 64})
                chord.noteOn(0, key, 0.8);
            rig->process(256, chord);
            while (playing.load(std::memory_order_relaxed))
            {
                rig->process(256);
                blocks.fetch_add(1, std::memory_order_relaxed);
            }
        });
    const auto* timer = rig->ext<clap_plugin_timer_support>(CLAP_EXT_TIMER_SUPPORT);
    for (int round = 0; round < 20 && !HasFailure(); ++round)
    {
        EXPECT_TRUE(attach()) << round;
        EXPECT_TRUE(gui->show(rig->plugin)) << round;
        std::this_thread::sleep_for(HB_X11_ViewMan::kFirstTickDelay + std::chrono::milliseconds(20));
        timer->on_timer(rig->plugin, 7);
        screen.host.sync();
        // the voice page shows its background: the tick painted
        const std::vector<uint32_t> pixel = screen.parent->readPixels({4, 40, 1, 1});
        const auto* rgba = reinterpret_cast<const uint8_t*>(pixel.data());
        if (pixel.size() == 1u)
            EXPECT_EQ((std::array<uint8_t, 3>{rgba[0], rgba[1], rgba[2]}), (std::array<uint8_t, 3>{0x23, 0x2a, 0x33}))
                << round;
        else
            ADD_FAILURE() << "no pixel read in round " << round;
        gui->destroy(rig->plugin);
    }
    playing.store(false);
    player.join();
    EXPECT_GT(blocks.load(), 20) << "the audio thread kept playing";
    EXPECT_FALSE(rig->host.logged("X error"));
}

TEST_F(ClapGuiX11, TheDefaultSkinPaintsEachAreaAtItsPlace)
{
    ASSERT_TRUE(attach());
    ASSERT_TRUE(gui->show(rig->plugin));
    std::this_thread::sleep_for(HB_X11_ViewMan::kFirstTickDelay + std::chrono::milliseconds(50));
    rig->ext<clap_plugin_timer_support>(CLAP_EXT_TIMER_SUPPORT)->on_timer(rig->plugin, 7);
    screen.host.sync();
    const std::vector<uint32_t> pixels = screen.parent->readPixels({0, 0, 1200, 600});
    ASSERT_EQ(pixels.size(), 1200u * 600u);
    // the top bar, the voice page under it and the band of the scope and keyboard at the bottom, each
    // with its own background colour (R, G, B)
    const struct
    {
        const char* area;
        int y;
        uint8_t r, g, b;
    } cases[] = {{"top bar", 2, 0x14, 0x17, 0x1b},
                 {"voice page", 40, 0x23, 0x2a, 0x33},
                 {"scope and keyboard", 596, 0x1a, 0x1e, 0x24}};
    for (const auto& c : cases)
        for (int x : {10, 600, 1190})
        {
            const auto* rgba = reinterpret_cast<const uint8_t*>(&pixels[static_cast<size_t>(c.y) * 1200 + x]);
            EXPECT_EQ(rgba[0], c.r) << c.area << " at " << x;
            EXPECT_EQ(rgba[1], c.g) << c.area << " at " << x;
            EXPECT_EQ(rgba[2], c.b) << c.area << " at " << x;
        }
    settle(); // the picture to look at shows the panels at rest, not mid-glide
    screen.host.sync();
    screen.saveScreen("clap-editor-default-skin.png", 0, 0, 1200, 600);
    gui->destroy(rig->plugin);
}

// A broken copy of the product's skin in the user's data folder still wins over the carried one:
// its script cut off mid-line, a line whose bounds are no numbers, another whose quote never
// closes, and a panel picture gone. The editor opens on what loads, and the reader says where.
TEST_F(ClapGuiX11, ABrokenUserSkinOpensOnWhatLoadsAndTheReaderSaysWhere)
{
    namespace fs = std::filesystem;
    const fs::path carried = HB_carriedSkinFolder("Quenta3");
    ASSERT_FALSE(carried.empty());
    const char* data = std::getenv("XDG_DATA_HOME"); // the rig's own user folders
    ASSERT_NE(data, nullptr);
    const fs::path user = fs::path(data) / "ostrel" / "Quenta3" / "Skin";
    fs::create_directories(user.parent_path());
    fs::copy(carried, user, fs::copy_options::recursive);
    const fs::path script = user / "Scripts" / "Quenta3.txt";
    std::string text;
    {
        std::ifstream in(script, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto replaceOnce = [&](const std::string& from, const std::string& to)
    {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replaceOnce("name='PresetSave' bounds='0 0 60 24'", "name='PresetSave' bounds='0 zero 60'");
    replaceOnce("PROPERTY control='TopBar' name='spacing' id='0' value='8'",
                "PROPERTY control='TopBar' name='spacing' id='0' value='8");
    const size_t cut = text.find("value='VoiceFxPanel126'");
    ASSERT_NE(cut, std::string::npos);
    text.resize(cut + 10); // the rest of the file is lost in the middle of a line
    std::ofstream(script, std::ios::binary | std::ios::trunc) << text;
    ASSERT_TRUE(fs::remove(user / "Images" / "Panes" / "OscPanel.png"));

    LogCapture log;
    ASSERT_NE(showEditor(), nullptr);
    screen.host.sync();
    screen.saveScreen("clap-editor-broken-user-skin.png", 0, 0, 1200, 600);
    EXPECT_TRUE(log.contains("LOADING " + script.string())) << "the user's skin wins";
    EXPECT_TRUE(log.contains("a quote is not closed")) << log.text();
    EXPECT_TRUE(log.contains("the script ends inside the line (cut)")) << log.text();
    const std::vector<uint32_t> pixels = screen.parent->readPixels({0, 0, 1200, 600});
    ASSERT_EQ(pixels.size(), 1200u * 600u);
    const auto* rgba = reinterpret_cast<const uint8_t*>(&pixels[2 * 1200 + 1190]);
    EXPECT_EQ((std::array<uint8_t, 3>{rgba[0], rgba[1], rgba[2]}), (std::array<uint8_t, 3>{0x14, 0x17, 0x1b}))
        << "the top bar of the user's skin is painted";
    gui->destroy(rig->plugin);
    EXPECT_FALSE(rig->host.logged("X error"));
}

// The patch saver draws no text of its own, and its background colour is filled over its picture:
// the skin shows it by its picture alone.
TEST_F(ClapGuiX11, ThePresetSaverShowsItsPicture)
{
    ASSERT_NE(showEditor(), nullptr);
    screen.host.sync();
    screen.saveScreen("clap-editor-preset-saver.png", 330, 0, 80, 36);
    const std::vector<uint32_t> pixels = screen.parent->readPixels({0, 0, 1200, 600});
    ASSERT_EQ(pixels.size(), 1200u * 600u);
    // the saver sits at 338..398 × 6..30; its picture's light strokes on the button's dark face
    int light = 0, face = 0;
    for (int y = 6; y < 30; ++y)
        for (int x = 339; x < 397; ++x)
        {
            const auto* rgba = reinterpret_cast<const uint8_t*>(&pixels[static_cast<size_t>(y) * 1200 + x]);
            light += rgba[0] == 0xd8 && rgba[1] == 0xde && rgba[2] == 0xe6;
            face += rgba[0] == 0x2c && rgba[1] == 0x32 && rgba[2] == 0x3a;
        }
    EXPECT_GT(light, 40) << "the save picture's strokes";
    EXPECT_GT(face, 900) << "on the button's face";
    gui->destroy(rig->plugin);
}

// A block the editor sends reaches the engine whole, zero bytes and all; a text up to its end.
TEST_F(ClapGui, AnEditedComplexValueReachesTheEngineWhole)
{
    GuiRig rig;
    ASSERT_TRUE(rig.create());
    HB_CLAP_View_Interface bridge(rig.object());
    bridge.Initialize(nullptr); // takes the engine's module records, as an editor does
    const HB_parameter* order = bridge.findParameter("Grid", "C-Ord");
    ASSERT_NE(order, nullptr);
    ASSERT_EQ(order->maxValue, 512.f);
    std::vector<int32_t> pairs(128, -1);
    pairs[0] = 3; // (row 3, channel 0), then a coordinate whose bytes hold zeros
    pairs[1] = 0;
    pairs[2] = 0x100;
    pairs[3] = 2;
    bridge.view_setParameter(order->paramNumber, pairs.data());
    const auto* stored = static_cast<const int32_t*>(bridge.getParameterValue(order->paramNumber));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(std::vector<int32_t>(stored, stored + 128), pairs);

    const HB_parameter* groups = bridge.findParameter("VAzad", "ModGrps");
    ASSERT_NE(groups, nullptr);
    const std::string text = "Oscillators,Filters";
    bridge.view_setParameter(groups->paramNumber, text.c_str());
    EXPECT_STREQ(static_cast<const char*>(bridge.getParameterValue(groups->paramNumber)), text.c_str());
}

// An edit of the saved patch the host sees no value of marks its state dirty at the editor's next
// tick, once for all of the tick's edits; a block or text written back as the engine holds it, or
// a value set to what it is, is no edit.
TEST_F(ClapGui, AnUnpublishedEditMarksTheHostsStateDirtyOnceATick)
{
    GuiRig rig;
    ASSERT_TRUE(rig.create());
    HB_CLAP_View_Interface bridge(rig.object());
    bridge.Initialize(nullptr);
    const HB_parameter* order = bridge.findParameter("Grid", "C-Ord");
    const HB_parameter* folder = bridge.findParameter("VAzad", "PFold");
    const HB_parameter* oversample = bridge.findParameter("Filter1", "OSam");
    ASSERT_TRUE(order && folder && oversample);
    ASSERT_FALSE(oversample->flags & kParamFlagAutomatable);
    const auto* held = static_cast<const int32_t*>(bridge.getParameterValue(order->paramNumber));
    std::vector<int32_t> pairs(held, held + 128);
    const std::string text = static_cast<const char*>(bridge.getParameterValue(folder->paramNumber));
    const float exponent = *static_cast<const float*>(bridge.getParameterValue(oversample->paramNumber));
    const int before = rig.host.dirty;
    bridge.view_setParameter(order->paramNumber, pairs.data());
    bridge.view_setParameter(folder->paramNumber, text.c_str());
    bridge.view_setParameter(oversample->paramNumber, &exponent);
    bridge.onEditorTimer();
    EXPECT_EQ(rig.host.dirty, before) << "values written back as they are";

    pairs[0] = pairs[0] == 3 ? 2 : 3;
    const float raised = exponent + 1.f;
    bridge.view_setParameter(order->paramNumber, pairs.data());
    bridge.view_setParameter(oversample->paramNumber, &raised);
    EXPECT_EQ(rig.host.dirty, before) << "not before the tick";
    bridge.onEditorTimer();
    EXPECT_EQ(rig.host.dirty, before + 1) << "two edits, one tick";
    bridge.onEditorTimer();
    EXPECT_EQ(rig.host.dirty, before + 1) << "an idle tick";
    bridge.view_setParameter(folder->paramNumber, (text + "/Pads").c_str());
    bridge.onViewManClosing();
    EXPECT_EQ(rig.host.dirty, before + 2) << "an edit just before the editor closes";
}

// The editor shows what the engine shows: a filter's type by name (its value list) and its
// cutoff as a frequency (the module's own text), for the voice and the FX filters alike.
TEST_F(ClapGui, TheEditorTakesTheEnginesTextsOfNamedAndModuleShownValues)
{
    GuiRig rig;
    ASSERT_TRUE(rig.create());
    HB_CLAP_View_Interface bridge(rig.object());
    bridge.Initialize(nullptr);
    HB_AudioMan& engine = *rig.object()->getEngine();
    for (const char* module : {"Filter1", "Filter5"})
    {
        const HB_parameter* mode = bridge.findParameter(module, "Mode");
        const HB_parameter* cutoff = bridge.findParameter(module, "Cut");
        ASSERT_NE(mode, nullptr) << module;
        ASSERT_NE(cutoff, nullptr) << module;
        EXPECT_EQ(bridge.getValueStringForValue(mode->paramNumber, HB_ParamValue::fromFloat(48.f), 0).toString(),
                  "Ladder LP 24 dB")
            << module;
        EXPECT_EQ(bridge.getValueStringForValue(cutoff->paramNumber, HB_ParamValue::fromFloat(69.f), 0).toString(),
                  engine.getValueStringForValue(cutoff->paramNumber, HB_ParamValue::fromFloat(69.f), 0).toString())
            << module;
    }
    EXPECT_EQ(bridge.getCustomValueString(bridge.getNumParameters() + 3, 1.f, 0).toString(), "");
}

// The bridge reads a value from the engine's word where the engine keeps one: every parameter
// reads as the engine's own read.
TEST_F(ClapGui, EveryValueReadsAsTheEnginesReadWhateverMovedIt)
{
    GuiRig rig;
    ASSERT_TRUE(rig.create());
    HB_CLAP_View_Interface bridge(rig.object());
    bridge.Initialize(nullptr);
    HB_AudioMan& engine = *rig.object()->getEngine();
    valueread::expectEnginesReads(engine, bridge, false, "opened");
    valueread::expectReadsFollowHostAndMeters(engine, bridge, false);
}

TEST_F(ClapGui, ADragWithinOneTickSendsOneValueThenItsGestureEnd)
{
    GuiRig rig;
    ASSERT_TRUE(rig.create());
    ASSERT_TRUE(rig.activate());
    HB_CLAP_View_Interface bridge(rig.object());
    const HB_parameter* info = nullptr;
    for (int32_t i = 0; i < bridge.getNumParameters() && !info; ++i)
        if (const HB_parameter* p = bridge.getParamInfo(i, false);
            p && (p->type & 0xFF) == k_float && (p->flags & kParamFlagAutomatable) &&
            !(p->flags & HB_CLAP_View_Interface::kFlagEngineAtOnce) &&
            !(p->extraFlags & HB_CLAP_View_Interface::kExtraImmediate) && p->maxValue > p->minValue)
            info = p;
    ASSERT_NE(info, nullptr);
    const int32_t index = info->paramNumber;
    const auto ofParameter = [&](uint16_t type)
    {
        std::vector<double> found; // values, or 0 for gestures
        for (size_t i = 0; i < rig.output.size(); ++i)
        {
            const clap_event_header* e = rig.output.at(i);
            if (e->type != type) continue;
            if (type == CLAP_EVENT_PARAM_VALUE)
            {
                const auto* v = reinterpret_cast<const clap_event_param_value*>(e);
                if (v->param_id == static_cast<clap_id>(info->publishedNumber)) found.push_back(v->value);
            }
            else if (reinterpret_cast<const clap_event_param_gesture*>(e)->param_id ==
                     static_cast<clap_id>(info->publishedNumber))
                found.push_back(0.0);
        }
        return found;
    };

    bridge.setParameterGesture(index, true);
    float last = 0.f;
    for (int step = 0; step < 50; ++step)
    {
        last = info->minValue + (info->maxValue - info->minValue) * static_cast<float>(step) / 50.f;
        bridge.view_setParameter(index, &last);
    }
    rig.output.used = 0;
    rig.process(64);
    EXPECT_EQ(ofParameter(CLAP_EVENT_PARAM_GESTURE_BEGIN).size(), 1u) << "the begin goes out at mouse down";
    EXPECT_TRUE(ofParameter(CLAP_EVENT_PARAM_VALUE).empty()) << "steps wait for the tick";
    EXPECT_TRUE(ofParameter(CLAP_EVENT_PARAM_GESTURE_END).empty());

    bridge.setParameterGesture(index, false);
    bridge.onEditorTimer();
    rig.output.used = 0;
    rig.process(64);
    const std::vector<double> values = ofParameter(CLAP_EVENT_PARAM_VALUE);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(ofParameter(CLAP_EVENT_PARAM_GESTURE_END).size(), 1u);
    size_t valueAt = 0, endAt = 0;
    for (size_t i = 0; i < rig.output.size(); ++i)
    {
        if (rig.output.at(i)->type == CLAP_EVENT_PARAM_VALUE) valueAt = i;
        if (rig.output.at(i)->type == CLAP_EVENT_PARAM_GESTURE_END) endAt = i;
    }
    EXPECT_LT(valueAt, endAt) << "the value precedes the end";
}

TEST_F(ClapGuiX11, HostCallsOutOfOrderLeaveOneEditorAndNoRegistrations)
{
    const int timersBefore = rig->host.timersRegistered;
    ASSERT_TRUE(gui->create(rig->plugin, CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE(gui->create(rig->plugin, CLAP_WINDOW_API_X11, false)); // replaces the first editor
    EXPECT_EQ(rig->host.timersRegistered, timersBefore + 1);
    EXPECT_FALSE(gui->show(rig->plugin)) << "nothing to show before a parent";
    clap_window window{CLAP_WINDOW_API_X11, {}};
    {
        x11::Window gone(screen.host, 0, x11::Window::Kind::TopLevel, 0, 0, 100, 100);
        window.x11 = gone.id();
    }
    screen.host.sync();
    EXPECT_FALSE(gui->set_parent(rig->plugin, &window)) << "a parent destroyed before the editor";
    gui->destroy(rig->plugin);
    gui->destroy(rig->plugin);
    EXPECT_EQ(rig->host.timersRegistered, timersBefore);
}

TEST_F(ClapGuiX11, ACreateThatThrowsIsLoggedAndFreesItsHalfBuiltEditor)
{
    // the host's timer service fails by throwing, after the view manager was made and initialised
    rig->host.timers.register_timer = [](const clap_host*, uint32_t, clap_id*) -> bool
    { throw std::runtime_error("timer table full"); };
    const int32_t liveBefore = HB_X11_ViewMan::getLiveCount();
    LogCapture log;
    EXPECT_FALSE(gui->create(rig->plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_TRUE(log.contains("clap_plugin_gui.create threw: timer table full")) << log.text();
    EXPECT_EQ(HB_X11_ViewMan::getLiveCount(), liveBefore) << "the half-built view manager is freed";
    EXPECT_EQ(rig->object()->getViewInterface(), nullptr);
    gui->destroy(rig->plugin); // nothing left to release
}

namespace
{
// Answers every alert at once and keeps its text, so an editor can never wait on one.
class GuiTestAlerts : public HB_Dialog::AlertRunner
{
  public:
    GuiTestAlerts() { HB_Dialog::installAlertRunner(this); }
    ~GuiTestAlerts() override { HB_Dialog::removeAlertRunner(this); }
    int32_t runAlert(const HB_Dialog::AlertRequest& request) override
    {
        shown.push_back(request.text);
        return 0;
    }
    std::optional<std::string> runOpenFilePanel(const HB_Dialog::FilePanelRequest&) override { return {}; }
    std::vector<std::string> shown;
};
} // namespace

// The engine checks the installation when an editor has opened, and answers a missing one with an
// alert. The editor's preset database makes the product's data folders, so they are taken away
// again to see what the skin the plug-in carries counts for, over the whole road: editor message,
// engine, its answer on the next tick, the alert.
TEST_F(ClapGui, AnEditorWithTheCarriedSkinOpensWithoutAnInstallationWarning)
{
    GuiRig rig;
    ASSERT_TRUE(rig.create());
    HB_CLAP_View_Interface bridge(rig.object());
    HB_ProcessDescription engine{};
    bridge.getProcessDescription(engine);
    GuiTestAlerts alerts;
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    viewMan.setProcessDescription(engine);
    HB_useSkinFolder(viewMan, std::filesystem::path(Q3_CLAP_PATH).parent_path() / "Quenta3.skin");
    viewMan.initialize();
    auto ticks = [&viewMan] {
        for (int tick = 0; tick < 3; ++tick) viewMan.timerTick(); // the answer, then its box
    };
    ticks();
    EXPECT_TRUE(alerts.shown.empty());

    if (const HB_OptionalPath maker = SFindDirectoryForDefinition(kFolderMaker, kDomainUser, &engine, kMustExist))
        std::filesystem::remove_all(*maker);
    const struct
    {
        const char* what;
        bool carried;
        std::vector<std::string> alerts;
    } cases[] = {
        {"only the skin the plug-in carries", true, {}},
        {"nothing at all", false, {"Plugin data could not be found. Did the Installation go wrong?"}},
    };
    for (const auto& c : cases)
    {
        alerts.shown.clear();
        if (!c.carried) HB_AudioManPreferences::declareBuiltInResources(engine.sub, "");
        viewMan.sendInterComMessage("AudioMan", "COM_VIEW_INITIALIZED", "");
        ticks();
        EXPECT_EQ(alerts.shown, c.alerts) << c.what;
    }
    viewMan.beforeDelete();
}

namespace
{

// The skin's dial image: RGBA bytes, 44 x 44.
std::vector<uint8_t> knobDialPixels()
{
    std::vector<uint8_t> file, pixels;
    std::string error;
    if (!HB_Png::readFile(std::string(Q3_SOURCE_DIR) + "/Projects/Quenta3/Skin/Images/Controls/KnobDial.png", file,
                          &error))
        return {};
    HB_Png::decode(
        file.data(), file.size(),
        [&](uint32_t w, uint32_t h)
        {
            pixels.resize(static_cast<size_t>(w) * h * 4);
            return pixels.data();
        },
        &error);
    return pixels;
}

// How many controls of a type the default skin's scripts make: the main script, the scripts it
// includes, and the matrix rack's copy of its slot prototype for each of the 32 slots.
size_t skinControlsOfType(const std::string& type)
{
    constexpr size_t kMatrixSlots = 32;
    const std::string head = "CONTROL type='" + type + "' ";
    size_t count = 0;
    for (const char* script :
         {"Quenta3.txt", "Modulation.txt", "Panels/VoicePanels.txt", "Panels/ModulatorPanels.txt",
          "Panels/MathMapperPanels.txt", "Panels/EffectPanels.txt", "Panels/GlobalPage.txt",
          "Panels/ScopePanel.txt", "Panels/ModCompanions.txt", "Panels/FXFeeds.txt"})
    {
        std::ifstream in(std::string(Q3_SOURCE_DIR) + "/Projects/Quenta3/Skin/Scripts/" + script);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(head, 0) == 0)
                count += line.find("parent='SlotProto'") != std::string::npos ? 1 + kMatrixSlots : 1;
    }
    return count;
}

} // namespace

TEST_F(ClapGuiX11, EveryKnobShowsItsDialAndAnUpwardDragRaisesItsParameter)
{
    HB_CLAP_View_Interface* bridge = showEditor();
    ASSERT_NE(bridge, nullptr);
    HB_ViewMan* viewMan = bridge->getViewMan();
    ASSERT_NE(viewMan, nullptr);
    std::vector<HB_ViewControl*> knobs;
    viewMan->getRootControl()->collectControlsOfType("Knob", knobs);
    EXPECT_EQ(knobs.size(), skinControlsOfType("Knob")); // the module panels' and the matrix slots'
    EXPECT_GT(knobs.size(), 114u);

    // each dial's centre pixel where its knob lies, on the page shown (Voice)
    const std::vector<uint8_t> dial = knobDialPixels();
    ASSERT_EQ(dial.size(), 44u * 44u * 4u);
    settle();
    screen.saveScreen("clap-editor-knobs.png", 0, 0, 1200, 600);
    const std::vector<uint32_t> pixels = screen.parent->readPixels({0, 0, 1200, 600});
    ASSERT_EQ(pixels.size(), 1200u * 600u);
    const uint8_t* dialCentre = &dial[(22u * 44u + 22u) * 4u];
    size_t shown = 0;
    for (HB_ViewControl* knob : knobs)
    {
        if (!knob->isVisible(true)) continue;
        const HB_Rect& b = knob->getBounds();
        const auto x = static_cast<size_t>(b.x + b.w * 0.5f), y = static_cast<size_t>(b.y + b.h * 0.5f);
        // the dial drawn at the picture's own size (the panels' rows of smaller knobs are checked by
        // the product walk); a companion's depth knob hides while no source is chosen; a knob its
        // rack's window clips away is not on screen
        if (b.w == 40.f) continue;
        if (auto* dial = dynamic_cast<HB_View_Knob*>(knob); dial && dial->isHidden()) continue;
        const HB_ViewControl* window = knob;
        while (window && std::strcmp(window->getTypeName(), "ScrollView") != 0)
            window = HB_ViewControl::controlOf(window->getParent());
        if (window && (y < window->getBounds().y || y > window->getBounds().y + window->getBounds().h)) continue;
        ++shown;
        ASSERT_LT(x, 1200u) << knob->getName();
        ASSERT_LT(y, 600u) << knob->getName();
        const auto* rgba = reinterpret_cast<const uint8_t*>(&pixels[y * 1200 + x]);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(rgba[channel], dialCentre[channel], 24) << knob->getName() << " channel " << channel;
    }
    EXPECT_EQ(shown, 20u) << "Osc1's, LFO 1's and Envelope 1's knobs: the opening racks' panels in their windows";

    auto* knob = dynamic_cast<HB_ViewControl*>(HB_GuiObject::findByName(viewMan->getRootControl(), "Osc1VolKnob"));
    ASSERT_NE(knob, nullptr);
    const HB_parameter* vol = bridge->findParameter("Osc1", "Vol");
    ASSERT_NE(vol, nullptr);
    const float start = vol->minValue + 0.25f * (vol->maxValue - vol->minValue);
    bridge->view_setParameter(vol->paramNumber, &start);
    tick();
    const HB_Rect& b = knob->getBounds();
    const int x = static_cast<int>(b.x + b.w * 0.5f), y = static_cast<int>(b.y + b.h * 0.5f);
    screen.movePointer(x, y);
    tick();
    screen.button(1, true);
    tick();
    // ten moves of 4 px up from wherever the pointer is: a hidden pointer is put back after each
    for (int move = 0; move < 10; ++move)
    {
        const auto [px, py] = screen.pointer();
        screen.movePointer(px, py - 4);
        tick();
    }
    screen.button(1, false);
    tick();
    const auto* after = static_cast<const float*>(bridge->getParameterValue(vol->paramNumber));
    ASSERT_NE(after, nullptr);
    EXPECT_NEAR(*after - start, 20.f, 0.01f) << "40 px x 0.5 x the range step";
    gui->destroy(rig->plugin);
}

TEST_F(ClapGuiX11, EveryValueDisplayShowsTheValueOfItsParameter)
{
    HB_CLAP_View_Interface* bridge = showEditor();
    ASSERT_NE(bridge, nullptr);
    HB_ViewMan* viewMan = bridge->getViewMan();
    ASSERT_NE(viewMan, nullptr);
    std::vector<HB_ViewControl*> displays;
    viewMan->getRootControl()->collectControlsOfType("ValueDisplay", displays);
    EXPECT_EQ(displays.size(), skinControlsOfType("ValueDisplay"));
    tick();
    const std::vector<uint32_t> before = screen.parent->readPixels({0, 0, 1200, 600});
    // every parameter to a value of its own, as the host would set it
    for (HB_ViewControl* display : displays)
    {
        const HB_parameter* parameter = display->getParamInfo(0);
        ASSERT_NE(parameter, nullptr) << display->getName();
        const float current = *static_cast<const float*>(bridge->getParameterValue(parameter->paramNumber));
        const float span = parameter->maxValue - parameter->minValue;
        float next = current <= parameter->minValue + 0.5f * span ? parameter->maxValue : parameter->minValue;
        bridge->view_setParameter(parameter->paramNumber, &next);
    }
    tick();
    tick();
    screen.saveScreen("clap-editor-value-displays.png", 0, 0, 1200, 600);
    const std::vector<uint32_t> after = screen.parent->readPixels({0, 0, 1200, 600});
    ASSERT_EQ(after.size(), before.size());
    for (HB_ViewControl* display : displays)
    {
        if (!display->isVisible(true)) continue; // the effects' page is not shown
        const HB_Rect& b = display->getBounds();
        // the panels' further rows ("<module>X...") are laid out when their rack shows them; the
        // product walk checks their values
        if (std::string(display->getName()).find('X') != std::string::npos) continue;
        const HB_ViewControl* window = display; // a display its rack's window clips away is not on screen
        while (window && std::strcmp(window->getTypeName(), "ScrollView") != 0)
            window = HB_ViewControl::controlOf(window->getParent());
        if (window && (b.y < window->getBounds().y || b.y + b.h > window->getBounds().y + window->getBounds().h))
            continue;
        const auto x0 = static_cast<size_t>(b.x), y0 = static_cast<size_t>(b.y);
        const auto x1 = std::min<size_t>(1200, static_cast<size_t>(b.x + b.w)),
                   y1 = std::min<size_t>(600, static_cast<size_t>(b.y + b.h));
        ASSERT_LT(x0, x1) << display->getName();
        ASSERT_LT(y0, y1) << display->getName();
        const uint32_t background = after[y0 * 1200 + x0];
        size_t ink = 0, changed = 0;
        for (size_t y = y0; y < y1; ++y)
            for (size_t x = x0; x < x1; ++x)
            {
                ink += after[y * 1200 + x] != background;
                changed += after[y * 1200 + x] != before[y * 1200 + x];
            }
        const std::string text = static_cast<HB_View_ValueDisplay*>(display)->getDisplayText();
        EXPECT_FALSE(text.empty()) << display->getName();
        EXPECT_GT(ink, 0u) << display->getName() << " shows no text";
        EXPECT_GT(changed, 0u) << display->getName() << " still shows " << text;
    }
    const HB_parameter* vol = bridge->findParameter("Osc1", "Vol");
    ASSERT_NE(vol, nullptr);
    const float set = 55.f;
    bridge->view_setParameter(vol->paramNumber, &set);
    tick();
    auto* volDisplay =
        dynamic_cast<HB_View_ValueDisplay*>(HB_GuiObject::findByName(viewMan->getRootControl(), "Osc1VolValue"));
    ASSERT_NE(volDisplay, nullptr);
    EXPECT_EQ(volDisplay->getDisplayText().rfind("55", 0), 0u) << volDisplay->getDisplayText();
    gui->destroy(rig->plugin);
}

// A complex value the engine changed reaches its control at the editor's next tick.
TEST_F(ClapGui, AComplexValueTheEngineChangedReachesItsControlAtTheNextTick)
{
    GuiRig rig;
    ASSERT_TRUE(rig.create());
    HB_CLAP_View_Interface bridge(rig.object());
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    complexrelay::expectEngineBlockReachesItsControl(*rig.object()->getEngine(), bridge, viewMan);
}

// Messages and complex values the engine leaves while the editor rests reach it at the next tick.
TEST_F(ClapGui, WhatTheEngineLeavesTheRestingEditorReachesItAtTheNextTick)
{
    GuiRig rig;
    ASSERT_TRUE(rig.create());
    HB_CLAP_View_Interface bridge(rig.object());
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    editornews::expectNewsWrittenAtRestIsSeenNextTick(*rig.object()->getEngine(), bridge, viewMan);
}

// Hiding and showing the editor, and its ticks after either, change no value (its panes clear the
// learn command they cleared before; the curve editor's pre-listen curve goes under the name the
// module gave it), so the sleeping engine sleeps on and the state stays as it was; an edit in the
// editor wakes it.
TEST_F(ClapGuiX11, HidingOrShowingTheEditorLeavesTheEngineAsleepAnEditWakesIt)
{
    constexpr int32_t kBlock = 256;
    ASSERT_TRUE(rig->activate(48000.0, kBlock));
    HB_CLAP_View_Interface* bridge = showEditor();
    ASSERT_NE(bridge, nullptr);
    const HB_SilenceGate& gate = rig->object()->getEngine()->getSilenceGate();
    for (int32_t b = 0; b < 32 * 48000 / kBlock && !gate.isAsleep(); ++b)
        rig->process(kBlock);
    ASSERT_TRUE(gate.isAsleep());
    const auto preListenNames = [&]
    {
        std::vector<std::string> names;
        for (const char* key : {"O1Geo1", "O2Geo1", "O3Geo1"})
            if (const HB_parameter* p = bridge->findParameter(key, "PreList"))
                names.emplace_back(static_cast<const char*>(bridge->getParameterValue(p->paramNumber)) +
                                   offsetof(UnoSpline::Array, name));
        return names;
    };
    const std::vector<std::string> namesBefore = preListenNames();
    ASSERT_FALSE(namesBefore.empty());
    const std::vector<char> stateBefore = rig->save();
    const auto asleepAfter = [&](const char* what, const std::function<void()>& call)
    {
        call();
        tick();
        for (int32_t b = 0; b < 8; ++b)
            rig->process(kBlock);
        EXPECT_TRUE(gate.isAsleep()) << what;
        EXPECT_EQ(preListenNames(), namesBefore) << what;
        EXPECT_TRUE(rig->save() == stateBefore) << what;
    };
    asleepAfter("hidden", [&] { gui->hide(rig->plugin); });
    asleepAfter("shown", [&] { ASSERT_TRUE(gui->show(rig->plugin)); });
    const HB_parameter* vol = bridge->findParameter("Osc1", "Vol");
    ASSERT_NE(vol, nullptr);
    const float set =
        rig->object()->getEngine()->getParameterValue(vol->paramNumber, false) == 55.f ? 54.f : 55.f;
    bridge->view_setParameter(vol->paramNumber, &set);
    tick();
    rig->process(kBlock);
    EXPECT_FALSE(gate.isAsleep()) << "an edit";
    gui->destroy(rig->plugin);
}

// The sleeping engine's owed steps of the voice it shows are taken at a shown editor's frame, so
// what the editor reads of that voice lags by one frame at most; with the editor hidden or closed
// nothing reads it, and the steps stay owed longer.
TEST_F(ClapGuiX11, TheSleepingEngineKeepsAShownEditorsValuesAFrameBehind)
{
    constexpr int32_t kBlock = 256;
    constexpr int32_t kFrame = 48000 / HB_SilenceGate::kStepsPerSecond;
    ASSERT_TRUE(rig->activate(48000.0, kBlock));
    ASSERT_NE(showEditor(), nullptr);
    const HB_SilenceGate& gate = rig->object()->getEngine()->getSilenceGate();
    // silence until the engine sleeps (what the editor's calls write wakes it in the next block),
    // then the most audio whose steps stay owed after a block, over a fifth of a second
    const auto mostOwedAsleep = [&]
    {
        rig->process(kBlock);
        for (int32_t b = 0; b < 32 * 48000 / kBlock && !gate.isAsleep(); ++b)
            rig->process(kBlock);
        int32_t most = 0;
        for (int32_t b = 0; b < 48000 / 5 / kBlock; ++b)
        {
            rig->process(kBlock);
            most = std::max(most, gate.getOwedBlocks() * kBlock);
        }
        return gate.isAsleep() ? most : -1;
    };
    const int32_t shown = mostOwedAsleep();
    EXPECT_TRUE(shown >= 0 && shown <= kFrame) << shown;
    gui->hide(rig->plugin);
    EXPECT_GT(mostOwedAsleep(), kFrame) << "hidden";
    ASSERT_TRUE(gui->show(rig->plugin));
    const int32_t shownAgain = mostOwedAsleep();
    EXPECT_TRUE(shownAgain >= 0 && shownAgain <= kFrame) << shownAgain;
    gui->destroy(rig->plugin);
    EXPECT_GT(mostOwedAsleep(), kFrame) << "closed";
}
