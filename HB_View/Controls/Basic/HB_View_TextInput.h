#pragma once
/* HB_View_TextInput: a one-line text entry field, the control type "TextInput". It shows its text,
   or a placeholder in colours of its own while the text is empty, opens the view manager's
   in-place editor on a press (or a double click) or Return, and sends the confirmed text to the
   text parameter on its port or to its owner's delegate. A cancelled edit keeps the old text and
   sends nothing. GUI thread only. */

#include "Controls/Basic/HB_View_Delegates.h"
#include "Core/Control/HB_FontControl.h"
#include "Core/Layout/HB_Layout.h"

#include <string>

class HB_View_TextInput : public HB_FontControl, public HB_Layout::ResizeSetable
{
  public:
    enum ColourSlot : int
    {
        kColourBackground,
        kColourBackgroundDisabled,
        kColourText,
        kColourTextDisabled,
        kColourNotSet,
        kColourNotSetDisabled,
        kColourCursor,
        kNumColourSlots,
    };
    static constexpr int32_t kTextCapacity = 256;
    static constexpr int32_t kPlaceholderCapacity = 64;
    static constexpr HB_AOMessage kMessageTextInputEnded = 68;
    static constexpr HB_AOMessage kMessagePresetChanged = 71;

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_TextInput(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "TextInput"; }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override { return getPropertyDescriptors(descriptors); }
    void setParameterValue(int i, const void* value) override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    bool handleKeyEvent(int charCode, uint32_t modifiers) override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    bool canTakeKeyFocus() override { return true; }
    void propertyChanged(const char* name) override;
    void outputControl(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;

    void setText(const std::string& text);
    void setText(const char* text) override { setText(std::string(text ? text : "")); }
    void clearText();
    const char* getText() const { return mText; }
    const char* getPlaceholder() const { return mPlaceholder; }
    bool isEditing() const { return mEditing; }
    // Drawn as disabled while it still takes clicks and keys: for an owner that keeps what is
    // typed until it can act on it.
    void setDimmed(bool on);
    bool isDimmed() const { return mDimmed; }
    // The string drawn at most widthPx wide: the text, or the placeholder while the text is empty.
    std::string getDisplayText(HB_Context* context, float widthPx);

    // Written directly by owners; none owned. A maximum length of 0 means the whole storage.
    HB_TextInputDelegate* textDelegate = nullptr;
    HB_View_MenuDelegate* menuDelegate = nullptr;
    HB_View_MouseDelegate* mouseDelegate = nullptr;
    HB_View_KeyDelegate* keyDelegate = nullptr;
    int32_t maximumLength = 0;

  private:
    void startEdit();
    void endEdit(bool cancelled);
    void textChanged();
    HB_Colour* textColour() const;
    bool looksEnabled() const { return isEnabled() && !mDimmed; }

    char mText[kTextCapacity] = {}; // the in-place editor writes here directly
    char mTextBeforeEdit[kTextCapacity] = {};
    std::string mTruncated;
    char mPlaceholder[kPlaceholderCapacity] = {};
    std::string mPlaceholderTruncated;
    bool mFitTextToRect = false;
    int32_t mTextTruncation = 1;
    bool mEditing = false;
    bool mKeepKeyFocus = false;
    bool mDoubleClickToEdit = false;
    bool mDimmed = false;
};
