#pragma once
/* HB_RootView: the control over the whole editor window; every control a skin builds is its
   descendant. It holds the GUI editor's workspace settings (the alignment grid, the transform
   and array-clone values the view manager's commands read) and shows them: the grid over the
   window in edit mode, the editor's global menu, and a strip of ten invisible shortcut buttons
   along its bottom edge that play editor keys. None of these settings is written to the skin:
   they start afresh with every rebuilt root view. GUI thread only. */

#include "Core/Control/HB_ViewControl.h"

#include <array>
#include <vector>

class HB_RootView : public HB_ViewControl
{
  public:
    static constexpr HB_AOMessage kMessageWriteProperties = 41, kMessageToggleGrid = 65,
                                  kMessageInspectorOpened = 75, kMessageShortcutText = 77,
                                  kMessageMissedShortcut = 78;
    static constexpr int kNumCloningModes = 19;
    static constexpr int kNumOfferedCloningModes = 18; // the last name is never offered
    static constexpr float kShortcutStripHeight = 24.f;
    static constexpr float kSnapDistance = 8.f;

    struct SpacingChoice
    {
        float value;
        char label[8];
    };
    static constexpr int kNumSpacingChoices = 25; // 8px .. 32px

    HB_RootView(HB_ViewMan* viewMan, const HB_Rect* bounds);

    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    const char* getTypeName() const override { return nullptr; }
    void listenerValueChanged(int listenPort, const void* value, const HB_PortDescriptor* port) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item) override;
    void drawEditFrame(HB_Context* context) override;
    void drawOverlay(HB_Context* context) override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;
    // The correction that moves point onto the grid line between it and zero, within 8 pixels.
    virtual bool snapToGrid(const vecT<float>& point, vecT<float>& correction);

    static const std::array<SpacingChoice, kNumSpacingChoices>& getSpacingChoices();
    static const char* getCloningModeName(int index);

    int32_t getGridSpacing() const { return mGridSpacing; }
    bool isGridVisible() const { return mGridVisible != 0; }
    int32_t getCloneArrayCount() const { return mCloneArrayCount; }
    int32_t getTransformX() const { return mTransformX; }
    int32_t getTransformY() const { return mTransformY; }
    int32_t getTransformWidthPercent() const { return mTransformWidthPercent; }
    int32_t getTransformHeightPercent() const { return mTransformHeightPercent; }
    // The inspector's editors write these fields directly.
    int32_t* getGridSpacingField() { return &mGridSpacing; }
    int32_t* getGridVisibleField() { return &mGridVisible; }
    int32_t* getCloneArrayField() { return &mCloneArrayCount; }
    int32_t* getTransformField(int which); // 0 x, 1 y, 2 width %, 3 height %
    const std::vector<const char*>& getShortcutButtonNames() const { return mShortcutButtonNames; }

  private:
    void toggleGrid();
    void addShortcutItems(int32_t menu);

    int32_t mGridSpacing = 20;     // pixels
    int32_t mGridVisible = 0;      // 0 or 1: shown, and snapping is on
    int32_t mCloneArrayCount = 8;  // members of an array clone, the two models included
    int32_t mTransformX = 0;       // pixels
    int32_t mTransformY = 0;       // pixels
    int32_t mTransformWidthPercent = 100;
    int32_t mTransformHeightPercent = 100;
    std::vector<const char*> mShortcutButtonNames; // static texts, strip order
    std::vector<int32_t> mShortcutButtonKeys;      // key codes, parallel to the names
};
