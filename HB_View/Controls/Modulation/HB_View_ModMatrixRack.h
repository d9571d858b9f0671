#pragma once
/* HB_View_ModMatrixRack: the control type "ModMatrixRack", the modulation matrix as a stack of slot
   views. The skin builds one pane, the slot prototype, bound to one matrix slot module; the rack
   copies it for every slot ("MM1", "MM2", ...), binds each copy to its slot's module, and lists as
   members the used slots (sorted, optionally filtered by module), then the half-configured ones,
   then one free slot to start a new modulation on. A slot in the middle that becomes free is
   deleted through the modulation interface, which keeps the used slots packed. The stacked rack
   base lays the members out. GUI thread only; the sort port's value arrives through an atomic flag
   that the timer takes, and the timer rests while no value waits and no hint fades. */

#include "Controls/Modulation/HB_View_Modulation.h"
#include "Controls/Racks/HB_View_StackedRack.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class HB_View_Pane;

namespace HB_View_ModMatrixRack
{

enum SortMode : int32_t
{
    kSortSlot,
    kSortSource,
    kSortTarget,
    kSortVia,
};

// One slot's values, truncated, taken when the slots are listed.
struct ModMatrixInfo
{
    struct Target
    {
        int32_t dest;
        int32_t sh;
    };
    int32_t moduleId = 0;
    int32_t source = 0;
    int32_t via = 0;
    std::vector<Target> targets;
    bool hasDestination() const;
    bool hasSampleAndHold() const;
};

class Cache
{
  public:
    explicit Cache(HB_ViewMan* viewMan) : mViewMan(viewMan) {}
    void updateFilterNames();
    void collectModuleNames(const char* text, std::vector<std::string>& list);
    struct Groups
    {
        std::vector<ModMatrixInfo> matched, partial, remainder;
    };
    Groups classifySlots();
    std::vector<ModMatrixInfo> getListedSlots();
    static bool lessByMode(int32_t mode, const ModMatrixInfo& a, const ModMatrixInfo& b);
    std::optional<int32_t> findFreeSlot(); // module id
    bool isSlotEmpty(int32_t moduleId);
    int32_t getSortMode() const { return sortPortConnected ? portSortMode : altSortMode; }
    HB_View_Modulation::Interface* matrix();

    int32_t portSortMode = 0;
    bool sortPortConnected = false;
    int32_t altSortMode = 0;
    std::vector<std::string> sourceFilterNames, targetFilterNames;
    int32_t filterMode = 0;
    int32_t filterTarget = 0;
    char filterText[64] = {};

  private:
    ModMatrixInfo summarise(const ModMatrixSlot& slot) const;
    HB_ViewMan* mViewMan; // borrowed: the rack's
};

class Control : public HB_View_StackedRack
{
  public:
    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    Control(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~Control() override;

    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override
    {
        return getPropertyDescriptors(descriptors);
    }
    const char* getTypeName() const override { return "ModMatrixRack"; }
    bool connectParameterPort(int i, const HB_parameter* parameter) override;
    void setParameterValue(int i, const void* value) override;
    void timer() override;
    // Besides the hint's fade, its timer only takes a new sort mode: with none waiting it rests,
    // shown or hidden, and the sort port's value (the editor's thread, as every port value) brings
    // it back onto the chain.
    bool timerRestsWhileShown() const override
    {
        return !mSortChanged.load(std::memory_order_acquire) && HB_View_StackedRack::timerRestsWhileShown();
    }
    bool timerRestsWhileHidden() const override { return timerRestsWhileShown(); }
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                            const HB_NativeMenuEntry* item) override;
    void setVisible(bool on, uint32_t layerMask = kAllLayers, bool withSiblings = false) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;
    std::string_view extractItemName(std::string_view controlName) const override { return controlName; }
    uint32_t menuDelegate_performMenu(HB_ViewControl* control, vecT<float>* point, uint32_t flags) override;

    void updateMembers();
    std::vector<std::string> collectMemberNames();
    void rebuildSlotViews();
    HB_View_Pane* createModMatrixView(int32_t slot);
    void registerPortListening();
    void unregisterPortListening();
    void onSlotParameterSet(int32_t parameter);
    void onMatrixDeletion(HB_View_Modulation::Interface::DeletePhase phase);
    bool reconnectParameter(HB_ViewControl* control, int32_t moduleId, int port,
                            const HB_parameter* parameter);
    Cache& getCache() { return *mCache; }
    HB_View_Pane* getSlotPrototype() const { return mSlotPrototype; }

  private:
    void initialiseSlotViews();
    void forEachSlotPort(const std::function<void(HB_ViewControl*, int, int32_t)>& function);

    HB_View_Pane* mSlotPrototype = nullptr; // borrowed: a pane of the same window
    bool mInitialised = false;
    std::unique_ptr<Cache> mCache;
    bool mPortListening = false;
    std::atomic<bool> mSortChanged{false};
};

} // namespace HB_View_ModMatrixRack
