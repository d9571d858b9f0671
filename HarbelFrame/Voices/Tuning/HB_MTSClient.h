#pragma once
/* A client of the MTS-ESP tuning library. The library is loaded with dlopen when it is installed
   (machine-wide application support folder/MTS-ESP/libMTS.so); without it, or when it lacks one of
   the calls used here, the client reports no master and no retuning. Construction registers the
   client with the library and destruction deregisters it. */

#include <filesystem>

class HB_MTSClient
{
  public:
    // The library's place: MTS-ESP/libMTS.so in the machine-wide application support folder.
    static std::filesystem::path getDefaultLibraryPath();

    explicit HB_MTSClient(const std::filesystem::path& library = getDefaultLibraryPath());
    HB_MTSClient(const HB_MTSClient&) = delete;
    HB_MTSClient& operator=(const HB_MTSClient&) = delete;
    ~HB_MTSClient();

    bool isLoaded() const noexcept { return mLibrary != nullptr; }
    // Whether a tuning master is connected; false without the library. Inline: the tuning module
    // asks it for every pitch it answers.
    bool hasMaster() const noexcept { return mLibrary != nullptr && mHasMaster(); }
    // The master's retuning of a note 0..127 in semitones relative to twelve-tone equal temperament
    // with A (note 69) at 440 Hz, asked without a channel; 0 without a master or for a frequency
    // that is not positive and finite.
    float getRetuning(int note) const noexcept;

  private:
    using VoidCall = void (*)();
    using BoolCall = bool (*)();
    using TableCall = const double* (*)();

    void* mLibrary = nullptr;
    VoidCall mDeregister = nullptr;
    BoolCall mHasMaster = nullptr;
    TableCall mGetTuningTable = nullptr;
};
