#pragma once
// HB_Parser: what a preset text says about itself. parseMetaHeader walks the meta header at the
// start of a preset ("/*@Meta" ... "*/", behind the engine's "#Check=" line where the file has one)
// in one pass and reports every key, category, value and favourite mark to a delegate; the parser
// keeps nothing, so each user decides what a header means to it (the scan, the tags-database build,
// the plug-in's preset discovery).
//
// The header: entries "Key:" followed on the next line by a value in single quotes (text values
// stay escaped as written; lists of comma-separated items, "Categories" with "Group:" openers;
// "Favourites" takes a number). A single quote delimits only at a line boundary and unescaped;
// "*/" ends the header everywhere, inside values too; "//" starts a comment outside values.
// Views handed to the delegate point into the caller's text. No allocation, no state: callable
// from any thread. Bytes of 128 and above count as letters (the pieces of UTF-8 letters).

#include "Core/Text/HB_STD_Text.h"
#include "PresetDB/Database/HB_PresetRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace HB_Parser
{

class Delegate
{
  public:
    virtual ~Delegate() = default;
    virtual void setFavourite(int32_t mark) = 0;
    virtual void beginKey(std::string_view key) = 0;
    virtual int64_t beginCategory(std::string_view key, std::string_view category,
                                  std::optional<std::string_view> subValue) = 0;
    virtual void setValue(std::string_view key, std::string_view category, std::string_view value,
                          std::optional<std::string_view> subValue, HB_TextEncoding encoding) = 0;
    virtual bool finish() = 0;
    virtual bool categoryPerValue() = 0;
    virtual bool requiresHeader() = 0;
    virtual void setShowsCategoryGroups(bool show) = 0;
    virtual std::optional<int32_t> favourites() { return std::nullopt; }
};

// Fills the four texts of a meta data record with the raw values (still escaped).
class MetaDelegate : public Delegate
{
  public:
    explicit MetaDelegate(HB_Presets::MetaData& metaData) : mMetaData(metaData) {}

    void setFavourite(int32_t) override {}
    void beginKey(std::string_view) override {}
    int64_t beginCategory(std::string_view, std::string_view, std::optional<std::string_view>) override
    {
        return 0;
    }
    void setValue(std::string_view key, std::string_view category, std::string_view value,
                  std::optional<std::string_view> subValue, HB_TextEncoding encoding) override;
    bool finish() override { return true; }
    bool categoryPerValue() override { return true; }
    bool requiresHeader() override { return true; }
    void setShowsCategoryGroups(bool) override {}

  private:
    HB_Presets::MetaData& mMetaData; // the caller's record
};

// True when the header (or, for a delegate that needs none, the whole text) was walked to its
// end; false for a text without marker when the delegate needs one (nothing is called then), or
// when a text without marker holds "*/".
bool parseMetaHeader(std::string_view text, Delegate& delegate);
HB_Presets::MetaData readMetaData(std::string_view text);

// The module ("#cm=", as its short preset type; "VAzad" is "main") and the product ("#HB=", else
// an old "\nM=" line); false when no product is named.
bool readModuleAndProductName(std::string_view text, std::string& module, std::string& product);
// Maps the file read-only; a file that cannot be mapped throws.
bool readModuleAndProductNameFromFile(const std::string& path, std::string& module, std::string& product);
// The rest of the line after the first occurrence of key; false when the key is missing or no
// line break ends its line.
bool findLineValue(std::string_view text, std::string_view key, std::string& value);

} // namespace HB_Parser
