#pragma once
// A recording editor for preset lists (preferences in a real registry, broadcasts and engine text
// parameters recorded), preset folders in a temporary folder, and a real preset database scanned
// over them.

#include "Core/System/HB_TimerClient.h"
#include "Exchange/HB_DragDrop.h"
#include "Preferences/HB_PreferencesView.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/Folders/PresetDBFolder.h"
#include "PresetList/Model/PresetListEditor.h"
#include "PresetList/Folders/PresetMergedFSFolder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace PresetListTest
{

namespace fs = std::filesystem;

// Lists get a plain pointer to their editor and may call it until they are destroyed, so an editor
// has to outlive every list made with it.
class RecordingEditor : public PresetListEditor
{
  public:
    // Editors made with the same name share one preference registry, and the default name makes
    // that the normal case. Every descriptor's default is entered here, so a list finds a value
    // for each preference even when the test sets none.
    explicit RecordingEditor(const char* preferencesName = "PresetListTest")
        : prefs(HB_PreferencesView::getInstance(preferencesName))
    {
        // what the view manager's preference set-up does before any list exists
        for (const HB_PreferenceDescriptor* d : ModulePresetList::getAllPreferenceDescriptors())
            prefs->setPreference(d->section, d->key, d->defaultValue, d->id, d->kind, nullptr, false, false);
    }
    ~RecordingEditor() override { HB_PreferencesView::destroy(prefs); }

    const char* getPreference(const char* section, const char* key, int32_t id) override
    {
        return prefs->getSetupPreferences(section, key, id);
    }
    void setPreference(const char* section, const char* key, const char* value, int32_t id, int32_t kind,
                       bool) override
    {
        prefs->setPreference(section, key, value, id, kind, nullptr, false, true);
    }
    HB_PreferencesView* getPreferencesView() override { return prefs; }
    // Clients are not owned and duplicates are not filtered: one added twice is called twice per
    // tick. Removing erases every entry of the client and does nothing for an unknown one.
    void addTimerClient(HB_TimerClient* client) override { timers.push_back(client); }
    void removeTimerClient(HB_TimerClient* client) override { std::erase(timers, client); }
    int32_t broadcastMessage(int32_t message, int32_t value, const void* data) override
    {
        // 127 and 118 carry the list itself, every other message a text
        const std::string text = message == ModulePresetList::kMsgSelectionChanged || message == 118
                                     ? "list"
                                     : (data ? static_cast<const char*>(data) : "");
        // Message 5 with value 0 and the text abc is kept as "5:0:abc"; null data leaves the last
        // part empty. The cast above holds for terminated strings only, so a message with any
        // other payload has to join the condition that yields "list".
        messages.push_back(std::to_string(message) + ":" + std::to_string(value) + ":" + text);
        return broadcastAnswer;
    }
    void broadcastToViewMan(int32_t message, int32_t value) override
    {
        // The prefix tells these from broadcasts, while the shared vector keeps the order in which
        // both were sent.
        messages.push_back("viewman " + std::to_string(message) + ":" + std::to_string(value));
    }
    std::string translate(const std::string& key) override
    {
        auto at = translations.find(key);
        return at == translations.end() ? key : at->second;
    }
    int32_t showMessage(const std::string& title, const std::string& text, int32_t, int32_t) override
    {
        messages.push_back("message " + title + ": " + text);
        return 1;
    }
    // Questions are recorded as "choice title: text [label|label]" and answered with nextChoice.
    std::string showChoice(const std::string& title, const std::string& text, const std::vector<std::string>& labels,
                           int32_t) override
    {
        std::string shown = "choice " + title + ": " + text + " [";
        // Comparing addresses finds the first label even when a later one has the same text. Stop
        // and Replace give "[Stop|Replace]". With no labels the body does not run, so front() is
        // never called on an empty vector.
        for (const std::string& label : labels)
            shown += (&label == &labels.front() ? "" : "|") + label;
        messages.push_back(shown + "]");
        // The answer stays in force for later questions and is not checked against the labels
        // offered.
        return nextChoice;
    }
    std::optional<std::string> getTextParameter(const char*, const char* parameter) override
    {
        // The module name is ignored, so all modules share one entry per parameter. A missing
        // entry means that the engine has no such parameter, which differs from one whose text is
        // empty.
        auto at = engineTexts.find(parameter);
        return at == engineTexts.end() ? std::nullopt : std::optional<std::string>(at->second);
    }
    bool setTextParameter(const char*, const char* parameter, const std::string& text) override
    {
        auto at = engineTexts.find(parameter);
        // An unknown parameter is refused and not added, so a test has to list it in engineTexts
        // before the list can write it.
        if (at == engineTexts.end()) return false;
        at->second = text;
        return true;
    }
    void sendStringParameterById(int32_t parameterId, const std::string& text) override
    {
        textsById.emplace_back(parameterId, text);
    }
    std::vector<uint8_t> getStateInfo(const std::string&) override
    {
        // Noting the folder at this moment lets a test prove that it was set before the state was
        // taken, not merely at some time.
        auto folder = engineTexts.find("PFold");
        foldersInState.push_back(folder == engineTexts.end() ? "(none)" : folder->second);
        return engineState;
    }
    void requestParameterRefresh() override { ++parameterRefreshes; }
    void handlePresetNameChanged() override { ++presetNameShows; }
    void setPresetListReady() override { presetListReady = true; }
    bool setStateInfo(const void* data, uint32_t size, const std::string& moduleName) override
    {
        const std::string bytes(static_cast<const char*>(data), size);
        // find() matches an empty text in every state, so without the first check an unset
        // refusedState would refuse them all. A refused state is not recorded.
        if (!refusedState.empty() && bytes.find(refusedState) != std::string::npos) return false;
        states.push_back(moduleName + ":" + bytes);
        return true;
    }
    std::optional<float> getParameterValue(const char*, const char* parameter) override
    {
        auto at = engineValues.find(parameter);
        return at == engineValues.end() ? std::nullopt : std::optional<float>(at->second);
    }
    bool setParameterValues(int32_t, const float* values, size_t count) override
    {
        parameterBlock.assign(values, values + count);
        return true;
    }
    void updateModuleControls(const std::string& moduleName) override
    {
        messages.push_back("update " + moduleName);
    }
    std::optional<int32_t> getPluginID() override { return 0x51336e6b; }
    // Tasks are held back until the test runs them, which lets it look at the state before and
    // after.
    void queueTask(int32_t, std::function<void()> task) override { tasks.push_back(std::move(task)); }
    void addStateUndo(const char*) override { ++undoSteps; }
    void sendInterComMessage(const char* addressee, const char* subject, const std::string&) override
    {
        messages.push_back(std::string("intercom ") + addressee + " " + subject);
    }
    int32_t getSaveFormat() override { return saveFormat; }
    std::string getPresetFileExtension() override { return "vstpreset"; }
    std::vector<uint8_t> getHostPresetFile(const std::filesystem::path&) override { return {'h', 'o', 's', 't'}; }
    std::vector<uint8_t> writeDevicePatch() override { return {'d', 'e', 'v'}; }
    void setDoNotSaveInstance(bool flag) override { doNotSaveInstance = flag; }
    HB_OptionalPath getNKSPresetDirectory() override { return nksDirectory; }
    // Instances of one process share the system clipboard.
    void copyItemToClipboard(HB_Clipboard::Item item) override
    {
        clipboard->clear();
        clipboard->addItem(std::move(item));
    }
    void withPasteClipboard(const std::function<void(HB_Clipboard::Clipboard&)>& use) override { use(*clipboard); }
    // Dialogs are recorded as "dialog name key=value ..." and their callback kept for the test.
    bool showDialog(const std::string& name, const DialogValues& values, DialogCallback callback) override
    {
        std::string shown = "dialog " + name;
        for (const auto& [key, value] : values)
            shown += " " + key + "=" + value;
        messages.push_back(shown);
        // One callback is kept, so a second dialog replaces that of the first.
        dialogCallback = std::move(callback);
        return true;
    }
    // Every graphic asked for is recorded; those in `images` exist, each with its own address.
    HB_Graphic* getImage(const std::string& name) override
    {
        imagesAsked.push_back(name);
        auto at = images.find(name);
        // Entries of a std::map do not move when others are added, so an image keeps its address
        // between calls. The address belongs to a char and must not be used as a graphic.
        return at == images.end() ? nullptr : reinterpret_cast<HB_Graphic*>(&at->second);
    }

    void tick()
    {
        // The loop runs over a copy, because a client may add or remove clients in onTimer() and
        // would invalidate the iterators of the real vector. A client removed during the tick is
        // still called in it, and so must stay alive until the end.
        for (HB_TimerClient* client : std::vector<HB_TimerClient*>(timers))
            client->onTimer();
        servePresetNames();
    }
    // The messages heard that begin with the text.
    std::vector<std::string> heard(const std::string& prefix) const
    {
        std::vector<std::string> found;
        // rfind() from position 0 can match at the very start only, so a prefix that occurs later
        // in a message does not count.
        for (const std::string& m : messages)
            if (m.rfind(prefix, 0) == 0) found.push_back(m);
        return found;
    }
    // Replaces the whole map, so call it before adding other parameters. The three parameters then
    // exist with empty texts: reading them gives a value and writing them succeeds.
    void withEngineFolders() { engineTexts = {{"PFold", ""}, {"DFold", ""}, {"PFile", ""}}; }

    HB_PreferencesView* prefs;
    std::vector<HB_TimerClient*> timers;
    std::vector<std::string> messages;
    std::map<std::string, std::string> engineTexts; // the parameters the engine has
    std::vector<std::pair<int32_t, std::string>> textsById;
    int32_t broadcastAnswer = 0;
    int parameterRefreshes = 0, presetNameShows = 0;
    bool presetListReady = false;
    std::vector<std::string> states; // "module:bytes" handed to the engine
    std::map<std::string, float> engineValues;
    std::vector<float> parameterBlock;
    std::vector<std::function<void()>> tasks;
    std::vector<std::string> foldersInState; // "PFold" whenever the state was taken
    std::string nextChoice = "Stop";
    std::vector<uint8_t> engineState{1, 2, 3};
    std::string refusedState; // a state holding this text does not load
    int undoSteps = 0;
    int32_t saveFormat = 1;
    bool doNotSaveInstance = false;
    HB_OptionalPath nksDirectory;
    // Each editor starts with a clipboard of its own; giving two editors the same pointer lets a
    // test copy in one and paste in the other.
    std::shared_ptr<HB_Clipboard::Clipboard> clipboard = std::make_shared<HB_Clipboard::Clipboard>();
    DialogCallback dialogCallback;
    std::map<std::string, char> images; // never read through the pointer: only compared
    std::vector<std::string> imagesAsked;
    std::map<std::string, std::string> translations; // keys not listed stay as they are
};

// A drag over the editor: the dragged items on its clipboard, every operation allowed by the source.
class DragRig
{
  public:
    // The core is reset first, so nothing of an earlier drag remains. The reference returned is to
    // the same session each time and is valid as long as the rig.
    HB_DragDrop::Session& drag(std::vector<HB_Clipboard::Item> items, int32_t modifiers = 0)
    {
        core.reset();
        core.setModifiers(modifiers);
        for (HB_Clipboard::Item& item : items)
            core.clipboard().addItem(std::move(item));
        core.clipboard().setAllowedOperations(0x3f);
        return session;
    }
    // Declared before the session, which holds its address, and therefore destroyed after it.
    HB_DragDrop::SessionCore core;
    HB_DragDrop::Session session{&core};
};

// A browser folder dragged inside the editor, as the folder view puts it on the drag.
inline HB_Clipboard::Item draggedFolderItem(const ModulePresetList& list, const std::string& treePath)
{
    HB_Clipboard::Item item;
    item.addPromise(nullptr, HB_Clipboard::DataKind::File, HB_Clipboard::kFolder);
    item.addValue(treePath, HB_Clipboard::kFolderDBPath);
    item.addModuleInfo(list);
    return item;
}

inline HB_Clipboard::Item draggedFileItem(const fs::path& path, HB_Clipboard::Type type = HB_Clipboard::kVQPPreset)
{
    HB_Clipboard::Item item;
    item.addFile(path.string(), type);
    return item;
}

// A folder that stands for no directory (a tag, a bank, the showcase).
class PlainFolder : public PresetFolder
{
  public:
    using PresetFolder::PresetFolder;
    std::string getTypeName() const override { return "Plain"; }
};

// The argument goes between the comment marks and may hold several lines parted by newlines, but
// not the closing mark, which would end the block early.
inline std::string presetText(const std::string& meta = "Author: Tester")
{
    return "/*@Meta\n" + meta + "\n*/\n#cm=VAzad\n#HB=Quenta3\nbody\n";
}

class PresetFolders : public ::testing::Test
{
  protected:
    // Keep the path relative: the / operator drops the left side when the right side is absolute,
    // and the test would leave its temporary folder.
    fs::path at(const std::string& relative) const { return fs::path(mFolder.path()) / relative; }
    void write(const std::string& relative, const std::string& content = presetText())
    {
        // An output stream does not create folders, so without this a path such as User/Old/a.vqp
        // would silently write nothing.
        fs::create_directories(at(relative).parent_path());
        std::ofstream(at(relative), std::ios::binary) << content;
    }
    static std::vector<std::string> names(const std::vector<PresetListItem>& rows)
    {
        std::vector<std::string> result;
        for (const PresetListItem& row : rows)
            result.push_back(row.getDisplayName());
        return result;
    }
    // Direct children in tree order, so comparing the result checks the sequence too. The folder
    // must not be null.
    static std::vector<std::string> childNames(const PresetFolder* folder)
    {
        std::vector<std::string> result;
        for (const PresetFolder* child : folder->getChildren())
            result.push_back(child->getName());
        return result;
    }

    // A module-style list whose "Local" merges the folder "Modules".
    std::unique_ptr<ModulePresetList> makeFileList(int32_t kind = ModulePresetList::kModulePresets,
                                                   const std::string& name = "Osc1")
    {
        auto list = std::make_unique<ModulePresetList>(&editor, "Quenta3", name, "Osc", kind);
        list->createRootFolder()->addChild(
            std::make_unique<PresetModuleRootFSFolder>("Local", at("Modules/User"), at("Modules")));
        return list;
    }

    TempFolder mFolder;
    RecordingEditor editor;
};

// Preset roots "/Local" and "/User" scanned by a real database, and the patch list over them.
class PresetListDB : public PresetFolders
{
  protected:
    static constexpr const char* kTwoTagGroups = "Favourites:\n5\nCategories:\n'Bass:Sub, Pad:Warm'\n";

    // Scanned to its end.
    std::shared_ptr<HB_Presets::Database> openDatabase(const std::string& tags = kTwoTagGroups)
    {
        // The tags, the map and both root folders have to exist before open() starts reading.
        // Presets belong on disk by then as well, since the wait below covers the scan of what is
        // there.
        std::ofstream(at("Quenta3_Presets.tags")) << tags;
        std::ofstream(at("Quenta3.nksmap")) << "Synth\nNKSVersion=1.5\n";
        fs::create_directories(at("Local"));
        fs::create_directories(at("User"));
        auto database = std::make_shared<HB_Presets::Database>(at("Quenta3_Presets.presetsdb").string());
        database->addRootFolder("/Local", at("Local").string());
        database->addRootFolder("/User", at("User").string());
        database->open(at("Quenta3_Presets.tags").string(), at("Quenta3.nksmap").string(), false, false,
                       false);
        waitForReady(*database);
        return database;
    }
    static bool waitForReady(HB_Presets::Database& database)
    {
        // Checks about once a millisecond and gives up after 10000 rounds, at least ten seconds,
        // so a scan that never ends yields false instead of hanging the run.
        for (int i = 0; i < 10000 && database.getState() != HB_Presets::kStateReady; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // No event loop runs here, so the database's timer is called by hand once the scan is
        // over; the state is read again afterwards.
        database.getTimerClient().onTimer();
        return database.getState() == HB_Presets::kStateReady;
    }
    std::unique_ptr<ModulePresetList> makePatchList(std::shared_ptr<HB_Presets::Database> database,
                                                    const std::string& name = "Presets")
    {
        auto list =
            std::make_unique<ModulePresetList>(&editor, "Quenta3", name, "main", ModulePresetList::kPatches);
        PresetRootFolder* root = list->createRootFolder();
        // The folder names repeat the database roots /Local and /User, and the tree is complete
        // before the database is attached.
        root->addChild(std::make_unique<PresetDBFolder>("Local", at("Local")));
        root->addChild(std::make_unique<PresetDBFolder>("User", at("User")));
        list->setDatabase(std::move(database));
        return list;
    }
    static std::vector<std::string> rowNames(ModulePresetList& list)
    {
        std::vector<std::string> result;
        // The names are copied, so the result stays usable after the list has changed its rows.
        for (PresetListItem* row : list.getItems(0))
            result.push_back(row->getName());
        return result;
    }
};

} // namespace PresetListTest
