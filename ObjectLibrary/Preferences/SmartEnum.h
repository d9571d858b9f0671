#pragma once
/* SmartEnum: a closed enumeration whose values are objects. Every object is one value of its
   enumeration, made once and compared by address; it carries its text, and its values list
   names every value of the enumeration in a fixed order so that any value can find another by
   text.

   The list is filled on the first look-up (registerValues, under a process-wide lock taken only
   then); afterwards look-ups read it without waiting or allocating, from any thread. */

#include <atomic>
#include <string>
#include <vector>

class SmartEnum
{
  public:
    explicit SmartEnum(std::string text) : mText(std::move(text)) {}
    SmartEnum(const SmartEnum&) = delete;
    SmartEnum& operator=(const SmartEnum&) = delete;
    virtual ~SmartEnum() = default;

    const std::string& getText() const { return mText; }
    // The value of this enumeration whose text equals text exactly (case and blanks count), or
    // null; never null text.
    const SmartEnum* fromString(const char* text) const;
    // Fills the values list now, so that later look-ups never take the lock.
    void prepareValues() const;

  protected:
    // Each enumeration adds its values, in their fixed order.
    virtual void registerValues() const = 0;
    void addValue(const SmartEnum* value) const { mValues.push_back(value); }

  private:
    std::string mText;
    mutable std::vector<const SmartEnum*> mValues; // written once, under the fill lock
    mutable std::atomic<bool> mFilled{false};
};
