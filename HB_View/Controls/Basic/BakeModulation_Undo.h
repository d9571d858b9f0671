#pragma once
/* BakeModulation_Undo: the one undo step of baking a macro control's modulation. The engine
   writes the modulation's current effect into the values of the parameters it modulates; this
   record saves those parameters' values before the bake and, on every undo, the values they have
   then, so undo and redo can be repeated; its base keeps the whole modulation matrix before and
   after. GUI thread only. */

#include "Controls/Modulation/ModMatrix_Complete_Undo.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class BakeModulation_Undo : public ModMatrix_Complete_Undo
{
  public:
    using ValuePair = std::pair<int32_t, float>; // parameter index, value

    BakeModulation_Undo(HB_ViewMan* viewMan, const char* targetLongName);

    const char* getTypeName() const override { return "BakeModulation_Undo"; }
    bool captureFinalState() override; // kept even when nothing seems changed
    void undo() override;
    void redo() override;

    // The macro letter (0 for A .. 3 for D) of a control-name table name ("Control B",
    // "ControlB", "Internal Control B") or of its MIDI parameter ("rCB"); -1 for any other name.
    static int macroLetterOf(const char* name);
    int32_t findSourceIndex() const;
    const std::vector<int32_t>& getParameterList() const { return mParameters; }
    const std::vector<ValuePair>& getValuesBefore() const { return mBefore; }

  private:
    HB_View_Interface* bridge() const;
    void collectTargets();
    void addParameter(int32_t index);
    std::vector<ValuePair> readValues() const;
    void writeValues(const std::vector<ValuePair>& values) const;

    std::string mTarget;
    std::vector<int32_t> mParameters; // no index twice, none negative
    std::vector<ValuePair> mBefore;   // read when made
    std::vector<ValuePair> mAfter;    // read on every undo
};
