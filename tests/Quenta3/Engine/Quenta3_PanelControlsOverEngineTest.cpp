// The product's default skin over the real engine: controls of the module panels edited as the mouse
// edits them, then the sound measured. The quantizer's key set pulls a played key onto the set, a
// noise key zone silences the noise of the keys it lowers, the filter's type pad steps the filter
// type, and a shipped modal profile chosen in its selector rings at its partials.
#include "Controls/Editors/HB_View_Scale4.h"
#include "Controls/Browser/HB_View_PresetSaver.h"
#include "Controls/Racks/HB_View_WavetableSelector.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "Drawing/HB_X11_Context.h"
#include "Engine/Midi/HB_MidiEvent.h"
#include "Files/HB_SampleFileDescriptor.h"
#include "Files/HB_SpecialFolders.h"
#include "Quenta3_EngineTestRig.h"
#include "Quenta3_EngineViewBridge.h"
#include "ToneMeasurement.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Skin/HB_CarriedSkin.h"
#include "ViewMan/Skin/HB_SkinLocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace panelcontrols
{

namespace fs = std::filesystem;

constexpr int32_t kBlock = 64;
constexpr float kRate = 48000.f;

// The content the product installs: its modal profiles into the user's data folder, its tunings into
// the machine's.
void installContent(const fs::path& base)
{
    fs::create_directories(base / "data/ostrel/Quenta3/Modal Profiles");
    fs::copy(fs::path(Q3_CONTENT_DIR) / "Modal Profiles", base / "data/ostrel/Quenta3/Modal Profiles",
             fs::copy_options::recursive);
    fs::create_directories(base / "machine/ostrel/Tunefiles");
    fs::copy(fs::path(Q3_CONTENT_DIR) / "Tunefiles", base / "machine/ostrel/Tunefiles",
             fs::copy_options::recursive);
}

// The engine ready to play, the content installed, the carried skin built over it by a view manager
// without a window.
struct SkinOverEngine
{
    SkinOverEngine() : bridge(rig.engine)
    {
        installContent(rig.folder.path());
        rig.readyToPlay(kBlock);
        viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
        viewMan->setProcessDescription(*rig.engine.getProcessDescription());
        HB_useSkinFolder(*viewMan, HB_carriedSkinFolder("Quenta3"));
        viewMan->initialize();
    }
    ~SkinOverEngine() { viewMan->beforeDelete(); }

    HB_ViewControl* find(const char* name) const
    {
        return dynamic_cast<HB_ViewControl*>(HB_GuiObject::findByName(viewMan->getRootControl(), name));
    }
    // A press and release at a point inside the control, given as fractions of its bounds.
    static void click(HB_ViewControl& control, float fx, float fy)
    {
        const HB_Rect& b = control.getBounds();
        const vecT<float> at{b.x + fx * b.w, b.y + fy * b.h};
        if (control.mouseDown(&at, 0)) control.mouseUp(&at, 0);
    }
    // The module's cell of the voice grid switched on, and Osc1's, which feeds it.
    void activateInVoiceGrid(const char* module)
    {
        HB_GridCircuit* grid = rig.engine.getVoiceGrid();
        const GridStructure& layout = grid->getCurrentStructure();
        bool found = false;
        for (int32_t r = 0; r < layout.GridRows; ++r)
            for (int32_t c = 0; c < layout.GridChannels; ++c)
            {
                const std::string name(layout.at(r, c).name, strnlen(layout.at(r, c).name, 8));
                if (name == "Osc1" || name == module) grid->setCellActive(r, c, 1);
                found = found || name == module;
            }
        ASSERT_TRUE(found) << "the voice grid holds " << module;
    }
    // A held key for a second (after the earlier note has died away), from its second quarter on.
    std::vector<float> played(int key)
    {
        rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, 0, static_cast<float>(key), 100.f);
        std::vector<float> out;
        for (int32_t b = 0; b < static_cast<int32_t>(kRate) / kBlock; ++b)
        {
            rig.render(kBlock);
            if (b >= static_cast<int32_t>(kRate) / kBlock / 4) out.insert(out.end(), rig.left.begin(), rig.left.end());
        }
        rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, 0, static_cast<float>(key), 0.f);
        for (int32_t b = 0; b < 2 * static_cast<int32_t>(kRate) / kBlock; ++b)
            rig.render(kBlock);
        return out;
    }

    q3enginetest::EngineRig rig;
    q3enginetest::EngineViewBridge bridge;
    std::unique_ptr<HB_ViewMan> viewMan;
};

double rms(const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += static_cast<double>(v) * v;
    return x.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(x.size()));
}

} // namespace panelcontrols

using namespace panelcontrols;

// One octave of keys stands for the pitch classes: C, E and G clicked on, the C# played sounds as C.
TEST(Quenta3_PanelControlsOverEngine, TheQuantizerKeysClickedPullAPlayedKeyOntoTheSet)
{
    SkinOverEngine t;
    HB_ViewControl* keys = t.find("PG1XQtzKeysKeys");
    ASSERT_NE(keys, nullptr);
    EXPECT_NEAR(tonemeasure::fundamentalFromCrossings(t.played(61), kRate), tonemeasure::keyFrequency(61), 2.0)
        << "an empty set leaves every key";
    // the white keys of one octave across the control, clicked low down where no black key lies
    for (float white : {0.5f, 2.5f, 4.5f})
        SkinOverEngine::click(*keys, white / 7.f, 0.9f);
    EXPECT_EQ(t.rig.get("PG1", "QtzKeys"), 1.f + 16.f + 128.f) << "bits of C, E and G";
    EXPECT_NEAR(tonemeasure::fundamentalFromCrossings(t.played(61), kRate), tonemeasure::keyFrequency(60), 2.0);
    const double fSharp = tonemeasure::fundamentalFromCrossings(t.played(66), kRate);
    EXPECT_TRUE(std::abs(fSharp - tonemeasure::keyFrequency(64)) < 2.5 ||
                std::abs(fSharp - tonemeasure::keyFrequency(67)) < 2.5)
        << fSharp << " Hz: an F# lands on E or G";
    SkinOverEngine::click(*keys, 0.5f / 7.f, 0.9f);
    EXPECT_EQ(t.rig.get("PG1", "QtzKeys"), 16.f + 128.f) << "a second click takes C out again";
}

// The key zone's middle point dragged to the floor: the noise of the keys around it falls silent,
// that of the keys above the zone's last point stays.
TEST(Quenta3_PanelControlsOverEngine, ANoiseKeyZoneDraggedDownSilencesTheKeysItLowers)
{
    SkinOverEngine t;
    t.activateInVoiceGrid("Noise1");
    t.rig.set("Osc1", "Vol", 0.f); // the noise alone
    auto* zones = dynamic_cast<HB_View_Scale4*>(t.find("Noise1XKeyZonesGraph"));
    ASSERT_NE(zones, nullptr);
    const double before68 = rms(t.played(68)), before100 = rms(t.played(100));
    ASSERT_GT(before68, 1e-3) << "the noise sounds";

    HB_X11_Context context(1, 1);
    zones->draw(&context, zones->getBounds()); // lays the graph out where the mouse finds it
    const HB_Rect& b = zones->getBounds();
    const HB_Rect graph{b.x + 5.f, b.y + 5.f, b.w - 10.f, b.h - 10.f};
    const vecT<float> point1{graph.x + graph.w * (69.f - 20.f) / 90.f, graph.y}; // key 69 at full level
    const vecT<float> floor{point1.x, graph.y + graph.h};
    ASSERT_TRUE(zones->mouseDown(&point1, 0));
    zones->mouseDrag(&floor, 0);
    zones->mouseUp(&floor, 0);
    const auto* block = static_cast<const uint32_t*>(t.bridge.getParameterValue(t.rig.index("Noise1", "KVsc")));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ((block[1] >> 16) & 0x7F, 0u) << "the point's level";

    EXPECT_LT(rms(t.played(68)), 0.1 * before68) << "the lowered key";
    EXPECT_NEAR(rms(t.played(100)) / before100, 1.0, 0.3) << "a key past the zone's last point";
}

// The type pad's right arrow steps to the next response of the family, its down arrow to the next
// family; the engine takes each step as the filter's type and the pad shows it.
TEST(Quenta3_PanelControlsOverEngine, TheFilterTypePadStepsTheFiltersType)
{
    SkinOverEngine t;
    for (const char* filter : {"Filter1", "Filter5"})
    {
        SCOPED_TRACE(filter);
        HB_ViewControl* pad = t.find((std::string(filter) + "XTypePad").c_str());
        ASSERT_NE(pad, nullptr);
        const HB_parameter* mode = t.bridge.findParameter(filter, "Mode");
        ASSERT_NE(mode, nullptr);
        const float start = t.rig.get(filter, "Mode");
        SkinOverEngine::click(*pad, 1.f - 6.f / pad->getBounds().w, 0.5f); // the right arrow
        const float right = t.rig.get(filter, "Mode");
        EXPECT_NE(right, start);
        SkinOverEngine::click(*pad, 6.f / pad->getBounds().w, 0.5f); // the left arrow
        EXPECT_EQ(t.rig.get(filter, "Mode"), start) << "and back";
        SkinOverEngine::click(*pad, 0.5f, 1.f - 6.f / pad->getBounds().h); // the down arrow
        EXPECT_NE(t.rig.get(filter, "Mode"), start);
        const auto* coord = static_cast<const int32_t*>(t.bridge.getParameterValue(t.rig.index(filter, "Coord")));
        ASSERT_NE(coord, nullptr);
        EXPECT_EQ(coord[0], 1) << "the next family's row";
    }
}

// The shipped profiles, installed where the selectors look: the closed tube picked in Modal1's first
// slot rings at the key's odd partials over its even ones; the empty slot rang at the key alone.
TEST(Quenta3_PanelControlsOverEngine, AShippedModalProfilePickedInItsSelectorRingsAtItsPartials)
{
    SkinOverEngine t;
    t.activateInVoiceGrid("Modal1");
    auto* selector = dynamic_cast<HB_View_WavetableSelector*>(t.find("Modal1VProfile1"));
    ASSERT_NE(selector, nullptr);
    selector->rescanFolder(true);
    constexpr int kKey = 48;
    const double f0 = tonemeasure::keyFrequency(kKey);
    // the strongest bin within 2 % of each multiple of the key, in dB
    const auto levels = [&](std::initializer_list<double> multiples)
    {
        const std::vector<float> out = t.played(kKey);
        const std::vector<double> db = tonemeasure::spectrumDb(out, out.size() - (1u << 14), 14);
        const double binHz = kRate / static_cast<double>(2 * db.size());
        std::vector<double> found;
        for (double m : multiples)
        {
            double best = -400.0;
            for (auto i = static_cast<size_t>(f0 * m * 0.98 / binHz); i <= f0 * m * 1.02 / binHz; ++i)
                best = std::max(best, db[i]);
            found.push_back(best);
        }
        return found;
    };
    const std::vector<double> empty = levels({1.0, 3.0});
    EXPECT_GT(empty[0] - empty[1], 30.0) << "the empty slot rings at the key alone";

    selector->loadFile("Factory/Closed Tube.qvmodal"); // as its menu entry "Closed Tube" does
    const HB_parameter* slot = t.bridge.findParameter("Modal1", "MDFile1");
    ASSERT_NE(slot, nullptr);
    EXPECT_STREQ(static_cast<const HB_SampleFileDescriptor*>(t.bridge.getParameterValue(slot->paramNumber))->path,
                 "Factory/Closed Tube.qvmodal");
    t.rig.engine.idle(0.f); // the engine's idle step loads it
    // the tube's partials fall with their number and die the sooner: its third against the even ones
    const std::vector<double> tube = levels({3.0, 2.0, 4.0});
    EXPECT_GT(tube[0] - tube[1], 12.0) << "the third partial over the second";
    EXPECT_GT(tube[0] - tube[2], 12.0) << "the third partial over the fourth";
    EXPECT_GT(tube[0] - empty[1], 15.0) << "the third partial rings now";
}

// The shipped tunings in the tuning list the micro tuning panel offers: one picked from it retunes
// a key by its cents while the mode is on, and the key returns when the mode is switched off.
TEST(Quenta3_PanelControlsOverEngine, ATuningPickedFromTheTuningListRetunesAKey)
{
    SkinOverEngine t;
    auto* saver = dynamic_cast<HB_View_PresetSaver*>(t.find("TuneXMTunNButton"));
    ASSERT_NE(saver, nullptr);
    ModulePresetList* list = t.bridge.getModulePresetList("Tuning");
    ASSERT_NE(list, nullptr) << "the panel's tuning list";
    std::vector<std::string> names;
    std::string quarterTone;
    for (PresetListItem* item : list->getItems(1000))
    {
        names.push_back(item->getName());
        if (item->getName() == "Quarter Tone Up") quarterTone = item->getPath().string();
    }
    EXPECT_EQ(names.size(), 4u) << ::testing::PrintToString(names);
    ASSERT_FALSE(quarterTone.empty()) << ::testing::PrintToString(names);

    const double before = tonemeasure::fundamentalFromCrossings(t.played(69), kRate);
    EXPECT_NEAR(before, 440.0, 1.5);
    saver->loadModulePreset(quarterTone); // as its menu entry does
    HB_ViewControl* mode = t.find("TuneXMTunSButton");
    ASSERT_NE(mode, nullptr);
    SkinOverEngine::click(*mode, 0.5f, 0.5f);
    ASSERT_EQ(t.rig.get("Tune", "MTunS"), 1.f);
    EXPECT_NEAR(tonemeasure::centsBetween(tonemeasure::fundamentalFromCrossings(t.played(69), kRate), 440.0), 50.0,
                3.0)
        << "a quarter tone up";
    SkinOverEngine::click(*mode, 0.5f, 0.5f);
    EXPECT_NEAR(tonemeasure::fundamentalFromCrossings(t.played(69), kRate), before, 1.0) << "the mode off";
}

// Fontconfig keeps pieces of the configuration it parses at start-up for the life of the process;
// a sanitized run's leak check would report them at exit once these panels have drawn text.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
