// Metadata written to the database and into the headers of text presets.

#include "PresetList/PresetList_TestRig.h"

namespace PresetListTest
{
namespace
{

// Binary mode keeps the bytes as stored, so line endings are compared exactly. A file that cannot
// be opened gives an empty string.
std::string metaTestFileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(PresetListDB, BankDroppedOnPresetsReachesDatabaseHeadersAndEngine)
{
    write("User/Lead.vqp");
    write("User/Pad.vqp");
    write("User/Other.vqp");
    write("User/Keys.nksf", "RIFF....NIKS");
    write("User/._Lead.vqp", "companion");
    editor.withEngineFolders();
    editor.engineTexts["MetaB"] = "";
    auto database = openDatabase();
    auto list = makePatchList(database);
    list->setSelectedFolder(list->getRootFolder()->find("User", true), false);
    for (PresetListItem* row : list->getItems(0))
        if (row->getName() == "Lead") list->loadPreset(row);
    ASSERT_EQ(list->getCurrentPresetName(), "Lead");
    // Five paths go in and two count. Lead and Pad take the bank; Keys has another extension,
    // "._Lead.vqp" is a companion file despite its ending, and Unknown was never written to disk.
    const std::vector<std::string> dropped{at("User/Lead.vqp").string(), at("User/Pad.vqp").string(),
                                           at("User/Keys.nksf").string(), at("User/._Lead.vqp").string(),
                                           at("User/Unknown.vqp").string()};

    EXPECT_EQ(list->setMetaDataForPaths(dropped, HB_PresetMetaBank, "Warm"), 2u);
    for (const char* file : {"User/Lead.vqp", "User/Pad.vqp"})
    {
        const std::string text = metaTestFileText(at(file));
        EXPECT_NE(text.find("Bank:\n'Warm'"), std::string::npos) << file;
        EXPECT_NE(text.find("#cm=VAzad\n#HB=Quenta3\nbody\n"), std::string::npos) << file << ": body kept";
    }
    EXPECT_EQ(metaTestFileText(at("User/Keys.nksf")), "RIFF....NIKS");
    EXPECT_EQ(metaTestFileText(at("User/._Lead.vqp")), "companion");
    // Other was not among the dropped paths, so it must still equal the text it was written with.
    EXPECT_EQ(metaTestFileText(at("User/Other.vqp")), presetText());
    EXPECT_EQ(editor.engineTexts["MetaB"], "Warm") << "the current preset's bank at once";

    // another preset's bank: the current one's is written again
    editor.engineTexts["MetaB"] = "stale";
    // The count covers Other alone, yet the engine text changes from "stale" to "Warm". The engine
    // gets the bank of the loaded preset, Lead, and not the "Cold" just stored for Other.
    EXPECT_EQ(list->setMetaDataForPaths({at("User/Other.vqp").string()}, HB_PresetMetaBank, "Cold"), 1u);
    EXPECT_EQ(editor.engineTexts["MetaB"], "Warm");

    // a header that cannot take the value keeps the file; the database keeps the value
    LogCapture log;
    // The count is 1 although the file stays without the value, so it follows the database write
    // and not the header write.
    EXPECT_EQ(list->setMetaDataForPaths({at("User/Pad.vqp").string()}, HB_PresetMetaAuthor, "a */ b"), 1u);
    EXPECT_EQ(metaTestFileText(at("User/Pad.vqp")).find("a */ b"), std::string::npos);
    const std::optional<int64_t> pad = database->getPresetIDForPath(at("User/Pad.vqp").string());
    // An assertion rather than an expectation, because the optional is dereferenced next.
    ASSERT_TRUE(pad);
    EXPECT_EQ(database->getMetaData(*pad).author, "a */ b");

    // rows: only exact ".vqp" rows are rewritten from the database
    write("User/Pad.vqp", presetText("Author: edited by hand"));
    std::vector<PresetListItem*> rows;
    for (PresetListItem* row : list->getItems(0))
        if (row->getName() == "Other" || row->getName() == "Keys") rows.push_back(row);
    // Other and Keys are passed, Pad is not. Pad's database author differs from its hand-edited
    // header, so a rewrite that strayed beyond the given rows would wipe "edited by hand".
    list->rewriteMetaHeaders(rows);
    EXPECT_NE(metaTestFileText(at("User/Other.vqp")).find("Bank:\n'Cold'"), std::string::npos);
    EXPECT_EQ(metaTestFileText(at("User/Keys.nksf")), "RIFF....NIKS");
    EXPECT_NE(metaTestFileText(at("User/Pad.vqp")).find("edited by hand"), std::string::npos);
}

// The database object is constructed on a path but never opened. The call must then count 0 and
// leave the header alone, so a file never carries metadata that the database did not take.
TEST_F(PresetListDB, MetaDataWritesNeedAWritableDatabase)
{
    write("User/Lead.vqp");
    auto closed = std::make_shared<HB_Presets::Database>(at("Other.presetsdb").string());
    auto list = makePatchList(closed);
    EXPECT_EQ(list->setMetaDataForPaths({at("User/Lead.vqp").string()}, HB_PresetMetaBank, "Warm"), 0u);
    EXPECT_EQ(metaTestFileText(at("User/Lead.vqp")), presetText());
}

} // namespace
} // namespace PresetListTest
