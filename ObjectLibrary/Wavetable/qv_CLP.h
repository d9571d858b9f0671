#pragma once
/* qv_CLP: the parser of wavetable script lines, "Command name=value name='quoted value' ...".

   A commandList holds the registered commands (argumentParser), each with typed arguments that
   write straight into the caller's variables. parseLine matches the line's start against the
   command names (case-folded, first match in registration order; the rest of the line starts
   where the name ends, so "WaveStart=0" is Wave with Start=0), splits the rest into at most 20
   name/value pairs of at most 1023 characters each and applies them. A command of exactly one
   argument takes any pair's value, whatever its name ("Seed foo=7" sets the seed).

   Result codes: 0 done, 1 unknown argument (or a one-argument command refused the value),
   2 no pair with a name, 3 a value refused, 4 unknown command, 5 a required argument missing.
   Codes 1, 3 and 4 write and log their error text. Text values point into the parser's pair
   buffers and stay valid until the next line is parsed. */

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qv_CLP
{

inline constexpr int kOK = 0;
inline constexpr int kUnidentifiedArgument = 1;
inline constexpr int kNoArguments = 2;
inline constexpr int kBadValue = 3;
inline constexpr int kUnknownCommand = 4;
inline constexpr int kMissingArgument = 5;

inline constexpr int kMaxPairs = 20;
inline constexpr int kPairTextSize = 1024;  // characters + terminator of a name or a value
inline constexpr size_t kErrorTextSize = 256; // what parseLine writes into errorText at most

struct CommandEntry
{
    const char* name;
    uint32_t code; // the interpreter's four-character code
};

struct ListEntry
{
    const char* name;
    uint32_t value;
};

struct Pair
{
    char name[kPairTextSize];
    char value[kPairTextSize];
};

class iArgument
{
  public:
    iArgument(const char* name, int32_t required) : name(name), required(required) {}
    virtual ~iArgument() = default;
    virtual void printHelp() const = 0;
    // Clears given; an optional argument takes its default.
    virtual void reset();
    // kMissingArgument for a required argument that was not given.
    virtual int checkRequired() const;
    // kOK, or kBadValue when the text is not a value of the argument.
    virtual int setFromText(const char* text) = 0;
    virtual void setDefault() = 0;

    const char* name;
    int32_t required; // 1 required, 0 optional
    bool given = false;

  protected:
    const char* requiredText() const { return required ? "required" : "optional"; }
};

class StringArgument : public iArgument
{
  public:
    StringArgument(const char* name, const char** target, int32_t required);
    void printHelp() const override;
    int setFromText(const char* text) override;
    void setDefault() override; // absent: null

  private:
    const char** mTarget; // borrowed: the caller's variable
};

class IntArgument : public iArgument
{
  public:
    IntArgument(const char* name, int32_t* target, int32_t required, const int32_t* defaultSource);
    void printHelp() const override;
    int setFromText(const char* text) override;
    void setDefault() override;

  private:
    int32_t* mTarget;              // borrowed
    int32_t mDefault;              // the target's value when the argument was added
    const int32_t* mDefaultSource; // borrowed, optional: a default read when each line starts
};

class ListArgument : public iArgument
{
  public:
    ListArgument(const char* name, const ListEntry* entries, int count, uint32_t* target, int32_t required);
    void printHelp() const override;
    int setFromText(const char* text) override;
    void setDefault() override;

  private:
    const ListEntry* mEntries; // borrowed: a static table
    int mCount;
    uint32_t* mTarget; // borrowed
    uint32_t mDefault;
};

class FloatArgument : public iArgument
{
  public:
    FloatArgument(const char* name, float* target, int32_t required);
    void printHelp() const override;
    int setFromText(const char* text) override;
    void setDefault() override;

  private:
    float* mTarget; // borrowed
    float mDefault;
};

class argumentParser
{
  public:
    argumentParser(const char* name, uint32_t code) : name(name), code(code) {}

    // Each captures the target's current value as the argument's default.
    argumentParser& addStringArgument(const char* argName, const char** target, int32_t required);
    argumentParser& addIntArgument(const char* argName, int32_t* target, int32_t required,
                                   const int32_t* defaultSource = nullptr);
    argumentParser& addListArgument(const char* argName, const ListEntry* entries, int count, uint32_t* target,
                                    int32_t required);
    argumentParser& addFloatArgument(const char* argName, float* target, int32_t required);

    // Applies count pairs; errorText (kErrorTextSize) may be null.
    int parse(const Pair* pairs, int count, char* errorText);
    void printHelp() const;

    const char* name;
    uint32_t code;
    std::vector<std::shared_ptr<iArgument>> arguments;

  private:
    iArgument* findArgument(const char* argName) const;
};

class commandList
{
  public:
    argumentParser& addCommand(const CommandEntry& entry);
    // 0 or an error code; code receives the matched command's code. errorText (kErrorTextSize)
    // may be null.
    int parseLine(const char* line, uint32_t& code, char* errorText);
    void printHelp() const;

  private:
    argumentParser* matchCommand(const char* line, const char*& rest) const;
    int splitPairs(const char* rest, bool singleArgument);

    Pair mPairs[kMaxPairs];
    std::vector<std::shared_ptr<argumentParser>> mCommands;
};

} // namespace qv_CLP
