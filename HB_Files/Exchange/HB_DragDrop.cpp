/*
 * Works out what a drop would do and the text shown for it. A receiver's operations are masked
 * with those the source allows, and the modifier keys decide the order in which the remaining ones
 * are tried. The result lives in the core's current evaluation, which Session handles write and
 * read; changes to the visible text raise a flag there.
 */
#include "Exchange/HB_DragDrop.h"

#include <fmt/args.h>
#include <fmt/format.h>

namespace HB_DragDrop
{

namespace
{

// Both lists need the same length, since the loop below picks one with a conditional expression.
constexpr uint32_t kMoveFirst[] = {kOperationMove, kOperationCopy, kOperationPrivate2, kOperationPrivate1};
constexpr uint32_t kCopyFirst[] = {kOperationCopy, kOperationMove, kOperationPrivate1, kOperationPrivate2};

// With candidates 6 (move and copy) the result is 2 when move goes first, otherwise 4. Generic is
// taken only when none of the listed operations is available, and link alone gives none.
int32_t pickOperation(uint32_t candidates, bool moveFirst)
{
    for (const uint32_t operation : moveFirst ? kMoveFirst : kCopyFirst)
        if (candidates & operation) return static_cast<int32_t>(operation);
    return (candidates & kOperationGeneric) ? kOperationGeneric : kOperationNone;
}

} // namespace

int32_t DropEvaluation::chooseOperation(Session& session, uint32_t receiverOperations, bool moveIsDefault)
{
    const uint32_t candidates = receiverOperations & session.getClipboard().getAllowedOperations();
    const int32_t modifiers = session.getModifiers();
    // Option turns a default move into a copy; Command turns a default copy into a move. This is
    // only a preference: if the source allows copy alone, copy is chosen either way.
    const bool moveFirst = moveIsDefault ? !(modifiers & kModifierOption) : (modifiers & kModifierCommand) != 0;
    operation = pickOperation(candidates, moveFirst);
    session.core().mEvaluation.operation = operation;
    return operation;
}

void SessionCore::clearEvaluation()
{
    if (!mEvaluation.label.empty()) mLabelChanged = true;
    mEvaluation.count = 0;
    mEvaluation.operation = kOperationNone;
    mEvaluation.label = kNotAllowed;
    mEvaluation.value.clear();
}

void SessionCore::reset()
{
    mClipboard.clear();
    mSourceState = kSourceNone;
    mSourceData.clear();
    clearEvaluation();
}

// Without a living initiator the clipboard stays as it is. The operations are asked for after the
// items are written, so they replace any that writeItems set itself.
void SessionCore::prepareDrag()
{
    HB_Clipboard::Initiator* initiator = mClipboard.getInitiator();
    if (!initiator) return;
    initiator->writeItems(mClipboard);
    mClipboard.setAllowedOperations(initiator->getAllowedOperations());
}

void Session::setEvaluation(DropEvaluation evaluation)
{
    DropEvaluation& current = mCore->mEvaluation;
    // A new value matters only while there is a label to show it in. The comparison has to come
    // before the move below, which overwrites the old texts.
    if (evaluation.label != current.label || (!evaluation.label.empty() && evaluation.value != current.value))
        mCore->mLabelChanged = true;
    current = std::move(evaluation);
}

int32_t Session::resetEvaluation()
{
    DropEvaluation& current = mCore->mEvaluation;
    if (!current.label.empty()) mCore->mLabelChanged = true;
    current.operation = kOperationNone;
    current.label.clear();
    current.value.clear();
    current.count = static_cast<int32_t>(mCore->mClipboard.getNumItems());
    return current.count;
}

std::string Session::getString()
{
    const DropEvaluation& current = mCore->mEvaluation;
    if (!current.name.empty())
    {
        // a receiver's template that does not format shows as it stands rather than failing the drag
        try
        {
            fmt::dynamic_format_arg_store<fmt::format_context> arguments;
            // With name "n", value "Lead" and label "Copy to {n}" the text is "Copy to Lead".
            arguments.push_back(fmt::arg(current.name.c_str(), current.value));
            return fmt::vformat(current.label, arguments);
        }
        catch (const fmt::format_error&)
        {
            return current.label;
        }
    }
    std::string text = current.label;
    // Only the first "%1" is replaced, and a label without one is returned unchanged.
    const size_t at = text.find("%1");
    if (at != std::string::npos) text.replace(at, 2, current.value);
    return text;
}

} // namespace HB_DragDrop
