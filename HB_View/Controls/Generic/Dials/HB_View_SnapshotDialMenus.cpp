// The snapshot dial's menus and tools: copy and paste of one snapshot's values (kept in the dial,
// not on the clipboard), interpolation of the snapshots between two others, the AutoSelect
// switch, and the GUI editor's menu that builds the list of snapshot parameters.

#include "Controls/Generic/Dials/HB_View_SnapshotDial.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Core/Interface/HB_View_Interface.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// Null fails the test too, so entryCopy can pass on a lookup that found nothing.
bool isSnapshotValueType(const HB_parameter* p)
{
    return p && (p->type & 0xFFu) < k_complex; // integer, float and meter parameters
}

// Packs the action into the upper 16 bits and the command number into the lower 16: action 2 gives
// 131077. handleMenuPerformed takes the two apart again.
int32_t editCommand(int32_t action)
{
    return action * 65536 + HB_View_SnapshotDial::kEditMenuCommand;
}

} // namespace

// Null has two meanings that endOfList tells apart: true for an empty position, where a walk
// stops, and false for an entry that has no usable copy in this snapshot.
const HB_parameter* HB_View_SnapshotDial::entryCopy(int32_t entry, int32_t snapshot, bool& endOfList) const
{
    const int32_t base = mSnapshotParams[static_cast<size_t>(entry)];
    endOfList = base < 0;
    if (base <= 0) return nullptr;
    // Copies 100 and 120 put snapshot 3 at 160. Without a second copy (-1) snapshot 0 still gives
    // the base, while each higher one gives a negative id that the id > 0 test below rejects.
    const int32_t id = base + snapshot * (mSnapshotOffsets[static_cast<size_t>(entry)] - base);
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    const HB_parameter* p = bridge && id > 0 ? bridge->getParamInfo(id, false) : nullptr;
    return isSnapshotValueType(p) ? p : nullptr;
}

// Calls visit(position, parameter) for each listed parameter's copy in the snapshot; the walk ends
// at the first empty position.
template <class Visit> void HB_View_SnapshotDial::walkEntries(int32_t snapshot, Visit visit) const
{
    // The bound is the capacity, not mEntryCount. In a list that is not full, the -1 after the
    // last entry ends the walk, so used positions have to stay without gaps.
    for (int32_t i = 0; i < kMaxEntries; ++i)
    {
        bool end = false;
        const HB_parameter* p = entryCopy(i, snapshot, end);
        if (end) return;
        // An entry without a usable copy is passed over but keeps its number, so a visitor can
        // index mScrapBook by i.
        if (p) visit(i, p);
    }
}

void HB_View_SnapshotDial::setEngineValue(const HB_parameter* p, float v)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    if (!bridge) return;
    // The undo entry is added before the engine value changes, one for each parameter set: pasting
    // ten entries adds ten.
    viewMan->addUndo(new HB_ViewControl_ParameterUndo(viewMan, "Change Parameter", p, this));
    bridge->view_setParameter(p->paramNumber, &v);
}

// Reads the snapshot that was under the pointer when showContextMenu ran, which need not be the
// selected one.
void HB_View_SnapshotDial::copySnapshot()
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    HB_STD::debugPrint("copy Snapshotdial");
    walkEntries(mMenuSnapshot,
                [&](int32_t i, const HB_parameter* p)
                {
                    const auto* v = bridge ? static_cast<const float*>(bridge->getParameterValue(p->paramNumber)) : nullptr;
                    // Stored by list position. A value the engine does not deliver is kept as 0,
                    // and a later paste writes that 0.
                    mScrapBook[static_cast<size_t>(i)] = v ? *v : 0.f;
                    HB_STD::debugPrint("scrapBook[ %d ] = %f", i, static_cast<double>(mScrapBook[static_cast<size_t>(i)]));
                });
    // Enables Paste in the next context menu, even if the walk visited no entry.
    mScrapBookFilled = true;
}

// Writes to the snapshot under the menu. Values are matched by list position, not by parameter, so
// a copy belongs to the list as it stood when it was taken.
void HB_View_SnapshotDial::pasteSnapshot()
{
    HB_STD::debugPrint("paste Snapshotdial");
    walkEntries(mMenuSnapshot,
                [&](int32_t i, const HB_parameter* p)
                {
                    const float v = mScrapBook[static_cast<size_t>(i)];
                    HB_STD::debugPrint("setting %d to %f", p->paramNumber, static_cast<double>(v));
                    setEngineValue(p, v);
                });
}

void HB_View_SnapshotDial::interpolateSnapshots(Direction direction)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    if (!bridge) return;
    const auto n = std::max(1, static_cast<int32_t>(std::floor(mSnapshotCount + 0.5f)));
    const bool ccw = direction == Direction::CounterClockwise;
    HB_STD::debugPrint(ccw ? "interpolate Snapshotdial counter clockwise %d - %d" : "interpolate Snapshotdial clockwise %d - %d",
                       mCurrentSnapshot, mInterpolationTarget);
    // Both directions become an upward walk from first to last, and the direction only picks the
    // arc. With N = 8, current 6 and target 1, CounterClockwise fills 7 and 0, and Clockwise fills
    // 2 to 5.
    const int32_t first = ccw ? mCurrentSnapshot : mInterpolationTarget;
    const int32_t last = ccw ? mInterpolationTarget : mCurrentSnapshot;
    // Adding n unrolls an arc that crosses the top: from 6 to 1 becomes 6 to 9, a distance of 3.
    const int32_t end = last < first ? last + n : last;
    const int32_t distance = end - first;
    // Also catches a distance of 0, which would divide by zero in step.
    if (distance <= 1)
    {
        HB_STD::debugPrint("two adjacent steps, nothing to interpolate");
        return;
    }
    // Brings the unrolled ends back to real snapshots, 9 becoming 1 when n is 8.
    const int32_t from = first % n, to = end % n;
    const float step = 1.f / static_cast<float>(distance);
    float factor = 0.f;
    // Returns false and leaves out untouched when the entry has no copy in that snapshot or the
    // engine gives no value.
    const auto valueOf = [&](int32_t i, int32_t snapshot, float& out)
    {
        bool endOfList = false;
        const HB_parameter* p = entryCopy(i, snapshot, endOfList);
        const auto* v = p ? static_cast<const float*>(bridge->getParameterValue(p->paramNumber)) : nullptr;
        if (v) out = *v;
        return v != nullptr;
    };
    // Both ends are left out of the loop, so the values read from them stay the same while the
    // snapshots between are written.
    for (int32_t k = first + 1; k < end; ++k)
    {
        const int32_t s = k % n;
        // Grows in equal parts: for a distance of 3 it is 1/3 and then 2/3, so ends of 0.2 and 0.8
        // give 0.4 and 0.6.
        factor += step;
        HB_STD::debugPrint("interpolating for step %d with factor %f", s, static_cast<double>(factor));
        walkEntries(s,
                    [&](int32_t i, const HB_parameter* p)
                    {
                        float a = 0.f, b = 0.f;
                        // An entry is written only if both ends could be read; otherwise the
                        // starting 0 of a or b would enter the result.
                        if (valueOf(i, from, a) && valueOf(i, to, b)) setEngineValue(p, (b - a) * factor + a);
                    });
    }
}

// A press on the ring offers the snapshot tools, one in the centre the dial's own items. The
// result goes out through mouseDown as its return value.
bool HB_View_SnapshotDial::showContextMenu(vecT<float> p)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return false;
    HB_Menu::Menu menu(viewMan, 0);
    if (isOnRing(p))
    {
        const int32_t k = snapshotAt(p);
        // Stored before the menu is shown, because copySnapshot and pasteSnapshot take their
        // snapshot from here and not as an argument.
        mMenuSnapshot = k;
        menu.addAction("Copy", [this] { copySnapshot(); });
        menu.addAction("Paste", [this] { pasteSnapshot(); })->setEnabled(mScrapBookFilled);
        // A press on the selected snapshot keeps the earlier target; both interpolation items are
        // disabled in that case.
        if (k != mCurrentSnapshot) mInterpolationTarget = k;
        menu.addAction("Interpolate <-", [this] { interpolateSnapshots(Direction::CounterClockwise); })
            ->setEnabled(k != mCurrentSnapshot);
        menu.addAction("Interpolate ->", [this] { interpolateSnapshots(Direction::Clockwise); })
            ->setEnabled(k != mCurrentSnapshot);
    }
    else
    {
        menu.addAction("AutoSelect", [this] { toggleAutoSelect(); })->setChecked(mAutoSelect);
        addParameterMenuItems(&menu);
        addMetaAssignMenu(&menu);
    }
    return viewMan->showMenuAt(p, 0, menu) != 0;
}

// --- the list ---

bool HB_View_SnapshotDial::addEntry(int32_t parameterId)
{
    if (mEntryCount >= kMaxEntries)
    {
        HB_STD::debugPrint("ALERT! Trying to assign more than %d snapshot parameters", kMaxEntries);
        return false;
    }
    // mEntryCount is the next free position. The entry knows just its copy in snapshot 0 until
    // setEntryOffset supplies the second one. Ids already listed are not looked for, so the same
    // one can be added twice.
    mSnapshotParams[static_cast<size_t>(mEntryCount)] = parameterId;
    mSnapshotOffsets[static_cast<size_t>(mEntryCount)] = -1;
    ++mEntryCount;
    return true;
}

void HB_View_SnapshotDial::removeEntry(int32_t parameterId)
{
    if (mEntryCount <= 0) return;
    const auto last = static_cast<size_t>(--mEntryCount);
    // The last entry moves into the gap, so the order can change: 10, 20, 30 without 10 becomes
    // 30, 20. If the wanted id is in the last position, the loop has nothing to move and the
    // clearing below is enough.
    for (size_t i = 0; i < last; ++i)
        if (mSnapshotParams[i] == parameterId)
        {
            mSnapshotParams[i] = mSnapshotParams[last];
            mSnapshotOffsets[i] = mSnapshotOffsets[last];
            break;
        }
    // Puts back the -1 that ends the walk in walkEntries.
    mSnapshotParams[last] = -1;
    mSnapshotOffsets[last] = -1;
}

// Compares the stride of one entry with those of the others and only writes to the log; the offset
// stays stored whatever the outcome.
void HB_View_SnapshotDial::checkOffsets(int32_t entry) const
{
    int32_t largest = -1, smaller = -1;
    for (int32_t i = 0; i < mEntryCount; ++i)
    {
        // The entry itself is left out, since it would always agree with its own stride, and so
        // are entries without a second copy.
        if (i == entry || mSnapshotOffsets[static_cast<size_t>(i)] < 0) continue;
        const int32_t d = mSnapshotOffsets[static_cast<size_t>(i)] - mSnapshotParams[static_cast<size_t>(i)];
        // Other strides of 20 and then 16 leave largest at 20 and smaller at 16, so a new stride
        // of 18 brings the warning and 16 does not.
        if (d >= largest) largest = d;
        else if (d > smaller) smaller = d;
    }
    const int32_t now = mSnapshotOffsets[static_cast<size_t>(entry)] - mSnapshotParams[static_cast<size_t>(entry)];
    HB_STD::debugPrint("Largest common offsets: %d %d", largest, smaller);
    HB_STD::debugPrint("Offset assigned now: %d", now);
    // With no other offset set, largest is still -1 and there is nothing to compare with, so no
    // warning is written.
    if (largest > 0 && now != smaller && now != largest)
        HB_STD::debugPrint("WARNING! Snapshot offset seems off... is %d, should be %d or %d (if latter is -1 then that "
                           "may be okay...)",
                           now, largest, smaller);
}

void HB_View_SnapshotDial::setEntryOffset(int32_t entry, int32_t offsetId)
{
    if (entry < 0 || entry >= mEntryCount) return;
    // Stored first, because checkOffsets reads the new value from the array.
    mSnapshotOffsets[static_cast<size_t>(entry)] = offsetId;
    checkOffsets(entry);
}

// --- the GUI editor's menu ---

void HB_View_SnapshotDial::addParameterSubmenus(int32_t parent)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan->getViewInterface();
    std::vector<int32_t> moduleMenus;
    for (int32_t m = 0; m < bridge->getNumModules(); ++m)
    {
        const HB_ModuleInfo* module = bridge->getModuleInfo(m);
        // A module without information still gets a -1, so that the index in moduleMenus stays
        // equal to the module number.
        moduleMenus.push_back(module ? viewMan->addNativeSubMenu(parent, module->longName, nullptr, true) : -1);
    }
    for (int32_t id = 0; id < bridge->getNumParameters(); ++id)
    {
        const HB_parameter* p = bridge->getParamInfo(id, false);
        // The module number is checked against both ends of moduleMenus before it is used as an
        // index; parameters of a module without a submenu are dropped.
        if (!p || (p->flags & kParamFlagHidden) || p->moduleNumber < 0 ||
            static_cast<size_t>(p->moduleNumber) >= moduleMenus.size() || moduleMenus[static_cast<size_t>(p->moduleNumber)] < 0)
            continue;
        viewMan->addNativeMenuItem(moduleMenus[static_cast<size_t>(p->moduleNumber)], editCommand(kActionAdd), p->longName,
                                   nullptr, 0, const_cast<HB_parameter*>(p)); // handed back with the choice, never written
    }
}

void HB_View_SnapshotDial::addEntrySubmenus()
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan->getViewInterface();
    const int32_t remove = viewMan->addNativeSubMenu(0, "Remove SnapShotParam", nullptr, false);
    // These items share one command, and the parameter pointer in each tells handleMenuPerformed
    // which entry to remove.
    for (int32_t j = 0; j < mEntryCount; ++j)
        if (const HB_parameter* p = bridge->getParamInfo(mSnapshotParams[static_cast<size_t>(j)], false))
            viewMan->addNativeMenuItem(remove, editCommand(kActionRemove), p->longName, nullptr, 0,
                                       const_cast<HB_parameter*>(p));
    const int32_t alias = viewMan->addNativeSubMenu(0, "Set AliasParam", nullptr, false);
    for (int32_t j = 0; j < mEntryCount; ++j)
    {
        const int32_t base = mSnapshotParams[static_cast<size_t>(j)];
        const HB_parameter* entry = bridge->getParamInfo(base, false);
        if (!entry) continue;
        const int32_t sub = viewMan->addNativeSubMenu(alias, entry->longName, nullptr, true);
        // Offers the base and up to 63 ids after it, cut off at the last parameter: base 100 lists
        // 100 to 163. A second copy further away cannot be picked here.
        const int32_t end = std::min(base + kMaxEntries, bridge->getNumParameters());
        // The action number carries the entry, kActionOffsetBase + j, and the pointer carries the
        // chosen copy. The copy set now is shown checked.
        for (int32_t id = base; id < end; ++id)
            if (const HB_parameter* p = bridge->getParamInfo(id, false))
                viewMan->addNativeMenuItem(sub, editCommand(kActionOffsetBase + j), p->longName, nullptr,
                                           id == mSnapshotOffsets[static_cast<size_t>(j)] ? kNativeMenuChecked : 0,
                                           const_cast<HB_parameter*>(p));
    }
}

int32_t HB_View_SnapshotDial::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    // addParameterSubmenus and addEntrySubmenus use both pointers without a test of their own, so
    // they depend on this one.
    if (!viewMan || !viewMan->getViewInterface()) return 0;
    if (popUp)
    {
        // kEditMenuSource is the source that handleMenuPerformed tests for, so choices from this
        // menu find their way back there.
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, kNativeMenuCopyTitle, nullptr);
    }
    // The base class gets false because the menu is shown once, at the end of this method, after
    // the entries below are added.
    HB_ViewControl::performEditMenu(point, false);
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, static_cast<int32_t>(kNativeMenuSeparator), nullptr);
    addParameterSubmenus(viewMan->addNativeSubMenu(0, "Add SnapShotParam", nullptr, false));
    if (mEntryCount > 0) addEntrySubmenus();
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}

int HB_View_SnapshotDial::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                              const HB_NativeMenuEntry* item)
{
    if (!chosen) return 1;
    // Choices from another source or with other lower 16 bits belong to the base class.
    if (source != kEditMenuSource || !item || (item->id & 0xFFFF) != kEditMenuCommand)
        return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
    const auto* p = static_cast<const HB_parameter*>(item->data);
    if (!p) return 1;
    // Shifting the unsigned value fills with zeros: 131077 gives 2, kActionRemove.
    const int32_t action = static_cast<int32_t>(static_cast<uint32_t>(item->id) >> 16);
    // Actions from 3 upward name an entry, 3 being entry 0 and 8 being entry 5. setEntryOffset
    // ignores a number outside the list.
    if (action == kActionAdd) addEntry(p->paramNumber);
    else if (action == kActionRemove) removeEntry(p->paramNumber);
    else if (action >= kActionOffsetBase) setEntryOffset(action - kActionOffsetBase, p->paramNumber);
    return 1;
}
