/*
 * Checks the editor's X11 clipboard against a second Xlib client that has its own connection and
 * thread in the same process. The test thread runs the editor; the client is driven by queued
 * tasks whose results come back as futures. When the answer must come from the editor, the test
 * pumps the editor's events while it waits, since blocking there would leave the request unserved
 * until the client's deadline. The other way round the editor may block in a paste, because the
 * client answers from its own thread. Without an X display the tests skip.
 */
#include "Exchange/HB_CopyPasteSession.h"
#include "TestSupport.h"
#include "ViewMan/X11/HB_X11_EditorWindow.h"
#include "ViewMan/X11/HB_X11_ViewMan.h"
#include "X11TestRig.h"
#include "X11XdndPeer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace
{

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Another application on a connection and thread of its own, written against Xlib alone: it owns
// the clipboard with fixed texts, reads ours (INCR included), or acts as a clipboard manager.
class OtherApplication
{
  public:
    OtherApplication()
    {
        // Without a display the constructor stops here, so no thread is started and the destructor
        // must leave before the join.
        mDisplay = XOpenDisplay(nullptr);
        if (!mDisplay) return;
        mWindow = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, 1, 1, 0, 0, 0);
        // Both incoming replies and INCR pieces are written as properties of this window; without
        // the mask waitEvent would never see a new piece.
        XSelectInput(mDisplay, mWindow, PropertyChangeMask);
        mClipboard = XInternAtom(mDisplay, "CLIPBOARD", False);
        mProperty = XInternAtom(mDisplay, "OTHER_DATA", False);
        // Started last, when the window, the atoms and all members exist. From here on the
        // connection is used by this thread alone, and other threads reach it through post().
        mThread = std::thread([this] { run(); });
    }
    ~OtherApplication()
    {
        if (!mDisplay) return;
        mStop = true;
        // The loop still uses the connection until the thread has ended, so the join comes before
        // the close.
        mThread.join();
        XCloseDisplay(mDisplay);
    }
    bool ready() const { return mDisplay != nullptr; }

    // Queues a task for the client's thread and returns its result as a future. Calling get() on
    // it from within another task would deadlock, as the one thread that could run the new task
    // would be waiting for it.
    template <class T> std::future<T> post(std::function<T()> task)
    {
        // Shared because std::function needs a copyable callable and a promise can only be moved.
        auto promise = std::make_shared<std::promise<T>>();
        std::lock_guard<std::mutex> lock(mMutex);
        mTasks.push_back([promise, task] { promise->set_value(task()); });
        return promise->get_future();
    }
    // Returns once the server has made the client the owner, so a paste started next meets this
    // offer. With answers false the client still owns the selection but leaves requests for it
    // without a reply.
    void ownClipboard(std::vector<std::pair<std::string, std::string>> offer, bool answers = true)
    {
        post<bool>([this, offer, answers] {
            mOffer = offer;
            mAnswers = answers;
            XSetSelectionOwner(mDisplay, mClipboard, mWindow, CurrentTime);
            // a flushed request may still wait in the server behind the editor's later ones
            XSync(mDisplay, False);
            return true;
        }).get();
    }
    // Hands back the future instead of waiting: when the editor owns the clipboard, the test
    // thread has to pump its events for the conversion to finish, see ClipboardEditor::await.
    std::future<std::optional<std::string>> read(const std::string& target)
    {
        return post<std::optional<std::string>>([this, target] { return convert(mClipboard, target); });
    }
    std::future<std::vector<std::string>> readTargets()
    {
        return post<std::vector<std::string>>([this] {
            std::vector<std::string> names;
            const auto data = convert(mClipboard, "TARGETS");
            // Xlib hands out 32-bit property items as longs, so on a 64-bit system each atom takes
            // 8 bytes here; take() counts its bytes the same way. A failed conversion gives an
            // empty list.
            for (size_t at = 0; data && at + sizeof(long) <= data->size(); at += sizeof(long))
            {
                long atom = 0;
                std::memcpy(&atom, data->data() + at, sizeof atom);
                char* name = XGetAtomName(mDisplay, static_cast<Atom>(atom));
                names.push_back(name);
                XFree(name);
            }
            return names;
        });
    }
    void becomeClipboardManager()
    {
        post<bool>([this] {
            XSetSelectionOwner(mDisplay, XInternAtom(mDisplay, "CLIPBOARD_MANAGER", False), mWindow, CurrentTime);
            XSync(mDisplay, False);
            return true;
        }).get();
    }
    // Copies the map on the client's thread, so the test shares no data with it. If a SAVE_TARGETS
    // request is being answered at that moment, the copy is made after it is complete.
    std::map<std::string, std::string> saved()
    {
        return post<std::map<std::string, std::string>>([this] { return mSaved; }).get();
    }
    // Gives 0 when nobody owns the selection. The X server answers this by itself, so the call may
    // block without the editor being pumped.
    Window ownerOf(const char* selection)
    {
        return post<Window>([this, selection] {
            return XGetSelectionOwner(mDisplay, XInternAtom(mDisplay, selection, False));
        }).get();
    }

  private:
    // Alternates between queued tasks and X events, with a pause of 1 ms per round. Since both run
    // on this thread, the offer, the saved values and the transfer state need no lock.
    void run()
    {
        while (!mStop)
        {
            std::deque<std::function<void()>> tasks;
            {
                std::lock_guard<std::mutex> lock(mMutex);
                // Takes the whole queue under the lock and runs it after the lock is released, so
                // post() is not held up by a conversion that lasts seconds.
                tasks.swap(mTasks);
            }
            for (auto& task : tasks) task();
            while (XPending(mDisplay))
            {
                XEvent event;
                XNextEvent(mDisplay, &event);
                if (event.type == SelectionRequest) answer(event.xselectionrequest);
                if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) sendPiece(event.xproperty);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Waits for one kind of event on the client's own window and leaves other kinds queued for
    // run(). Property notices that don't match, such as the deletions made by take(), are dropped.
    bool waitEvent(int type, XEvent* out, Clock::time_point deadline, Atom property = None)
    {
        while (Clock::now() < deadline)
        {
            if (XCheckTypedWindowEvent(mDisplay, mWindow, type, out))
            {
                if (type != PropertyNotify || (out->xproperty.atom == property && out->xproperty.state == PropertyNewValue))
                    return true;
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Reads the transfer property and deletes it in one request. For an INCR transfer the deletion
    // is also the signal for the owner to send the next piece. If the property does not exist, the
    // type is None and the bytes are empty.
    std::pair<Atom, std::string> take()
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(mDisplay, mWindow, mProperty, 0, 1 << 24, True, AnyPropertyType, &type, &format, &count,
                           &after, &data);
        std::string bytes;
        if (data)
        {
            bytes.assign(reinterpret_cast<char*>(data), count * (format == 32 ? sizeof(long) : format / 8));
            XFree(data);
        }
        // The deletion has to reach the owner promptly; the caller goes on to wait for the next
        // piece, which depends on it.
        XFlush(mDisplay);
        return {type, bytes};
    }

    // Requests one target and returns its bytes, put together from pieces if the owner uses INCR.
    // A refusal or a missed deadline gives nullopt. Runs on the client's thread only, and run()
    // handles no other requests meanwhile.
    std::optional<std::string> convert(Atom selection, const std::string& target)
    {
        // One deadline of 3 seconds covers the whole conversion, not each piece.
        const auto deadline = Clock::now() + std::chrono::seconds(3);
        XConvertSelection(mDisplay, selection, XInternAtom(mDisplay, target.c_str(), False), mProperty, mWindow,
                          CurrentTime);
        XFlush(mDisplay);
        XEvent event;
        if (!waitEvent(SelectionNotify, &event, deadline) || event.xselection.property == None) return std::nullopt;
        auto [type, bytes] = take();
        // The INCR reply carries no content. The take() above has already deleted it, which starts
        // the pieces.
        if (type != XInternAtom(mDisplay, "INCR", False)) return bytes;
        ++incrReplies;
        std::string whole;
        for (;;)
        {
            if (!waitEvent(PropertyNotify, &event, deadline, mProperty)) return std::nullopt;
            auto [pieceType, piece] = take();
            // The notice for the INCR property itself is still queued when the loop begins, and
            // may find the property already deleted. A late notice can also find that its piece
            // was read with an earlier one. Neither means the end.
            if (pieceType == None) continue;
            // A piece that exists but has no bytes ends the transfer, unlike a missing property,
            // whose type is None.
            if (piece.empty()) return whole;
            whole += piece;
        }
    }

    // Serves requests for the clipboard and, as a manager, for SAVE_TARGETS. The reply's property
    // is filled in only where the request was served, so a target that is not offered keeps what
    // selectionReply put there.
    void answer(const XSelectionRequestEvent& request)
    {
        XEvent reply = x11test::selectionReply(request);
        char* targetName = XGetAtomName(mDisplay, request.target);
        const std::string target = targetName;
        XFree(targetName);
        if (target == "SAVE_TARGETS")
        {
            // a manager copies every listed target from the owner before it answers
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            XGetWindowProperty(mDisplay, request.requestor, request.property, 0, 1024, False, XA_ATOM, &type, &format,
                               &count, &after, &data);
            std::vector<Atom> atoms(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
            if (data) XFree(data);
            // Each convert() needs the clipboard's owner to answer, so an editor that is closing
            // must go on serving requests while it waits for the reply to SAVE_TARGETS. A target
            // that yields no value is left out of the saved map.
            for (Atom atom : atoms)
            {
                char* name = XGetAtomName(mDisplay, atom);
                if (const auto value = convert(mClipboard, name)) mSaved[name] = *value;
                XFree(name);
            }
            reply.xselection.property = request.property;
        }
        else if (!mAnswers)
            return; // an owner that never answers
        else if (target == "TARGETS")
        {
            // TARGETS names itself first, then the offered names in the order they were given.
            std::vector<Atom> atoms{XInternAtom(mDisplay, "TARGETS", False)};
            for (const auto& [name, value] : mOffer) atoms.push_back(XInternAtom(mDisplay, name.c_str(), False));
            XChangeProperty(mDisplay, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
            reply.xselection.property = request.property;
        }
        else
            for (const auto& [name, value] : mOffer)
                if (name == target && value.size() > kPieceSize)
                {
                    // too large for one reply: INCR, one piece per deletion of the property
                    XSelectInput(mDisplay, request.requestor, PropertyChangeMask);
                    // Has to be a long, because Xlib reads items of format 32 as longs whatever
                    // their size in memory.
                    const long size = static_cast<long>(value.size());
                    XChangeProperty(mDisplay, request.requestor, request.property, XInternAtom(mDisplay, "INCR", False),
                                    32, PropModeReplace, reinterpret_cast<const unsigned char*>(&size), 1);
                    // Keeps a copy of the data, so a new offer doesn't disturb a running transfer.
                    // There is room for one transfer: another large request replaces it.
                    mPieces = {request.requestor, request.property, request.target, value, 0, false};
                    reply.xselection.property = request.property;
                }
                else if (name == target)
                {
                    XChangeProperty(mDisplay, request.requestor, request.property, request.target, 8,
                                    PropModeReplace, reinterpret_cast<const unsigned char*>(value.data()),
                                    static_cast<int>(value.size()));
                    reply.xselection.property = request.property;
                }
        XSendEvent(mDisplay, request.requestor, False, NoEventMask, &reply);
        XFlush(mDisplay);
    }

    // Sends the next piece after the requestor has deleted the last one. With 1,200,000 bytes the
    // first deletion is that of the INCR reply; 12 pieces of 100,000 follow, and the 13th call
    // finds nothing left, writes an empty piece and sets ended.
    void sendPiece(const XPropertyEvent& deleted)
    {
        // Deletions on the client's own window arrive here as well. The ended test matters too:
        // the reader also deletes the empty last piece, and answering that would write yet another
        // one.
        if (deleted.window != mPieces.requestor || deleted.atom != mPieces.property || mPieces.ended) return;
        const size_t size = std::min(kPieceSize, mPieces.data.size() - mPieces.sent);
        XChangeProperty(mDisplay, mPieces.requestor, mPieces.property, mPieces.type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(mPieces.data.data() + mPieces.sent),
                        static_cast<int>(size));
        mPieces.sent += size;
        mPieces.ended = size == 0;
        XFlush(mDisplay);
    }

  public:
    // Values up to and including this size go in one reply, larger ones by INCR.
    static constexpr size_t kPieceSize = 100 * 1000;
    // Counts the INCR replies received by convert(), not those sent. Atomic because the test reads
    // it while the thread runs.
    std::atomic<int> incrReplies{0};

  private:
    Display* mDisplay = nullptr;
    Window mWindow = 0;
    Atom mClipboard = 0, mProperty = 0;
    std::thread mThread;
    // Set by the destructor on the test's thread and polled by run().
    std::atomic<bool> mStop{false};
    std::mutex mMutex;
    std::deque<std::function<void()>> mTasks;
    std::vector<std::pair<std::string, std::string>> mOffer; // the thread's own from here on
    bool mAnswers = true;
    std::map<std::string, std::string> mSaved;
    // State of the outgoing INCR transfer, set up by answer() and advanced by sendPiece(). It
    // starts as ended, so deletions before the first transfer are ignored.
    struct
    {
        Window requestor = 0;
        Atom property = 0, type = 0;
        std::string data;
        size_t sent = 0;
        bool ended = true;
    } mPieces;
};

// An editor window with its view manager and no skin. It belongs to the test thread, which must
// pump the window's events for requests from the other application to be answered.
struct ClipboardEditor
{
    ClipboardEditor() : viewMan(new HB_X11_ViewMan(nullptr, 0, nullptr, &window)) { window.setViewMan(viewMan, false); }
    ~ClipboardEditor() { close(); }
    // Detaches the window before the view manager is deleted, so the window is not left with a
    // dangling pointer. May be called early by a test; the destructor's second call then finds
    // null and does nothing.
    void close()
    {
        if (!viewMan) return;
        window.setViewMan(nullptr, false);
        viewMan->beforeDelete();
        delete viewMan;
        viewMan = nullptr;
    }
    // Waits for the other application's answer while the editor's events are handled.
    template <class T> T await(std::future<T> future)
    {
        x11test::pumpUntil([&] { window.pumpEvents(); },
                           [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                           5000);
        return future.get();
    }
    // Fills the clipboard within a copy session, which goes out of scope before this returns; the
    // tests look at the result only afterwards.
    void copy(const std::function<void(HB_Clipboard::Clipboard&)>& fill)
    {
        auto session = viewMan->createCopySession();
        fill(HB::Copy::getClipboard(session));
    }

    // Declared before viewMan because the constructor passes its address on, and therefore
    // destroyed after close() has deleted viewMan.
    HB_X11_EditorWindow window;
    HB_X11_ViewMan* viewMan;
};

// A macro because GTEST_SKIP returns from the function it stands in, which must be the test
// itself.
#define CLIPBOARD_REQUIRE(editor, other)                                                                            \
    if (!(editor).window.isConnected() || !(other).ready()) GTEST_SKIP() << "no X display: run under xvfb-run"

} // namespace

TEST(HB_X11_Clipboard, ACopyOwnsTheClipboardAndAnotherApplicationReadsTextAndFiles)
{
    ClipboardEditor editor;
    // Declared after the editor and so destroyed first: by the time the editor closes, this client
    // is gone.
    OtherApplication other;
    CLIPBOARD_REQUIRE(editor, other);
    TempFolder temp;
    // The space in the name shows that the URI is escaped (%20) while the plain path is not.
    const std::string preset = temp.path() + "/Warm Pad.vqp";
    std::ofstream(preset) << "patch";

    editor.copy([&](HB_Clipboard::Clipboard& clipboard) {
        clipboard.clear();
        clipboard.addItem({}).addFile(preset, HB_Clipboard::kVQPPreset).addValue("main", HB_Clipboard::kShortModuleType);
        clipboard.addItem({}).addValue("hello", HB_Clipboard::kText);
    });
    EXPECT_EQ(other.ownerOf("CLIPBOARD"), editor.window.clipboardSelection()->window());
    // The whole list is compared, order included, so a new target or a changed order in the editor
    // shows up here.
    EXPECT_EQ(editor.await(other.readTargets()),
              (std::vector<std::string>{"TARGETS", "MULTIPLE", "text/uri-list", "text/plain",
                                        "application/x-com.ostrel.short-module-type", "UTF8_STRING",
                                        "text/plain;charset=utf-8", "TEXT", "STRING"}));
    for (const char* target : {"UTF8_STRING", "text/plain;charset=utf-8", "TEXT", "STRING"})
        EXPECT_EQ(editor.await(other.read(target)), "hello") << target;
    EXPECT_EQ(editor.await(other.read("text/plain")), preset) << "files as their paths";
    EXPECT_EQ(editor.await(other.read("application/x-com.ostrel.short-module-type")), "main");
    EXPECT_EQ(editor.await(other.read("text/uri-list")), "file://" + temp.path() + "/Warm%20Pad.vqp\r\n");
    EXPECT_EQ(editor.await(other.read("image/png")), std::nullopt); // not offered: refused

    // a text larger than one request goes in pieces
    const std::string large(1500 * 1000, 'q');
    editor.copy([&](HB_Clipboard::Clipboard& clipboard) {
        clipboard.clear();
        clipboard.addItem({}).addValue(large, HB_Clipboard::kText);
    });
    EXPECT_EQ(editor.await(other.read("UTF8_STRING")), large);
    // Exactly one also shows that none of the small reads before came as INCR.
    EXPECT_EQ(other.incrReplies, 1);

    // another application takes the clipboard: we hear it and count the change
    x11::Selection* selection = editor.window.clipboardSelection();
    const uint64_t count = selection->changeCount();
    EXPECT_NE(count, 0u);
    // The view manager's count follows our own copy at once, but an outside change only when a
    // paste session has read it, as the checks below show.
    EXPECT_EQ(editor.viewMan->getClipboardChangeCount(), count); // our own copy is no outside change
    other.ownClipboard({{"UTF8_STRING", "theirs"}});
    // The loss of ownership reaches the editor as an event, so the count can't move until the
    // window is pumped.
    x11test::pumpUntil([&] { editor.window.pumpEvents(); }, [&] { return selection->changeCount() != count; });
    EXPECT_EQ(selection->changeCount(), count + 1);
    EXPECT_FALSE(selection->owns());
    EXPECT_EQ(editor.viewMan->getClipboardChangeCount(), count); // not seen yet
    auto paste = editor.viewMan->createPasteSession();
    EXPECT_EQ(HB::Paste::getClipboard(paste).getText(HB_Clipboard::kText), "theirs");
    EXPECT_EQ(editor.viewMan->getClipboardChangeCount(), count + 1);
}

TEST(HB_X11_Clipboard, APasteReadsAnotherApplicationsCopyAndKeepsOurOwn)
{
    ClipboardEditor editor;
    OtherApplication other;
    CLIPBOARD_REQUIRE(editor, other);
    TempFolder temp;
    const std::string file = temp.path() + "/notes.bin";
    std::ofstream(file) << "x";

    // Offers the same file twice, as a URI and as text holding its path. The paste must recognise
    // the pair and yield a single file entry.
    other.ownClipboard({{"text/uri-list", "file://" + file + "\r\n"}, {"UTF8_STRING", file}});
    {
        auto session = editor.viewMan->createPasteSession();
        HB_Clipboard::Clipboard& clipboard = HB::Paste::getClipboard(session);
        ASSERT_EQ(clipboard.getNumItems(), 1u);
        ASSERT_EQ(clipboard.getItem(0)->getEntries().size(), 1u); // the text naming the file is dropped
        EXPECT_EQ(clipboard.getItem(0)->getPath(HB_Clipboard::kFile), file);
    }
    other.ownClipboard({{"UTF8_STRING", "plain words"}});
    EXPECT_EQ(HB::Paste::getClipboard(editor.viewMan->createPasteSession()).getText(HB_Clipboard::kText),
              "plain words");
    const std::string large(1200 * 1000, 'z'); // comes in pieces
    other.ownClipboard({{"UTF8_STRING", large}});
    const std::string pasted =
        HB::Paste::getClipboard(editor.viewMan->createPasteSession()).getText(HB_Clipboard::kText).value_or("");
    EXPECT_EQ(pasted.size(), large.size());
    // Compared as a bool, so a failure doesn't print both texts of 1.2 million characters.
    EXPECT_TRUE(pasted == large);

    // after our own copy the clipboard is used as it is, promise included
    int promised = 0;
    editor.copy([&](HB_Clipboard::Clipboard& clipboard) {
        clipboard.clear();
        clipboard.addItem({}).addFilePromise(
            [&](HB_Clipboard::Item&, const std::string&) {
                ++promised;
                return std::optional<std::string>();
            },
            HB_Clipboard::kVQPPreset);
    });
    auto own = editor.viewMan->createPasteSession();
    HB_Clipboard::Clipboard& ours = HB::Paste::getClipboard(own);
    ASSERT_EQ(ours.getNumItems(), 1u);
    // Opening the paste session must not have run the callback: the entry is still a promise, and
    // only fulfilPromise below raises the count to 1.
    EXPECT_TRUE(ours.getItem(0)->getEntries().front().promised);
    ours.getItem(0)->fulfilPromise("/nonexistent");
    EXPECT_EQ(promised, 1);
}

TEST(HB_X11_Clipboard, AnOwnerThatNeverAnswersCostsTheTimeoutOnly)
{
    ClipboardEditor editor;
    OtherApplication other;
    CLIPBOARD_REQUIRE(editor, other);
    // Gives the editor content of its own first, so that falling back to it after the timeout
    // would be noticed.
    editor.copy([](HB_Clipboard::Clipboard& clipboard) { clipboard.addItem({}).addValue("old", HB_Clipboard::kText); });
    other.ownClipboard({{"UTF8_STRING", "never sent"}}, false);
    LogCapture quiet;
    auto session = editor.viewMan->createPasteSession(); // returns after the timeout
    EXPECT_EQ(HB::Paste::getClipboard(session).getNumItems(), 0u); // the old content is not pasted as theirs
}

TEST(HB_X11_Clipboard, ClosingTheEditorHandsTheContentToAClipboardManager)
{
    {
        // The inner block ends the manager's connection, and with it its hold on
        // CLIPBOARD_MANAGER, before the second half runs without one.
        ClipboardEditor editor;
        OtherApplication manager;
        CLIPBOARD_REQUIRE(editor, manager);
        manager.becomeClipboardManager();
        editor.copy([](HB_Clipboard::Clipboard& clipboard) {
            clipboard.addItem({}).addValue("kept", HB_Clipboard::kText);
        });
        // Closed by hand while the manager still lives; leaving it to the destructor would come
        // after the manager is gone.
        editor.close();
        const auto saved = manager.saved();
        EXPECT_EQ(saved.count("UTF8_STRING") ? saved.at("UTF8_STRING") : "<none>", "kept");
        EXPECT_EQ(manager.ownerOf("CLIPBOARD"), 0u);
    }
    {
        ClipboardEditor editor; // no manager runs: the content ends with the editor
        OtherApplication other;
        CLIPBOARD_REQUIRE(editor, other);
        editor.copy([](HB_Clipboard::Clipboard& clipboard) {
            clipboard.addItem({}).addValue("gone", HB_Clipboard::kText);
        });
        // Makes sure the editor did own the clipboard, so that the 0 after close() comes from
        // closing.
        EXPECT_NE(other.ownerOf("CLIPBOARD"), 0u);
        editor.close();
        EXPECT_EQ(other.ownerOf("CLIPBOARD"), 0u);
    }
}

TEST(HB_X11_Clipboard, TheTextFieldsCtrlKeysCutCopyPasteAndSelectAll)
{
    ClipboardEditor editor;
    OtherApplication other;
    CLIPBOARD_REQUIRE(editor, other);
    // Ctrl+letter as X delivers it: the letter's keysym and its control character; '>' is the
    // Right arrow, which ends the selection the field starts with
    auto press = [&](char letter, uint32_t modifiers = 8)
    {
        x11::Event key;
        key.type = x11::Event::Type::KeyDown;
        key.keysym = letter == '>' ? XK_Right : static_cast<uint32_t>(letter);
        // Ctrl characters count from 1 at 'a': 'c' gives 3 and 'v' gives 22.
        key.text[0] = letter == '>' ? 0 : static_cast<char>(letter - 'a' + 1);
        key.modifiers = letter == '>' ? 0 : modifiers;
        // Goes straight to the window's handler, so the keys need no focus or pointer, and events
        // waiting on the connection are not read in between.
        editor.window.handleEvent(key);
    };
    struct Case
    {
        const char* keys;      // Ctrl+each letter in turn (the field's text is selected at first)
        const char* theirs;    // what the other application offers first ("" offers nothing)
        const char* fieldText; // afterwards
        const char* copied;    // what the other application then reads from us; null: it still owns
    };
    // In ">v" the arrow drops the selection, so the paste is added to "old"; in "v" it replaces
    // the selected text. The long text has 26 characters and the field's buffer holds 15 and a
    // terminator, so the paste is refused as a whole, not cut short.
    const Case cases[] = {
        {"ac", "before", "old", "old"},
        {"ax", "before", "", "old"},
        {"c", "before", "old", "old"},    // the field takes the focus with its text selected
        {">c", "before", "old", nullptr}, // nothing selected: the clipboard keeps its content
        {">v", "pasted", "oldpasted", nullptr},
        {"v", "pasted", "pasted", nullptr},
        {"av", "pasted", "pasted", nullptr},
        {"v", "far too long for the field", "old", nullptr},
        {"av", "tab\there", "old", nullptr}, // one line refuses control characters
        {"axv", "before", "old", "old"},     // cut, then pasted back
    };
    for (const Case& c : cases)
    {
        // the editor reads the notice that it lost the clipboard only after its next copy: a
        // notice that late must not empty what it copied since
        other.ownClipboard({{"UTF8_STRING", c.theirs}});
        char buffer[16] = "old";
        editor.viewMan->startTextInput(buffer, sizeof buffer, {20.f, 20.f, 80.f, 16.f}, false);
        for (const char* k = c.keys; *k; ++k)
            press(*k);
        // An assertion rather than an expectation, since the next line dereferences the field.
        ASSERT_NE(editor.viewMan->getTextInput(), nullptr) << c.keys << ": the shortcuts keep the field open";
        EXPECT_EQ(editor.viewMan->getTextInput()->text(), c.fieldText) << c.keys << " over " << c.theirs;
        // Asked before the commit, so it shows what the keys did to the clipboard, not what
        // closing the field might do.
        const x11::WindowId owner = other.ownerOf("CLIPBOARD");
        if (c.copied)
        {
            EXPECT_EQ(owner, editor.window.clipboardSelection()->window()) << c.keys;
            EXPECT_EQ(editor.await(other.read("UTF8_STRING")).value_or("(none)"), c.copied) << c.keys;
        }
        else
            EXPECT_NE(owner, editor.window.clipboardSelection()->window())
                << c.keys << ": the other application's still";
        editor.viewMan->commitTextInput();
        // The commit writes the field's text back into the caller's buffer; a refused paste must
        // leave "old" there too.
        EXPECT_STREQ(buffer, c.fieldText) << c.keys;
    }
    // with Shift or Alt too, the letters are no shortcuts and type nothing
    other.ownClipboard({{"UTF8_STRING", "pasted"}});
    char buffer[16] = "old";
    editor.viewMan->startTextInput(buffer, sizeof buffer, {20.f, 20.f, 80.f, 16.f}, false);
    press('v', 8 | 1);
    press('v', 8 | 4);
    EXPECT_EQ(editor.viewMan->getTextInput()->text(), "old");
}
