#pragma once
/* HB_AudioObjectTmpl: the operations every module with a static parameter table shares.

   Base is the module layer (HB_SimpleAudioObject for the effects), Impl the concrete module,
   Parameter its index list (an enum ending in kNumParams) and Data its parameter-value record.
   Impl supplies, as static members:
     kClassName                       the name its destructor logs;
     parameterTable()                 kNumParams records in index order, never written;
     storageOffset(i)                 byte offset of parameter i in Data, or -1 when it lives
                                      elsewhere (Impl then overrides getParameterPointer);
     optionNames(i, names)            the value list of parameter i (count, names written);
   and a voice class VoiceType constructible from Impl*.

   create never throws: a failed allocation or a throwing constructor gives null and a log line,
   so the product engine skips the module instead of ending the host. */

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Model/HB_AudioObject.h"
#include "Model/HB_PageMapping.h"

#include <exception>
#include <new>
#include <utility>

class HB_AudioMan;

template <class Base, class Impl, class Parameter, class Data> class HB_AudioObjectTmpl : public Base
{
  public:
    static constexpr int32_t kNumParams = Parameter::kNumParams;

    HB_AudioObjectTmpl(HB_AudioMan* owner, const char* name) : Base(owner, name) {}
    ~HB_AudioObjectTmpl() override { HB_STD::debugPrint("%s destructor called.", Impl::kClassName); }

    template <class... Args>
    static Impl* create(HB_AudioMan* parent, const char* name, Args&&... args) noexcept
    {
        try
        {
            return new (std::nothrow) Impl(parent, name, std::forward<Args>(args)...);
        }
        catch (const std::exception& e)
        {
            HB_STD::debugPrint("%s: could not create %s (%s)", Impl::kClassName, name ? name : "", e.what());
        }
        catch (...)
        {
            HB_STD::debugPrint("%s: could not create %s", Impl::kClassName, name ? name : "");
        }
        return nullptr;
    }

    int32_t getDataSize() override { return static_cast<int32_t>(sizeof(Data)); }
    const HB_parameter* getParamInfo(int32_t index) override
    {
        return index >= 0 && index < kNumParams ? &Impl::parameterTable()[index] : nullptr;
    }
    int32_t getOptionNames(int32_t index, const HB_Name32** names) override
    {
        const HB_Name32* list = nullptr;
        const int32_t count = index >= 0 && index < kNumParams ? Impl::optionNames(index, &list) : 0;
        if (names) *names = list;
        return count;
    }
    void* getParameterPointer(int32_t index) override
    {
        if (index < 0 || index >= kNumParams) return nullptr;
        const int32_t offset = Impl::storageOffset(index);
        auto* block = static_cast<uint8_t*>(this->getDataBlock());
        return offset >= 0 && block ? block + offset : nullptr;
    }
    // The slot lies in the engine's fresh block: its pages are mapped in one call before the
    // constructor writes them, not faulted in one by one.
    typename Base::Voice* constructVoice(void* place) override
    {
        HB_PageMapping::mapNow(place, sizeof(typename Impl::VoiceType));
        return new (place) typename Impl::VoiceType(static_cast<Impl*>(this));
    }
    int32_t getVoiceSize() override { return static_cast<int32_t>(sizeof(typename Impl::VoiceType)); }
};
