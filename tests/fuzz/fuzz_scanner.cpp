// Feeds arbitrary text to the scanner and the text helpers that read outside input.
#include "Core/Format/HB_STD_Format.h"
#include "Core/Text/HB_STD_Text.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Passes one input through several parsers in turn and drops their results, so only a crash, hang
// or sanitizer report marks a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The fuzzer's bytes have no closing zero; the string supplies one.
    const std::string text(reinterpret_cast<const char*>(data), size);
    int number = 0;
    unsigned hex = 0;
    float value = 0.f;
    char word[32];
    char quoted[64];
    SScanf(text.c_str(), "%d:%s\"%s\" ", &number, word, quoted);
    SScanf(text.c_str(), "%x %f %c", &hex, &value, word);
    parseFloat(text.c_str(), &value, true);

    HB_STD::LineReader reader(text.c_str(), true);
    char line[128];
    while (reader.readLine(line, sizeof line - 1) > 0)
    {
    }
    // Gets a writable copy, so text stays unchanged for the calls below.
    std::string copy = text;
    HB_STD::unescapeString(copy.data());
    // Given the length, so bytes after an embedded zero are passed too.
    HB_STD::unescapeToString(text.data(), text.size());
    HB_STD::normalizeUtf8(text.c_str());
    return 0;
}
