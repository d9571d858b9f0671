/*
 * Connects the text field and the copy and paste sessions to the clipboard selection of the editor
 * window. Ctrl+C and Ctrl+X take text from the widget, open a copy session and put one text item
 * on its clipboard; Ctrl+V asks a paste session for text and inserts it. Both kinds of session get
 * a callback that stores the selection's change count. When the editor closes,
 * releaseSystemClipboard offers content still owned to a clipboard manager and then gives up the
 * selection.
 */
#include "ViewMan/X11/HB_X11_ViewMan.h"

#include "Core/Log/HB_STD_Log.h"
#include "Exchange/HB_X11_CopyPasteSession.h"
#include "ViewMan/X11/HB_X11_EditorWindow.h"

#include <optional>
#include <string>

namespace
{

x11::Selection* selectionOf(HB_X11_EditorWindow* window)
{
    return window ? window->clipboardSelection() : nullptr;
}

// The letter of a Ctrl shortcut: X delivers Ctrl+C as the control character 3, a keysym as 'c'.
char commandLetter(uint32_t key)
{
    // Control characters, capitals and small letters all end as a small letter, so 'V' (86) gives
    // 'v'; 0 lands in the default case of handleTextShortcut.
    if (key >= 1 && key <= 26) return static_cast<char>('a' + key - 1);
    if (key >= 'A' && key <= 'Z') return static_cast<char>(key - 'A' + 'a');
    return key >= 'a' && key <= 'z' ? static_cast<char>(key) : 0;
}

} // namespace

std::shared_ptr<HB::Copy::Session> HB_X11_ViewMan::createCopySession()
{
    // The callback holds a plain this, so a session may call it only while the view manager lives.
    return std::make_shared<HB_X11::CopySession>(selectionOf(mHostView), &getClipboard(),
                                                 [this] { storePasteboardChangeCount(); });
}

std::shared_ptr<HB::Paste::Session> HB_X11_ViewMan::createPasteSession()
{
    return std::make_shared<HB_X11::PasteSession>(selectionOf(mHostView), &getClipboard(),
                                                  [this] { storePasteboardChangeCount(); });
}

void HB_X11_ViewMan::storePasteboardChangeCount()
{
    if (x11::Selection* selection = selectionOf(mHostView)) setClipboardChangeCount(selection->changeCount());
}

void HB_X11_ViewMan::releaseSystemClipboard()
{
    if (!mHostView || !mHostView->hasClipboardSelection()) return; // never copied: nothing to hand over
    x11::Selection* selection = mHostView->clipboardSelection();
    if (!selection->owns()) return;
    if (selection->handOffToManager())
        HB_STD::debugPrintFmt("Clipboard: a clipboard manager keeps the copied content");
    // Runs whether or not a manager took the content; its answer decides only the log line.
    selection->disown();
}

bool HB_X11_ViewMan::handleTextShortcut(uint32_t key, uint32_t modifiers)
{
    constexpr uint32_t kCommand = 8;
    // The match is exact: Ctrl together with another modifier is refused, as is every key while no
    // text input is open.
    if (!mTextInput || modifiers != kCommand) return false;
    const char letter = commandLetter(key);
    switch (letter)
    {
    case 'a':
        mTextInput->selectAll();
        break;
    case 'c':
    case 'x':
    {
        if (!mTextInput->hasSelection()) break; // nothing selected: the clipboard keeps its content
        const std::string text = letter == 'x' ? mTextInput->cutSelection() : mTextInput->selectedText();
        auto session = createCopySession();
        HB_Clipboard::Clipboard& clipboard = HB::Copy::getClipboard(session);
        clipboard.clear();
        clipboard.addItem({}).addValue(text, HB_Clipboard::kText);
        break;
    }
    case 'v':
    {
        // a text too long for the buffer, or with characters the field refuses, is not pasted
        const std::optional<std::string> text =
            HB::Paste::getClipboard(createPasteSession()).getText(HB_Clipboard::kText);
        if (text && !mTextInput->insert(text->c_str()))
            HB_STD::debugPrint("HB_X11_ViewMan: the clipboard's text does not fit the field, not pasted");
        break;
    }
    default:
        return false;
    }
    drawDirtyRegions(&mTextBounds);
    return true;
}
