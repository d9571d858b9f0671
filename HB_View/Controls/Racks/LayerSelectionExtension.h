#pragma once
/* LayerSelectionExtension: lets an ordinary control (the slider) switch the layers of up to eight
   client panes with its normalised value. The control owns one by value, forwards its script
   properties ("clientpane"), its edit menu and menu results to it, and calls selectNormalised
   from its user-edit path. Panes are borrowed; scripts attach them by name after they exist.
   GUI thread only. */

#include <array>
#include <cstdint>
#include <cstdio>

class HB_ViewControl;
class HB_ViewMan;
struct HB_NativeMenuEntry;

class LayerSelectionExtension
{
  public:
    static constexpr int kMaxPanes = 8;
    static constexpr int kMaxLayerIndex = 31;
    static constexpr int32_t kItemKindControl = 16;

    // index 1..7 while slot 0 is taken stores directly; otherwise toggles the control's
    // attachment (null detaches all). True when the attachment changed.
    bool attachPane(HB_ViewControl* control, int index);
    void updateLayerRange(bool apply);
    void selectNormalised(float value);
    void applyLayer();
    void addEditMenuItems(HB_ViewMan* viewMan, uint32_t flags);
    bool handleMenuItem(int32_t owner, bool chosen, const HB_NativeMenuEntry* item);
    void writeProperties(FILE* file, const char* controlName) const;
    void setProperty(const char* name, int index, const char* value, HB_ViewMan* viewMan);

    int32_t getMaxLayer() const { return mMaxLayer; }
    int32_t getCurrentLayer() const { return mCurrentLayer; }
    HB_ViewControl* getPane(int slot) const { return slot >= 0 && slot < kMaxPanes ? mClientPanes[slot] : nullptr; }

  private:
    std::array<HB_ViewControl*, kMaxPanes> mClientPanes{}; // borrowed from the control tree
    int32_t mMaxLayer = 0;
    int32_t mCurrentLayer = 0;
};
