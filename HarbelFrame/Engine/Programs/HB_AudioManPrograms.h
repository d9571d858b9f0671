#pragma once
/* HB_AudioManPrograms: MIDI program banks and program changes, owned by HB_AudioMan, which keeps
   the public operations and hands them here. Its parts run on two threads, and this class is
   where the boundary shows:
   - the main thread builds the banks: every preset of the "MIDI Programs" folder (files directly
     in it: bank 0; each sub-folder: the next bank) is loaded once and its parameter snapshot kept
     in the instance record's program list, and it writes the bank cache file;
   - the audio thread (program-change bytes) applies a snapshot: it never touches the disk, never
     allocates and never waits; controller 0 selects the bank.
   The list is replaced on the main thread while program changes of any engine of the plug-in ID
   may read it: a change counts itself before it reads the list, and the builder publishes the new
   list before it waits for the count to reach 0 and frees the old one.
   Building loads each preset into this engine's parameter manager, which a program change also
   writes: while a build runs, this engine's program changes do not apply but leave their number,
   and the builder applies the last one after it has put the state back. The audio thread's side
   of that gate is two atomic operations; only the builder waits. */

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class HB_AudioMan;
struct MidiProgram;

class HB_AudioManPrograms
{
  public:
    explicit HB_AudioManPrograms(HB_AudioMan& engine) : mEngine(engine) {}
    HB_AudioManPrograms(const HB_AudioManPrograms&) = delete;
    HB_AudioManPrograms& operator=(const HB_AudioManPrograms&) = delete;

    // --- main thread ---
    // Rebuilds the record's program list from the "MIDI Programs" folder; restores the state after.
    void createMidiPrograms();
    void createMidiBank(const std::vector<std::string>& paths, int32_t bank,
                        std::vector<MidiProgram>& programs);
    // Rewrites "Midi.Bank.Cache.txt" in the MIDI programs folder from the record's bank listing.
    // Also the assign file; each only when its text differs from the file's.
    void writeMidiBankCache();

    // --- audio thread (program-change and controller bytes) ---
    // Applies program number of the current bank; true when found. name: none, or 64 bytes.
    bool setMidiProgram(int32_t program, char* name);
    void setBankSelect(int32_t bank) { mBankSelect.store(bank, std::memory_order_relaxed); }
    int32_t getBankSelect() const { return mBankSelect.load(std::memory_order_relaxed); }

  private:
    static constexpr int32_t kNoProgram = -1;
    std::string bankCacheText() const;
    bool applyProgram(int32_t bank, int32_t program, char* name);
    // The builder's side of the gate: close waits for running changes, open applies what waited.
    void closeGate();
    void openGate();
    HB_AudioMan& mEngine;
    std::atomic<int32_t> mBankSelect{0}; // written by controller 0, read by program changes
    std::atomic<bool> mBuilding{false};  // the gate: set while a build may write the parameters
    std::atomic<int32_t> mApplying{0};   // this engine's program changes inside the gate check
    std::atomic<int32_t> mDeferred{kNoProgram}; // bank << 16 | program that came during a build
};
