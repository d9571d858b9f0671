#pragma once
/* HB_View_MultiOrder: the control type "MultiOrder", a strip of 16 boxes mirroring the 16 waves of
   an attached waveset editor. A box shows a 20-peak outline of its wave; a click selects the wave,
   an option-drag moves it, a command-click blends the waves between two boxes, an option-command
   click copies the current wave, and a context click offers "Morph", "Duplicate", "Exchange". The
   strip keeps no wave data: every change is an operation of the editor. Boxes animate towards
   their places on the GUI timer. GUI thread only. */

#include "Core/Control/HB_ViewControl.h"

#include <cstdint>

class HB_View_Multipoint;

class HB_View_MultiOrder : public HB_ViewControl
{
  public:
    static constexpr int kNumSlots = 16;
    static constexpr int kOutlinePoints = 20;
    static constexpr HB_AOMessage kMessageSlotChanged = kListenedLayerChanged.message; // from the attached editor: value = its slot
    static constexpr int32_t kCommandAttach = 16;          // the "Attach MultiPoint" items
    enum DragMode : int32_t
    {
        kDragSelect,
        kDragMove,
        kDragRange
    };
    enum ColourSlot : int
    {
        kColourBackground,
        kColourBorder,
        kColourDot,
        kColourLine,
        kColourText,
        kColourSelectBorder,
        kColourTweenBorder,
        kNumColourSlots
    };

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_MultiOrder(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_MultiOrder() override;

    // --- offered to the attached editor ---
    void activateSlot(int32_t slot);
    void setSlotCount(int32_t slot);
    // The editor is being destroyed: forget it.
    void clientGone(HB_View_Multipoint* client);

    const char* getTypeName() const override { return "MultiOrder"; }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    // The GUI editor's menu: the framework's items, then "Attach MultiPoint" listing every editor.
    int32_t performEditMenu(vecT<float> point, bool popUp) override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item) override;
    void setParameterValue(int, const void*) override {}
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void timer() override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    void setVisible(bool on, uint32_t layerMask = kAllLayers, bool withSiblings = false) override;
    void boundsChanged() override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;

    void attach(HB_View_Multipoint* client);
    void morph(int32_t slot);
    void duplicate(int32_t slot);
    void exchange(int32_t slot);

    // --- state ---
    HB_View_Multipoint* getClient() const { return mClient; }
    int32_t getCurrentSlot() const { return mCurrentSlot; }
    int32_t getTrailSlot() const { return mTrailSlot; }
    float getSlotPosition(int i) const { return mSlotPosition[i]; }
    float getSlotTarget(int i) const { return mSlotTarget[i]; }
    HB_Rect getSlotRect(int i) const { return mSlotRect[i]; }
    float getOutline(int slot, int j) const { return mSlotOutline[slot][j]; }

  private:
    void computeSlotRect(int i);
    int32_t slotAt(vecT<float> p) const;
    int32_t slotUnder(float x) const;
    void markAllStale();
    void markStale(int32_t slot) { activateSlot(slot); }
    void resetTargets();
    void rotateSlots(int32_t from, int32_t to);

    float mSlotPosition[kNumSlots];
    float mSlotTarget[kNumSlots];
    HB_Rect mSlotRect[kNumSlots];
    int32_t mOutlineStale[kNumSlots] = {};
    int32_t mStaleOutlineCount = 0;
    vecT<float> mLastMousePoint{0.f, 0.f};
    int32_t mMenuSlot = 0;
    int32_t mCurrentSlot = 0;
    int32_t mTrailSlot = 0;
    int32_t mInsertIndex = 0;
    int32_t mDragMode = kDragSelect;
    int32_t mTrailDelay = 0;
    HB_View_Multipoint* mClient = nullptr; // borrowed: it tells the strip when it goes
    float mSlotOutline[kNumSlots][kOutlinePoints];
};
