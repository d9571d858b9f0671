#pragma once
/* HB_View_WireOut: the plug of one modulation source ("Wire Out"), named "Wire@" and the source's
   name. A drag from it pulls a new wire that connects the wire input it is released on; a drag
   with the right button moves every wire of this source to the output it is released on (or
   disconnects them all). Wires are drawn above the control tree: while dragging, the output
   stands in the view manager's raised list and drawRaised paints the loose wire. GUI thread only. */

#include "Controls/Racks/HB_WirePainting.h"
#include "Core/Control/HB_ViewControl.h"

#include <array>

class HB_View_WireOut : public HB_ViewControl
{
  public:
    enum ColourSlot : int
    {
        kColourRing,
        kColourInner,
        kColourWire,
        kNumColourSlots,
    };
    static constexpr const char* kNamePrefix = "Wire@";

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_WireOut(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_WireOut() override;

    // A wire output ignores every message.
    void receiveMessage(HB_Object*, HB_AOMessage, int32_t, void*) override {}
    const char* getTypeName() const override { return "Wire Out"; }
    void reassignPorts(int moduleIndex, bool withSiblings) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    void drawRaised(HB_Context* context, const HB_Rect& area) override;
    void copyBounds(HB_Rect* out) const override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;

    void setWireColour(HB_Colour* colour) { setColour(colour, kColourWire); }
    HB_Colour* getWireColour() const { return getColour(kColourWire); }
    // Recomputes the drag path when asked, then asks for a redraw of it.
    void updateWirePath(bool recompute);
    int getColourIndex() const { return mColourIndex; }
    bool isMovingAll() const { return mMoveAll; }

  private:
    void invalidateLine();

    // GUI thread only.
    vec2 mStart{0.f, 0.f}, mEnd{0.f, 0.f};
    std::array<vec2, HB_Wires::kMaxOutputPathPoints> mPath{};
    int mPathCount = 0;
    bool mMoveAll = false;
    int mColourIndex = 0;
};
