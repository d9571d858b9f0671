#pragma once
/* HB_View_LayerSelector: a strip of labelled cells, one per layer of its main client pane, that
   switches the layers of up to eight attached panes together ("LayerSelector" in skins). Without
   a pane it is a segmented selector of the integer parameter on its port, one cell per value.
   It can keep a default view (a layer name) in the editor preferences under its own name, switch
   layers by wheel, and show a hint while hovered. The MIDI-learn pane asks isThroughMidiLearn
   whether clicks on it pass while learning.

   HB_View_LayerSelector.cpp holds layout, values, panes, mouse and drawing;
   HB_View_LayerSelectorEditing.cpp the script lines, the GUI editor's menu and the edit-mode
   wheel that sets custom cell widths and text offsets. Panes are used only through the page
   operations of HB_ViewControl, so any page container works. GUI thread only. */

#include "Core/Control/HB_FontControl.h"

#include <array>
#include <cstdint>
#include <vector>

class HB_View_LayerSelector : public HB_FontControl
{
  public:
    enum Port : int
    {
        kPortInteger,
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
        kNumGraphicSlots,
    };
    static constexpr int kMaxPanes = 8;
    static constexpr int kLabelSize = 32; // 31 characters and the terminator
    static constexpr float kMinCellWidth = 32.f;
    static constexpr HB_AOMessage kMessageTextEdited = 68;
    static constexpr HB_AOMessage kMessageLayerChanged = kListenedLayerChanged.message;
    static constexpr HB_AOMessage kMessageViewInitialized = 75;
    static constexpr HB_AOMessage kMessageAttachMenu = 48;
    static constexpr int32_t kItemKindSwitch = 5;
    static constexpr int32_t kItemKindControl = 16;
    using Label = std::array<char, kLabelSize>;

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_LayerSelector(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_LayerSelector() override;

    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override { return getPropertyDescriptors(descriptors); }
    const char* getTypeName() const override { return "LayerSelector"; }
    bool connectParameterPort(int i, const HB_parameter* parameter) override;
    void setParameterValue(int i, const void* value) override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override { mouseDown(p, modifiers); }
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    bool mouseEnter(vecT<float> previous, vecT<float> point) override;
    void mouseExit(vecT<float> previous, vecT<float> point) override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;

    // Selects the main pane's first layer of that name and sends it; false without pane or name.
    virtual bool selectLayerByName(const char* name);
    // Index 1..7 with slot 0 taken: stored there. Otherwise toggles: an attached control leaves
    // its slot, another takes the first free one (none when all eight are taken); null clears all.
    virtual void attachClientPane(HB_ViewControl* control, int index);
    virtual bool isThroughMidiLearn() const { return mThroughMidiLearn; }

    // Lays the cells out for the current layer count (runs before drawing and hit tests).
    void layoutCells();
    // The first cell holding p, or -1.
    int hitCell(vecT<float> p) const;
    const std::vector<HB_Rect>& getCellRects() const { return mCellRects; }
    const std::vector<Label>& getCustomLabels() const { return mCustomLabels; }
    const std::vector<float>& getTextOffsets() const { return mTextOffsets; }
    HB_ViewControl* getClientPane(int slot) const { return mClientPanes[static_cast<size_t>(slot)]; }
    bool hasNoDefaultValue() const { return mNoDefaultValue; }
    const std::vector<Label>& getValueTexts() const { return mValueTexts; }
    bool isCustomSpacing() const { return mCustomSpacing; }

  private:
    HB_ViewControl* mainPane() const { return mClientPanes[0]; }
    int layerCount() const;
    bool boundToRegularParameter() const;
    HB_Rect innerRect() const;
    void layoutEqualCells(int count);
    void layoutCustomCells(int count);
    std::vector<HB_Rect> equalCells(int count) const;
    // Switches every attached pane to layer, sending it through the port after each.
    void switchPanes(int layer, bool send);
    void storeDefaultView();
    const char* layerLabel(int layer);
    void drawCells(HB_Context* context);
    void drawCell(HB_Context* context, const HB_Rect& cell, const char* label, bool current, float textOffset);
    float foregroundValue() const;
    bool wheelAdjustsCells(int delta, uint32_t modifiers, int& direction);
    void sendValue(float value);
    void addEditMenuItems(vecT<float> point);

    // GUI thread only.
    float mParamMin = 0.f;
    float mParamMax = 16.f;
    float mParamDefault = 0.f;
    float mCurrentValue = 0.f;
    bool mNoDefaultValue = false;
    bool mSkipSelected = false;
    bool mVertical = false;
    bool mScrolling = false;
    bool mMouseOverDisplay = false;
    bool mThroughMidiLearn = false;
    bool mAlwaysSyncToPrefs = false;
    bool mGroupUp = false; // kept for scripts; no effect here
    bool mCustomSpacing = false;
    std::vector<Label> mValueTexts;
    std::vector<Label> mCustomLabels;
    std::array<HB_ViewControl*, kMaxPanes> mClientPanes{}; // borrowed: the panes live in the tree
    std::vector<HB_Rect> mCellRects;
    std::vector<float> mTextOffsets;
};
