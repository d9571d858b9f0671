// Reads arbitrary text as a ".qvmodal" resonator profile and writes the model's text again.
#include "Core/HB_STD_Log.h"
#include "Effects/Modal/Quenta3_ModalProfile.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{

class QuietLog : public HB_STD::LogSink
{
  public:
    void write(const char*, size_t) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) return 0;
    static QuietLog quiet;
    HB_STD::setLogSink(&quiet);
    const std::string text(reinterpret_cast<const char*>(data), size);
    Quenta3_HB_ModalResonator::ModalResonatorModel model;
    Quenta3_HB_ModalResonator::parseModalProfile(model, text.c_str());
    (void)Quenta3_HB_ModalResonator::writeModelText(model);
    return 0;
}
