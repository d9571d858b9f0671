#pragma once
/* HB_AudioManStateExchange: the engine's host-state bookkeeping, owned by HB_AudioMan, which keeps
   the public state operations and hands their bookkeeping here: the prepared copy of the
   two-phase save (prepare keeps it, fetch hands it out), the marks of a load in progress, and the
   registry of preset adapters the reader consults for foreign texts. All of it belongs to the
   thread that saves or loads (the host's main thread or a loader thread); the render never
   touches it. */

#include <atomic>
#include <cstdint>
#include <vector>

class HB_PresetAdapter;

class HB_AudioManStateExchange
{
  public:
    static constexpr int32_t kMaxPresetAdapters = 16;

    HB_AudioManStateExchange() = default;
    HB_AudioManStateExchange(const HB_AudioManStateExchange&) = delete;
    HB_AudioManStateExchange& operator=(const HB_AudioManStateExchange&) = delete;
    ~HB_AudioManStateExchange(); // deletes the adapters

    // Keeps a zero-terminated copy of length bytes of text; its length (0 when the copy failed).
    int32_t prepare(const char* text, int32_t length);
    // The prepared copy and its length, once; none (length 0) when nothing was prepared.
    const char* fetch(int32_t* length);

    // A load's marks: markSetting returns whether another load was already inside; swapLoading
    // sets the option of the load in progress and returns the one it replaces (loads may nest).
    bool markSetting() noexcept { return mSetting.exchange(true); }
    void clearSetting() noexcept { mSetting = false; }
    bool isSetting() const noexcept { return mSetting; }
    uint8_t swapLoading(uint8_t option) noexcept;
    uint8_t loadingOption() const noexcept { return mLoading; }

    // Takes ownership; false (and the adapter deleted) when all places are taken.
    bool addPresetAdapter(HB_PresetAdapter* adapter);
    // The first adapter whose origin name equals name exactly, or none.
    HB_PresetAdapter* findPresetAdapter(const char* name) const;

  private:
    std::vector<char> mCache;     // prepared copy, zero-terminated
    int32_t mCacheLength = 0;     // bytes, terminator not counted
    int32_t mCachePhase = 0;      // 0 idle or fetched, 1 prepared
    std::atomic<bool> mSetting{false}; // a load runs
    uint8_t mLoading = 0;              // option of the load in progress, 0 outside
    HB_PresetAdapter* mAdapters[kMaxPresetAdapters] = {}; // owned, registration order
};
