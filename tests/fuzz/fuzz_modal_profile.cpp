// Reads arbitrary text as a ".qvmodal" resonator profile and writes the model's text again.
#include "FuzzQuietLog.h"
#include "Effects/Modal/Quenta3_ModalProfile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) return 0;
    fuzzsupport::silenceLog();
    const std::string text = fuzzsupport::inputText(data, size);
    Quenta3_HB_ModalResonator::ModalResonatorModel model;
    Quenta3_HB_ModalResonator::parseModalProfile(model, text.c_str());
    (void)Quenta3_HB_ModalResonator::writeModelText(model);
    return 0;
}
