#pragma once
/* HB_View_ControlLink: the control type "ControlLink", a small control standing for two other
   controls of the editor (found by name, not owned): presses, drags, releases, double clicks, wheel
   steps, keys, hover and MIDI learn reaching the link go on to both, so one gesture moves both.
   Drags to the first can be mirrored through the press point (so the two move oppositely), and
   Return copies the first's value into the second. A press on a linked control's visible matrix
   spot goes to that control alone. GUI thread only. */

#include "Core/Control/HB_ViewControl.h"

#include <vector>

class HB_View_ControlLink : public HB_ViewControl
{
  public:
    enum Graphic : int32_t
    {
        kGraphicBackground,
        kGraphicActiveState,
        kNumGraphics
    };
    static constexpr int32_t kActiveTicks = 3; // the active state outlasts the last use by this many ticks
    static constexpr int32_t kCommandLinkItem = 16;
    static constexpr HB_AOMessage kMessageLinkMenu = 191; // knobs and sliders offer themselves

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_ControlLink(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "ControlLink"; }
    bool canWriteScript() const override { return true; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override
    {
        return getPropertyDescriptors(descriptors);
    }
    void setParameterValue(int /*i*/, const void* /*value*/) override {} // the dummy port hears nothing
    // A linked control that goes is forgotten: the links are borrowed.
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    bool mouseEnter(vecT<float> previous, vecT<float> point) override;
    void mouseExit(vecT<float> previous, vecT<float> point) override;
    bool handleKeyEvent(int charCode, uint32_t modifiers) override;
    void timer() override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    void drawMidiAssignMarker(HB_Context* context, const HB_Rect& rect) override;
    bool canTakeKeyFocus() override { return true; }
    HB_ViewControl* getControlInPoint(const vecT<float>* p, bool relative, HB_ViewControl* best) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    void getMidiLearnableParams(std::vector<const HB_parameter*>& list) override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;
    // The learn and lock items of the linked knobs' and sliders' parameters, ordered by long name.
    void addNativeMIDIandLockItems(int32_t parentMenu);
    // The control under the link's centre, the link itself left out.
    virtual HB_ViewControl* findControlBelow();

    HB_ViewControl* getLinkedControl(int n) const { return n == 1 ? mLinked1 : mLinked2; }
    void setLinkedControl(int n, HB_ViewControl* control) { (n == 1 ? mLinked1 : mLinked2) = control; }
    bool isActive() const { return mPressed || mActiveTicks > 0; }
    // The "isMidiLearnable" switch: off, the learn pane treats the link as an ordinary control.
    bool isMidiLearnable() const { return mMidiLearnable; }

  private:
    enum class Spot
    {
        None,
        First,
        Second
    };
    Spot findMatrixSpotHit(vecT<float> p) const;
    bool reachesFirst(Spot spot) const { return mLinked1 && spot != Spot::Second; }
    bool reachesSecond(Spot spot) const { return mLinked2 && spot != Spot::First; }
    Spot storedSpot() const { return mSpot1Hit ? Spot::First : mSpot2Hit ? Spot::Second : Spot::None; }
    void storeSpot(Spot spot);
    void dragStep(vecT<float> p);
    bool contextPress(vecT<float> p, uint32_t modifiers);
    bool copyFirstIntoSecond();
    bool linkFromMenu(const HB_NativeMenuEntry* item);
    void lockLinkedKnobs(bool lock);

    // GUI thread only. The linked controls are borrowed: other controls of the same editor.
    HB_ViewControl* mLinked1 = nullptr;
    HB_ViewControl* mLinked2 = nullptr;
    vecT<float> mPressPoint{0.f, 0.f};
    bool mContextPress = false; // drags are ignored until the next press
    bool mPressed = false;
    int32_t mActiveTicks = 0;
    int32_t mLinkMenuId1 = 0, mLinkMenuId2 = 0;
    bool mMirrorFirst = false;
    bool mSearchingBelow = false;
    bool mMidiLearnable = true;
    bool mSwitchProportional = false;
    bool mForwardRightClick = false;
    bool mSpot2Hit = false, mSpot1Hit = false;
    std::vector<const HB_parameter*> mMenuParameters; // for the context menu's learn and lock items
};
