/*
 * Builds preset and tuning files byte by byte, has a preset list load them, and checks what
 * arrives at a recording editor: the state text, the parameter block, the engine's texts and the
 * messages. loadPath is the plain route, which reads the file, hands its content over and reports
 * success; loadPresetFromPath goes on to make the file the current preset. Most refusals are
 * therefore checked twice over, by the result and by what stayed as it was. The editor's records
 * pile up across loads, so a test clears them where it counts only the next one.
 */
#include "NKS/NKS_File.h"
#include "Patch/HB_StateMark.h"

#include "PresetList/PresetList_TestRig.h"
#include <sys/stat.h>

using namespace PresetListTest;

namespace
{

class PresetLoading : public PresetFolders
{
  protected:
    // The mark that the warning was shown is shared by all lists in the process. Left set, it
    // would silence the warning in any later test.
    void TearDown() override { ModulePresetList::resetOutdatedWarningForTesting(); }

    // The braces build a string of exactly four characters, zero bytes included: le32(1) is the
    // bytes 1, 0, 0, 0, and be32(1) is 0, 0, 0, 1. A conversion from a C string would stop at the
    // first zero.
    static std::string le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
    static std::string le64(uint64_t v) { return le32(uint32_t(v)) + le32(uint32_t(v >> 32)); }
    static std::string be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

    // A VST3 preset with one component state entry holding data.
    static std::string vstPreset(const std::string& data)
    {
        const std::string head = "VST3" + le32(1) + std::string(32, 'C');
        // The data starts at 48, after 4 bytes of mark, 4 of version, 32 of class text and 8 for
        // this offset. For the nine bytes "abcdplain" the list thus begins at 57.
        const uint64_t listAt = 48 + data.size();
        return head + le64(listAt) + data + "List" + le32(1) + "Comp" + le64(48) + le64(data.size());
    }
    static std::string vuvPreset(const std::string& state, uint32_t pluginID)
    {
        // The first field holds the size of the whole file, itself included: 4 + 4 + 8 + 4 + 4
        // bytes of fields and 32 zero bytes make 56, so the state "state" gives 61.
        std::string header =
            be32(uint32_t(56 + state.size())) + be32(1) + "QVfXQ3MD" + be32(pluginID) + "ostl";
        return header + std::string(32, '\0') + state;
    }
    // Tells three outcomes apart: a refused load, a load that succeeded but handed nothing over,
    // and the last state the editor received. Clearing the states first keeps an earlier load from
    // answering for this one.
    std::string loadedState(ModulePresetList& list, const std::string& file, const std::string& bytes)
    {
        write(file, bytes);
        editor.states.clear();
        const bool loaded = list.loadPath(at(file));
        return loaded ? (editor.states.empty() ? "(true, nothing)" : editor.states.back()) : "(false)";
    }
};

} // namespace

// The extension picks the reader, and it is compared with its case: "b.VQP" is refused with the
// same content that "a.vqp" loads.
TEST_F(PresetLoading, PatchReadersByExtension)
{
    auto list = makeFileList(ModulePresetList::kPatches, "Presets");
    const std::string fxpHeader(60, 'h');
    NKS_Data nks;
    nks.setSoundInfoString(&NISI::name, "n");
    nks.setSoundInfoString(&NISI::vendor, "ostrel");
    nks.setSoundInfoString(&NISI::deviceType, "INST");
    nks.addBankChainEntry("Q");
    nks.controllerAssignment.addPage();
    // 12 is the length of the text without its closing zero: six characters, the line break and
    // five more.
    nks.setPluginState("#pgm=n\nstate", 12);
    NKS_RiffFile riff("NIKS");
    NKS_File::prepareChunks(&riff);
    // The container is written by the NKS classes and read back as bytes, so the same content can
    // be loaded under the other extension, .nksfx.
    NKS_File(&riff, &nks).write(at("made.nksf").string());
    std::ifstream made(at("made.nksf"), std::ios::binary);
    const std::string nksBytes((std::istreambuf_iterator<char>(made)), std::istreambuf_iterator<char>());

    // Each format has its good case and its near miss. The fxp header is 60 bytes, so 59 are too
    // few. In a vstpreset the first four bytes of the data are dropped, or 176 when they read
    // "VstW" (4 + 172); three bytes cannot even hold that mark. Case h points its list 2 GiB into
    // a file of 48 bytes. A RIFF file of another type, a binary property list, a foreign plug-in
    // number, and one byte more than the size field says are refused as well.
    struct Case
    {
        const char* file;
        std::string bytes;
        // What the editor recorded, the list's name and the state joined by a colon, or "(false)"
        // from loadedState when the file was refused.
        const char* handed;
    } cases[] = {
        {"a.vqp", "text", "Presets:text"},
        {"b.VQP", "text", "(false)"},
        {"c.fxp", fxpHeader + "state", "Presets:state"},
        {"d.fxp", std::string(59, 'h'), "(false)"},
        {"e.vstpreset", vstPreset("VstW" + std::string(172, 'w') + "wrapped"), "Presets:wrapped"},
        {"f.vstpreset", vstPreset("abcdplain"), "Presets:plain"},
        {"g.vstpreset", vstPreset("Vst"), "(false)"},
        {"h.vstpreset", "VST3" + std::string(36, '\0') + le64(1u << 31), "(false)"},
        {"i.nksfx", nksBytes, "Presets:#pgm=n\nstate"},
        {"j.nksf", "RIFF" + le32(4) + "WAVE", "(false)"},
        {"k.aupreset", "<?xml?><plist><dict><key>HB_STATE</key>\n <data>c3RhdGU=</data></dict></plist>",
         "Presets:state"},
        {"l.aupreset", "bplist00....", "(false)"},
        {"m.vuv", vuvPreset("state", 0x51336e6b), "Presets:state"},
        {"n.vuv", vuvPreset("state", 7), "(false)"},
        {"o.vuv", vuvPreset("state", 0x51336e6b) + "x", "(false)"},
        {"p.txt", "text", "(false)"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(loadedState(*list, test.file, test.bytes), test.handed) << test.file;
    // A file that is not there fails as a refused one does, but also sets the list's mark for a
    // missing folder.
    EXPECT_FALSE(list->loadPath(at("missing.vqp")));
    EXPECT_TRUE(list->isFolderMissing());
}

TEST_F(PresetLoading, ARefusedPresetLeavesThePlayingPresetsName)
{
    auto list = makeFileList(ModulePresetList::kPatches, "Presets");
    // The engine's text for the playing preset is filled by hand, so that the refused load has a
    // name it could overwrite. The good load afterwards shows that the text does change on
    // success.
    editor.engineTexts["PFile"] = "Before.vqp";
    EXPECT_EQ(loadedState(*list, "damaged.fxp", std::string(59, 'h')), "(false)");
    EXPECT_EQ(editor.engineTexts["PFile"], "Before.vqp");
    EXPECT_EQ(loadedState(*list, "good.vqp", "text"), "Presets:text");
    EXPECT_EQ(editor.engineTexts["PFile"], "good.vqp");
}

TEST_F(PresetLoading, ARefusedLoadChangesNothingInTheList)
{
    auto list = makeFileList(ModulePresetList::kPatches, "Presets");
    write("Lead.vqp", "text");
    list->loadPresetFromPath(at("Lead.vqp"));
    ASSERT_EQ(list->getCurrentPresetName(), "Lead");
    write("Broken.vqp", "damaged text");
    // This file is readable, so the refusal comes from the editor, after the state was read. The
    // missing file fails earlier, and both must leave the same result.
    editor.refusedState = "damaged";
    editor.messages.clear();
    const std::string folder = list->getSelectedFolderPath();
    list->loadPresetFromPath(at("Broken.vqp"));
    list->loadPresetFromPath(at("Missing.vqp"));
    EXPECT_EQ(list->getCurrentPresetName(), "Lead");
    EXPECT_EQ(list->getCurrentPresetExtension(), ".vqp");
    EXPECT_EQ(list->getSelectedFolderPath(), folder);
    EXPECT_TRUE(editor.heard("71:").empty());       // no current-preset announcement
    EXPECT_TRUE(editor.heard("intercom ").empty()); // nor the engine's "changed via GUI"
    // The states were not cleared after the first load, so this one entry is Lead's and neither
    // later attempt added another.
    EXPECT_EQ(editor.states, std::vector<std::string>{"Presets:text"});
}

// A file larger than any state is refused on its size by every reader: nothing is handed over.
TEST_F(PresetLoading, AFileLargerThanAnyStateIsRefusedUnread)
{
    auto patches = makeFileList(ModulePresetList::kPatches, "Presets");
    auto modules = makeFileList();
    // The plain patch, the container format and the module preset are each tried. The readable
    // first line in each file leaves the size as the reason for refusal.
    const struct
    {
        ModulePresetList* list;
        const char* file;
    } cases[] = {
        {patches.get(), "big.vqp"}, {patches.get(), "big.nksf"}, {modules.get(), "Modules/Local/big.any"}};
    for (const auto& c : cases)
    {
        write(c.file, "module state\n");
        fs::resize_file(at(c.file), uint64_t{kMaxStateBytes} + 1); // sparse: no disk is filled
        editor.states.clear();
        // A capture of its own for each case, so a message logged for the previous file cannot
        // satisfy this check.
        LogCapture log;
        EXPECT_FALSE(c.list->loadPath(at(c.file))) << c.file;
        EXPECT_TRUE(editor.states.empty()) << c.file;
        EXPECT_TRUE(log.contains("more than the 64 MiB a preset may hold")) << log.text();
    }
}

TEST_F(PresetLoading, ModulePresetsAndTunings)
{
    auto modules = makeFileList();
    // The module list takes the file in spite of its unknown extension. The state goes out under
    // the module's name, followed by one update of that module.
    EXPECT_EQ(loadedState(*modules, "Modules/Local/x.any", "module state"), "Osc1:module state");
    EXPECT_EQ(editor.heard("update "), std::vector<std::string>{"update Osc1"});

    auto tunings = makeFileList(ModulePresetList::kTuningFiles, "Tuning");
    const std::string tuning = "[Tuning]\nnote 60 = 20000\nnote 61 = 6150";
    // The file is valid here too. Without a parameter to receive the notes the list refuses it,
    // and the same content loads once the number is set.
    EXPECT_EQ(loadedState(*tunings, "t.tun", tuning), "(false)"); // no tuning parameter yet
    tunings->setTuneParameterId(9);
    write("t.tun", tuning);
    ASSERT_TRUE(tunings->loadPath(at("t.tun")));
    // The size is asserted before the block is indexed. Values in the file are hundredths of a
    // note: 6150 becomes 61.5, while 20000 would be 200 and is held at 150. Notes the file does
    // not name keep their own number, as 0 and 127 show.
    ASSERT_EQ(editor.parameterBlock.size(), 128u);
    EXPECT_FLOAT_EQ(editor.parameterBlock[60], 150.0f);
    EXPECT_FLOAT_EQ(editor.parameterBlock[61], 61.5f);
    EXPECT_FLOAT_EQ(editor.parameterBlock[0], 0.0f);
    EXPECT_FLOAT_EQ(editor.parameterBlock[127], 127.0f);
}

// A file that holds no tuning is refused with the list's message: the tuning that plays and the
// name of the current one stay. A pipe is refused on its type, never opened (which would wait).
TEST_F(PresetLoading, AnUnreadableTuningIsRefusedAndTheCurrentOneStays)
{
    auto tunings = makeFileList(ModulePresetList::kTuningFiles, "Tuning");
    tunings->setTuneParameterId(9);
    write("Just.tun", "[Tuning]\nnote 60 = 6050\n");
    tunings->loadPresetFromPath(at("Just.tun"));
    ASSERT_EQ(tunings->getCurrentPresetName(), "Just");
    // A copy, not a reference: it has to keep the values that play now while the attempts below
    // might change the editor's block.
    const std::vector<float> playing = editor.parameterBlock;
    ASSERT_FLOAT_EQ(playing.at(60), 60.5f);

    std::string noise(3000, '\0');
    uint32_t seed = 7;
    for (char& c : noise)
        c = static_cast<char>(1 + (seed = seed * 1664525u + 1013904223u) % 255); // no NUL
    fs::create_directories(at("Folder.tun"));
    ASSERT_EQ(::mkfifo(at("Pipe.tun").c_str(), 0600), 0);
    write("Empty.tun", "");
    write("Random.tun", noise);
    constexpr char kDamaged[] = "[Tuning]\nnote 60 = 6100\n\0\0\0\0note 61 = 6200\n";
    // The length is passed on purpose. Built from the pointer alone, the string would end at the
    // first zero byte and leave a perfectly valid tuning with one note.
    write("Damaged.tun", std::string(kDamaged, sizeof(kDamaged) - 1));
    for (const char* file : {"Pipe.tun", "Folder.tun", "Empty.tun", "Random.tun", "Damaged.tun"})
    {
        SCOPED_TRACE(file);
        LogCapture log;
        EXPECT_FALSE(tunings->loadPath(at(file)));
        EXPECT_TRUE(log.contains("Error: could not load path " + at(file).string())) << log.text();
        EXPECT_EQ(editor.parameterBlock, playing);
        // The second route is tried as well, since it is the one that would change the current
        // name. The block is compared after both calls.
        tunings->loadPresetFromPath(at(file));
        EXPECT_EQ(tunings->getCurrentPresetName(), "Just");
        EXPECT_EQ(editor.parameterBlock, playing);
    }
}

TEST_F(PresetLoading, TheOutdatedWarningComesOnceForAllInstances)
{
    // A second editor stands for a second instance. It is declared before the list that uses it
    // and so outlives it.
    RecordingEditor other;
    auto first = makeFileList(ModulePresetList::kPatches, "Presets");
    auto second =
        std::make_unique<ModulePresetList>(&other, "Quenta3", "Presets", "main", ModulePresetList::kPatches);
    editor.engineValues["outDtd"] = 1.0f;
    other.engineValues["outDtd"] = 1.0f;
    write("new.vqp", "text");
    EXPECT_TRUE(first->loadPath(at("new.vqp")));
    EXPECT_TRUE(second->loadPath(at("new.vqp")));
    EXPECT_TRUE(first->loadPath(at("new.vqp")));
    // The warning is queued as a task instead of being shown during the load. Three loads over two
    // editors leave one task in total; running the first editor's queue then shows that it was the
    // first load that placed it.
    EXPECT_EQ(editor.tasks.size() + other.tasks.size(), 1u);
    for (auto& task : editor.tasks)
        task();
    EXPECT_EQ(editor.heard("message Plug-In too old for Preset!").size(), 1u);
}

TEST_F(PresetLoading, LoadingAPathMakesItCurrent)
{
    auto list = makeFileList(ModulePresetList::kPatches, "Presets");
    write("Lead.vqp", "text");
    list->loadPresetFromPath(at("Lead.vqp"));
    EXPECT_EQ(list->getCurrentPresetName(), "Lead");
    EXPECT_EQ(list->getCurrentPresetExtension(), ".vqp");
    EXPECT_EQ(editor.states, std::vector<std::string>{"Presets:text"});
    // The counterpart to the refused load, which expects this notice to be absent.
    EXPECT_FALSE(editor.heard("71:").empty());
}
