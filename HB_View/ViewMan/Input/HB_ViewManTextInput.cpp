/*
 * Runs text entry for controls in two ways that share mTextRequest. beginTextInput only records a
 * request, which abortTextInput later answers and clears; startTextInputInplace shows a dialog and
 * writes the answer into the caller's buffer. Both report the end with kMessageTextInputEnded,
 * where 0 means accepted and 1 cancelled.
 */
#include "Core/Objects/HB_GuiObject.h"
#include "Core/Log/HB_STD_Log.h"
#include "Exchange/HB_Dialog.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cstring>

void HB_ViewMan::beginTextInput(HB_GuiObject* target, int32_t size, char* text, void* data)
{
    mTextRequest.target = target;
    mTextRequest.size = size;
    mTextRequest.text = text;
    mTextRequest.data = data;
    ++mTextRequest.openCount;
}

void HB_ViewMan::startTextInputInplace(HB_GuiObject* control, int32_t size, char* text, void* data)
{
    // One dialog at a time: a second request is dropped and its control gets no message.
    if (mTextRequest.active) return;
    mTextRequest.active = true;
    // Captures plain pointers, so control, text and data must stay valid until the dialog answers.
    auto finished = [this, control, size, text, data](const std::string& action, const HB_Dialog::Values& values) {
        mTextRequest.active = false;
        const auto edited = values.find("NameText");
        if (edited == values.end()) return;
        const bool accepted = action == "OK";
        if (accepted && text != nullptr && size > 0)
        {
            // size includes the terminator: a buffer of 8 takes at most 7 bytes and longer input
            // is cut.
            const size_t n = std::min(edited->second.size(), static_cast<size_t>(size - 1));
            std::memcpy(text, edited->second.data(), n);
            text[n] = '\0';
        }
        if (control) control->receiveMessage(this, kMessageTextInputEnded, accepted ? 0 : 1, data);
    };
    const std::string current = text != nullptr && size > 0 ? std::string(text, strnlen(text, static_cast<size_t>(size)))
                                                           : std::string();
    // a dialog that cannot be shown never answers: without this every later input would be ignored
    if (!HB_Dialog::showDialog(*this, "HB_View.TextInput", finished,
                               {{"NameText", current}, {"NameSize", std::to_string(size)}}))
        mTextRequest.active = false;
}

void HB_ViewMan::forgetTextInputRequester()
{
    // Cleared first, so the abort below sends nothing to the departing object.
    mTextRequest.target = nullptr;
    abortTextInput(true);
}

void HB_ViewMan::abortTextInput(bool cancelled)
{
    mTextRequest.active = false;
    HB_STD::debugPrint("HB_ViewMan::abortTextInput()");
    if (mTextRequest.target)
        mTextRequest.target->receiveMessage(this, kMessageTextInputEnded, cancelled ? 1 : 0, mTextRequest.data);
    mTextRequest.target = nullptr;
    mTextRequest.size = 0;
    mTextRequest.text = nullptr;
    mTextRequest.data = nullptr;
    if (mTextRequest.openCount > 0) --mTextRequest.openCount;
    HB_STD::debugPrint("HB_ViewMan::abortTextInput called");
}
