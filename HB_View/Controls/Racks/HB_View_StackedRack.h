#pragma once
/* HB_View_StackedRack: the control type "StackedRack". It shows a chosen, ordered set of its own
   children (normally panes) one after another, top to bottom or left to right, with margins and
   spacing; every other child stays hidden. The owner (the module grid, the groups view, the
   modulation-matrix rack) names the members by item name with setMembers; the rack animates
   members in and out, fits its length to them, keeps a new member in view inside a scroll view,
   and can leave out a skin-defined filter list while a switch (a button and a stored preference)
   is on.

   Files: HB_View_StackedRack.cpp (membership, filter, messages, properties, drawing) and
   HB_View_StackedRackLayout.cpp (layoutRack, scrollToMember, verifyLayout). Positions are window
   units; layout positions are relative to the rack and snapped to device pixels. GUI thread only. */

#include "Controls/Basic/HB_View_Delegates.h"
#include "Core/Control/HB_ViewControl.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class HB_View_ScrollView;
class HB_View_StackedRack : public HB_ViewControl, public HB_View_MenuDelegate
{
  public:
    enum AnimHint : int32_t
    {
        kHintNormal = 0,
        kHintFromLeft = 1,  // the shown grid lane moved left
        kHintFromRight = 2, // the shown grid lane moved right
        kHintFromAbove = 3,
        kHintFromBelow = 4,
        kHintImmediate = 5,
    };
    enum ColourSlot : int
    {
        kBackground,
        kBorder,
        kText,
        kBackgroundInactive,
        kNumColourSlots,
    };
    static constexpr int kFilterTextSize = 256; // 255 characters and the terminator
    static constexpr HB_AOMessage kMessageViewInitialized = 75;
    static constexpr HB_AOMessage kMessageSizeChanged = 76;
    static constexpr HB_AOMessage kMessageModuleSelected = 79;
    static constexpr HB_AOMessage kMessageReveal = 101;
    static constexpr HB_AOMessage kMessagePropertyEdited = 110;
    static constexpr HB_AOMessage kMessageScrollDirection = 203;

    HB_View_StackedRack(HB_ViewMan* viewMan, const HB_Rect* bounds, int numPorts = 0,
                        const HB_PortDescriptor* ports = nullptr);
    ~HB_View_StackedRack() override;
    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "StackedRack"; }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override { return getPropertyDescriptors(descriptors); }
    void beginWheelEdit() override;
    void endWheelEdit() override;
    HB_ViewControl* getWheelEditTarget() override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    void drawHierarchy(HB_Context* context, const HB_Rect& area, bool drawSelf, bool drawOverlays,
                       bool withSiblings) override;
    // A rack laid out already covers its bounds with an opaque background colour, or else what its
    // members cover, clipped to its bounds.
    void addOpaqueCover(HB_Context& context, const HB_Rect& area, const HB_Rect& clip, HB_PixelCover& cover) override;
    bool mayLeaveCoveredPixels() const override;
    void setVisible(bool on, uint32_t layerMask = kAllLayers, bool withSiblings = false) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    // The filter switch's preference ("StackedRack", the filter key), once the skin names a filter.
    void providePreferenceDescriptors(std::vector<const HB_PreferenceDescriptor*>& descriptors) override;
    void preferenceChanged(const char* key, const char* value) override;
    bool handlesPreference(const char* key) override;
    uint32_t menuDelegate_performMenu(HB_ViewControl* control, vecT<float>* point, uint32_t flags) override;
    // The edit menu adds "Attach Filter On-Off Button", listing every on/off button of the window.
    int32_t performEditMenu(vecT<float> point, bool popUp) override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item) override;
    // The usage hint (HB_View_StackedRackHints.cpp): two clicks on the empty rack within 4 s show
    // it; it stays 5 s, then fades over 100 ticks. Clicks are never taken.
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    void timer() override;
    // Its timer only fades the hint: without one it rests, shown or hidden.
    bool timerRestsWhileShown() const override { return !(mHintAlpha > 0.f); }
    bool timerRestsWhileHidden() const override { return !(mHintAlpha > 0.f); }
    void drawOverlay(HB_Context* context) override;
    float getHintAlpha() const { return mHintAlpha; }
    const HB_Rect& getHintRect() const { return mHintRect; }
    bool canWriteScript() const override { return true; }

    // The part of a control's name after its last blank; a last word of one character keeps the
    // word before it ("Mod Env 1" gives "Env 1"); no blank: the whole name.
    virtual std::string_view extractItemName(std::string_view controlName) const;
    // The members by item name, in order; answers the item name of a single member added to a
    // visible rack, else none.
    std::optional<std::string> setMembers(const std::vector<std::string>& names, AnimHint hint);
    HB_ViewControl* findItem(std::string_view itemName) const;
    void forgetRemovedMembers() { mRemovedMembers.clear(); }
    void parseFilter();
    void makeFilterKey();

    // --- layout (HB_View_StackedRackLayout.cpp) ---
    void layoutRack(const std::vector<HB_ViewControl*>& members, HB_ViewControl* changed, AnimHint hint,
                    const std::vector<HB_ViewControl*>& added, const std::vector<HB_ViewControl*>& removed);
    void scrollToMember(const char* itemName);
    // The member a user asked to see: running animations end at once and the scroll view shows it.
    void showMemberNow(const char* itemName);
    void verifyLayout();
    // The grid holds its module rack while a selection it makes lays the rack out (an installed
    // module): the rack keeps its scroll position instead of following that selection.
    void setHeld(bool on) { mHeld = on; }
    bool isHeld() const { return mHeld; }

    const std::vector<HB_ViewControl*>& getMembers() const { return mMembers; }
    const std::vector<std::string_view>& getFilterItems() const { return mFilterItems; }
    const std::string& getFilterKey() const { return mFilterKey; }
    bool isFilterOn() const { return mFilterOn; }
    HB_ViewControl* getFilterButton() const { return mFilterButton; }
    std::optional<vecT<float>> getLayoutPosition(HB_ViewControl* member) const;
    bool isVertical() const { return direction == 0; }

    // Script settings, in GUI units before scaling.
    int32_t direction = 1; // 0 vertical, 1 horizontal
    float marginLeft = 8.f, marginRight = 8.f, marginTop = 8.f, marginBottom = 8.f;
    float subviewSpacing = 8.f;
    int32_t userHints = 0;

  private:
    void scrollIntoView(HB_View_ScrollView* scroll, HB_ViewControl* child);
    struct Member
    {
        HB_ViewControl* control;
        std::string_view itemName;
    };
    std::vector<Member> collectMembers(const std::vector<std::string>& names) const;
    void relayoutNow(AnimHint hint);
    float snap(float v) const;
    void setFilterState(bool on);
    // Makes an on/off button the filter switch (its menu presses come here); anything else is refused.
    void attachFilterButton(HB_ViewControl* control);
    void storeFilterPreference();

    // GUI thread
    std::vector<HB_ViewControl*> mMembers;        // children of the rack, in order
    std::vector<std::string> mMemberNames;        // as last given to setMembers
    std::vector<HB_ViewControl*> mRemovedMembers; // dropped by the last setMembers, to animate out
    std::map<HB_ViewControl*, vecT<float>> mLayoutPositions;
    bool mNeedsRelayout = false;
    bool mHeld = false;
    char mFilterText[kFilterTextSize] = {};
    std::vector<std::string_view> mFilterItems; // views into mFilterText
    std::string mFilterKey;
    bool mFilterOn = false;
    std::unique_ptr<HB_PreferenceDescriptor> mFilterPreference; // made on first use
    HB_ViewControl* mFilterButton = nullptr; // borrowed from the control tree
    bool mWheelGesture = false;
    // the usage hint
    using Clock = std::chrono::steady_clock;
    HB_Rect mHintRect;
    float mHintAlpha = 0.f; // 0 hidden; above 1 fully shown
    int32_t mHintClicks = 0;
    std::optional<Clock::time_point> mArmedSince = Clock::now();
    std::optional<Clock::time_point> mShownSince;
};
