#pragma once
/* HB_View_Display: the control type "Display". It shows one integer parameter (a wave choice, a
   mode, a modulation source) as its value text or as a frame of a graphic, and edits it by
   dragging, clicking (iterate), the wheel or a value menu. On a modulation-target parameter it
   names the target, offers the target menu and drags a beam onto the control to modulate.

   HB_View_Display.cpp holds the model, mouse, wheel and drawing; HB_View_DisplayMenus.cpp the
   value menus, the value action and the editor's items; HB_View_DisplayTargets.cpp the target
   menu, the beam and the answers to dropped modulation sources. GUI thread only. */

#include "Controls/Modulation/HB_OverlayPanes.h"
#include "Core/Control/HB_FontControl.h"
#include "Model/HB_ValueToString.h"

#include <cstdint>
#include <string>
#include <vector>

class HB_ValueMenu;

class HB_View_Display : public HB_FontControl
{
  public:
    enum Port : int
    {
        kPortValue,  // "integer": an integer or a modulation-target parameter
        kPortMeter,  // "meter": positions the value graphic
        kPortTarget, // "target": offered when a source is dropped for a target
        kNumPorts,
    };
    enum ColourSlot : int
    {
        kColourBackground,
        kColourBorder,
        kColourText,
        kColourTextInactive,
        kNumColourSlots,
    };
    enum GraphicSlot : int
    {
        kGraphicBackground,
        kGraphicValue,
        kNumGraphicSlots,
    };
    enum DragMode : int32_t
    {
        kDragAuto,
        kDragForce,
        kDragMenu,
    };
    static constexpr float kMaxMenuRange = 49.f;     // "auto": a wider range drags
    static constexpr float kValueItemsRange = 40.f;  // a context click offers own values below this range
    static constexpr int32_t kUnassignIndex = 65535; // value index meaning "not assigned"
    static constexpr int kMaxCompanions = 7;
    static constexpr int kMaxCompanionItems = 99;
    static constexpr uint32_t kBeamOutRGBA = 0x00CCFFDDu, kBeamInRGBA = 0xFFFFFFBBu;
    static constexpr HB_AOMessage kMessageSourceChanged = 29, kMessageOfferPanes = 48,
                                  kMessagePageFollowed = 192;
    static constexpr uint32_t kClassModulation = 2048;

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_Display(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_Display() override;

    const char* getTypeName() const override { return "Display"; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override
    {
        return getPropertyDescriptors(descriptors);
    }
    bool connectParameterPort(int i, const HB_parameter* parameter) override;
    void setParameterValue(int i, const void* value) override;
    void setAndSendParameterValue(int i, const void* value) override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    bool mouseEnter(vecT<float> previous, vecT<float> point) override;
    void timer() override;
    bool timerRestsWhileHidden() const override { return true; } // it only polls what it shows
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                            const HB_NativeMenuEntry* item) override;
    bool findModSourceSelectorPort(int kind, const char* sourceName, int32_t index) override;
    void applyModSourceDrop(int kind, const char* sourceName, int32_t index) override;
    const HB_parameter* getModTargetParamInfo(int kind, const char* sourceName, int32_t index) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    void drawRaised(HB_Context* context, const HB_Rect& area) override;
    void copyBounds(HB_Rect* out) const override;
    void copyPropertiesTo(HB_ViewControl* copy) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;

    // --- value menus (HB_View_DisplayMenus.cpp) ---
    // The value items of the display's own parameter (null) or of another one.
    void addValueMenu(HB_Menu::Menu* menu, const HB_parameter* parameter);
    bool popUpValueMenu(vecT<float> point, uint32_t modifiers);
    // The action behind value items; parameter null for the display's own.
    void setValueIndex(int32_t index, const HB_parameter* parameter);
    void resetTargetCompanions();
    void addEditMenuItems(HB_Menu::Menu* menu);
    static bool isModMatrixTarget(HB_View_Interface* bridge, const HB_parameter* parameter);

    // --- modulation targets (HB_View_DisplayTargets.cpp) ---
    bool addModMatrixOptions(HB_Menu::Menu* menu);
    bool performContextMenu_Parameter(vecT<float> point, uint32_t modifiers);
    // The value naming a dropped source, or kNoValue.
    static constexpr int32_t kNoValue = -10000;
    int32_t findValueForModSource(int kind, const char* name, const HB_parameter* parameter);
    void getBeamBounds(bool replace);
    void drawTargetMarker(HB_Context* context, vecT<float> point);

    // The text shown and put in the info records.
    std::string getValueText(float v);
    float getShownValue() const { return mValue; }
    bool isDragArmed() const { return mDragArmed; }
    bool isBeamActive() const { return mBeamActive; }
    int32_t getDragMode() const { return mDragMode; }
    HB_ViewControl* getClientPane() const { return mClientPane; }
    static HB_ViewControl* getBeamTarget();

  private:
    HB_View_Interface* bridge() const;
    bool isAllowed(const HB_parameter& p, int32_t index) const;
    void commitInfoRecord(const HB_parameter& p);
    void sendValue(float v);
    void followClientPane(bool broadcast);
    void paintAlong(const vecT<float>* p);
    float dragAllowedSteps(const HB_parameter& p, float delta);
    int32_t wheelStep(const HB_parameter& p, int32_t n, int d, uint32_t modifiers);
    std::string targetText(HB_Context* context, float v);
    std::string indexedValueText(float v);
    void drawValueText(HB_Context* context, const HB_Rect& b);
    void beamDown(const vecT<float>* p);
    void beamDrag(const vecT<float>* p);
    void beamUp();
    // Ends a beam without assigning anything (the display goes while dragging one).
    void dropBeam();
    void addTargetList(HB_Menu::Menu& menu);

    // --- settings, from the script ---
    bool mIterate = false;
    bool mInvisibleDefault = false;
    bool mUpsideDown = false;
    bool mSortAlphabetically = false; // stored and written back only
    bool mOnlyOnOff = false;
    int32_t mDragMode = kDragAuto;
    int32_t mNormedMouseTravel = 0; // percent of the editor height for the whole range; 0: pixels
    int32_t mInactiveValue = 0;
    int32_t mFilterMode = 0;      // 0 "All", 1 "Module", 2 "Parameter"
    int32_t mModuleNameStyle = 0; // 0 short, 1 long
    int32_t mParameterNameStyle = 1;
    int32_t mTextTruncMode = 0;   // 0 none, 1 left
    float mTextTruncMargin = 8.f; // GUI units
    int32_t mMenuCompactMode = 0; // 0 "None", 1 "Section", 2 "Parameter"

    // --- state ---
    bool mDragArmed = false; // set by the first value drag, never cleared
    bool mFine = false;      // shift held at mouse-down
    bool mBeamActive = false;
    float mMinimum = 0.f, mMaximum = 16.f, mDefault = 0.f, mValue = 0.f;
    std::vector<HB_ValueToString::ValueName> mValueTexts;
    const HB_ValueMenu* mValueMenu = nullptr; // process-wide registry: never freed
    float mMeterValue = 0.f, mMeterMinimum = 0.f, mMeterMaximum = 0.f;
    HB_ViewControl* mClientPane = nullptr; // borrowed from the control tree
    vecT<float> mPointerPoint{0.f, 0.f};
    vecT<float> mBeamOrigin{0.f, 0.f};
    HB_OverlayFlags mHiddenOverlays{};
};
