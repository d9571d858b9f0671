#pragma once
/* HB_View_Header: the title bar of a collapsible section, the control type "Header". A bar of
   fixed height with a text, an optional expand/collapse triangle at either end and an optional
   rule under the text. Its first child is the section's content: expanded, the content sits under
   the bar and the header covers both; collapsed, the header is only the bar. Owners set its text
   and triangle and listen for collapse changes. GUI thread only. */

#include "Controls/Basic/HB_View_Delegates.h"
#include "Core/Control/HB_FontControl.h"
#include "Core/Layout/HB_Layout.h"
#include "Core/Objects/HB_UserDataMixIn.h"

#include <string>

class HB_View_Header : public HB_FontControl,
                       public HB_Layout::ResizeSetable,
                       public HB_Layout::ILayouter,
                       public HB_UserDataMixIn
{
  public:
    enum Triangle : int32_t
    {
        kTriangleNone,
        kTriangleLeft,
        kTriangleRight,
    };
    enum ColourSlot : int
    {
        kColourBackground,
        kColourBackgroundDisabled,
        kColourText,
        kColourTextDisabled,
        kColourTriangle,
        kColourLine,
        kNumColourSlots,
    };
    enum GraphicSlot : int
    {
        kGraphicBackground,
        kGraphicBackgroundDisabled,
        kGraphicExpanded,
        kGraphicCollapsed,
        kNumGraphicSlots,
    };

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_Header(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "Header"; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override { return getPropertyDescriptors(descriptors); }
    void doubleClick(const vecT<float>*, uint32_t) override {}
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    // Outside the GUI editor only the bar is the header's: a press between the items of its
    // content goes to the control behind it.
    HB_ViewControl* getControlInPoint(const vecT<float>* p, bool relative, HB_ViewControl* best) override;
    bool handleKeyEvent(int charCode, uint32_t modifiers) override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    bool canTakeKeyFocus() override { return keyDelegate != nullptr; }
    void setProperty(const char* name, int32_t id, const char* value) override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;

    // The layout container interface: the content child is arranged, then placed under the bar.
    bool layout(HB_Context* context, const HB_Rect* area) override;
    void realignToOrigin() override;

    void setLabelText(const std::string& text);
    const std::string& getLabelText() const { return mLabelText; }
    virtual void clearText();
    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return mCollapsed; }
    float getBarHeight() const { return mBarHeight; }
    int32_t getTextTruncation() const { return mTextTruncation; }
    // The box the text is drawn in: the bar less the triangle's square.
    HB_Rect getTextArea() const;

    // Written directly by owners; none owned.
    int32_t triangle = kTriangleNone;
    HB_EnflateListener* collapseListener = nullptr;
    HB_View_MenuDelegate* menuDelegate = nullptr;
    HB_View_KeyDelegate* keyDelegate = nullptr;

  private:
    HB_ViewControl* content() const;
    void updateHeight();
    void markParentLayoutDirty();
    void toggle();
    bool pressOnTriangle(vecT<float> p) const;

    std::string mLabelText;
    std::string mTruncated; // empty: not computed
    float mBarHeight = 16.f;
    int32_t mTextTruncation = 1;
    bool mCollapsed = false;
    int32_t mRenderStyle = 0; // kept for scripts; drawing does not depend on it
};
