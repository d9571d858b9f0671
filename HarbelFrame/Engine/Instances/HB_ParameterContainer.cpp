/*
 * Presents a run of another module's parameter records as a module of its own. Record pointers and
 * option names are kept here, while storage lookups and change notices are forwarded to the owner
 * with this container as the first argument. The owner, records and name arrays are borrowed, so
 * they must outlive their use here.
 */
#include "Engine/Instances/HB_ParameterContainer.h"

ParameterContainerModule::ParameterContainerModule(HB_AudioMan* engine, const char* name,
                                                   ParameterContainerOwner* owner, HB_parameter* first,
                                                   int32_t count)
    : HB_AudioObject(engine, name), mContainerOwner(owner)
{
    // A null first record or a negative count gives an empty container, for which isListed rejects
    // every index.
    if (!first || count < 0) count = 0;
    setModuleProperties(kAOFlagPartOfParent, count, 0, 0, 0);
    setAlwaysEnabled(true);
    mParameters.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        mParameters.push_back(first + i);
}

ParameterContainerModule::~ParameterContainerModule() = default;

const HB_parameter* ParameterContainerModule::getParamInfo(int32_t index)
{
    return isListed(index) ? mParameters[static_cast<size_t>(index)] : nullptr;
}

int32_t ParameterContainerModule::getOptionNames(int32_t index, const HB_Name32** names)
{
    const auto entry = mOptionNames.find(index);
    if (entry == mOptionNames.end())
    {
        // Cleared so that the caller isn't left with a stale pointer beside a count of 0.
        if (names) *names = nullptr;
        return 0;
    }
    if (names) *names = entry->second.first;
    return entry->second.second;
}

void* ParameterContainerModule::getParameterPointer(int32_t index)
{
    // index is passed on without a range check, so the owner has to handle values outside the
    // list.
    return mContainerOwner ? mContainerOwner->getParameterPointer(this, index) : nullptr;
}

void* ParameterContainerModule::getParameterData(int32_t index)
{
    return mContainerOwner ? mContainerOwner->getParameterData(this, index) : nullptr;
}

void ParameterContainerModule::parameterChanged(int32_t* index, float* value, float* secondValue)
{
    // The pointers go through unchanged, so the owner can rewrite the caller's index and values.
    if (mContainerOwner) mContainerOwner->lockParameter(this, index, value, secondValue);
}

void ParameterContainerModule::setOptionNames(const HB_Name32* names, int32_t count,
                                              const std::vector<int32_t>& indexes)
{
    for (int32_t index : indexes)
        if (isListed(index)) mOptionNames[index] = {names, count};
}

void ParameterContainerModule::setMenuName(const char* text, const std::vector<int32_t>& indexes)
{
    for (int32_t index : indexes)
        if (isListed(index)) mParameters[static_cast<size_t>(index)]->setMenuName(text);
}
