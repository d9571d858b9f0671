/*
 * Shows panels, alerts and file lists inside an embedded editor and checks what a user's clicks
 * and keys bring back. DialogEditor ties a host window, an editor window and a view manager
 * together, and has to be opened before a dialog is shown. Dialogs that return at once are driven
 * by pumping the editor from the test's own thread. Those that block run under whileUserActs,
 * where a second connection clicks or types. Click positions come from buttonCentre, which shows
 * the same description once beforehand and closes it again.
 */
#include "Exchange/HB_Dialog.h"
#include "Exchange/HB_DialogPanel.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/X11/HB_X11_EditorWindow.h"
#include "ViewMan/X11/HB_X11_ModalLoop.h"
#include "ViewMan/X11/HB_X11_ViewMan.h"
#include "X11TestRig.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

using x11test::HostRig;

namespace
{

constexpr int kEditorWidth = 480, kEditorHeight = 320;

class DialogEditorRoot : public viewcoretest::TestControl
{
  public:
    using TestControl::TestControl;
    void draw(HB_Context* context, const HB_Rect&) override
    {
        context->setRGBA32(0x304050ffu);
        context->fillRect(getBounds());
    }
};

// An editor embedded in the host's window, without a host loop: the test pumps it.
struct DialogEditor
{
    // The view manager and the window refer to each other: the window's address goes in at
    // construction, and the window learns of the view manager right after.
    DialogEditor()
    {
        viewMan = new HB_X11_ViewMan(nullptr, 0, nullptr, &window);
        window.setViewMan(viewMan, false);
        auto* root = new DialogEditorRoot(viewMan, {0.f, 0.f, float(kEditorWidth), float(kEditorHeight)});
        root->setEditFlags(0);
        viewMan->addTopControl(root, false);
    }
    // The window lets go of the view manager before that is deleted, so nothing arriving late can
    // reach it. The members go after this body in reverse order: the editor's window first, then
    // the host it sits in.
    ~DialogEditor()
    {
        window.setViewMan(nullptr, false);
        viewMan->beforeDelete();
        delete viewMan;
    }
    // setUpGUI gets the address of the zeroed bounds and embed takes them afterwards, so the two
    // calls can't be swapped.
    bool open()
    {
        HB_Rect bounds{};
        viewMan->setUpGUI(nullptr, &bounds, nullptr);
        return window.embed(host.parentId(), bounds);
    }
    void pump()
    {
        // Input is handled before the tick, so the tick already works on what the events changed.
        window.pumpEvents();
        viewMan->timerTick();
    }
    // Where a button of a description would be: shown once to measure, then closed.
    vecT<float> buttonCentre(const nlohmann::json& description, const std::string& label)
    {
        HB_Dialog::showDialog(*viewMan, description, "probe", {}, {});
        const HB_Dialog::Impl::PanelDelegate* panel = viewMan->getDialogPanel();
        // Stays at (-1, -1) when no panel came up or no item carries the label, which a caller can
        // tell from a real position.
        vecT<float> at{-1.f, -1.f};
        if (!panel) return at;
        // Item rectangles are relative to the panel, so its frame is added. With a panel at x 90
        // and an item at x 200, 60 wide, the centre is 90 + 200 + 30 = 320. If a label occurs
        // twice, the later item wins.
        for (const auto& item : panel->items())
            if (item.text == label)
                at = {panel->panelFrame().x + item.rect.x + item.rect.w / 2, panel->panelFrame().y + item.rect.y + item.rect.h / 2};
        // The probe must be gone before the real dialog is shown. The panel pointer is not used
        // past this point; the result was copied out before.
        viewMan->closeDialogDelegate();
        return at;
    }

    // Declared ahead of the window so that it outlives it.
    HostRig host{kEditorWidth, kEditorHeight};
    HB_X11_EditorWindow window;
    HB_X11_ViewMan* viewMan = nullptr;
};

// Runs call (which blocks in the nested loop) while a second connection acts as the user.
template <typename Call> auto whileUserActs(const std::function<void(HostRig&)>& act, Call call)
{
    return x11test::whileUserActs(300, act, call);
}

void click(HostRig& user, vecT<float> at)
{
    // Fractions are cut off to whole pixels, which is harmless at the centre of a button.
    user.movePointer(static_cast<int>(at.x), static_cast<int>(at.y));
    user.button(1, true);
    user.button(1, false);
}

} // namespace

TEST(HB_X11_Dialog, APanelDrawsOverTheEditorAndTakesItsClicks)
{
    DialogEditor editor;
    X11_REQUIRE(editor.host);
    ASSERT_TRUE(editor.open());
    const nlohmann::json description = nlohmann::json::parse(R"({"Type":"Dialog","Width":300,"Controls":{"Type":"VStack","Controls":[
        {"Type":"Label","Text":"Name of the new folder"},
        {"Type":"TextInput","Tag":"Name","Text":"Pads","TabIndex":0},
        {"Type":"CheckBox","Tag":"Open","Text":"Open it","Value":"true","TabIndex":1},
        {"Type":"HStack","HAlign":"Trailing","Controls":[{"Type":"Button","Text":"Cancel"},{"Type":"Button","Text":"Create","Default":true}]}]}})");
    // Measured before the real dialog opens, because the probe takes the editor's dialog slot and
    // closes it again.
    const vecT<float> create = editor.buttonCentre(description, "Create");
    ASSERT_GT(create.x, 0.f);
    std::string action;
    HB_Dialog::Values values;
    // Returns while the panel is still open; the action and the values arrive later, through the
    // callback, during a pump.
    ASSERT_TRUE(HB_Dialog::showDialog(*editor.viewMan, description, "folder",
                                      [&](const std::string& a, const HB_Dialog::Values& v) {
                                          action = a;
                                          values = v;
                                      },
                                      {}));
    // Ten turns with pauses give the panel about 100 ms to appear before the picture is taken.
    for (int i = 0; i < 10; ++i)
    {
        editor.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    editor.host.saveScreen("dialog-panel.png", 0, 0, kEditorWidth, kEditorHeight);
    // Nothing blocks here, so the host's own connection can click; the events wait until pumpUntil
    // handles them.
    click(editor.host, create);
    x11test::pumpUntil([&] { editor.pump(); }, [&] { return !action.empty(); });
    EXPECT_EQ(action, "Create");
    // Each key is the control's tag followed by the property's name: "Name" gives "NameText",
    // "Open" gives "OpenValue". Labels and buttons add no entry.
    EXPECT_EQ(values, (HB_Dialog::Values{{"NameText", "Pads"}, {"OpenValue", "true"}}));
    EXPECT_EQ(editor.viewMan->getDialogDelegate(), nullptr);
}

TEST(HB_X11_Dialog, AlertsBlockInANestedLoopUntilTheUserAnswers)
{
    DialogEditor editor;
    X11_REQUIRE(editor.host);
    ASSERT_TRUE(editor.open());
    // showMessage builds its panel itself, so the same title, text, buttons and last argument are
    // described here to learn where Cancel will be.
    const vecT<float> cancel =
        editor.buttonCentre(HB_X11_ModalLoop::describeAlert({"Delete the preset?", "It goes to the trash.", {"OK", "Cancel"}, 4}),
                            "Cancel");
    const std::optional<int32_t> clicked = whileUserActs(
        [&](HostRig& user) {
            user.saveScreen("alert.png", 0, 0, kEditorWidth, kEditorHeight);
            click(user, cancel);
        },
        [&] { return HB_Dialog::showMessage(*editor.viewMan, {"Delete the preset?", 0}, {"It goes to the trash.", 0}, 3, 4); });
    // The answer is one bit of the buttons argument: 2 out of 3 here, 8 out of 12 for the question
    // below.
    EXPECT_EQ(clicked, 2);

    // Read before the blocking call, so the user's side needs only the id and not the editor's
    // window object.
    const x11::WindowId child = editor.window.window()->id();
    const std::optional<int32_t> escaped = whileUserActs(
        [&](HostRig& user) {
            // Keys go to the window that has the focus, so the focus is set before Escape is sent.
            XSetInputFocus(static_cast<Display*>(user.host.native()), child, RevertToParent, CurrentTime);
            user.key(XK_Escape, true);
            user.key(XK_Escape, false);
        },
        [&] { return HB_Dialog::showMessage("Replace?", "A preset of this name exists.", 12, 3); });
    EXPECT_EQ(escaped, 8) << "Escape presses No";
    EXPECT_EQ(editor.viewMan->getDialogDelegate(), nullptr);
}

// A notice (the messages a timer's task shows) is the alert's panel without the nested loop: the
// call returns at once and the panel stays until its OK is pressed.
TEST(HB_X11_Dialog, ANoticeShowsInsideTheEditorAndReturnsAtOnce)
{
    DialogEditor editor;
    X11_REQUIRE(editor.host);
    ASSERT_TRUE(editor.open());
    HB_Dialog::showNotice(*editor.viewMan, {"Installation Error!", 0}, {"Could not find Locale files.", 0}, 4);
    HB_Dialog::Impl::PanelDelegate* panel = editor.viewMan->getDialogPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_GT(panel->markerFrame().w, 0.f) << "the critical style's marker";
    const auto& items = panel->items();
    // performAction takes an index into the items, hence the search by action and the iterator
    // difference below.
    const auto ok = std::find_if(items.begin(), items.end(), [](const auto& item) { return item.action == "OK"; });
    ASSERT_NE(ok, items.end());
    editor.pump();
    panel->performAction(static_cast<size_t>(ok - items.begin()));
    EXPECT_EQ(editor.viewMan->getDialogDelegate(), nullptr);
}

TEST(HB_X11_Dialog, AnAlertEndsWhenTheHostsWindowGoesWithTheEditor)
{
    DialogEditor editor;
    X11_REQUIRE(editor.host);
    ASSERT_TRUE(editor.open());
    const x11::WindowId parent = editor.host.parentId();
    const std::optional<int32_t> answer = whileUserActs(
        [&](HostRig& user) {
            // Destroying the parent also destroys the editor's window inside it, while the nested
            // loop is still waiting for an answer.
            XDestroyWindow(static_cast<Display*>(user.host.native()), parent);
            user.host.sync();
        },
        [&] { return HB_Dialog::showMessage(*editor.viewMan, {"Delete the preset?", 0}, {"", 0}, 3, 4); });
    // Has to happen before the editor goes out of scope and the host cleans up its window.
    editor.host.parent->forget(); // destroyed by the other connection
    EXPECT_EQ(answer, 2) << "no answer counts as the last button";
    EXPECT_EQ(editor.viewMan->getDialogDelegate(), nullptr);
}

TEST(HB_X11_Dialog, TheFilePanelListsFoldersAndTheFilesTheFilterAllows)
{
    DialogEditor editor;
    X11_REQUIRE(editor.host);
    ASSERT_TRUE(editor.open());
    TempFolder temp;
    const std::filesystem::path folder(temp.path());
    std::filesystem::create_directories(folder / "Drums");
    // One file the filter allows, one with another extension, and a hidden one whose extension
    // would match.
    std::ofstream(folder / "Bass.vqp") << "x";
    std::ofstream(folder / "notes.txt") << "x";
    std::ofstream(folder / ".hidden.vqp") << "x";

    const HB_Dialog::FilePanelRequest request{"Locate the preset", {"vqp"}, temp.path()};
    const nlohmann::json page = HB_X11_ModalLoop::describeFolder(request, folder, 0);
    std::vector<std::string> shown;
    // Looks only at the direct children of the page's stack; buttons inside a nested stack would
    // not be counted.
    for (const auto& control : page["Controls"]["Controls"])
        if (control["Type"] == "Button") shown.push_back(control["Text"]);
    EXPECT_EQ(shown, (std::vector<std::string>{"Drums/", "Bass.vqp"}));

    const vecT<float> bass = editor.buttonCentre(page, "Bass.vqp");
    const std::optional<std::string> chosen = whileUserActs(
        [&](HostRig& user) {
            user.saveScreen("file-panel.png", 0, 0, kEditorWidth, kEditorHeight);
            // The click lands on the right row only if the real panel lays out the same list as
            // the measured page, although the filter is written ".vqp" there and "vqp" in the
            // request.
            click(user, bass);
        },
        [&] { return HB_Dialog::showOpenFilePanel("Locate the preset", HB_Dialog::FileFilter{"Presets", {".vqp"}}, temp.path()); });
    EXPECT_EQ(chosen, (folder / "Bass.vqp").string());
}

// A save dialog's suggested name, edited with real keys as a user types them, each key pressed and
// released without a tick between them: the name is selected when the field takes the focus, so
// typing replaces it; Ctrl+A selects it again; every BackSpace removes one character.
TEST(HB_X11_Dialog, ATextFieldSelectsItsTextOnFocusAndLosesNoKey)
{
    DialogEditor editor;
    X11_REQUIRE(editor.host);
    ASSERT_TRUE(editor.open());
    const nlohmann::json description = nlohmann::json::parse(R"({"Type":"Dialog","Width":300,"Controls":{"Type":"VStack","Controls":[
        {"Type":"TextInput","Tag":"Name","TabIndex":0},
        {"Type":"HStack","Controls":[{"Type":"Button","Text":"Cancel"},{"Type":"Button","Text":"Save","Default":true}]}]}})");
    const struct
    {
        const char* what;
        std::vector<unsigned long> keys; // each pressed and released; XK_Control_L holds for the next key
        const char* name;
    } cases[] = {
        {"typing replaces the suggested name", {XK_p, XK_a, XK_d, XK_Return}, "pad"},
        {"eight BackSpaces after the Right arrow ends the selection remove eight characters",
         {XK_Right, XK_BackSpace, XK_BackSpace, XK_BackSpace, XK_BackSpace, XK_BackSpace, XK_BackSpace, XK_BackSpace,
          XK_BackSpace, XK_Return},
         "Bri"},
        {"Ctrl+A selects the whole name again", {XK_x, XK_Control_L, XK_a, XK_y, XK_Return}, "y"},
    };
    for (const auto& c : cases)
    {
        std::string action;
        HB_Dialog::Values values;
        // The description gives the field no text; the suggested name comes in through the initial
        // values, under the same key the answer uses.
        ASSERT_TRUE(HB_Dialog::showDialog(*editor.viewMan, description, "save",
                                          [&](const std::string& a, const HB_Dialog::Values& v) {
                                              action = a;
                                              values = v;
                                          },
                                          {{"NameText", "Bright Lead"}}));
        editor.pump();
        Display* user = static_cast<Display*>(editor.host.host.native());
        XSetInputFocus(user, editor.window.window()->id(), RevertToParent, CurrentTime);
        bool control = false;
        for (unsigned long key : c.keys)
        {
            // Control is only pressed here and released after the next key, so that key arrives
            // with it held. In the third case "x" replaces the name, Ctrl+A selects that "x", and
            // "y" replaces it.
            if (key == XK_Control_L)
            {
                editor.host.key(key, true);
                control = true;
                continue;
            }
            editor.host.key(key, true);
            editor.host.key(key, false);
            if (control) editor.host.key(XK_Control_L, false);
            control = false;
        }
        // The whole burst of keys is sent before the first pump, so a key dropped between ticks
        // would show in the name. Return ends each case by pressing the default button, Save.
        x11test::pumpUntil([&] { editor.pump(); }, [&] { return !action.empty(); }, 2000);
        EXPECT_EQ(action, "Save") << c.what;
        // "Bright Lead" has eleven characters, so eight BackSpaces leave "Bri". A missing key
        // reads as an empty string and fails the comparison.
        EXPECT_EQ(values["NameText"], c.name) << c.what;
    }
}
