// Folders and the clipboard: copying folders, writing promised folder copies and archives,
// favourites files of clipboard items, drops onto file folders and what a drag brings.

#include "PresetList/PresetList_TestRig.h"

#include "Archives/HB_FileArchive.h"
#include "Exchange/HB_DragDrop.h"
#include "PresetList/Folders/PresetFolderFiles.h"

#include <set>
#include <sys/stat.h>

namespace PresetListTest
{
namespace
{

using namespace HB_Clipboard;

// A folder that lists the files it is given, wherever they lie (a tag or a search, say).
class ListingFolder : public PresetFolder
{
  public:
    ListingFolder(const std::string& name, std::vector<fs::path> files) : PresetFolder(name), files(std::move(files)) {}
    std::string getTypeName() const override { return "Listing"; }
    std::vector<PresetListItem> getPresets() override
    {
        std::vector<PresetListItem> rows;
        for (const fs::path& file : files)
            rows.emplace_back(static_cast<int64_t>(rows.size()), file, getPath().string(), this);
        return rows;
    }
    std::vector<fs::path> files;
};

// Everything below a directory, as relative paths.
std::set<std::string> exchangeTreeOf(const fs::path& directory)
{
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(directory))
        found.insert(fs::relative(entry.path(), directory).generic_string() + (entry.is_directory() ? "/" : ""));
    return found;
}

std::set<std::string> exchangeArchiveEntries(const fs::path& archive)
{
    std::set<std::string> found;
    auto reader = HB_FileArchive::createReader(archive);
    if (!reader || !reader->load(archive)) return found;
    for (const HB_FileArchive::Entry& entry : reader->getEntries())
        found.insert(entry.path);
    return found;
}

class FolderExchange : public PresetFolders
{
  protected:
    void SetUp() override
    {
        list = makeFileList();
        write("A/Pad.vqp", "a");
        write("A/Lead.vqp", "l");
        write("B/Pad.vqp", "b");
        write("B/Deep/Bass.vqp", "d");
        fs::create_directories(at("Dest"));
    }
    // "Leads" lists A's presets and B's Pad; its sub-folders hold B's deep preset.
    ListingFolder* addLeads()
    {
        auto leads = std::make_unique<ListingFolder>(
            "Leads", std::vector<fs::path>{at("A/Pad.vqp"), at("A/Lead.vqp"), at("B/Pad.vqp")});
        leads->addChild(std::make_unique<ListingFolder>("Sub", std::vector<fs::path>{at("B/Deep/Bass.vqp")}));
        leads->addChild(std::make_unique<ListingFolder>("../Up/..", std::vector<fs::path>{at("A/Lead.vqp")}));
        return static_cast<ListingFolder*>(list->getRootFolder()->addChild(std::move(leads)));
    }
    std::string promise(PresetFolder* folder, int32_t type, const std::string& dropName = "")
    {
        Item item;
        if (!dropName.empty()) item.setUserData(kDropName, dropName);
        return folder->getPromisedPaths(item, type, at("Dest"));
    }

    std::unique_ptr<ModulePresetList> list;
};

TEST_F(FolderExchange, PromisedFolderIsWrittenWithSubFoldersAndCountedNames)
{
    ListingFolder* leads = addLeads();
    Item item;
    EXPECT_EQ(leads->getPromisedPaths(item, 2, at("Dest")), at("Dest/Leads").string());
    EXPECT_TRUE(editor.heard("choice").empty());
    // the odd title becomes one harmless directory inside the copy
    EXPECT_EQ(exchangeTreeOf(at("Dest/Leads")),
              (std::set<std::string>{"Pad.vqp", "Pad 2.vqp", "Lead.vqp", "Sub/", "Sub/Bass.vqp", "_. Up ../",
                                     "_. Up ../Lead.vqp"}));
    EXPECT_TRUE(exchangeTreeOf(at("Dest")).count("Up/") == 0);
    // each written file names its source in the item
    EXPECT_EQ(item.getString(at("Dest/Leads/Pad 2.vqp").string()), at("B/Pad.vqp").string());

    EXPECT_EQ(promise(leads, 3, "Leads.zip"), at("Dest/Leads.zip").string());
    EXPECT_EQ(exchangeArchiveEntries(at("Dest/Leads.zip")),
              (std::set<std::string>{"Leads", "Leads/Pad.vqp", "Leads/Pad 2.vqp", "Leads/Lead.vqp", "Leads/Sub",
                                     "Leads/Sub/Bass.vqp", "Leads/_. Up ..", "Leads/_. Up ../Lead.vqp"}));
    // an archive of that name exists: a counted one, without a question
    EXPECT_EQ(promise(leads, 3, "Leads.zip"), at("Dest/Leads 2.zip").string());
    EXPECT_TRUE(editor.heard("choice").empty());
}

TEST_F(FolderExchange, AnExistingFolderIsReplacedKeptBesideOrLeftAlone)
{
    struct Case
    {
        const char* answer;
        const char* written;          // "" when nothing is
        std::set<std::string> leads;  // what "Leads" holds afterwards
    };
    const std::set<std::string> old{"Old.vqp"};
    const std::set<std::string> copied{"Pad.vqp", "Pad 2.vqp", "Lead.vqp", "Sub/", "Sub/Bass.vqp", "_. Up ../",
                                       "_. Up ../Lead.vqp"};
    for (const Case& c : std::vector<Case>{{"Stop", "", old},
                                           {"Keep Both", "Leads 2", old},
                                           {"Replace", "Leads", copied},
                                           {"", "Leads", [&] { auto both = copied; both.insert("Old.vqp"); return both; }()}})
    {
        SCOPED_TRACE(c.answer);
        fs::remove_all(at("Dest"));
        write("Dest/Leads/Old.vqp", "old");
        write("Dest/.delete.Leads/left.vqp", "left over");
        list = makeFileList();
        ListingFolder* leads = addLeads();
        editor.messages.clear();
        editor.nextChoice = c.answer;
        const std::string written = promise(leads, 2);
        EXPECT_EQ(written, *c.written ? at("Dest/" + std::string(c.written)).string() : "");
        EXPECT_EQ(editor.heard("choice"),
                  std::vector<std::string>{"choice Folder already exists: At '" + at("Dest").string() +
                                           "' Folder 'Leads' already exists [Replace|Keep Both|Stop]"});
        EXPECT_EQ(exchangeTreeOf(at("Dest/Leads")), c.leads);
        // the replaced folder went aside under a free name and is gone; the leftover stays
        EXPECT_FALSE(fs::exists(at("Dest/.delete.Leads 2")));
        EXPECT_TRUE(fs::exists(at("Dest/.delete.Leads/left.vqp")));
    }
}

TEST_F(FolderExchange, ReplaceIsNeverOfferedWhenTheCopyReadsFromInsideTheTarget)
{
    write("Dest/Leads/Own.vqp", "own");
    write("Dest/Leads/Inner/Deep.vqp", "deep");
    fs::create_directory_symlink(at("Dest/Leads"), at("Linked"));
    struct Case
    {
        const char* what;
        std::vector<fs::path> presets;
        std::vector<fs::path> childPresets;
    };
    for (const Case& c : std::vector<Case>{
             {"its own preset", {at("Dest/Leads/Own.vqp")}, {}},
             {"a sub-folder's preset only", {at("A/Pad.vqp")}, {at("Dest/Leads/Inner/Deep.vqp")}},
             {"a preset reached through a link", {at("Linked/Own.vqp")}, {}},
             {"a path written with ..", {at("A/../Dest/Leads/Own.vqp")}, {}}})
    {
        SCOPED_TRACE(c.what);
        list = makeFileList();
        auto leads = std::make_unique<ListingFolder>("Leads", c.presets);
        leads->addChild(std::make_unique<ListingFolder>("Inner", c.childPresets));
        PresetFolder* folder = list->getRootFolder()->addChild(std::move(leads));
        editor.messages.clear();
        editor.nextChoice = "Replace"; // even when answered, never carried out
        promise(folder, 2);
        ASSERT_EQ(editor.heard("choice").size(), 1u);
        EXPECT_NE(editor.heard("choice").front().find("[Keep Both|Stop]"), std::string::npos);
        EXPECT_TRUE(fs::exists(at("Dest/Leads/Own.vqp")));
        EXPECT_TRUE(fs::exists(at("Dest/Leads/Inner/Deep.vqp")));
    }
}

TEST_F(FolderExchange, FailuresAreLoggedAndWriteNothingFurther)
{
    ListingFolder* leads = addLeads();
    leads->files.push_back(at("A/Missing.vqp"));
    LogCapture log;
    EXPECT_EQ(promise(leads, 2), "");
    EXPECT_TRUE(log.contains("Error: getPromisedPaths at '" + at("Dest").string() + "' for Folder Leads failed"));

    // an archive keeps what could be added; the missing file is named with the archive
    log.clear();
    EXPECT_EQ(promise(leads, 3, "Leads.zip"), at("Dest/Leads.zip").string());
    EXPECT_TRUE(log.contains("ERROR: Could not add file '" + at("A/Missing.vqp").string() + "' to archive '" +
                             at("Dest/Leads.zip").string() + "'"));
    EXPECT_EQ(exchangeArchiveEntries(at("Dest/Leads.zip")).count("Leads/Lead.vqp"), 1u);
}

TEST_F(FolderExchange, ArchiveFilesThatCannotBeReadLeaveTheAddedNamesAlone)
{
    write("Empty.vqp", "");
    auto writer = HB_FileArchive::createWriter(HB_FileArchive::typeZip);
    ASSERT_TRUE(writer->create(at("Files.zip")));
    ArchiveTarget target{*writer, at("Files.zip").string()};
    std::vector<std::string> added;
    LogCapture log;
    addFileToArchive(target, "Top", "Pad.vqp", at("A/Pad.vqp").string(), added);
    addFileToArchive(target, "Top", "Empty.vqp", at("Empty.vqp").string(), added);
    addFileToArchive(target, "Top", "Gone.vqp", at("Gone.vqp").string(), added);
    addFileToArchive(target, "Top", "Dir.vqp", at("A").string(), added);
    EXPECT_EQ(added, (std::vector<std::string>{"Pad.vqp", "Empty.vqp"}));
    EXPECT_TRUE(log.contains("ERROR: Could not add file '" + at("Gone.vqp").string() + "' to archive '" +
                             at("Files.zip").string() + "'"));
    writer->close();
    EXPECT_EQ(exchangeArchiveEntries(at("Files.zip")), (std::set<std::string>{"Top/Pad.vqp", "Top/Empty.vqp"}));
}

TEST_F(FolderExchange, FavouritesFilesComeFromThePathOrFromOnePromiseEach)
{
    write("marks.json", "{}");
    Item plain;
    plain.addFile(at("marks.json").string(), kFavourites);
    EXPECT_EQ(getFavouritesFilePath(plain), at("marks.json").string());

    int writes = 0;
    auto promising = [&writes](const std::string& name)
    {
        Item item;
        item.addFilePromise(
            [&writes, name](Item&, const std::string& folder) -> std::optional<std::string>
            {
                ++writes;
                const std::string path = (fs::path(folder) / name).string();
                std::ofstream(path) << "{}";
                return path;
            },
            kFavourites);
        return item;
    };
    Item first = promising("first.json");
    const std::string firstPath = getFavouritesFilePath(first);
    ASSERT_FALSE(firstPath.empty());
    EXPECT_EQ(getFavouritesFilePath(first), firstPath);
    EXPECT_EQ(writes, 1);

    // a private folder of this process, never a fixed shared name
    const fs::path privateFolder = *getPrivatePromiseFolder();
    EXPECT_EQ(fs::path(firstPath).parent_path().parent_path(), privateFolder);
    EXPECT_EQ(fs::status(privateFolder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_NE(privateFolder.filename(), "com.ostrel.clipboard-promises");
    EXPECT_NE(privateFolder.parent_path(), fs::path("/tmp"));

    Item second = promising("second.json");
    EXPECT_TRUE(fs::exists(getFavouritesFilePath(second)));
    EXPECT_FALSE(fs::exists(firstPath));
    EXPECT_EQ(getFavouritesFilePath(first), firstPath); // remembered, not written again
    EXPECT_EQ(writes, 2);

    Item failing;
    failing.addFilePromise([](Item&, const std::string&) { return std::optional<std::string>(); }, kFavourites);
    EXPECT_EQ(getFavouritesFilePath(failing), "");
    Item none;
    EXPECT_EQ(getFavouritesFilePath(none), "");
}

TEST_F(FolderExchange, PromiseFoldersArePrivateAndFallBackToTheNextBase)
{
    write("NotAFolder", "x");
    struct Case
    {
        std::vector<fs::path> bases;
        std::optional<fs::path> madeIn;
    };
    for (const Case& c : std::vector<Case>{{{at("Runtime"), at("Cache")}, at("Runtime")},
                                           {{at("NotAFolder"), at("Cache")}, at("Cache")},
                                           {{at("NotAFolder/below"), at("NotAFolder")}, std::nullopt},
                                           {{}, std::nullopt}})
    {
        SCOPED_TRACE(c.bases.empty() ? "no base" : c.bases.front().string());
        const std::optional<fs::path> made = makePrivatePromiseFolder(c.bases);
        EXPECT_EQ(made ? std::optional<fs::path>(made->parent_path()) : std::nullopt, c.madeIn);
        if (!made) continue;
        EXPECT_EQ(fs::status(*made).permissions() & fs::perms::all, fs::perms::owner_all);
        // a new folder each time, never one another process could have prepared
        const std::optional<fs::path> second = makePrivatePromiseFolder(c.bases);
        EXPECT_NE(second, made);
    }
}

class RecordingPromiser : public Promiser
{
  public:
    std::optional<std::string> fulfilPromise(Item&, Type, const std::string&) override { return std::nullopt; }
    std::optional<Bytes> getPromisedData(Item&, Type) override { return std::nullopt; }
    std::optional<std::string> getPromisedText(Item&, Type) override { return std::nullopt; }
};

TEST_F(FolderExchange, CopiedFoldersCarryTheirDirectoryOrAPromise)
{
    fs::create_directories(at("Modules/User/Leads"));
    list = makeFileList();
    PresetFolder* local = list->getRootFolder()->find("Leads", true);
    ASSERT_NE(local, nullptr);
    PresetFolder* hidden = list->getRootFolder()->addChild(std::make_unique<PlainFolder>(".Hidden"));
    RecordingPromiser promiser;
    struct Case
    {
        PresetFolder* folder;
        int32_t mode;
        bool added, promised;
        Type type;
        std::optional<std::string> dropName, treePath, path;
    };
    const std::string directory = at("Modules/User/Leads").string();
    for (const Case& c : std::vector<Case>{
             {local, 0, true, false, kFolder, std::nullopt, std::nullopt, directory},
             {local, 1, true, false, kFolder, std::nullopt, std::nullopt, directory},
             {local, 2, true, true, kFolderPacked, "Leads.zip", std::nullopt, std::nullopt},
             {local, 3, false, false, kNone, std::nullopt, std::nullopt, std::nullopt},
             {hidden, 0, true, true, kFolder, "_Hidden", "/.Hidden", std::nullopt},
             {hidden, 2, true, true, kFolderPacked, ".Hidden.zip", std::nullopt, std::nullopt}})
    {
        SCOPED_TRACE(c.folder->getName() + " mode " + std::to_string(c.mode));
        Clipboard clipboard;
        c.folder->copyToClipboard(clipboard, &promiser, c.mode);
        ASSERT_EQ(clipboard.getNumItems(), c.added ? 1u : 0u);
        if (!c.added) continue;
        Item& item = *clipboard.getItem(0);
        const DataEntry& entry = item.getEntries().front();
        EXPECT_EQ(entry.type, c.type);
        EXPECT_EQ(entry.promised, c.promised);
        EXPECT_EQ(item.getString(kDropName), c.dropName);
        EXPECT_EQ(item.getText(kFolderDBPath), c.treePath);
        EXPECT_EQ(item.getPath(kFolder), c.path);
        EXPECT_EQ(item.checkCompatibility(*list), 0);
    }
}

// A drag of the list's own items over the editor: what the source allows and the keys held.
struct ExchangeDrag
{
    ExchangeDrag(ModulePresetList& list, uint32_t allowed, int32_t modifiers = 0) : list(list)
    {
        core.clipboard().setAllowedOperations(allowed);
        core.setModifiers(modifiers);
    }
    ExchangeDrag& add(const fs::path& path, Type type)
    {
        core.clipboard().addItem(Item{}).addFile(path.string(), type).addModuleInfo(list);
        return *this;
    }
    ModulePresetList& list;
    HB_DragDrop::SessionCore core;
    HB_DragDrop::Session session{&core};
};

TEST_F(FolderExchange, DropsOntoAFileFolderAreJudgedLabelledAndCarriedOut)
{
    write("Modules/User/Bass/Here.vqp", "here");
    write("Outside/New.vqp", "new");
    write("Outside/Sounds.zip", "zip");
    list = makeFileList();
    PresetFolder* bass = list->getRootFolder()->find("Bass", true);
    ASSERT_NE(bass, nullptr);
    constexpr uint32_t kMoveOrCopy =
        HB_DragDrop::kOperationGeneric | HB_DragDrop::kOperationMove | HB_DragDrop::kOperationCopy;
    struct Case
    {
        const char* what;
        std::vector<std::pair<fs::path, Type>> items;
        int32_t modifiers;
        int32_t operation, count;
        const char* label;
        const char* value;
    };
    for (const Case& c : std::vector<Case>{
             {"archives only", {{at("Outside/Sounds.zip"), kFolderPacked}}, 0, 1, 0, "Unpack Into {folder}", "Bass"},
             {"a preset from elsewhere", {{at("Outside/New.vqp"), kModulePreset}}, 0, 2, 1, "Move To {folder}",
              "Bass"},
             {"the same with the option key", {{at("Outside/New.vqp"), kModulePreset}},
              HB_DragDrop::kModifierOption, 4, 1, "Copy To {folder}", "Bass"},
             {"a preset with an archive, copied",
              {{at("Outside/New.vqp"), kModulePreset}, {at("Outside/Sounds.zip"), kFolderPacked}},
              HB_DragDrop::kModifierOption, 4, 2, "Copy And Unpack To {folder}", "Bass"},
             {"a preset already here", {{at("Modules/User/Bass/Here.vqp"), kModulePreset}}, 0, 0, 0, "Not Allowed",
              ""},
             {"duplicated with the option key", {{at("Modules/User/Bass/Here.vqp"), kModulePreset}},
              HB_DragDrop::kModifierOption, 4, 1, "Duplicate", ""},
             {"nothing the list takes", {{at("Outside/New.vqp"), kTune}}, 0, 0, 0, "Not Allowed", ""}})
    {
        SCOPED_TRACE(c.what);
        ExchangeDrag drag(*list, kMoveOrCopy, c.modifiers);
        for (const auto& [path, type] : c.items)
            drag.add(path, type);
        const HB_DragDrop::DropEvaluation evaluation = bass->evaluateDrop(drag.session);
        EXPECT_EQ(evaluation.operation, c.operation);
        EXPECT_EQ(drag.session.getOperation(), c.operation);
        EXPECT_EQ(evaluation.count, c.count);
        EXPECT_EQ(evaluation.label, c.label);
        EXPECT_EQ(evaluation.value, c.value);
        EXPECT_EQ(evaluation.name, *c.value ? "folder" : "");
    }
    // folders of other kinds take nothing
    PlainFolder plain("Tag");
    ExchangeDrag drag(*list, kMoveOrCopy);
    drag.add(at("Outside/New.vqp"), kModulePreset);
    EXPECT_EQ(plain.evaluateDrop(drag.session).label, "Not Allowed");
    EXPECT_TRUE(plain.handleDrop(drag.session).empty());

    // the chosen copy is carried out
    ExchangeDrag copy(*list, kMoveOrCopy, HB_DragDrop::kModifierOption);
    copy.add(at("Outside/New.vqp"), kModulePreset);
    bass->evaluateDrop(copy.session);
    EXPECT_EQ(bass->handleDrop(copy.session), std::vector<std::string>{at("Modules/User/Bass/New.vqp").string()});
    EXPECT_TRUE(fs::exists(at("Outside/New.vqp")));
    bass = list->getRootFolder()->find("Bass", true); // the copy rebuilt the tree
    ASSERT_NE(bass, nullptr);
    ExchangeDrag move(*list, kMoveOrCopy);
    write("Outside/Other.vqp", "other");
    move.add(at("Outside/Other.vqp"), kModulePreset);
    EXPECT_EQ(bass->evaluateDrop(move.session).operation, HB_DragDrop::kOperationMove);
    bass->handleDrop(move.session);
    EXPECT_FALSE(fs::exists(at("Outside/Other.vqp")));
    EXPECT_TRUE(fs::exists(at("Modules/User/Bass/Other.vqp")));
}

TEST_F(FolderExchange, DraggedFoldersBringTheirPresetFiles)
{
    write("Modules/User/Keys/Piano.vqp");
    write("Modules/User/Keys/._Piano.vqp");
    write("Modules/User/Keys/notes.txt", "n");
    write("Modules/User/Keys/Soft/Felt.vqp");
    write("Modules/Patches/Init.vqp");
    list = makeFileList();
    auto tagged = std::make_unique<ListingFolder>("Tagged", std::vector<fs::path>{at("A/Pad.vqp")});
    auto child = std::make_unique<ListingFolder>("Child", std::vector<fs::path>{at("B/Pad.vqp")});
    child->addChild(std::make_unique<ListingFolder>("Grandchild", std::vector<fs::path>{at("B/Deep/Bass.vqp")}));
    tagged->addChild(std::move(child));
    PresetFolder* browserFolder = list->getRootFolder()->addChild(std::move(tagged));
    RecordingPromiser promiser;

    HB_DragDrop::SessionCore core;
    HB_DragDrop::Session session(&core);
    Clipboard& clipboard = session.getClipboard();
    browserFolder->copyToClipboard(clipboard, &promiser, 0);
    clipboard.addItem(Item{}).addFile(at("Modules/User/Keys").string(), kFolder);
    clipboard.addItem(Item{}).addFile(at("Modules/Patches/Init.vqp").string(), kModulePreset);
    clipboard.addItem(Item{}).addFile(at("Outside/Stray.vqp").string(), kModulePreset); // not in the presets
    ModulePresetList filterList(&editor, "Quenta3", "Flt", "Filter", ModulePresetList::kModulePresets);
    clipboard.addItem(Item{})
        .addFile(at("Modules/Patches/Init.vqp").string(), kModulePreset)
        .addModuleInfo(filterList); // another module's

    EXPECT_EQ(getDraggedFolder(*clipboard.getItem(0), *list), browserFolder);
    EXPECT_EQ(getDraggedFolder(*clipboard.getItem(1), *list), nullptr);
    std::vector<std::string> files = collectDroppedPresetFiles(session, *list, false);
    std::vector<std::string> expected{at("A/Pad.vqp").string(), at("B/Pad.vqp").string()};
    std::vector<std::string> keys{at("Modules/User/Keys/Piano.vqp").string(),
                                  at("Modules/User/Keys/Soft/Felt.vqp").string()};
    // Init.vqp carries no module info and its header names none: judged by the header, it stays out
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(files.begin(), files.begin() + 2), expected);
    std::sort(files.begin() + 2, files.begin() + 4);
    EXPECT_EQ(std::vector<std::string>(files.begin() + 2, files.begin() + 4), keys);

    // any file: also the text file, never an AppleDouble companion
    files = collectDroppedPresetFiles(session, *list, true);
    EXPECT_NE(std::find(files.begin(), files.end(), at("Modules/User/Keys/notes.txt").string()), files.end());
    EXPECT_EQ(std::find(files.begin(), files.end(), at("Modules/User/Keys/._Piano.vqp").string()), files.end());

    // a folder that is gone from the tree brings nothing
    list->getRootFolder()->removeChild(browserFolder);
    EXPECT_EQ(getDraggedFolder(*clipboard.getItem(0), *list), nullptr);
    EXPECT_TRUE(getDraggedFolderPresetPaths(*clipboard.getItem(0), *list).empty());
}

TEST_F(FolderExchange, IconsAndTheTrashCommand)
{
    struct Case
    {
        std::map<std::string, char> skin;
        bool wanted;
        std::string icon; // the skin's name of the icon expected, "" for none
    };
    for (const Case& c : std::vector<Case>{
             {{{"BrowserIcon-FileFolder.svg", 0}, {"BrowserIcon-FileFolder", 0}}, true, "BrowserIcon-FileFolder.svg"},
             {{{"BrowserIcon-FileFolder.SVG", 0}, {"BrowserIcon-FileFolder", 0}}, true, "BrowserIcon-FileFolder.SVG"},
             {{{"BrowserIcon-FileFolder", 0}}, true, "BrowserIcon-FileFolder"},
             {{{"BrowserIcon-FileFolder.svg", 0}}, false, ""},
             {{}, true, ""}})
    {
        editor.images = c.skin;
        HB_Graphic* expected = c.icon.empty() ? nullptr : reinterpret_cast<HB_Graphic*>(&editor.images.at(c.icon));
        PresetFolder* local = list->getRootFolder()->find("Local", true);
        EXPECT_EQ(local->getIcon(editor, c.wanted), expected);
        PlainFolder plain("Tag");
        EXPECT_EQ(plain.getIcon(editor, true), nullptr);
    }

    write("Modules/User/Old/Gone.vqp");
    list = makeFileList();
    PresetFolder* old = list->getRootFolder()->find("Old", true);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->getRemoveAllText(), "Move to Trash");
    old->performCommand("Delete", {});
    EXPECT_TRUE(fs::exists(at("Modules/User/Old")));
}

} // namespace
} // namespace PresetListTest
