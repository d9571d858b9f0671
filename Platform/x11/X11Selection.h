#pragma once
/* An X selection (CLIPBOARD by default) owned and read through a hidden window of one connection.
   As owner it answers TARGETS, MULTIPLE and each offered target, producing the bytes only when a
   requestor asks; replies above kIncrChunk go in INCR pieces. Reading asks the owner and waits
   with a timeout, handling only the selection traffic of this connection (other events stay
   queued for the editor's pump), so an owner that never answers costs the timeout and no more.
   The change count is our own: it moves when we take ownership and when we lose it. Main thread
   only, like the connection. */

#include "Platform/x11/X11Connection.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace x11
{

struct SelectionTarget
{
    std::string name; // the target atom's name: "UTF8_STRING", "text/uri-list", ...
    std::function<std::optional<std::string>()> produce; // nothing: the request is refused
    std::string replyType; // the type the reply carries; empty: the target's own name
};

class Selection
{
  public:
    static constexpr size_t kIncrChunk = 256 * 1024;
    static constexpr int kDefaultTimeoutMs = 1000;
    // A reply in pieces that grows past this is given up: another client's data, not ours to trust.
    static constexpr size_t kMaxReadBytes = size_t(256) << 20;

    explicit Selection(Connection& connection, const char* selection = "CLIPBOARD");
    ~Selection();
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

    bool isValid() const { return mWindow != 0; }
    WindowId window() const { return mWindow; }
    // Takes the selection with these targets; false when the server gave it to someone else.
    bool own(std::vector<SelectionTarget> targets);
    void disown();
    bool owns();
    uint64_t changeCount() const { return mChangeCount; }

    // The targets the owner offers, in its order; nothing without an owner or an answer in time.
    std::optional<std::vector<std::string>> readTargets(int timeoutMs = kDefaultTimeoutMs);
    std::optional<std::string> read(const std::string& target, int timeoutMs = kDefaultTimeoutMs);

    // Asks a running clipboard manager to keep our content (SAVE_TARGETS) and answers its
    // requests until it is done; false when none runs, we own nothing, or it did not finish.
    bool handOffToManager(int timeoutMs = kDefaultTimeoutMs);

    // An XEvent* of the connection; true when it was selection traffic of ours.
    bool handleEvent(void* xevent);

  private:
    struct Transfer; // an INCR reply in progress
    unsigned long atom(const char* name);
    std::string atomName(unsigned long atom);
    void answerRequest(const void* request);
    bool answerTarget(WindowId requestor, unsigned long property, unsigned long target);
    void continueTransfer(WindowId window, unsigned long property);
    const SelectionTarget* findTarget(unsigned long target);
    std::vector<unsigned long> targetAtoms();
    // Converts into our window's property and reads it back (INCR included).
    std::optional<std::pair<unsigned long, std::string>> convert(unsigned long selection, unsigned long target,
                                                                int timeoutMs);
    // Waits for a matching event of our window, answering requests meanwhile.
    bool waitFor(const std::function<bool(const void* xevent)>& wanted, void* out, int64_t deadlineMs);

    Connection& mConnection;
    WindowId mWindow = 0;
    unsigned long mSelection = 0;
    unsigned long mProperty = 0;
    std::vector<SelectionTarget> mTargets;
    std::vector<Transfer> mTransfers;
    uint64_t mChangeCount = 0;
};

} // namespace x11
