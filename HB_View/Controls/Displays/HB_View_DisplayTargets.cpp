// The parameter display on a modulation-target parameter: the target menu (recent targets, the
// unassign item, every modulatable parameter by group), the companion submenus of a matrix slot,
// the target beam dragged onto another control, and the answers to dropped modulation sources.

#include "Controls/Displays/HB_View_Display.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Text/HB_STD_Text.h"
#include "Core/Params/HB_Types.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Context.h"
#include "Model/HB_ModuleInfo.h"
#include "Model/HB_ValueMenu.h"
#include "ViewMan/Input/HB_RecentParameters.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Core/HB_LayerList.h"

#include <fmt/args.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t kFlagModulatable = 0x8u;
constexpr uint32_t kFlagInternal = 0x10000000u;
// Both matrix-target bits together, so a parameter with either one passes the test.
constexpr uint32_t kFlagMatrixTarget = 0x30000u;
// This bit lies above the low byte of a module's group field, which holds the group number: 0x102
// is a listed module in group 2.
constexpr uint32_t kGroupListed = 0x100u;

// Only one beam exists at a time: the control under its end and the area it covers.
HB_ViewControl* gBeamTarget = nullptr; // borrowed: the control tree
// Shared by all displays. getBeamBounds writes it, the beam methods invalidate it, and copyBounds
// reports it in place of the control's own bounds while a beam is active.
HB_Rect gBeamRect{};

// The companion items' titles, rebuilt with each menu.
std::array<std::array<char, 32>, 100> gCompanionTexts{};

int32_t targetWhole(float v)
{
    // Parameter values arrive as floats, so they are rounded before being compared with parameter
    // numbers: 41.9999 must count as 42, not 41.
    return static_cast<int32_t>(std::floor(v + 0.5f));
}

uint32_t targetParameterType(const HB_parameter& p)
{
    return p.type & 0xFFu;
}

bool isModulatableFloat(const HB_parameter* p)
{
    // Null is accepted and gives false, so callers can pass on a failed lookup directly.
    return p && targetParameterType(*p) == k_float && (p->flags & kFlagModulatable);
}

HB_Rect unite(const HB_Rect& a, const HB_Rect& b)
{
    // The result spans both rectangles and the space between them: {0, 0, 10, 10} and {20, 5, 10,
    // 10} give {0, 0, 30, 15}.
    const float l = std::min(a.x, b.x), t = std::min(a.y, b.y);
    const float r = std::max(a.x + a.w, b.x + b.w), btm = std::max(a.y + a.h, b.y + b.h);
    return {l, t, r - l, btm - t};
}

HB_Rect grown(const HB_Rect& r, float d)
{
    return {r.x - d, r.y - d, r.w + 2.f * d, r.h + 2.f * d};
}

vecT<float> centreOf(const HB_Rect& r)
{
    return {r.x + r.w * 0.5f, r.y + r.h * 0.5f};
}

// A long name such as "Slot #3 Curve" titles its submenu with what follows the last "#digit ".
std::string companionTitle(const char* longName)
{
    std::string name = longName;
    size_t after = std::string::npos;
    // The last marker wins because later hits overwrite earlier ones. In "Slot #3 Curve" the '#'
    // is at 5, so the title starts at 8 with "Curve". "Slot #12 Curve" has no space two places
    // after the '#' and keeps its whole name.
    for (size_t i = 0; i + 2 < name.size(); ++i)
        if (name[i] == '#' && name[i + 1] <= '9' && name[i + 2] == ' ') after = i + 3;
    // A name that ends right after its marker would leave an empty title, so it is kept whole.
    if (after != std::string::npos && after < name.size()) return name.substr(after);
    return name;
}

std::string commonBeginning(const std::vector<std::string>& names)
{
    if (names.empty()) return {};
    // Starting from the first name, the text can only get shorter: "LFO 1" and "LFO 2" leave "LFO
    // ". Names with nothing in common leave an empty string.
    std::string common = names.front();
    for (const std::string& n : names)
    {
        size_t k = 0;
        while (k < common.size() && k < n.size() && common[k] == n[k])
            ++k;
        common.resize(k);
    }
    return common;
}

} // namespace

HB_ViewControl* HB_View_Display::getBeamTarget()
{
    return gBeamTarget;
}

// --- companion submenus ---

bool HB_View_Display::addModMatrixOptions(HB_Menu::Menu* menu)
{
    HB_View_Interface* b = bridge();
    const HB_parameter* p = getParamInfo(kPortValue);
    if (!p || !b || !menu) return false;
    if (!isModMatrixTarget(b, p))
    {
        HB_STD::debugPrint("Not a Modmatrix target %s", p->longName);
        return false;
    }
    bool added = false;
    int made = 0;
    // This walks the slot in the same way as resetTargetCompanions, so the limits of a slot must
    // be changed in both places.
    for (int k = 1; k <= kMaxCompanions; ++k)
    {
        const HB_parameter* c = b->getParamInfo(p->paramNumber + k, false);
        if (!c) continue;
        if (targetParameterType(*c) == k_target || c->moduleNumber != p->moduleNumber) break;
        // A companion that already has a control connected to it gets no submenu here.
        if (targetParameterType(*c) != k_int || !b->getConnectedControls(c->paramNumber, false).empty()) continue;
        HB_Menu::Menu* sub = menu->addSubMenu(companionTitle(c->longName), true, nullptr);
        added = true;
        const int32_t current = targetWhole(b->getParameterValueBits(c->paramNumber));
        const int32_t span = targetWhole(c->maxValue) - targetWhole(c->minValue);
        for (int32_t j = 0; j <= span; ++j)
        {
            // The count runs across all the submenus of one menu and keeps the row index inside
            // the 100-entry title table. At the limit the menu is simply cut short, and the result
            // is still true because a submenu exists.
            if (made >= kMaxCompanionItems) return true;
            const float v = c->minValue + static_cast<float>(j);
            const std::string text =
                b->getValueStringForValue(c->paramNumber, HB_ParamValue::fromFloat(v), 0).toString();
            std::array<char, 32>& row = gCompanionTexts[static_cast<size_t>(made++)];
            // Longer texts are cut to 31 characters plus the terminating zero.
            std::snprintf(row.data(), row.size(), "%s", text.c_str());
            // j counts from the companion's minimum, which setValueIndex adds back: with a minimum
            // of -1, item 2 sets 1. Passing c sends the value to the companion instead of the
            // display's own parameter.
            sub->addAction(row.data(), true, [this, j, c] { setValueIndex(j, c); })
                ->setChecked(targetWhole(v) == current);
        }
    }
    return added;
}

// --- the target menu ---

void HB_View_Display::addTargetList(HB_Menu::Menu& menu)
{
    HB_View_Interface* b = bridge();
    // The bridge is used without a test, so the caller must have made sure there is one, as
    // performContextMenu_Parameter does.
    const int32_t numModules = b->getNumModules();
    int32_t groups = -1;
    // The number rises by one for each module whose group lies above it, so modules in groups 0,
    // 0, 1 and 2 give 2.
    for (int32_t m = 0; m < numModules; ++m)
        if (const HB_ModuleInfo* module = b->getModuleInfo(m); module && groups < (module->group & 0xFF))
            ++groups;
    const int32_t target = targetWhole(mValue);
    for (int32_t g = 0; g <= groups; ++g)
    {
        struct Entry
        {
            const HB_ModuleInfo* module;
            std::vector<const HB_parameter*> listed;
        };
        std::vector<Entry> entries;
        for (int32_t i = 0; i < b->getNumParameters(); ++i)
        {
            const HB_parameter* q = b->getParamInfo(i, false);
            if (!isModulatableFloat(q) || (q->flags & kFlagInternal)) continue;
            const HB_ModuleInfo* module = b->getModuleInfo(q->moduleNumber);
            if (!module || !(module->group & kGroupListed) || (module->group & 0xFF) != g) continue;
            // Modules appear in the order in which their first listed parameter is met, and their
            // parameters stay in number order.
            auto at = std::find_if(entries.begin(), entries.end(),
                                   [&](const Entry& e) { return e.module == module; });
            if (at == entries.end())
                entries.push_back({module, {q}});
            else
                at->listed.push_back(q);
        }
        // Leaving before the separator is added keeps an empty group from showing as a bare line
        // in the menu.
        if (entries.empty()) continue;
        const bool allSingle =
            std::all_of(entries.begin(), entries.end(), [](const Entry& e) { return e.listed.size() == 1; });
        menu.addSeparator();
        HB_Menu::Menu* section = nullptr;
        for (const Entry& e : entries)
        {
            const auto item = [&](HB_Menu::Menu* into, const std::string& title, const HB_parameter* q)
            {
                // A target parameter's value is the number of the parameter it modulates, so that
                // number serves as the index and is also what the tick is compared with.
                const int32_t index = q->paramNumber;
                into->addAction(title, true, [this, index] { setValueIndex(index, nullptr); })
                    ->setChecked(index == target);
            };
            // Section mode folds a group into one submenu only when it has at least two modules
            // and each offers a single parameter. Otherwise the group's modules get submenus of
            // their own.
            if (mMenuCompactMode == 1 && allSingle && entries.size() >= 2)
            {
                // The section is made at the first entry and reused for the others. Its title is
                // what the module names share, so "LFO 1" and "LFO 2" go under "LFO ".
                if (!section)
                {
                    std::vector<std::string> names;
                    for (const Entry& other : entries)
                        names.emplace_back(other.module->longName);
                    section = menu.addSubMenu(commonBeginning(names), true, nullptr);
                }
                item(section, fmt::format("{} {}", e.module->longName, e.listed.front()->longName),
                     e.listed.front());
            }
            else if (mMenuCompactMode == 2 && e.listed.size() == 1)
                item(&menu, fmt::format("{} {}", e.module->longName, e.listed.front()->longName),
                     e.listed.front());
            else
            {
                HB_Menu::Menu* sub = menu.addSubMenu(std::string(e.module->longName), true, nullptr);
                for (const HB_parameter* q : e.listed)
                    item(sub, q->longName, q);
            }
        }
    }
}

bool HB_View_Display::performContextMenu_Parameter(vecT<float> point, uint32_t /*modifiers*/)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* b = bridge();
    const HB_parameter* p = getParamInfo(kPortValue);
    if (!viewMan || !b || !p) return false;
    HB_Menu::Menu menu(viewMan, 0);
    // The flag is tested first so that an ordinary target display does not reach the debug message
    // in addModMatrixOptions.
    if ((p->flags & kFlagMatrixTarget) && addModMatrixOptions(&menu)) menu.addSeparator();
    const int32_t target = targetWhole(mValue);
    HB_Menu::Menu* recent = nullptr;
    for (int32_t i = 0; i < HB_RecentParameters::kCount; ++i)
    {
        const HB_parameter* q = viewMan->getRecentParameters().get(i);
        if (!isModulatableFloat(q)) continue;
        // The submenu is made only when the first usable recent parameter turns up, so an empty
        // list leaves no trace in the menu.
        if (!recent) recent = menu.addSubMenu("Assign Recent", false, nullptr);
        const HB_ModuleInfo* module = b->getModuleInfo(q->moduleNumber);
        const int32_t index = q->paramNumber;
        recent
            ->addAction(fmt::format("{}: {}", module ? module->longName : "", q->longName), true,
                        [this, index] { setValueIndex(index, nullptr); })
            ->setChecked(index == target);
    }
    // An unassigned target shows a ticked item that is disabled, as there is nothing to take away.
    if (target == -1)
        menu.addAction("not assigned", false, [this] { setValueIndex(kUnassignIndex, nullptr); })
            ->setChecked(true);
    else
    {
        // The stored number may not lead to a known parameter. Both names are then empty, and the
        // item that clears the target is still offered.
        const HB_parameter* current = b->getParamInfo(target, false);
        const HB_ModuleInfo* module = current ? b->getModuleInfo(current->moduleNumber) : nullptr;
        fmt::dynamic_format_arg_store<fmt::format_context> args;
        // Named arguments let a translation put the two names in any order or leave one out.
        args.push_back(fmt::arg("moduleName", module ? module->longName : ""));
        args.push_back(fmt::arg("parameterName", current ? current->longName : ""));
        std::string title;
        try
        {
            // The translated text is itself the format string, so a stray brace or an unknown
            // placeholder in it throws. The catch falls back to a plain title so that the menu
            // still opens.
            title = fmt::vformat(viewMan->translateView("Unassign {moduleName}:{parameterName}"), args);
        }
        catch (const fmt::format_error&)
        {
            title = "Unassign";
        }
        menu.addAction(title, true, [this] { setValueIndex(kUnassignIndex, nullptr); });
    }
    addTargetList(menu);
    menu.addSeparator();
    addParameterMenuItems(&menu);
    return viewMan->showMenuAt(point, 0, menu) != 0;
}

// --- the beam ---

void HB_View_Display::getBeamBounds(bool replace)
{
    // Taking the smaller coordinates and absolute distances lets the beam point in any direction.
    // From origin (100, 50) to pointer (40, 90) the box is {40, 50, 60, 40}, and the margin of 3
    // makes it {37, 47, 66, 46}.
    const float l = std::min(mPointerPoint.x, mBeamOrigin.x), t = std::min(mPointerPoint.y, mBeamOrigin.y);
    HB_Rect r = grown(
        {l, t, std::fabs(mPointerPoint.x - mBeamOrigin.x), std::fabs(mPointerPoint.y - mBeamOrigin.y)}, 3.f);
    if (replace) r = unite(r, getBounds());
    // The marker's arms reach 15 units from the pointer, so this square of 16 units each way
    // covers them even when the beam is very short.
    r = unite(r, {mPointerPoint.x - 16.f, mPointerPoint.y - 16.f, 32.f, 32.f});
    if (gBeamTarget) r = unite(r, grown(gBeamTarget->getBounds(), 3.f));
    // With replace the old area is forgotten; without it the area grows, so one invalidation can
    // cover both the previous and the new position of the beam.
    gBeamRect = replace ? r : unite(gBeamRect, r);
}

void HB_View_Display::copyBounds(HB_Rect* out) const
{
    *out = mBeamActive ? gBeamRect : getBounds();
}

void HB_View_Display::beamDown(const vecT<float>* p)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    mFine = false;
    // Both ends must be set before getBeamBounds reads them. The beam starts at the centre of the
    // display, not at the point that was clicked.
    mPointerPoint = *p;
    mBeamOrigin = centreOf(getBounds());
    mBeamActive = true;
    // The display stays in the layer list for as long as the beam lives; beamUp or dropBeam must
    // take it out again.
    viewMan->getLayers().addLayeredControl(this, true, false);
    getBeamBounds(true);
    viewMan->invalidateRect(&gBeamRect);
}

void HB_View_Display::beamDrag(const vecT<float>* p)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    // What was hidden is remembered in mHiddenOverlays, and beamUp passes the same record back to
    // show it again.
    hideOverlayPanes(mHiddenOverlays, true, viewMan);
    // This must run before the pointer and the target change: it records where the old beam and
    // highlight were drawn. The second call below adds the new ones. Without this step, traces of
    // the old beam could stay on screen.
    getBeamBounds(true);
    mPointerPoint = *p;
    gBeamTarget = nullptr;
    HB_ViewControl* root = viewMan->getRootControl();
    HB_ViewControl* under = root ? root->getControlInPoint(p, false, nullptr) : nullptr;
    const HB_parameter* own = getParamInfo(kPortValue);
    // The display itself is never its own beam target, so a release over it can be told apart and
    // opens the target menu.
    if (under && under != this)
    {
        const HB_parameter* t = under->getModTargetParamInfo(kDropOnTarget, nullptr, -1);
        // A control qualifies if it offers a modulatable parameter, or if it is a selector that
        // accepts the drop. The last test asks whether the selector has a value that stands for
        // this display's own parameter.
        if ((t && (t->flags & kFlagModulatable)) ||
            under->findModSourceSelectorPort(kDropOnTarget, nullptr, -1) ||
            (own && under->findModSourceSelectorPort(kDropOnSelectorFor, nullptr, own->paramNumber)))
            gBeamTarget = under;
    }
    getBeamBounds(false);
    viewMan->invalidateRect(&gBeamRect);
}

void HB_View_Display::beamUp()
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    hideOverlayPanes(mHiddenOverlays, false, viewMan);
    // The area is measured while gBeamTarget is still set, so that the highlight around the target
    // is repainted too.
    getBeamBounds(true);
    mBeamActive = false;
    viewMan->getLayers().removeLayeredControl(this);
    viewMan->invalidateRect(&gBeamRect);
    // The shared pointer is cleared before anything is assigned or a menu opens, so nothing that
    // runs from here on still finds a beam target. The rest works with the local copy.
    HB_ViewControl* target = gBeamTarget;
    gBeamTarget = nullptr;
    const HB_parameter* own = getParamInfo(kPortValue);
    // a click that drew no beam elsewhere asks for the target menu, as a control-click does
    if (!target && own && getBounds().contains(mPointerPoint))
    {
        performContextMenu_Parameter(mPointerPoint, 0);
        return;
    }
    if (!target || !own) return;
    const HB_parameter* t = target->getModTargetParamInfo(kDropOnTarget, nullptr, -1);
    if (t && (t->flags & kFlagModulatable))
    {
        // Dropping on the target already assigned does nothing, which also avoids announcing the
        // slot's sources again.
        if (t->paramNumber != targetWhole(mValue)) setValueIndex(t->paramNumber, nullptr);
        return;
    }
    // Here the assignment goes the other way: the control under the beam selects this display's
    // parameter as its source, and the display's own value stays as it is.
    if (target->findModSourceSelectorPort(kDropOnSelectorFor, nullptr, own->paramNumber))
        target->applyModSourceDrop(kDropOnSelectorFor, nullptr, own->paramNumber);
}

void HB_View_Display::dropBeam()
{
    mBeamActive = false;
    // The pointer is shared and outlives this display, so it is cleared even when there is no view
    // manager left to remove the layer.
    gBeamTarget = nullptr;
    if (HB_ViewMan* viewMan = getViewMan()) viewMan->getLayers().removeLayeredControl(this);
}

void HB_View_Display::drawTargetMarker(HB_Context* context, vecT<float> point)
{
    const vec2 c{point.x, point.y};
    const vec2 directions[4] = {{0.f, -1.f}, {1.f, 0.f}, {0.f, 1.f}, {-1.f, 0.f}}; // up, right, down, left
    // Each pass draws four arms from 5 to 15 units out and a circle of radius 10 that crosses them
    // halfway. Around (100, 100) the upper arm runs from (100, 95) to (100, 85).
    const auto pass = [&](float width)
    {
        for (const vec2& d : directions)
            context->drawLine({c.x + d.x * 5.f, c.y + d.y * 5.f}, {c.x + d.x * 15.f, c.y + d.y * 15.f},
                              width);
        context->strokeCircle(c, 10.f, width);
    };
    HB_ViewMan* viewMan = getViewMan();
    HB_Colour* out = viewMan ? viewMan->getColour("ModMatrixBeamOut") : nullptr;
    out ? context->setColour(out) : context->setRGBA32(kBeamOutRGBA);
    // The wide pass comes first and the narrow light one on top, which leaves about one unit of
    // the outer colour on each side. In the opposite order the light core would be covered.
    pass(3.f);
    context->setRGBA32(kBeamInRGBA);
    pass(1.f);
}

void HB_View_Display::drawRaised(HB_Context* context, const HB_Rect& /*area*/)
{
    if (!mBeamActive) return;
    HB_ViewMan* viewMan = getViewMan();
    HB_Colour* out = viewMan ? viewMan->getColour("ModMatrixBeamOut") : nullptr;
    if (!out) out = getColour(kColourText);
    if (gBeamTarget)
    {
        // If the view manager has no such colour, the context's current colour is kept for the
        // highlight.
        if (HB_Colour* over = viewMan ? viewMan->getColour("ModMatrixBeamOver") : nullptr)
            context->setColour(over);
        gBeamTarget->drawKeyFocusMarker(context, false, nullptr, nullptr);
    }
    const vec2 from{mPointerPoint.x, mPointerPoint.y}, to{mBeamOrigin.x, mBeamOrigin.y};
    HB_Colour* beam = viewMan ? viewMan->getColour("ModMatrixBeamOut") : nullptr;
    beam ? context->setColour(beam) : context->setRGBA32(kBeamOutRGBA);
    // The beam is drawn after the highlight so that it lies over it, and the marker comes last so
    // that it covers the end of the line.
    context->drawLine(from, to, 3.f);
    context->setRGBA32(kBeamInRGBA);
    context->drawLine(from, to, 1.f);
    drawTargetMarker(context, mPointerPoint);
}

// --- dropped modulation sources ---

int32_t HB_View_Display::findValueForModSource(int kind, const char* name, const HB_parameter* q)
{
    HB_View_Interface* b = bridge();
    const HB_parameter* p = getParamInfo(kPortValue);
    // The result is a parameter value, not an index. A display with neither texts nor a value menu
    // cannot name a source, so it refuses every drop.
    if (!p || !b || (mValueTexts.empty() && !mValueMenu)) return kNoValue;
    const int32_t lo = targetWhole(p->minValue), hi = targetWhole(p->maxValue);
    if (kind == kDropOnSelector && name && mValueMenu)
    {
        // The menu's best match is tried first. If there is none, or it is not allowed, the name
        // is compared with the text of each value in the range.
        if (const HB_ValueMenuEntry* e = HB_ValueMenu::findBestMatch(mValueMenu, name);
            e && isAllowed(*p, e->value - lo))
            return e->value;
        for (int32_t v = lo; v <= hi; ++v)
            if (b->getValueStringForValue(p->paramNumber, HB_ParamValue::fromFloat(static_cast<float>(v)), 0)
                    .toString() == name)
                return mValueMenu->find(v) && isAllowed(*p, v - lo) ? v : kNoValue;
        return kNoValue;
    }
    if (kind == kDropOnSelector && name)
    {
        // Exact names are sought through the whole list before any loose match, so a similar text
        // near the top cannot win over the right one further down. With lo at 1, text 2 gives the
        // value 3.
        for (size_t i = 0; i < mValueTexts.size(); ++i)
            if (std::strcmp(mValueTexts[i].data(), name) == 0 && isAllowed(*p, static_cast<int32_t>(i)))
                return lo + static_cast<int32_t>(i);
        for (size_t i = 0; i < mValueTexts.size(); ++i)
        {
            const char* text = mValueTexts[i].data();
            if (std::strcmp(text, "#hidden") != 0 && isAllowed(*p, static_cast<int32_t>(i)) &&
                HB_STD::fuzzyMatch(text, name) > 0)
                return lo + static_cast<int32_t>(i);
        }
        return kNoValue;
    }
    if (kind == kDropOnSelectorFor && q)
    {
        if (mValueMenu)
        {
            const HB_ModuleInfo* module = b->getModuleInfo(q->moduleNumber);
            // The menu is searched for the parameter that is to become the source, written as
            // module key, colon and short name. An unknown module leaves the part before the colon
            // empty.
            const std::string wanted = fmt::format("{}:{}", module ? module->key : "", q->shortName);
            const HB_ValueMenuEntry* e = HB_ValueMenu::findBestMatch(mValueMenu, wanted.c_str());
            return e ? e->value : kNoValue;
        }
        // The texts can only be compared with a given name. beamUp passes none, so a beam finds
        // its value through the value menu alone.
        if (name)
            for (size_t i = 0; i < mValueTexts.size(); ++i)
                if (std::strcmp(mValueTexts[i].data(), name) == 0) return lo + static_cast<int32_t>(i);
    }
    return kNoValue;
}

bool HB_View_Display::findModSourceSelectorPort(int kind, const char* name, int32_t index)
{
    // For a source dropped by name the base class is not asked, and the display's own values alone
    // decide. For the other kinds its yes is enough.
    if (kind != kDropOnSelector && HB_FontControl::findModSourceSelectorPort(kind, name, index)) return true;
    HB_View_Interface* b = bridge();
    const HB_parameter* q = b && index >= 0 ? b->getParamInfo(index, false) : nullptr;
    return findValueForModSource(kind, name, q) != kNoValue;
}

void HB_View_Display::applyModSourceDrop(int kind, const char* name, int32_t index)
{
    HB_View_Interface* b = bridge();
    const HB_parameter* q = b && index >= 0 ? b->getParamInfo(index, false) : nullptr;
    // This is the same lookup that findModSourceSelectorPort answers with, so a source accepted
    // there through the display's own values gets that very value here. Without a match the base
    // class handles the drop.
    const int32_t v = findValueForModSource(kind, name, q);
    const HB_parameter* p = getParamInfo(kPortValue);
    HB_ViewMan* viewMan = getViewMan();
    if (v == kNoValue || !p || !viewMan) return HB_FontControl::applyModSourceDrop(kind, name, index);
    // The undo step is made before sendValue, while the parameter still holds its old value.
    viewMan->addUndo(new HB_ViewControl_ParameterUndo(viewMan, "Change Modulation Source", p, this));
    sendValue(static_cast<float>(v));
}

const HB_parameter* HB_View_Display::getModTargetParamInfo(int kind, const char* name, int32_t index)
{
    // Only the plain question, with no name and a negative index, is answered from the "target"
    // port. beamDrag and beamUp ask in exactly this form.
    if (kind == kDropOnTarget && !name && index < 0 && getParamInfo(kPortTarget))
        return getParamInfo(kPortTarget);
    return HB_FontControl::getModTargetParamInfo(kind, name, index);
}
