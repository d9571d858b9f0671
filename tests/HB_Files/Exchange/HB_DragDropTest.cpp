/*
 * Drives a drag session and checks which operation is chosen, what feedback text is shown, when
 * that text is marked as changed and what the resets leave behind. A Session is built on a
 * SessionCore, and what the tests write through the session they mostly read back from the core.
 * The changed mark stays set until clearLabelChanged, so the steps clear it before the next effect
 * is examined.
 */
#include "Exchange/HB_DragDrop.h"

#include <gtest/gtest.h>

namespace HB_DragDrop
{

namespace
{

// One row of the choice table. Receiver and source are bit masks of offered operations, while
// expected is a single bit, or 0 when nothing can be chosen.
struct OperationCase
{
    uint32_t receiver;
    uint32_t source;
    bool moveIsDefault;
    int32_t modifiers;
    int32_t expected;
};

// Puts one file item on the clipboard and allows copy and move. The item and the mask come from
// separate overrides, so the last test can see that prepareDrag asks for both.
class WritingInitiator : public HB_Clipboard::Initiator
{
  public:
    void writeItems(HB_Clipboard::Clipboard& clipboard) override
    {
        clipboard.addItem(HB_Clipboard::Item{}).addFile("/tmp/Pad.vqp", HB_Clipboard::kVQPPreset);
    }
    uint32_t getAllowedOperations() const override { return kOperationCopy | kOperationMove; }
};

} // namespace

TEST(HB_DragDrop, ChooseOperationFollowsOffersDefaultAndModifiers)
{
    // Only bits present in both masks count: receiver 4 with source 2 shares nothing and gives 0.
    // With 2 | 4 on both sides, the default decides between 2 and 4 until a modifier forces one:
    // Option gives 4 and Command gives 2. Bit 8 is not chosen even when it is the sole common
    // offer.
    const OperationCase cases[] = {
        {2 | 4, 2 | 4, true, 0, 2},
        {2 | 4, 2 | 4, true, kModifierOption, 4},
        {2 | 4, 2 | 4, true, kModifierCommand, 2},
        {2 | 4, 2 | 4, false, 0, 4},
        {2 | 4, 2 | 4, false, kModifierCommand, 2},
        {2 | 4, 2 | 4, false, kModifierOption, 4},
        {1 | 8, 1 | 8, true, 0, 1},
        {1 | 8, 1 | 8, false, kModifierOption, 1},
        {8, 8, true, 0, 0},
        {16 | 32, 16 | 32, true, 0, 32},
        {16 | 32, 16 | 32, false, 0, 16},
        {4, 2, true, 0, 0},
        {2 | 4 | 1, 1 | 4, true, 0, 4}, // move not allowed by the source: the next preference
        {2 | 4, 0, true, 0, 0},
    };
    for (const OperationCase& c : cases)
    {
        // Source mask and modifiers live in the core, so each row gets a new one and nothing
        // carries over. They must be set before chooseOperation, which takes just the receiver
        // mask and the default as arguments.
        SessionCore core;
        core.clipboard().setAllowedOperations(c.source);
        core.setModifiers(c.modifiers);
        Session session(&core);
        DropEvaluation evaluation;
        const int32_t chosen = evaluation.chooseOperation(session, c.receiver, c.moveIsDefault);
        SCOPED_TRACE(testing::Message() << "receiver " << c.receiver << " source " << c.source << " move default "
                                        << c.moveIsDefault << " modifiers " << c.modifiers);
        // The choice is returned, stored in the evaluation and passed on to the session. All three
        // must agree, also when the result is 0.
        EXPECT_EQ(chosen, c.expected);
        EXPECT_EQ(evaluation.operation, c.expected);
        EXPECT_EQ(session.getOperation(), c.expected);
    }
}

TEST(HB_DragDrop, FeedbackTextFormatsNamedAndNumberedPlaceholders)
{
    // A named placeholder is filled by its name, and an empty name selects the numbered form.
    // There one value fills one place, so "Add %1 or %1" with "Tag" keeps its second %1. Doubled
    // braces come out as single literal ones.
    struct Case
    {
        const char* label;
        const char* name;
        const char* value;
        const char* expected;
    } cases[] = {
        {"Move To {folder}", "folder", "Pads", "Move To Pads"},
        {"Copy To {folder}", "folder", "", "Copy To "},
        {"Add %1 or %1", "", "Tag", "Add Tag or %1"},
        {"Load Sample", "", "ignored", "Load Sample"},
        {"Broken {folder", "folder", "Pads", "Broken {folder"}, // an invalid template shows as it stands
        {"{{literal}} {folder}", "folder", "Pads", "{literal} Pads"},
    };
    for (const Case& c : cases)
    {
        SessionCore core;
        Session session(&core);
        DropEvaluation evaluation;
        evaluation.label = c.label;
        evaluation.name = c.name;
        evaluation.value = c.value;
        session.setEvaluation(evaluation);
        EXPECT_EQ(session.getString(), c.expected) << c.label;
        EXPECT_EQ(session.getString2(), "");
    }
}

TEST(HB_DragDrop, LabelChangeIsMarkedOnlyWhenTheShownTextChanges)
{
    SessionCore core;
    Session session(&core);
    EXPECT_FALSE(core.isLabelChanged());

    DropEvaluation move;
    move.label = "Move To {folder}";
    move.name = "folder";
    move.value = "Pads";
    move.count = 1;
    session.setEvaluation(move);
    EXPECT_TRUE(core.isLabelChanged());
    core.clearLabelChanged();

    move.count = 5; // the count is not compared
    session.setEvaluation(move);
    EXPECT_FALSE(core.isLabelChanged());
    EXPECT_EQ(core.evaluation().count, 5);

    move.value = "Leads"; // same non-empty label, another value
    session.setEvaluation(move);
    EXPECT_TRUE(core.isLabelChanged());
    core.clearLabelChanged();

    // Clearing swaps the label for kNotAllowed but does not wipe the whole evaluation, so a later
    // reader can still meet the old name.
    session.clearEvaluation();
    EXPECT_TRUE(core.isLabelChanged());
    EXPECT_EQ(core.evaluation().label, kNotAllowed);
    EXPECT_EQ(core.evaluation().name, "folder"); // the name stays
    core.clearLabelChanged();
    session.clearEvaluation(); // already "Not Allowed": marked again
    EXPECT_TRUE(core.isLabelChanged());

    // Going from kNotAllowed to an empty label comes first and its mark is cleared unchecked. Only
    // then do two empty labels meet, where a new value has no text to appear in.
    DropEvaluation empty;
    empty.label.clear();
    session.setEvaluation(empty);
    core.clearLabelChanged();
    empty.value = "other";
    session.setEvaluation(empty); // an equal empty label never marks
    EXPECT_FALSE(core.isLabelChanged());
}

TEST(HB_DragDrop, ResetsClearTheEvaluationAndTheCore)
{
    SessionCore core;
    // Three items make the count recognisable: resetEvaluation returns 3 and stores the same 3 in
    // the evaluation.
    for (int i = 0; i < 3; ++i) core.clipboard().addItem(HB_Clipboard::Item{}).addValue("x", HB_Clipboard::kText);
    core.clipboard().setAllowedOperations(kOperationCopy);
    core.setSourceState(kSourceOutside);
    Session session(&core);
    DropEvaluation copy;
    copy.label = "Copy";
    // Stores a copy operation in the evaluation, so that the reset has a non-zero operation to
    // clear.
    copy.chooseOperation(session, kOperationCopy, true);
    session.setEvaluation(copy);

    // This reset leaves an empty label, while core.reset() further down puts kNotAllowed back.
    EXPECT_EQ(session.resetEvaluation(), 3);
    EXPECT_EQ(core.evaluation().count, 3);
    EXPECT_EQ(core.evaluation().operation, 0);
    EXPECT_EQ(core.evaluation().label, "");
    EXPECT_TRUE(core.isLabelChanged());
    core.clearLabelChanged();

    // Read before the reset because the counter has to grow across it and must not start again.
    // The size of the step is left open.
    const uint64_t before = core.clipboard().getChangeCount();
    core.reset();
    EXPECT_EQ(core.clipboard().getNumItems(), 0u);
    EXPECT_EQ(core.clipboard().getAllowedOperations(), 0u);
    EXPECT_GT(core.clipboard().getChangeCount(), before);
    EXPECT_EQ(core.getSourceState(), kSourceNone);
    EXPECT_EQ(core.evaluation().label, kNotAllowed);
    EXPECT_FALSE(core.isLabelChanged()); // the label was empty before the reset
}

TEST(HB_DragDrop, PrepareDragAsksTheInitiatorAndMarkerLivesInTheCore)
{
    SessionCore core;
    core.prepareDrag(); // no initiator: nothing happens
    EXPECT_EQ(core.clipboard().getNumItems(), 0u);

    WritingInitiator initiator;
    core.clipboard().setInitiator(&initiator);
    core.prepareDrag();
    EXPECT_EQ(core.clipboard().getNumItems(), 1u);
    EXPECT_EQ(core.clipboard().getAllowedOperations(), kOperationCopy | kOperationMove);

    {
        // The inner block ends the first session before the second is made, so the marker can only
        // survive in the shared core.
        Session first(&core);
        first.setMarker(true);
    }
    Session second(&core);
    EXPECT_TRUE(second.getMarker());
}

} // namespace HB_DragDrop
