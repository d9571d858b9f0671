#pragma once
/* HB_View_PresetTagger: the grid with which the user sets the tags of the current preset, control
   type "PresetTagger". It shows one group of the preset database's tag catalogue, chosen by the
   engine meta text its port is bound to ("MetaCat" Categories, "MetaF" Features, "MetaCha"
   Character); the bound text (a comma-separated tag list) lights the cells of the tags set.

   A click toggles a tag in the control at once and, when the current preset is in the database,
   writes it through the patch list "Presets", which refreshes the preset and tells the other
   listeners. A category group whose child groups hold further tags is shown in two columns: the
   child groups' main tags on the left, the opened row's further tags on the right. The database
   refuses an eleventh category tag; the tagger then takes the tag back and says so. Each edit also
   goes to the bound meta text, so the engine's state and the next save carry it.
   Editor thread only. */

#include "Core/Control/HB_FontControl.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class ModulePresetList;
namespace HB_Tags
{
class Description;
class TagGroup;
} // namespace HB_Tags

class HB_View_PresetTagger : public HB_FontControl
{
  public:
    enum ColourSlot : int
    {
        kColourBackground,
        kColourBorder,
        kColourText,
        kColourBackSelect,
        kColourTextSelect,
        kNumColourSlots,
    };
    // value: visible 0 or 1, data: the tagger (the two-column layout only)
    static constexpr HB_AOMessage kMsgTaggerVisibility = 196;
    static constexpr const char* kPatchList = "Presets";

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_PresetTagger(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_PresetTagger() override;

    const char* getTypeName() const override { return "PresetTagger"; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    bool connectParameterPort(int i, const HB_parameter* parameter) override;
    void setParameterValue(int i, const void* value) override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override { mouseDown(p, modifiers); }
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    void setVisible(bool on, uint32_t layerMask = kAllLayers, bool withSiblings = false) override;
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;

    // Shows the catalogue group of that name; an empty name shows none. Without the patch list or
    // its database nothing changes.
    virtual void setTagGroup(const std::string& name);

    const HB_Tags::TagGroup* getTagGroup() const { return mGroup; }
    const std::vector<int64_t>& getSetTags() const { return mSetTags; }
    bool isHierarchical() const { return mHierarchical; }
    int32_t getSelectedRow() const { return mSelectedRow; }
    int32_t getRows() const { return mRows; }

    // --- the grid: column 0 holds the cells; column 1 the opened row's further tags ---
    int32_t getCellCount() const;
    // The tag of a cell of column 0; -1 when the cell stands for none.
    int64_t cellTagID(int32_t index) const;
    std::string cellText(int32_t index) const;
    // Each coordinate floored to a multiple of 1/20.
    HB_Rect cellRect(int32_t column, int32_t index) const;
    bool isTagSet(int64_t tagID) const;

  private:
    ModulePresetList* list() const;
    const HB_Tags::Description* catalogue() const;
    std::vector<const HB_Tags::TagGroup*> childGroups() const;
    const HB_Tags::TagGroup* rowGroup(int32_t row) const;
    std::optional<int64_t> presetInDatabase() const;
    bool isHiddenShowcase(int64_t tagID) const;
    bool usesPairColumns() const;

    void clickColumn0(vecT<float> point);
    void toggleCell(int32_t index);
    void clickColumn1(vecT<float> point);
    void addTag(int64_t tagID);
    void removeTag(int64_t tagID);
    // The set further tags of a row taken out of the set (and the database at that level).
    bool removeFurtherTags(int32_t row, int32_t level);
    void writeAdd(int64_t tagID);
    void writeRemove(int64_t tagID, int32_t level);
    void rejectTag(int64_t tagID);
    // The set tags as the engine's meta text, sent through the port (a user's edit).
    void sendSetTags();

    struct Colours
    {
        HB_Colour *background, *border, *text, *backSelect, *textSelect;
    };
    Colours resolveColours() const;
    void drawCell(HB_Context* context, const Colours& colours, const HB_Rect& cell, const std::string& text,
                  bool set);
    void drawArrow(HB_Context* context, const HB_Rect& cell, HB_Colour* colour);

    const HB_Tags::TagGroup* mGroup = nullptr; // borrowed from the catalogue
    std::string mWantedGroup;                  // the group asked for, kept until the catalogue can give it
    std::vector<int64_t> mSetTags;
    std::vector<int64_t> mDisplayList; // the flat layout of child tags only
    bool mHierarchical = false;
    int32_t mSelectedRow = -1;
    float mArrowWidth = 20.f;
    int32_t mRows = 10;
};
