#pragma once
/* HB_View_ModGraphView: the control type "ModGraphView". It shows the engine's modulation graph as
   a centred stack of cells, one per module in the order the graph module gives, with arrow bundles
   from each modulator to the modules it modulates: downward ones on the left of the stack, upward
   ones on the right, each bundle on the first lane its span leaves free. The hovered cell's arrows
   are drawn last and highlighted. A graph larger than the view is cut at the view's edges. It reads
   the graph whole from its complex parameter on every timer tick and edits nothing; while the host
   processes, a read asks the audio thread for the graph and shows the last answer, so the next
   ticks bring the new one without waiting. GUI thread only. */

#include "Core/Control/HB_FontControl.h"
#include "Core/Params/ModGraphRecord.h"

#include <array>
#include <cstdint>
#include <vector>

class HB_View_ModGraphView : public HB_FontControl
{
  public:
    static constexpr int kMaxEntries = ModGraphRecord::kMaxEntries;
    static constexpr int kNameSize = ModGraphRecord::kNameSize;
    static constexpr int32_t kRecordSize = sizeof(ModGraphRecord);
    static constexpr int kLanes = 15;        // lanes searched for a free span
    static constexpr int kOverflowLane = 16; // shared by every bundle that found none

    // The graph module's record (little-endian, 3592 bytes)
    using Record = ModGraphRecord;
    using Entry = ModGraphRecord::Entry;
    static_assert(sizeof(Record) == kRecordSize);

    enum ColourSlot : int
    {
        kColourBackground,
        kColourCellBackground,
        kColourCellBorder,
        kColourText,
        kColourArrowDown,
        kColourArrowUp,
        kNumColourSlots,
    };

    // One arrow bundle: from the entry at position `from` to its targets on one side.
    struct Bundle
    {
        int from;
        bool down;
        int lane;
        int extreme; // the farthest target's position
        std::vector<int> targets;
    };

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_ModGraphView(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "ModGraphView"; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override
    {
        return getPropertyDescriptors(descriptors);
    }
    bool connectParameterPort(int i, const HB_parameter* parameter) override;
    bool mouseDown(const vecT<float>*, uint32_t) override { return false; }
    void mouseWheel(int, int, uint32_t, const vecT<float>*, int) override {}
    bool mouseEnter(vecT<float> previous, vecT<float> point) override;
    void mouseOver(vecT<float> previous, vecT<float> point) override;
    void mouseExit(vecT<float> previous, vecT<float> point) override;
    void timer() override;
    // hidden, it asks the engine for no description of the graph (each read asks for the next)
    bool timerRestsWhileHidden() const override { return true; }
    void draw(HB_Context* context, const HB_Rect& area) override;

    // Takes a record as the timer does: counts beyond the table are cut, names end by 31 bytes.
    void setRecord(const Record& record);
    const Record& getRecord() const { return mRecord; }
    int getHoveredEntry() const { return mHoveredEntry; }
    // The bundles in drawing order, the hovered entry's last.
    std::vector<Bundle> layoutBundles() const;
    // Cell geometry in window units.
    float cellLeft() const;
    float cellTop(int position) const;

  private:
    std::vector<int> targetsOf(int position) const;
    int hitTest(vecT<float> point) const;
    void drawGraph(HB_Context* context); // inside the clip draw sets
    void drawBundle(HB_Context* context, const Bundle& bundle, bool highlighted);

    int mHoveredEntry = -1;
    Record mRecord{};
    float mCellHeight = 20.f;
    float mCellWidth = 120.f;
    float mCellBorder = 2.f;
    float mCellDistance = 10.f;
    float mLineWidth = 2.f;
    float mLineDistance = 15.f;
    bool mSizeWarned = false; // the wrong-size line is written once per binding
};
