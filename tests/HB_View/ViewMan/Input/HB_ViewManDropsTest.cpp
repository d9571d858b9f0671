/*
 * Drives drag and drop through the view manager with a simulated drag session. beginDropSession
 * looks at the clipboard first: sound archives get a receiver made by createArchiveReceiver that
 * covers the whole editor, while for other content dragUpdated looks for a receiver under the
 * pointer. performDrop then hands the drop to the receiver chosen by the last update. The
 * receivers here write each call into one shared list, heard, so that a test can check both which
 * calls came and in what order. Tests clear the list before each stretch they want to judge.
 */
#include "ViewMan/Core/HB_ViewMan.h"

#include "Exchange/HB_ArchiveReceiver.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Input/HB_ViewManDrops.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{

namespace fs = std::filesystem;
using viewcoretest::TestControl;

// A receiver control that writes what it hears into a shared log under its name.
class DropsReceiverControl : public TestControl, public HB_DragDrop::Receiver
{
  public:
    DropsReceiverControl(HB_ViewMan* viewMan, HB_Rect bounds, std::string tag,
                         std::vector<std::string>& heard)
        : TestControl(viewMan, bounds), mTag(std::move(tag)), mHeard(heard)
    {
    }
    void dragEntered(HB_DragDrop::Session&) override { mHeard.push_back(mTag + " entered"); }
    void dragExited(HB_DragDrop::Session&) override { mHeard.push_back(mTag + " exited"); }
    // Offers one item as a copy. The placeholder in the label is named by name and filled from
    // value, so the receiver tagged left shows "Copy To left".
    HB_DragDrop::DropEvaluation evaluateDrop(HB_DragDrop::Session& session) override
    {
        HB_DragDrop::DropEvaluation evaluation;
        evaluation.count = 1;
        evaluation.label = "Copy To {folder}";
        evaluation.name = "folder";
        evaluation.value = mTag;
        evaluation.chooseOperation(session, HB_DragDrop::kOperationCopy, false);
        return evaluation;
    }
    bool handleDrop(HB_DragDrop::Session&) override
    {
        mHeard.push_back(mTag + " dropped");
        return true;
    }

  private:
    std::string mTag;
    std::vector<std::string>& mHeard;
};

// Stands in for the receiver of sound archives. Its destructor writes to the list too, which is
// how the tests see when the view manager lets go of it.
class DropsArchiveReceiver : public HB_ArchiveReceiver
{
  public:
    DropsArchiveReceiver(HB_ViewMan* viewMan, std::vector<std::string>& heard)
        : HB_ArchiveReceiver(viewMan), mHeard(heard)
    {
    }
    ~DropsArchiveReceiver() override { mHeard.push_back("archive gone"); }
    void dragEntered(HB_DragDrop::Session&) override { mHeard.push_back("archive entered"); }
    HB_DragDrop::DropEvaluation evaluateDrop(HB_DragDrop::Session& session) override
    {
        HB_DragDrop::DropEvaluation evaluation;
        evaluation.count = 1;
        evaluation.label = "Install";
        evaluation.chooseOperation(session, HB_DragDrop::kOperationCopy, false);
        return evaluation;
    }
    bool handleDrop(HB_DragDrop::Session&) override
    {
        mHeard.push_back("archive dropped");
        // The operation never ends by itself: running stays true after the drop, so the test
        // decides how long the receiver counts as busy.
        running = true;
        return true;
    }
    bool isOperationRunning() const override { return running; }
    bool running = false;

  private:
    std::vector<std::string>& mHeard;
};

// Replaces the factory method, so that drops of sound archives reach the recording receiver
// instead of the real one.
class DropsViewMan : public HB_ViewMan
{
  public:
    explicit DropsViewMan(HB_View_Interface* bridge, std::vector<std::string>& heard)
        : HB_ViewMan(bridge, 0, nullptr), mHeard(heard)
    {
    }
    std::unique_ptr<HB_ArchiveReceiver> createArchiveReceiver() override
    {
        return std::make_unique<DropsArchiveReceiver>(this, mHeard);
    }

  private:
    std::vector<std::string>& mHeard;
};

// Two receivers side by side on a plain top control; "inner" is a plain child of "right".
class ViewManDrops : public testing::Test
{
  protected:
    ViewManDrops()
    {
        // The top control is no receiver itself. A point such as 150, 50, between the two
        // receivers, therefore finds nobody to take the drop.
        auto* top = new TestControl(&viewMan, {0.f, 0.f, 400.f, 300.f});
        viewMan.addTopControl(top, false);
        left = new DropsReceiverControl(&viewMan, {0.f, 0.f, 100.f, 100.f}, "left", heard);
        right = new DropsReceiverControl(&viewMan, {200.f, 0.f, 100.f, 100.f}, "right", heard);
        top->addChildControl(left);
        top->addChildControl(right);
        // Bounds are in the same coordinates for parent and child: this one lies at 210, 10 inside
        // right, which starts at 200, 0.
        right->addChildControl(new TestControl(&viewMan, {210.f, 10.f, 20.f, 20.f}));
        core.clipboard().setAllowedOperations(HB_DragDrop::kOperationCopy);
    }
    // Places the pointer and runs one drag update; returns the operation that the receiver under
    // it chose, or none.
    int32_t moveTo(vecT<float> point)
    {
        core.setPosition(point);
        return viewMan.getDrops().dragUpdated();
    }
    void clearClipboard()
    {
        core.clipboard().clear();
        // The allowed operations are set again after each clear, so that a copy can still be
        // chosen in the next case.
        core.clipboard().setAllowedOperations(HB_DragDrop::kOperationCopy);
    }
    void addFile(const std::string& path, HB_Clipboard::Type type)
    {
        HB_Clipboard::Item item;
        item.addFile(path, type);
        core.clipboard().addItem(std::move(item));
    }

    viewcoretest::TableBridge bridge;
    // heard has to stand above viewMan: the view manager and its receivers keep a reference to it,
    // and an archive receiver still writes to it while being destroyed.
    std::vector<std::string> heard;
    DropsViewMan viewMan{&bridge, heard};
    HB_DragDrop::SessionCore core;
    DropsReceiverControl* left = nullptr;
    DropsReceiverControl* right = nullptr;
};

} // namespace

TEST_F(ViewManDrops, TheReceiverUnderThePointerJudgesEntersLeavesAndTakesTheDrop)
{
    addFile("/tmp/a.vqp", HB_Clipboard::kVQPPreset);
    viewMan.getDrops().beginDropSession(core);
    // A preset is no sound archive, so no receiver exists until the first move.
    EXPECT_EQ(viewMan.getDrops().getDropReceiver(), nullptr);
    struct Step
    {
        vecT<float> point;
        int32_t operation;
        const char* feedback;
        // Each row lists the calls that its move causes. Moving within left, from 50 to 60, causes
        // none. Moving from left to right exits the old receiver before it enters the new one. The
        // plain child at 215, 15 passes the drag on to its parent, and the gap at 150 only exits.
        std::vector<std::string> heard;
    } steps[] = {
        {{50.f, 50.f}, HB_DragDrop::kOperationCopy, "Copy To left", {"left entered"}},
        {{60.f, 50.f}, HB_DragDrop::kOperationCopy, "Copy To left", {}},
        {{215.f, 15.f},
         HB_DragDrop::kOperationCopy,
         "Copy To right",
         {"left exited", "right entered"}}, // a child
        {{150.f, 50.f}, HB_DragDrop::kOperationNone, "", {"right exited"}},
        {{250.f, 50.f}, HB_DragDrop::kOperationCopy, "Copy To right", {"right entered"}},
    };
    for (const Step& step : steps)
    {
        heard.clear();
        EXPECT_EQ(moveTo(step.point), step.operation) << step.point.x;
        EXPECT_EQ(viewMan.getDrops().getDragSession()->getString(), step.feedback) << step.point.x;
        EXPECT_EQ(heard, step.heard) << step.point.x;
    }
    heard.clear();
    EXPECT_TRUE(viewMan.getDrops().performDrop());
    // The drop alone does not end the visit: the receiver hears its exit only from this call,
    // which also resets the session's operation to none.
    viewMan.getDrops().dragExited();
    EXPECT_EQ(heard, (std::vector<std::string>{"right dropped", "right exited"}));
    EXPECT_EQ(viewMan.getDrops().getDragSession()->getOperation(), HB_DragDrop::kOperationNone);
    EXPECT_FALSE(viewMan.getDrops().performDrop()); // nothing chosen any more
}

TEST_F(ViewManDrops, AReceiverDeletedMidDragIsForgotten)
{
    addFile("/tmp/a.vqp", HB_Clipboard::kVQPPreset);
    viewMan.getDrops().beginDropSession(core);
    moveTo({50.f, 50.f});
    // Unlinking takes the control out of its parent before it is deleted, as the tree would
    // otherwise keep a pointer to it.
    left->unlink();
    delete left;
    heard.clear();
    // left was the chosen receiver when it was deleted. The drop has to be refused rather than
    // sent to the old pointer, and a further move over the same spot finds only the top control.
    EXPECT_FALSE(viewMan.getDrops().performDrop());
    EXPECT_EQ(moveTo({50.f, 50.f}), HB_DragDrop::kOperationNone);
    viewMan.getDrops().dragExited();
    EXPECT_TRUE(heard.empty());
}

TEST_F(ViewManDrops, SoundArchivesGetAReceiverThatCoversTheEditor)
{
    TempFolder folder;
    const fs::path archive = fs::path(folder.path()) / "Set", plain = fs::path(folder.path()) / "Plain";
    fs::create_directories(archive);
    fs::create_directories(plain);
    // This file is what makes the folder count as an archive; Plain stays without one.
    std::ofstream(archive / "config.json") << "{}";
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::string, HB_Clipboard::Type>> files;
        // A sound set is enough even with a preset beside it, but a plain folder next to an
        // archive folder spoils the match. An empty clipboard gets no receiver either.
        bool covered;
    } cases[] = {
        {"a sound set",
         {{"/tmp/x.vqp", HB_Clipboard::kVQPPreset}, {"/tmp/s.ostrel-soundset", HB_Clipboard::kSoundset}},
         true},
        {"an archive folder", {{archive.string(), HB_Clipboard::kFolder}}, true},
        {"a plain folder beside it",
         {{archive.string(), HB_Clipboard::kFolder}, {plain.string(), HB_Clipboard::kFolder}},
         false},
        {"a preset", {{"/tmp/x.vqp", HB_Clipboard::kVQPPreset}}, false},
        {"nothing", {}, false},
    };
    for (const Case& test : cases)
    {
        clearClipboard();
        for (const auto& [path, type] : test.files)
            addFile(path, type);
        // Releasing the receiver of the previous case comes before the list is cleared; otherwise
        // its "archive gone" would appear among the calls of this case.
        viewMan.getDrops().releaseDropReceiver();
        heard.clear();
        viewMan.getDrops().beginDropSession(core);
        EXPECT_EQ(viewMan.getDrops().getDropReceiver() != nullptr, test.covered) << test.name;
        if (!test.covered) continue;
        EXPECT_EQ(heard, std::vector<std::string>{"archive entered"}) << test.name;
        heard.clear();
        // The point lies over left, yet left hears nothing: the archive receiver was entered when
        // the session began and takes the whole editor.
        EXPECT_EQ(moveTo({50.f, 50.f}), HB_DragDrop::kOperationCopy) << test.name; // over "left"
        EXPECT_EQ(viewMan.getDrops().getDragSession()->getString(), "Install") << test.name;
        EXPECT_TRUE(heard.empty()) << test.name;
    }

    // the next drag replaces the receiver; its running operation keeps the preset system busy
    clearClipboard();
    addFile("/tmp/s.ostrel-soundset", HB_Clipboard::kSoundset);
    viewMan.getDrops().beginDropSession(core);
    heard.clear();
    viewMan.getDrops().beginDropSession(core);
    // The idle receiver of the previous drag is destroyed before the new one is entered.
    EXPECT_EQ(heard, (std::vector<std::string>{"archive gone", "archive entered"}));
    // The drop needs an operation chosen by an update, so the pointer has to move once before
    // performDrop.
    moveTo({50.f, 50.f});
    EXPECT_TRUE(viewMan.getDrops().performDrop());
    auto* running = static_cast<DropsArchiveReceiver*>(viewMan.getDrops().getDropReceiver());
    EXPECT_TRUE(running->isOperationRunning());
    EXPECT_TRUE(viewMan.isPresetSystemBusy());

    // a drag during the operation gets a receiver of its own; the working one stays until it ends
    heard.clear();
    viewMan.getDrops().beginDropSession(core);
    EXPECT_EQ(heard, std::vector<std::string>{"archive entered"});
    // The busy receiver was neither destroyed nor reused, since only "archive entered" was heard,
    // and it still keeps the preset system busy although it is no longer the drop receiver.
    EXPECT_NE(viewMan.getDrops().getDropReceiver(), running);
    EXPECT_TRUE(viewMan.isPresetSystemBusy());
    heard.clear();
    // Ends the working receiver alone; the one belonging to the current drag lives on until
    // releaseDropReceiver below. The pointer running is dead from here.
    viewMan.getDrops().releaseArchiveReceiver(running);
    EXPECT_EQ(heard, std::vector<std::string>{"archive gone"});
    heard.clear();
    viewMan.getDrops().releaseDropReceiver();
    EXPECT_EQ(heard, std::vector<std::string>{"archive gone"});
    EXPECT_EQ(viewMan.getDrops().getDropReceiver(), nullptr);
}
