#pragma once
/* HB_View_ModClient: the base of the value controls that can be modulation destinations (the knob
   and the slider derive from it). It adds to a control:
   - the matrix spot, a small round handle at a skin-set place: shown while the control's parameter
     is the destination of a matrix route or the control is attached to one; dragging it, turning
     the wheel over it, double-clicking it or typing a number after a press on it edits that route's
     Depth (the matrix target);
   - the attachment to a modulation assigner, which sets and clears the matrix target and itself
     together (HB_View_ModAssigner::updateMatrixClients); message 29 of another source detaches;
   - drawModulation, where a subclass draws its modulation display in the assigner's colours;
   - the modulation menu (MC_createMenu, HB_View_ModClientMenu.cpp) that a subclass merges into its
     context menu.
   A subclass calls the spot handlers first in its own mouse, wheel and double-click handlers and
   treats the event as taken when one answers true; it draws the spot after its face when
   isMatrixSpotVisible. Every change is a parameter edit through the view interface, recorded for
   undo. GUI thread only. */

#include "Controls/Modulation/HB_View_Modulation.h"
#include "Core/Control/HB_ViewControl.h"

#include <memory>
#include <optional>
#include <vector>

class HB_Colour;
class HB_View_ModAssigner;
struct ModMatrixModulation;
namespace HB_Menu
{
class Menu;
}

class HB_View_ModClient : public HB_ViewControl
{
  public:
    static constexpr HB_AOMessage kMessageSourceSelected = 29; // value: a source index, -1 none
    static constexpr int kNumSpotProperties = 5;

    HB_View_ModClient(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_ModClient() override;

    // The subclass's modulation display; depth is the matrix target's raw value. Flag: always false.
    virtual void drawModulation(HB_Context* /*context*/, bool /*flag*/, HB_Colour* /*beam*/, HB_Colour* /*second*/,
                                float /*depth*/)
    {
    }

    // --- the spot ---
    vecT<float> getSpotCenter() const;
    float getSpotRadius() const; // drawn radius, pixels
    bool hitsMatrixSpot(vecT<float> point) const;
    bool isMatrixSpotVisible();
    bool hasMatrixTarget() const { return mMatrixTarget != nullptr; }
    void drawMatrixSpot(HB_Context* context);
    bool matrixSpotMouseDown(vecT<float> point, uint32_t modifiers);
    bool matrixSpotMouseDrag(vecT<float> point);
    bool matrixSpotMouseUp();
    bool matrixSpotScrollWheel(int ignored, int steps, uint32_t modifiers);
    bool matrixSpotDoubleClick(vecT<float> point);

    // --- the modulation menu: null when the parameter takes no modulation or nothing is offered ---
    std::unique_ptr<HB_Menu::Menu> MC_createMenu(const HB_parameter* parameter);

    // --- the attachment, set and cleared by the assigner and the menu ---
    const HB_parameter* getMatrixTarget() const { return mMatrixTarget; }
    HB_View_ModAssigner* getAssigner() const { return mAssigner; }
    // Both at once; a change redraws. True when something changed.
    bool attach(const HB_parameter* matrixTarget, HB_View_ModAssigner* assigner);
    void detach() { attach(nullptr, nullptr); }
    // Written and compared only by the attached assigner's timer.
    float getShownDepth() const { return mShownDepth; }
    void setShownDepth(float depth) { mShownDepth = depth; }

    // --- framework overrides ---
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override { return getPropertyDescriptors(descriptors); }
    void beginWheelEdit() override;
    void endWheelEdit() override;
    void mouseEditAbandoned() override;
    void drawOverlay(HB_Context* context) override;
    HB_ViewControl* getControlInPoint(const vecT<float>* p, bool relative, HB_ViewControl* best) override;
    // After a press on the spot, typed numbers edit the attached depth, not the control's own
    // parameter (the press gave the control the key focus).
    const HB_parameter* keyEditParameter() override;
    float keyEditValue() override;
    void setKeyEditValue(float value) override;

  private:
    bool keysEditDepth() const { return mKeysEditDepth && mMatrixTarget; }
    float targetValue() const;
    void setTargetValue(float value);
    HB_Colour* skinColour(const char* name) const;
    class HB_View_Interface* viewInterface() const;
    // the menu's actions (HB_View_ModClientMenu.cpp)
    void addModulationRoute(int32_t source, int32_t target);
    void removeModulationRoute(const ModMatrixModulation& route, int32_t dest);
    void removeAllModulationRoutes(const std::vector<ModMatrixModulation>& routes);
    void selectModulationRoute(const ModMatrixModulation& route, const HB_parameter* depth);

    // GUI thread only. Both pointers borrowed: the parameter from the view interface's tables, the
    // assigner from the control tree (it detaches its clients before it goes).
    const HB_parameter* mMatrixTarget = nullptr;
    HB_View_ModAssigner* mAssigner = nullptr;
    float mSpotX = 90.f;            // centre, percent of the width
    float mSpotY = 10.f;            // centre, percent of the height
    float mSpotRadius = 8.f;        // drawn radius, percent of the width
    float mSpotActiveRadius = 10.f; // hit radius, pixels
    vecT<float> mLastDragPoint{0.f, 0.f};
    bool mSpotEnabled = true;
    bool mDraggingDepth = false;
    bool mFineAdjust = false;
    bool mKeysEditDepth = false; // the last press on the control landed on the spot
    float mShownDepth = 0.f;
    // the matrix target's host gesture while a drag or a wheel gesture on the spot lasts
    std::optional<HB_View_Modulation::GestureGroup> mDepthGesture;
};
