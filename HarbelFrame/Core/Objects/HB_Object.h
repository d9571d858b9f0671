#pragma once
/* Objects, trees and the object host.

   HB_Object is the base of almost every long-lived framework object. An object registers with
   one HB_ObjectHost, a flat registry that delivers numbered messages (HB_AOMessage) to every
   registered object or to those whose class flags, copied at registration, share a bit with a
   mask. A message that few of a host's many objects act on can go to those alone: an object
   listens for its listen group (one bit, defined by the subsystem that sends the message), and the
   sender uses broadcastToListeners, which reaches the listeners in the order a broadcast would.
   HB_Tree adds sibling, parent and child links; a node owns its first child and its next
   sibling, so deleting a root deletes its subtree and every following sibling.

   Neither the host nor the tree takes a lock: one host and its objects are used by one thread at
   a time. A message handler may register or remove objects during a broadcast. */

#include <array>
#include <cstdint>
#include <vector>

class HB_ObjectHost;

// Message numbers are defined by the subsystems that send them; the base handles two.
using HB_AOMessage = int32_t;
inline constexpr HB_AOMessage kAOMessageHostGone = 0;      // data: the host being destroyed
inline constexpr HB_AOMessage kAOMessageReplyRequest = 34; // value: message number of the reply

class HB_Object
{
  public:
    HB_Object() = default;
    explicit HB_Object(HB_ObjectHost* host);
    HB_Object(const HB_Object& other);            // registers the copy with the same host
    HB_Object& operator=(const HB_Object& other); // only takes over the other's host
    virtual ~HB_Object();

    virtual void setHost(HB_ObjectHost* host);
    virtual void broadcastMessage(uint32_t mask, HB_AOMessage message, int32_t value, void* data);
    // As broadcastMessage, to the objects that listen for group (one bit) alone.
    void broadcastToListeners(uint32_t mask, uint32_t group, HB_AOMessage message, int32_t value, void* data);
    virtual void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data);
    virtual const char* getName() const;

    HB_ObjectHost* getHost() const { return mHost; }
    uint32_t getClassFlags() const { return mClassFlags; }
    uint32_t getListenGroups() const { return mListenGroups; }

  protected:
    // Set by subclass constructors before registering; the host copies them at registration.
    uint32_t mClassFlags = 0;

    // Adds listen groups: class data, as the flags are; the host's copy follows.
    void listenFor(uint32_t groups);

  private:
    friend class HB_ObjectHost; // clears mHost on removal

    uint32_t mListenGroups = 0;     // the groups of messages sent to listeners alone that it acts on
    HB_ObjectHost* mHost = nullptr; // not owned
    int32_t mHostEntry = -1;        // its entry in mHost, so leaving costs no search of thousands
};

class HB_Tree : public HB_Object
{
  public:
    HB_Tree() = default;
    HB_Tree(const HB_Tree& other); // the copy is in no tree
    HB_Tree& operator=(const HB_Tree& other);
    ~HB_Tree() override;

    void setHost(HB_ObjectHost* host) override;
    const char* getName() const override;

    // Appends at the end of the chain; node must be in no tree.
    virtual void addSibling(HB_Tree* node);
    virtual void add(HB_Tree* child);
    virtual int32_t getNumChildren() const;
    // Depth first over this node, its subtree and all following siblings with theirs.
    virtual HB_Tree* findByName(const char* name);
    virtual HB_Tree* findByNamePrefix(const char* prefix, int32_t length); // 0: whole prefix

    HB_Tree* getRoot();
    // These move links only; hosts stay as they are.
    void unlink();
    void insertAfter(HB_Tree* sibling);
    void insertBefore(HB_Tree* sibling);
    void moveToFirst();
    void moveToLast();

    HB_Tree* getParent() const { return mParent; }
    HB_Tree* getFirstChild() const { return mFirstChild; }
    HB_Tree* getNextSibling() const { return mNextSibling; }
    HB_Tree* getPrevSibling() const { return mPrevSibling; }

  private:
    HB_Tree* mPrevSibling = nullptr; // not owned
    HB_Tree* mNextSibling = nullptr; // owned
    HB_Tree* mParent = nullptr;      // not owned
    HB_Tree* mFirstChild = nullptr;  // owned
};

class HB_ObjectHost
{
  public:
    explicit HB_ObjectHost(int32_t capacity); // below 1 counts as 1
    HB_ObjectHost(const HB_ObjectHost&) = delete;
    HB_ObjectHost& operator=(const HB_ObjectHost&) = delete;
    // Sends message 0 to every object still registered and logs it; deletes none of them.
    virtual ~HB_ObjectHost();

    virtual void addObject(HB_Object* object);
    // Moves the last entry into the gap; another host's object is refused (it keeps its host).
    virtual void removeObject(HB_Object* object);
    // Returns the count after the last delivery.
    virtual int32_t broadcast(HB_Object* sender, uint32_t mask, HB_AOMessage message, int32_t value,
                              void* data);
    // What broadcast delivers, to the objects that listen for group (one bit) alone: the same
    // objects in the same order, even while handlers add or remove objects.
    int32_t broadcastToListeners(HB_Object* sender, uint32_t mask, uint32_t group, HB_AOMessage message,
                                 int32_t value, void* data);
    void listenGroupsChanged(HB_Object* object); // a registered object listens for other groups

    int32_t getCount() const { return mCount; }
    int32_t getCapacity() const { return mCapacity; }
    const char* getName() const { return mName; }
    void setName(const char* name); // at most 31 characters are kept

  private:
    struct Entry
    {
        HB_Object* object;
        uint32_t mask;   // the object's class flags when it registered
        uint32_t groups; // its listen groups
    };
    // One group's listening entries by index, ascending. A removal that moves a listener, or a
    // change of groups, leaves it stale until the next send to the group makes it again.
    struct Listeners
    {
        std::vector<int32_t> entries;
        bool current = true;
    };
    static constexpr int kListenGroups = 32;

    void grow();
    void markStale(uint32_t groups);
    // The object's entry index, or -1 when it has none here.
    int32_t entryOf(const HB_Object* object) const;
    // The first entry at or after from that listens for the group; mCount when none does.
    int32_t nextListener(int group, int32_t from);

    Entry* mEntries = nullptr; // tracked allocation, 16-byte aligned; entries 0..mCount-1 in use
    int32_t mCount = 0;
    int32_t mCapacity = 0; // one entry always stays free
    std::array<Listeners, kListenGroups> mListeners;
    char mName[32] = "ObjectHost";
};
