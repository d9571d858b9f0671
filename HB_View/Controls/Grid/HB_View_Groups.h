#pragma once
/* HB_View_Groups: the control type "Groups", up to four named groups of a module grid's modules,
   recalled with one click. It is a stacked rack whose members are the panes of the groups that
   have elements ("Group1" to "Group4") and a pane for the temporary group ("GroupTmp") that holds
   the grid's selection while it matches no group. The grid is its client (SelectionDelegate): it
   reports its selection and removed modules, and takes the selection of a chosen group.

   The groups are stored in the engine as one record in a complex parameter of N bytes: a CBOR
   array of one entry per slot (null for an empty group, else a map "elements", "name"), zero
   bytes, and the CBOR length as a little-endian int32 in the last 4 bytes. The record comes from
   presets and is untrusted: its length is checked against the block and the decoding is strict.

   GUI thread only. */

#include "Controls/Basic/HB_View_Delegates.h"
#include "Controls/Racks/HB_View_StackedRack.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace HB_View_Groups
{

struct Group
{
    std::string name;
    std::vector<std::string> elements; // module keys as the grid's cells show them
};

class SelectionDelegate
{
  public:
    virtual void selectElements(const std::vector<std::string>& names) = 0;
    virtual void selectionCleared() = 0;

  protected:
    ~SelectionDelegate() = default; // never deleted through the interface
};

class Control : public HB_View_StackedRack,
                public HB_TextInputDelegate,
                public HB_View_MouseDelegate,
                public HB_View_KeyDelegate
{
  public:
    static constexpr int32_t kGroupCount = 4;
    static constexpr int32_t kNameEditLimit = 12;

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    Control(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~Control() override;

    const char* getTypeName() const override { return "Groups"; }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    void setParameterValue(int i, const void* value) override;
    bool handleKeyEvent(int charCode, uint32_t modifiers) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    std::string_view extractItemName(std::string_view controlName) const override;
    uint32_t menuDelegate_performMenu(HB_ViewControl* control, vecT<float>* point, uint32_t flags) override;
    void textInputEnded(HB_ViewControl* control, const char* text, bool cancelled) override;
    void mouseDelegate_doubleClick(HB_ViewControl*, const vecT<float>*, uint32_t) override {}
    bool mouseDelegate_mouseDown(HB_ViewControl*, const vecT<float>*, uint32_t) override { return true; }
    int mouseDelegate_mouseDrag(HB_ViewControl*, const vecT<float>*) override { return 0; }
    void mouseDelegate_mouseUp(HB_ViewControl* control, const vecT<float>* point) override;
    void mouseDelegate_mouseWheel(HB_ViewControl*, int, int, uint32_t, const vecT<float>*, int) override {}
    bool keyDelegate_handleKey(HB_ViewControl* control, int32_t character, uint32_t modifiers) override;

    // --- the client's side ---
    void setClient(SelectionDelegate* client) { mClient = client; }
    SelectionDelegate* getClient() const { return mClient; }
    void selectionChanged(const std::vector<std::string>& selection);
    void removeElement(const std::string& name);

    // --- groups ---
    const std::vector<Group>& getGroups() const { return mGroups; }
    const Group& getTemporaryGroup() const { return mTemporary; }
    // The group of a child control by its name; the temporary group is index kGroupCount.
    std::optional<int32_t> groupIndexFromControl(const HB_ViewControl* control) const;
    std::string makeUniqueGroupName() const;
    void updateGroupToSelection(int32_t index);
    void deleteGroup(int32_t index);
    bool groupsToAudioMan();
    void connectSubViews();
    // The record of these groups, as stored: CBOR, zeros, the length in the last 4 bytes.
    static std::optional<std::vector<uint8_t>> encodeRecord(const std::vector<Group>& groups, size_t blockSize);

  private:
    Group* groupFromControl(const HB_ViewControl* control);
    HB_ViewControl* firstPaneOf(int32_t index) const;
    void setButtonsOf(int32_t index, bool on);
    void switchAllButtonsOff();
    void updateGroupViewNames();
    uint32_t handleMouseAction(HB_ViewControl* control, vecT<float> point, uint32_t flags);
    void clearGroups();
    void readRecord(const uint8_t* block, int32_t size);

    // GUI thread
    std::vector<Group> mGroups;
    Group mTemporary;
    SelectionDelegate* mClient = nullptr; // borrowed: the grid, which outlives the link
    bool mWriting = false;                // our own record echoing back
};

} // namespace HB_View_Groups
