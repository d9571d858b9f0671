#pragma once
/* HB_AudioManPreferences: the engine's side of the audio preferences, owned by HB_AudioMan, which
   keeps the public operations and hands them here. The preferences object itself belongs to the
   product (HB_IAudioPreferences, shared by its engines); this helper is where the thread
   boundary shows:
   - any thread, the audio thread included (the render reads preferences, and an editor message
     may set one while a block renders): reading and setting values, the editor's "key:value"
     requests and their answers. Values are atomics in the preferences object; nothing here
     waits, allocates or opens a file. A change raises a flag for the file;
   - the main thread at engage: attaching the product's object and loading the file;
   - the main thread's 50 ms idle (runPendingWork): writing the file after a change, and the
     MIDI-assignment commands that arrived on a real-time thread (they write files);
   - the main thread, when an editor opens: whether the product counts as installed. */

#include "Core/Objects/HB_BoundedRing.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

class HB_AudioMan;
struct HB_ProcessDescription;
class HB_IAudioPreferenceValue;
class HB_IAudioPreferences;

class HB_AudioManPreferences
{
  public:
    static constexpr int32_t kKeySize = 32;            // a key, terminator included
    static constexpr int32_t kValueSize = 256;         // a value text, terminator included
    static constexpr int32_t kMaxPendingCommands = 8;  // commands waiting for the idle timer
    static constexpr int32_t kCommandDataSize = 512;   // their data, terminator included
    static constexpr int32_t kCommandSubjectSize = 32; // their subject, terminator included

    explicit HB_AudioManPreferences(HB_AudioMan& engine) : mEngine(engine) {}
    // Writes a change the idle timer has not written yet (main thread, with the engine).
    ~HB_AudioManPreferences();
    HB_AudioManPreferences(const HB_AudioManPreferences&) = delete;
    HB_AudioManPreferences& operator=(const HB_AudioManPreferences&) = delete;

    // Splits "key:value" at the first ':' into the two buffers (sizes in bytes, terminators
    // included). False, with a log line, without a ':' or when a part does not fit.
    static bool decodeIntercomMessage(const char* text, char* key, size_t keySize, char* value,
                                      size_t valueSize);

    // --- main thread, engage ---
    void attach(); // the record's object; the record's first engine asks the product for it
    void load();   // the preference file into the values
    // Every current value through set, as engage needs them applied; the file is not flagged.
    void applyAll();
    HB_IAudioPreferences* getPreferences() const { return mPreferences.load(std::memory_order_acquire); }

    // --- any thread: never waits, allocates or opens a file ---
    const HB_IAudioPreferenceValue* get(const char* key) const;
    // HB_IAudioPreferences::getChangeCount of the record's object; 0 without one.
    uint32_t changeCount() const;
    // Makes value current, applies its override and tells the engine; flags the file when
    // persist is set. False (logged) for an unknown key or value.
    bool set(const char* key, const char* value, bool persist);
    // The editor's "COM_SET_AUDIO_PREF" and "COM_REQUEST_AUDIO_PREF"; false for other subjects.
    bool receiveInterCom(const char* subject, const char* value);
    // A message addressed to "Preferences": carried out at once on the main thread, kept for the
    // idle timer on a real-time thread (dropped, logged, when all places are taken).
    void receiveCom(const char* subject, const char* data);

    // --- main thread, an editor opening ("COM_VIEW_INITIALIZED") ---
    // On Linux a plug-in carries its skin and resources with it instead of the data folders an
    // installer makes. An editor that opened with them declares their folder for its product
    // (sub name; an empty folder withdraws the declaration).
    static void declareBuiltInResources(const char* product, const std::string& folder);
    // Installed: the product's data folders (kinds 0 and 8, user domain) both exist, or the folder
    // declared for the product still does. Missing: neither, so no editor found what it shows.
    static bool isInstallationComplete(const HB_ProcessDescription& description);

    // --- main thread, the idle timer ---
    // Writes the file when a change flagged it and carries out the waiting commands.
    void runPendingWork();
    bool hasPendingFile() const { return mFilePending.load(std::memory_order_acquire); }

  private:
    struct PendingCommand
    {
        char subject[kCommandSubjectSize];
        char data[kCommandDataSize];
    };
    void reportMissing() const;
    bool queueCommand(const char* subject, const char* data);
    void runCommand(const char* subject, const char* data);
    void runPendingCommands();

    HB_AudioMan& mEngine;
    std::atomic<HB_IAudioPreferences*> mPreferences{nullptr}; // the record's, set at engage
    mutable std::atomic<bool> mMissingReported{false};        // any thread: logged once
    // any thread raises, the idle lowers: a value changed and the file is due
    std::atomic<bool> mFilePending{false};
    // real-time threads fill, the idle empties in arrival order
    HB_BoundedRing<PendingCommand> mCommands{kMaxPendingCommands};
};
