// Hands arbitrary bytes to a module grid's groups view as the stored groups record a preset brings:
// the input's last four bytes are the stored length (little-endian), kept in the block's last four
// bytes; what precedes them starts the block, the rest of the block is zeros. The view must keep
// its four slots, and after a user's edits (a new group from a selection, a name typed, a group
// deleted, a module removed) the record it writes must read back to the groups it holds. A broken
// promise aborts, so the fuzzer keeps the input.
#include "Controls/Grid/HB_View_Groups.h"
#include "FuzzEditorRig.h"
#include "FuzzQuietLog.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

using HB_View_Groups::Group;

constexpr size_t kBlockBytes = 4096; // the grid circuit's group store
constexpr uint32_t kDataType = 0x4;

const char kGroupsSkin[] = "CONTROL type='Groups' name='Groups' parent='root' bounds='0 0 120 120'\n"
                           "PARAMETER control='Groups' port='Groups Description' module='Grid' parameter='GStore'\n"
                           "CONTROL type='Pane' name='Group1' parent='Groups' bounds='0 0 100 20'\n"
                           "CONTROL type='Pane' name='Group2' parent='Groups' bounds='0 0 100 20'\n"
                           "CONTROL type='Pane' name='Group3' parent='Groups' bounds='0 0 100 20'\n"
                           "CONTROL type='Pane' name='Group4' parent='Groups' bounds='0 0 100 20'\n"
                           "CONTROL type='Pane' name='GroupTmp' parent='Groups' bounds='0 0 100 20'\n"
                           "CONTROL type='Button On-Off' name='Group1Button' parent='Group1' bounds='0 0 20 20'\n"
                           "CONTROL type='TextInput' name='Group1Name' parent='Group1' bounds='20 0 80 20'\n"
                           "CONTROL type='TextInput' name='Group2Name' parent='Group2' bounds='20 0 80 20'\n"
                           "CONTROL type='Button On-Off' name='GroupTmpButton' parent='GroupTmp' bounds='0 0 20 20'\n";

void require(bool promise)
{
    if (!promise) std::abort();
}

std::vector<uint8_t> blockOf(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> block(kBlockBytes, 0);
    const size_t lengthBytes = std::min<size_t>(size, 4);
    const size_t body = std::min(size - lengthBytes, kBlockBytes - 4);
    if (body) std::memcpy(block.data(), data, body);
    if (lengthBytes) std::memcpy(block.data() + kBlockBytes - 4, data + size - lengthBytes, lengthBytes);
    return block;
}

// What a record keeps of a group: a group without elements is stored as null.
bool sameStoredGroups(const std::vector<Group>& a, const std::vector<Group>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (a[i].elements != b[i].elements) return false;
        if (!a[i].elements.empty() && a[i].name != b[i].name) return false;
    }
    return true;
}

void editLikeAUser(HB_View_Groups::Control& groups, fuzzeditor::Editor& editor)
{
    const std::vector<Group> read = groups.getGroups();
    std::vector<std::string> selection = read[0].elements;
    selection.emplace_back("Osc1");
    groups.selectionChanged(read[0].elements);
    groups.selectionChanged(selection);
    vecT<float> point{1.f, 1.f};
    groups.menuDelegate_performMenu(editor.control<HB_ViewControl>("GroupTmpButton"), &point, 0);
    groups.textInputEnded(editor.control<HB_ViewControl>("Group2Name"), "Renamed", false);
    editor.paint();
    groups.deleteGroup(0);
    for (const Group& group : read)
        if (!group.elements.empty()) groups.removeElement(group.elements.front());
    groups.makeUniqueGroupName();
    editor.paint();
}

// A view over the grid circuit's group store; made once, as making an editor costs more than a run.
struct GroupsView
{
    GroupsView()
    {
        bridge.addModule("Grid");
        store = bridge.addBlock(
            HB_parameter("GStore", "Group Store", kDataType, kUnitGeneric, 0.f, static_cast<float>(kBlockBytes), 0.f),
            2);
        editor = std::make_unique<fuzzeditor::Editor>(bridge, kGroupsSkin, 140, 140);
        groups = editor->control<HB_View_Groups::Control>("Groups");
        require(groups != nullptr);
        groups->connectSubViews();
    }

    fuzzeditor::BlockBridge bridge;
    int32_t store = -1;
    std::unique_ptr<fuzzeditor::Editor> editor;
    HB_View_Groups::Control* groups = nullptr;
};

// Never destroyed: the editors would outlive the run loop's timers at exit.
GroupsView& view(int which)
{
    static GroupsView* views[2] = {new GroupsView, new GroupsView};
    return *views[which];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::silenceLog();
    GroupsView& first = view(0);
    HB_View_Groups::Control& groups = *first.groups;
    const std::vector<uint8_t> block = blockOf(data, size);
    groups.setParameterValue(0, block.data());
    require(groups.getGroups().size() == HB_View_Groups::Control::kGroupCount);
    first.editor->paint();
    editLikeAUser(groups, *first.editor);
    require(groups.getGroups().size() == HB_View_Groups::Control::kGroupCount);

    // what the view writes reads back into another view as the groups it holds
    if (!groups.groupsToAudioMan()) return 0;
    const std::vector<uint8_t> written = first.bridge.blocks[first.store];
    HB_View_Groups::Control& again = *view(1).groups;
    again.setParameterValue(0, written.data());
    require(sameStoredGroups(again.getGroups(), groups.getGroups()));
    return 0;
}
