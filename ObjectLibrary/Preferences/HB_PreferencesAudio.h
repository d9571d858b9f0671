#pragma once
/* HB_PreferencesAudio: the audio preferences of one product, shared by every engine of that
   product in the process (the engines' instance record keeps it): the current value of each
   setting this product keeps (AudioPrefEnum.h), in a fixed order with fixed defaults, and the
   MIDI-assignment commands the editor sends to "Preferences".

   The engine sees it through HB_IAudioPreferences; the product engine obtains it with
   getInstance and releases it with release. A process-wide table holds at most 32 products.

   Threads: getInstance and destroy lock the table. A current value is one atomic pointer, so
   engines on any thread (the render included) read and set values without waiting or
   allocating; the file and the commands run on the main thread. */

#include "Core/Objects/HB_Object.h"
#include "Engine/Preferences/HB_IAudioPreferences.h"
#include "Preferences/AudioPrefEnum.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>

struct HB_ProcessDescription;
class MidiAssignMap;

class HB_PreferencesAudio : public HB_Object, public HB_IAudioPreferences
{
  public:
    static constexpr int32_t kMaxInstances = 32;
    static constexpr int32_t kMaxLineLength = 499; // of a MIDI-assignment command's line

    // The current values in their fixed order; an element is only ever replaced by another
    // value of the same setting.
    class CurrentValues
    {
      public:
        static constexpr int32_t kCapacity = 16;

        int32_t size() const { return mCount; }
        const AudioPrefEnum* at(int32_t index) const;
        int32_t indexOf(const char* key) const; // first element of that key, -1 none
        void replace(int32_t index, const AudioPrefEnum* value);
        void append(const AudioPrefEnum* value); // construction only
        // Moves after every replace, never 0.
        uint32_t changes() const { return mChanges.load(std::memory_order_acquire); }

      private:
        std::array<std::atomic<const AudioPrefEnum*>, kCapacity> mValues{};
        int32_t mCount = 0; // fixed after construction
        std::atomic<uint32_t> mChanges{1};
    };

    // The object whose product name equals description.sub, made in the first free slot when
    // there is none; null (logged) when all 32 slots hold other products.
    static HB_PreferencesAudio* getInstance(const HB_ProcessDescription& description);
    static void destroy(HB_PreferencesAudio* preferences);
    // As destroy, for the engine's instance record.
    static void release(HB_IAudioPreferences* preferences);
    // Splits "key:value" at the first ':' into the buffers (sizes with terminators); false,
    // logged, without a ':' or when a part does not fit.
    static bool decodeIntercomMessage(const char* text, char* key, size_t keySize, char* value,
                                      size_t valueSize);

    HB_PreferencesAudio(const HB_PreferencesAudio&) = delete;
    HB_PreferencesAudio& operator=(const HB_PreferencesAudio&) = delete;

    const char* getName() const override { return "Preferences"; }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    const char* getProductName() const { return mProduct; }

    CurrentValues& getPreferences() { return mValues; }
    const AudioPrefEnum* findPreference(const char* key) const override;
    uint32_t getChangeCount() const override { return mValues.changes(); }
    const AudioPrefEnum* setPreferenceValue(const char* key, const char* value) override;
    bool getPreferenceStateText(char* out, int32_t size, const char* key) const override;
    int32_t getNumPreferences() const override { return mValues.size(); }
    const AudioPrefEnum* getPreferenceAt(int32_t index) const override { return mValues.at(index); }

    // The preference file (main thread).
    void loadPreferencesFile() override;
    bool writePreferencesFile() override;

    // The product's MIDI assignments, shared with its engines (made on first use).
    MidiAssignMap* getMidiAssignMap();
    bool readMidiAssignFile(const std::filesystem::path& path, HB_IParameterProvider* provider);
    void receiveCom(const char* subject, const char* data, HB_InterComObject* interCom,
                    HB_IParameterProvider* provider) override;
    // Tells the editor panes (and, through message 192, the engines) that the assignments changed.
    void sendUpdateMessage(HB_InterComObject* interCom);

  private:
    explicit HB_PreferencesAudio(const HB_ProcessDescription& description);
    ~HB_PreferencesAudio() override;
    template <class Setting> void add(const char* defaultText);
    HB_ProcessDescription description() const;
    void changeAssign(const char* data, HB_InterComObject* interCom, HB_IParameterProvider* provider);
    void addAssign(const char* data, HB_InterComObject* interCom, HB_IParameterProvider* provider);
    void deleteAssign(const char* data, HB_InterComObject* interCom, HB_IParameterProvider* provider);
    void writeAssignFile(HB_IParameterProvider* provider, int32_t place);

    char mMain[32] = {};
    char mMaker[32] = {};
    char mProduct[32] = {};
    CurrentValues mValues;
};
