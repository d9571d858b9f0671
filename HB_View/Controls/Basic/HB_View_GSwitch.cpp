/*
 * Draws a small panel that opens a menu for choosing the skin, the interface size, text
 * antialiasing and graphics gamma. A press builds the native menu section by section, packing a
 * command and an index into each item id; handleMenuPerformed unpacks the id and carries out the
 * choice. The checkmarks are worked out anew at each press from the view manager's state and
 * preferences, so the control keeps no copy of them. Skin and size choices are also sent through
 * the two parameter ports when these are connected to the core module's parameters.
 */
#include "Controls/Basic/HB_View_GSwitch.h"

#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "Preferences/HB_PreferenceOptions.h"
#include "ViewMan/Core/HB_EditorPreferences.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Skin/HB_ResourcePaths.h"
#include "ViewMan/Skin/HB_SkinScripts.h"
#include "ViewMan/Tick/HB_TickRequests.h"

#include <cstdio>
#include <filesystem>

namespace
{

// The order fixes the slot numbers: draw reads colour 0 as the fill and colour 1 as the border.
const HB_Name32 kGSwitchColourNames[] = {"Background", "Border"};
const HB_Name32 kGSwitchGraphicNames[] = {"GSwitchBackground"};
const int32_t kTextKinds[] = {1540};
const int32_t kGSwitchIntegerKinds[] = {0};
const HB_PortDescriptor kGSwitchPorts[HB_View_GSwitch::kNumPorts] = {{0, "File", 1, kTextKinds}, {1, "Scale", 1, kGSwitchIntegerKinds}};
constexpr const char* kCoreModule = "VAzad";
constexpr uint32_t kGSwitchChecked = 0x20000 | 0x40000;
constexpr int32_t kScaleValueOffset = 6; // item index 1 (50%) is the "GScale" value -5

// Puts the command in the low 16 bits and the index in the high 16 bits, the layout
// handleMenuPerformed splits. An index of 999 becomes 0x03E7 in the upper half.
int32_t gswitchItemId(int32_t command, int32_t index)
{
    return static_cast<int32_t>(static_cast<uint32_t>(command) | (static_cast<uint32_t>(index) << 16));
}

std::string fileNameOf(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// A preference that was never set reads as "YES". The checkmark and the toggle both use this, so
// they agree on the starting state.
std::string antialiasingPreference(HB_ViewMan& viewMan)
{
    return viewMan.getPreferenceOrDefault("AllViews", "Text Antialiasing", 0, "YES", 0);
}

} // namespace

HB_ViewControl* HB_View_GSwitch::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_GSwitch(viewMan, bounds);
}

// The ports are set up first because connecting needs them to exist. Without a view manager or
// interface, or when a parameter isn't found, the port stays unconnected.
HB_View_GSwitch::HB_View_GSwitch(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("GSwitch");
    setup(0, kNumPorts, kGSwitchPorts, 0, nullptr, 2, kGSwitchColourNames, 1, kGSwitchGraphicNames, false);
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    if (!bridge) return;
    if (const HB_parameter* file = bridge->findParameter(kCoreModule, "GFile")) connectParameterPort(kPortFile, file);
    if (const HB_parameter* scale = bridge->findParameter(kCoreModule, "GScale")) connectParameterPort(kPortScale, scale);
}

// Paints from back to front, so an opaque fill hides the graphic. A missing graphic or colour
// skips its step.
void HB_View_GSwitch::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    const HB_Rect& b = getBounds();
    if (HB_Graphic* g = getGraphic(0)) g->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    if (HB_Colour* fill = getColour(0))
    {
        context->setColour(fill);
        context->fillRect(b);
    }
    if (HB_Colour* border = getColour(1))
    {
        context->setColour(border);
        // The half-unit inset keeps the one-unit stroke inside the bounds: a 100 x 20 control
        // strokes a 99 x 19 rectangle starting at 0.5, 0.5.
        context->strokeRect({b.x + 0.5f, b.y + 0.5f, b.w - 1.f, b.h - 1.f}, 1.f);
    }
}

// Sizes are cut to whole numbers, not rounded: a root of 801 x 600 at factor 0.5 reads "400 x
// 300". The index goes straight into the name table, so it must be a valid scale index.
std::string HB_View_GSwitch::sizeLabel(int index, const HB_Rect& root)
{
    const float factor = HB_ViewMan::getGUIScaleFactor(index);
    char label[64];
    std::snprintf(label, sizeof label, "%s - %d x %d", HB_PreferenceOptions::kInterfaceSize.names[index],
                  static_cast<int>(root.w * factor), static_cast<int>(root.h * factor));
    return label;
}

// False when there is no view manager, no script at that position or no current main skin.
bool HB_View_GSwitch::isSkinInUse(size_t position) const
{
    HB_ViewMan* viewMan = getViewMan();
    const HB_ScriptRecord* record = viewMan ? viewMan->getSkin().getScripts().getScript(position) : nullptr;
    if (!record) return false;
    const std::string current = viewMan->getResources().getResourcePath(kResourceMainSkin).value_or("");
    if (current.empty()) return false;
    // A record with a theme index must match the whole path; the others match on file name alone,
    // so the same file name in another folder also counts as in use.
    return record->themeIndex != 0 ? record->path == current : fileNameOf(record->path) == fileNameOf(current);
}

// The index in each item id is the script's position in the list, which chooseSkin uses to find
// the record again.
void HB_View_GSwitch::addSkinEntries(HB_ViewMan& viewMan)
{
    const size_t count = viewMan.getSkin().getScripts().getNumScripts();
    for (size_t i = 0; i < count; ++i)
    {
        // position 999 would be taken for "make default"
        if (static_cast<int32_t>(i) == kMakeDefaultIndex) break;
        const HB_ScriptRecord* record = viewMan.getSkin().getScripts().getScript(i);
        viewMan.addNativeMenuItem(0, gswitchItemId(kCommandSkin, static_cast<int32_t>(i)), record->name.c_str(), nullptr,
                                  isSkinInUse(i) ? kGSwitchChecked : 0u, nullptr);
    }
    // With no skins there is nothing to make default, so that entry and its separators are left
    // out.
    if (count == 0) return;
    viewMan.addNativeMenuItem(0, 0, "-", nullptr, kNativeMenuSeparator, nullptr);
    viewMan.addNativeMenuItem(0, gswitchItemId(kCommandSkin, kMakeDefaultIndex), "make default", nullptr, 0, nullptr);
    viewMan.addNativeMenuItem(0, 0, "-", nullptr, kNativeMenuSeparator, nullptr);
}

void HB_View_GSwitch::addSizeEntries(HB_ViewMan& viewMan)
{
    // the view manager keeps the titles' pointers until the menu is gone
    static HB_Name32 labels[HB_ViewMan::kNumGUIScales];
    const HB_ViewControl* root = viewMan.getRootControl();
    const HB_Rect bounds = root ? root->getBounds() : HB_Rect{};
    for (int i = 0; i < HB_ViewMan::kNumGUIScales; ++i)
    {
        std::snprintf(labels[i], sizeof labels[i], "%s", sizeLabel(i, bounds).c_str());
        // Exact float comparison works for scales chosen here, since chooseSize sets them from the
        // same getGUIScaleFactor table. Any other scale leaves every entry unchecked.
        const bool current = HB_ViewMan::getGUIScaleFactor(i) == viewMan.getGUIScale();
        // Size indices start at 1, and chooseSize takes the 1 off again.
        viewMan.addNativeMenuItem(0, gswitchItemId(kCommandSize, i + 1), labels[i], nullptr, current ? kGSwitchChecked : 0u, nullptr);
    }
}

void HB_View_GSwitch::addAppearanceEntries(HB_ViewMan& viewMan)
{
    viewMan.addNativeMenuItem(0, 0, "-", nullptr, kNativeMenuSeparator, nullptr);
    viewMan.addNativeMenuItem(0, gswitchItemId(kCommandAntialiasing, 0), "Text Antialiasing", nullptr,
                              antialiasingPreference(viewMan) == "YES" ? kGSwitchChecked : 0u, nullptr);
    const int32_t gamma = viewMan.addNativeSubMenu(0, "Gamma", nullptr, true);
    // Without a submenu to hold them, the gamma entries are dropped; the rest of the menu stays.
    if (gamma <= 0) return;
    const HB_PreferenceOptionList& names = HB_PreferenceOptions::kGamma;
    // Ends at the count or at the first empty name. The position in the list is itself the gamma
    // value that is set.
    for (int32_t i = 0; i < names.count && names.names[i][0]; ++i)
        viewMan.addNativeMenuItem(gamma, gswitchItemId(kCommandGamma, i), names.names[i], nullptr,
                                  i == viewMan.getGraphicsGamma() ? kGSwitchChecked : 0u, nullptr);
}

// Begins the menu with source 0, which handleMenuPerformed requires before it reads the ids as its
// own. The sections must be added between getMainMenu and popUpMenu.
bool HB_View_GSwitch::mouseDown(const vecT<float>* p, uint32_t /*modifiers*/)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || !p) return false;
    viewMan->getMainMenu(this, *p, 0);
    addSkinEntries(*viewMan);
    addSizeEntries(*viewMan);
    addAppearanceEntries(*viewMan);
    return viewMan->popUpMenu(0, 0) != 0;
}

// Turns the one-based item index into two values: item 1 sends -5 to the scale port and applies
// scale factor 0 of the table, and each further item raises both by one. An index out of range
// answers 0. The view manager is used unchecked because the caller has tested it.
int HB_View_GSwitch::chooseSize(int32_t index)
{
    if (index < 1 || index > HB_ViewMan::kNumGUIScales) return 0;
    const auto value = static_cast<float>(index - kScaleValueOffset);
    setAndSendParameterValue(kPortScale, &value);
    getViewMan()->setGUIScale(HB_ViewMan::getGUIScaleFactor(index - 1));
    return 1;
}

// The make-default index is tested first, since it is not a position in the script list.
int HB_View_GSwitch::chooseSkin(int32_t index)
{
    HB_ViewMan* viewMan = getViewMan();
    if (index == kMakeDefaultIndex)
    {
        viewMan->makeSkinDefault();
        return 1;
    }
    // The change of skin is handed to the tick requests instead of being carried out here.
    viewMan->getTickRequests().selectSkin(index);
    const HB_ScriptRecord* record = viewMan->getSkin().getScripts().getScript(static_cast<size_t>(index));
    // Sends the skin's name, not its path, and only when the file port has a parameter.
    if (record && getParamInfo(kPortFile)) setAndSendParameterValue(kPortFile, record->name.c_str());
    return 1;
}

// A dismissed menu answers 1 without any change. Menus from another source, and commands not known
// here, go to the base class.
int HB_View_GSwitch::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item)
{
    if (!chosen || !item) return 1;
    HB_ViewMan* viewMan = getViewMan();
    if (source != 0 || !viewMan) return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
    const auto code = static_cast<uint32_t>(item->id);
    const auto command = static_cast<int32_t>(code & 0xFFFFu), index = static_cast<int32_t>(code >> 16);
    switch (command)
    {
    case kCommandSize:
        return chooseSize(index);
    case kCommandSkin:
        return chooseSkin(index);
    case kCommandAntialiasing:
        // Writes the opposite of the effective value, so the first click on an unset preference
        // stores "NO".
        viewMan->setPreference("AllViews", "Text Antialiasing", antialiasingPreference(*viewMan) == "YES" ? "NO" : "YES",
                               0, 0, true);
        viewMan->requestRedraw();
        return 1;
    case kCommandGamma:
        viewMan->getEditorPreferences().setGraphicsGamma(index);
        return 1;
    default:
        return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
    }
}
