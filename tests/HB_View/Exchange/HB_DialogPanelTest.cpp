#include "Exchange/HB_Dialog.h"
#include "Exchange/HB_DialogPanel.h"
#include "Locale/HB_Locale.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/X11/HB_X11_ModalLoop.h"
#include "Support/PixelTestRig.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace
{

using HB_Dialog::Impl::PanelDelegate;

struct DialogAnswer
{
    int calls = 0;
    std::string action;
    HB_Dialog::Values values;
};

// Shows a dialog from its text; the answer lands in answer.
PanelDelegate* showPanel(HB_ViewMan& viewMan, const std::string& controls, DialogAnswer& answer,
                         const HB_Dialog::Values& values = {})
{
    const nlohmann::json json = nlohmann::json::parse(
        R"({"Type":"Dialog","Width":400,"Height":200,"Controls":{"Type":"VStack","Controls":[)" + controls + "]}}");
    const bool shown = HB_Dialog::showDialog(
        viewMan, json, "Test",
        [&answer](const std::string& action, const HB_Dialog::Values& v) {
            ++answer.calls;
            answer.action = action;
            answer.values = v;
        },
        values);
    return shown ? dynamic_cast<PanelDelegate*>(viewMan.getDialogDelegate()) : nullptr;
}

vecT<float> centreOf(const PanelDelegate& panel, size_t item)
{
    const HB_Rect r = panel.items().at(item).rect;
    const HB_Rect f = panel.panelFrame();
    return {f.x + r.x + r.w * 0.5f, f.y + r.y + r.h * 0.5f};
}

// Answers alerts with a fixed index and keeps what it was shown.
class RecordingRunner : public HB_Dialog::AlertRunner
{
  public:
    explicit RecordingRunner(int32_t answer) : mAnswer(answer) { HB_Dialog::installAlertRunner(this); }
    ~RecordingRunner() override { HB_Dialog::removeAlertRunner(this); }
    int32_t runAlert(const HB_Dialog::AlertRequest& request) override
    {
        shown.push_back(request);
        return mAnswer;
    }
    std::optional<std::string> runOpenFilePanel(const HB_Dialog::FilePanelRequest& request) override
    {
        panels.push_back(request);
        return std::nullopt;
    }
    std::vector<HB_Dialog::AlertRequest> shown;
    std::vector<HB_Dialog::FilePanelRequest> panels;

  private:
    int32_t mAnswer;
};

} // namespace

TEST(HB_DialogPanel, ControlsReportTheirValuesWhenAButtonEndsTheDialog)
{
    HB_ViewMan viewMan;
    DialogAnswer answer;
    PanelDelegate* panel = showPanel(viewMan,
                                     R"({"Type":"CheckBox","Tag":"A","Text":"a","Value":"true"},
                                        {"Type":"CheckBox","Tag":"B","Text":"b","Value":"True"},
                                        {"Type":"TextInput","Tag":"Name","MaxTextSize":4},
                                        {"Type":"TextInput","Tag":"Free"},
                                        {"Type":"MultilineTextInput","Tag":"Notes","Text":"one\u2028two","Height":40},
                                        {"Type":"Button","Text":"OK"})",
                                     answer, {{"NameText", "abcdef"}});
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(viewMan.getDialogDelegate(), panel);
    EXPECT_GT(panel->panelFrame().w, 0.f);
    panel->mouseDown(centreOf(*panel, 1)); // a click on a check box toggles it and ends nothing
    EXPECT_EQ(answer.calls, 0);
    panel->mouseDown(centreOf(*panel, 2));
    ASSERT_EQ(panel->focusedItem(), 2u);
    for (const char c : std::string("xyz")) panel->handleKey(c, 0);
    panel->mouseDown(centreOf(*panel, 3));
    for (const char c : std::string("a long text without a limit")) panel->handleKey(c, 0);
    panel->mouseDown(centreOf(*panel, 5));
    EXPECT_EQ(viewMan.getDialogDelegate(), nullptr) << "the dialog is gone before its callback";
    EXPECT_EQ(answer.calls, 1);
    EXPECT_EQ(answer.action, "OK");
    const HB_Dialog::Values expected{{"AValue", "true"},
                                     {"BValue", "true"},
                                     {"NameText", "xyz"},
                                     {"FreeText", "a long text without a limit"},
                                     {"NotesText", "one\ntwo"}};
    EXPECT_EQ(answer.values, expected) << "NameText: a field of size 4 refuses the initial six bytes";
}

TEST(HB_DialogPanel, KeysEndTheDialogThroughTheDefaultOrTheCancelButton)
{
    const struct
    {
        const char* controls;
        std::vector<int32_t> keys; // typed into the first focused control
        int calls;
        const char* action;
    } cases[] = {
        // Return in a field without an action ends with the default's
        {R"({"Type":"TextInput","Tag":"N"},{"Type":"Button","Text":"Save","Default":true})", {'a', 13}, 1, "Save"},
        {R"({"Type":"TextInput","Tag":"N"},{"Type":"Button","Text":"Save"})", {13}, 0, ""},
        {R"({"Type":"Button","Text":"OK"},{"Type":"Button","Text":"Cancel"})", {27}, 1, "Cancel"},
        {R"({"Type":"Button","Text":"OK"},{"Type":"Button","Text":"Cancel","Default":true})", {27}, 0, ""},
        {R"({"Type":"Button","Text":"Yes"},{"Type":"Button","Text":"No"},{"Type":"Button","Text":"Cancel"})", {27}, 1, "No"},
        // Space presses a focused button, Tab moves on first
        {R"({"Type":"Button","Text":"One"},{"Type":"Button","Text":"Two"})", {9, 32}, 1, "Two"},
        {R"({"Type":"Button","Text":"One"},{"Type":"Button","Text":"Two","Default":true})", {13}, 1, "Two"},
    };
    for (const auto& c : cases)
    {
        HB_ViewMan viewMan;
        DialogAnswer answer;
        PanelDelegate* panel = showPanel(viewMan, c.controls, answer);
        ASSERT_NE(panel, nullptr) << c.controls;
        for (const int32_t key : c.keys)
            if (viewMan.getDialogDelegate()) viewMan.getDialogDelegate()->handleKey(key, 0);
        EXPECT_EQ(answer.calls, c.calls) << c.controls;
        EXPECT_EQ(answer.action, c.action) << c.controls;
    }
}

TEST(HB_DialogPanel, TabIndexesChainFromZeroUpToTheFirstGap)
{
    const struct
    {
        const char* indexes[4]; // TabIndex of four buttons; "" for none
        std::vector<int> focus; // focused button after 0, 1, 2, ... Tabs; -1 none
    } cases[] = {
        {{"0", "1", "3", ""}, {0, 1, 0}},
        {{"1", "2", "", ""}, {-1, -1}},
        {{"", "", "", ""}, {0, 1, 2, 3, 0}},
        {{"1", "0", "", ""}, {1, 0, 1}},
    };
    for (const auto& c : cases)
    {
        std::string controls;
        for (int i = 0; i < 4; ++i)
        {
            if (i) controls += ",";
            controls += R"({"Type":"Button","Text":"B)" + std::to_string(i) + "\"";
            if (*c.indexes[i]) controls += std::string(R"(,"TabIndex":)") + c.indexes[i];
            controls += "}";
        }
        HB_ViewMan viewMan;
        DialogAnswer answer;
        PanelDelegate* panel = showPanel(viewMan, controls, answer);
        ASSERT_NE(panel, nullptr);
        for (size_t step = 0; step < c.focus.size(); ++step)
        {
            const std::optional<size_t> focus = panel->focusedItem();
            EXPECT_EQ(focus ? static_cast<int>(*focus) : -1, c.focus[step]) << controls << " step " << step;
            panel->handleKey(9, 0);
        }
        EXPECT_EQ(answer.calls, 0);
    }
}

TEST(HB_DialogPanel, ASecondDialogReplacesTheFirstWhichNeverAnswers)
{
    HB_ViewMan viewMan;
    DialogAnswer first, second;
    PanelDelegate* one = showPanel(viewMan, R"({"Type":"Button","Text":"First"})", first);
    ASSERT_NE(one, nullptr);
    PanelDelegate* two = showPanel(viewMan, R"({"Type":"Button","Text":"Second","Default":true})", second);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(viewMan.getDialogDelegate(), two);
    two->handleKey(13, 0);
    EXPECT_EQ(first.calls, 0);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.action, "Second");
}

TEST(HB_DialogPanel, ADialogWithoutAStackRootIsNotShown)
{
    const char* texts[] = {
        R"({"Type":"Dialog","Controls":{"Type":"Label","Text":"x"}})",
        R"({"Type":"Dialog","Controls":[{"Type":"VStack"},{"Type":"VStack"}]})",
        R"({"Type":"Alert","Controls":{"Type":"VStack"}})",
        R"("Dialog")",
    };
    for (const char* text : texts)
    {
        HB_ViewMan viewMan;
        int calls = 0;
        LogCapture log;
        EXPECT_FALSE(HB_Dialog::showDialog(viewMan, nlohmann::json::parse(text), "Broken",
                                           [&calls](const std::string&, const HB_Dialog::Values&) { ++calls; }, {}))
            << text;
        EXPECT_EQ(viewMan.getDialogDelegate(), nullptr) << text;
        EXPECT_TRUE(log.contains("ERROR(dialog): dialog 'Broken' has no VStack or HStack root and is not shown."));
    }
}

TEST(HB_DialogPanel, NamedDialogsComeFromTheLocaleArchive)
{
    TempFolder temp;
    ScopedXdgFolders xdg{temp.path()};
    const std::filesystem::path archive = std::filesystem::path(temp.path()) / "en.ostrel-locale";
    std::filesystem::create_directories(archive / "dialogs");
    std::ofstream(archive / "config.json") << "{}";
    std::ofstream(archive / "strings.json") << "{}";
    std::ofstream(archive / "dialogs" / "Good.json")
        << R"({"Type":"Dialog","Controls":{"Type":"VStack","Controls":[{"Type":"Button","Text":"OK"}]}})";
    std::ofstream(archive / "dialogs" / "Bad.json") << R"({"Type":"Dialog", // no comments
        "Controls":{"Type":"VStack"}})";
    std::ofstream(archive / "dialogs" / "Empty.json");

    HB_ViewMan viewMan;
    viewMan.createLocale();
    viewMan.getLocale()->setLocaleFolder(temp.path());
    const struct
    {
        const char* name;
        bool shown;
        const char* logged;
    } cases[] = {
        {"Good", true, nullptr},
        {"Missing", false, "ERROR(showDialog): Can't find 'dialogs/Missing.json' in dialogs"},
        {"Bad", false, "ERROR(dialog): Could not parse dialogs named 'Bad'. Error:"},
        {"Empty", false, "ERROR(dialog): Could not parse dialogs named 'Empty'. Error:"},
    };
    for (const auto& c : cases)
    {
        viewMan.closeDialogDelegate();
        LogCapture log;
        EXPECT_EQ(HB_Dialog::showDialog(viewMan, c.name, {}, {}), c.shown) << c.name;
        EXPECT_EQ(viewMan.getDialogDelegate() != nullptr, c.shown) << c.name;
        if (c.logged) { EXPECT_TRUE(log.contains(c.logged)) << c.name << "\n" << log.text(); }
    }
}

TEST(HB_DialogAlerts, ButtonSetsAnswerTheCodeOfTheButtonPressed)
{
    const struct
    {
        int32_t set;
        int32_t pressed;
        std::vector<std::string> labels;
        int32_t code;
    } cases[] = {
        {1, 0, {"OK"}, 1},
        {3, 1, {"OK", "Cancel"}, 2},
        {12, 1, {"Yes", "No"}, 8},
        {14, 2, {"Yes", "No", "Cancels"}, 2},
        {14, 0, {"Yes", "No", "Cancels"}, 4},
        {7, 0, {"OK"}, 1},           // an unknown set shows OK
        {3, 9, {"OK", "Cancel"}, 2}, // closed without an answer: the last button
    };
    for (const auto& c : cases)
    {
        RecordingRunner runner(c.pressed);
        LogCapture log;
        EXPECT_EQ(HB_Dialog::showMessage("Title", "Text", c.set, 4), c.code) << c.set;
        ASSERT_EQ(runner.shown.size(), 1u);
        EXPECT_EQ(runner.shown[0].labels, c.labels) << c.set;
        EXPECT_EQ(runner.shown[0].style, 4);
        EXPECT_EQ(log.contains("unknown button set"), c.set == 7);
    }
    LogCapture log;
    EXPECT_EQ(HB_Dialog::showMessage("Alone", "No editor", 3, 0), 1) << "without a runner the first button answers";
    EXPECT_TRUE(log.contains("HB_Dialog: alert 'Alone': No editor"));
}

TEST(HB_DialogAlerts, AChoiceAnswersTheCallersOwnLabelUnderATranslatingLocale)
{
    TempFolder temp;
    const std::filesystem::path archive = std::filesystem::path(temp.path()) / "en.ostrel-locale";
    std::filesystem::create_directories(archive);
    std::ofstream(archive / "config.json") << "{}";
    std::ofstream(archive / "strings.json") << R"({"Keep":"Behalten","Replace":"Ersetzen","Title":"Titel"})";
    HB_Locale locale(nullptr);
    locale.setLocaleFolder(temp.path());
    locale.set("en");

    RecordingRunner runner(1);
    EXPECT_EQ(HB_Dialog::showLabelledAlert(&locale, {"Title", 1}, {"Title", 0}, {"Keep", "Replace"}, 3), "Replace");
    ASSERT_EQ(runner.shown.size(), 1u);
    EXPECT_EQ(runner.shown[0].title, "Titel");
    EXPECT_EQ(runner.shown[0].text, "Title") << "its flag is off";
    EXPECT_EQ(runner.shown[0].labels, (std::vector<std::string>{"Behalten", "Ersetzen"}));
    LogCapture log;
    EXPECT_EQ(HB_Dialog::showLabelledAlert(&locale, {"T", 0}, {"X", 0}, {}, 0), "");
    EXPECT_EQ(runner.shown.size(), 1u) << "no labels: nothing shown";

    EXPECT_EQ(HB_Dialog::showOpenFilePanel("Locate", HB_Dialog::FileFilter{"Presets", {".wav", ".vqp"}}, "/tmp"),
              std::nullopt);
    ASSERT_EQ(runner.panels.size(), 1u);
    EXPECT_EQ(runner.panels[0].extensions, (std::vector<std::string>{"wav", "vqp"}));
}

TEST(HB_DialogAlerts, WarningAndCriticalAlertsShowTheirMarkerLeftOfTheTitle)
{
    const struct
    {
        int32_t style;
        PanelDelegate::Marker marker;
        Pixel colour; // inside the shape, beside the exclamation mark
    } cases[] = {
        {3, PanelDelegate::Marker::Warning, {245, 184, 26, 255}},
        {4, PanelDelegate::Marker::Critical, {214, 36, 36, 255}},
        {0, PanelDelegate::Marker::None, {}},
        {1, PanelDelegate::Marker::None, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.style);
        HB_ViewMan viewMan;
        ASSERT_TRUE(HB_Dialog::showDialog(
            viewMan, HB_X11_ModalLoop::describeAlert({"Delete the preset?", "It goes to the trash.", {"OK"}, c.style}),
            "alert", {}, {}));
        auto* panel = dynamic_cast<PanelDelegate*>(viewMan.getDialogDelegate());
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(PanelDelegate::markerOfStyle(c.style), c.marker);
        panel->setMarker(c.marker);
        PixelTestContext context(1200, 600);
        SavePngOnFailure keep(context);
        panel->draw(context);
        expectPremultiplied(context);
        const HB_Rect m = panel->markerFrame();
        if (c.marker == PanelDelegate::Marker::None)
        {
            EXPECT_EQ(m.w, 0.f);
            continue;
        }
        const HB_Rect frame = panel->panelFrame();
        EXPECT_GE(m.x, frame.x + 8.f) << "inside the panel's margin";
        EXPECT_LE(m.y + m.h, frame.y + 60.f) << "beside the title, at the top";
        const Pixel inside = context.pixel(static_cast<int>(m.x + m.w * 0.3f), static_cast<int>(m.y + m.h * 0.75f));
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(inside[k], c.colour[k], 2) << "channel " << k;
        const Pixel mark = context.pixel(static_cast<int>(m.x + m.w * 0.5f), static_cast<int>(m.y + m.h * 0.5f));
        EXPECT_NE(mark, inside) << "the exclamation mark shows in the shape";
    }
}
