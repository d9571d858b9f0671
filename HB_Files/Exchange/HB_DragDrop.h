#pragma once
/* Drag-and-drop sessions. While something is dragged over the editor, one SessionCore (owned by
   the platform view for its whole life) holds the dragged items, the pointer, the modifier keys
   and the current drop evaluation; the view manager hands each drag a small Session handle on it,
   which receivers read and answer through. The handle is also the string provider that the
   feedback display asks for its text. GUI thread only, no locks. */

#include "Core/Objects/HB_Rect.h"
#include "Exchange/HB_Clipboard.h"

#include <cstdint>
#include <string>
#include <utility>

// Something that supplies two texts on demand (drag feedback, for instance).
class HB_StringProvider
{
  public:
    virtual std::string getString() = 0;
    virtual std::string getString2() = 0;
    virtual ~HB_StringProvider() = default;
};

namespace HB_DragDrop
{

// Drag operations as bits of a mask; 0 is none.
enum Operation : uint32_t
{
    kOperationNone = 0,
    kOperationGeneric = 1, // the receiver decides
    kOperationMove = 2,
    kOperationCopy = 4,
    kOperationLink = 8,    // never chosen, only part of masks
    kOperationPrivate1 = 16, // meanings the receiver defines, with a label of its own
    kOperationPrivate2 = 32,
};

// Modifier bits held at the last drag update.
enum Modifier : int32_t
{
    kModifierShift = 1,
    kModifierControl = 2,
    kModifierOption = 4,
    kModifierCommand = 8,
};

// Where the dragged things come from.
enum SourceState : int32_t
{
    kSourceNone = 0,
    kSourceEditor = 1,
    kSourceOutside = 2,
};

inline constexpr const char* kNotAllowed = "Not Allowed";
// Broadcast with the session as HB_StringProvider whenever the feedback text changed.
inline constexpr int32_t kMessageDragFeedback = 62;

class Session;

// A receiver's answer to what a drop at the current position would do.
struct DropEvaluation
{
    int32_t count = 0; // how many dragged items the drop would take
    std::string label = kNotAllowed; // the feedback text or its template
    std::string value;               // replaces the placeholder
    std::string name;                // the placeholder's name without braces; empty: "%1" or none
    int32_t operation = kOperationNone;

    // Picks among the receiver's operations and those the source allows, stores the choice here
    // and in the session's current evaluation, and returns it.
    int32_t chooseOperation(Session& session, uint32_t receiverOperations, bool moveIsDefault);
};

class SessionCore
{
  public:
    SessionCore() = default;
    SessionCore(const SessionCore&) = delete;
    SessionCore& operator=(const SessionCore&) = delete;
    virtual ~SessionCore() = default;

    // After a drag has ended: no items, no source, "Not Allowed".
    virtual void reset();

    void setPosition(vecT<float> position) { mPosition = position; }
    void setModifiers(int32_t modifiers) { mModifiers = modifiers; }
    void setSourceState(int32_t state) { mSourceState = state; }
    int32_t getSourceState() const { return mSourceState; }
    // The text a drag's source names for its end: a preset list's module key, whose lists then
    // follow the preset database; empty when the source names none. Cleared by reset.
    void setSourceData(std::string text) { mSourceData = std::move(text); }
    const std::string& getSourceData() const { return mSourceData; }
    // Before a drag out of the editor: the initiator writes its items and says what it allows.
    void prepareDrag();

    HB_Clipboard::Clipboard& clipboard() { return mClipboard; }
    const DropEvaluation& evaluation() const { return mEvaluation; }
    bool isLabelChanged() const { return mLabelChanged; }
    void clearLabelChanged() { mLabelChanged = false; }

  private:
    friend class Session;
    friend struct DropEvaluation;

    void clearEvaluation();

    int32_t mSourceState = kSourceNone;
    std::string mSourceData;
    HB_Clipboard::Clipboard mClipboard;
    vecT<float> mPosition{};
    int32_t mModifiers = 0;
    DropEvaluation mEvaluation;
    bool mLabelChanged = false;
    bool mMarker = false;
};

// A handle on the core for one drag; it never owns or frees the core.
class Session : public HB_StringProvider
{
  public:
    explicit Session(SessionCore* core) : mCore(core) {}

    std::string getString() override; // the formatted feedback text
    std::string getString2() override { return {}; }
    ~Session() override = default;
    virtual void setMarker(bool on) { mCore->mMarker = on; }
    virtual bool getMarker() const { return mCore->mMarker; }

    HB_Clipboard::Clipboard& getClipboard() { return mCore->mClipboard; }
    vecT<float> getPosition() const { return mCore->mPosition; }
    int32_t getModifiers() const { return mCore->mModifiers; }
    int32_t getOperation() const { return mCore->mEvaluation.operation; }
    SessionCore& core() { return *mCore; }

    void setEvaluation(DropEvaluation evaluation);
    void clearEvaluation() { mCore->clearEvaluation(); }
    // No receiver: operation 0, no text, every item; returns the item count.
    int32_t resetEvaluation();

  private:
    SessionCore* mCore; // borrowed: the platform view owns it
};

// The interface of drop targets; every call comes from the view manager during a drag.
class Receiver
{
  public:
    virtual ~Receiver() = default;
    virtual void dragEntered(Session& session) { (void)session; }
    // Called on every drag update over the receiver: keep it cheap.
    virtual DropEvaluation evaluateDrop(Session& session) = 0;
    virtual void dragExited(Session& session) { (void)session; }
    // Performs session.getOperation(); true when something was dropped.
    virtual bool handleDrop(Session& session) = 0;
};

} // namespace HB_DragDrop
