#pragma once
// Shared by the preference, program and bank-cache tests: an engine of a named product with an
// instance record, engaged inside temporary XDG folders, whose state exchange understands only
// the texts "Cut=<value>" (so that presets can be written by hand and the reader is not needed).

#include "Engine/Preferences/Engine_PreferencesFake.h"
#include "Engine/Instances/HB_InstanceRecs.h"
#include "EngineManTestSupport.h"
#include "Files/HB_SpecialFolders.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace programtest
{

namespace fs = std::filesystem;

inline constexpr int32_t kPluginID = 0x4D32546E; // "M2Tn": one row for all these tests
inline constexpr const char* kMaker = "M2Maker";
inline constexpr const char* kComponent = "M2Comp";
inline constexpr const char* kProduct = "M2Synth";

class ProductEngine : public enginetest::TestAudioMan
{
  public:
    explicit ProductEngine(bool product = true, bool record = true)
    {
        if (product)
        {
            std::strcpy(mProcessDescription.manufacturer, kMaker);
            std::strcpy(mProcessDescription.main, kComponent);
            std::strcpy(mProcessDescription.sub, kProduct);
        }
        build = [this](enginetest::TestAudioMan& e)
        {
            module = new enginetest::ParamModule(&e, "Osc1: Oscillator 1", 0, 0);
            e.addModule(module);
        };
        if (record) setPluginDefinition(kPluginID);
    }

    const char* getStateInfo(int32_t* length, int32_t, const char*) override
    {
        char text[64];
        std::snprintf(text, sizeof(text), "Cut=%g", cut());
        mState = text;
        *length = static_cast<int32_t>(mState.size());
        return mState.c_str();
    }
    bool setStateInfo(const void* data, int32_t length, int32_t) override
    {
        loads.emplace_back(static_cast<const char*>(data), static_cast<size_t>(length));
        if (onLoad) onLoad(loads.back());
        float value = 0.f;
        if (std::sscanf(loads.back().c_str(), "Cut=%f", &value) == 1 && module)
            setParameterValue(cutIndex(), false, value);
        return true;
    }

    // the product's preferences: a fake of the interface, kept by the record as the real ones are
    HB_RowOwned<HB_IAudioPreferences> obtainPreferences() override
    {
        return HB_RowOwned<HB_IAudioPreferences>(new enginetest::FakeAudioPreferences(),
                                                 {enginetest::FakeAudioPreferences::release});
    }

    int32_t cutIndex() { return findParameterIndex(module->getModuleID(), enginetest::ParamModule::kCut); }
    float cut() { return module && getGlobalData() ? getParameterValue(cutIndex(), false) : 0.f; }

    enginetest::ParamModule* module = nullptr;
    std::vector<std::string> loads; // every state handed to setStateInfo, in order
    std::function<void(const std::string&)> onLoad; // runs inside each setStateInfo

  private:
    std::string mState;
};

// Temporary home and XDG folders; engines made by engage() live inside them.
class ProductFixture : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        // the preferences live for the process: later tests start from the defaults again
        if (HB_InstanceRec* row = HB_InstanceRecs::find(kPluginID))
            if (auto* p = static_cast<enginetest::FakeAudioPreferences*>(row->preferences.get()))
                p->restoreDefaults();
        engines.clear();
    }

    static enginetest::FakeAudioPreferences* preferencesOf(const HB_InstanceRec& row)
    {
        return static_cast<enginetest::FakeAudioPreferences*>(row.preferences.get());
    }

    ProductEngine& engage(bool product = true, bool record = true)
    {
        engines.push_back(std::make_unique<ProductEngine>(product, record));
        engines.back()->engage();
        return *engines.back();
    }

    fs::path folder(HB_FolderKind kind) const
    {
        return *SFindDirectory(kind, kDomainUser, kMaker, kComponent, kProduct, kCreateMissing);
    }
    fs::path programsFolder() const { return folder(kFolderMidiPrograms); }

    static void write(const fs::path& path, const std::string& bytes)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A VST program file: a 60-byte header, then the state.
    static std::string fxp(const std::string& state) { return std::string(60, 'H') + state; }

    HB_InstanceRec& record() { return *HB_InstanceRecs::find(kPluginID); }

    TempFolder temp;
    ScopedXdgFolders xdg{temp.path()};
    std::vector<std::unique_ptr<ProductEngine>> engines;
};

} // namespace programtest
