#include "Exchange/HB_CopyPasteSession.h"

#include "ViewMan/Core/HB_ViewMan.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{

// A platform session whose system write fails, as a full X server or a lost connection can.
class FailingSystemCopySession : public HB::Copy::Session
{
  public:
    using HB::Copy::Session::Session;
    ~FailingSystemCopySession() override { commitLogged(); }

  protected:
    void writeToSystemClipboard() override { throw std::runtime_error("the system clipboard refused"); }
};

void stageText(HB::Copy::Session& session, const char* text)
{
    HB_Clipboard::Item item;
    item.addValue(text, HB_Clipboard::kText);
    session.staging().addItem(std::move(item));
}

std::string textOf(HB_Clipboard::Clipboard& clipboard)
{
    return clipboard.getText(HB_Clipboard::kText).value_or("<none>");
}

TEST(HB_CopyPasteSession, OnlyAChangedStagingReachesTheTarget)
{
    HB_Clipboard::Clipboard target;
    {
        HB::Copy::Session first(&target);
        stageText(first, "kept");
    }
    ASSERT_EQ(textOf(target), "kept");
    const uint64_t count = target.getChangeCount();
    {
        HB::Copy::Session untouched(&target); // neither add nor clear: nothing committed
    }
    EXPECT_EQ(textOf(target), "kept");
    EXPECT_EQ(target.getChangeCount(), count);
    {
        HB::Copy::Session cleared(&target);
        cleared.staging().clear();
    }
    EXPECT_EQ(target.getNumItems(), 0u);
}

TEST(HB_CopyPasteSession, AFailedCommitAtTheEndIsLoggedAndTheProgramGoesOn)
{
    LogCapture log;
    HB_Clipboard::Clipboard target;
    {
        auto session = std::make_shared<FailingSystemCopySession>(&target);
        stageText(*session, "staged");
    } // ends the program if the destructor lets the failure out
    EXPECT_EQ(textOf(target), "staged"); // the editor's clipboard took it before the system write
    EXPECT_TRUE(log.contains("the system clipboard refused")) << log.text();
}

TEST(HB_CopyPasteSession, TheLastSessionReleasedDecides)
{
    HB_Clipboard::Clipboard target;
    auto a = HB::Copy::makeSession(&target);
    auto b = HB::Copy::makeSession(&target);
    stageText(*a, "a");
    stageText(*b, "b");
    b.reset();
    EXPECT_EQ(textOf(target), "b");
    const uint64_t count = target.getChangeCount();
    a.reset(); // the same staged count: items replaced, count kept
    EXPECT_EQ(textOf(target), "a");
    EXPECT_EQ(target.getChangeCount(), count);
}

TEST(HB_CopyPasteSession, TheViewManagerHandsOutItsLiveSessions)
{
    HB_ViewMan viewMan;
    auto copy = viewMan.createCopySession();
    EXPECT_EQ(viewMan.createCopySession(), copy);
    stageText(*copy, "from a control");
    EXPECT_EQ(textOf(viewMan.getClipboard()), "<none>"); // staged, not yet committed
    copy.reset();
    auto paste = viewMan.createPasteSession();
    EXPECT_EQ(&HB::Paste::getClipboard(paste), &viewMan.getClipboard());
    EXPECT_EQ(textOf(HB::Paste::getClipboard(paste)), "from a control");
    EXPECT_EQ(viewMan.createPasteSession(), paste);
    auto next = viewMan.createCopySession();
    EXPECT_EQ(HB::Copy::getClipboard(next).getNumItems(), 0u); // a fresh staging clipboard
}

} // namespace
