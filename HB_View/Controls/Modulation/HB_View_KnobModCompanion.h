#pragma once
/* HB_View_KnobModCompanion: the control type "KnobModCompanion", a small editor beside a knob (its
   target) that shows and edits the modulation of the knob's parameter. Parameters that can be
   modulated this way have two partners in their module, named after their long name plus " Source"
   and " Depth". The companion binds a mini knob child to the depth and a display child to the
   source, colours itself after the source, and hangs a draw procedure on the target knob that
   draws the ring the modulation sweeps. It finds its partners by name alone. GUI thread only. */

#include "Controls/Basic/HB_View_Knob.h"
#include "Core/Control/HB_ViewControl.h"

class HB_Colour;
class HB_View_Display;

namespace HB_View_KnobModCompanion
{

class Control : public HB_ViewControl
{
  public:
    enum ColourSlot : int
    {
        kColourRing,
        kColourRingHighlight,
        kNumColourSlots,
    };
    static constexpr HB_AOMessage kMessageEditorBuilt = 75;
    static constexpr HB_AOMessage kMessagePaneShown = kListenedLayerChanged.message;
    static constexpr HB_AOMessage kMessageSourcesInUse = kListenedUsageUpdated.message;

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    Control(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~Control() override;

    const char* getTypeName() const override { return "KnobModCompanion"; }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override
    {
        return getPropertyDescriptors(descriptors);
    }
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                            const HB_NativeMenuEntry* item) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;

    void setTargetKnob(HB_View_Knob* knob);
    HB_View_Knob* getTargetKnob() const { return mTargetKnob; }
    void handleViewInitialized();
    void reconnectPorts(HB_View_Knob* miniKnob, HB_View_Display* display);
    void connectSubViewParameters(HB_View_Knob* miniKnob, HB_View_Display* display, int32_t module,
                                  const std::string& sourceName, const std::string& depthName);
    void refreshModulation();
    HB_View_Knob* findMiniKnob() const;
    HB_View_Display* findDisplay() const;
    const HB_View_Knob::RingStyle& getRing() const { return mRing; }

  private:
    bool createSubViews();
    void deleteSubViews();
    void connectPorts(HB_View_Knob* miniKnob, HB_View_Display* display);
    void installDrawProc();
    void removeDrawProc();
    void drawRing(HB_Context* context);

    HB_View_Knob* mTargetKnob = nullptr; // borrowed: a control of the same editor
    HB_View_Knob::RingStyle mRing;
    HB_Colour* mModColour = nullptr;          // borrowed from the skin
    HB_Colour* mModHighlightColour = nullptr; // borrowed from the skin
    bool mHideModKnobForNone = false;
};

} // namespace HB_View_KnobModCompanion
