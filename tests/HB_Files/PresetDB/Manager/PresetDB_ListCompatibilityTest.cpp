/*
 * Checks which files a preset list takes and what it reports about the others. A text is judged by
 * its extension, its product and its preset type against those of the list, and the result carries
 * a kind and, for many misfits, the name that was found. Whole files and folders are judged next,
 * then the comparisons of products and types on their own. In the plain numbers of the folder scan
 * and of compareOrigin, 0 is a fit, 1 another product and 2 another type; the folder scan adds 3
 * for files that do not belong or cannot be read.
 */
#include "PresetDB/Manager/HB_PresetListCompatibility.h"

#include "Engine/Instances/HB_PluginDefinition.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{

namespace fs = std::filesystem;
using namespace HB_Parser;

// The default module makes a patch, which lists call "main"; names such as Osc1 make a module
// preset. The leading comment block has to be passed over to reach the two lines that count.
std::string compatPreset(const std::string& product, const std::string& module = "VAzad")
{
    return "/*@Meta\nAuthor:\n'Ann'\n*/\n#cm=" + module + "\n#HB=" + product + "\nbody\n";
}

// Holds only the plug-in number, in decimal the same value as the pluginID 0x51334D44 set by the
// fixture, and so leads to "Quenta3".
const std::string kCompatAUPreset = "<key>subtype</key>\n<integer>1362316612</integer>\n";

struct CompatCase
{
    const char* path;
    std::string text;
    const char* listProduct;
    const char* listModule;
    // The first flag admits .nksf files, the second .fxp, .vstpreset and .aupreset. Neither stands
    // in for the other: .nksfx with only the second set is not for the list.
    int32_t acceptNKS, acceptForeign;
    int32_t kind;
    // The product or preset type that did not fit, or both as "Nowhere:Osc" when a module preset's
    // product is the obstacle. Empty for files that fit.
    const char* found;
};

// One plug-in definition row ("Quenta3") while alive.
class PresetDBListCompatibility : public ::testing::Test
{
  protected:
    PresetDBListCompatibility()
    {
        gPluginDefinitions[0] =
            HB_PluginDefinition{.category = 0, .pluginID = 0x51334D44, .productName = "Quenta3", .version = {}};
    }
    ~PresetDBListCompatibility() override { gPluginDefinitions[0] = HB_PluginDefinition{}; }

    // Creates the folders on the way, so that a relative name such as "Deep/Deeper/B.vqp" can be
    // written directly.
    std::string write(const std::string& relative, const std::string& content)
    {
        const fs::path path = fs::path(mFolder.path()) / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    TempFolder mFolder;
};

} // namespace

TEST_F(PresetDBListCompatibility, PresetTextsAgainstTheirList)
{
    // Module names lose their number before they are compared. Osc1 of Quenta2 in a QuentaVX list
    // of Osc2 gives "Osc" on both sides and fits, since the two products share a family; Filter1
    // gives "Filter" and is of another type. For patches the product decides instead, so Quenta2
    // in a Quenta3 list is of another product. An unsuitable product in an .aupreset leaves the
    // found name empty. A .wav is an extra for the patch list of Pellor, but not for its Osc1
    // list.
    const CompatCase cases[] = {
        {"Pad.vqp", compatPreset("Quentalina3"), "Quenta3", "main", 0, 0, kFileFits, ""},
        {"Pad.vqp", compatPreset("Quenta2"), "Quenta3", "main", 0, 0, kFileOfOtherProduct, "Quenta2"},
        {"Pad.vqp", compatPreset("Quenta3"), "Quenta3", "main", 0, 0, kFileFits, ""},
        {"Pad.vqp", "/*@Meta\n*/\n#cm=VAzad\nbody\n", "Quenta3", "main", 0, 0, kFileNotForList, ""},
        {"Pad.vqp.bak", compatPreset("Quenta2"), "Quenta3", "main", 0, 0, kFileOfOtherProduct, "Quenta2"},
        {"Pad.VQP.Bak2", compatPreset("Quenta3"), "Quenta3", "main", 0, 0, kFileFits, ""},
        // module presets: one family shares presets of equal preset type
        {"Saw.vqp", compatPreset("Quenta2", "Osc1"), "QuentaVX", "Osc2", 0, 0, kFileFits, ""},
        {"Cut.vqp", compatPreset("Quenta2", "Filter1"), "QuentaVX", "Osc2", 0, 0, kFileOfOtherType, "Filter"},
        {"Saw.vqp", compatPreset("Quenta3", "Osc1"), "Quenta3", "LFO1", 0, 0, kFileOfOtherType, "Osc"},
        {"Saw.vqp", compatPreset("Nowhere", "Osc1"), "Quenta3", "Osc1", 0, 0, kFileOfOtherType, "Nowhere:Osc"},
        {"Pad.vqp", compatPreset("Quenta3"), "Quenta3", "Osc1", 0, 0, kFileOfOtherType, "main"},
        {"Saw.vqp", compatPreset("Quenta3", "Osc1"), "Quenta3", "main", 0, 0, kFileOfOtherType, "Osc"},
        // tunings of any product fit every tuning list
        {"Just.vqp", compatPreset("Quentify", "Tuning"), "Quenta3", "Tuning", 0, 0, kFileFits, ""},
        {"Just.tun", "", "Quenta3", "Tuning", 0, 0, kFileFits, ""},
        {"Just.tun", "", "Quenta3", "main", 0, 0, kFileOfOtherType, "Tuning"},
        {"Just.tun", "", "Quenta3", "Osc1", 0, 0, kFileOfOtherType, "Tuning"},
        // formats that carry the patch text count as patches only when the list accepts them
        {"Pad.fxp", compatPreset("Quenta3"), "Quenta3", "main", 0, 1, kFileFits, ""},
        {"Pad.vstpreset", compatPreset("Quenta2"), "Quenta3", "main", 0, 1, kFileOfOtherProduct, "Quenta2"},
        {"Pad.fxp", "no product", "Quenta3", "main", 0, 1, kFileNotForList, ""},
        {"Pad.fxp", compatPreset("Quenta3"), "Quenta3", "main", 0, 0, kFileNotForList, ""},
        {"Pad.fxp", compatPreset("Quenta3"), "Quenta3", "Osc1", 0, 1, kFileNotForList, ""},
        {"Pad.nksf", compatPreset("Quenta3"), "Quenta3", "main", 1, 0, kFileFits, ""},
        {"Pad.nksfx", compatPreset("Quenta3"), "Quenta3", "main", 0, 1, kFileNotForList, ""},
        {"Pad.aupreset", kCompatAUPreset, "Quenta3", "main", 0, 1, kFileFits, ""},
        {"Pad.aupreset", kCompatAUPreset, "Quenta2", "main", 0, 1, kFileOfOtherProduct, ""},
        // support files of one product's patch list
        {"Hit.wav", "RIFF", "Pellor", "main", 0, 0, kFileExtraForList, ""},
        {"Table.QVM", "x", "Pellor", "main", 0, 0, kFileExtraForList, ""},
        {"Hit.wav", "RIFF", "Quenta3", "main", 0, 0, kFileNotForList, ""},
        {"Hit.wav", "RIFF", "Pellor", "Osc1", 0, 0, kFileNotForList, ""},
        {"notes", "text", "Quenta3", "main", 0, 0, kFileNotForList, ""},
    };
    for (const CompatCase& c : cases)
    {
        // No file is written here: the path contributes its name, and the content is the text
        // passed along.
        const FileScanResult result =
            scanText(c.path, c.text, c.listProduct, c.listModule, c.acceptNKS, c.acceptForeign);
        EXPECT_EQ(result.kind, c.kind) << c.path << " in " << c.listProduct << "/" << c.listModule;
        EXPECT_EQ(result.text, c.found) << c.path << " in " << c.listProduct << "/" << c.listModule;
    }
}

TEST_F(PresetDBListCompatibility, FilesAreReadWholeOrJudgedUnreadable)
{
    // An empty file and a missing one get the same kind, so a caller cannot tell them apart by it.
    EXPECT_EQ(scanFile(write("Empty.vqp", ""), "Quenta3", "main", 0, 1).kind, kFileEmptyOrUnreadable);
    EXPECT_EQ(scanFile(mFolder.path() + "/Gone.vqp", "Quenta3", "main", 0, 1).kind, kFileEmptyOrUnreadable);
    EXPECT_EQ(scanFile(write("Pad.vqp", compatPreset("Quenta2")), "Quenta3", "main", 0, 1).text, "Quenta2");
}

TEST_F(PresetDBListCompatibility, FoldersAreJudgedByTheirFirstMisfit)
{
    struct FolderCase
    {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        int32_t result;
    };
    const std::string fits = compatPreset("Quenta3");
    // Each folder holds at most one misfit, because directory order is not specified and a second
    // one could change the result. Names starting with a dot are skipped, as are files inside dot
    // folders, so "hidden" gives 0. In "nested" the scan goes down into Deep and meets a tuning in
    // a patch list, which gives 2.
    const FolderCase cases[] = {
        {"hidden", {{"A.vqp", fits}, {".notes.txt", "x"}, {"__MACOSX/._A.vqp", "x"}, {".cache/B.txt", "x"}}, 0},
        {"nested", {{"A.vqp", fits}, {"Deep/Deeper/B.vqp", fits}, {"Deep/Scale.tun", "x"}}, 2},
        {"product", {{"A.vqp", fits}, {"Sub/B.vqp", compatPreset("Quenta2")}}, 1},
        {"type", {{"A.vqp", compatPreset("Quenta3", "Osc1")}}, 2},
        {"foreign", {{"A.vqp", fits}, {"Sub/readme.txt", "x"}}, 3},
        {"empty", {{"A.vqp", fits}, {"B.vqp", ""}}, 3},
        {"none", {}, 0},
    };
    for (const FolderCase& c : cases)
    {
        const std::string folder = mFolder.path() + "/" + c.name;
        // Needed for "none", which has no files whose writing would create the folder.
        fs::create_directories(folder);
        for (const auto& [relative, content] : c.files)
            write(std::string(c.name) + "/" + relative, content);
        EXPECT_EQ(scanFolder(folder, "Quenta3", "main"), c.result) << c.name;
    }
    // A missing folder reads like one without misfits, so 0 does not prove that anything was
    // found.
    EXPECT_EQ(scanFolder(mFolder.path() + "/missing", "Quenta3", "main"), 0);
}

TEST(PresetDBListOrigins, ProductsAndPresetTypesAccepted)
{
    struct OriginCase
    {
        const char* listProduct;
        const char* fileProduct;
        const char* listModule;
        const char* fileModule;
        int32_t result;
    };
    // The list comes first in each pair and the order matters: a QuentaVX list takes Quenta2
    // patches, but a Quenta2 list refuses those of QuentaVX with 1. For modules the same pair
    // fits, provided the types are equal. Names are compared with case, so "quenta3" is another
    // product. Types are given here already reduced, as "Osc" and not "Osc1".
    const OriginCase cases[] = {
        {"Quenta3", "Quenta3", "main", "main", 0},
        {"Quenta3", "Quentalina3", "main", "main", 0},
        {"Quentalina3", "Quenta3", "main", "main", 0},
        {"QuentaVX", "Quenta2", "main", "main", 0},
        {"Quenta2", "QuentaVX", "main", "main", 1}, // an alias accepts one way only
        {"Quenta3", "quenta3", "main", "main", 1},
        {"Quenta2", "QuentaVX", "Osc", "Osc", 0},   // the family's module rows
        {"Quenta2", "QuentaVX", "Osc", "LFO", 2},
        {"Quenta3", "Quenta3", "Osc", "Osc", 0},
        {"Quenta3", "Quentalina3", "Osc", "Osc", 2}, // patch aliases say nothing of modules
        {"Quenta3", "Quenta3", "Osc", "main", 2},
        {"Quenta3", "Anything", "Tuning", "Tuning", 0},
    };
    for (const OriginCase& c : cases)
        EXPECT_EQ(compareOrigin(c.listProduct, c.fileProduct, c.listModule, c.fileModule), c.result)
            << c.listProduct << "/" << c.listModule << " <- " << c.fileProduct << "/" << c.fileModule;
    // a patch is never a module preset, even of the list's own product
    EXPECT_EQ(compareModuleTypes("Quenta3", "Quenta3", "main", "main"), 2);
    // The one-way alias seen without any module: the list's product comes first here too.
    EXPECT_EQ(compareProductNames("Quenta2", "QuentaVX"), 1);
}
