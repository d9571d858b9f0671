#pragma once
/* The editor's model of the modulation matrix.

   The engine's matrix is a row of slot modules ("MM1" .. "MM32" here), each an ordinary module whose
   parameters route a source to destination parameters: the slot parameters "Active", "Source" and
   "Via", and per target "Dest<n>", "Depth<n>", "Curve<n>", "Qntze<n>", "Rect<n>", "Slew<n>", "SH<n>".
   The editor never reaches the matrix object: it reads these parameters' current values from the
   view interface and writes them with view_setParameter, so engine, host and bound controls follow
   every change as they follow any other edit.

   ModMatrixSlot names one slot module (a value; owns nothing). HB_View_Modulation::Interface, one
   per view interface (HB_View_Interface::getModMatrixLayout), holds the slot list, the parameter
   stride between slot modules and the deletion listeners; its deletions keep the used slots packed
   at the front and re-point modulations of a moved slot's parameters (HB_View_ModulationDeletion.cpp).

   Every write of a slot parameter goes through Interface::write, inside a gesture group: a user's
   action (a drop, a depth drag, a slot's removal that shifts every later slot) may write many
   parameters, and the host sees each one's gesture begin before its first value and every end when
   the action's outermost group closes, so the action is one gesture group and one host undo step.

   Values read from presets may be anything: a whole number is taken by truncation toward zero, with
   NaN and values beyond the 32-bit range read as no source / no destination, and a Dest naming no
   parameter is not a modulation. GUI thread only. */

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class HB_View_Interface;
struct HB_ModuleInfo;
struct HB_parameter;

// A matrix value as a whole number: truncated toward zero; NaN and values outside int32 give -1.
int32_t wholeMatrixValue(float value);

class ModMatrixSlot
{
  public:
    enum SlotParameter
    {
        kActive,
        kSource,
        kVia,
        kNumSlotParameters
    };
    // The numbering of every operation that takes a field (the engine declares SH before Slew).
    enum TargetField
    {
        kDest,
        kDepth,
        kCurve,
        kQntze,
        kRect,
        kSlew,
        kSH,
        kNumTargetFields
    };

    // None when the module is not a slot: its key must be "MM" and digits, and it needs "Source",
    // "Via" and "Dest1".
    static std::optional<ModMatrixSlot> fromModule(HB_View_Interface* viewInterface, HB_ModuleInfo* module);
    // Counts the targets without the name test.
    ModMatrixSlot(HB_View_Interface* viewInterface, HB_ModuleInfo* module);

    HB_ModuleInfo* getModule() const { return mModule; }
    std::string getModuleName() const;
    uint32_t getNumTargets() const { return mNumTargets; }
    // Null for an index or field out of range, or a parameter the module lacks.
    const HB_parameter* getParameter(int index) const;
    const HB_parameter* getTargetParameter(int field, int target) const;
    const HB_parameter* findNumberedParameter(const char* stem, int target) const;
    // 0 for a parameter the module lacks.
    float getValue(int index) const;
    float getTargetValue(int field, int target) const;
    std::string getValueText(int index) const;
    std::string getTargetValueText(int field, int target) const;

    bool isTargetActive(int target) const;
    bool hasActiveTarget() const;
    bool isFree() const;

    // Resets the target; the slot's Active, Source and Via too when no other target has a Dest.
    void clearTarget(int target) const;
    void clear() const;

  private:
    float valueOf(const HB_parameter* p) const;
    std::string textOf(const HB_parameter* p) const;
    void resetToDefault(const HB_parameter* p) const;

    HB_View_Interface* mViewInterface; // borrowed: owns the modulation interface holding this slot
    HB_ModuleInfo* mModule;            // borrowed from the view interface's module table
    uint32_t mNumTargets = 0;
};

// One modulation found in the matrix.
struct ModMatrixModulation
{
    int32_t sourceIndex;
    ModMatrixSlot slot;
    int32_t targetIndex; // 0-based
    HB_ModuleInfo* module;         // borrowed: owner of the destination parameter
    const HB_parameter* parameter; // borrowed: the destination
};

namespace HB_View_Modulation
{

// A fresh slot list for any view interface, by the rule of Interface::scanSlots, not cached.
std::vector<ModMatrixSlot> getModMatrixSlots(HB_View_Interface* viewInterface);

class Interface
{
  public:
    enum DeletePhase
    {
        kBeforeDeletion = 0,
        kAfterDeletion = 1
    };
    struct DeleteListener
    {
        const void* key; // identity only: the control that registered it
        std::function<void(DeletePhase)> callback;
    };
    struct ParameterLocation
    {
        int32_t slot;
        int32_t offset;
    };
    using TargetRef = std::pair<int32_t, int32_t>; // slot index, target index

    explicit Interface(HB_View_Interface* viewInterface);

    void scanSlots();
    int32_t getNumSlots() const { return static_cast<int32_t>(mSlots.size()); }
    const ModMatrixSlot& getSlot(int32_t slot) const { return mSlots[static_cast<size_t>(slot)]; }
    int32_t getStride() const { return mStride; }
    int32_t getFirstSlotModuleId() const { return mFirstSlotModuleId; }

    std::optional<int32_t> getSlotIndexOfModule(int32_t moduleId) const;
    std::optional<ParameterLocation> locateParameter(int32_t parameterIndex) const;
    // Slot index in the low 32 bits, target index in the high 32 bits.
    uint64_t locateModulation(const ModMatrixModulation& modulation) const;
    std::optional<int32_t> getLastUsedSlot() const;
    bool isSourceOrDestinationParameter(int32_t parameterIndex) const;
    std::vector<ModMatrixModulation> getModulationsFromSource(int32_t sourceIndex) const;
    std::vector<ModMatrixModulation> getModulationsOfParameter(int32_t parameterIndex) const;
    std::string getModulationSourceName(int32_t sourceIndex) const;
    void copySlot(int32_t from, int32_t to);

    // Deletions tell the listeners before (phase 0) and after (phase 1), and keep used slots packed.
    void deleteModulation(uint64_t located);
    void deleteModulations(const std::vector<TargetRef>& targets);
    void deleteSlot(int32_t slot);
    void deleteSlots(const std::vector<int32_t>& slots);

    // Writes a slot parameter (or any other) inside the open gesture group, in a group of its own
    // when none is open.
    void write(const HB_parameter* p, float value);
    // Groups nest; the gestures of the parameters written end when the outermost closes.
    void beginGestureGroup() { ++mGroupDepth; }
    void endGestureGroup();

    void addDeleteListener(DeleteListener listener) { mDeleteListeners.push_back(std::move(listener)); }
    bool hasDeleteListener(const void* key) const;
    bool removeDeleteListener(const void* key);
    void clearDeleteListeners() { mDeleteListeners.clear(); }

  private:
    struct DeletionPlan
    {
        int32_t usedSlots = 0;
        int32_t targetsPerSlot = 0;
        std::vector<uint32_t> deletedTargets; // per used slot, bit t: target t goes
        std::vector<uint8_t> deletedSlots;    // per used slot, 1: the slot goes whole
    };

    int32_t firstParameterOfSlots() const;
    // The slot whose module holds the parameter index, when it is below limit.
    std::optional<ParameterLocation> locateBelow(int32_t parameterIndex, int32_t limit) const;
    ModMatrixModulation modulationAt(int32_t sourceIndex, int32_t slot, int32_t target, int32_t dest) const;
    void runDeletion(const std::vector<TargetRef>& targets, const std::vector<int32_t>& slots);
    DeletionPlan planDeletion(const std::vector<TargetRef>& targets, const std::vector<int32_t>& slots) const;
    void applyDeletion(const DeletionPlan& plan);
    void tellListeners(DeletePhase phase);

    HB_View_Interface* mViewInterface; // borrowed: the owner of this object
    std::vector<ModMatrixSlot> mSlots;
    int32_t mStride = 0;
    int32_t mFirstSlotModuleId = -1;
    std::vector<DeleteListener> mDeleteListeners;
    // the open gesture group: its nesting depth and the parameters whose gesture it began
    int32_t mGroupDepth = 0;
    std::vector<int32_t> mGroupGestures;
};

// A gesture group for the length of a scope or of a member's life (a drag holds one in an optional).
class GestureGroup
{
  public:
    explicit GestureGroup(HB_View_Interface* viewInterface);
    ~GestureGroup();
    GestureGroup(const GestureGroup&) = delete;
    GestureGroup& operator=(const GestureGroup&) = delete;

  private:
    Interface* mMatrix; // borrowed: the view interface's modulation interface, or null
};

} // namespace HB_View_Modulation
