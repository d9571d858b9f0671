// The folder tree and the inspector's tags on the screen, over a real patch list and database: an
// XTest right press on the tree opens its menu (its picture while open), and "Remove Tag" chosen
// on a tag button's menu changes the category text that the view interface reads back.
#include "../HB_Files/PresetList/PresetList_TestRig.h"

#include "Controls/Basic/HB_StateButton.h"
#include "Controls/Basic/HB_View_Header.h"
#include "Controls/Browser/HB_View_PresetInspector.h"
#include "Controls/Browser/HB_View_PresetManager.h"
#include "Core/Layout/HB_LayoutLineFlow.h"
#include "Drawing/HB_X11_Context.h"
#include "Support/ReferenceImage.h"
#include "Support/RigBridge.h"
#include "ViewMan/X11/HB_X11_PopupMenu.h"
#include "X11SkinEditor.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <thread>

using namespace PresetListTest;

namespace
{

// Two fixture tests drive real pointer and key events against a skin built in memory, with
// ManagerScreenBridge standing between the views and the preset data. openLibrary() writes presets
// and builds database, list and screen in that order; start() then opens the window, the view
// under test gets its initialising message, and settle() brings layout and picture up to date.
// Menus are handled by rightPressWhileUserActs(), which lets a second X client act while this one
// keeps pumping events. The results are read from a grab of the root window in one test and from
// the bridge's text map in the other.
constexpr int kManagerScreenWidth = 420, kManagerScreenHeight = 380;
constexpr const char* kManagerScreenMetaNames[] = {"MetaCat", "MetaF", "MetaCha"};
constexpr uint32_t kManagerScreenTextType = 0x604; // a complex text parameter, as the inspector's ports take

constexpr const char* kManagerScreenColours =
    "COLOUR name='Background' rgba='1c2024ff'\n"
    "COLOUR name='Border' rgba='40484fff'\n"
    "COLOUR name='Text' rgba='c8ccd0ff'\n"
    "COLOUR name='PresetManagerBackground' rgba='202428ff'\n"
    "COLOUR name='HiliteBack' rgba='3060a0ff'\n"
    "COLOUR name='HiliteText' rgba='ffffffff'\n"
    "COLOUR name='Header Background' rgba='2c3238ff'\n"
    "COLOUR name='Header Text' rgba='c8ccd0ff'\n"
    "COLOUR name='Tag Background' rgba='303840ff'\n"
    "COLOUR name='Tag Text' rgba='e0e4e8ff'\n";

// The engine's metadata texts in "VAzad", read and written through the view interface.
class ManagerScreenBridge : public RigBridge
{
  public:
    ManagerScreenBridge()
    {
        // The index that add() returns becomes the key in texts, and having a key there is what
        // makes a parameter a text one for the two overrides below. All three start empty.
        for (const char* meta : kManagerScreenMetaNames)
            texts[add(HB_parameter(meta, meta, kManagerScreenTextType, kUnitGeneric, 0.f, 512.f, 0.f), 0, 0.f)] =
                "";
        // The skin's PARAMETER lines name this module, so the two spellings have to stay the same.
        std::strncpy(mModules[0].longName, "VAzad", sizeof mModules[0].longName - 1);
        publish();
    }
    // The pointer goes into the string held by the map, so it is good only until that text is next
    // assigned; copy it to keep it longer.
    const void* getParameterValue(int32_t index) override
    {
        const auto text = texts.find(index);
        return text != texts.end() ? static_cast<const void*>(text->second.c_str())
                                   : RigBridge::getParameterValue(index);
    }
    // A text index with a null value is passed on to the base class too, since a std::string can't
    // be assigned from null.
    void view_setParameter(int32_t index, const void* value) override
    {
        if (const auto text = texts.find(index); text != texts.end() && value)
        {
            text->second = static_cast<const char*>(value);
            return;
        }
        RigBridge::view_setParameter(index, value);
    }
    // Gives null until openLibrary() has set the list, and for any name other than the list's own.
    ModulePresetList* getModulePresetList(const std::string& name) override
    {
        return list && name == list->getName() ? list : nullptr;
    }
    std::map<int32_t, std::string> texts;
    ModulePresetList* list = nullptr; // borrowed from the fixture
};

// The screen from the root window's top left, 0xRRGGBB turned into the context's pixel order;
// empty when the server gives no image.
std::vector<uint32_t> grabManagerScreen(Display* display, unsigned long root)
{
    XImage* image =
        XGetImage(display, root, 0, 0, kManagerScreenWidth, kManagerScreenHeight, AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<uint32_t> pixels(size_t(kManagerScreenWidth) * kManagerScreenHeight);
    for (int y = 0; y < kManagerScreenHeight; ++y)
        for (int x = 0; x < kManagerScreenWidth; ++x)
        {
            // The mask drops whatever lies above 24 bits, then red and blue change places under a
            // full alpha: 0x3060a0 gives 0x30, 0x6000 and 0xa00000, together 0xffa06030.
            const uint32_t p = uint32_t(XGetPixel(image, x, y)) & 0xffffffu;
            pixels[size_t(y) * kManagerScreenWidth + x] =
                0xff000000u | (p >> 16 & 0xffu) | (p & 0xff00u) | (p & 0xffu) << 16;
        }
    XDestroyImage(image);
    return pixels;
}

class PresetManagerScreen : public PresetListDB
{
  protected:
    // The preset files are written before the database is opened and the list made over them.
    // Selecting /Local/Pads puts Alpha's folder in view, and the bridge gets its list before the
    // screen is built, so no view can ask for it too early.
    void openLibrary(const std::string& skin)
    {
        write("Local/Pads/Alpha.vqp",
              presetText("Categories:\n'Pad:Warm, Bass:Sub'\nFeatures:\n'Mono'"));
        write("User/Keys.vqp");
        editor.withEngineFolders();
        database = openDatabase("Favourites:\n5\nCategories:\n'Bass:Sub, Pad:Warm'\nFeatures:\n'Mono, Arp'\n");
        list = makePatchList(database);
        list->setSelectedFolder(list->getRootFolder()->findDBPathInPresets("/Local/Pads", false), false);
        bridge.list = list.get();
        screen = std::make_unique<X11SkinEditor>(&bridge, kManagerScreenWidth, kManagerScreenHeight,
                                                 std::string(kManagerScreenColours) + skin);
    }
    bool start()
    {
        // The host is tested first, so open() isn't tried without a usable one.
        if (!screen->host.ready() || !screen->open()) return false;
        bindColours(screen->viewMan->getRootControl());
        screen->pump(5);
        return true;
    }
    // Visits the node, its following siblings and all their descendants; a null node ends each
    // branch. A slot whose name the skin doesn't define keeps the colour it had.
    void bindColours(HB_Tree* node)
    {
        for (; node; node = node->getNextSibling())
        {
            if (auto* control = dynamic_cast<HB_ViewControl*>(node))
                for (int slot = 0; slot < control->getNumColourSlots(); ++slot)
                    if (HB_Colour* colour = screen->viewMan->getColour(control->getColourSlotName(slot)))
                        control->setColour(colour, slot);
            bindColours(node->getFirstChild());
        }
    }
    void settle()
    {
        // Layout goes first so that the redraw shows controls at their new places.
        screen->viewMan->notifyLayoutClients();
        screen->viewMan->requestRedraw();
        screen->pump(5);
    }
    // A right press at the point while another client, once the menu had time to open, acts on it.
    void rightPressWhileUserActs(vecT<float> point, const std::function<void(x11test::HostRig&)>& act)
    {
        screen->host.movePointer(int(point.x), int(point.y));
        screen->pump(2);
        // Atomic because the acting client may set it from another thread while the pumping loop
        // reads it.
        std::atomic<bool> acted{false};
        x11test::whileUserActs(
            400,
            [&](x11test::HostRig& user)
            {
                act(user);
                acted = true;
            },
            [&]
            {
                // Press and release are both sent before pumping starts, so the menu has to stay
                // open with the button up. Pumping goes on until act has finished, for 5000 ms at
                // most.
                screen->host.button(3, true);
                screen->host.button(3, false);
                x11test::pumpUntil([&] { screen->pump(); }, [&] { return acted.load(); }, 5000);
            });
        screen->pump(5);
    }

    // Members are destroyed in reverse order: the screen, which holds a pointer to the bridge,
    // goes first, then the list, the database and last the bridge. Keep this order when adding
    // members.
    ManagerScreenBridge bridge;
    std::shared_ptr<HB_Presets::Database> database;
    std::unique_ptr<ModulePresetList> list;
    std::unique_ptr<X11SkinEditor> screen;
};

} // namespace

TEST_F(PresetManagerScreen, ARightPressOnTheTreeOpensItsMenu)
{
    openLibrary("CONTROL type='PresetManager' name='Tree' parent='root' bounds='0 0 180 380'\n");
    X11_REQUIRE(screen->host);
    ASSERT_TRUE(start());
    auto* tree = dynamic_cast<HB_View_PresetManager*>(screen->find("Tree"));
    ASSERT_NE(tree, nullptr);
    // The bridge hands out its list only under the list's own name, so this name must match it,
    // and it is set before the initialising message.
    tree->setModuleName("Presets");
    tree->receiveMessage(nullptr, HB_View_PresetManager::kMsgViewInitialized, 0, nullptr);
    settle();

    // below the rows: the tree's own menu, shot while open, then closed with Escape
    std::vector<uint32_t> shot;
    rightPressWhileUserActs({60.f, 100.f}, [&](x11test::HostRig& user) {
        // The grab uses the acting client's own connection, not the one the screen is pumping. It
        // must come before Escape, which takes the menu away.
        auto* display = static_cast<Display*>(user.host.native());
        shot = grabManagerScreen(display, user.host.rootWindow());
        user.key(XK_Escape, true);
        user.key(XK_Escape, false);
    });
    // A failed grab gives an empty vector, which the row copy below would read past.
    ASSERT_EQ(shot.size(), size_t(kManagerScreenWidth) * kManagerScreenHeight);
    HB_X11_Context picture(kManagerScreenWidth, kManagerScreenHeight);
    // Copied row by row because the context's stride may be wider than the picture.
    for (int y = 0; y < kManagerScreenHeight; ++y)
        std::copy_n(&shot[size_t(y) * kManagerScreenWidth], kManagerScreenWidth,
                    &picture.getPixels()[size_t(y) * picture.getStride()]);
    expectImage(picture, "tests/data/HB_View/Browser/screen-manager-menu.png", 2);
    // the menu closed without a choice: the tree is as it was
    EXPECT_EQ(list->getSelectedFolder(), list->getRootFolder()->findDBPathInPresets("/Local/Pads", false));
}

TEST_F(PresetManagerScreen, RemoveTagOnATagButtonChangesTheCategoryText)
{
    openLibrary("CONTROL type='PresetInspector' name='Info' parent='root' bounds='0 0 220 300'\n"
                "PROPERTY control='Info' name='tag text marginH' id='0' value='3'\n"
                "PARAMETER control='Info' port='Category' module='VAzad' parameter='MetaCat'\n"
                "PARAMETER control='Info' port='Features' module='VAzad' parameter='MetaF'\n"
                "PARAMETER control='Info' port='Character' module='VAzad' parameter='MetaCha'\n");
    X11_REQUIRE(screen->host);
    ASSERT_TRUE(start());
    auto* inspector = dynamic_cast<HB_View_PresetInspector*>(screen->find("Info"));
    ASSERT_NE(inspector, nullptr);
    inspector->receiveMessage(nullptr, HB_View_PresetInspector::kMsgViewInitialized, 0, nullptr);
    settle();
    const int32_t metaCat = bridge.indexOf("MetaCat");
    // These texts match those in Alpha's preset file. Writing to the map tells no view, so the
    // inspector learns of them through the kMsgCurrentPreset message below.
    bridge.texts[metaCat] = "Pad:Warm, Bass:Sub";
    bridge.texts[bridge.indexOf("MetaF")] = "Mono";
    // Guards the front() call on the next line, which is undefined on an empty list.
    ASSERT_FALSE(list->getItems(0).empty());
    list->setCurrentPreset("Alpha", ".vqp", list->getItems(0).front()->getPresetID(), true);
    inspector->receiveMessage(nullptr, HB_View_PresetInspector::kMsgCurrentPreset, 0, nullptr);
    settle();

    // A missing section, or a first child that isn't a line flow, leaves the loop without a start
    // and warm null, so the assertion after it covers those cases as well as a missing tag.
    HB_StateButton::Control* warm = nullptr;
    HB_View_Header* categories = inspector->getCategoriesSection();
    auto* flow = categories ? dynamic_cast<HB_Layout::LineFlow*>(categories->getFirstChild()) : nullptr;
    for (HB_Tree* child = flow ? flow->getFirstChild() : nullptr; child; child = child->getNextSibling())
        if (auto* button = dynamic_cast<HB_StateButton::Control*>(child); button && button->text == "Pad:Warm")
            warm = button;
    ASSERT_NE(warm, nullptr);

    // the menu's first row is "Remove Tag 'Pad:Warm'"
    const HB_Rect b = warm->getBounds();
    const vecT<float> press{b.x + b.w / 2.f, b.y + b.h / 2.f};
    rightPressWhileUserActs(press, [&](x11test::HostRig& user) {
        // Counts on the menu opening with its top left corner at the press: 40 pixels right and
        // half a row down is then inside the first row.
        user.movePointer(int(press.x) + 40, int(press.y) + HB_X11_PopupMenu::kRowHeight / 2);
        user.button(1, true);
        user.button(1, false);
    });
    HB_View_Interface& view = bridge;
    // Removing the first tag must take its separator too: "Pad:Warm, Bass:Sub" becomes exactly
    // "Bass:Sub", with no leading comma or space. The text is polled for up to 3000 ms, and the
    // one found at the end is printed on failure.
    ASSERT_TRUE(x11test::pumpUntil([&] { screen->pump(); },
                                   [&] {
                                       return std::string(static_cast<const char*>(
                                                  view.getParameterValue(metaCat))) == "Bass:Sub";
                                   },
                                   3000))
        << static_cast<const char*>(view.getParameterValue(metaCat));
}
