// The curve editor's wave import as the user starts it: a WAV file dropped on the view is loaded
// and converted off the GUI thread, and the view's timer brings the result into the module's
// curves; a damaged file is refused with its log line. The palette's import items set the
// conversion's options and convert the loaded wave again.

#include "Controls/CurveEditor/View/HB_UnorderedSplineEditor.h"

#include "Controls/CurveEditor/CurveEditorTestRig.h"
#include "Controls/CurveEditor/Exchange/UNO_WaveImport.h"
#include "Exchange/HB_Clipboard.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "QuietPresetListEditor.h"
#include "Wavetable/HB_WavFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace unosplineeditorimporttest
{

using UnoSpline::Array;
using View = HB_UnorderedSplineEditor;

// "Osc1" with eight flat curves, the first two used, and a ready preset database: the view
// refuses drops while the preset system is busy.
struct ImportBridge : curveeditortest::CurveModuleBridge
{
    // The base gets eight curves and 64 bytes of positions, which is eight entries of eight bytes.
    // publish() comes after the descriptor, curves and positions are filled, and the preset part
    // follows it.
    ImportBridge() : CurveModuleBridge(8, 64.f)
    {
        descriptor.curveCount = 8;
        // A flat line at 0.5 has two points, so a curve with more points, or with values away from
        // 0.5, can only have come from an import.
        for (Array& curve : curves)
            curve = curveeditortest::straightCurve(0.5f, 0.5f);
        // The selected entry makes curve 0 the edited one, and the used entry at 100 makes curve 1
        // its morph target. The other six stay unused, so a test can count how many entries an
        // import has put to use.
        positions[0] = {0.f, CurveEntry::kUsed | CurveEntry::kSelected};
        positions[1] = {100.f, CurveEntry::kUsed};
        publish();
        // Each stream is a temporary that closes at the end of its statement, so both files are
        // complete on disk before open() reads them.
        std::ofstream(folder.path() + "/Presets.tags") << "Categories:\n'Bass:Sub'\n";
        std::ofstream(folder.path() + "/Presets.nksmap") << "Synth\nNKSVersion=1.5\n";
        database = std::make_shared<HB_Presets::Database>(folder.path() + "/Presets.presetsdb");
        database->open(folder.path() + "/Presets.tags", folder.path() + "/Presets.nksmap", false, false,
                       false);
        // Waits for at most 5000 sleeps of 1 ms, that is five seconds or a little more. The loop
        // also ends when the database never gets ready, and the drops in the tests then fail
        // instead of hanging.
        for (int i = 0; i < 5000 && database->getState() != HB_Presets::kStateReady; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The database's timer client is run once by hand, before the preset list is attached.
        database->getTimerClient().onTimer();
        presets = std::make_unique<ModulePresetList>(&listEditor, "Quenta3", "Presets", "main",
                                                     ModulePresetList::kPatches);
        presets->setDatabase(database);
    }
    ModulePresetList* getModulePresetList(const std::string& name) override
    {
        return name == "Presets" ? presets.get() : nullptr;
    }
    // Members are destroyed in reverse order: the list goes first, then this reference to the
    // database, then the list editor that the preset list points to, and the folder with the
    // database files last. Keep this order when adding members.
    TempFolder folder;
    QuietPresetListEditor listEditor;
    std::shared_ptr<HB_Presets::Database> database;
    std::unique_ptr<ModulePresetList> presets;
};

struct ImportRig : curveeditortest::BoundEditorRig<ImportBridge>
{
    // The wave file written by the project's WAV writer.
    std::string writeWave(const char* name, const std::vector<float>& samples)
    {
        // The whole input is described as a single frame, so samplesPerFrame and numSamples are
        // both the vector's size; 2048 samples give one frame of 2048.
        HB_WaveSourceRecord record;
        record.samplesPerFrame = static_cast<uint32_t>(samples.size());
        record.frameCount = 1;
        record.numSamples = static_cast<uint32_t>(samples.size());
        const std::string path = bridge.folder.path() + "/" + name;
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
        // do not compile in a function that returns a string.
        EXPECT_TRUE(writeWavetableWav(record, path.c_str(), name, samples.data()));
        return path;
    }
    // Plays a drag of one WAV file over the middle of the control: the session offers copying
    // only, the view is first asked what it would accept, then gets the drop. The result is the
    // view's own answer to the drop, which is false for a refused file.
    bool drop(const std::string& path)
    {
        HB_DragDrop::SessionCore core;
        HB_DragDrop::Session session(&core);
        core.setPosition(rig->centerOf("Curves"));
        core.clipboard().setAllowedOperations(HB_DragDrop::kOperationCopy);
        HB_Clipboard::Item item;
        item.addFile(path, HB_Clipboard::kWav_Audio);
        core.clipboard().addItem(item);
        // One offer is expected for damaged files too, as their test comes through here. Their
        // content is therefore judged in handleDrop and not while the drag is evaluated.
        EXPECT_EQ(view->evaluateDrop(session).count, 1);
        return view->handleDrop(session);
    }
    // Ticks the editor as its timer would until the conversion is done (bounded).
    void finishImport()
    {
        // The tick lets the view collect a finished result on this thread, and the sleep gives the
        // conversion time to run. 3000 rounds of 2 ms are at least six seconds; after that the
        // expectation below reports an import that never ended.
        for (int i = 0; i < 3000 && view->isImportRunning(); ++i)
        {
            rig->tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_FALSE(view->isImportRunning());
    }
    // Returns a reference into the bridge, so a later read shows what the module has received
    // since. A test that needs the earlier state must copy it into an Array first.
    Array& editCurveOfModule() { return bridge.curves[0]; } // "Curve1", the edited curve
};

// One cycle of a sine at half level: its peak is scaled to full level by the import.
std::vector<float> halfSine(size_t n)
{
    // The phase runs from 0 to just short of a full turn, so the last sample does not repeat the
    // first. With n = 2048, sample 512 is the positive peak of 0.5 and sample 1536 the negative
    // one.
    std::vector<float> samples(n);
    for (size_t i = 0; i < n; ++i)
        samples[i] = 0.5f * std::sin(6.2831853f * static_cast<float>(i) / static_cast<float>(n));
    return samples;
}

TEST(UnoSplineEditorImport, ADroppedWaveEndsAsTheModulesCurve)
{
    ImportRig r;
    ASSERT_NE(r.view, nullptr);
    const std::string path = r.writeWave("sine.wav", halfSine(2048));
    // Binding the view already sends curves, so the count is taken after the rig is built and only
    // its growth is tested.
    const int sendsBefore = r.bridge.sendsTo[r.bridge.curveIndex[0]];
    ASSERT_TRUE(r.drop(path));
    // The wave counts as loaded as soon as the drop returns, before any tick has brought in the
    // converted curve.
    EXPECT_TRUE(r.view->getWaveImportState().waveLoaded);
    r.finishImport();

    EXPECT_GT(r.bridge.sendsTo[r.bridge.curveIndex[0]], sendsBefore) << "the timer sends the fitted curve";
    const Array& sent = r.editCurveOfModule();
    // A straight curve has two points and cannot follow a sine, so at least three are needed
    // before the values below mean anything.
    ASSERT_GE(sent.pointCount(), 3);
    // The curve's Y runs from 0 to 1 with silence at 0.5. The half-level peak is scaled to full
    // level and lands at 1 a quarter of the way in, the zero crossing at 0.5 halfway, and the
    // trough at 0 at three quarters.
    EXPECT_NEAR(sent.valueAt(true, 0.25f), 1.f, 0.02f);
    EXPECT_NEAR(sent.valueAt(true, 0.5f), 0.5f, 0.02f);
    EXPECT_NEAR(sent.valueAt(true, 0.75f), 0.f, 0.02f);
    // The module's copy and the view's own curve must agree, or the next send from the view would
    // change the module again.
    EXPECT_FALSE(Array::isDifferent(sent, r.view->getEditCurve()));
    EXPECT_FLOAT_EQ(r.bridge.curves[1].points[0].XY.y, 0.5f) << "the other curves stay";

    // the import switch was off: the drop position is not kept for a later conversion
    const vecT<float> kept = r.view->getWaveImportState().dropPosition;
    EXPECT_EQ(kept.x, 0.f);
    EXPECT_EQ(kept.y, 0.f);
}

// A long wave goes through the analysis: its frames replace the module's curve set, and the old
// edited curve is not sent back over the new first curve.
TEST(UnoSplineEditorImport, ALongWaveReplacesTheCurveSet)
{
    ImportRig r;
    ASSERT_NE(r.view, nullptr);
    // 20000 samples at 200 per cycle make 100 cycles. The second harmonic grows from nothing to
    // almost half level, so early and late cycles differ in shape and one curve cannot stand for
    // the whole wave.
    std::vector<float> samples(20000);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const float phase = 6.2831853f * static_cast<float>(i % 200) / 200.f,
                    bright = static_cast<float>(i) / 20000.f;
        samples[i] = std::sin(phase) + bright * 0.5f * std::sin(2.f * phase);
    }
    ASSERT_TRUE(r.drop(r.writeWave("long.wav", samples)));
    EXPECT_TRUE(r.view->getWaveImportState().multiFrame);
    r.finishImport();
    for (int i = 0; i < 20; ++i)
        r.rig->tick(); // the editor follows the new positions
    int used = 0;
    // Counts the used entries. The checks below take them to lie without gaps from entry 0, which
    // makes used - 1 the last one.
    for (const CurveEntry& e : r.bridge.positions)
        used += (e.flags & CurveEntry::kUsed) ? 1 : 0;
    // Must be an ASSERT: with no used entry, used - 1 would turn into a huge index two lines
    // further down.
    ASSERT_GE(used, 2) << "the frames became curves";
    // The imported frames are spread over the whole position range, the first at 0 and the last at
    // 100.
    EXPECT_EQ(r.bridge.positions[0].position, 0.f);
    EXPECT_EQ(r.bridge.positions[size_t(used - 1)].position, 100.f);
    EXPECT_GT(r.editCurveOfModule().pointCount(), 2) << "the first frame, not the flat curve it replaced";
    EXPECT_GT(r.bridge.curves[1].pointCount(), 2) << "the second frame, not the old morph target";
}

TEST(UnoSplineEditorImport, ADamagedWaveIsRefusedWithItsLogLineAndLeavesTheCurves)
{
    ImportRig r;
    ASSERT_NE(r.view, nullptr);
    // The byte strings carry explicit lengths because they contain zero bytes; without a length,
    // std::string would end at the first zero and the file would be shorter than intended.
    struct Case
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"junk.wav", std::string("RIFF\x10\0\0\0WAVEjunk", 16)},
        {"truncated.wav", std::string("RIFF\xff\xff\0\0WAVEfmt \x10\0\0\0\x01\0", 22)},
        {"empty.wav", std::string()},
    };
    for (const Case& c : cases)
    {
        const std::string path = r.bridge.folder.path() + "/" + c.name;
        std::ofstream(path, std::ios::binary) << c.bytes;
        // The refusal clears the switch, so it is set again for each file. Otherwise the check
        // that the import mode closes would pass by itself from the second file on.
        r.view->getWaveImportState().importSwitch = true;
        // Copies, not references, so that the comparisons after the drop are against the state
        // before it.
        const Array module = r.editCurveOfModule(), view = r.view->getEditCurve();
        // A new capture for each file, so the count of one refers to that file alone.
        LogCapture log;
        EXPECT_FALSE(r.drop(path)) << c.name;
        // Gives a conversion started by mistake the chance to reach the curves before they are
        // compared.
        r.rig->tick();
        EXPECT_EQ(curveeditortest::countLines(log, "Can't load wavefile"), 1) << c.name;
        EXPECT_FALSE(r.view->getWaveImportState().importSwitch) << "the import mode closes";
        EXPECT_FALSE(r.view->getWaveImportState().waveLoaded);
        EXPECT_FALSE(r.view->isImportRunning());
        EXPECT_FALSE(Array::isDifferent(module, r.editCurveOfModule())) << c.name;
        EXPECT_FALSE(Array::isDifferent(view, r.view->getEditCurve())) << c.name;
    }
}

TEST(UnoSplineEditorImport, ImportItemsSetTheOptionsAndConvertTheLoadedWaveAgain)
{
    ImportRig r;
    ASSERT_NE(r.view, nullptr);
    // Searches the view's palette anew on each call, so the item shows its present state. The
    // result of find_if is dereferenced unchecked: the code asked for must be in the palette.
    const auto item = [&r](int32_t code) -> PaletteItem&
    {
        std::vector<PaletteItem>& items = r.view->getPaletteItems();
        return *std::find_if(items.begin(), items.end(),
                             [code](const PaletteItem& i) { return i.id == code; });
    };
    EXPECT_FALSE(item(ToolCode::ImportDo).visible) << "hidden while the import switch is off";
    // The item flips the switch and does not take its value: the same call with 1 at the end of
    // the test turns it off again.
    r.view->performPaletteItem(ToolCode::ImportToggle, 1);
    EXPECT_TRUE(item(ToolCode::ImportDo).visible);
    EXPECT_FALSE(item(ToolCode::ImportMaxNumFrames).visible) << "analysis options only after a long wave";

    struct Case
    {
        int32_t code, value;
        // A pointer to member lets one loop compare each code with the option field it should set.
        int32_t UNO_WaveImport::Options::*field;
    } cases[] = {
        {ToolCode::ImportTolerance, 7, &UNO_WaveImport::Options::tolerance},
        {ToolCode::ImportMaxNumPoints, 12, &UNO_WaveImport::Options::maxNumPoints},
        {ToolCode::ImportReticulator, 2, &UNO_WaveImport::Options::reticulator},
        {ToolCode::ImportMaxNumFrames, 5, &UNO_WaveImport::Options::maxNumFrames},
        {ToolCode::AnalysisPrecision, 3, &UNO_WaveImport::Options::analysisPrecision},
        {ToolCode::Dissimilarity, 4, &UNO_WaveImport::Options::dissimilarity},
    };
    // A reference, so it shows each change made through the palette below.
    const UNO_WaveImport::Options& options = r.view->getWaveImport().options;
    for (const Case& c : cases)
    {
        // Performing an item by its code does not depend on its being shown: ImportMaxNumFrames is
        // still hidden here and sets its option all the same.
        EXPECT_TRUE(r.view->performPaletteItem(c.code, c.value));
        EXPECT_EQ(options.*c.field, c.value) << c.code;
    }
    EXPECT_EQ(item(ToolCode::ImportTolerance).value, 7);
    r.view->performPaletteItem(ToolCode::ImportOptimizeEnds, 1);
    EXPECT_TRUE(options.optimizeEnds);
    EXPECT_TRUE(item(ToolCode::ImportOptimizeEnds).checked);
    r.view->performPaletteItem(ToolCode::PitchOrAll, 0);
    EXPECT_TRUE(options.pitchOrAll) << "toggled whatever the value";

    LogCapture log;
    // No wave has been dropped in this rig yet, so the item has nothing to convert and only the
    // log line is expected.
    r.view->performPaletteItem(ToolCode::ImportDo, 1);
    EXPECT_EQ(curveeditortest::countLines(log, "Import Do without loaded wav file!"), 1);

    // a wave loaded by an earlier drop is converted again with the new options (12 points at most)
    const std::string path = r.writeWave("sine.wav", halfSine(1000));
    ASSERT_TRUE(r.drop(path));
    r.finishImport();
    // The import switch is still on from the start of the test, unlike in the first test, where
    // the drop left the position at 0, 0.
    const vecT<float> kept = r.view->getWaveImportState().dropPosition, centre = r.rig->centerOf("Curves");
    EXPECT_EQ(kept.x, centre.x) << "with the import switch on the drop position is the next target";
    EXPECT_EQ(kept.y, centre.y);
    // The limit goes from 12 to 8, so a result of at most 8 points shows that the second
    // conversion read the new option.
    r.view->performPaletteItem(ToolCode::ImportMaxNumPoints, 8);
    r.view->performPaletteItem(ToolCode::ImportDo, 1);
    EXPECT_TRUE(r.view->isImportRunning());
    r.finishImport();
    EXPECT_LE(r.editCurveOfModule().pointCount(), 8);
    // The peak may miss full level by 0.05, against 0.02 in the first test, since at most eight
    // points follow the sine here.
    EXPECT_NEAR(r.editCurveOfModule().valueAt(true, 0.25f), 1.f, 0.05f);

    r.view->performPaletteItem(ToolCode::ImportToggle, 1);
    EXPECT_FALSE(item(ToolCode::ImportTolerance).visible);
}

} // namespace unosplineeditorimporttest
