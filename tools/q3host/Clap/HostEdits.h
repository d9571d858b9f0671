/* What the host saw of the user's edits in an editor: per parameter id, the gesture begins and
   ends and the values the plug-in sent as edits (CLAP output events of a flush, VST3
   IComponentHandler calls), and how often the plug-in said that every value changed (CLAP
   params.rescan with the values flag, VST3 restartComponent with kParamValuesChanged), as a state
   load does, and how often it said that its state changed (CLAP state.mark_dirty, VST3
   IComponentHandler2::setDirty). `q3host gui --print-params` prints them after the parameters, so
   a session can assert one begin and one end per drag, no edit for values that only came back
   from the engine, and a project left unsaved by an edit the host sees no value of. Main thread
   only. */
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>

namespace q3host
{

class HostEdits
{
  public:
    struct Counts
    {
        int begins = 0;
        int ends = 0;
        int values = 0;
    };

    void begin(uint32_t id) { ++mCounts[id].begins; }
    void end(uint32_t id) { ++mCounts[id].ends; }
    void value(uint32_t id) { ++mCounts[id].values; }
    void valuesRescanned(int times = 1) { mValueRescans += times; }
    void markedDirty(int times = 1) { mDirtyMarks += times; }
    const std::map<uint32_t, Counts>& counts() const { return mCounts; }
    int dirtyMarks() const { return mDirtyMarks; }
    // "edit ID gesture-begins B gesture-ends E value-events V" per parameter the plug-in edited, by id,
    // then "values-rescanned N" and "state-marked-dirty N".
    void print(std::FILE* out) const;

  private:
    std::map<uint32_t, Counts> mCounts;
    int mValueRescans = 0;
    int mDirtyMarks = 0;
};

} // namespace q3host
