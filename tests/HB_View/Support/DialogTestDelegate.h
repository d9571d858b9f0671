#pragma once
// A dialog delegate for tests that look at the layout or the dialog's life, not at a window:
// every control measures 0 x 0 and nothing opens or is added. Tests override what they look at.

#include "Exchange/HB_Dialog.h"

namespace dialogtest
{

class SilentDelegate : public HB_Dialog::Delegate
{
  public:
    using HB_Dialog::Delegate::Delegate;
    void open(const HB_Rect&, const std::string&) override {}
    HB_Rect measureLabel(const std::string&) override { return {}; }
    HB_Rect measureButton(const std::string&) override { return {}; }
    HB_Rect measureCheckBox(const std::string&) override { return {}; }
    HB_Rect measureTextInput(const std::string&) override { return {}; }
    HB_Rect measureMultilineTextInput(const std::string&) override { return {}; }
    HB_Rect measureScrollableText(const std::string&) override { return {}; }
    void addLabel(const HB_Rect&, const std::string&) override {}
    void addButton(const HB_Rect&, const std::string&, const std::string&, bool, std::optional<int32_t>) override {}
    void addCheckBox(const HB_Rect&, const std::string&, const std::string&, const std::string&,
                     std::optional<int32_t>) override
    {
    }
    void addTextInput(const HB_Rect&, const std::string&, const std::string&, int32_t, std::optional<std::string>,
                      bool, std::optional<int32_t>) override
    {
    }
    void addMultilineTextInput(const HB_Rect&, const std::string&, const std::string&, int32_t,
                               std::optional<std::string>, bool, std::optional<int32_t>) override
    {
    }
    void addScrollableText(const HB_Rect&, const std::string&) override {}
    void run() override {}
    const HB_Dialog::Metrics& getMetrics() override { return metrics; }

    HB_Dialog::Metrics metrics;
};

} // namespace dialogtest
