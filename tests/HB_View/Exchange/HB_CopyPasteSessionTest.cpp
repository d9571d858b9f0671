#include "Exchange/HB_CopyPasteSession.h"

#include "ViewMan/HB_ViewMan.h"

#include <gtest/gtest.h>

namespace
{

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
