/*
 * Sets up the grid control and ties it to the rest of the interface. The constructor declares
 * ports, colours and graphics and registers the handlers; the view-initialized message later runs
 * initialize(), which fills in what needs the finished view: extra modules, missing sizes and
 * stored preferences. After that, messages and preference changes adjust the selection or the sort
 * orders, and the racks are refilled through updateRacks() once the new order is in place. New
 * grid blocks take another path: a flag is raised elsewhere and timer() applies the block.
 */
#include "Controls/Grid/HB_View_Grid.h"

#include "Controls/Racks/HB_View_StackedRack.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Preferences/HB_PreferenceOptions.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

// Indexed by ColourSlot, so a name must keep its position: "Line Ch 1" is entry 17,
// kColourLineCh1, and "MG1 Text" is entry 23.
const HB_Name32 kGridColourNames[HB_View_Grid::kNumColourSlots] = {
    "Background",   "Border",      "Dot",       "Line",      "Text",      "Moduleback",        "Moduleborder",
    "Moduleshade",  "ModuleSelect", "TextSelect", "TextOff", "ModulebackOff", "SideChainLine", "LineOff",
    "Number",       "NumberSelected", "NumberOff", "Line Ch 1", "Line Ch 2", "Line Ch 3",      "Line Ch 4",
    "Text Off Selected", "NumberOffSelected", "MG1 Text", "MG2 Text", "MG3 Text", "MG4 Text", "MG5 Text",
    "MG6 Text"};
// Indexed by GraphicSlot. The four unused names hold entries 9 to 12, which keeps the focus
// overlay at 13 and "MG1" at 14.
const HB_Name32 kGridGraphicNames[HB_View_Grid::kNumGraphicSlots] = {
    "Background", "Module",  "Module Selected", "Module Off", "Module Off Selected", "Module Empty",
    "Module Empty Selected", "Pin Input", "Pin Output", "unused1", "unused2", "unused3", "unused4",
    "Module Focus Overlay", "MG1", "MG2", "MG3", "MG4", "MG5", "MG6"};
const int32_t kGridBlockKinds[] = {0x504};
const int32_t kGridDataKinds[] = {4};
const HB_PortDescriptor kGridPorts[HB_View_Grid::kNumPorts] = {
    {0, "Grid Structure", 1, kGridBlockKinds}, {1, "Custom Order", 1, kGridDataKinds}, {2, "Mod Order", 1, kGridDataKinds}};
const HB_Name32 kGridTextAlignNames[] = {"left", "center", "right", ""};
// A name's position is the stored value, so the order must match GridMode.
const HB_Name32 kGridModeNames[] = {"Auto", "All", "Selection", "Lane", "All Lane Sorted", ""};

// Preference choices, in the order of their values.
const HB_Name32 kGridSortOrderNames[] = {"Row then Column", "Column then Row", "Selection on Top"};
const HB_Name32 kModulatorSortOrderNames[] = {"Fixed", "Selection on Top"};
// Equal to getTypeName(), under which these preferences are stored; initialize() reads them back
// from this section.
constexpr const char* kGridPreferenceSection = "Grid";
constexpr const char* kGridSortOrderKey = "Grid Sort Order";
constexpr const char* kModulatorSortOrderKey = "Modulator Sort Order";

// The first choice becomes the default. Key and default are cut to 31 characters, and the choices
// are kept by pointer, so they must outlive the descriptor.
HB_PreferenceDescriptor makeGridPreference(const char* key, const HB_Name32* choices, int32_t count)
{
    HB_PreferenceDescriptor d{};
    std::snprintf(d.section, sizeof d.section, "AllViews");
    std::snprintf(d.key, sizeof d.key, "%.31s", key);
    std::snprintf(d.defaultValue, sizeof d.defaultValue, "%.31s", choices[0]);
    d.id = 0;
    d.kind = 1; // stored under the control's type name
    d.flag = 1;
    d.options = choices;
    d.optionCount = count;
    return d;
}

// Exact, case-sensitive match. "Selection on Top" gives 2 among the grid orders but 1 among the
// modulator orders; null or unknown text gives the caller's fallback.
int32_t choiceIndex(const char* text, const HB_Name32* choices, int32_t count, int32_t otherwise)
{
    if (!text) return otherwise;
    for (int32_t i = 0; i < count; ++i)
        if (std::strcmp(text, choices[i]) == 0) return i;
    return otherwise;
}

} // namespace

HB_ViewControl* HB_View_Grid::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_Grid(viewMan, bounds);
}

HB_View_Grid::HB_View_Grid(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_FontControl(viewMan, bounds)
{
    setNumberedName("Grid");
    setup(0, kNumPorts, kGridPorts, 0, nullptr, kNumColourSlots, kGridColourNames, kNumGraphicSlots,
          kGridGraphicNames, true);
    // Room for every cell up front, so the list need not reallocate while it holds each coordinate
    // at most once.
    mCustomOrder.reserve(GridStructure::kNumCells);
    registerMsgHandler(kMessageDPad, [this](HB_Object*, int32_t, void* data) {
        // A grid that finds itself in data ignores the message; another grid drops its focus and
        // closes its open selector.
        if (data == this || !isSelectorShown()) return;
        mFocus = kNoCoord;
        closeSelector();
    });
    registerMsgHandler(kMessageModulationHighlight,
                       [this](HB_Object*, int32_t value, void*) { modulationHighlight(value); });
    registerMsgHandler(kMessageVisibilityChanged, [this](HB_Object*, int32_t, void*) {
        if (mModRackClient) mModRackClient->verifyLayout();
        if (mStackedRackClient) mStackedRackClient->verifyLayout();
    });
    registerMsgHandler(kMessagePresetListChanged,
                       [this](HB_Object*, int32_t, void* data) { presetListChanged(static_cast<const char*>(data)); });
    registerMsgHandler(kMessageViewInitialized, [this](HB_Object*, int32_t, void*) { initialize(); });
    registerMsgHandler(kMessageModuleSelected, [this](HB_Object* sender, int32_t value, void* data) {
        // Only value 1 with a name counts, and only for a grid linked to a modulator rack.
        if (!mModRackClient || value != 1 || !data) return;
        if (mModulatorSortOrder == 1)
        {
            moveModulatorToTop(static_cast<const char*>(data));
            updateRacks(mCurrentLane);
        }
        // the rack's own selection of a member it just took in asks for nothing more
        if (sender != mModRackClient) openModulator(static_cast<const char*>(data));
    });
    registerMsgHandler(kMessageControlsEdited, [this](HB_Object*, int32_t, void*) {
        // Names first, so that the refill works from the edited set of controls.
        rebuildModulatorNames();
        updateRacks(mCurrentLane);
    });
    // These handlers take changes of the preferences; initialize() fetches the stored values
    // itself.
    registerPrefHandler(kGridSortOrderKey, [this](const char* text) { applyGridSortOrder(text); });
    registerPrefHandler(kModulatorSortOrderKey, [this](const char* text) { applyModulatorSortOrder(text); });
}

HB_View_Grid::~HB_View_Grid() = default;

// Writes 17 entries, for which the caller's array must have room, and returns their number. Each
// entry points at a member of this object, so it describes this one grid.
int HB_View_Grid::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    int n = 0;
    d[n++] = describe("Multiselection", kBoolean, nullptr, &mMultiselection, 0.f, 1.f, 0.f, 1.f);
    // Skins use this spelling, so the name must stay as it is. The member starts at -1, below the
    // range given here, which lets initialize() tell that no width was set.
    d[n++] = describe("ModuleWitdh", kFloat, nullptr, &mModuleWidth, 0.f, 999.f, 0.f, 1.f);
    d[n++] = describe("ModuleHeight", kFloat, nullptr, &mModuleHeight, 0.f, 999.f, 0.f, 1.f);
    d[n++] = describe("PinHeight", kFloat, nullptr, &mPinHeight, 0.f, 999.f, 0.f, 1.f);
    d[n++] = describe("PinWidth", kFloat, nullptr, &mPinWidth, 0.f, 999.f, 0.f, 1.f);
    d[n++] = describe("PinDistance", kFloat, nullptr, &mPinDistance, 0.f, 999.f, 0.f, 1.f);
    d[n++] = describe("DistanceH", kFloat, nullptr, &mDistanceH, 0.f, 999.f, 8.f, 1.f);
    d[n++] = describe("DistanceV", kFloat, nullptr, &mDistanceV, 0.f, 999.f, 6.f, 1.f);
    d[n++] = describe("MarginH", kFloat, nullptr, &mMarginH, 0.f, 999.f, 0.f, 1.f);
    d[n++] = describe("MarginV", kFloat, nullptr, &mMarginV, 0.f, 999.f, 0.f, 1.f);
    d[n++] = describe("TextFontSize", kFloat, nullptr, &mTextFontSize, 0.f, 999.f, 0.f, 1.f);
    d[n++] = describe("TextAlign", kInteger, kGridTextAlignNames, &mTextAlign, 0.f, 2.f, 1.f, 1.f);
    d[n++] = describe("NumberWidth", kFloat, nullptr, &mNumberWidth, 0.f, 999.f, 0.f, 1.f);
    d[n++] = describe("NumberFontSize", kFloat, nullptr, &mNumberFontSize, 0.f, 999.f, 0.f, 1.f);
    d[n++] = describe("Is Effect", kBoolean, nullptr, &mIsEffect, 0.f, 1.f, 0.f, 1.f);
    d[n++] = describe("Target Frame Size", kFloat, nullptr, &mTargetFrameSize, 0.f, 10.f, 1.f, 0.1f);
    d[n++] = describe("Grid Mode", kInteger, kGridModeNames, &mGridMode, 0.f, 4.f, 0.f, 1.f);
    return n;
}

void HB_View_Grid::providePreferenceDescriptors(std::vector<const HB_PreferenceDescriptor*>& descriptors)
{
    // Static because only pointers are handed out: the descriptors are built once, shared by all
    // grids and stay valid after the call.
    static const HB_PreferenceDescriptor kGridSort = makeGridPreference(kGridSortOrderKey, kGridSortOrderNames, 3);
    static const HB_PreferenceDescriptor kModulatorSort =
        makeGridPreference(kModulatorSortOrderKey, kModulatorSortOrderNames, 2);
    descriptors.push_back(&kGridSort);
    descriptors.push_back(&kModulatorSort);
}

void HB_View_Grid::timer()
{
    // read before the exchange: an idle tick leaves the flag's line unwritten
    if (mStructureChanged.load(std::memory_order_acquire) && mStructureChanged.exchange(false))
    {
        // The flag is already cleared here, so a block arriving during this call raises it again
        // and is applied on a later tick.
        applyNewBlock();
        timerRestChanged(); // applied: it rests again
    }
}

// --- messages ---

void HB_View_Grid::initialize()
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* viewInterface = viewMan ? viewMan->getViewInterface() : nullptr;
    if (viewInterface)
    {
        // Seven fixed names and MM1 to MM32 make 39 candidates; those the engine does not know are
        // skipped.
        std::vector<std::string> names = {"VCA1", "GridAmp", "PG1", "PG2", "PG3", "PG4", "Gran"};
        for (int i = 1; i <= 32; ++i) names.push_back("MM" + std::to_string(i));
        for (const std::string& name : names)
            if (const HB_ModuleInfo* module = viewInterface->findModule(name.c_str()))
                mExtraModules.push_back(module->moduleID);
    }
    // The width alone decides: a skin that sets it keeps its own height, pin distance and margins.
    if (mModuleWidth < 0.f)
    {
        const HB_Rect& b = getBounds();
        // At least 1, since both counts are divisors below.
        const auto c = static_cast<float>(std::max(mChannels, 1));
        const auto r = static_cast<float>(std::max(mRows, 1));
        // A width of 400 with four channels, no margin and a distance of 8 gives (400 - 32) / 4 =
        // 92, and a pin distance of 23. The margins become 4 only after both sizes are taken, so
        // they do not enter this sum.
        mModuleWidth = (b.w - 2.f * mMarginH - mDistanceH * c) / c;
        mModuleHeight = (b.h - 2.f * mMarginV - mDistanceV * r) / r;
        mPinDistance = mModuleWidth * 0.25f;
        mMarginH = mMarginV = 4.f;
    }
    if (mModRackClient && viewMan)
    {
        // Each call refills the racks only when the stored choice differs from the current one.
        applyGridSortOrder(viewMan->getPreference(kGridPreferenceSection, kGridSortOrderKey, 0));
        applyModulatorSortOrder(viewMan->getPreference(kGridPreferenceSection, kModulatorSortOrderKey, 0));
        rebuildModulatorNames();
    }
    // Comes after the sizing above, so the selector's buttons get the final cell size.
    if (mModuleSelector) mModuleSelector->setModuleButtonSize(mModuleWidth, mModuleHeight);
}

void HB_View_Grid::presetListChanged(const char* listName)
{
    // Changes of other lists leave the grid alone. For "Presets", everything tied to the previous
    // patch goes: the selection, the modulators opened by hand, the focus and an open selector.
    if (!listName || std::strcmp(listName, "Presets") != 0) return;
    mGroupSelection = false;
    mOpenedModulators.clear();
    deselectAll();
    mFocus = kNoCoord;
    if (isSelectorShown()) closeSelector();
}

// The checks throw through the framework's assertion; the message is abandoned, never passed on.
void HB_View_Grid::modulationHighlight(int32_t parameter)
{
    if (!mModRackClient) return;
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* viewInterface = viewMan ? viewMan->getViewInterface() : nullptr;
    if (!viewInterface) return;
    try
    {
        HB_ASSERT_MSG(parameter >= 0 && parameter < viewInterface->getNumParameters(), "bad ParamID");
        const HB_parameter* p = viewInterface->getParamInfo(parameter, false);
        // Parameters that are not integers or lack flag 0x10 are passed over without a logged
        // assertion.
        if (!p || (p->type & 0xFF) != k_int || !(p->flags & 0x10)) return;
        const auto* value = static_cast<const float*>(viewInterface->getParameterValue(parameter));
        // The value is read as a float although the parameter is an integer; a missing value
        // counts as source 0.
        const auto source = static_cast<int32_t>(value ? std::trunc(*value) : 0.f);
        const HB_View_Interface::ModulatorList* list = viewInterface->getModulatorList();
        const int32_t count = list ? static_cast<int32_t>(list->size()) - 1 : 0; // the list ends with an empty entry
        // With 12 entries the valid sources are 0 to 10. A null list makes count 0, so this check
        // throws before the list is read.
        HB_ASSERT_MSG(source >= 0 && source < count, "bad Mod Source");
        HB_ASSERT_MSG(list != nullptr, "name does not exist");
        const std::string name = (*list)[static_cast<size_t>(source)].data();
        // Source 0 is shown like the others but never moved to the top.
        if (source > 0 && mModulatorSortOrder == 1) moveModulatorToTop(name.c_str());
        viewMan->setPageName(name.c_str(), mModRackClient);
        updateRacks(mCurrentLane);
    }
    catch (...)
    {
        // the assertion logged its line
    }
}

void HB_View_Grid::applyGridSortOrder(const char* text)
{
    if (!mModRackClient) return;
    // The position in the name list serves as the SortOrder value, so both must keep the same
    // order. Null or unknown text means "Column then Row", the value the member starts with.
    const int32_t order = choiceIndex(text, kGridSortOrderNames, 3, kColumnThenRow);
    if (order == mGridSortOrder) return;
    mGridSortOrder = order;
    updateRacks(mCurrentLane);
}

void HB_View_Grid::applyModulatorSortOrder(const char* text)
{
    if (!mModRackClient) return;
    const int32_t order = choiceIndex(text, kModulatorSortOrderNames, 2, 0);
    if (order == mModulatorSortOrder) return;
    mModulatorSortOrder = order;
    // Going back to "Fixed" discards the order built up by selecting, before the racks are
    // refilled. Switching to "Selection on Top" keeps the present order, which then changes as
    // modulators are selected.
    if (order == 0) resetModulatorOrder();
    updateRacks(mCurrentLane);
}
