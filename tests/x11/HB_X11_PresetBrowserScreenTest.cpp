// The preset browser on the screen over a library of 200 presets that the list's own save wrote:
// its pictures (folder tree and list, the list scrolled, the tagger, the tag filter), a preset
// loaded by an XTest click, the wheel, a tag chosen in the filter; and sound sets dragged by
// another client through XDND onto the editor: a good one installs with its progress on the info
// display and its folder selected, a damaged one is refused and changes nothing. Folders dragged
// out of the tree to another client by XTest arrive there as a copy, with their row's picture
// beside the pointer; a preset another client drops onto a folder row lands in that folder.
#include "../HB_Files/PresetList/PresetList_TestRig.h"

#include "Archives/HB_FileArchiveZip.h"
#include "Controls/Basic/HB_StateButton.h"
#include "Controls/Browser/HB_View_PresetBrowser.h"
#include "Controls/Browser/HB_View_PresetManager.h"
#include "Controls/Browser/HB_View_PresetSelector.h"
#include "Controls/Browser/HB_View_TagFilter.h"
#include "Controls/Displays/HB_View_InfoDisplay.h"
#include "Core/Layout/HB_LayoutLineFlow.h"
#include "Drawing/HB_X11_Context.h"
#include "Exchange/HB_Dialog.h"
#include "Files/HB_SpecialFolders.h"
#include "PresetDB/Search/HB_PresetSearchList.h"
#include "PresetDB/Tags/HB_TagsDescription.h"
#include "PresetList/Folders/PresetDBFolder.h"
#include "PresetList/Folders/PresetFileFolder.h"
#include "PresetList/VirtualFolders/PresetSearchFolder.h"
#include "Support/ReferenceImage.h"
#include "Support/RigBridge.h"
#include "ViewMan/X11/HB_X11_DragDrop.h"
#include "X11SkinEditor.h"
#include "X11XdndPeer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <cstring>
#include <thread>

using namespace PresetListTest;

namespace
{

constexpr int kLibraryWidth = 520, kLibraryHeight = 440;
constexpr int kLibrarySize = 200;
constexpr const char* kLibraryTags = "Favourites:\n3\nCategories:\n'Bass:Sub, Pad:Warm, Lead:Mono Lead, Keys:Piano'\n"
                                     "Features:\n'Arp, Chord, Seq, Mono'\nCharacter:\n'Dark, Bright, Wide, Narrow'\n";
// Preset i carries one category and one feature, each of four in turn.
const char* const kLibraryCategories[] = {"Bass:Sub", "Pad:Warm", "Lead:Mono Lead", "Keys:Piano"};
const char* const kLibraryFeatures[] = {"Arp", "Chord", "Seq", "Mono"};

// The colours of the skin; every control takes those whose names its slots carry.
constexpr const char* kLibraryColours =
    "COLOUR name='Background' rgba='1c2024ff'\n"
    "COLOUR name='Border' rgba='40484fff'\n"
    "COLOUR name='Text' rgba='c8ccd0ff'\n"
    "COLOUR name='PresetSelectorBackground' rgba='181c20ff'\n"
    "COLOUR name='PresetManagerBackground' rgba='202428ff'\n"
    "COLOUR name='HiliteBack' rgba='3060a0ff'\n"
    "COLOUR name='HiliteText' rgba='ffffffff'\n"
    "COLOUR name='ScrollBorder' rgba='404850ff'\n"
    "COLOUR name='ScrollBar' rgba='788088ff'\n"
    "COLOUR name='Progress Bar' rgba='306040ff'\n"
    "COLOUR name='Progress Text' rgba='e0f0e0ff'\n"
    "COLOUR name='BackSelect' rgba='3060a0ff'\n"
    "COLOUR name='TextSelect' rgba='ffffffff'\n"
    "COLOUR name='Header Background' rgba='2c3238ff'\n"
    "COLOUR name='Header Text' rgba='c8ccd0ff'\n"
    "COLOUR name='Header Line' rgba='50585fff'\n"
    "COLOUR name='Tag Separator Line' rgba='40484fff'\n"
    "COLOUR name='Tag Background Off' rgba='303840ff'\n"
    "COLOUR name='Tag Frame Off' rgba='4a525aff'\n"
    "COLOUR name='Tag Text Off' rgba='a8b0b8ff'\n"
    "COLOUR name='Tag Background On' rgba='3060a0ff'\n"
    "COLOUR name='Tag Frame On' rgba='5080c0ff'\n"
    "COLOUR name='Tag Text On' rgba='ffffffff'\n"
    "COLOUR name='Tag Background Delete' rgba='803030ff'\n"
    "COLOUR name='Tag Text Delete' rgba='ffffffff'\n"
    "COLOUR name='Scrollbar Background' rgba='202428ff'\n"
    "COLOUR name='Scrollbar Handle' rgba='606870ff'\n";

// The browser's three parts side by side (tree or filter, list, tagger under them) and the info
// display at the bottom.
constexpr const char* kLibrarySkin =
    "CONTROL type='PresetBrowser' name='Browser' parent='root' bounds='0 0 520 320'\n"
    "PROPERTY control='Browser' name='columns' id='0' value='3'\n"
    "CONTROL type='Layout-Stack' name='_PresetManagerStack' parent='Browser' bounds='0 0 170 320'\n"
    "CONTROL type='Layout-Stack' name='_PresetManagerFrameStack' parent='_PresetManagerStack' bounds='0 0 170 320'\n"
    "PROPERTY control='_PresetManagerFrameStack' name='Resize Type H' id='0' value='1'\n"
    "PROPERTY control='_PresetManagerFrameStack' name='Resize Type V' id='0' value='1'\n"
    "CONTROL type='PresetManager' name='_PresetManagerView' parent='_PresetManagerFrameStack' bounds='0 0 170 320'\n"
    "PROPERTY control='_PresetManagerView' name='Resize Type H' id='0' value='1'\n"
    "CONTROL type='Layout-Stack' name='_TagFilterFrameStack' parent='_PresetManagerStack' bounds='0 0 170 320'\n"
    "PROPERTY control='_TagFilterFrameStack' name='Resize Type H' id='0' value='1'\n"
    "PROPERTY control='_TagFilterFrameStack' name='Resize Type V' id='0' value='1'\n"
    "CONTROL type='TagFilter' name='_TagFilterView' parent='_TagFilterFrameStack' bounds='0 0 170 320'\n"
    "PROPERTY control='_TagFilterView' name='Resize Type H' id='0' value='1'\n"
    "PROPERTY control='_TagFilterView' name='Resize Type V' id='0' value='1'\n"
    "CONTROL type='Layout-Stack' name='_PresetSelectorStack' parent='Browser' bounds='170 0 350 320'\n"
    "CONTROL type='PresetSelector' name='_PresetSelectorView' parent='_PresetSelectorStack' bounds='170 0 350 320'\n"
    "PROPERTY control='_PresetSelectorView' name='Resize Type H' id='0' value='1'\n"
    "PROPERTY control='_PresetSelectorView' name='Resize Type V' id='0' value='1'\n"
    "CONTROL type='PresetTagger' name='Tagger' parent='root' bounds='0 322 520 86'\n"
    "PROPERTY control='Tagger' name='Rows' id='0' value='5'\n"
    "CONTROL type='InfoDisplay' name='Info' parent='root' bounds='0 412 520 26'\n";

std::string libraryConfig(const std::string& title)
{
    return R"({"type": "ostrel-soundset", "manufacturer": "Ostrel", "main_product": "Quenta3", )"
           R"("sub_product": ["Quenta3"], "title": ")" +
           title + R"("})";
}

// The list's broadcasts reach the editor's views, as the product's preset-list editor sends them.
class LibraryListEditor : public RecordingEditor
{
  public:
    int32_t broadcastMessage(int32_t message, int32_t value, const void* data) override
    {
        RecordingEditor::broadcastMessage(message, value, data);
        if (HB_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr)
            root->broadcastMessage(0, message, value, const_cast<void*>(data));
        return 0;
    }
    HB_ViewMan* viewMan = nullptr; // borrowed: set once the editor exists
};

class LibraryBridge : public RigBridge
{
  public:
    LibraryBridge() { publish(); }
    ModulePresetList* getModulePresetList(const std::string& name) override
    {
        return list && name == list->getName() ? list : nullptr;
    }
    ModulePresetList* list = nullptr; // borrowed from the library
};

// Answers every alert with its first button and remembers it.
class LibraryAlerts : public HB_Dialog::AlertRunner
{
  public:
    LibraryAlerts() { HB_Dialog::installAlertRunner(this); }
    ~LibraryAlerts() override { HB_Dialog::removeAlertRunner(this); }
    int32_t runAlert(const HB_Dialog::AlertRequest& request) override
    {
        shown.push_back(request);
        return 0;
    }
    std::optional<std::string> runOpenFilePanel(const HB_Dialog::FilePanelRequest&) override { return {}; }
    std::vector<HB_Dialog::AlertRequest> shown;
};

// The user's data in a temporary folder: a preset database over the user's preset folder and the
// list "Presets" holding 200 presets written by the list's own save.
struct PresetLibrary
{
    PresetLibrary()
    {
        const fs::path work = fs::path(temp.path()) / "work";
        fs::create_directories(work);
        fs::create_directories(presets);
        std::ofstream(work / "Quenta3_Presets.tags") << kLibraryTags;
        std::ofstream(work / "Quenta3.nksmap") << "Synth\nNKSVersion=1.5\n";
        database = std::make_shared<HB_Presets::Database>((work / "Quenta3_Presets.presetsdb").string());
        database->addRootFolder("/User", presets.string());
        database->open((work / "Quenta3_Presets.tags").string(), (work / "Quenta3.nksmap").string(), false, false,
                       false);
        for (int i = 0; i < 10000 && database->getState() != HB_Presets::kStateReady; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        database->getTimerClient().onTimer();
        editor.withEngineFolders();
        list = std::make_unique<ModulePresetList>(&editor, "Quenta3", "Presets", "main", ModulePresetList::kPatches);
        PresetRootFolder* root = list->createRootFolder();
        root->addChild(std::make_unique<PresetDBFolder>("User", presets));
        root->addChild(
            std::make_unique<PresetSearchFolder>(database->getSearchHistory(), PresetSearchFolder::kSearchHistory));
        list->setDatabase(database);
        auto* user = dynamic_cast<PresetFileFolder*>(list->getRootFolder()->find("User", true));
        for (int i = 0; i < kLibrarySize && user; ++i)
        {
            const std::string text = std::string("/*@Meta\nAuthor:\n'Library'\n\nCategories:\n'") +
                                     kLibraryCategories[i % 4] + "'\n\nFeatures:\n'" + kLibraryFeatures[(i / 4) % 4] +
                                     "'\n\n*/\n#cm=main\n#HB=Quenta3\nvalue " + std::to_string(i) + "\n";
            editor.engineState.assign(text.begin(), text.end());
            saved += list->savePatch(name(i), true, true, user) ? 1 : 0;
        }
        list->setSelectedFolder(list->getRootFolder()->find("User", true), false);
    }
    static std::string name(int i)
    {
        char text[24];
        std::snprintf(text, sizeof text, "Preset %03d", i + 1);
        return text;
    }

    TempFolder temp;
    ScopedXdgFolders xdg{temp.path()};
    fs::path presets =
        *SFindDirectory(kFolderPresets, kDomainUser, "Ostrel", "Quenta3", "Quenta3", kPathOnly);
    LibraryListEditor editor;
    std::shared_ptr<HB_Presets::Database> database;
    std::unique_ptr<ModulePresetList> list;
    int saved = 0;
};

struct LibraryBridgeHolder
{
    LibraryBridge bridge;
};

// The product's browser over the library, embedded in the host's window.
struct LibraryScreen : PresetLibrary, LibraryBridgeHolder, X11SkinEditor
{
    LibraryScreen()
        : X11SkinEditor(&bridge, kLibraryWidth, kLibraryHeight, std::string(kLibraryColours) + kLibrarySkin)
    {
        bridge.list = list.get();
        editor.viewMan = viewMan;
        HB_ProcessDescription product{};
        std::strcpy(product.manufacturer, "Ostrel");
        std::strcpy(product.main, "Quenta3");
        std::strcpy(product.sub, "Quenta3");
        product.Version = 0x010200;
        viewMan->setProcessDescription(product);
    }
    ~LibraryScreen() { editor.viewMan = nullptr; }
    bool start()
    {
        if (!open() || !selector()) return false;
        // each control takes the skin's colours of its slots' names, then builds again with them
        bindColours(viewMan->getRootControl());
        selector()->setModulePresetList("Presets", nullptr);
        viewMan->getRootControl()->broadcastMessage(0, HB_View_PresetBrowser::kMsgViewInitialized, 0, nullptr);
        viewMan->requestRedraw();
        pump(20);
        return true;
    }
    void bindColours(HB_Tree* node)
    {
        for (; node; node = node->getNextSibling())
        {
            if (auto* control = dynamic_cast<HB_ViewControl*>(node))
                for (int slot = 0; slot < control->getNumColourSlots(); ++slot)
                    if (HB_Colour* colour = viewMan->getColour(control->getColourSlotName(slot)))
                        control->setColour(colour, slot);
            bindColours(node->getFirstChild());
        }
    }
    // The editor's events and tick, then the timers of the list and the database.
    void pump(int rounds = 1)
    {
        for (int i = 0; i < rounds; ++i)
        {
            X11SkinEditor::pump();
            editor.tick();
            database->getTimerClient().onTimer();
        }
    }
    template <class T> T* part(const char* name) { return dynamic_cast<T*>(find(name)); }
    HB_View_PresetSelector* selector() { return part<HB_View_PresetSelector>("_PresetSelectorView"); }
    HB_View_TagFilter* filter() { return part<HB_View_TagFilter>("_TagFilterView"); }
    HB_View_InfoDisplay* info() { return part<HB_View_InfoDisplay>("Info"); }
    // What the screen shows inside a control, compared with a reviewed picture.
    void expectScreen(const char* name, const char* reference)
    {
        pump(5);
        window.connection().sync();
        const HB_Rect b = find(name)->getBounds();
        const x11::PixelRect r{int(b.x), int(b.y), int(b.w), int(b.h)};
        const std::vector<uint32_t> shown = window.window()->readPixels(r);
        ASSERT_EQ(shown.size(), size_t(r.width) * size_t(r.height));
        HB_X11_Context picture(r.width, r.height);
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x)
                picture.getPixels()[size_t(y) * picture.getStride() + x] = shown[size_t(y) * r.width + x];
        expectImage(picture, reference, 2);
    }
    void click(vecT<float> point)
    {
        host.movePointer(int(point.x), int(point.y));
        pump(2);
        host.button(1, true);
        pump(2);
        host.button(1, false);
        pump(4);
    }
    std::vector<std::string> rowNames()
    {
        std::vector<std::string> names;
        for (PresetListItem* row : list->getItems(0))
            names.push_back(row->getName());
        return names;
    }
    bool pumpFor(const std::function<bool()>& done, int timeoutMs = 10000)
    {
        return x11test::pumpUntil([this] { pump(); }, done, timeoutMs);
    }
    LibraryAlerts alerts;
};

// Another client on a thread of its own, Xlib alone: it drags a file list onto a window, waits
// there until the test lets it drop, then drops.
class SoundSetSource : public x11test::XdndPeer
{
  public:
    SoundSetSource() : XdndPeer(600, 0, 50, 50) {}
    ~SoundSetSource()
    {
        letGo = true;
        join(); // the steps write this class's members
    }
    void drag(unsigned long target, int rootX, int rootY, const std::string& uriList)
    {
        mThread = std::thread([=, this] {
            steps(target, rootX, rootY, uriList);
            finished = true;
        });
    }
    std::atomic<bool> answered{false}, accepted{false}, letGo{false}, dropped{false}, finished{false};

  private:
    void steps(unsigned long target, int rootX, int rootY, const std::string& uriList)
    {
        XSetSelectionOwner(mDisplay, atom("XdndSelection"), mWindow, CurrentTime);
        send(target, "XdndEnter", {long(mWindow), 5L << 24, long(atom("text/uri-list")), 0, 0});
        send(target, "XdndPosition",
             {long(mWindow), 0, (long(rootX) << 16) | rootY, CurrentTime, long(atom("XdndActionCopy"))});
        XEvent event;
        if (!serve(uriList, "XdndStatus", &event, 10)) return;
        accepted = (event.xclient.data.l[1] & 1) != 0;
        answered = true;
        serve(uriList, nullptr, nullptr, 10, [this] { return letGo.load(); });
        if (!accepted)
        {
            send(target, "XdndLeave", {long(mWindow), 0, 0, 0, 0});
            return;
        }
        send(target, "XdndDrop", {long(mWindow), 0, CurrentTime, 0, 0});
        if (serve(uriList, "XdndFinished", &event, 10)) dropped = (event.xclient.data.l[1] & 1) != 0;
    }
};

fs::path writeLibrarySoundSet(const fs::path& file, const std::string& title)
{
    HB_FileArchive::ZIP::Writer writer(".ostrel-soundset");
    EXPECT_TRUE(writer.create(file));
    const std::pair<std::string, std::string> items[] = {
        {"Presets/Quenta3/" + title + "/Night Bass.vqp", "/*@Meta\nCategories:\n'Bass:Sub'\n*/\nbass\n"},
        {"Presets/Quenta3/" + title + "/Night Pad.vqp", "/*@Meta\nCategories:\n'Pad:Warm'\n*/\npad\n"},
        {"config.json", libraryConfig(title)}};
    for (const auto& [name, content] : items)
        EXPECT_TRUE(writer.addFile(name, content.data(), content.size(), false)) << name;
    EXPECT_TRUE(writer.close());
    return file;
}

// Sees each alert the editor shows while a second connection, as the user, waits for it to be
// drawn, keeps what the screen shows and presses Return.
class AlertUser : public HB_Dialog::AlertRunner
{
  public:
    explicit AlertUser(x11::WindowId editor) : mEditor(editor) { HB_Dialog::installAlertRunner(this); }
    ~AlertUser() override { HB_Dialog::removeAlertRunner(this); }
    int32_t runAlert(const HB_Dialog::AlertRequest& request) override
    {
        shown.push_back(request);
        // the editor's own runner, under this one, shows it
        HB_Dialog::removeAlertRunner(this);
        const int32_t result = x11test::whileUserActs(
            0, [this](x11test::HostRig& user) { answer(user); },
            [&] { return HB_Dialog::runAlert(nullptr, request.title, request.text, request.labels, request.style); });
        HB_Dialog::installAlertRunner(this);
        return result;
    }
    std::optional<std::string> runOpenFilePanel(const HB_Dialog::FilePanelRequest&) override { return {}; }

    std::vector<HB_Dialog::AlertRequest> shown;
    std::vector<uint32_t> screen; // kLibraryWidth x kLibraryHeight, 0xRRGGBB, while the alert showed

  private:
    void answer(x11test::HostRig& user)
    {
        auto* display = static_cast<Display*>(user.host.native());
        // drawn when two looks a tenth of a second apart agree
        std::vector<uint32_t> previous;
        for (int i = 0; i < 30; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            screen = look(display, user.host.rootWindow());
            if (i > 2 && screen == previous) break;
            previous = screen;
        }
        XSetInputFocus(display, mEditor, RevertToParent, CurrentTime);
        user.key(XK_Return, true);
        user.key(XK_Return, false);
    }
    static std::vector<uint32_t> look(Display* display, unsigned long root)
    {
        std::vector<uint32_t> pixels(size_t(kLibraryWidth) * kLibraryHeight, 0);
        XImage* image = XGetImage(display, root, 0, 0, kLibraryWidth, kLibraryHeight, AllPlanes, ZPixmap);
        if (!image) return pixels;
        for (int y = 0; y < kLibraryHeight; ++y)
            for (int x = 0; x < kLibraryWidth; ++x)
                pixels[size_t(y) * kLibraryWidth + x] = uint32_t(XGetPixel(image, x, y)) & 0xffffffu;
        XDestroyImage(image);
        return pixels;
    }
    x11::WindowId mEditor;
};

// A set whose second file overwrites a preset of the library and fails its checksum when read:
// the CRC of that entry is changed in the local header and the central directory alike.
fs::path writeDamagedLibrarySoundSet(const fs::path& file)
{
    const std::string damagedName = "Presets/Quenta3/Preset 001.vqp";
    HB_FileArchive::ZIP::Writer writer(".ostrel-soundset");
    EXPECT_TRUE(writer.create(file));
    const std::pair<std::string, std::string> items[] = {
        {"Presets/Quenta3/Torn/Torn Lead.vqp", "/*@Meta\nCategories:\n'Lead:Mono Lead'\n*/\nlead\n"},
        {damagedName, "/*@Meta\n*/\nreplacement\n"},
        {"config.json", libraryConfig("Torn")}};
    for (const auto& [name, content] : items)
        EXPECT_TRUE(writer.addFile(name, content.data(), content.size(), false)) << name;
    EXPECT_TRUE(writer.close());
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    int changed = 0;
    for (size_t at = bytes.find(damagedName); at != std::string::npos; at = bytes.find(damagedName, at + 1))
    {
        // the name follows a local header at 30 bytes (CRC at 14), a central one at 46 (CRC at 16)
        const bool local = at >= 30 && bytes.compare(at - 30, 4, "PK\x03\x04") == 0;
        const bool central = at >= 46 && bytes.compare(at - 46, 4, "PK\x01\x02") == 0;
        if (local) bytes[at - 30 + 14] ^= 0x5a;
        if (central) bytes[at - 46 + 16] ^= 0x5a;
        changed += (local || central) ? 1 : 0;
    }
    EXPECT_EQ(changed, 2);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return file;
}

// "User/Pads", holding the presets named, made by the list's own operations; the tree shows it
// below an opened "User" as its second row. A save rebuilds the folder tree, so each folder is found
// again after one.
PresetFileFolder* makeLibraryPadsFolder(LibraryScreen& screen, const std::vector<std::string>& presetNames)
{
    const auto padsFolder = [&screen]
    { return dynamic_cast<PresetFileFolder*>(screen.list->getRootFolder()->findFSPathInPresets(screen.presets / "Pads")); };
    PresetFolder* user = screen.list->getRootFolder()->find("User", true);
    if (!user || !screen.list->createFolder(user, "Pads", false, false)) return nullptr;
    for (const std::string& name : presetNames)
    {
        const std::string text = "/*@Meta\nAuthor:\n'Library'\n\n*/\n#cm=main\n#HB=Quenta3\nvalue 7\n";
        screen.editor.engineState.assign(text.begin(), text.end());
        PresetFileFolder* pads = padsFolder();
        if (!pads || !screen.list->savePatch(name, true, true, pads)) return nullptr;
    }
    user = screen.list->getRootFolder()->find("User", true);
    if (!user) return nullptr;
    user->setOpen(true);
    screen.list->setSelectedFolder(user, true);
    screen.viewMan->requestRedraw();
    screen.pump(10);
    return padsFolder();
}

// The middle of the name of the tree's row, in screen pixels (the editor sits at the screen's origin).
vecT<float> libraryTreeRow(LibraryScreen& screen, int row, int depth)
{
    auto* tree = dynamic_cast<HB_View_PresetManager*>(screen.find("_PresetManagerView"));
    const HB_Rect b = tree ? tree->getBounds() : HB_Rect{};
    const float line = tree ? tree->getLineHeight() : 16.f;
    return {b.x + static_cast<float>(depth) * 16.f + 30.f, b.y + (static_cast<float>(row) + 0.5f) * line};
}

// What the screen shows in a rectangle, red in the low byte.
std::unique_ptr<HB_X11_Context> libraryScreenArea(LibraryScreen& screen, int x, int y, int width, int height)
{
    auto picture = std::make_unique<HB_X11_Context>(width, height);
    auto* display = static_cast<Display*>(screen.host.host.native());
    XImage* image = XGetImage(display, screen.host.host.rootWindow(), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return picture;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            const uint32_t p = static_cast<uint32_t>(XGetPixel(image, column, row));
            picture->getPixels()[size_t(row) * picture->getStride() + column] =
                0xff000000u | (p >> 16 & 0xffu) | (p & 0xff00u) | (p & 0xffu) << 16;
        }
    XDestroyImage(image);
    return picture;
}

} // namespace

TEST(HB_X11_PresetBrowserScreen, TheLibraryOf200PresetsScrollsLoadsAndIsPictured)
{
    LibraryScreen screen;
    X11_REQUIRE(screen.host);
    ASSERT_EQ(screen.saved, kLibrarySize);
    ASSERT_TRUE(screen.start());
    HB_View_PresetSelector* selector = screen.selector();
    ASSERT_NE(selector, nullptr);
    ASSERT_EQ(screen.rowNames().size(), size_t(kLibrarySize));
    EXPECT_EQ(screen.rowNames().front(), "Preset 001");
    EXPECT_EQ(selector->getTotalLines(), kLibrarySize);
    screen.expectScreen("Browser", "tests/data/HB_View/Browser/screen-library.png");

    // an XTest click on the fourth row loads that preset into the engine
    const HB_Rect list = selector->getBounds();
    const float line = selector->getLineHeight();
    screen.click({list.x + 40.f, list.y + 3.5f * line});
    ASSERT_TRUE(screen.pumpFor([&] { return !screen.editor.states.empty(); }));
    EXPECT_NE(screen.editor.states.back().find("value 3\n"), std::string::npos) << screen.editor.states.back();
    EXPECT_EQ(screen.list->getCurrentPresetName(), "Preset 004");

    // the wheel scrolls whole rows and stops at the last page
    screen.host.movePointer(int(list.x + 40.f), int(list.y + 40.f));
    for (int i = 0; i < 3; ++i)
    {
        screen.host.button(5, true);
        screen.host.button(5, false);
    }
    ASSERT_TRUE(screen.pumpFor([&] { return selector->getFirstVisible() > 0; }, 2000));
    const int32_t scrolled = selector->getFirstVisible();
    for (int i = 0; i < kLibrarySize; ++i)
    {
        screen.host.button(5, true);
        screen.host.button(5, false);
    }
    screen.pumpFor([&] { return selector->getFirstVisible() == kLibrarySize - selector->getVisibleRows(); }, 4000);
    EXPECT_EQ(selector->getFirstVisible(), kLibrarySize - selector->getVisibleRows());
    for (int i = 0; i < kLibrarySize; ++i)
    {
        screen.host.button(4, true);
        screen.host.button(4, false);
    }
    screen.pumpFor([&] { return selector->getFirstVisible() == 0; }, 4000);
    EXPECT_EQ(selector->getFirstVisible(), 0);
    for (int i = 0; i < 3; ++i)
    {
        screen.host.button(5, true);
        screen.host.button(5, false);
    }
    screen.pumpFor([&] { return selector->getFirstVisible() == scrolled; }, 2000);
    EXPECT_EQ(selector->getFirstVisible(), scrolled);
    screen.expectScreen("_PresetSelectorView", "tests/data/HB_View/Browser/screen-library-scrolled.png");
    screen.expectScreen("Tagger", "tests/data/HB_View/Browser/screen-library-tagger.png");
}

TEST(HB_X11_PresetBrowserScreen, ATagChosenInTheFilterMatchesItsPresetsOfTheLibrary)
{
    LibraryScreen screen;
    X11_REQUIRE(screen.host);
    ASSERT_TRUE(screen.start());
    HB_View_TagFilter* filter = screen.filter();
    ASSERT_NE(filter, nullptr);
    screen.viewMan->getRootControl()->broadcastMessage(0, HB_View_PresetBrowser::kMsgSearchMode, 0, nullptr);
    screen.viewMan->requestRedraw();
    screen.pump(10);
    ASSERT_TRUE(filter->isVisible());
    ASSERT_NE(filter->getGroupFlow("Features"), nullptr);

    HB_StateButton::Control* chord = nullptr;
    for (HB_Tree* node = filter->getGroupFlow("Features")->getFirstChild(); node; node = node->getNextSibling())
        if (auto* button = dynamic_cast<HB_StateButton::Control*>(node); button && button->text == "Chord")
            chord = button;
    ASSERT_NE(chord, nullptr);
    const HB_Rect b = chord->getBounds();
    screen.click({b.x + b.w / 2.f, b.y + b.h / 2.f});
    const int64_t chordID = screen.list->getTagsDescription()->findTagIDs("Chord", std::strcmp).front();
    ASSERT_TRUE(screen.pumpFor([&] { return filter->getSelectedTags() == std::vector<int64_t>{chordID}; }, 2000));
    EXPECT_EQ(chord->getState(), 1);
    // the browser searches the library for the tag the filter hands on: the list shows its presets
    int tagged = 0;
    for (int i = 0; i < kLibrarySize; ++i)
        tagged += std::strcmp(kLibraryFeatures[(i / 4) % 4], "Chord") == 0 ? 1 : 0;
    ASSERT_TRUE(screen.pumpFor([&] { return screen.rowNames().size() == size_t(tagged); }, 4000))
        << screen.rowNames().size();
    EXPECT_EQ(tagged, 52);
    EXPECT_NE(dynamic_cast<PresetSearchItemFolder*>(screen.list->getSelectedFolder()), nullptr);
    HB_Presets::Database* database = screen.list->getDatabase(ModulePresetList::kReadAccess);
    ASSERT_NE(database, nullptr);
    for (PresetListItem* row : screen.list->getItems(0))
        EXPECT_TRUE(database->hasTag(row->getPresetID(), chordID)) << row->getName();
    EXPECT_EQ(screen.rowNames()[1], "Preset 006");
    screen.expectScreen("Browser", "tests/data/HB_View/Browser/screen-library-search.png");
    screen.expectScreen("_TagFilterView", "tests/data/HB_View/Browser/screen-library-filter.png");
}

TEST(HB_X11_PresetBrowserScreen, ASoundSetDroppedByAnotherClientInstallsAndShowsItsFolder)
{
    LibraryScreen screen;
    SoundSetSource source;
    X11_REQUIRE(screen.host);
    if (!source.ready()) GTEST_SKIP() << "no X display: run under xvfb-run";
    ASSERT_TRUE(screen.start());
    const fs::path set = writeLibrarySoundSet(fs::path(screen.temp.path()) / "Night.ostrel-soundset", "Night");

    source.drag(screen.window.window()->id(), 300, 100, "file://" + set.string() + "\r\n");
    ASSERT_TRUE(screen.pumpFor([&] { return source.answered.load(); }));
    EXPECT_TRUE(source.accepted);
    EXPECT_EQ(screen.info()->getHintText(), "Install Soundset");
    source.letGo = true;
    ASSERT_TRUE(screen.pumpFor([&] { return source.finished.load(); }));
    EXPECT_TRUE(source.dropped);

    // the install runs on its worker, its progress on the info display; then the set's folder is selected
    ASSERT_TRUE(screen.pumpFor(
        [&] { return !screen.viewMan->isPresetSystemBusy() && screen.list->getSelectedFolder()->getName() == "Night"; }));
    EXPECT_TRUE(screen.info()->hasProgress());
    EXPECT_FALSE(screen.info()->getProgressLine().empty());
    EXPECT_TRUE(fs::exists(screen.presets / "Night/Night Bass.vqp"));
    EXPECT_EQ(screen.rowNames(), (std::vector<std::string>{"Night Bass", "Night Pad"}));
    EXPECT_TRUE(screen.alerts.shown.empty());
    screen.expectScreen("Browser", "tests/data/HB_View/Browser/screen-soundset-installed.png");
    screen.expectScreen("Info", "tests/data/HB_View/Browser/screen-soundset-progress.png");
}

TEST(HB_X11_PresetBrowserScreen, ADamagedSoundSetIsRefusedAndLosesNothing)
{
    LibraryScreen screen;
    SoundSetSource source;
    X11_REQUIRE(screen.host);
    if (!source.ready()) GTEST_SKIP() << "no X display: run under xvfb-run";
    ASSERT_TRUE(screen.start());
    const fs::path damaged = fs::path(screen.temp.path()) / "Broken.ostrel-soundset";
    std::ofstream(damaged, std::ios::binary) << "PK\x03\x04 not an archive";
    LogCapture log;

    source.drag(screen.window.window()->id(), 300, 100, "file://" + damaged.string() + "\r\n");
    ASSERT_TRUE(screen.pumpFor([&] { return source.answered.load(); }));
    EXPECT_FALSE(source.accepted);
    EXPECT_NE(screen.info()->getHintText(), "Install Soundset");
    source.letGo = true;
    ASSERT_TRUE(screen.pumpFor([&] { return source.finished.load(); }));
    screen.pump(10);
    EXPECT_TRUE(log.contains("ERROR: could not load archive '" + damaged.string() + "'")) << log.text();
    EXPECT_FALSE(screen.viewMan->isPresetSystemBusy());
    EXPECT_EQ(screen.rowNames().size(), size_t(kLibrarySize));
    EXPECT_EQ(screen.list->getSelectedFolder()->getName(), "User");
    EXPECT_TRUE(fs::exists(damaged));
    EXPECT_TRUE(screen.alerts.shown.empty());
}

TEST(HB_X11_PresetBrowserScreen, ASoundSetFailingWhileInstallingPutsNothingInPlace)
{
    LibraryScreen screen;
    SoundSetSource source;
    X11_REQUIRE(screen.host);
    if (!source.ready()) GTEST_SKIP() << "no X display: run under xvfb-run";
    ASSERT_TRUE(screen.start());
    const fs::path library = screen.presets / "Preset 001.vqp";
    std::string before;
    {
        std::ifstream in(library, std::ios::binary);
        before.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_NE(before.find("value 0"), std::string::npos);
    const fs::path set = writeDamagedLibrarySoundSet(fs::path(screen.temp.path()) / "Torn.ostrel-soundset");
    AlertUser user(screen.window.window()->id());

    source.drag(screen.window.window()->id(), 300, 100, "file://" + set.string() + "\r\n");
    ASSERT_TRUE(screen.pumpFor([&] { return source.answered.load(); }));
    ASSERT_TRUE(source.accepted) << "the set loads: its damage shows while installing";
    source.letGo = true;
    ASSERT_TRUE(screen.pumpFor([&] { return source.finished.load(); }));
    ASSERT_TRUE(screen.pumpFor([&] { return !user.shown.empty() && !screen.viewMan->isPresetSystemBusy(); }));

    // the editor showed the error until the user answered it, and claimed no backup: nothing was replaced
    ASSERT_EQ(user.shown.size(), 1u);
    EXPECT_EQ(user.shown[0].title, "Error During Installation!");
    EXPECT_EQ(user.shown[0].text, "1 errors during install, first error: Could not read file "
                                  "'Presets/Quenta3/Preset 001.vqp' from archive: CRC error.");
    {
        // the alert's box alone: the info display below keeps moving with the worker, and the list
        // behind the box's translucent edge scrolls as the scan ends
        constexpr int kTop = 159, kLeft = 50, kRows = 121, kColumns = 401;
        HB_X11_Context picture(kColumns, kRows);
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kColumns; ++x)
            {
                // 0xRRGGBB on the 24-bit screen into red in the low byte
                const uint32_t p = user.screen[size_t(y + kTop) * kLibraryWidth + x + kLeft];
                picture.getPixels()[size_t(y) * picture.getStride() + x] =
                    0xff000000u | (p >> 16 & 0xffu) | (p & 0xff00u) | (p & 0xffu) << 16;
            }
        expectImage(picture, "tests/data/HB_View/Browser/screen-soundset-error.png", 2);
    }
    // nothing of the set is in place, and the library's preset is as it was
    std::string after;
    {
        std::ifstream in(library, std::ios::binary);
        after.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_EQ(after, before);
    EXPECT_FALSE(fs::exists(screen.presets / "Torn"));
    screen.pump(10);
    EXPECT_EQ(screen.rowNames().size(), size_t(kLibrarySize));
    EXPECT_EQ(screen.database->getState(), HB_Presets::kStateReady);
}

TEST(HB_X11_PresetBrowserScreen, AFolderDraggedOutOfTheTreeArrivesAtAnotherClientAsACopy)
{
    LibraryScreen screen;
    x11test::XdndDropWindow other(600, 60, 120, 120);
    X11_REQUIRE(screen.host);
    if (!other.ready()) GTEST_SKIP() << "no X display: run under xvfb-run";
    ASSERT_TRUE(screen.start());
    PresetFileFolder* pads = makeLibraryPadsFolder(screen, {"Pad A", "Pad B"});
    ASSERT_NE(pads, nullptr);
    other.takeDrops("XdndActionCopy", 30);

    // an XTest press on the "Pads" row, then the pointer out of the editor over the other client
    const vecT<float> row = libraryTreeRow(screen, 1, 2);
    screen.host.movePointer(int(row.x), int(row.y));
    screen.pump(2);
    screen.host.button(1, true);
    screen.pump(2);
    auto* pressedTree = dynamic_cast<HB_View_PresetManager*>(screen.find("_PresetManagerView"));
    ASSERT_NE(pressedTree, nullptr);
    ASSERT_EQ(pressedTree->getPressedFolder(), pads);
    // held a moment, as a drag starts only after a quarter of a second
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int x = int(row.x) + 10; x < 660; x += 40)
    {
        screen.host.movePointer(x, int(row.y) + (x - int(row.x)) / 8);
        screen.pump(2);
    }
    HB_X11_DragDrop* dragDrop = screen.viewMan->getDragDrop();
    ASSERT_NE(dragDrop, nullptr);
    int wiggle = 0;
    ASSERT_TRUE(screen.pumpFor(
        [&] {
            screen.host.movePointer(660 + (++wiggle & 1), 120); // the other client hears of each move
            return dragDrop->source().isAccepted();
        },
        5000))
        << "the other client takes it";
    screen.host.movePointer(660, 120);

    // the row's picture follows beside the pointer: the folder's name on the band as wide as the tree's text
    screen.pump(4);
    screen.host.host.sync();
    const int pictureWidth = int(pressedTree->getBounds().w) - 16;
    const int pictureHeight = int(pressedTree->getLineHeight());
    const auto picture = libraryScreenArea(screen, 660 + 8, 120 + 8, pictureWidth, pictureHeight);
    expectImage(*picture, "tests/data/HB_View/Browser/screen-folder-drag-picture.png", 2);

    screen.host.button(1, false);
    ASSERT_TRUE(screen.pumpFor([&] { return other.dropped.load(); }, 5000));
    other.join();
    screen.pump(4);
    const std::vector<std::string> paths = x11test::XdndDropWindow::paths(other.droppedList);
    ASSERT_EQ(paths.size(), 1u) << other.droppedList;
    EXPECT_TRUE(fs::equivalent(paths[0], screen.presets / "Pads")) << paths[0];
    EXPECT_EQ(other.filesExistedAtDrop, std::vector<bool>{true});
    ASSERT_FALSE(other.messages.empty());
    EXPECT_EQ(other.messages.front(), "XdndEnter");
    EXPECT_EQ(other.messages.back(), "XdndDrop");
    // a copy: the folder and its presets stay in the library, and the tree keeps its row
    EXPECT_TRUE(fs::exists(screen.presets / "Pads/Pad A.vqp"));
    EXPECT_TRUE(fs::exists(screen.presets / "Pads/Pad B.vqp"));
    EXPECT_NE(screen.list->getRootFolder()->findFSPathInPresets(screen.presets / "Pads"), nullptr);
    EXPECT_EQ(dragDrop->core().getSourceState(), HB_DragDrop::kSourceNone);
    EXPECT_TRUE(screen.alerts.shown.empty());
}

TEST(HB_X11_PresetBrowserScreen, APresetDroppedByAnotherClientOnAFolderRowIsListedThere)
{
    LibraryScreen screen;
    SoundSetSource source;
    X11_REQUIRE(screen.host);
    if (!source.ready()) GTEST_SKIP() << "no X display: run under xvfb-run";
    ASSERT_TRUE(screen.start());
    PresetFileFolder* pads = makeLibraryPadsFolder(screen, {});
    ASSERT_NE(pads, nullptr);
    // a preset of the library, written elsewhere under another name
    const fs::path dropped = fs::path(screen.temp.path()) / "Outside/Glass Bells.vqp";
    fs::create_directories(dropped.parent_path());
    fs::copy_file(screen.presets / "Preset 002.vqp", dropped);

    const vecT<float> row = libraryTreeRow(screen, 1, 2);
    source.drag(screen.window.window()->id(), int(row.x), int(row.y), "file://" + dropped.string() + "\r\n");
    ASSERT_TRUE(screen.pumpFor([&] { return source.answered.load(); }));
    EXPECT_TRUE(source.accepted);
    auto* tree = dynamic_cast<HB_View_PresetManager*>(screen.find("_PresetManagerView"));
    EXPECT_EQ(tree->getDropTargetFolder(), pads) << "the row under the pointer takes it";
    source.letGo = true;
    ASSERT_TRUE(screen.pumpFor([&] { return source.finished.load(); }));
    EXPECT_TRUE(source.dropped);

    // the copy lands in the folder, the original stays, and the folder lists it
    ASSERT_TRUE(screen.pumpFor([&] { return fs::exists(screen.presets / "Pads/Glass Bells.vqp"); }));
    EXPECT_TRUE(fs::exists(dropped));
    screen.list->setSelectedFolder(screen.list->getRootFolder()->findFSPathInPresets(screen.presets / "Pads"), true);
    ASSERT_TRUE(screen.pumpFor([&] { return screen.rowNames() == std::vector<std::string>{"Glass Bells"}; }))
        << screen.rowNames().size();
    EXPECT_TRUE(screen.alerts.shown.empty());
    screen.expectScreen("Browser", "tests/data/HB_View/Browser/screen-preset-dropped-on-folder.png");
}
