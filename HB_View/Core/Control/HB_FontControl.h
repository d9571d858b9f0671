#pragma once
/* HB_FontControl: the base of every control that shows text. It adds a font from the skin's
   shared font list, horizontal and vertical alignment, a font size and a vertical offset, with
   defaults kept as preferences of the section "Font" so a skin designer sets them once. Its
   "Font" and "Font Size" submenus join the editor's context menu. The first font control builds
   the shared font list and the last deletes it. GUI thread only. */

#include "Core/Control/HB_ViewControl.h"

class HB_Font;

class HB_FontControl : public HB_ViewControl
{
  public:
    static constexpr int32_t kFontItem = 23;
    static constexpr int32_t kSizeItem = 0x10000 | kFontItem;

    HB_FontControl(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_FontControl() override;

    virtual void setFont(HB_Font* font) { mFont = font; } // none allowed
    virtual void setFontSize(float size) { mFontSize = size; }
    virtual float getFontSize() const { return mFontSize; }
    virtual void setFontAlignment(int alignment) { mAlignment = alignment; }       // 0 left, 1 centre, 2 right
    virtual void setFontVAlignment(int alignment) { mVAlignment = alignment; }     // 0 top, 1 centre, 2 bottom
    virtual void setFontVOffset(float offset) { mVOffset = offset; }               // GUI units, down
    virtual HB_Font* getFont() const { return mFont; }
    virtual float getFontVOffset() const { return mVOffset; }
    int getFontAlignment() const { return mAlignment; }
    int getFontVAlignment() const { return mVAlignment; }

    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override { return getPropertyDescriptors(descriptors); }
    bool canWriteScript() const override { return true; }
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    // A font control copy takes the alignments, size, offset and font.
    void copyPropertiesTo(HB_ViewControl* copy) override;
    // The editor's menu with the "Font" and "Font Size" submenus after the common items.
    int32_t performEditMenu(vecT<float> point, bool popUp) override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item) override;
    // In edit mode '+' and '-' step the font size by one point (never below 3); true when the key was one of them.
    bool stepFontSizeByKey(int charCode);
    // The editor menu's "align left/center/right" items (ids kItemAlignLeft..kItemAlignRight), and
    // applying one of them; true when the id was an alignment.
    static constexpr int32_t kItemAlignLeft = 0x30005, kItemAlignCentre = 0x40005, kItemAlignRight = 0x50005;
    void addAlignmentMenuItems();
    bool applyAlignmentMenuItem(int32_t id);

  private:
    HB_Font* mFont = nullptr; // borrowed from the shared font list, which lives while this control does
    int32_t mAlignment = 1;
    int32_t mVAlignment = 1;
    float mFontSize = 9.f;
    float mVOffset = -2.f;
};
