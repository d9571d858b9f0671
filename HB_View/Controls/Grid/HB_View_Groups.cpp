/*
 * Keeps a fixed number of named element groups, shows them as panes of a stacked rack and stores
 * them as one CBOR record in port 0. Panes and their controls are tied to groups purely by name,
 * from Group1 upwards, with GroupTmp standing for a selection not yet saved. The client's
 * selection enters through selectionChanged, which decides the visible panes; clicks, menus, text
 * edits and keys change mGroups and write the record back. Incoming records replace the groups
 * through setParameterValue, which ignores calls made during the control's own write.
 * connectSubViews must run before child buttons and fields can report here.
 */
#include "Controls/Grid/HB_View_Groups.h"

#include "Controls/Basic/HB_View_Button.h"
#include "Controls/Basic/HB_View_TextInput.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Objects/HB_UndoObject.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace HB_View_Groups
{

namespace
{

const int32_t kGroupsDataKinds[] = {4};
const HB_PortDescriptor kGroupsPorts[] = {{0, "Groups Description", 1, kGroupsDataKinds}};
constexpr std::string_view kGroupPrefix = "Group";
// Starts with kGroupPrefix as well, so name checks have to test for it before they look for a
// number.
constexpr std::string_view kTemporaryName = "GroupTmp";
constexpr HB_AOMessage kGroupsViewInitialized = 75;
constexpr int kGroupsBackspace = 8;
constexpr uint32_t kGroupsCommand = 8, kGroupsContext = 2;

// Every control below root (not root itself), depth first.
void forEachDescendant(HB_Tree* root, const std::function<void(HB_ViewControl*)>& fn)
{
    // A control is visited before its own children, and nodes that aren't controls are still
    // searched for controls below them.
    for (HB_Tree* node = root->getFirstChild(); node; node = node->getNextSibling())
    {
        if (auto* control = dynamic_cast<HB_ViewControl*>(node)) fn(control);
        forEachDescendant(node, fn);
    }
}

// The leading number of a text as atoi reads it: blanks, a sign, digits; anything after is ignored.
int32_t leadingNumber(std::string_view text)
{
    // strtol needs a terminated string, which a string_view doesn't promise. Text without digits
    // gives 0, which is no valid group number.
    const std::string copy(text);
    return static_cast<int32_t>(std::strtol(copy.c_str(), nullptr, 10));
}

} // namespace

HB_ViewControl* Control::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new Control(viewMan, bounds);
}

Control::Control(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_View_StackedRack(viewMan, bounds, 1, kGroupsPorts)
{
    // Creates one entry per group number. Later code only overwrites entries, so indices below
    // kGroupCount and pointers into the vector stay valid.
    for (int32_t i = 0; i < kGroupCount; ++i) mGroups.push_back({"Group " + std::to_string(i + 1), {}});
    mTemporary.name = kTemporaryName;
}

Control::~Control() = default;

void Control::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    // The children are connected before the base class sees the message.
    if (message == kGroupsViewInitialized) connectSubViews();
    HB_View_StackedRack::receiveMessage(sender, message, value, data);
}

void Control::draw(HB_Context* context, const HB_Rect& area)
{
    HB_ViewMan* viewMan = getViewMan();
    // Panes can be added or renamed while editing, so the connections are renewed on each draw.
    if (viewMan && viewMan->isEditMode()) connectSubViews();
    HB_View_StackedRack::draw(context, area);
}

// --- groups by control name ---

std::optional<int32_t> Control::groupIndexFromControl(const HB_ViewControl* control) const
{
    // A null control or a missing name counts as an empty name, so it is logged and gives no
    // index.
    const std::string_view name = control && control->getName() ? control->getName() : "";
    if (name.substr(0, kGroupPrefix.size()) != kGroupPrefix)
    {
        HB_STD::debugPrintFmt("ERROR(HB_Groups::Control::groupFromControl): control doesn't start with a valid group "
                              "name. Expected names are 'Group...'. found: '{}'",
                              name);
        return std::nullopt;
    }
    // The temporary group gets kGroupCount, one past the last real index. Callers must test for it
    // before they index mGroups.
    if (name.substr(0, kTemporaryName.size()) == kTemporaryName) return kGroupCount;
    // Text after the number is ignored, so a button named "Group2 Select" belongs to index 1 just
    // like the pane "Group2".
    const int32_t n = leadingNumber(name.substr(kGroupPrefix.size()));
    if (n >= 1 && n <= kGroupCount) return n - 1;
    return std::nullopt;
}

// The pointer refers into this control's own data; it is null when the name fits no group.
Group* Control::groupFromControl(const HB_ViewControl* control)
{
    const std::optional<int32_t> index = groupIndexFromControl(control);
    if (!index) return nullptr;
    return *index == kGroupCount ? &mTemporary : &mGroups[static_cast<size_t>(*index)];
}

// Stricter than groupIndexFromControl: the number must fill the whole rest of the name, so
// "Group2" is an item while "Group2 Select" gives an empty result.
std::string_view Control::extractItemName(std::string_view name) const
{
    if (name.substr(0, kGroupPrefix.size()) != kGroupPrefix) return {};
    if (name.substr(0, kTemporaryName.size()) == kTemporaryName) return name.substr(0, kTemporaryName.size());
    const std::string_view rest = name.substr(kGroupPrefix.size());
    int32_t n = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
    if (error != std::errc() || end != rest.data() + rest.size() || rest.empty() || n < 1 || n > kGroupCount) return {};
    // The result is the prefix plus one character, which fits group numbers of one digit.
    return name.substr(0, kGroupPrefix.size() + 1);
}

HB_ViewControl* Control::firstPaneOf(int32_t index) const
{
    for (HB_Tree* node = getFirstChild(); node; node = node->getNextSibling())
    {
        auto* child = dynamic_cast<HB_ViewControl*>(node);
        // A child whose name gives no index never equals the wanted one. Passing kGroupCount would
        // find the temporary pane.
        if (child && groupIndexFromControl(child) == index) return child;
    }
    return nullptr;
}

void Control::setButtonsOf(int32_t index, bool on)
{
    HB_ViewControl* pane = firstPaneOf(index);
    if (!pane) return;
    // Only direct children of the pane are switched; buttons nested deeper keep their state.
    for (HB_Tree* node = pane->getFirstChild(); node; node = node->getNextSibling())
        if (auto* button = dynamic_cast<HB_View_Button*>(node))
        {
            button->setState(on ? 1 : 0);
            button->invalidate();
        }
}

void Control::switchAllButtonsOff()
{
    for (int32_t i = 0; i < kGroupCount; ++i) setButtonsOf(i, false);
}

// --- the client's side ---

void Control::selectionChanged(const std::vector<std::string>& selection)
{
    // The buttons start dark on every change of selection, so a caller that wants one lit must do
    // it afterwards.
    switchAllButtonsOff();
    // The parameter is a reference, so the temporary group's own vector must not be passed in: it
    // would be emptied here before it is read.
    mTemporary.elements.clear();
    std::vector<std::string> members;
    int32_t used = 0;
    bool matches = false;
    for (int32_t i = 0; i < kGroupCount; ++i)
    {
        const Group& group = mGroups[static_cast<size_t>(i)];
        // Having no elements is what marks a group as free, whatever its name says.
        if (group.elements.empty()) continue;
        ++used;
        members.push_back(std::string(kGroupPrefix) + std::to_string(i + 1));
        // The comparison includes the order: {A, B} doesn't match a group stored as {B, A}.
        matches = matches || group.elements == selection;
    }
    // With groups 1 and 3 in use and a new selection, the rack shows Group1, Group3 and GroupTmp.
    // A selection that equals a stored group needs no temporary pane.
    if (!selection.empty() && !matches)
    {
        mTemporary.elements = selection;
        // With no free group left to save into, the pane stays hidden, but the elements are kept
        // so that "Update To Selection" can still use them.
        if (used < kGroupCount) members.emplace_back(kTemporaryName);
    }
    setMembers(members, kHintNormal);
}

void Control::removeElement(const std::string& name)
{
    auto erase = [&name](Group& group) {
        const auto found = std::find(group.elements.begin(), group.elements.end(), name);
        if (found == group.elements.end()) return;
        group.elements.erase(found);
        // Losing its last element frees the group, so its name goes too.
        if (group.elements.empty()) group.name.clear();
    };
    for (Group& group : mGroups) erase(group);
    erase(mTemporary);
    groupsToAudioMan();
}

// --- editing groups ---

std::string Control::makeUniqueGroupName() const
{
    std::string candidate = "New Group";
    for (int n = 1;; ++n)
    {
        const bool taken = std::any_of(mGroups.begin(), mGroups.end(), [&](const Group& g) {
            // Names of free groups don't count as taken.
            return !g.elements.empty() && g.name == candidate;
        });
        if (!taken) return candidate;
        // The candidates run "New Group", "New Group 1", "New Group 2". The search ends because at
        // most kGroupCount names can be taken.
        candidate = "New Group " + std::to_string(n);
    }
}

void Control::updateGroupToSelection(int32_t index)
{
    if (index < 0 || index >= kGroupCount) return;
    Group& group = mGroups[static_cast<size_t>(index)];
    group.elements = mTemporary.elements;
    mTemporary.elements.clear();
    mTemporary.name.clear();
    // The group now equals the selection, so this rebuild shows its pane and drops GroupTmp. It
    // also darkens the buttons, which is why the group is lit only afterwards.
    selectionChanged(group.elements);
    switchAllButtonsOff();
    setButtonsOf(index, true);
    groupsToAudioMan();
    if (mClient) mClient->selectElements(group.elements);
}

void Control::deleteGroup(int32_t index)
{
    if (index < 0 || index >= kGroupCount) return;
    HB_ViewMan* viewMan = getViewMan();
    // The undo step is opened before the groups change and committed after the new record is sent,
    // so that the whole deletion lies between the two.
    if (viewMan) viewMan->addUndo(new HB_ViewControl_ParameterUndoPort(viewMan, "Change Parameter", 0, this));
    // Later groups move down to close the gap: deleting index 1 of {A, B, C, free} gives {A, C,
    // free, free}. The group numbers after the deleted one therefore drop by one.
    for (int32_t k = index; k + 1 < kGroupCount; ++k) mGroups[static_cast<size_t>(k)] = mGroups[static_cast<size_t>(k + 1)];
    mGroups.back() = Group{};
    // The panes keep their places while the groups move, so their text fields need the new names.
    updateGroupViewNames();
    if (mClient) mClient->selectionCleared();
    groupsToAudioMan();
    if (viewMan) viewMan->commitPendingUndo();
}

void Control::updateGroupViewNames()
{
    // Covers the numbered groups only, and for each of them the fields at any depth in its first
    // pane.
    for (int32_t i = 0; i < kGroupCount; ++i)
        if (HB_ViewControl* pane = firstPaneOf(i))
            forEachDescendant(pane, [&](HB_ViewControl* c) {
                if (auto* field = dynamic_cast<HB_View_TextInput*>(c)) field->setText(mGroups[static_cast<size_t>(i)].name);
            });
}

void Control::connectSubViews()
{
    for (HB_Tree* node = getFirstChild(); node; node = node->getNextSibling())
    {
        auto* child = dynamic_cast<HB_ViewControl*>(node);
        Group* group = child ? groupFromControl(child) : nullptr;
        if (!group) continue;
        // Only assigns delegates and texts, so running it again on the same control does no harm.
        // It looks at the control's type, and other types pass through untouched.
        auto connect = [&](HB_ViewControl* c) {
            if (auto* button = dynamic_cast<HB_View_Button*>(c)) button->menuDelegate = this;
            if (auto* field = dynamic_cast<HB_View_TextInput*>(c))
            {
                field->textDelegate = this;
                field->menuDelegate = this;
                field->mouseDelegate = this;
                field->keyDelegate = this;
                field->maximumLength = kNameEditLimit;
                field->setText(group->name);
            }
        };
        // forEachDescendant leaves out its root, so the pane itself is connected separately.
        connect(child);
        forEachDescendant(child, connect);
    }
}

// --- mouse, menus and keys ---

uint32_t Control::handleMouseAction(HB_ViewControl* control, vecT<float> point, uint32_t flags)
{
    // The name of the clicked control itself picks the group, not that of its pane, so buttons and
    // fields need group names too.
    const std::optional<int32_t> index = groupIndexFromControl(control);
    if (!index) return 0;
    HB_ViewMan* viewMan = getViewMan();
    if (flags & kGroupsContext)
    {
        // The temporary group can't be updated or deleted, so it gets no menu.
        if (*index == kGroupCount || !viewMan) return 0;
        const int32_t i = *index;
        HB_Menu::Menu menu(viewMan, 0);
        // The entry is greyed out when there is no unsaved selection; updating would then empty
        // the group.
        if (HB_Menu::Action* update = menu.addAction("Update To Selection", [this, i] { updateGroupToSelection(i); }))
            update->setEnabled(!mTemporary.elements.empty());
        menu.addSeparator();
        menu.addAction("Delete", [this, i] { deleteGroup(i); });
        const int32_t answer = viewMan->showMenuAt(point, 0, menu);
        return kHandled | (answer ? kResult : 0u);
    }
    // Clicking the temporary pane saves it into the first free group, or does nothing when none is
    // free.
    if (*index == kGroupCount)
    {
        const auto free = std::find_if(mGroups.begin(), mGroups.end(), [](const Group& g) { return g.elements.empty(); });
        if (free == mGroups.end()) return 0;
        const auto j = static_cast<int32_t>(free - mGroups.begin());
        // Named while the group still has no elements, so its old name doesn't block the search
        // for a unique one.
        free->name = makeUniqueGroupName();
        updateGroupViewNames();
        updateGroupToSelection(j);
        // Lit once more because the client was called in between, and a selectionChanged from it
        // would have darkened the button.
        setButtonsOf(j, true);
        return kHandled;
    }
    if (!mClient) return 0;
    HB_ViewControl* pane = firstPaneOf(*index);
    HB_View_Button* first = nullptr;
    // The first button directly in the pane stands for the state of the whole group.
    for (HB_Tree* node = pane ? pane->getFirstChild() : nullptr; node && !first; node = node->getNextSibling())
        first = dynamic_cast<HB_View_Button*>(node);
    // Clicking a lit group again clears the client's selection.
    if (first && first->isOn())
    {
        setButtonsOf(*index, false);
        mClient->selectElements({});
        return kHandled;
    }
    switchAllButtonsOff();
    mClient->selectElements(mGroups[static_cast<size_t>(*index)].elements);
    // Has to follow selectElements, since a selectionChanged in response switches the buttons off.
    setButtonsOf(*index, true);
    return kHandled;
}

uint32_t Control::menuDelegate_performMenu(HB_ViewControl* control, vecT<float>* point, uint32_t flags)
{
    // Buttons pass on every kind of click, but text fields only a pure context click; their plain
    // clicks arrive through mouseDelegate_mouseUp with flags 0.
    if (control && point && dynamic_cast<HB_View_Button*>(control)) return handleMouseAction(control, *point, flags);
    if (control && point && dynamic_cast<HB_View_TextInput*>(control) && flags == kGroupsContext)
        return handleMouseAction(control, *point, flags);
    return HB_View_StackedRack::menuDelegate_performMenu(control, point, flags);
}

void Control::mouseDelegate_mouseUp(HB_ViewControl* control, const vecT<float>* point)
{
    if (control && point && dynamic_cast<HB_View_TextInput*>(control)) handleMouseAction(control, *point, 0);
}

void Control::textInputEnded(HB_ViewControl* control, const char* text, bool cancelled)
{
    Group* group = groupFromControl(control);
    // A cancelled edit leaves the stored name and the record alone.
    if (!group || cancelled) return;
    group->name = text ? text : "";
    if (auto* field = dynamic_cast<HB_View_TextInput*>(control))
    {
        field->setText(group->name);
        field->invalidate();
    }
    groupsToAudioMan();
}

bool Control::keyDelegate_handleKey(HB_ViewControl* /*control*/, int32_t character, uint32_t modifiers)
{
    // Other keys return false and stay unhandled; this combination returns true even when no group
    // is lit.
    if (character != kGroupsBackspace || !(modifiers & kGroupsCommand)) return false;
    for (int32_t i = 0; i < kGroupCount; ++i)
    {
        HB_ViewControl* pane = firstPaneOf(i);
        HB_View_Button* first = nullptr;
        for (HB_Tree* node = pane ? pane->getFirstChild() : nullptr; node && !first; node = node->getNextSibling())
            first = dynamic_cast<HB_View_Button*>(node);
        if (first && first->isOn())
        {
            deleteGroup(i);
            // The deletion moves later groups to new indices, so the search stops after the first
            // lit one.
            break;
        }
    }
    return true;
}

bool Control::handleKeyEvent(int charCode, uint32_t modifiers)
{
    // The null control is harmless, because keyDelegate_handleKey doesn't use that argument.
    return keyDelegate_handleKey(nullptr, charCode, modifiers);
}

// --- the record ---

std::optional<std::vector<uint8_t>> Control::encodeRecord(const std::vector<Group>& groups, size_t blockSize)
{
    nlohmann::json array = nlohmann::json::array();
    for (const Group& group : groups)
    {
        // A free group is written as null to hold its place, since the position in the array is
        // the group's index.
        if (group.elements.empty())
            array.push_back(nullptr);
        else
            array.push_back({{"elements", group.elements}, {"name", group.name}});
    }
    std::vector<uint8_t> bytes = nlohmann::json::to_cbor(array);
    // the length lives in the last 4 bytes: a block without room for it and the item holds nothing
    if (blockSize < 4 || bytes.size() > blockSize - 4)
    {
        HB_STD::debugPrint("HB_View_Groups::Control::groupsToAudioMan(): data too large, will not store");
        return std::nullopt;
    }
    // The record starts at byte 0, zeros pad it, and the length fills the last 4 bytes with the
    // lowest byte first. A 300 byte item in a 1024 byte block puts 0x2C, 0x01, 0, 0 at bytes 1020
    // to 1023.
    const auto length = static_cast<int32_t>(bytes.size());
    bytes.resize(blockSize, 0);
    for (int k = 0; k < 4; ++k) bytes[blockSize - 4 + static_cast<size_t>(k)] = static_cast<uint8_t>(length >> (8 * k));
    return bytes;
}

bool Control::groupsToAudioMan()
{
    // While the flag is set, setParameterValue returns at once, so the control's own write can't
    // clear and reload the groups. The destructor resets it on each return and on exceptions.
    struct WritingScope
    {
        bool& flag;
        explicit WritingScope(bool& f) : flag(f) { flag = true; }
        ~WritingScope() { flag = false; }
    } writing(mWriting);
    const HB_parameter* p = getParamInfo(0);
    if (!p) return false;
    try
    {
        // maxValue of the port is the block size in bytes; a negative one becomes 0, which
        // encodeRecord refuses.
        const auto size = static_cast<size_t>(std::max(0.f, p->maxValue));
        const std::optional<std::vector<uint8_t>> block = encodeRecord(mGroups, size);
        // A record that doesn't fit is not sent at all, never cut short.
        if (!block) return false;
        setAndSendParameterValue(0, block->data());
        return true;
    }
    catch (const std::exception& error)
    {
        HB_STD::debugPrintFmt("HB_View_Groups::Control::groupsToAudioMan() error: '{}'", error.what());
        return false;
    }
}

void Control::clearGroups()
{
    for (Group& group : mGroups) group = Group{};
}

void Control::readRecord(const uint8_t* block, int32_t size)
{
    // The caller must pass at least 4 bytes, and setParameterValue ensures 5.
    int32_t length = 0;
    for (int k = 0; k < 4; ++k) length |= static_cast<int32_t>(block[size - 4 + k]) << (8 * k);
    // Length 0 means nothing was stored, so the groups stay cleared as the caller left them.
    if (length == 0) return;
    try
    {
        // In a 1024 byte block, lengths from 1 to 1020 are accepted. The throw lands in the
        // handler below, like a parse error.
        if (length < 0 || length > size - 4) throw std::out_of_range("stored length " + std::to_string(length) + " outside the block");
        // Strict parsing requires the item to fill the stored length exactly, and CBOR tags are
        // treated as errors.
        const nlohmann::json item = nlohmann::json::from_cbor(block, block + length, true, true,
                                                              nlohmann::json::cbor_tag_handler_t::error);
        if (!item.is_array()) throw std::invalid_argument("the groups record is not an array");
        // A record with too many groups isn't installed in part: the groups stay empty and the
        // panes show that.
        if (item.size() > static_cast<size_t>(kGroupCount))
        {
            HB_STD::debugPrintFmt("HB_View_Groups::Control::setParameterValue({}) error: saved {} groups, but can only "
                                  "install {} groups.",
                                  0, item.size(), kGroupCount);
            updateGroupViewNames();
            return;
        }
        // Entries are collected apart from mGroups, so one with a wrong type can't leave half a
        // record installed.
        std::vector<Group> read;
        for (const nlohmann::json& entry : item)
        {
            Group group;
            // Entries that aren't objects, such as the null of a free group, become empty groups
            // and still count as a position.
            if (entry.is_object())
            {
                if (entry.contains("name")) group.name = entry.at("name").get<std::string>();
                if (entry.contains("elements")) group.elements = entry.at("elements").get<std::vector<std::string>>();
            }
            read.push_back(std::move(group));
        }
        // A shorter record fills the first groups, and the others remain cleared.
        std::copy(read.begin(), read.end(), mGroups.begin());
        updateGroupViewNames();
    }
    catch (const std::exception& error)
    {
        HB_STD::debugPrintFmt("HB_View_Groups::Control::setParameterValue({}) error: '{}'", 0, error.what());
        clearGroups();
    }
}

void Control::setParameterValue(int i, const void* value)
{
    if (mWriting) return;
    if (i != 0)
    {
        HB_View_StackedRack::setParameterValue(i, value);
        return;
    }
    const HB_parameter* p = getParamInfo(0);
    if (!p) return;
    // Cleared before the checks, so a null value or a block too small also ends with empty groups.
    clearGroups();
    const auto size = static_cast<int32_t>(std::max(0.f, p->maxValue));
    // The length takes 4 bytes, so fewer than 5 leave no room for an item.
    if (size < 5 || !value) return;
    readRecord(static_cast<const uint8_t*>(value), size);
    HB_View_StackedRack::setParameterValue(0, value);
}

} // namespace HB_View_Groups
