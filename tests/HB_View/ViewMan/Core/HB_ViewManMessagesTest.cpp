/*
 * Sends engine and control messages into a view manager and checks what comes out: stored
 * preferences, message boxes, key events, clipboard replies and the end of text inputs. A subclass
 * of the view manager and an alert runner record the outgoing side, so nothing waits for a user.
 * Engine warnings are queued when received and shown when the task queue runs, so a test calls
 * tick between sending and looking. Text input tests rely on each input being ended once, by OK,
 * by cancel, by an abort or by the deletion of its requester.
 */
#include "ViewMan/Core/HB_ViewMan.h"

#include "Core/Objects/HB_GuiObject.h"
#include "Core/Layout/HB_RootView.h"
#include "Exchange/HB_Dialog.h"
#include "Exchange/HB_DialogPanel.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_EditorPreferences.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace
{

namespace fs = std::filesystem;

class MessagesViewMan : public HB_ViewMan
{
  public:
    using HB_ViewMan::HB_ViewMan;
    // Joins the three parts with bars so that one string comparison checks a whole message. The
    // base is not called, so nothing leaves the test.
    void sendInterComMessage(const char* addressee, const char* subject, const char* text) override
    {
        sent.push_back(std::string(addressee) + "|" + subject + "|" + text);
    }
    bool handleKeyEvent(uint32_t key, uint32_t modifiers) override
    {
        keys.push_back({key, modifiers});
        return true;
    }
    std::vector<std::string> sent;
    std::vector<std::pair<uint32_t, uint32_t>> keys;
};

// Registered for exactly as long as it lives. As the fixture's last member it is destroyed first,
// while the view manager still exists.
class MessagesAlertRunner : public HB_Dialog::AlertRunner
{
  public:
    MessagesAlertRunner() { HB_Dialog::installAlertRunner(this); }
    ~MessagesAlertRunner() override { HB_Dialog::removeAlertRunner(this); }
    // Recorded as title, text and style, so the number at the end of an expected string is the
    // style. The box is answered with 0 at once.
    int32_t runAlert(const HB_Dialog::AlertRequest& request) override
    {
        shown.push_back(request.title + "|" + request.text + "|" + std::to_string(request.style));
        return 0;
    }
    std::optional<std::string> runOpenFilePanel(const HB_Dialog::FilePanelRequest&) override { return {}; }
    std::vector<std::string> shown;
};

class MessageTarget : public HB_GuiObject
{
  public:
    using HB_GuiObject::HB_GuiObject;
    // Notes the end of a text input and then passes every message on, so the base class still does
    // its own handling. The data pointer is stored as it is, to be compared by address.
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override
    {
        if (message == HB_ViewMan::kMessageTextInputEnded) ended.push_back({value, data});
        HB_GuiObject::receiveMessage(sender, message, value, data);
    }
    std::vector<std::pair<int32_t, void*>> ended;
};

class ViewManMessagesTest : public testing::Test
{
  protected:
    ViewManMessagesTest()
    {
        HB_ProcessDescription product{};
        std::strcpy(product.manufacturer, "ostrel");
        std::strcpy(product.sub, "MessageSynth");
        // Set before createLocale, which looks in the product's folder. No archive is there, so an
        // installation error is queued that a test has to expect or drain.
        viewMan.setProcessDescription(product);
        viewMan.createLocale();
    }

    // The shipped "en" locale source as the selected archive, with strings of the test's own.
    void useShippedLocale(const std::string& strings)
    {
        const fs::path archive = fs::path(temp.path()) / "locale" / "en.ostrel-locale";
        fs::create_directories(archive);
        fs::copy(fs::path(Q3_SOURCE_DIR) / "Projects/Quenta3/Locale/en", archive, fs::copy_options::recursive);
        // Written after the copy, so it replaces any strings.json that came with the source and
        // the test knows every translation.
        std::ofstream(archive / "strings.json") << strings;
        // The locale takes the parent folder and finds the archive by the name given to set: "en"
        // leads to en.ostrel-locale.
        viewMan.getLocale()->setLocaleFolder(archive.parent_path());
        viewMan.getLocale()->set("en");
        tick(); // the installation error that the product folder's missing archive queued
        runner.shown.clear();
    }

    void tick()
    {
        // The second pass gives work that was queued during the first its turn.
        for (int pass = 0; pass < 2; ++pass) viewMan.getTaskQueue().run(&viewMan);
    }

    TempFolder temp;
    // Stands before the view manager and after temp: the folders must point into temp before
    // anything looks up a preference or locale path, and temp must still exist when they are
    // restored.
    ScopedXdgFolders xdg{temp.path()};
    viewcoretest::TableBridge bridge;
    MessagesViewMan viewMan{&bridge, 0, nullptr};
    MessagesAlertRunner runner;
};

} // namespace

TEST_F(ViewManMessagesTest, AudioPreferenceReportsAreStoredWithoutTellingListeners)
{
    viewMan.getEditorPreferences().setUp();
    // Setting up may send messages of its own. Clearing them lets the check for empty cover just
    // the reports that follow.
    viewMan.sent.clear();
    const fs::path file = fs::path(temp.path()) / "data" / "ostrel" / "com.ostrel.MessageSynth.Preferences.txt";
    // With the file gone, finding the key in it later proves that the report itself wrote it. A
    // file that was not written reads as empty text and fails the search.
    fs::remove(file);
    // The colon splits the report into key and value, stored under "AudioPrefs".
    viewMan.receiveCom("COM_AUDIO_PREF_STATE_REPORT", "SmoothMidiCtrls:OFF");
    EXPECT_STREQ(viewMan.getPreference("AudioPrefs", "SmoothMidiCtrls", 0), "OFF");
    EXPECT_TRUE(viewMan.sent.empty()) << "a listener would have sent it back to the engine";
    std::ifstream written(file);
    const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("SmoothMidiCtrls"), std::string::npos) << "the report rewrites the file: " << file;

    LogCapture log;
    viewMan.receiveCom("COM_AUDIO_PREF_STATE_REPORT", "no colon");
    EXPECT_TRUE(log.contains("HB_ViewMan::receiveCom failed to parse COM_AUDIO_PREF_STATE_REPORT no colon"));
    viewMan.receiveCom("COM_LATENCY_EMERGENCY", "");
    EXPECT_STREQ(viewMan.getPreference("AudioPrefs", "BaseLatencyBuffer16", 0), "YES");
    // An unknown subject and a null text are both ignored without a reply.
    viewMan.receiveCom("SOMETHING_ELSE", "x");
    viewMan.receiveCom("COM_AUDIO_PREF_STATE_REPORT", nullptr);
    EXPECT_TRUE(viewMan.sent.empty());
}

TEST_F(ViewManMessagesTest, EngineMessagesBecomeBoxesOnTheNextPassInArrivalOrder)
{
    // The first translation is good. The second has "{filename" without its closing brace, so it
    // cannot be filled in.
    useShippedLocale(R"({"File Missing":"Datei fehlt","Wavetable file '{filename}' could not be found in preset or wavetable directory. Maybe it was moved or renamed.\nPlease check wavetable settings.":"Datei '{filename' fehlt"})");
    std::string longText(1023, 'w');
    // The byte 0xff cannot occur in valid UTF-8. It has to reach the box unchanged, as does the
    // full length of 1023 characters.
    longText[5] = '\xff';
    // The braces must come through as plain text. Used as a template, the engine's message would
    // lose them or fail.
    viewMan.receiveCom("COM_WARNING_DIALOG", "first {}");
    viewMan.receiveCom("COM_WARNING_DIALOG", longText.c_str());
    viewMan.receiveCom("COM_WAVETABLE_MISSING", "Saw.wav");
    viewMan.receiveCom("COM_LATENCY_EMERGENCY", "");
    EXPECT_TRUE(runner.shown.empty()) << "never inside the message read";
    LogCapture log;
    tick();
    ASSERT_EQ(runner.shown.size(), 4u);
    EXPECT_EQ(runner.shown[0], "Warning|first {}|4");
    EXPECT_EQ(runner.shown[1], "Warning|" + longText + "|4");
    EXPECT_EQ(runner.shown[2],
              "Datei fehlt|Wavetable file 'Saw.wav' could not be found in preset or wavetable directory. Maybe it was "
              "moved or renamed.\nPlease check wavetable settings.|0")
        << "a translation with a stray brace falls back to the English text";
    EXPECT_TRUE(log.contains("is no valid template"));
    // rfind with position 0 tests only the start of the string, so the rest of the text may vary.
    EXPECT_EQ(runner.shown[3].rfind("Base Latency Reset|'Base Latency' was reset", 0), 0u);
}

TEST_F(ViewManMessagesTest, KeyAndRefreshMessagesAndTheClipboardExchange)
{
    char key[] = "^@z";
    viewMan.receiveMessage(nullptr, HB_RootView::kMessageShortcutText, 0, key);
    // A null text must not become a key: the list below still holds one entry.
    viewMan.receiveMessage(nullptr, HB_RootView::kMessageShortcutText, 0, nullptr);
    ASSERT_EQ(viewMan.keys.size(), 1u);
    // The last character is the key, and the two marks before it together give modifiers 9.
    EXPECT_EQ(viewMan.keys[0], (std::pair<uint32_t, uint32_t>{'z', 9}));
    viewMan.receiveMessage(nullptr, HB_ViewMan::kMessageRefreshParameters, 0, nullptr);
    EXPECT_TRUE(viewMan.isParameterRefreshRequested());

    // Lengths on both sides of the limit: 959 characters go through whole, while 960 lose one and
    // are logged.
    const struct
    {
        size_t length;
        size_t sent;
        bool logged;
    } cases[] = {{5, 5, false}, {959, 959, false}, {960, 959, true}};
    for (const auto& c : cases)
    {
        viewMan.sent.clear();
        viewMan.receiveCom("COPY_STRING_TO_CLIPBOARD", std::string(c.length, 'c').c_str());
        LogCapture log;
        // The text of the request names who gets the answer, so "Formula" returns as the
        // addressee. The log is opened after the copy, so the message about cutting must come from
        // this step.
        viewMan.receiveCom("REQUEST_STRING_FROM_CLIPBOARD", "Formula");
        ASSERT_EQ(viewMan.sent.size(), 1u);
        EXPECT_EQ(viewMan.sent[0], "Formula|STRING_FROM_CLIPBOARD_PASTED|" + std::string(c.sent, 'c'));
        EXPECT_EQ(log.contains("Will cut after 959 chars."), c.logged) << c.length;
    }
}

TEST_F(ViewManMessagesTest, TheTextInputDialogWritesTheBufferOnOK)
{
    useShippedLocale("{}");
    MessageTarget target(&viewMan);
    int data = 0;
    // The size of 3 includes the terminator, so typing "abc" leaves "ab". Cancelling leaves the
    // initial "x" and reports 1 instead of 0.
    const struct
    {
        const char* typed;
        bool cancel;
        const char* buffer;
        int32_t ended;
    } cases[] = {{"abc", false, "ab", 0}, {"abc", true, "x", 1}};
    for (const auto& c : cases)
    {
        char buffer[3] = "x";
        target.ended.clear();
        viewMan.startTextInputInplace(&target, 3, buffer, &data);
        ASSERT_TRUE(viewMan.isTextInputActive());
        auto* panel = dynamic_cast<HB_Dialog::Impl::PanelDelegate*>(viewMan.getDialogDelegate());
        ASSERT_NE(panel, nullptr);
        viewMan.startTextInputInplace(&target, 3, buffer, &data);
        EXPECT_EQ(viewMan.getDialogDelegate(), panel) << "a second request shows no second dialog";
        panel->handleKey(8, 0); // the initial "x" goes
        for (const char* t = c.typed; *t; ++t) panel->handleKey(*t, 0);
        // 27 is Escape and 13 is Return. Either one closes the dialog, so panel must not be used
        // after this line.
        panel->handleKey(c.cancel ? 27 : 13, 0);
        EXPECT_EQ(viewMan.getDialogDelegate(), nullptr);
        EXPECT_FALSE(viewMan.isTextInputActive());
        EXPECT_STREQ(buffer, c.buffer);
        EXPECT_EQ(target.ended, (std::vector<std::pair<int32_t, void*>>{{c.ended, &data}}));
    }

    // without its dialog the request ends at once and the next one is not ignored
    viewMan.getLocale()->setLocaleFolder(fs::path(temp.path()) / "nowhere");
    // Both sources have to go: with the built-in locale still allowed, the dialog could be found
    // there in spite of the wrong folder.
    viewMan.getLocale()->setBuiltInAllowed(false);
    char buffer[8] = "keep";
    viewMan.startTextInputInplace(&target, 8, buffer, &data);
    EXPECT_FALSE(viewMan.isTextInputActive());
    EXPECT_STREQ(buffer, "keep");

    LogCapture log;
    // Opens the input without a dialog, so the abort path can be checked although no dialog can be
    // loaded at this point.
    viewMan.beginTextInput(&target, 8, buffer, &data);
    EXPECT_EQ(viewMan.getOpenInputCount(), 1);
    target.ended.clear();
    // The first abort ends the input and tells the target 1. The second finds nothing open, so the
    // target is not told twice and the count stays at 0.
    viewMan.abortTextInput(true);
    viewMan.abortTextInput(true);
    EXPECT_EQ(target.ended, (std::vector<std::pair<int32_t, void*>>{{1, &data}}));
    EXPECT_EQ(viewMan.getOpenInputCount(), 0) << "never below zero";
    EXPECT_TRUE(log.contains("HB_ViewMan::abortTextInput()"));
    EXPECT_TRUE(log.contains("HB_ViewMan::abortTextInput called"));
}

// Records into a journal that outlives it, so a call after its deletion would show.
class TextInputRequester : public viewcoretest::TestControl
{
  public:
    // Holds a reference, so the journal must be declared before the requester and live longer.
    TextInputRequester(HB_ViewMan* viewMan, std::vector<int32_t>& journal) : TestControl(viewMan), mJournal(journal) {}
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override
    {
        if (message == HB_ViewMan::kMessageTextInputEnded) mJournal.push_back(value);
        TestControl::receiveMessage(sender, message, value, data);
    }

  private:
    std::vector<int32_t>& mJournal;
};

TEST_F(ViewManMessagesTest, ARequesterDeletedWithItsInputOpenIsNeverCalledAgain)
{
    std::vector<int32_t> journal;
    char buffer[8] = "name";
    auto* requester = new TextInputRequester(&viewMan, journal);
    viewMan.beginTextInput(requester, 8, buffer, nullptr);
    // Deleted between begin and end, when the view manager still has it down as the one to be
    // told.
    delete requester;
    EXPECT_EQ(viewMan.getOpenInputCount(), 0) << "the input ends with its requester";
    // Would reach the deleted requester if the view manager had kept its pointer. The empty
    // journal also shows that the deletion itself sent it no end message.
    viewMan.abortTextInput(true);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(viewMan.getOpenInputCount(), 0);
}
