#pragma once
/* HB_View_MetaXY: the control type "MetaXY", a small pad that moves up to four X parameters by
   horizontal drags and up to four Y parameters by vertical drags (and the wheel), each from its
   value at the press, with a step chosen from the parameter's range. Command at the press moves
   the second and fourth of each axis the other way. In the GUI editor the selected controls'
   parameters can be assigned to an axis in one go.

   Display modes draw over the background (HB_View_MetaXYDrawing.cpp): "Pan & Width" a band for
   position and width, "Grab Feedback" a marker under the pointer and four quadrant indicators,
   "Scan Mix" the scanned positions fanned towards the output channel of the module's grid.
   GUI thread only. */

#include "Core/Control/HB_ViewControl.h"

#include <array>
#include <utility>

class HB_View_Grid;

class HB_View_MetaXY : public HB_ViewControl
{
  public:
    static constexpr int kPortsPerAxis = 4;
    enum Port : int32_t
    {
        kPortFirstX = 0,
        kPortFirstY = 4,
        kNumPorts = 8
    };
    enum Colour : int32_t
    {
        kColourDisplayInfo,
        kColourScan1, // Scan 1..4
        kColourFrame = 5,
        kColourNupsie,
        kNumColours
    };
    enum Graphic : int32_t
    {
        kGraphicBackground,
        kGraphicActiveState,
        kGraphicGrabFeedback,
        kGraphicFirstIndicator, // Indicator 1..4
        kNumGraphics = kGraphicFirstIndicator + 4
    };
    enum DisplayMode : int32_t
    {
        kDisplayNone,
        kDisplayPanWidth,
        kDisplayGrabFeedback,
        kDisplayScanMix,
        kDisplayUnnamed
    };
    // Edit-menu items: command 5 with argument 1 or 2, command 16 with a display mode + 3, and the
    // value-to-string choices told apart by their submenu.
    static constexpr int32_t kCommandAssign = 5, kCommandDisplay = 16;
    static constexpr int32_t kConverterNoneX = 0x80010, kConverterNoneY = 0xc0010;
    static constexpr float kGrabFadeStart = 0.5f, kGrabFadeStep = 0.08f;
    static constexpr float kGrabRange = 50.f; // drag distance in which the grab marker fades out

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_MetaXY(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "MetaXY"; }
    bool canWriteScript() const override { return true; }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override
    {
        return getPropertyDescriptors(descriptors);
    }
    bool connectParameterPort(int i, const HB_parameter* parameter) override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    void timer() override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    void outputControl(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;

    // The grid channel 0..3 of the X parameter's module, or -1.
    int32_t getTargetChannel();
    // Pan -1..1 (or 0..1) and width of the last connected port of each axis.
    std::pair<float, float> getPanWidth();
    void assignFromSelection(bool xAxis);
    int32_t getDisplayMode() const { return mDisplayMode; }
    float getDragStepX() const { return mDragStepX; }
    float getDragStepY() const { return mDragStepY; }
    float getGrabFade() const { return mGrabFade; }
    bool isGrabbing() const { return mGrabbing; }

  private:
    static bool isXPort(int i) { return i < kPortFirstY; }
    float currentValue(int port);
    void sendClamped(int port, float v);
    void showValueInfo(int port, float v);
    void dragTo(vecT<float> p);
    bool takeSelectedParameter(HB_ViewControl* sender);
    void drawPanWidth(HB_Context* context, float left, float right);
    void drawGrabFeedback(HB_Context* context);
    void drawScanMix(HB_Context* context);
    float axisExtent(int firstPort);
    bool chooseConverter(const HB_NativeMenuEntry* item);

    // GUI thread only.
    std::array<float, kNumPorts> mStartValue{};
    std::array<float, kNumPorts> mPortMinimum;
    std::array<float, kNumPorts> mPortMaximum;
    vecT<float> mGrabStart{0.f, 0.f}, mGrabPoint{0.f, 0.f};
    float mDragStepX = 1.f, mDragStepY = 1.f;
    float mSensitivityX = 1.f, mSensitivityY = 1.f;
    bool mControlFlag = false;
    bool mFineFlag = false;
    bool mInvertFlag = false;
    bool mGrabbing = false;
    bool mInverseFan = false, mCenteredSingleNupsie = false, mFanToSingleNupsie = false;
    HB_View_Grid* mCachedGrid = nullptr; // borrowed: a grid control of the same editor
    float mNupsiHeight = 8.f;
    int32_t mManualChannel = 0; // 0 automatic, 1..4 a fixed channel
    int32_t mShownChannel = -1;
    float mGrabFade = 0.f;
    int32_t mDisplayMode = kDisplayNone;
    float mDisplayLineWidth = 1.5f;
    float mDisplayPaddingSides = 0.f;
    float mDisplayPaddingHigh = 0.f;
    int32_t mConverterMenuX = -1, mConverterMenuY = -1; // submenus of the open edit menu
};
