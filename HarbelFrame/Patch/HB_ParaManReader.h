#pragma once
/* HB_ParaManReader: one read of a patch text into the parameter manager (HB_ParaMan::setStateInfo).

   Stages: the meta block, the pre-scan for the product name (choosing a preset adapter), the
   binary image (the compressed "$$$$" section, or the legacy chunks after the terminator), the
   lines, and the closing steps (defaults, patch version, adapter rules). HB_ParaManReader.cpp
   holds the stages around the lines; HB_ParaManReaderLines.cpp splits and handles the lines.

   The text comes from hosts and disks: every read stays within [0, length) and stops at the
   terminator; counts, chunk numbers and sizes are checked before use. A read lives on the
   loading thread; nested reads (message 92, scripts) get their own reader object. */

#include "Patch/HB_ModSourceTables.h"

#include <cstdint>
#include <memory>
#include <vector>

class HB_ParaMan;
class HB_PresetAdapter;
class HB_ScriptMachine;
struct HB_parameter;

class HB_ParaManReader
{
  public:
    static constexpr int32_t kLineLimit = 251;          // significant characters of one line
    static constexpr int32_t kMaxImageBytes = 32000000; // announced sizes above are refused
    static constexpr int32_t kMaxSourceCount = 4096;    // "#nm" / "#nv" above are refused

    // Defaults state: what happens to parameters the text does not name.
    enum Defaults : int32_t
    {
        kUndecided = 0,
        kResetUnnamed = 1,
        kKeepUnnamed = 2
    };

    // text: zero-terminated, length >= 0 characters readable.
    HB_ParaManReader(HB_ParaMan& manager, const char* text, int32_t length, int32_t mode);
    ~HB_ParaManReader();
    HB_ParaManReader(const HB_ParaManReader&) = delete;
    HB_ParaManReader& operator=(const HB_ParaManReader&) = delete;

    bool read(); // every stage, closing steps included; false when a binary section was damaged

  private:
    // stages (HB_ParaManReader.cpp)
    const char* productName() const;
    int32_t textEnd() const; // index of the terminator, at most mLength
    int32_t readMetaBlock();
    void storeMetaField(int32_t which, const char* value, int32_t length, int32_t limit, int32_t codePage);
    void preScanProduct(int32_t start);
    void findBinaryImage(int32_t start);
    bool expandSection(int32_t from, int32_t size); // from: the first character after the size
    // the end of a read: the values first (meta texts, revision, unnamed parameters), then the rules
    void closeValues();
    void close();
    void resetUnnamedParameter(HB_parameter& p);
    void setDefaults(int32_t state);
    void chooseAdapter(const char* product, bool fromLine);
    void setValue(HB_parameter& p, float value); // when it differs; the host is told
    float heldToRange(const HB_parameter& p, float value) const;

    // lines (HB_ParaManReaderLines.cpp)
    void readLines(int32_t start);
    int32_t runScript(int32_t position, int32_t limit); // the position after the block
    bool handleLine(char* line, int32_t keyLength);     // false: stop reading lines
    bool inSection() const;                             // a module section is open
    bool handleHeader(const char* key, char* value, bool& stop);
    bool lockParameter(char* value);
    bool openSection(char* value);
    bool openSelectedSection(char* key);
    bool matchesSelectedKey(int32_t id, const char* key, bool numbered);
    HB_parameter* findInSection(const char* key);
    void readParameter(HB_parameter& p, char* value);
    void readComplex(HB_parameter& p, char* value);
    void applyDirective(const char* key, const char* value);

    HB_ParaMan& m;
    const char* mText;
    int32_t mLength;
    int32_t mMode;
    int32_t mSelected; // "SelMod" at the start of the read, 0: whole engine
    uint32_t mSkipMask;
    int32_t mDefaults = kUndecided;
    bool mMarked = false; // this read set pending marks (defaults state 1 at some point)
    HB_ModSourceTables mSources;
    HB_PresetAdapter* mAdapter = nullptr; // the engine's, not owned
    bool mSectionAliases = false;
    std::unique_ptr<HB_ScriptMachine> mScript;
    std::vector<uint8_t> mImage; // the expanded or copied binary image
    bool mHasImage = false;
    bool mDamaged = false; // a binary section failed to decode
    uint32_t mVersion = 0;
    int32_t mRevision = 0;
    int32_t mLastFound = -1;
    int32_t mLine = 1;
    bool mMetaSeen[7] = {}; // by meta text index of HB_ParaMan
    int16_t mOwnedModules[32];
    bool mHasOwnedModules = false;
};
