#pragma once
/* HB_View_EditMenus ("EditMenus"): one rider of the GUI editor's inspector. A rider is pointed at
   one thing of another control, its owner (a colour or graphic slot, a port, the name, a property,
   an integer with optional choice names, a channel of a colour, a layer), shows it as a line of
   text or a bar, lets the user change it with the mouse, the wheel, a double click or a pop-up
   menu, and follows changes made elsewhere by polling its source on every GUI tick.

   The rider borrows pointers into its owner (value, text buffer) and into colours. So that
   deleting either while it is shown cannot leave them dangling, a rider points itself at nothing
   when its owner broadcasts that it is gone, and the view manager tells every rider when a colour
   goes (forgetColour). The pop-up menus live in HB_View_EditMenusMenus.cpp; copy and paste of a
   colour component use the riders' colour clipboard of HB_ColourTexts.h. GUI thread only. */

#include "Core/Objects/HB_GuiObject.h"
#include "Core/Control/HB_ViewControl.h"
#include "Scripts/HB_ColourComponentRider.h"
#include "Scripts/iInternalPaletteDrag.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class HB_Colour;
class HB_Graphic;
struct HB_parameter;

class HB_View_EditMenus : public HB_ViewControl, public iInternalPaletteDrag, public iColourComponentRider
{
  public:
    enum Mode : int32_t
    {
        k_EditmenuMode_Value = 0,
        k_EditmenuMode_Colour = 1,
        k_EditmenuMode_Graphic = 2,
        k_EditmenuMode_Parameter = 3,
        k_EditmenuMode_Text = 4,
        k_EditmenuMode_ColourComponent = 6,
        k_EditmenuMode_Layer = 7,
        k_EditmenuMode_Property = 8,
    };
    // Component types of showColourComponent; any type outside 1..7 is red.
    enum Component : int32_t
    {
        kRed,
        kGreen,
        kBlue,
        kAlpha,
        kLocation,
        kHue,
        kSaturation,
        kBrightness,
    };
    enum ColourSlot
    {
        kSlotBackground,
        kSlotBorder,
        kSlotText,
        kSlotHiLite,
        kNumColourSlots
    };
    static constexpr HB_AOMessage kMessageRiderChanged = 110;
    static constexpr HB_AOMessage kMessageColourChanged = 57;
    static constexpr HB_AOMessage kMessageNameChanged = 202;
    static constexpr int32_t kContextMenu = 0;
    static constexpr int32_t kCommandControlSpecific = 5, kCommandChooseValue = 27;
    static constexpr float kRowHeight = 20.f; // a cloned rider sits this far below its model
    static constexpr int kTextSize = 64;

    HB_View_EditMenus(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_EditMenus() override;
    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "EditMenus"; }

    // --- pointing the rider: each replaces what was shown before ---
    virtual void showProperty(HB_ViewControl* owner, const HB_View_Property::Descriptor& descriptor);
    // names (may be null) holds maximum - minimum + 1 names; fewer when an empty name ends it.
    virtual void showValueList(HB_ViewControl* owner, const char* label, int32_t* value,
                               const HB_Name32* names, int32_t minimum, int32_t maximum);
    virtual void showColourSlot(HB_ViewControl* owner, int index);
    void showColourComponent(HB_ViewControl* owner, HB_Colour* colour, int type, bool highlighted) override;
    virtual void showGraphicSlot(HB_ViewControl* owner, int index);
    virtual void showParameterPort(HB_ViewControl* owner, int index);
    virtual void showLayer(HB_ViewControl* owner, int index);
    virtual void showText(HB_ViewControl* owner, char* buffer, int32_t capacity, const char* label);
    virtual void updateText();
    virtual void applyValue();
    // Owner, value, text and colour all let go: the rider draws " . " until pointed again.
    void showNothing();
    // Every rider of the process that shows this colour (or one of its elements) shows nothing.
    static void forgetColour(const HB_Colour* colour);

    bool acceptsPaletteDrag(const char* kind) override;
    void performPaletteDrop(HB_GuiObject* object, const char* kind) override;
    // Adds the choice items; the native entry number of the current choice, 0 when none.
    virtual int32_t buildChoiceMenu();

    // --- HB_ViewControl ---
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    void timer() override;
    bool timerRestsWhileHidden() const override { return true; } // it only polls what it shows
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>*, uint32_t) override {}
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                            const HB_NativeMenuEntry* item) override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;
    void copyPropertiesTo(HB_ViewControl* copy) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;

    // --- what the rider shows, for the editor's other views and tests ---
    int32_t getMode() const { return mMode; }
    const char* getText() const { return mText; }
    const char* getCaption() const { return mCaption; }
    int32_t getValue() const { return mValue; }
    int32_t getMinimum() const { return mMinimum; }
    int32_t getMaximum() const { return mMaximum; }
    HB_ViewControl* getOwner() const { return mOwner; }
    const void* getReferencePointer() const { return mReferencePointer; }
    bool getIterate() const { return mIterate; }
    bool isHighlighted() const { return mHighlighted; }
    int getNumChoices() const { return static_cast<int>(mChoices.size()); }
    // The text the rider draws now (choice name, value, shown text, layer or property).
    std::string getDisplayText() const;

    // The rider of that name under root; when it is missing, a clone of the model rider (found by
    // its name) moved down by dy and given the name. Null, with a log line, without a model.
    static HB_View_EditMenus* findOrCloneRider(HB_ViewControl* root, const char* name, const char* modelName,
                                               float dy);

  private:
    void setCaption(const char* text);
    void storeValue(int32_t value);
    int32_t channelToValue(float channel) const;
    void copyChoices(const HB_Name32* names, int32_t count);
    bool isToggle() const { return mMinimum == 0 && mMaximum == 1; }
    void showSlot(HB_ViewControl* owner, int index, Mode mode, const char* noOwnerCaption);
    void* slotObject() const;
    void drawComponent(HB_Context* context);
    bool isBooleanProperty() const;
    bool isFloatProperty() const;
    // --- pop-up menus (HB_View_EditMenusMenus.cpp) ---
    bool openChoiceMenu(vecT<float> point);
    bool openColourMenu(vecT<float> point, uint32_t modifiers);
    bool openGraphicMenu(vecT<float> point);
    bool openParameterMenu(vecT<float> point);
    bool openComponentMenu(vecT<float> point);

    // GUI thread only. The pointers borrow from the owner and the colour tree (see above).
    bool mIterate = false;
    int32_t mMode = k_EditmenuMode_Value;
    HB_ViewControl* mOwner = nullptr;
    const void* mReferencePointer = nullptr; // colour, graphic or parameter last shown
    HB_Colour* mColour = nullptr;            // component mode: the colour whose channel is shown
    char* mTextSource = nullptr;             // text mode: the owner's buffer
    int32_t mTextCapacity = 0;
    int32_t mIndex = 0;
    int32_t* mValuePointer = nullptr;
    float* mChannel = nullptr; // component mode: the shown channel of mColour
    int32_t mAlignment = 1;
    int32_t mVerticalAlignment = 1;
    float mFontSize = 9.f;
    float mTextOffset = -2.f; // y offset of the text rectangle
    int32_t mMinimum = 0;
    int32_t mMaximum = 16;
    int32_t mValue = 0;
    char mText[kTextSize] = {};
    // What the in-place editor edits: copied back into the owner's buffer only while the rider
    // still shows it, so an owner deleted during the edit is never written.
    char mEditText[kTextSize] = {};
    char mCaption[32] = {};
    std::vector<std::array<char, 32>> mChoices;
    vecT<float> mAnchor;
    HB_View_Property::Descriptor mProperty;
    bool mHsv = false;
    bool mHighlighted = false;
    bool mApplyToColour = false;
    int32_t mComponent = kRed;
    bool mInTextInputEnd = false;
};
