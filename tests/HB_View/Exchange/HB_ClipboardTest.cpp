#include "Exchange/HB_Clipboard.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

// Inside the namespace rather than a using-directive: the test programs are unity batches.
namespace HB_Clipboard
{

namespace
{

// Answers a fixed text (or nothing) and counts what it is asked.
class FixedPromiser : public Promiser
{
  public:
    explicit FixedPromiser(std::optional<std::string> text) : mText(std::move(text)) {}
    std::optional<std::string> fulfilPromise(Item&, Type, const std::string& folder) override
    {
        return folder + "/promised.vqp";
    }
    std::optional<Bytes> getPromisedData(Item&, Type) override { return std::nullopt; }
    std::optional<std::string> getPromisedText(Item&, Type) override
    {
        ++asked;
        return mText;
    }
    int asked = 0;

  private:
    std::optional<std::string> mText;
};

class CountingInitiator : public Initiator
{
  public:
    void writeItems(Clipboard&) override {}
};

TEST(HB_Clipboard, TextAndBytesFollowTheEntryKinds)
{
    Item moduleType;
    moduleType.addValue("Osc1", kShortModuleType).addValue("Quenta3", kSubProduct);
    EXPECT_EQ(moduleType.getText(), "Osc1"); // no type: the first entry's

    Item image;
    image.addData(Bytes{0x89, 'P', 'N', 'G'}, kPNG_Image);
    EXPECT_EQ(image.getText(kPNG_Image), std::nullopt); // data that is no kind of text
    EXPECT_EQ(image.getData(kPNG_Image), (Bytes{0x89, 'P', 'N', 'G'}));

    FixedPromiser silent(std::nullopt);
    Item promised;
    promised.addPromise(&silent, DataKind::Value, kText).addValue("later", kText);
    EXPECT_EQ(promised.getText(kText), std::nullopt);
    EXPECT_EQ(promised.getData(kText), (Bytes{'l', 'a', 't', 'e', 'r'})); // the next entry answers

    Item empty;
    EXPECT_EQ(empty.getText(), std::nullopt);
    EXPECT_EQ(empty.getData(), std::nullopt);
    EXPECT_EQ(empty.getPath(), std::nullopt);
    EXPECT_EQ(empty.find(Filter{}), nullptr);
}

TEST(HB_Clipboard, FilesAreReadOnlyWhenAskedAndNeverWhenPromised)
{
    TempFolder folder;
    const std::string path = folder.path() + "/note.txt";
    std::ofstream(path) << "from disk";

    Item file;
    file.addFile(path, kText);
    EXPECT_EQ(file.getText(kText, false), std::nullopt);
    EXPECT_EQ(file.getText(kText, true), "from disk");

    Item missing;
    missing.addFile(folder.path() + "/gone.txt", kText);
    EXPECT_EQ(missing.getText(kText, true), ""); // unreadable: empty, no error

    Item promisedFile;
    promisedFile.addFilePromise([&](Item&, const std::string& to) { return to + "/made.txt"; }, kText);
    EXPECT_EQ(promisedFile.getText(kText, true), std::nullopt);
    EXPECT_EQ(promisedFile.getPath(kText), std::nullopt); // promises are no paths
    EXPECT_EQ(promisedFile.fulfilPromise("/tmp/x", kText), "/tmp/x/made.txt");
    EXPECT_EQ(file.fulfilPromise("/tmp/x", kText), std::nullopt); // only promised entries
    EXPECT_EQ(file.getPath(kText), path);
}

TEST(HB_Clipboard, ChangeCountRisesPerItemAndPerClear)
{
    Clipboard clipboard;
    EXPECT_EQ(clipboard.getChangeCount(), 0u);
    clipboard.clear();
    EXPECT_EQ(clipboard.getChangeCount(), 1u); // also when empty
    clipboard.addItem(Item().addValue("a", kText));
    clipboard.addItem(Item().addValue("b", kText));
    EXPECT_EQ(clipboard.getChangeCount(), 3u);
    CountingInitiator initiator;
    clipboard.setInitiator(&initiator);
    clipboard.setAllowedOperations(4);
    clipboard.clear();
    EXPECT_EQ(clipboard.getChangeCount(), 4u);
    EXPECT_EQ(clipboard.getNumItems(), 0u);
    EXPECT_EQ(clipboard.getInitiator(), nullptr);
    EXPECT_EQ(clipboard.getAllowedOperations(), 0u);
}

TEST(HB_Clipboard, LookupsAcrossItems)
{
    FixedPromiser promiser(std::string("made"));
    Clipboard clipboard;
    clipboard.addItem(Item().addPromise(&promiser, DataKind::File, kVQPPreset).addFile("/p/one.vqp", kVQPPreset));
    clipboard.addItem(Item().addFile("/p/two.vqp", kVQPPreset).addValue("main", kShortModuleType));
    clipboard.addItem(Item());

    EXPECT_EQ(clipboard.getPath(kVQPPreset), "/p/one.vqp"); // first item with a file entry decides
    EXPECT_EQ(clipboard.countItems(Filter{}), 2u);          // an item without entries matches nothing
    const Filter plainFiles{DataKind::File, {kVQPPreset}, false};
    EXPECT_EQ(clipboard.getPaths(plainFiles), (std::vector<std::string>{"/p/one.vqp", "/p/two.vqp"}));
    EXPECT_TRUE(clipboard.getPaths(Filter{DataKind::File, {kVQPPreset}, true}).empty()); // promises hold no path
    const auto refs = clipboard.findEntries(Filter{std::nullopt, {kShortModuleType}, std::nullopt});
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(refs[0].item, clipboard.getItem(1));
    EXPECT_EQ(clipboard.getText(kShortModuleType), "main");
    EXPECT_EQ(clipboard.getTypes(), (std::unordered_set<Type>{kVQPPreset, kShortModuleType}));
}

TEST(HB_Clipboard, EntriesAreRefinedAndRemoved)
{
    Item dropped;
    dropped.addFile("/p/x.fxp", kFile).addValue("x", kPresetName);
    dropped.refineFileType(kVST2Preset);
    EXPECT_EQ(dropped.getEntries()[0].type, kVST2Preset);
    dropped.refineFileType(kText); // no longer a File: unchanged
    EXPECT_EQ(dropped.getEntries()[0].type, kVST2Preset);
    dropped.removeEntry(0);
    dropped.removeEntry(5);
    ASSERT_EQ(dropped.getEntries().size(), 1u);
    EXPECT_EQ(dropped.getEntries()[0].type, kPresetName);
}

TEST(HB_Clipboard, AGonePromiserOrInitiatorIsNeverCalled)
{
    Clipboard clipboard;
    {
        auto promiser = std::make_unique<FixedPromiser>(std::string("text"));
        CountingInitiator initiator;
        clipboard.setInitiator(&initiator);
        clipboard.addItem(Item().addPromise(promiser.get(), DataKind::Value, kText));
        EXPECT_EQ(clipboard.getText(kText), "text");
        EXPECT_EQ(clipboard.getInitiator(), &initiator);
    }
    // both controls closed while the items stayed on the clipboard
    EXPECT_EQ(clipboard.getInitiator(), nullptr);
    EXPECT_EQ(clipboard.getText(kText), std::nullopt);
    EXPECT_EQ(clipboard.getItem(0)->fulfilPromise("/tmp", kText), std::nullopt);
}

TEST(HB_Clipboard, UserDataAnswersByType)
{
    Item item;
    item.setUserData(kDropName, std::string("Folder.zip"));
    item.setUserData("Count", 3);
    EXPECT_EQ(item.getString(kDropName), "Folder.zip");
    EXPECT_EQ(item.getString("Count"), std::nullopt); // another type
    EXPECT_EQ(item.getUserData<int>("Count"), 3);
    EXPECT_EQ(item.getString("Missing"), std::nullopt);
    const Item copy = item;
    EXPECT_EQ(copy.getString(kDropName), "Folder.zip");
}

} // namespace

} // namespace HB_Clipboard
