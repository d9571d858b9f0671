/*
 * Takes text messages from the engine side, each a subject and a data string, and acts on the
 * subject; an unknown one is ignored. Notices are not shown on the spot but put as tasks on the
 * view manager's queue. Preference reports are stored at once, and clipboard subjects copy text
 * out to the system or read it and send it back through sendInterComMessage.
 */
#include "Core/Log/HB_STD_Log.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Exchange/HB_CopyPasteSession.h"
#include "Exchange/HB_Dialog.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <fmt/format.h>

#include <cstring>

namespace
{

constexpr const char* kLatencyResetText =
    "'Base Latency' was reset to the default setting of '16 samples' due to your host sending irregular buffer "
    "sizes.\n\nFor more information refer to the manual section Configuration > Other > Base Latency\n";
constexpr const char* kWavetableMissingText =
    "Wavetable file '{filename}' could not be found in preset or wavetable directory. Maybe it was moved or "
    "renamed.\nPlease check wavetable settings.";
constexpr size_t kMaxClipboardText = 959; // what the engine's receiver takes

// Shows the box on the next pass of the task queue, never inside the message read; the host's
// timer runs that pass, so boxes are notices (no nested loop holds the host).
void queueBox(HB_ViewMan& viewMan, std::function<void(HB_ViewMan&)> show)
{
    HB_Exec::Task task;
    // The callback owns show, and whatever show captured, because it runs after receiveCom has
    // returned. It gets the view manager as an argument instead of capturing a reference.
    task.callback = [show = std::move(show)](HB_ViewMan* owner) {
        show(*owner);
        // Done takes the task off after one run, so a box appears once per message.
        return HB_Exec::Repeat::Done;
    };
    viewMan.getTaskQueue().add(std::move(task));
}

// A translation may carry a stray brace: it then shows the English text instead of failing.
std::string formatWavetableMissing(const std::string& translated, const std::string& fileName)
{
    // The template is only known at run time, so a bad one shows up as an exception here and not
    // at compile time. The English fallback is formatted with the same named argument, so the file
    // name appears either way.
    try
    {
        return fmt::format(fmt::runtime(translated), fmt::arg("filename", fileName));
    }
    catch (const fmt::format_error& e)
    {
        HB_STD::debugPrintFmt("ERROR(HB_ViewMan): translated text '{}' is no valid template ({}); shown in English.",
                              translated, e.what());
        return fmt::format(fmt::runtime(kWavetableMissingText), fmt::arg("filename", fileName));
    }
}

} // namespace

void HB_ViewMan::receiveCom(const char* subject, const char* data)
{
    if (!subject) return;
    // Null data becomes an empty string, so no branch below needs its own check. The queued
    // lambdas copy this string, since data need not live until they run.
    const std::string text = data ? data : "";
    const std::string_view s = subject;
    if (s == "COM_AUDIO_PREF_STATE_REPORT")
    {
        // Only the first colon separates: "Rate:a:b" sets the preference "Rate" to "a:b". Without
        // a colon nothing is stored.
        const size_t colon = text.find(':');
        if (colon == std::string::npos)
        {
            HB_STD::debugPrint("HB_ViewMan::receiveCom failed to parse %s %s", subject, text.c_str());
            return;
        }
        setPreference("AudioPrefs", text.substr(0, colon).c_str(), text.substr(colon + 1).c_str(), 0, 3, true);
    }
    else if (s == "COM_LATENCY_EMERGENCY")
    {
        queueBox(*this, [](HB_ViewMan& viewMan) {
            HB_Dialog::showNotice(viewMan, {"Base Latency Reset", 1}, {kLatencyResetText, 1}, 0);
        });
        // Takes effect now, while the box waits for the queue, so the preference is already set
        // when the user reads the notice.
        setPreference("AudioPrefs", "BaseLatencyBuffer16", "YES", 0, 3, true);
    }
    else if (s == "COM_WAVETABLE_MISSING")
    {
        queueBox(*this, [text](HB_ViewMan& viewMan) {
            // Translated when the box is shown, with the locale in force then. Translation comes
            // before formatting because the lookup key is the text with its {filename} placeholder
            // still in it.
            const std::string message = formatWavetableMissing(viewMan.translate(kWavetableMissingText), text);
            HB_Dialog::showNotice(viewMan, {"File Missing", 1}, {message, 0}, 0);
        });
    }
    else if (s == "COM_WARNING_DIALOG")
    {
        queueBox(*this, [text](HB_ViewMan& viewMan) { HB_Dialog::showNotice(viewMan, {"Warning", 0}, {text, 0}, 4); });
    }
    else if (s == "REQUEST_STRING_FROM_CLIPBOARD")
    {
        const std::shared_ptr<HB::Paste::Session> session = createPasteSession();
        session->readFromSystemClipboard();
        // A clipboard without text gives an empty string, and the answer is sent all the same, so
        // the asker gets a reply in either case.
        std::string pasted = HB::Paste::getClipboard(session).getText(HB_Clipboard::kText).value_or("");
        if (pasted.size() > kMaxClipboardText)
        {
            HB_STD::debugPrint("Error: got more text from clipboard than i can handle (%d chars). Will cut after %d chars.",
                               static_cast<int>(pasted.size()), static_cast<int>(kMaxClipboardText));
            // A text of 1000 chars is cut to its first 959; one of exactly 959 passes whole.
            pasted.resize(kMaxClipboardText);
        }
        // For this subject the incoming data is the name of the asker, which becomes the addressee
        // of the reply.
        sendInterComMessage(text.c_str(), "STRING_FROM_CLIPBOARD_PASTED", pasted.c_str());
    }
    else if (s == "COPY_STRING_TO_CLIPBOARD")
    {
        const std::shared_ptr<HB::Copy::Session> session = createCopySession();
        HB_Clipboard::Item item;
        item.addValue(text, HB_Clipboard::kText);
        HB::Copy::getClipboard(session).addItem(std::move(item));
    }
}

// Without a view interface the message is dropped silently.
void HB_ViewMan::sendInterComMessage(const char* addressee, const char* subject, const char* text)
{
    if (mViewInterface) mViewInterface->sendInterComMessage(addressee, subject, text);
}
