#pragma once
/* HB_View_PreferencesMenu: the editor's preferences panel, control type "PreferencesMenu": groups
   of preferences, each row a preference's name and a value box whose click opens the menu of its
   choices. The rows are not fixed here: every showing collects the preferences that controls and
   the view manager registered with choices (HB_PreferencesView) and sorts them into groups by the
   lines of the panel's skin script ("AddToGroup", renames, ignore lists).

   This file pair holds the panel's model: its properties and script lines, the building of the
   groups, the value menu and applying a choice. The value boxes' rectangles (rowHitRects) are
   filled by the drawing, which lays the rows out (HB_View_PreferencesMenuDraw.cpp: drawing,
   clicks on the value boxes and expand buttons, the scroll bar and the wheel). Editor thread only. */

#include "Controls/Modulation/HB_OverlayPanes.h"
#include "Core/Control/HB_FontControl.h"
#include "Preferences/HB_PreferencesView.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HB_View_PreferencesMenu : public HB_FontControl
{
  public:
    using Entry = HB_PreferencesView::Entry;
    struct PreferencesMenuGroup
    {
        std::string name; // at most 31 characters
        std::vector<std::string> sections;
        std::vector<Entry*> rows; // borrowed from the preferences registry
        bool expanded = true;
        HB_Rect expandButtonRect{};
    };
    struct RowHitRect
    {
        HB_Rect rect; // relative to the control
        Entry* entry; // borrowed
    };
    enum ColourSlot : int
    {
        kColourBackground,
        kColourBorder,
        kColourText,
        kColourBackgroundScrollPane,
        kColourBorderScrollPane,
        kColourScrollbarBG,
        kColourScrollbarHandle,
        kColourHeaderText,
        kColourHeader,
        kColourPropertyName,
        kNumColourSlots,
    };
    static constexpr int32_t kChoiceCommand = 0x10005;
    static constexpr size_t kMaxPartLength = 30;
    static constexpr HB_AOMessage kMsgTextInputEnded = 68, kMsgWiresChanged = 102;

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_PreferencesMenu(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_PreferencesMenu() override;

    const char* getTypeName() const override { return "PreferencesMenu"; }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override { mouseDown(p, modifiers); }
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                            const HB_NativeMenuEntry* item) override;
    void setVisible(bool on, uint32_t layerMask = kAllLayers, bool withSiblings = false) override;
    void copyPropertiesTo(HB_ViewControl* copy) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;

    // --- the model ---
    void buildGroups();
    const std::vector<PreferencesMenuGroup>& getGroups() const { return mGroups; }
    // The text a row shows: its "PreferenceDisplayName", else the preference's name.
    std::string getRowName(const Entry& entry) const;
    // The text of one choice: a record for the preference, else one for "All", else the option.
    std::string getValueDisplayName(const Entry& entry, const std::string& option) const;
    // Opens the menu of the entry's choices at the point (relative to the control).
    int32_t openValueMenu(Entry* entry, vecT<float> point);
    // Stores the chosen option for the entry whose menu is open, applying the few that act at once.
    void applyChoice(const std::string& option);
    int32_t getNameTextAlignment() const { return mNameTextAlignment; }
    // The content's total height T (groups without rows count their header and gaps too).
    float totalHeight() const;
    float getScrollOffset() const { return mScrollOffset; }
    float getHandleTop() const { return mHandleTop; }
    float getHandleLength() const { return mHandleLength; }
    float getTrackLength() const { return mTrackLength; }
    const std::vector<RowHitRect>& getRowHitRects() const { return mRowHitRects; }
    static constexpr const char* kInfoLabelName = "PreferencesMenuInfo";
    const std::vector<std::string>& getPreferenceIgnoreList() const { return mPreferenceIgnoreList; }

  private:
    struct DisplayName
    {
        std::string name, displayName;
    };
    struct ValueDisplayName
    {
        std::string preference, value, displayName;
    };
    void addToGroup(const std::string& section, const std::string& group);
    void layout();
    void placeLayout(); // the layout without a redraw: the drawing runs it
    void clampScrollOffset();
    // The pane (both paddings and the header width) and the scroll bar's left edge, relative to
    // the control: the drawing and the clicks share them.
    float paneWidth() const { return 2.f * static_cast<float>(mPadding) + mHeaderWidth; }
    float scrollBarX() const { return paneWidth() + mScrollbarOffsetX; }
    void scrollBy(float step);
    void drawGroupHeader(HB_Context* context, PreferencesMenuGroup& group, float y);
    void drawRow(HB_Context* context, Entry* entry, float y, bool& noteShown);
    void drawScrollBar(HB_Context* context);
    void showInfoText(const std::string& text);
    bool isIgnored(const Entry& entry) const;
    HB_PreferencesView* registry() const;

    std::vector<PreferencesMenuGroup> mGroups;
    std::vector<PreferencesMenuGroup> mGroupDefinitions;
    float mHeaderWidth = 200.f;
    float mHeaderFontSize = 10.f;
    int32_t mPadding = 1;
    float mScrollSpeed = 10.f;
    HB_Rect mInnerRect{};
    int32_t mNameTextAlignment = 0, mHeaderTextAlignment = 0, mValueTextAlignment = 0;
    float mDisplayTextSize = 9.f;
    int32_t mHeaderTextVOffset = 0;
    float mPropertyNameWidth = 100.f;
    float mPropertyNameOffsetX = 10.f;
    float mValueWidth = 100.f;
    float mScrollbarWidth = 15.f;
    float mScrollbarOffsetX = 0.f;
    float mExpandButtonSizeFactor = 1.f;
    float mRowHeightFactor = 1.2f;
    bool mShowExpandButton = false;
    float mHLUnderscoreLength = 0.f, mHLUnderscoreWidth = 2.f, mHLUnderscoreOffsetY = 0.f;
    std::vector<RowHitRect> mRowHitRects;
    float mScrollOffset = 0.f; // <= 0: how far the content moved up
    float mPaneHeight = 0.f;
    // the scroll bar as last drawn: relative, except mHandleTop (window y)
    float mTrackTop = 0.f, mTrackLength = 0.f, mHandleLength = 0.f, mHandleTop = 0.f, mDownButtonTop = 0.f;
    bool mDraggingScrollbar = false;
    float mDragGrabOffset = 0.f;            // where in the handle the drag holds it
    Entry* mCurrentEditPref = nullptr;      // borrowed: the entry whose value menu is open
    std::vector<std::string> mChoiceTitles; // the open value menu's texts: the menu table borrows them
    std::vector<DisplayName> mPreferenceDisplayNames;
    std::vector<ValueDisplayName> mValueDisplayNames;
    std::vector<std::string> mGroupIgnoreList;
    std::vector<std::string> mPreferenceIgnoreList;
    HB_OverlayFlags mOverlayHiddenFlags{};

    // shared by every panel of the process (editor thread only)
    static float sHeaderHeight;
    static float sGapYRow;
    static float sGapXColumn;
    static float sRowPitch;
};
