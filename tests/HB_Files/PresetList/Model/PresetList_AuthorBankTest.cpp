// Author and bank values renamed and assigned in bulk, and new folders.

#include "PresetList/PresetList_TestRig.h"

namespace PresetListTest
{
namespace
{

// Binary mode keeps line ends as written, so the searches for "Author:\n" match the bytes on disk.
// A file that cannot be opened reads as an empty text, which makes those searches fail.
std::string authorBankFileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Ann is the author of presets both in Local and in User, so a test can tell changes inside a
// display root from changes to the whole database. Keys.nksf stands for a file whose header must
// not be rewritten.
class AuthorBank : public PresetListDB
{
  protected:
    void SetUp() override
    {
        write("Local/Mine/Ann1.vqp", presetText("Author:\n'Ann'"));
        write("Local/Mine/Ann2.vqp", presetText("Author:\n'Ann'"));
        write("Local/Mine/Bob1.vqp", presetText("Author:\n'Bob'"));
        write("User/Ann3.vqp", presetText("Author:\n'Ann'"));
        write("Local/Mine/Deep/Plain.vqp");
        write("Local/Mine/Deep/Keys.nksf", "RIFF....NIKS");
        // The files have to exist before the database is opened, since the tests look up their ids
        // right away.
        database = openDatabase();
        list = makePatchList(database);
    }
    // Asks the database and not the file, because the two can differ on purpose. A path it does
    // not know gives "(unknown)", which cannot be confused with an empty author.
    std::string authorOf(const std::string& relative)
    {
        const std::optional<int64_t> id = database->getPresetIDForPath(at(relative).string());
        return id ? database->getMetaData(*id).author : "(unknown)";
    }

    std::shared_ptr<HB_Presets::Database> database;
    // Declared after database, so it is destroyed first.
    std::unique_ptr<ModulePresetList> list;
};

TEST_F(AuthorBank, RenamingAnAuthorOntoAnotherAsksToMerge)
{
    // Puts User/Ann3.vqp outside the display root, which decides below whether its file is
    // written.
    list->setDisplayRootFolderByPath("/Local", false);
    struct Case
    {
        const char* answer;
        bool renamed;
        const char* author; // of Ann1 afterwards
    } cases[] = {{"Cancel", false, "Ann"}, {"Merge", true, "Bob"}};
    // Cancel has to come first: it changes nothing, so Merge then starts from the same presets.
    for (const Case& test : cases)
    {
        editor.messages.clear();
        editor.nextChoice = test.answer;
        EXPECT_EQ(list->renameAuthorOrBank(HB_PresetMetaAuthor, "Ann", "Bob"), test.renamed);
        EXPECT_EQ(editor.heard("choice "),
                  std::vector<std::string>{
                      "choice Same Author: There is already a Author named 'Bob' [Cancel|Merge]"});
        EXPECT_EQ(authorOf("Local/Mine/Ann1.vqp"), test.author);
    }
    // Within the display root the header on disk is rewritten along with the database row.
    EXPECT_NE(authorBankFileText(at("Local/Mine/Ann2.vqp")).find("Author:\n'Bob'"), std::string::npos);
    EXPECT_EQ(authorOf("User/Ann3.vqp"), "Bob") << "every row of the database";
    EXPECT_NE(authorBankFileText(at("User/Ann3.vqp")).find("'Ann'"), std::string::npos)
        << "a file outside the display root keeps its header";
}

TEST_F(AuthorBank, RenamingKeepsTheValueFolderShownAndRefusesOtherFields)
{
    // the value folders as the next rebuild shows them
    PresetFolder* authors = list->getRootFolder()->addChild(std::make_unique<PlainFolder>("Author"));
    authors->addChild(std::make_unique<PlainFolder>("Ann"));
    authors->addChild(std::make_unique<PlainFolder>("Bob"));
    // The value folders are PlainFolders, so the lookup must not be limited to file folders.
    list->setSelectedFolder(list->getRootFolder()->findDBPathInPresets("/Author/Ann", false), false);
    editor.messages.clear();
    // Only author and bank can be changed this way. Other fields are refused before a question is
    // asked or a row is touched.
    EXPECT_FALSE(list->renameAuthorOrBank(HB_PresetMetaDescription, "Ann", "Cy"));
    EXPECT_FALSE(
        list->assignAuthorOrBank(HB_PresetMetaName, {at("User/Ann3.vqp").string()}, "Cy", true, true));
    EXPECT_TRUE(editor.messages.empty());
    EXPECT_EQ(authorOf("User/Ann3.vqp"), "Ann");

    EXPECT_TRUE(list->renameAuthorOrBank(HB_PresetMetaAuthor, "Cy", "Dee"))
        << "no preset has Dee: no question";
    EXPECT_TRUE(editor.heard("choice ").empty());
    // Renaming a value other than the selected one leaves the selection alone.
    EXPECT_EQ(list->getSelectedFolderPath(), "/Author/Ann");
    editor.nextChoice = "Merge";
    EXPECT_TRUE(list->renameAuthorOrBank(HB_PresetMetaAuthor, "Ann", "Bob"));
    // The selected value folder was Ann, so the selection moves along to the new name.
    EXPECT_EQ(list->getSelectedFolderPath(), "/Author/Bob");
}

TEST_F(AuthorBank, AssigningABankWalksFoldersAndSkipsOtherFiles)
{
    editor.withEngineFolders();
    editor.engineTexts["MetaB"] = "";
    write("User/Ann3.vqp", presetText("Bank:\n'Used'"));
    // The file was rewritten after the scan. Without this reload the database would not know the
    // bank 'Used', and there would be nothing to ask about.
    database->reloadPreset(*database->getPresetIDForPath(at("User/Ann3.vqp").string()),
                           at("User/Ann3.vqp").string(), false);
    struct Case
    {
        bool valueExists;
        const char* answer;
        bool assigned;
        size_t questions;
    } cases[] = {{false, "Cancel", false, 1}, {true, "Cancel", true, 0}, {false, "Add", true, 1}};
    // 'Used' is already a bank, so the question appears once when valueExists is false, and the
    // answer decides. With valueExists true no question is asked and the bank is assigned, even
    // though the prepared answer is Cancel.
    for (const Case& test : cases)
    {
        editor.messages.clear();
        editor.nextChoice = test.answer;
        EXPECT_EQ(list->assignAuthorOrBank(HB_PresetMetaBank, {at("Local/Mine").string()}, "Used", false,
                                           test.valueExists),
                  test.assigned);
        EXPECT_EQ(
            editor.heard("choice Bank already exists: A Bank named 'Used' already exists [Cancel|Add]")
                .size(),
            test.questions);
    }
    // Deep/Plain.vqp lies one folder further down and had no bank, so finding it here shows that
    // the walk enters sub-folders.
    for (const char* file : {"Local/Mine/Ann1.vqp", "Local/Mine/Deep/Plain.vqp"})
        EXPECT_NE(authorBankFileText(at(file)).find("Bank:\n'Used'"), std::string::npos) << file;
    EXPECT_EQ(authorBankFileText(at("Local/Mine/Deep/Keys.nksf")), "RIFF....NIKS");

    // files only: a folder among the paths is not entered
    EXPECT_TRUE(list->assignAuthorOrBank(
        HB_PresetMetaBank, {at("Local/Mine").string(), at("User/Ann3.vqp").string()}, "Solo", true, true));
    EXPECT_NE(authorBankFileText(at("User/Ann3.vqp")).find("Bank:\n'Solo'"), std::string::npos);
    // Ann1 keeps the bank from the loop above, although its folder was passed in the second call.
    EXPECT_NE(authorBankFileText(at("Local/Mine/Ann1.vqp")).find("Bank:\n'Used'"), std::string::npos);
}

TEST_F(AuthorBank, NewFolders)
{
    PresetFolder* user = list->getRootFolder()->find("User", true);
    // Made directly on disk, so the first two cases meet a name that is already taken.
    fs::create_directories(at("User/Pads"));
    // With makeUnique a taken name gets a number, as in "Pads 2"; without it the call is refused.
    // With sanitize " a:b " becomes "a b" and " : " shrinks to nothing, which ends without a
    // dialog, but a tab is refused even then. The bytes \xff\xfe are not valid UTF-8.
    struct Case
    {
        const char* name;
        bool makeUnique, sanitize;
        const char* made;    // the selected folder's tree path, or "" for none
        const char* message; // the end of the dialog shown, or ""
    } cases[] = {
        {"Pads", true, false, "/User/Pads 2", ""},
        {"Pads", false, false, "", "Folder 'Pads' already exists."},
        {" a:b ", false, true, "/User/a b", ""},
        {"a:b", false, false, "", "The name 'a:b' contains characters that are not allowed."},
        {" : ", false, true, "", ""},
        {"   ", false, false, "", ""},
        {" Leads ", false, false, "/User/Leads", ""},
        {"a\tb", false, true, "", "The name 'a\tb' contains characters that are not allowed."},
        {"a\x7f", false, false, "", "The name 'a\x7f' contains characters that are not allowed."},
        {"a\xff\xfe", false, false, "", "The name 'a\xff\xfe' contains characters that are not allowed."},
        {"..", false, false, "", ""},
    };
    for (const Case& test : cases)
    {
        editor.messages.clear();
        PresetFileFolder* made = list->createFolder(user, test.name, test.makeUnique, test.sanitize);
        EXPECT_EQ(made ? made->getPath().string() : "", test.made) << test.name;
        if (made)
        {
            EXPECT_EQ(list->getSelectedFolderPath(), test.made);
        }
        const auto shown = editor.heard("message Creating folder failed!: ");
        // Cuts the recorded line after its first ": ", which follows the dialog title, so that
        // only the message itself is compared.
        EXPECT_EQ(shown.empty() ? "" : shown.front().substr(shown.front().find(": ") + 2), test.message)
            << test.name;
    }
    EXPECT_TRUE(fs::is_directory(at("User/Pads 2")));
    // a NUL would cut the name at "Cut"
    editor.messages.clear();
    // The explicit length of 7 keeps the NUL and the "off" behind it; a plain literal would
    // already stop at "Cut".
    EXPECT_EQ(list->createFolder(user, std::string("Cut\0off", 7), false, false), nullptr);
    EXPECT_FALSE(fs::exists(at("User/Cut")));
    EXPECT_EQ(editor.heard("message Creating folder failed!: ").size(), 1u);

    PlainFolder plain("Tags");
    EXPECT_EQ(list->createFolder(&plain, "X", false, false), nullptr) << "no directory to create in";
}

} // namespace
} // namespace PresetListTest
