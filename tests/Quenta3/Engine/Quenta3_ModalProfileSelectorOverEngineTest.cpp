// The modal-profile selector over the product's real engine: a profile stepped to in the selector
// reaches the first modal resonator, the engine's idle step loads it, the played note rings at the
// profile's partials, and the selector shows the file the engine reports.
#include "Controls/Racks/HB_View_WavetableSelector.h"
#include "Effects/Modal/Quenta3_ModalProfile.h"
#include "Engine/Midi/HB_MidiEvent.h"
#include "Files/HB_SampleFileDescriptor.h"
#include "Quenta3_EngineTestRig.h"
#include "Quenta3_EngineViewBridge.h"
#include "ToneMeasurement.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace modalselectoroverengine
{

namespace fs = std::filesystem;

constexpr int32_t kBlock = 64;
constexpr float kRate = 48000.f;
constexpr int kKey = 60;

// A profile of the given partials (ratio, 0 dB, 2 s) on both sides, in the project's profile format.
void writeProfile(const fs::path& path, std::initializer_list<float> ratios)
{
    Quenta3_HB_ModalResonator::ModalResonatorModel model;
    size_t i = 0;
    for (float ratio : ratios)
    {
        model.left.modes[i] = {ratio, 0.f, 2.f};
        model.right.modes[i] = {ratio, 0.f, 2.f};
        ++i;
    }
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << Quenta3_HB_ModalResonator::writeModelText(model);
}

// The strongest bin within +-2 % of hz, in dB below the spectrum's largest.
double levelNear(const std::vector<double>& db, double hz)
{
    const double binHz = kRate / static_cast<double>(2 * db.size());
    const auto lo = static_cast<size_t>(hz * 0.98 / binHz), hi = static_cast<size_t>(hz * 1.02 / binHz) + 1;
    double best = -400.0;
    for (size_t i = lo; i <= hi && i < db.size(); ++i)
        best = std::max(best, db[i]);
    return best;
}

struct SelectorOverEngine
{
    SelectorOverEngine() : bridge(rig.engine)
    {
        rig.readyToPlay(kBlock);
        placeModalAfterOscillator();
        viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
        viewMan->setProcessDescription(*rig.engine.getProcessDescription());
        const HB_Rect bounds{0.f, 0.f, 120.f, 24.f};
        selector = std::make_unique<HB_View_WavetableSelector>(viewMan.get(), &bounds, true);
        profileSlot = bridge.findParameter("Modal1", "MDFile1");
    }
    ~SelectorOverEngine()
    {
        selector.reset();
        viewMan->beforeDelete();
    }

    // "Modal1" active in the first column below the active "Osc1", which feeds it.
    void placeModalAfterOscillator()
    {
        HB_GridCircuit* grid = rig.engine.getVoiceGrid();
        const GridStructure& layout = grid->getCurrentStructure();
        for (int32_t r = 0; r < layout.GridRows; ++r)
            for (int32_t c = 0; c < layout.GridChannels; ++c)
            {
                const std::string name(layout.at(r, c).name, strnlen(layout.at(r, c).name, 8));
                if (name == "Osc1") grid->setCellActive(r, c, 1);
                if (name == "Modal1") modalCell = {r, c};
            }
        ASSERT_GE(modalCell.row, 0) << "the voice grid holds the modal resonator";
        grid->setCellActive(modalCell.row, modalCell.channel, 1);
    }
    fs::path profiles()
    {
        return Quenta3_HB_ModalResonator::modalProfileFolder(rig.engine.getProcessDescription());
    }
    const HB_SampleFileDescriptor& engineDescriptor()
    {
        return *static_cast<const HB_SampleFileDescriptor*>(
            rig.engine.getParameterValueComplex(profileSlot->paramNumber));
    }
    void nextTable()
    {
        const float on = 1.f;
        selector->listenerValueChanged(3, &on, nullptr);
    }
    // What the editor's host does between blocks: the idle step, then the changed value to the controls.
    void idleAndRelay()
    {
        rig.engine.idle(0.f);
        bridge.extern_setParameter(profileSlot->paramNumber, &engineDescriptor(), false);
        selector->updateDisplayTexts();
    }
    // Half a second of a held key, after the voice has let the earlier note go.
    std::vector<double> playedSpectrum()
    {
        rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, 0, static_cast<float>(kKey), 100.f);
        std::vector<float> out;
        for (int32_t b = 0; b < static_cast<int32_t>(0.5f * kRate) / kBlock; ++b)
        {
            rig.render(kBlock);
            out.insert(out.end(), rig.left.begin(), rig.left.end());
        }
        rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, 0, static_cast<float>(kKey), 0.f);
        for (int32_t b = 0; b < static_cast<int32_t>(kRate) / kBlock; ++b)
            rig.render(kBlock);
        return tonemeasure::spectrumDb(out, out.size() - (1u << 14), 14);
    }

    q3enginetest::EngineRig rig;
    q3enginetest::EngineViewBridge bridge;
    std::unique_ptr<HB_ViewMan> viewMan;
    std::unique_ptr<HB_View_WavetableSelector> selector;
    const HB_parameter* profileSlot = nullptr;
    GridStructure::ModuleCoord modalCell{-1, -1};
};

TEST(Quenta3_ModalProfileSelectorOverEngine, ASteppedProfileIsLoadedPlayedAndShown)
{
    SelectorOverEngine t;
    ASSERT_NE(t.profileSlot, nullptr);
    ASSERT_GE(t.modalCell.row, 0);
    ASSERT_TRUE(t.selector->connectParameterPort(0, t.profileSlot));
    // two bodies over the same fundamental: even partials, odd partials
    writeProfile(t.profiles() / "Bodies" / "even.qvmodal", {1.f, 2.f, 4.f});
    writeProfile(t.profiles() / "Bodies" / "odd.qvmodal", {1.f, 3.f, 5.f});
    t.selector->rescanFolder(true);
    t.idleAndRelay();
    EXPECT_EQ(t.selector->getFolderText(), "File Not Found") << "the engine's slot starts empty";

    struct Step
    {
        const char* file;
        const char* stem;
        std::vector<double> present, absent; // partials of the key, times its fundamental
    };
    const Step steps[] = {{"Bodies/even.qvmodal", "even", {2.0, 4.0}, {3.0, 5.0}},
                          {"Bodies/odd.qvmodal", "odd", {3.0, 5.0}, {2.0, 4.0}}};
    const double f0 = tonemeasure::keyFrequency(kKey);
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.file);
        t.nextTable();
        EXPECT_STREQ(t.engineDescriptor().path, s.file) << "the selector's choice reached the engine";
        EXPECT_EQ(t.engineDescriptor().words[HB_SampleFileDescriptor::kFoundWord],
                  HB_SampleFileDescriptor::kFoundInTree);
        t.idleAndRelay();
        const std::vector<double> db = t.playedSpectrum();
        EXPECT_GT(levelNear(db, f0), -6.0) << "the fundamental both bodies share";
        for (double p : s.present)
            for (double a : s.absent)
            {
                EXPECT_GT(levelNear(db, f0 * p), -30.0) << p << " rings";
                EXPECT_GT(levelNear(db, f0 * p) - levelNear(db, f0 * a), 30.0) << a << " stays quiet";
            }
        EXPECT_EQ(t.selector->getFileText(), s.stem);
        EXPECT_EQ(t.selector->getFolderText(), "Bodies");
        EXPECT_EQ(fs::path(t.selector->getCurrentPath()), t.profiles() / s.file);
    }
}

// A chosen profile that moved before the engine came to load it is found by its name elsewhere in
// the folder: the selector follows the engine to where it was found.
TEST(Quenta3_ModalProfileSelectorOverEngine, TheSelectorShowsWhereTheEngineFoundTheProfile)
{
    SelectorOverEngine t;
    ASSERT_NE(t.profileSlot, nullptr);
    ASSERT_TRUE(t.selector->connectParameterPort(0, t.profileSlot));
    writeProfile(t.profiles() / "Bodies" / "odd.qvmodal", {1.f, 3.f, 5.f});
    t.selector->rescanFolder(true);
    t.idleAndRelay();
    t.nextTable();
    ASSERT_STREQ(t.engineDescriptor().path, "Bodies/odd.qvmodal");
    fs::create_directories(t.profiles() / "Moved");
    fs::rename(t.profiles() / "Bodies" / "odd.qvmodal", t.profiles() / "Moved" / "odd.qvmodal");
    t.idleAndRelay();
    EXPECT_STREQ(t.engineDescriptor().path, "Moved/odd.qvmodal");
    const std::vector<double> db = t.playedSpectrum();
    const double f0 = tonemeasure::keyFrequency(kKey);
    EXPECT_GT(levelNear(db, f0 * 3.0) - levelNear(db, f0 * 2.0), 30.0) << "the moved profile plays";
    EXPECT_EQ(t.selector->getFolderText(), "Moved");
    EXPECT_EQ(t.selector->getFileText(), "odd");
    EXPECT_EQ(fs::path(t.selector->getCurrentPath()), t.profiles() / "Moved" / "odd.qvmodal");
}

} // namespace modalselectoroverengine
