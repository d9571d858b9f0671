// Feeds arbitrary bytes to the preset header parser, with and without a required header and in
// both category modes, touching every byte of every view it hands out; and to the module and
// product reader.

#include "PresetDB/Scan/HB_Parser.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{

// Reads what the parser hands out byte by byte into a sum, so a view reaching outside the input is
// actually dereferenced here instead of passing unnoticed.
class TouchingDelegate : public HB_Parser::Delegate
{
  public:
    TouchingDelegate(bool needsHeader, bool perValue) : mNeedsHeader(needsHeader), mPerValue(perValue) {}

    // The cast keeps the sum unsigned: a negative mark wraps around, where signed overflow would
    // be undefined.
    void setFavourite(int32_t mark) override { mSum += static_cast<uint32_t>(mark); }
    void beginKey(std::string_view key) override { touch(key); }
    int64_t beginCategory(std::string_view key, std::string_view category,
                          std::optional<std::string_view> sub) override
    {
        touch(key);
        touch(category);
        if (sub) touch(*sub);
        return 0;
    }
    void setValue(std::string_view key, std::string_view category, std::string_view value,
                  std::optional<std::string_view> sub, HB_TextEncoding encoding) override
    {
        touch(key);
        touch(category);
        touch(value);
        if (sub) touch(*sub);
        // Converts with the encoding the parser reported, so the conversion meets arbitrary bytes
        // too; the result need only live until touch returns.
        touch(HB_STD::toUtf8(value.data(), value.size(), encoding));
    }
    bool finish() override { return true; }
    bool categoryPerValue() override { return mPerValue; }
    bool requiresHeader() override { return mNeedsHeader; }
    void setShowsCategoryGroups(bool) override {}

    uint32_t mSum = 0;

  private:
    void touch(std::string_view text)
    {
        for (char c : text)
            mSum += static_cast<unsigned char>(c);
    }

    bool mNeedsHeader;
    bool mPerValue;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The view borrows the input without copying it and has no terminating zero, so its length is
    // the only bound.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (int mode = 0; mode < 4; ++mode)
    {
        // Bit 0 demands a header, bit 1 selects a category per value: mode 2 gives false and true.
        // Each pass gets a fresh delegate.
        TouchingDelegate delegate(mode & 1, mode & 2);
        HB_Parser::parseMetaHeader(text, delegate);
    }
    HB_Parser::readMetaData(text);
    std::string module, product;
    HB_Parser::readModuleAndProductName(text, module, product);
    return 0;
}
