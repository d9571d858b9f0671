#pragma once
/* HB_AudioManMidiLearn: MIDI learn and controller dispatch, owned by HB_AudioMan, which keeps the
   public operations and hands them here. It crosses three threads, and this class is where the
   boundary shows:
   - the editor's thread arms learn targets (atomics) and edits the assignment table under the
     map's mutex;
   - the audio thread (controller bytes handed to the engine) turns every control change into its
     engine events, learns, pairs 14-bit controllers and dispatches: it only try-locks the map,
     never writes a file and never allocates; a learn that changed the table raises a flag;
   - the main thread's 50 ms idle writes the assignment file and the bank cache when the flag is
     up (writePendingFiles), and engage resolves the core controller parameters once. */

#include "Engine/Midi/HB_MidiAssignMap.h"

#include <atomic>
#include <cstdint>

class HB_AudioMan;
struct HB_parameter;

class HB_AudioManMidiLearn
{
  public:
    static constexpr int32_t kMaxLearnTargets = 8;
    static constexpr int32_t kNumControls = 4; // core controls A..D

    explicit HB_AudioManMidiLearn(HB_AudioMan& engine) : mEngine(engine) {}
    HB_AudioManMidiLearn(const HB_AudioManMidiLearn&) = delete;
    HB_AudioManMidiLearn& operator=(const HB_AudioManMidiLearn&) = delete;

    // --- engage, main thread ---
    // Finds the core parameters the controller road reads ("CtrlA".."CtrlD", "bCA".."bCD",
    // "MidiL", "MidiT") and makes the product's assignment map, so the audio thread never
    // searches by name nor makes the map.
    void resolveParameters();

    // --- audio thread (or whichever thread hands MIDI to the engine) ---
    void processMidiLearn(int32_t channel, int32_t controller, int32_t value, uint32_t timeStamp);

    // --- editor thread ---
    void setTarget(int32_t parameter);
    void addTarget(int32_t parameter);
    void removeAssignsForParameter(int32_t parameter);
    void clearAssigns();
    bool findPage(int32_t page, MidiAssignPage* found);
    MidiAssignMap* getMap(); // makes it on first use: main or editor thread
    // The map of the product named product, made on first use and kept for the process; the
    // product's preferences reach the same map through it. Main or editor thread.
    static MidiAssignMap* getProductMap(const char* product);

    // --- main thread, the idle timer ---
    // Writes the assignment file and the bank cache when a learn changed them; true when written.
    bool writePendingFiles();
    bool hasPendingFiles() const { return mFilesPending.load(std::memory_order_acquire); }

  private:
    double getEngineTime() const;         // seconds of rendered audio
    MidiAssignMap* findMapNoWait();       // an existing map; never blocks or allocates
    float coreValue(int32_t index) const; // 0 without the parameter
    void queueControllerEvents(int32_t channel, int32_t controller, int32_t value, uint32_t timeStamp);
    void learn(int32_t channel, int32_t controller);
    // false when the map was busy: the target stays armed for the next message
    bool learnOne(MidiAssignMap& map, int32_t target, int32_t channel, int32_t controller);
    void pairFourteenBit(int32_t channel, int32_t controller);
    void dispatch(int32_t channel, int32_t controller, int32_t value);
    void dispatchOne(MidiAssignMap& map, MidiAssign& entry, int32_t index, int32_t channel,
                     int32_t controller, int32_t value);
    void goToNeighbourPage(MidiAssignMap& map, int32_t mode);
    double pickMenuValue(const HB_parameter& target, double y);

    HB_AudioMan& mEngine;
    // engage: internal indices of the core parameters, -1 when the core has none
    int32_t mControlParams[kNumControls] = {-1, -1, -1, -1};
    int32_t mBipolarParams[kNumControls] = {-1, -1, -1, -1};
    int32_t mLearnModeParam = -1;
    int32_t mLearnTypeParam = -1;
    // editor thread arms, the MIDI thread consumes
    std::atomic<int32_t> mLearnTargets[kMaxLearnTargets] = {-1, -1, -1, -1, -1, -1, -1, -1};
    std::atomic<int32_t> mLearnTargetCount{0};
    // MIDI thread: the last learned assignment, waiting for its 14-bit partner
    double mLastLearnTime = -1.0; // engine seconds; < 0 none pending
    MidiAssign mLastLearned{};
    int32_t mRefusedAssign = -1;               // index of the entry last reported as having no parameter
    std::atomic<MidiAssignMap*> mMap{nullptr}; // cached once found; read by the dispatch
    // MIDI thread raises, the idle lowers: the table changed and its files are due
    std::atomic<bool> mFilesPending{false};
};
