#pragma once
/* HB_View_Label: the editor's text label, the control type "Label". It shows a fixed text (at most
   254 characters), the text of a text parameter bound to its port "Text", a word-wrapped
   multi-line text set by its owner, or (metaDisplay) the loaded preset's meta information. A
   double click edits the text through the "HB_View_Label.edit" dialog. A text parameter larger
   than 32 bytes is kept in a long-text buffer of the parameter's capacity (capped).

   Any control may carry a label as its first child that names it: the name-label operations of
   HB_ViewControl (attachLabel adds one, setLabelText sets its text) live in this file, with
   getNameLabelText. GUI thread only. */

#include "Core/Control/HB_FontControl.h"
#include "Core/Layout/HB_Layout.h"
#include "Exchange/HB_Dialog.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HB_View_Label : public HB_FontControl, public HB_Layout::ResizeSetable
{
  public:
    enum Port : int
    {
        kPortText, // a text parameter; its maximum is its capacity in bytes
        kPortMenu, // declared for scripts; the label never reads it
        kNumPorts,
    };
    enum ColourSlot : int
    {
        kColourBackground,
        kColourText,
        kNumColourSlots,
    };
    static constexpr int kTextCapacity = 256;
    static constexpr int kMaxTextLength = 254;          // what setText keeps
    static constexpr int kShortTextSize = 32;           // a parameter text up to this stays in the text field
    static constexpr int32_t kMaxLongTextSize = 65536;  // a parameter's maximum is outside data: capped
    static constexpr int32_t kMetaTextSize = 4096;
    static constexpr float kHeightStep = 16.f;          // GUI units per tick of the height animation
    static constexpr HB_AOMessage kMessagePresetChanged = 71;
    static constexpr HB_AOMessage kMessageTextInputEnded = 68;

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_Label(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_Label() override;

    const char* getTypeName() const override { return "Label"; }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override { return getPropertyDescriptors(descriptors); }
    bool connectParameterPort(int i, const HB_parameter* parameter) override;
    void setParameterValue(int i, const void* value) override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    bool handleKeyEvent(int charCode, uint32_t modifiers) override;
    void timer() override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    HB_ViewControl* getControlInPoint(const vecT<float>* p, bool relative, HB_ViewControl* best) override;
    HB_ViewControl* clone(bool withSiblings, HB_ViewControl* newParent, float dx, float dy) override;
    void outputControl(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;

    void setText(const char* text) override;
    const char* getText() const { return mText; }
    void setMultiLineText(const std::string& text);
    // Builds the wrapped lines (multi-line mode only, while there are none); owners call it to
    // measure a label before placing it.
    void layoutLines(HB_Context* context);
    const std::vector<std::string>& getLines() const { return mLines; }
    virtual bool isParentLabel() const { return mParentLabel; }
    virtual void setParentLabel(bool on) { mParentLabel = on; }
    virtual void setTextLocked(bool on) { mTextLocked = on; }
    virtual void updateMetaDisplay();

    // Set directly by owners.
    void setMultiLine(bool on) { mMultiLine = on; }
    void setLineHeight(float height) { mLineHeight = height; }
    void setFitTextToRect(bool on) { mFitTextToRect = on; }

    // The text drawn: the long text while one is in use, else the text field.
    const char* getShownText() const;
    int32_t getLongTextSize() const { return mLongTextSize; }
    float getContentHeight() const { return mContentHeight; }
    void setContentHeight(float height) { mContentHeight = height; }

  protected:
    // The edit dialog; tests watch it.
    virtual void openEditDialog(const char* dialogName, const HB_Dialog::ResultCallback& callback,
                                const HB_Dialog::Values& values);

  private:
    struct TrackedBuffer
    {
        void operator()(char* block) const;
    };
    void textChanged();
    void useLongText(int32_t size);
    std::string elideEnd(HB_Context* context, std::string text, float widthPx) const;
    void drawWrapped(HB_Context* context, const char* text, const HB_Rect& clip, const HB_Rect& box);
    void drawLines(HB_Context* context, const HB_Rect& clip);
    void applyEditedText(bool intoLongText, const std::string& edited);

    char mText[kTextCapacity] = {};
    std::string mMultiLineText;
    std::string mTruncated; // the text shortened for "text truncation"; empty: not computed
    std::vector<std::string> mLines; // empty: not laid out
    bool mMultiLine = false;
    float mLineHeight = 0.f;
    bool mUserEdit = true;
    bool mParentLabel = false;
    bool mTextLocked = false;
    bool mParentTookClick = false;
    bool mMetaDisplay = false;
    bool mHasShadow = false; // kept for scripts; the label draws no shadow
    int32_t mLongTextSize = 0;
    std::unique_ptr<char, TrackedBuffer> mLongText; // mLongTextSize bytes while not null
    float mContentHeight = 0.f;
    bool mClickThrough = false;
    bool mFitTextToRect = false;
    int32_t mTextTruncation = 0; // 0 none, 1 left
    char mEditDialogName[64] = {};
    // The edit dialog answers after it has gone: its callback holds this only weakly, so a label
    // deleted meanwhile (its pane closed, the skin switched) is never written to.
    std::shared_ptr<char> mAlive = std::make_shared<char>(0);
};

// The text of the control's name label (its first child, when a label); a label's own text;
// otherwise null. Containers have no name label.
const char* getNameLabelText(HB_ViewControl* control);
