// Verification of archive folders and the verify-then-pack operation.

#include "Archives/HB_FileArchiveVerify.h"
#include "Archives_TestRig.h"
#include "Engine/Instances/HB_PluginDefinition.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace ArchiveTest;
using namespace HB_FileArchive;

namespace
{
// The closing brace is left out on purpose, so that a test can append either "}" or further keys
// followed by "}".
const std::string kVerifyConfig =
    R"({"type": "ostrel-soundset", "manufacturer": "Ostrel", "main_product": "Quenta3",
    "sub_product": ["Quenta3", "Quenta2"], "min_product_version": "1.0", "title": "Dusk", "author": "Ann",
    "copyright": "c", "description": "d", "revision": 1)";

// Builds a minimal preset: a metadata comment with author and bank, then the product line and the
// module line. An empty author still writes the field, as '', which the verifier reports as a
// missing author.
std::string presetText(const std::string& product = "Quenta3", const std::string& author = "Ann")
{
    return "/*@Meta\n\nAuthor:\n'" + author + "'\n\nBank:\n'Dusk'\n\n*/\n#HB=" + product + "\n#cm=VAzad\n";
}

// The product's plug-in row while alive, so sub product "Quenta3" is known.
struct VerifyRig
{
    Sandbox box;
    std::shared_ptr<VerifyThreadContext> context = std::make_shared<VerifyThreadContext>();
    std::shared_ptr<HB_DisplayInfo::SingleReporterProgress> progress =
        std::make_shared<HB_DisplayInfo::SingleReporterProgress>();

    VerifyRig()
    {
        gPluginDefinitions[0] = HB_PluginDefinition{
            .category = 0, .pluginID = 0x51334D44, .productName = "Quenta3", .version = {}};
        context->subProduct = "Quenta3";
    }
    // gPluginDefinitions is global and outlives the rig, so slot 0 is reset to keep the product
    // from leaking into later tests.
    ~VerifyRig() { gPluginDefinitions[0] = HB_PluginDefinition{}; }

    // Runs the verification on the calling thread, so the report is complete on return. The result
    // refers into the rig's context, which later calls use again; read it before verifying another
    // path.
    const VerifyReport& verify(const fs::path& path)
    {
        __verifyArchive({path}, Verbose::no, progress, context);
        return context->reports.back();
    }
    // Takes the items by value because config.json is added to them before the tree is written.
    fs::path folder(const std::string& name, Items items, const std::string& config = kVerifyConfig + "}")
    {
        items.emplace_back("config.json", config);
        writeTree(box.file(name), items);
        return box.file(name);
    }
};

bool hasLine(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
} // namespace

TEST(ArchiveVerify, PassingFolderListsWhatItFound)
{
    VerifyRig rig;
    // The .DS_Store files at the root and in a subfolder must not count as problems when a folder
    // is verified. The ZIP test below expects the opposite for archives.
    const fs::path set = rig.folder("Dusk", {{"Presets/Quenta3/Dusk/Warm.vqp", presetText()},
                                             {"Tunefiles/Just.tun", "x"},
                                             {"Documentation/Read me.pdf", "x"},
                                             {"Wavetables/Dusk/Saw.wav", "x"},
                                             {".DS_Store", "x"},
                                             {"Presets/.DS_Store", "x"}});
    const VerifyReport& report = rig.verify(set);
    EXPECT_TRUE(report.problems.empty()) << fmt::format("{}", fmt::join(report.problems, "\n"));
    EXPECT_TRUE(hasLine(report.manifest, "preset 'Presets/Quenta3/Dusk/Warm.vqp' (verified)"));
    EXPECT_TRUE(hasLine(report.manifest, "tunefile: 'Tunefiles/Just.tun'"));
    EXPECT_TRUE(hasLine(report.manifest, "wavetable file: 'Wavetables/Dusk/Saw.wav'"));
    EXPECT_TRUE(rig.progress->isFinished());
    EXPECT_EQ(rig.context->state, ThreadContext::done);
}

TEST(ArchiveVerify, ProblemsOfPlacesNamesAndProducts)
{
    VerifyRig rig;
    // Ten items give nine problems, because the two Warm presets share one line: names must be
    // unique even across the subfolders Pads and Keys. Quenta2 is listed in the configuration but
    // has no plug-in row in the rig, while Quenta4 is not listed at all, so the two get different
    // messages.
    const fs::path set = rig.folder("Dusk", {{"Presets/Quenta3/Dusk/Pads/Warm.vqp", presetText()},
                                             {"Presets/Quenta3/Dusk/Keys/Warm.vqp", presetText()},
                                             {"Presets/Quenta3/Direct.vqp", presetText()},
                                             {"Presets/Quenta3/Dusk/ Blank.vqp", presetText()},
                                             {"Presets/Quenta2/Dusk/Old.vqp", presetText("Quenta2")},
                                             {"Presets/Quenta4/Dusk/Other.vqp", presetText()},
                                             {"Presets/Quenta3/Dusk/Nobody.vqp", presetText("Quenta3", "")},
                                             {"Presets/Quenta3/Dusk/Foreign.vqp", presetText("Quentify")},
                                             {"Wavetables/Other/Saw.wav", "x"},
                                             {"Stray.txt", "x"}});
    const VerifyReport& report = rig.verify(set);
    const std::vector<std::string> expected = {
        "preset name 'Warm' is not unique, appears 2 times.",
        "'Presets/Quenta3/Direct.vqp' requires a subfolder.",
        "file name ' Blank.vqp' is not trimmed. Should be 'Blank.vqp'",
        "preset 'Presets/Quenta2/Dusk/Old.vqp', subproduct Quenta2 not supported",
        "in path 'Presets/Quenta4/Dusk/Other.vqp' product 'Quenta4' not supported.",
        "preset 'Presets/Quenta3/Dusk/Nobody.vqp' requires Author name.",
        "'Presets/Quenta3/Dusk/Foreign.vqp' wrong product name, found: 'Quentify' expected: 'Quenta3'",
        "'Wavetables/Other/Saw.wav' requires subfolder of same name as soundset: 'Dusk'.",
        "'Stray.txt' file not recognized",
    };
    for (const std::string& line : expected)
        EXPECT_TRUE(hasLine(report.problems, line)) << line;
    // The exact count makes sure that no item raises a second, unexpected problem.
    EXPECT_EQ(report.problems.size(), expected.size()) << fmt::format("{}", fmt::join(report.problems, "\n"));

    // with factory content a preset may lie directly in the sub-product folder
    const fs::path factory = rig.folder("Factory", {{"Presets/Quenta3/Direct.vqp", presetText()}},
                                        kVerifyConfig + ", \"factory_content\": \"yes\"}");
    // The same place, "Presets/Quenta3/Direct.vqp", was a problem above. Only the added
    // factory_content key makes it acceptable.
    EXPECT_TRUE(rig.verify(factory).problems.empty());
}

TEST(ArchiveVerify, ZipRootHoldsNoSystemFiles)
{
    VerifyRig rig;
    const fs::path zip = writeZip(
        rig.box.file("Dusk.zip"),
        {{"config.json", kVerifyConfig + "}"}, {".DS_Store", "x"}, {"__MACOSX/Presets/._A.vqp", "x"}});
    // Inside a ZIP file, system files are reported instead of skipped, so an archive passes only
    // if it was packed without them.
    const VerifyReport& report = rig.verify(zip);
    EXPECT_TRUE(hasLine(report.problems, "'.DS_Store' file not recognized"));
    EXPECT_TRUE(hasLine(report.problems, "'__MACOSX/Presets/._A.vqp' file not recognized"));
    // A path that is no archive still produces a report, with the reason as its problem, so
    // callers need no separate error path.
    EXPECT_TRUE(
        hasLine(rig.verify(rig.box.file("none.txt")).problems,
                "'" + rig.box.file("none.txt").string() + "' has not archive format or doesn't exists."));
}

TEST(ArchiveVerify, OnlyPassingFoldersArePacked)
{
    for (bool passing : {true, false})
    {
        VerifyRig rig;
        // With verifyOnly at 0 the operation goes on to pack a folder that passes.
        rig.context->verifyOnly = 0;
        const fs::path set = rig.folder("Dusk", {{"Presets/Quenta3/Dusk/Warm.vqp", presetText()},
                                                 {passing ? "Tunefiles/A.tun" : "Stray.txt", "x"}});
        // The thread is kept in the context and joined before the checks, since state, progress
        // and the packed file are settled only once it has ended.
        rig.context->thread = verifyAndPack(typeSoundSet, {set}, Verbose::no, rig.progress, rig.context);
        rig.context->thread->join();
        // The state is done for the failing folder as well: it says that the work has ended, not
        // that it succeeded. Success shows in the archive, which is written next to the folder.
        EXPECT_EQ(rig.context->state, ThreadContext::done);
        EXPECT_TRUE(rig.progress->isFinished());
        EXPECT_EQ(fs::exists(rig.box.file("Dusk.ostrel-soundset")), passing);
    }
}

TEST(ArchiveVerify, ReportTextLayout)
{
    Sandbox box;
    const fs::path file = box.root / "report.txt";
    std::FILE* out = std::fopen(file.c_str(), "w+b");
    ASSERT_TRUE(out);
    writeVerifyReport({"/Sets/Dusk", {}, {"tunefile: 'Tunefiles/A.tun'"}}, out);
    writeVerifyReport({"/Sets/Bad", {"one", "two"}, {}}, out);
    // Closing flushes the buffered text; readText opens the file anew and could otherwise see only
    // part of it.
    std::fclose(out);
    // A passing report goes straight to the manifest, while a failing one lists its problems
    // first. The manifest heading is written even when the manifest is empty.
    EXPECT_EQ(readText(file),
              "verify for path /Sets/Dusk passed.\n\nmanifest:\n\ntunefile: 'Tunefiles/A.tun'\n"
              "verify for path /Sets/Bad reported 2 problem(s):\n\none\ntwo\n\n\nmanifest:\n\n");
    // The first two folders, category and sub product, are dropped along with the extension, and
    // deeper subfolders stay. With true as second argument a double extension goes as a whole:
    // "Warm.nksf.ogg" becomes "Warm".
    EXPECT_EQ(nameInCategory("Presets/Quenta3/Dusk/Pads/Warm.vqp"), "Dusk/Pads/Warm");
    EXPECT_EQ(nameInCategory("NKS Previews/Quenta3/Dusk/Warm.nksf.ogg", true), "Dusk/Warm");
}

// Presets are checked as a drop into the sub product's patch list would check them.
TEST(ArchiveVerify, PresetsFitTheirSubProductsList)
{
    struct VerifyPresetCase
    {
        std::string text;
        const char* problem; // empty: verified
    };
    const std::string entry = "Presets/Quenta3/Dusk/Warm.vqp";
    // The preset always lies in the Quenta3 folder, so Quenta2 is wrong here although the
    // configuration lists it. "Osc1" is reported as "Osc", without its number. The last text has
    // no product line and is not recognised as a preset at all.
    const VerifyPresetCase cases[] = {
        {presetText(), ""},
        {presetText("Quentalina3"), ""}, // a product whose patches this one accepts
        {presetText("Quenta2"), "wrong product name, found: 'Quenta2' expected: 'Quenta3'"},
        {"/*@Meta\nAuthor:\n'Ann'\nBank:\n'Dusk'\n*/\n#HB=Quenta3\n#cm=Osc1\n",
         "wrong module name, found: 'Osc' expected: 'main'"},
        {"/*@Meta\nAuthor:\n'Ann'\n*/\n#cm=VAzad\n", "unknown or misplaced file"},
    };
    for (const VerifyPresetCase& c : cases)
    {
        // A new rig for each case gives it an empty sandbox and a context without earlier reports.
        VerifyRig rig;
        const VerifyReport& report = rig.verify(rig.folder("Dusk", {{entry, c.text}}));
        if (std::string(c.problem).empty())
        {
            EXPECT_TRUE(report.problems.empty()) << fmt::format("{}", fmt::join(report.problems, "\n"));
            EXPECT_TRUE(hasLine(report.manifest, "preset '" + entry + "' (verified)"));
        }
        else
            EXPECT_TRUE(hasLine(report.problems, "'" + entry + "' " + c.problem))
                << fmt::format("{}", fmt::join(report.problems, "\n"));
    }
}
