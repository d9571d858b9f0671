#pragma once
/* ParameterContainerModule: a module that holds parameters and nothing else. It has no data block,
   no voice data and no processing; every question about its parameters' storage goes to the module
   that owns it, through that module's ParameterContainerOwner interface. It lets one module show
   groups of its parameters under module names of their own (the oscillator shows each effect slot
   this way).

   The parameter records are not owned: they belong to the owner's static parameter table, and
   setMenuName changes them in place, so every user of that table sees the change.

   Threads: built and given its option and menu names on the thread that builds the engine; the
   storage questions come from the engine's parameter interface and are answered by the owner. */

#include "Core/Params/HB_ConstantTables.h"
#include "Core/Params/HB_Types.h"
#include "Model/HB_AudioObject.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class ParameterContainerModule;

// Implemented by the module that owns a container; each call names the container first.
class ParameterContainerOwner
{
  public:
    virtual ~ParameterContainerOwner() = default;
    virtual void* getParameterPointer(ParameterContainerModule* container, int32_t index) = 0;
    virtual void* getParameterData(ParameterContainerModule* container, int32_t index) = 0;
    // Called after the parameter manager set a parameter with the change-hook flag.
    virtual void lockParameter(ParameterContainerModule* container, int32_t* index, float* value,
                               float* secondValue) = 0;
};

class ParameterContainerModule : public HB_AudioObject
{
  public:
    // Declares count parameters, the consecutive records from first on; owner may be null.
    ParameterContainerModule(HB_AudioMan* engine, const char* name, ParameterContainerOwner* owner,
                             HB_parameter* first, int32_t count);
    ~ParameterContainerModule() override;

    int32_t getVoiceDataSize() override { return 0; }
    int32_t getDataSize() override { return 0; }
    // The record at index; none when index is outside the list.
    const HB_parameter* getParamInfo(int32_t index) override;
    int32_t getOptionNames(int32_t index, const HB_Name32** names) override;
    // Forwarded to the owner; none (or nothing done) without one.
    void* getParameterPointer(int32_t index) override;
    void* getParameterData(int32_t index) override;
    void parameterChanged(int32_t* index, float* value, float* secondValue) override;

    // Gives each listed parameter these count option names (not copied), replacing earlier ones.
    // Indexes outside the list are ignored.
    void setOptionNames(const HB_Name32* names, int32_t count, const std::vector<int32_t>& indexes);
    // Sets the menu name of each listed parameter's record; indexes outside the list are ignored.
    void setMenuName(const char* text, const std::vector<int32_t>& indexes);

  private:
    bool isListed(int32_t index) const
    {
        return index >= 0 && static_cast<size_t>(index) < mParameters.size();
    }

    std::vector<HB_parameter*> mParameters;                               // not owned
    std::map<int32_t, std::pair<const HB_Name32*, int32_t>> mOptionNames; // names not owned
    ParameterContainerOwner* mContainerOwner;                             // not owned; may be null
};
