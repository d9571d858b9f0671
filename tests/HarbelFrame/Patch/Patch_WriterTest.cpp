/*
 * Checks the text that HB_ParaMan::createSetting writes for a patch: the header, the module
 * sections, the value formats and the filters that leave parameters or modules out. A test builds
 * a WriterRig from module specs, sets values through it and compares text(), or one section() of
 * it, with literal expected lines. The rig holds the engine, the services and, through the
 * engine's tree, the manager and the modules. Writing has side effects: a run marks complex
 * parameters, adds to the binary total and can fill the remembered author texts, and text() runs
 * the writer twice.
 */
#include "Engine/Instances/HB_ProcessDescription.h"
#include "Model/HB_Circuit.h"
#include "Model/HB_ModuleInfo.h"
#include "ParaManTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace paramantest;

namespace
{

// Product name and module information records, as the engine answers them.
struct WriterServices : HB_ParaManServices
{
    const HB_ProcessDescription* getProcessDescription() override { return &description; }
    const HB_ModuleInfo* getModuleInfo(int32_t index) override
    {
        // The sign is tested before the cast to size_t, which would turn -1 into a huge number.
        // The returned pointer stays valid only until infos grows again.
        return index >= 0 && index < static_cast<int32_t>(infos.size()) ? &infos[static_cast<size_t>(index)]
                                                                        : nullptr;
    }
    HB_ProcessDescription description;
    std::vector<HB_ModuleInfo> infos;
};

// A test module whose enabled state the test chooses.
struct SwitchableModule : TestModule
{
    using TestModule::TestModule;
    bool isEnabled(int32_t) override { return enabled; }
    int32_t getOptionNames(int32_t, const HB_Name32** names) override
    {
        // The same three names are answered for any parameter, so even a plain integer parameter
        // has a name in its annotation. The array is static because the caller uses the pointer
        // after this call has returned.
        static const HB_Name32 kShapes[3] = {"Sine", "Saw", "Square"};
        *names = kShapes;
        return 3;
    }
    bool enabled = true;
};

// The name holds key and long name: "Osc1: Oscillator 1" gives the section "#cm=Osc1", and the
// annotated form prints the part after the colon as the heading.
struct ModuleSpec
{
    const char* name;
    std::vector<HB_parameter> records;
};

// The manager and test modules, each with its own parameter records, engaged as the engine does.
struct WriterRig
{
    // addExtra adds further modules of the test's own making after the specs' modules.
    explicit WriterRig(std::vector<ModuleSpec> specs,
                       HB_AudioObject* (*addExtra)(TestEngine& engine) = nullptr)
    {
        std::snprintf(services.description.sub, sizeof(services.description.sub), "%s", "Quenta3");
        paraMan = new HB_ParaMan(&engine, 0, 0, 0);
        paraMan->setServices(&services);
        engine.addModule(paraMan);
        for (ModuleSpec& spec : specs)
        {
            // Taken before the records are moved out below, since a moved-from vector no longer
            // tells the count.
            const int32_t count = static_cast<int32_t>(spec.records.size());
            auto* module =
                new SwitchableModule(&engine, spec.name, std::max(64, count * 4), 16, 0, 2, 0, count);
            module->mInfos = std::move(spec.records);
            engine.addModule(module);
            modules.push_back(module);
        }
        // Extra modules join before engageTree, so they go through the same engagement and the
        // same info loop as the modules from the specs.
        if (addExtra) extra = addExtra(engine);
        engine.engageTree();
        // One record is pushed per table entry and in table order, so infos[m] describes
        // moduleTable[m] and getModuleInfo can use the module number as its index.
        for (int32_t m = 0; m < engine.globals.moduleCount; ++m)
        {
            HB_ModuleInfo info{};
            HB_AudioObject* module = engine.globals.moduleTable[m];
            std::snprintf(info.key, sizeof(info.key), "%s", module->getStoredKey());
            std::snprintf(info.longName, sizeof(info.longName), "%s", module->getLongName().c_str());
            info.moduleID = m;
            // info{} leaves zeros here, and 0 is itself a module number, so the entries are set to
            // -1 instead.
            std::fill(std::begin(info.ownedModules), std::end(info.ownedModules), int16_t{-1});
            services.infos.push_back(info);
        }
        // The infos are complete by now. A later push_back could move the records and leave
        // pointers from getModuleInfo dangling.
        paraMan->setupParameters(&engine.globals);
        paraMan->resetPatchName();
    }

    // local counts from 0 within one module's records, so id(0, 4) is the fifth parameter of the
    // first spec. The manager is not in modules; its own parameters are reached through core().
    int32_t id(size_t module, int32_t local) { return modules[module]->getFirstParameterIndex() + local; }
    int32_t core(int32_t fixedNumber) { return paraMan->fixedIndex(fixedNumber); }
    void set(int32_t index, float value) { paraMan->setParam(index, true, value, 48000.f); }
    // A value as a module or a meta offset may leave it, unrounded.
    void setRaw(int32_t index, float value)
    {
        // Clears the storage pointer and then writes straight into the current array. This
        // bypasses setParam, so 2.5 can stand in an integer parameter until the writer formats it.
        paraMan->setParameterStorage(index, nullptr);
        paraMan->getState()->current[index] = value;
    }

    // Counting pass, then the writing pass into a buffer of exactly that size.
    std::string text()
    {
        // The count leaves out the terminating zero, hence the + 1 in both buffer size and
        // capacity. If the first pass changed state in a way that alters the text of the second,
        // the length check or the overflow check fails.
        int32_t length = 0;
        paraMan->createSetting(HB_ParaMan::countReport, &length);
        std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
        HB_ParaMan::PatchText out{buffer.data(), length + 1, 0, false};
        paraMan->createSetting(HB_ParaMan::appendReport, &out);
        EXPECT_FALSE(out.overflow);
        EXPECT_EQ(out.length, length);
        return buffer.data();
    }

    TestEngine engine;
    WriterServices services;
    HB_ParaMan* paraMan = nullptr; // owned by the engine's tree
    std::vector<SwitchableModule*> modules;
    HB_AudioObject* extra = nullptr;
};

// size becomes the maximum value, from which the chunk size is worked out. The type sits in the
// low byte, so a comparison with k_complex has to mask with 0xff first.
HB_parameter writerComplexParam(const char* key, float size, uint32_t flags = 0)
{
    return HB_parameter(key, key, k_complex | 0x100, kUnitGeneric, 0, size, 0).withFlags(flags);
}

// The default -1 is written as "none:assigned". Another value is the table index of a parameter
// and is written as that parameter's key and name.
HB_parameter targetParam(const char* key)
{
    return HB_parameter(key, key, k_target, kUnitGeneric, -1, 1000, -1);
}

// The text of one module section, from its "#cm" line to the next section or the end.
std::string section(const std::string& text, const std::string& key)
{
    // The newline closes the key, so "Osc" does not match "#cm=Osc1". A module without a section
    // gives "", which tests use to show that it was left out.
    const size_t start = text.find("#cm=" + key + "\n");
    if (start == std::string::npos) return "";
    // Searching from start + 1 skips this section's own "#cm=", which would otherwise end the
    // result at length 0.
    const size_t end = text.find("#cm=", start + 1);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace

TEST(PatchWriter, HeaderAndSourceListsComeFirst)
{
    WriterRig rig({{"Osc1: Oscillator 1", {floatParam("Tune", 0, 100, 0)}}});
    // The version is printed in upper-case hexadecimal without padding, so 0x1a becomes "1A".
    rig.engine.globals.version = 0x1a;
    const std::string text = rig.text();
    // rfind with position 0 tries only the start of the text, which makes it a starts-with test.
    EXPECT_EQ(text.rfind("#HB=Quenta3\n#Vers=1A\n#Endian=little\n#nm=", 0), 0u) << text;
    EXPECT_NE(text.find("\n#ms=none\n"), std::string::npos);
    const size_t nv = text.find("\n#nv=");
    ASSERT_NE(nv, std::string::npos);
    EXPECT_LT(nv, text.find("#cm=")) << "source lists precede the sections";
    EXPECT_EQ(section(text, "Osc1"), "#cm=Osc1\nTune=0.00\n");
}

TEST(PatchWriter, ValuesByType)
{
    WriterRig rig({{"Test: Test Module",
                    {intParam("I1", -10, 10, 0), intParam("I2", -10, 10, 0), intParam("I3", -10, 10, 0),
                     intParam("I4", -10, 10, 0), floatParam("F1", 0, 100, 0), floatParam("F2", 0, 100, 0),
                     targetParam("R1"), targetParam("R2")}}});
    // The raw values show the writer's own rounding, where halves go away from zero: 2.5 gives 3,
    // -0.5 gives -1 and -2.5 gives -3, while 0.4 gives 0.
    rig.setRaw(rig.id(0, 0), 2.5f);
    rig.setRaw(rig.id(0, 1), -0.5f);
    rig.setRaw(rig.id(0, 2), 0.4f);
    rig.setRaw(rig.id(0, 3), -2.5f);
    rig.set(rig.id(0, 4), 0.5f);
    rig.set(rig.id(0, 5), 100.f);
    rig.setRaw(rig.id(0, 6), -1.f);
    rig.setRaw(rig.id(0, 7), static_cast<float>(rig.id(0, 4)));
    EXPECT_EQ(section(rig.text(), "Test"), "#cm=Test\nI1=3\nI2=-1\nI3=0\nI4=-3\nF1=0.50\nF2=100.00\n"
                                           "R1=none:assigned\nR2=Test:F1\n");
}

TEST(PatchWriter, ComplexParametersAreNumberedChunksInWriteOrder)
{
    WriterRig rig({{"Aaa: First", {writerComplexParam("Hid", 8, kParamFlagHidden), floatParam("X", 0, 1, 0)}},
                   {"Bbb: Second", {writerComplexParam("Blob", 10), writerComplexParam("Wave", 20)}}});
    // Starting from zero lets the total at the end hold only what this one text() call adds.
    rig.paraMan->setBinaryTotal(0);
    const std::string text = rig.text();
    EXPECT_EQ(section(text, "Aaa"), "#cm=Aaa\nX=0.00\n") << "a filtered complex parameter takes no number";
    // every written complex parameter is marked for the chunk writer and numbered in table order
    int32_t expected = 0, total = 0;
    // Walks the whole table because chunk numbers run on across modules, the manager's own
    // parameters included. The flag picks out those the writer has marked.
    for (int32_t i = 0; i < rig.paraMan->getParameterCount(); ++i)
    {
        const HB_parameter* p = rig.paraMan->getParameterRecord(i);
        if ((p->type & 0xff) != k_complex || !(p->flags & kParamFlagClearedOnPresetLoad)) continue;
        const std::string key = rig.services.infos[static_cast<size_t>(p->moduleNumber)].key;
        const std::string line = std::string("\n") + p->shortName + "=" + std::to_string(expected++) + "\n";
        EXPECT_NE(section(text, key).find(line), std::string::npos) << line;
        // A chunk counts as its maximum value plus 16, so Blob adds 10 + 16 = 26 and Wave adds 20
        // + 16 = 36.
        total += static_cast<int32_t>(p->maxValue) + 16;
    }
    EXPECT_GE(expected, 2);
    // Wave is the last record of the last module, so it carries the highest number.
    EXPECT_NE(section(text, "Bbb").find("\nWave=" + std::to_string(expected - 1) + "\n"), std::string::npos);
    EXPECT_FALSE(rig.paraMan->getParameterRecord(rig.id(0, 0))->flags & kParamFlagClearedOnPresetLoad);
    // two passes: the total counts both
    EXPECT_EQ(rig.paraMan->getBinaryTotal(), 2 * total);
}

TEST(PatchWriter, LockLineFollowsItsParameter)
{
    WriterRig rig(
        {{"Test: Test Module",
          {floatParam("A", 0, 1, 0, kParamFlagLocked), floatParam("B", 0, 1, 0, kParamFlagLocked)}}});
    EXPECT_EQ(section(rig.text(), "Test"), "#cm=Test\nA=0.00\n#lock=Test:A\nB=0.00\n#lock=Test:B\n");
}

// Inst depends on noInstance alone, and Bbb is left out only when compression is on and the module
// is disabled. The hidden, no-keyboard and meter parameters are missing in every row.
TEST(PatchWriter, FiltersAndSections)
{
    const struct
    {
        int32_t compression;
        int32_t noInstance;
        bool disabled;
        const char* aaa; // expected section "Aaa", "" for none
        const char* bbb;
    } cases[] = {
        {0, 0, false, "#cm=Aaa\nK=0\nInst=0\n", "#cm=Bbb\nX=0.00\n"},
        {0, 1, false, "#cm=Aaa\nK=0\n", "#cm=Bbb\nX=0.00\n"},
        {1, 0, true, "#cm=Aaa\nK=0\nInst=0\n", ""},
        {0, 0, true, "#cm=Aaa\nK=0\nInst=0\n", "#cm=Bbb\nX=0.00\n"},
    };
    for (const auto& c : cases)
    {
        // A new rig for each row keeps the enabled state and the chunk marks from carrying over.
        WriterRig rig(
            {{"Aaa: First",
              {intParam("K", 0, 9, 0), intParam("Inst", 0, 9, 0, kParamFlagNoPreset),
               intParam("Hid", 0, 9, 0, kParamFlagHidden), intParam("NoK", 0, 9, 0, kParamFlagNoKeyboard),
               HB_parameter("Meter", "Meter", k_meter, kUnitGeneric, 0, 1, 0)}},
             {"Bbb: Second", {floatParam("X", 0, 1, 0), writerComplexParam("Blob", 8)}},
             {"Ccc: Only hidden", {floatParam("Y", 0, 1, 0, kParamFlagHidden)}}});
        rig.set(rig.core(HB_ParaMan::kPComp), static_cast<float>(c.compression));
        rig.set(rig.core(HB_ParaMan::k0Instnc), static_cast<float>(c.noInstance));
        rig.modules[1]->enabled = !c.disabled;
        const std::string text = rig.text();
        EXPECT_EQ(section(text, "Aaa"), c.aaa) << c.compression << c.noInstance << c.disabled;
        // Only the beginning is compared, because a Blob line follows X and its chunk number
        // depends on the complex parameters written before it.
        EXPECT_EQ(section(text, "Bbb").rfind(c.bbb, 0), 0u) << text;
        // When all parameters of a module are filtered out, its "#cm=" line goes too.
        EXPECT_EQ(section(text, "Ccc"), "");
        EXPECT_EQ(rig.paraMan->getParameterRecord(rig.id(1, 1))->flags & kParamFlagClearedOnPresetLoad,
                  c.compression && c.disabled ? 0u : kParamFlagClearedOnPresetLoad)
            << "a left-out module's complex parameter takes no chunk";
    }
}

TEST(PatchWriter, ModulePresetUsesTheKeyStem)
{
    WriterRig rig({{"Osc1: Oscillator 1", {floatParam("Tune", 0, 1, 0)}},
                   {"Osc2: Oscillator 2", {floatParam("Tune", 0, 1, 0.25f)}}});
    rig.paraMan->allocateTextBuffers(nullptr);
    // With every meta text empty there would be no meta block anyway, so an author is set to give
    // the check below something to prove.
    rig.paraMan->setParameterValueComplex(rig.core(HB_ParaMan::kMetaA), "Someone", 0);
    rig.set(rig.id(1, 0), 0.25f);
    rig.modules[1]->enabled = false; // a module preset writes disabled modules too
    rig.set(rig.core(HB_ParaMan::kPComp), 1.f);
    // Selecting a module limits the text to that module: Osc1 disappears, and the key "Osc2" is
    // written without its number.
    rig.set(rig.core(HB_ParaMan::kSelMod), static_cast<float>(rig.modules[1]->getModuleID()));
    const std::string text = rig.text();
    EXPECT_EQ(text.rfind("#HB=", 0), 0u) << "no meta block in a module preset";
    const size_t first = text.find("#cm=");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.substr(first), "#cm=Osc\nTune=0.25\n");
}

TEST(PatchWriter, MetaBlockEscapesTheFreeTexts)
{
    WriterRig rig({{"Test: Test Module", {floatParam("A", 0, 1, 0)}}});
    EXPECT_EQ(rig.text().rfind("#HB=", 0), 0u) << "no meta block while every meta text is empty";
    rig.paraMan->allocateTextBuffers(nullptr);
    // Holds an apostrophe, double quotes, a tab and a backslash. Bank, Author and Description are
    // written with these escaped, while Categories and Character come out unchanged.
    const char* quoted = "it's \"a\"\tb\\";
    for (int32_t meta : {HB_ParaMan::kMetaB, HB_ParaMan::kMetaA, HB_ParaMan::kMetaCat, HB_ParaMan::kMetaCha})
        rig.paraMan->setParameterValueComplex(rig.core(meta), quoted, 0);
    rig.paraMan->setParameterValueComplex(rig.core(HB_ParaMan::kMetaD), "two\nlines", 0);
    const std::string escaped = "it\\'s \\\"a\\\"\\tb\\\\";
    const std::string expected = "/*@Meta\n\nBank:\n'" + escaped + "'\n\nAuthor:\n'" + escaped +
                                 "'\n\nDescription:\n'two\\nlines'\n\nCategories:\n'" + quoted +
                                 "'\n\nCharacter:\n'" + quoted + "'\n\n*/\n\n#HB=Quenta3\n";
    const std::string text = rig.text();
    EXPECT_EQ(text.substr(0, expected.size()), expected);
}

TEST(PatchWriter, FirstAuthorAndItsFileAreRemembered)
{
    WriterRig rig({{"Test: Test Module", {floatParam("A", 0, 1, 0)}}});
    rig.paraMan->allocateTextBuffers(nullptr);
    auto text = [&](int32_t fixed)
    { return std::string(static_cast<const char*>(rig.paraMan->getParameterStorage(rig.core(fixed)))); };
    rig.paraMan->setParameterValueComplex(rig.core(HB_ParaMan::kMetaA), "Anna", 0);
    // This already runs the writer twice, so a repeated pass with the same author leaves kMidiP
    // empty. It is filled in the run after the author changes to "Bert".
    rig.text();
    EXPECT_EQ(text(HB_ParaMan::kMidiA), "Anna");
    EXPECT_EQ(text(HB_ParaMan::kMidiP), "");
    rig.paraMan->setParameterValueComplex(rig.core(HB_ParaMan::kMetaA), "Bert", 0);
    rig.text();
    const std::string file = text(HB_ParaMan::kPFile);
    EXPECT_FALSE(file.empty());
    EXPECT_EQ(text(HB_ParaMan::kMidiP), file);
    rig.paraMan->setParameterValueComplex(rig.core(HB_ParaMan::kPFile), "other.vqp", 0);
    rig.text();
    EXPECT_EQ(text(HB_ParaMan::kMidiA), "Anna");
    EXPECT_EQ(text(HB_ParaMan::kMidiP), file) << "set once";
}

TEST(PatchWriter, AnnotatedForm)
{
    WriterRig rig(
        {{"Test: Test Module",
          {floatParam("F", 0, 1, 0), intParam("I", 0, 9, 0), writerComplexParam("C", 4), targetParam("R")}}});
    rig.set(rig.id(0, 0), 0.5f);
    rig.set(rig.core(HB_ParaMan::kPForm), 2.f);
    const std::string text = rig.text();
    EXPECT_NE(text.find("#Endian=little\n\n/*\n\n\tModulator Reference Table\n\n*/\n\n#nm="),
              std::string::npos);
    const std::string expected = "\n/*\n\n\tTest Module\n\n*/\n\n#cm=Test\nF=0.50\t\t\t// F\n"
                                 "I=0\t\t\t\t// I=Sine\nC=";
    const size_t at = text.find(expected);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NE(text.find("\t\t\t\t// binary data for C\nR=none:assigned\t// R\n", at), std::string::npos);
}

TEST(PatchWriter, BoundedAppendAndMissingProcedure)
{
    WriterRig rig({{"Test: Test Module", {floatParam("A", 0, 1, 0)}}});
    LogCapture log;
    rig.paraMan->createSetting(nullptr, nullptr);
    EXPECT_TRUE(log.contains("HB_ParaMan::createSetting: inParamReportProc is NULL!"));
    // The buffer is eight bytes longer than the capacity passed to the writer, and the fill makes
    // a write beyond that capacity visible.
    char buffer[40];
    std::memset(buffer, 'x', sizeof(buffer));
    buffer[0] = 0;
    HB_ParaMan::PatchText out{buffer, 32, 0, false};
    rig.paraMan->createSetting(HB_ParaMan::appendReport, &out);
    EXPECT_TRUE(out.overflow);
    // The two lines take 12 + 8 = 20 characters. "#Endian=little" with its newline needs 15 more,
    // and 35 exceeds the 31 that fit beside the terminating zero, so the line is dropped whole and
    // nothing is added after it.
    EXPECT_EQ(std::string(buffer), "#HB=Quenta3\n#Vers=0\n") << "whole lines only";
    EXPECT_EQ(buffer[32], 'x') << "nothing past the capacity";
}

TEST(PatchWriter, NamedValuesAreQuotedNames)
{
    const uint32_t kNamed = 0x4000;
    WriterRig rig(
        {{"Test: Test Module",
          {intParam("Shape", 1, 3, 1, kNamed), intParam("Num", 1, 3, 1), intParam("Far", 0, 9, 0, kNamed)}}});
    // The name is found by the value minus the minimum: 2 - 1 = 1 is "Saw". Num lacks the flag and
    // is written as 3, yet its annotation still names entry 3 - 1 = 2, "Square".
    rig.set(rig.id(0, 0), 2.f);
    rig.set(rig.id(0, 1), 3.f);
    rig.set(rig.id(0, 2), 7.f); // beyond the list: a number
    EXPECT_EQ(section(rig.text(), "Test"), "#cm=Test\nShape='Saw'\nNum=3\nFar=7\n");
    rig.set(rig.core(HB_ParaMan::kPForm), 2.f);
    EXPECT_NE(rig.text().find(
                  "\nShape='Saw'\t\t\t\t// Shape=Saw\nNum=3\t\t\t\t// Num=Square\nFar=7\t\t\t\t// Far\n"),
              std::string::npos);
}

TEST(PatchWriter, ModulePresetTakesTheModulesItOwns)
{
    WriterRig rig({{"Osc1: Oscillator 1", {floatParam("Tune", 0, 1, 0)}}},
                  [](TestEngine& engine) -> HB_AudioObject*
                  {
                      auto* circuit = new HB_CircuitObject(&engine, "Grp2: Group 2", 2, 0);
                      engine.addModule(circuit);
                      // The child is added to the circuit and not to the engine directly. The
                      // circuit has no section of its own in the result, and the child keeps its
                      // full key "Env1", unlike a module that is selected itself.
                      auto* child = new SwitchableModule(&engine, "Env1: Envelope", 64, 16, 0, 2, 0, 1);
                      child->mInfos = {floatParam("Att", 0, 1, 0)};
                      circuit->add(child);
                      return circuit;
                  });
    rig.set(rig.core(HB_ParaMan::kSelMod), static_cast<float>(rig.extra->getModuleID()));
    const std::string text = rig.text();
    const size_t first = text.find("#cm=");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.substr(first), "#cm=Env1\nAtt=0.00\n");
}
