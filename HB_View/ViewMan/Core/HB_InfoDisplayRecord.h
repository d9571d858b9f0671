#pragma once
// What the info display shows: the owner module, a title and one or two value texts, each cut to
// 31 characters. The view manager keeps two; controls fill record 0 while they are edited.

#include <cstdint>
#include <optional>
#include <string>

class HB_ViewControl;

class HB_InfoDisplayRecord
{
  public:
    void setOwner(const char* text) { copy(mOwner, text); }
    void setTitle(const char* text) { copy(mTitle, text); }
    // Also clears the second text.
    void setValueText(const char* text)
    {
        copy(mValue, text);
        mSecond[0] = 0;
    }
    void setSecondText(const char* text) { copy(mSecond, text); }
    // Without a second text an earlier one is removed.
    void setValueTexts(const std::string& text, const std::optional<std::string>& second)
    {
        setValueText(text.c_str());
        if (second) setSecondText(second->c_str());
    }
    bool hasSecondText() const { return mSecond[0] != 0; }
    bool hasContent() const { return mValue[0] != 0 || hasSecondText(); }
    void setState(int32_t state) { mState = state; }

    const char* getOwner() const { return mOwner; }
    const char* getTitle() const { return mTitle; }
    const char* getValueText() const { return mValue; }
    const char* getSecondText() const { return mSecond; }
    int32_t getState() const { return mState; }

  private:
    static void copy(char (&field)[32], const char* text)
    {
        int n = 0;
        for (; text && text[n] && n < 31; ++n) field[n] = text[n];
        field[n] = 0;
    }

    char mOwner[32] = {};
    char mTitle[32] = {};
    char mValue[32] = {};
    char mSecond[32] = {};
    int32_t mState = 0;
};
