#pragma once
/* HB_View_Button: the control type "Button On-Off", the editor's on/off switch over one integer
   parameter: on when the value equals the on value, and a click switches between the on value and
   the bottom of the range. The same class is the editor's command button (a four-character code
   run by the view manager), the trigger of other controls' named actions, the opener of a client
   pane, a momentary push button (on for at least three timer ticks), a blinking indicator, and a
   member of a master group whose members set the master's parameter to their own on values.
   GUI thread only. */

#include "Controls/Basic/HB_View_Delegates.h"
#include "Controls/Modulation/View_ButtonAction.h"
#include "Core/Control/HB_ViewControl.h"
#include "Model/HB_ValueToString.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class HB_View_Pane;

// A four-character command code, most significant byte first ("undo" is 0x756E646F).
constexpr uint32_t buttonCommand(const char (&code)[5])
{
    return (static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(code[3]));
}

class HB_View_Button : public HB_ViewControl, public View_ButtonActionClient
{
  public:
    enum Port : int
    {
        kPortValue,
        kPortMirror,
        kPortContextMenu,
        kNumPorts,
    };
    enum ColourSlot : int
    {
        kColourBackground,
        kColourBorder,
        kColourText,
        kColourBackgroundHilite,
        kColourTextHilite,
        kNumColourSlots,
    };
    enum GraphicSlot : int
    {
        kGraphicBackground,
        kGraphicForeground,
        kGraphicOn,
        kGraphicOff,
        kNumGraphicSlots,
    };
    static constexpr HB_AOMessage kMessageMasterValue = 47;
    static constexpr HB_AOMessage kMessageViewInitialized = 75;
    static constexpr size_t kTextSize = 128;
    static constexpr int32_t kReleaseTicks = 3;
    static constexpr uint32_t kCommandLink = buttonCommand("_lnk"), kCommandWeb = buttonCommand("_web"),
                              kCommandUndo = buttonCommand("undo"), kCommandRedo = buttonCommand("redo"),
                              kCommandNextPreset = buttonCommand("nepr"), kCommandPreviousPreset = buttonCommand("pvpr");
    // Milliseconds of a steady clock; tests give their own.
    using Clock = std::function<uint64_t()>;

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_Button(HB_ViewMan* viewMan, const HB_Rect* bounds);

    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override { return getPropertyDescriptors(descriptors); }
    const char* getTypeName() const override { return "Button On-Off"; }
    std::string getClientName() const override { return getName(); }
    bool connectParameterPort(int i, const HB_parameter* parameter) override;
    void setParameterValue(int i, const void* value) override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseEnter(vecT<float> previous, vecT<float> point) override;
    void mouseExit(vecT<float> previous, vecT<float> point) override;
    void timer() override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    HB_ViewControl* clone(bool withSiblings, HB_ViewControl* newParent, float dx, float dy) override;
    // every setting a script gives it is a descriptor or a line of outputProperties
    bool canWriteScript() const override { return true; }
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;
    // The same entries as the native edit menu, as actions of a built menu.
    void addEditMenuItems(HB_Menu::Menu* menu);

    // The label of both states becomes text (cut to the field), push-only and the command code are set.
    void setCommand(uint32_t code, const char* text, bool pushOnly);
    // The value becomes the range's minimum (0), maximum (1) or default (2); no redraw, nothing sent.
    void setState(int index);
    // True when the value is the range's maximum (not the on value).
    bool isOn() const { return mValue == mRange[1]; }
    void showInfo();
    // The information menu of the "_web" button; the menu's answer.
    int32_t performContextMenu(vecT<float> point, uint32_t modifiers);
    // The user guide in the documentation folder; empty when there is none or more than one candidate.
    std::string findUserGuide();
    // Writes the view manager's undo history to the debug log.
    void printUndoHistory();
    // The build's identity: "product: .. plugin: .. version: a.b.c branch: .. hash: .. (..)".
    std::string getBuildText();

    float getButtonValue() const { return mValue; }
    float getOnValue() const { return mOnValue; }
    uint32_t getCommand() const { return mCommand; }
    bool isPushOnly() const { return mPushOnly != 0; }
    bool isMaster() const { return mIsMaster; }
    HB_View_Button* getMaster() const { return mMaster; }
    HB_View_Pane* getClientPane() const { return mClientPane; }
    const char* getOnText() const { return mOnText; }
    const char* getOffText() const { return mOffText; }
    bool isBlinkPhaseOn() const { return mBlinkPhaseOn; }
    const std::string& getInfoText() const { return mInfoText; }

    // Set by an owning control; offered every press first.
    HB_View_MenuDelegate* menuDelegate = nullptr;
    Clock clock;

  private:
    // The press of a slave: the master's parameter goes to this button's on value.
    bool pressAsSlave();
    void toggle();
    bool runCommand(vecT<float> point, uint32_t modifiers);
    void release();
    void syncPane(float value);
    bool drawsOn() const { return mValue == mOnValue; }
    void updateBlink();
    void showHint(const char* text);
    const char* commandHint() const;
    // The actions the other controls offer, each once, in tree order.
    std::vector<View_ButtonAction*> offeredActions();
    // One checkable item per offered action, in the native submenu.
    void addActionItems(HB_ViewMan& viewMan, int32_t submenu);
    void toggleAction(View_ButtonAction* action);

    float mRange[3] = {0.f, 1.f, 0.f}; // minimum (the off value), maximum, default
    float mValue = 0.f;
    float mOnValue = 1.f;
    char mOffText[kTextSize] = "Off";
    char mOnText[kTextSize] = "On";
    int32_t mAlignment[2] = {1, 1};
    float mFontSize = 9.f;
    float mTextOffset = -2.f;
    int32_t mPushOnly = 0;
    uint32_t mCommand = 0;
    HB_View_Pane* mClientPane = nullptr; // borrowed: a control of the tree
    bool mIsMaster = false;
    HB_View_Button* mMaster = nullptr; // borrowed: a control of the tree
    int32_t mReleaseCountdown = 0;
    bool mPaneLit = false;
    std::vector<HB_ValueToString::ValueName> mValueNames;
    uint64_t mLastBlinkCheck = 0;
    float mBlinkPeriod = 0.f; // seconds
    bool mBlinkPhaseOn = false;
    uint64_t mLastBlinkPhase = 0;
    std::string mInfoText;
    bool mPointerInside = false; // between mouseEnter and mouseExit
};
