#pragma once
/* HB_View_TagFilter: the control type "TagFilter", in which the user narrows the preset list by
   tags. It shows the tag catalogue of the patch list "Presets" as collapsible sections of toggle
   buttons: the categories (either category groups with the open group's tags and the selected
   category tags below them, or one flat list of every category tag), then "Features",
   "Character" and "Favourites". Every change the user makes hands the whole selection, selected
   tags and whole category groups, to the delegate (the preset browser), which turns it into its
   search; the browser pushes a selection back in with setSelection and clearSelection, which never
   call the delegate. The filter writes nothing: its selection lives in memory only.

   The content is a vertical stack of headers, line flows of state buttons and spacers, built once
   when text can be measured, scrolled by a vertical scroll bar at the right edge. Buttons carry
   their kind ("Type") and ids as user data; the filter is their mouse, menu and key delegate.
   Follow-up work after a selection change (the open group's flow, button states, the selected
   category tags' labels) waits for the next layout pass, so a click never deletes the button it
   came from.

   Files: HB_View_TagFilter.cpp (construction, properties, building, drawing, events),
   HB_View_TagFilterSelection.cpp (the selection, the click handlers and the button states).
   Editor thread only. */

#include "Controls/Basic/HB_View_Delegates.h"
#include "Controls/Browser/HB_TagSectionMetrics.h"
#include "Controls/Generic/Scroll/HB_ScrollBar.h"
#include "Core/Layout/HB_Layout.h"
#include "Core/Control/HB_ViewControl.h"
#include "ViewMan/Core/HB_LayoutClient.h"

#include <cstdint>
#include <string>
#include <vector>

class ModulePresetList;
class HB_View_Header;
namespace HB_Layout
{
class Stack;
class LineFlow;
} // namespace HB_Layout
namespace HB_StateButton
{
class Control;
}
namespace HB_Tags
{
class Description;
class TagGroup;
} // namespace HB_Tags

// The owner of a tag filter, told of every change the user makes to its selection.
class HB_TagFilterDelegate
{
  public:
    // Both lists belong to the filter: read them, keep no reference.
    virtual void tagFilterChanged(const std::vector<int64_t>& tagIDs, const std::vector<int64_t>& groupIDs) = 0;

  protected:
    ~HB_TagFilterDelegate() = default; // never deleted through the interface
};

class HB_View_TagFilter : public HB_ViewControl,
                          public HB_Layout::ResizeSetable,
                          public HB_View_MouseDelegate,
                          public HB_View_MenuDelegate,
                          public HB_View_KeyDelegate,
                          public HB_EnflateListener,
                          public HB_LayoutClient
{
  public:
    // Stored on every button under "Type".
    enum ItemType : int32_t
    {
        kFlatTag,          // a tag of a flat section; "TagID", in pair groups also "PairTagID"
        kCategoryGroup,    // a child group of "Categories"; "SubGroupID"
        kSubCategoryTag,   // a tag of the open category group; "TagID"
        kSelectedCategory, // the label of a selected category tag; "TagID"
        kRemoveCategory,   // the remove button after each such label; "TagID"
    };
    enum ColourSlot : int
    {
        kColourBackground,
        kColourFrame, // for skins
        kColourHeaderBackground,
        kColourHeaderText,
        kColourHeaderFrame, // for skins
        kColourHeaderLine,
        kColourTagSeparatorLine,
        kColourTagBackgroundOff,
        kColourTagFrameOff,
        kColourTagTextOff,
        kColourTagBackgroundOn,
        kColourTagFrameOn,
        kColourTagTextOn,
        kColourTagBackgroundDelete,
        kColourTagFrameDelete,
        kColourTagTextDelete,
        kColourScrollbarBackground,
        kColourScrollbarFrame,
        kColourScrollbarHandle,
        kColourTagBackgroundOffAlt,
        kColourCategoryBackgroundOffVS,
        kColourCategoryFrameVS,
        kColourCategoryTextOn,         // for skins
        kColourCategoryBackgroundOnVS, // for skins
        kNumColourSlots
    };
    enum GraphicSlot : int
    {
        kGraphicBackground,
        kGraphicTagBackgroundOff, // for skins
        kGraphicTagBackgroundOn,  // for skins
        kGraphicTagDelete,
        kGraphicTriangleOpen,
        kGraphicTriangleClosed,
        kNumGraphicSlots
    };
    enum Message : HB_AOMessage
    {
        kMsgPaneVisibility = kListenedLayerChanged.message,
        kMsgViewInitialized = 75,
        kMsgOpenCategoryGroup = 197, // value: a tag group id
    };
    static constexpr float kScrollBarWidth = 16.f; // also the scroll step
    static constexpr const char* kPatchList = "Presets";

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_TagFilter(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_TagFilter() override;

    const char* getTypeName() const override { return "TagFilter"; }
    bool canWriteScript() const override { return true; } // its settings are all descriptors
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override
    {
        return getPropertyDescriptors(descriptors);
    }
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override { mouseDown(p, modifiers); }
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    void drawHierarchy(HB_Context* context, const HB_Rect& area, bool drawSelf, bool drawOverlays,
                       bool withSiblings) override;
    void setVisible(bool on, uint32_t layerMask = kAllLayers, bool withSiblings = false) override;
    void collectVisibleTopControls(std::vector<HB_ViewControl*>&, int32_t) override {}
    int32_t performEditMenu(vecT<float> point, bool popUp) override;

    void layoutBeforeRepaint() override;
    void mouseDelegate_doubleClick(HB_ViewControl*, const vecT<float>*, uint32_t) override {}
    bool mouseDelegate_mouseDown(HB_ViewControl* control, const vecT<float>* point, uint32_t flags) override;
    int mouseDelegate_mouseDrag(HB_ViewControl*, const vecT<float>*) override { return 0; }
    void mouseDelegate_mouseUp(HB_ViewControl*, const vecT<float>*) override {}
    void mouseDelegate_mouseWheel(HB_ViewControl*, int, int, uint32_t, const vecT<float>*, int) override {}
    uint32_t menuDelegate_performMenu(HB_ViewControl*, vecT<float>*, uint32_t) override { return 0; }
    bool keyDelegate_handleKey(HB_ViewControl* control, int32_t character, uint32_t modifiers) override;
    void enflateChanged(HB_View_Header* header) override;

    // --- the selection (HB_View_TagFilterSelection.cpp) ---
    // Both replace the selection without telling the delegate.
    void setSelection(const std::vector<int64_t>& tagIDs, const std::vector<int64_t>& groupIDs);
    void clearSelection();
    const std::vector<int64_t>& getSelectedTags() const { return mSelectedTags; }
    const std::vector<int64_t>& getSelectedGroups() const { return mSelectedGroups; }
    bool hasOpenGroup() const { return mHasOpenGroup; }
    int64_t getOpenGroup() const { return mOpenGroup; }
    // The selected tags inside the range of the child groups of "Categories".
    std::vector<int64_t> getSelectedCategoryTags() const;
    void updateButtons();
    void updateCategoryActiveTagsButtons();

    // --- the sections built; null when absent (borrowed from the control tree) ---
    HB_Layout::Stack* getContent() const;
    HB_Layout::LineFlow* getCategoryGroupFlow() const { return mCategoryGroupFlow; }
    HB_Layout::LineFlow* getSubCategoryFlow() const { return mSubCategoryFlow; }
    HB_Layout::LineFlow* getSelectedCategoryTagsFlow() const { return mSelectedCategoryTagsFlow; }
    HB_Layout::LineFlow* getFlatCategoryFlow() const { return mFlatCategoryFlow; }
    HB_Layout::LineFlow* getGroupFlow(const std::string& groupName) const;
    const HB_ScrollBar& getScrollBar() const { return mScrollBar; }
    const HB_Rect& getContentRect() const { return mContentRect; }

    // Not owned; set by the owner.
    HB_TagFilterDelegate* delegate = nullptr;

  private:
    ModulePresetList* list() const;
    const HB_Tags::Description* catalogue() const;
    HB_Context* usableContext() const;
    bool isHiddenShowcase(int64_t tagID) const;

    // --- building ---
    void handleViewInitialized();
    void placeGeometry();
    void removeContent();
    void rebuild();
    void layOutWhatWaits(); // the pass's work: the buttons, else a rebuild that waited
    void layoutContent();
    HB_View_Header* createHeader(const HB_Tags::TagGroup& group);
    HB_Layout::LineFlow* createLineFlow(int32_t mode, const std::string& name);
    HB_Layout::Stack* createSectionStack();
    HB_ViewControl* createSeparator();
    void styleButton(HB_StateButton::Control& button, bool fiveStates, bool takesKeys);
    HB_StateButton::Control* createButton(ItemType kind);
    HB_StateButton::Control* createTagButton(int64_t tagID, const std::string& text, ItemType kind);
    HB_StateButton::Control* createRemoveButton(int64_t tagID);
    void buildHierarchicalCategories(const HB_Tags::TagGroup& categories);
    void buildFlatCategories(const HB_Tags::TagGroup& categories);
    HB_Layout::LineFlow* buildGroupSection(const HB_Tags::TagGroup& group, int32_t nameMode);
    void rebuildSubCategories();
    static void deleteButtons(HB_Layout::LineFlow* flow);
    static void showWithSpacer(HB_ViewControl* flow, bool on);

    // --- sections and scrolling ---
    void syncHeaderSections();
    void scrollContent();
    void realignContent();

    // --- selection (HB_View_TagFilterSelection.cpp) ---
    bool isTagSelected(int64_t tagID) const;
    bool isGroupSelected(int64_t groupID) const;
    bool hasSelectedTagIn(const HB_Tags::TagGroup& group) const;
    void tellDelegate();
    void toggleTag(HB_StateButton::Control& button);
    void toggleCategoryGroup(HB_StateButton::Control& button, uint32_t modifiers);
    void toggleSubCategoryTag(HB_StateButton::Control& button);
    void removeCategoryTag(HB_StateButton::Control& button);
    void restoreGroupWhenEmpty(int64_t tagID);
    void updateCategoryButtons();
    void updateSubCategoryButtons();
    void updateSectionVisibility();
    void openGroup(int64_t groupID);
    void moveFocusTo(int32_t type, int64_t id);

    // metric properties, window units
    HB_TagSectionMetrics mMetrics;

    HB_Rect mContentRect{};
    HB_ScrollBar mScrollBar;

    // the selection: both lists without duplicates, sorted by clicks
    std::vector<int64_t> mSelectedTags;
    std::vector<int64_t> mSelectedGroups;
    int64_t mOpenGroup = 0;
    bool mHasOpenGroup = false;

    // sections, borrowed from the control tree (the content stack owns them)
    HB_Layout::LineFlow* mCategoryGroupFlow = nullptr;
    HB_Layout::LineFlow* mSubCategoryFlow = nullptr;
    HB_Layout::LineFlow* mSelectedCategoryTagsFlow = nullptr;
    HB_Layout::LineFlow* mFlatCategoryFlow = nullptr;
    HB_Layout::LineFlow* mFeaturesFlow = nullptr;
    HB_Layout::LineFlow* mCharacterFlow = nullptr;
    HB_Layout::LineFlow* mFavouritesFlow = nullptr;

    bool mNeedsButtonUpdate = true;
    bool mRebuildPending = true;
    bool mSubCategoriesDirty = true;
};
