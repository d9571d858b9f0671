/*
 * Loads the tuning library at run time, looks up four entry points in it and turns the master's
 * frequency table into semitone offsets. A non-null mLibrary means that all the call pointers are
 * set and the client is registered, so the later calls test that handle alone. A failed load or
 * lookup leaves it null, and getRetuning then answers 0.
 */
#include "Voices/Tuning/HB_MTSClient.h"

#include "Core/Log/HB_STD_Log.h"
#include "Files/HB_SpecialFolders.h"

#include <cmath>
#include <dlfcn.h>
#include <string>
#include <system_error>

std::filesystem::path HB_MTSClient::getDefaultLibraryPath()
{
    const HB_OptionalPath folder = SFindSystemFolder(kDomainLocal, NSApplicationSupportDirectory);
    return folder ? *folder / "MTS-ESP" / "libMTS.so" : std::filesystem::path();
}

HB_MTSClient::HB_MTSClient(const std::filesystem::path& library)
{
    std::error_code error;
    // an absent library is the usual case and not worth a log line
    if (library.empty() || !std::filesystem::exists(library, error)) return;
    mLibrary = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (mLibrary == nullptr)
    {
        // dlerror's text lives in a buffer the next dl call frees (the log may make one): copy it
        const char* error = dlerror();
        const std::string reason = error ? error : "";
        HB_STD::debugPrint("MTS-ESP: cannot load %s: %s\n", library.c_str(), reason.c_str());
        return;
    }
    const auto registerClient = reinterpret_cast<VoidCall>(dlsym(mLibrary, "MTS_RegisterClient"));
    mDeregister = reinterpret_cast<VoidCall>(dlsym(mLibrary, "MTS_DeregisterClient"));
    mHasMaster = reinterpret_cast<BoolCall>(dlsym(mLibrary, "MTS_HasMaster"));
    mGetTuningTable = reinterpret_cast<TableCall>(dlsym(mLibrary, "MTS_GetTuningTable"));
    // All the pointers are checked before the first call. A library that lacks one is closed and
    // its handle cleared, so the destructor neither deregisters nor closes it a second time.
    if (!registerClient || !mDeregister || !mHasMaster || !mGetTuningTable)
    {
        HB_STD::debugPrint("MTS-ESP: %s lacks the client calls\n", library.c_str());
        dlclose(mLibrary);
        mLibrary = nullptr;
        return;
    }
    registerClient();
}

HB_MTSClient::~HB_MTSClient()
{
    if (mLibrary == nullptr) return;
    // Before dlclose: the pointer leads into the library's code, which may be unmapped afterwards.
    mDeregister();
    dlclose(mLibrary);
}

float HB_MTSClient::getRetuning(int note) const noexcept
{
    if (mLibrary == nullptr || note < 0 || note > 127) return 0.f;
    const double* frequencies = mGetTuningTable();
    if (frequencies == nullptr) return 0.f;
    const double frequency = frequencies[note];
    if (!std::isfinite(frequency) || frequency <= 0.0) return 0.f;
    // Note 57 has the reference 440 * 2^(-12/12) = 220 Hz; a table entry of 233.08 Hz then gives
    // 12 * log2(1.0595), about 1 semitone up.
    const double equalTempered = 440.0 * std::exp2((note - 69) / 12.0);
    return static_cast<float>(12.0 * std::log2(frequency / equalTempered));
}
