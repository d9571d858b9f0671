#pragma once
/* HB_X11_TextInput: the text the editor's own text widget holds while the user types, without a
   toolkit. A text is measured as the bytes of its canonically decomposed UTF-8 form (NFD), the
   limit the requester's buffer sets (its length minus the terminating zero), and stored composed
   (NFC). One-line texts refuse every control character; multi-line texts accept line breaks and
   tabs. Committing cuts the text at the end, whole characters at a time, until its UTF-8 form
   and the terminating zero fit the buffer. The only selection is the whole text (select all):
   typing or pasting then replaces it, and cut and copy take it; the Right arrow ends it with the
   caret at the end, the only place the caret stands. */

#include <cstdint>
#include <string>

class HB_X11_TextInput
{
  public:
    enum class KeyResult
    {
        None,   // the key edited the text or did nothing
        Accept, // Return (Tab too in one line; Shift+Return breaks a multi-line text)
        Cancel  // Escape
    };

    HB_X11_TextInput(int64_t maxLengthBytes, bool singleLine, const char* initialUtf8);

    const std::string& text() const { return mText; }
    // Replaces the whole text (a paste over a selection of everything); false when refused.
    bool setText(const char* utf8);
    // Inserts at the end, or over the selection (typing and pasting); false when refused and the
    // text and selection are unchanged.
    bool insert(const char* utf8);
    void deleteBackward();
    void selectAll() { mAllSelected = !mText.empty(); }
    bool hasSelection() const { return mAllSelected; }
    // The selected text ("" without a selection); cutting also removes it.
    std::string selectedText() const { return mAllSelected ? mText : std::string(); }
    std::string cutSelection();
    // keys as the view manager gets them (8 backspace, 13 Return, 27 Escape, 9 Tab, 29 Right); modifier
    // bit 1 is Shift
    KeyResult handleKey(uint32_t key, uint32_t modifiers);
    // Writes the text into buffer (length bytes with the terminating zero), cut as needed.
    void commitInto(char* buffer, int32_t length) const;

    // Bytes of the NFD form, or -1 when the text is not valid UTF-8.
    static int64_t decomposedLength(const std::string& utf8);
    // Whether a one-line (or multi-line) text may contain the text's characters.
    static bool isAcceptable(const std::string& utf8, bool singleLine);

  private:
    bool accept(std::string candidate);

    int64_t mMaxLength;
    bool mSingleLine;
    std::string mText; // NFC
    bool mAllSelected = false;
};
