#pragma once
/* HB_View_PresetInspector: the information column of the preset browser, control type
   "PresetInspector". It shows the current preset of the patch list "Presets" (name, path, bank,
   author, description, usage and the tag-group sections), or "[Multiple Selection]" while several
   presets are selected. Name and path come from the preset database; the rest is the loaded
   sound's metadata, read from the engine's text parameters.

   The content is a stack of labels and collapsible sections, rebuilt as a whole on the view
   manager's layout pass (only there can texts be measured), scrolled by a scroll bar at the right
   edge. The inspector keeps no pointer to the list: it asks the view interface every time.
   Editor thread only.

   Files: HB_View_PresetInspector.cpp (content, values, layout, scrolling),
   HB_View_PresetInspectorTags.cpp (the tag buttons, their menus, tags sent to the engine, searches
   made from a preset's tags). */

#include "Controls/Basic/HB_View_Delegates.h"
#include "Controls/Browser/HB_TagSectionMetrics.h"
#include "Controls/Generic/Scroll/HB_ScrollBar.h"
#include "Core/Layout/HB_Layout.h"
#include "Core/Control/HB_ViewControl.h"
#include "PresetDB/Database/HB_PresetRecords.h"
#include "ViewMan/Core/HB_LayoutClient.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class HB_View_Header;
class HB_View_Label;
class ModulePresetList;
namespace HB_Layout
{
class Stack;
class LineFlow;
} // namespace HB_Layout
namespace HB_Tags
{
class Description;
class TagGroup;
} // namespace HB_Tags
namespace HB_Menu
{
class Menu;
}

class HB_View_PresetInspector : public HB_ViewControl,
                                public HB_Layout::ResizeSetable,
                                public HB_EnflateListener,
                                public HB_LayoutClient,
                                public HB_View_MenuDelegate
{
  public:
    enum Port : int
    {
        kPortName,
        kPortPath,
        kPortAuthor,
        kPortDescription,
        kPortUsage,
        kPortCategory,
        kPortFeatures,
        kPortCharacter,
        kPortBank,
        kNumPorts
    };
    enum ColourSlot : int
    {
        kColourBackground,
        kColourFrame,
        kColourHeaderBackground,
        kColourHeaderText,
        kColourHeaderFrame,
        kColourHeaderLine,
        kColourTagBackground,
        kColourTagFrame,
        kColourTagText,
        kColourNameBackground,
        kColourNameText,
        kColourPathBackground,
        kColourPathText,
        kColourAuthorBackground,
        kColourAuthorText,
        kColourScrollbarBackground,
        kColourScrollbarFrame,
        kColourScrollbarHandle,
        kNumColourSlots
    };
    enum GraphicSlot : int
    {
        kGraphicBackground,
        kGraphicTriangleOpen,
        kGraphicTriangleClosed,
        kNumGraphicSlots
    };
    enum Message : HB_AOMessage
    {
        kMsgVisibility = kListenedLayerChanged.message,
        kMsgTextInputEnded = 68,
        kMsgCurrentPreset = 71,
        kMsgViewInitialized = 75,
        kMsgTagInspector = 119,
        kMsgSelection = 127,
        kMsgShowTagGroup = 197,
    };
    static constexpr size_t kEngineTextCapacity = 511; // bytes of an engine text parameter, without the end
    static constexpr int32_t kMetaTypeName = 4;

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_PresetInspector(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_PresetInspector() override;

    const char* getTypeName() const override { return "PresetInspector"; }
    bool canWriteScript() const override { return true; } // its settings are all descriptors
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override
    {
        return getPropertyDescriptors(descriptors);
    }
    void setParameterValue(int i, const void* value) override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override { mouseDown(p, modifiers); }
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    void drawHierarchy(HB_Context* context, const HB_Rect& area, bool drawSelf, bool drawOverlays,
                       bool withSiblings) override;
    // the inspector never reports itself as a top control
    void collectVisibleTopControls(std::vector<HB_ViewControl*>& /*list*/, int32_t /*highestLayer*/) override
    {
    }
    void enflateChanged(HB_View_Header* header) override;
    void layoutBeforeRepaint() override;

    // Rebuilds the content stack from the list's catalogue; keeps the old content without a database.
    void createSubViews();
    void updateValues();
    void updateSectionVisibility();

    HB_View_Label* getNameLabel() const { return mNameLabel; }
    HB_View_Label* getPathLabel() const { return mPathLabel; }
    HB_View_Label* getAuthorLabel() const { return mAuthorLabel; }
    HB_View_Label* getBankLabel() const { return mBankLabel; }
    HB_View_Header* getUsageSection() const { return mUsageSection; }
    HB_View_Header* getCategoriesSection() const { return mCategoriesSection; }
    HB_View_Header* getFeaturesSection() const { return mFeaturesSection; }
    HB_View_Header* getCharacterSection() const { return mCharacterSection; }
    const HB_Presets::MetaData& getMetaData() const { return mMetaData; }
    bool isNativePreset() const { return mNativePreset; }
    HB_ScrollBar& getScrollBar() { return mScrollBar; }

    // --- tags (HB_View_PresetInspectorTags.cpp) ---
    void createButtonsInGroup(HB_View_Header* section, const std::vector<int64_t>& tagIDs,
                              const HB_Tags::Description& catalogue, int32_t nameMode, int64_t groupID);
    HB_ViewControl* makeTagButton(int64_t tagID, int64_t groupID, const std::string& text);
    uint32_t menuDelegate_performMenu(HB_ViewControl* control, vecT<float>* point, uint32_t flags) override;
    int32_t menuForTag(vecT<float>* point, uint32_t flags, const std::string& tagName,
                       std::optional<int64_t> tagID, int64_t groupID);
    void addGroupItemsToMenu(HB_Menu::Menu* menu, const HB_Tags::Description& catalogue,
                             const HB_Presets::MetaData* metaData, int64_t groupID, bool enabled,
                             bool useAltName);
    void sendGroupTagsToEngine(int64_t tagID);
    void handleCreateSearchFromTags();
    // The names joined by ", ", ending before the tag that would pass the engine text's capacity.
    static std::string joinTagNamesWithin(const HB_Tags::Description& catalogue,
                                          const std::vector<int64_t>& tagIDs, size_t capacity);

  private:
    ModulePresetList* list() const;
    HB_Context* usableContext() const;
    HB_Layout::Stack* stack() const;
    void layoutStack();
    void removeContent();
    void rebuildNow();
    void placeGeometry();
    void readMetaDataFromEngine();
    std::string engineText(const char* parameter) const;
    void showMetaData();
    void fillTagSections();
    void changeTag(int64_t tagID, bool set);
    void showText(HB_View_Header* section, const std::string& text);
    void scrollContent();
    void handleTextInput(int32_t type);

    HB_View_Label* makeLabel(const char* name, const char* text, int colourIndex);
    HB_View_Header* makeHeader(const std::string& title);
    HB_View_Header* makeTextSection(const char* title, int colourIndex);
    HB_View_Header* makeTagSection(const HB_Tags::TagGroup& group);
    HB_Layout::LineFlow* makeLineFlow(const std::string& name);
    void addSpacer();
    void append(HB_ViewControl* control);

    // script properties, in their table's order
    HB_TagSectionMetrics mMetrics;
    float mContentFontSize = 10.f;

    HB_Rect mContentRect{};
    HB_ScrollBar mScrollBar;
    float mScrollbarWidth = 16.f;
    // children of the content stack; the stack owns them
    HB_View_Label* mNameLabel = nullptr;
    HB_View_Label* mPathLabel = nullptr;
    HB_View_Label* mAuthorLabel = nullptr;
    HB_View_Label* mBankLabel = nullptr;
    HB_View_Header* mDescriptionSection = nullptr;
    HB_View_Header* mUsageSection = nullptr;
    HB_View_Header* mCategoriesSection = nullptr; // null when the catalogue has no such group
    HB_View_Header* mFeaturesSection = nullptr;
    HB_View_Header* mCharacterSection = nullptr;
    bool mRebuildPending = false;
    bool mValuesChanged = false;
    bool mLastVisible = false;
    bool mNativePreset = false;
    bool mUpdatesSuspended = false; // while the inspector itself changes a tag
    int64_t mChangedTagId = -1;     // the tag whose group goes to the engine at the next layout pass
    HB_Presets::MetaData mMetaData;
};
