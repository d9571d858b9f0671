#pragma once
/* HB_ViewControl_Element: a drawn part of a control that is not a control itself (a table's
   columns and toolbar buttons). It declares colour and graphic slots by name and receives, through
   a pointer to one of its own int fields per slot, the index the owning control gives that slot
   among its own slots; it then looks its colours and graphics up in the owner by that index. Its
   property descriptors join the owner's. GUI thread only. */

#include "Core/Objects/HB_GuiObject.h"

#include <cstdint>
#include <vector>

class IView_GraphicInfoProvider
{
  public:
    virtual ~IView_GraphicInfoProvider() = default;
    virtual int getNumGraphicSlots() const = 0;
    virtual const char* getGraphicSlotName(int i) const = 0; // null when out of range
};

class IView_ColourInfoProvider
{
  public:
    virtual ~IView_ColourInfoProvider() = default;
    virtual int getNumColourSlots() const = 0;
    virtual const char* getColourSlotName(int i) const = 0; // null when out of range
};

class HB_ViewControl_Element : public iView_PropertyInterface,
                               public IView_GraphicInfoProvider,
                               public IView_ColourInfoProvider
{
  public:
    static constexpr size_t kMaxSlotNameLength = 30;

    struct SlotEntry
    {
        char name[32] = {};
        int32_t* index = nullptr; // borrowed: a field of the element that declared the slot
    };

    int getNumGraphicSlots() const override { return static_cast<int>(mGraphicSlots.size()); }
    const char* getGraphicSlotName(int i) const override;
    int getNumColourSlots() const override { return static_cast<int>(mColourSlots.size()); }
    const char* getColourSlotName(int i) const override;
    // Writes the index into every slot of that name; false when none carries it.
    bool setGraphicIndex(const char* name, int32_t index) { return setIndex(mGraphicSlots, name, index); }
    bool setColourIndex(const char* name, int32_t index) { return setIndex(mColourSlots, name, index); }

  protected:
    void addGraphicSlot(const char* name, int32_t* index) { mGraphicSlots.push_back(makeEntry(name, index)); }
    void addColourSlot(const char* name, int32_t* index) { mColourSlots.push_back(makeEntry(name, index)); }

  private:
    static SlotEntry makeEntry(const char* name, int32_t* index);
    static bool setIndex(std::vector<SlotEntry>& slots, const char* name, int32_t index);

    std::vector<SlotEntry> mColourSlots;
    std::vector<SlotEntry> mGraphicSlots;
};

// Copies a property name cut to the element's 30 characters.
void copyElementName(char (&target)[32], const char* name);
