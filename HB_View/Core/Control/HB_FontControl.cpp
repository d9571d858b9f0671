/*
 * Gives a control its text settings and the ways to change them: preferences at construction,
 * properties from a script, the editor's menus and keys. Changes go through the virtual setters,
 * so a derived control can react to them; the menu and key handlers then invalidate the control.
 * The font itself is a borrowed pointer into a list that the constructor acquires and the
 * destructor releases.
 */
#include "Core/Control/HB_FontControl.h"

#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Font.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace
{

const HB_Name32 kHorizontalAlignments[] = {"left", "center", "right", ""};
const HB_Name32 kVerticalAlignments[] = {"top", "center", "bottom", ""};

struct FontSizeItem
{
    const char* title;
    intptr_t size; // handed back as the item's data
};
// The title is what the menu shows and the number is what comes back, so both must agree in each
// entry.
constexpr std::array<FontSizeItem, 15> kFontSizes = {{{"6px", 6},
                                                      {"7px", 7},
                                                      {"8px", 8},
                                                      {"9px", 9},
                                                      {"10px", 10},
                                                      {"11px", 11},
                                                      {"12px", 12},
                                                      {"13px", 13},
                                                      {"14px", 14},
                                                      {"18px", 18},
                                                      {"22px", 22},
                                                      {"28px", 28},
                                                      {"36px", 36},
                                                      {"48px", 48},
                                                      {"72px", 72}}};

constexpr uint32_t kItemFlags = 0x220000;
constexpr uint32_t kTicked = 0x40000;

} // namespace

HB_FontControl::HB_FontControl(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    // Without a view manager the defaults from the member initialisers stay in force.
    if (viewMan != nullptr)
    {
        mAlignment = viewMan->getPreferenceInt("Font", "FontAlignment", 0, 1, 0);
        mVAlignment = viewMan->getPreferenceInt("Font", "FontVAlignment", 0, 1, 0);
        mFontSize = viewMan->getPreferenceFloat("Font", "FontSize", 0, 0, 9.f);
        mVOffset = viewMan->getPreferenceFloat("Font", "FontVOffset", 0, 0, -2.f);
    }
    setFont(nullptr);
    // Paired with releaseFontList in the destructor; the pair must stay balanced, since mFont
    // points into that list.
    HB_Font::acquireFontList(viewMan);
}

HB_FontControl::~HB_FontControl()
{
    HB_Font::releaseFontList();
}

// Writes four descriptors and returns their count. They hold the addresses of the members, so they
// are usable only while the control lives. The font is absent here because it is chosen by name;
// outputProperties and setProperty handle it.
int HB_FontControl::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    d[0] = {kFloat, "FontSize", nullptr, &mFontSize, 7.f, 100.f, 9.f, 1.f};
    d[1] = {kFloat, "FontVOffset", nullptr, &mVOffset, -20.f, 20.f, -2.f, 1.f};
    d[2] = {kInteger, "FontAlignment", kHorizontalAlignments, &mAlignment, 0.f, 2.f, 1.f, 1.f};
    d[3] = {kInteger, "FontVAlignment", kVerticalAlignments, &mVAlignment, 0.f, 2.f, 1.f, 1.f};
    return 4;
}

void HB_FontControl::outputProperties(FILE* file)
{
    if (file != nullptr && mFont != nullptr)
        std::fprintf(file, "\nPROPERTY control='%s' name='font' id='0' value='%s'", getName(), mFont->getName());
    HB_ViewControl::outputProperties(file);
}

// An empty or null "font" value selects the first font of the list. A name that is not found
// leaves the control without a font and logs it. The base gets the property in either case.
void HB_FontControl::setProperty(const char* name, int32_t id, const char* value)
{
    if (name != nullptr && std::strcmp(name, "font") == 0)
    {
        setFont(value != nullptr && *value != 0 ? HB_Font::findFont(value) : HB_Font::getFontList());
        if (mFont == nullptr) HB_STD::debugPrint("%s - Font unavailable: %s", getName(), value ? value : "");
    }
    HB_ViewControl::setProperty(name, id, value);
}

void HB_FontControl::copyPropertiesTo(HB_ViewControl* copy)
{
    // A copy that is not a font control is left untouched.
    auto* other = dynamic_cast<HB_FontControl*>(copy);
    if (other == nullptr) return;
    other->setFontAlignment(mAlignment);
    other->setFontVAlignment(mVAlignment);
    other->setFontSize(mFontSize);
    other->setFontVOffset(mVOffset);
    // The pointer is shared, not the font duplicated; both controls borrow from the same list.
    other->setFont(mFont);
}

// With popUp the method starts the menu, fills it and shows it. Without popUp it adds its items to
// a menu that the caller has already started and returns 1.
int32_t HB_FontControl::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (viewMan == nullptr) return 0;
    if (popUp)
    {
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, kItemFlags, nullptr);
    }
    // Passes false so that the menu is shown once, below, after the submenus are in.
    HB_ViewControl::performEditMenu(point, false);
    const int32_t fonts = viewMan->addNativeSubMenu(0, "Font", nullptr, false);
    for (HB_Tree* node = HB_Font::getFontList(); node != nullptr; node = node->getNextSibling())
    {
        auto* font = static_cast<HB_Font*>(node);
        HB_STD::debugPrint("inserting %s", font->getName());
        // The item carries the font pointer as its data, which handleMenuPerformed casts back.
        viewMan->addNativeMenuItem(fonts, kFontItem, font->getName(), nullptr,
                                   kItemFlags | (font == mFont ? kTicked : 0), font);
    }
    const int32_t sizes = viewMan->addNativeSubMenu(0, "Font Size", nullptr, false);
    // The size travels inside the data pointer as a plain number. The tick needs an exact match: 9
    // ticks "9px", while 9.5 ticks nothing.
    for (const FontSizeItem& item : kFontSizes)
        viewMan->addNativeMenuItem(sizes, kSizeItem, item.title, nullptr,
                                   kItemFlags | (static_cast<float>(item.size) == mFontSize ? kTicked : 0),
                                   reinterpret_cast<void*>(item.size));
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}

int HB_FontControl::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                        const HB_NativeMenuEntry* item)
{
    if (!chosen) return 1;
    // The low 16 bits tell this class's items from others. kFontItem is 23 and kSizeItem is
    // 0x10017, whose low half is also 23, so both pass; the full id then separates them.
    if (source != kEditMenuSource || item == nullptr || (item->id & 0xFFFF) != kFontItem)
        return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
    if (item->id == kSizeItem)
    {
        // For a size item the data is a number and must not be dereferenced.
        const auto size = static_cast<float>(reinterpret_cast<intptr_t>(item->data));
        setFontSize(size);
        HB_STD::debugPrint("oi, %s FontSize %f - %f", getName(), static_cast<double>(mFontSize),
                           static_cast<double>(size));
        invalidate();
        return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
    }
    setFont(static_cast<HB_Font*>(item->data));
    invalidate();
    return 1;
}

namespace
{
constexpr int32_t kMenuItemFlag = 0x20000, kMenuCheckedFlag = 0x40000;
}

// At size 3 or below, '-' changes nothing but still counts as handled, so the result is true. Any
// key other than '+' and '-' returns false without a redraw.
bool HB_FontControl::stepFontSizeByKey(int charCode)
{
    if (charCode == '+')
        setFontSize(getFontSize() + 1.f);
    else if (charCode == '-' && getFontSize() > 3.f)
        setFontSize(getFontSize() - 1.f);
    else if (charCode != '-')
        return false;
    invalidate();
    return true;
}

// The low half of the three ids is 5, not 23, so handleMenuPerformed passes them to the base;
// applying them is up to applyAlignmentMenuItem.
void HB_FontControl::addAlignmentMenuItems()
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    const auto item = [viewMan](int32_t code, const char* title, bool checked)
    { viewMan->addNativeMenuItem(0, code, title, nullptr, kMenuItemFlag | (checked ? kMenuCheckedFlag : 0), nullptr); };
    item(kItemAlignLeft, "align left", getFontAlignment() == 0);
    item(kItemAlignCentre, "align center", getFontAlignment() == 1);
    item(kItemAlignRight, "align right", getFontAlignment() == 2);
}

bool HB_FontControl::applyAlignmentMenuItem(int32_t id)
{
    if (id != kItemAlignLeft && id != kItemAlignCentre && id != kItemAlignRight) return false;
    // The ids map to the stored values 0, 1 and 2, so 0x40005 gives 1, the centre.
    setFontAlignment(id == kItemAlignLeft ? 0 : id == kItemAlignCentre ? 1 : 2);
    invalidate();
    return true;
}
