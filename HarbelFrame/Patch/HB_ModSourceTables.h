#pragma once
/* Translation of source selector values read from a patch text. A text lists the modulation
   and VCA source names it was written with; while it is read, each listed name is matched to the
   engine's own list (renaming legacy names on the way) and every selector value is translated
   from the text's numbering to the engine's. Lives for one read. */

#include <cstdint>
#include <string>
#include <vector>

class HB_ModSourceTables
{
  public:
    static constexpr uint32_t kModSourceSelector = 0x10;
    static constexpr uint32_t kVcaSourceSelector = 0x400000;

    HB_ModSourceTables(std::vector<std::string> engineSources, std::vector<std::string> engineVcaSources);

    // "#nm" / "#nv": a new table of count entries (none for 0); the fill position stays.
    void setModSourceCount(int32_t count);
    void setVcaSourceCount(int32_t count);
    // "#ms" / "#mv": the name for the next position; names beyond the count are ignored.
    void addModSource(const std::string& name);
    void addVcaSource(const std::string& name);

    // The engine's value for a selector value read as a number.
    int32_t translate(int32_t value, uint32_t flags, float maximum, const char* longName) const;

    int32_t modSourceCount() const { return mModCount; }
    int32_t modSourceEntry(int32_t position) const; // -1 outside the table
    int32_t vcaSourceEntry(int32_t position) const;

  private:
    int32_t findModSource(const std::string& name) const;
    int32_t findVcaSource(const std::string& name) const;

    std::vector<std::string> mEngineSources;
    std::vector<std::string> mEngineVcaSources;
    int32_t mModCount = 0;
    int32_t mModFill = 0;
    std::vector<int32_t> mModTable; // unfilled entries stay 0 ("none")
    int32_t mVcaCount = 0;
    int32_t mVcaFill = 0;
    std::vector<int32_t> mVcaTable;
};
