// The progress reporter shared by a worker and the editor.

#include "Archives/HB_DisplayInfo.h"

#include <gtest/gtest.h>

#include <thread>

TEST(ArchiveProgress, TextHistoryKeepsDistinctNeighbours)
{
    // A fresh reporter already holds one empty text in its history. setText adds an entry only
    // when the text differs from the last one, so a, a, b, a leaves "", a, b, a: the second a is
    // dropped, the last is kept because b stands between.
    HB_DisplayInfo::SingleReporterProgress progress;
    EXPECT_EQ(progress.getText(), "");
    for (const char* text : {"a", "a", "b", "a"})
        progress.setText(text);
    EXPECT_EQ(progress.getHistory(), (std::vector<std::string>{"", "a", "b", "a"}));
    EXPECT_EQ(progress.getText(), "a");
    progress.setFinished();
    // A percentage set after finishing is still stored and does not take the finished state back.
    progress.setPercent(40.f);
    EXPECT_TRUE(progress.isFinished());
    EXPECT_EQ(progress.getPercent(), 40.f);
}

TEST(ArchiveProgress, ReadingWhileTheWorkerWritesGivesWholeTexts)
{
    HB_DisplayInfo::SingleReporterProgress progress;
    std::thread worker(
        [&]
        {
            for (int i = 0; i < 20000; ++i)
                progress.setText("step " + std::to_string(i));
        });
    for (int i = 0; i < 20000; ++i)
    {
        // An empty text is valid here because this loop may run before the worker's first setText.
        const std::string text = progress.getText();
        ASSERT_TRUE(text.empty() || text.rfind("step ", 0) == 0) << text;
    }
    worker.join();
    EXPECT_EQ(progress.getText(), "step 19999");
}
