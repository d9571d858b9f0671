/*
 * Registers objects with a host, delivers messages through the host's flat entry array, and links
 * objects into owning trees. Registration ties both sides together: the entry points at the
 * object, and the object keeps its host and entry index. Broadcasts walk the entries directly or
 * through per-group lists of entry indices. Removal moves the last entry into the gap, so the
 * lists this touches are marked stale and rebuilt at the next lookup. Tree nodes pass a host
 * change on to their children and following siblings.
 */
#include "Core/Objects/HB_Object.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/System/HB_STD_Memory.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// HB_Object

HB_Object::HB_Object(HB_ObjectHost* host) : mHost(host)
{
    // This runs before any subclass constructor body, so the entry gets class flags of 0. A
    // subclass whose flags must count has to default-construct the base, set them and then call
    // setHost.
    if (mHost) mHost->addObject(this);
}

HB_Object::HB_Object(const HB_Object& other)
    : mClassFlags(other.mClassFlags), mListenGroups(other.mListenGroups), mHost(other.mHost)
{
    // Flags and groups are already copied here, so the new entry holds them; mHostEntry is not
    // copied, as addObject assigns it.
    if (mHost) mHost->addObject(this);
}

HB_Object& HB_Object::operator=(const HB_Object& other)
{
    setHost(other.mHost);
    return *this;
}

HB_Object::~HB_Object()
{
    if (mHost) mHost->removeObject(this);
}

void HB_Object::setHost(HB_ObjectHost* host)
{
    // Leaving comes first, while mHost still names the old host. Passing the current host again
    // re-registers the object: it becomes the last entry and its class flags are copied afresh.
    if (mHost) mHost->removeObject(this);
    mHost = host;
    if (mHost) mHost->addObject(this);
}

void HB_Object::broadcastMessage(uint32_t mask, HB_AOMessage message, int32_t value, void* data)
{
    if (mHost) mHost->broadcast(this, mask, message, value, data);
}

void HB_Object::broadcastToListeners(uint32_t mask, uint32_t group, HB_AOMessage message, int32_t value,
                                     void* data)
{
    if (mHost) mHost->broadcastToListeners(this, mask, group, message, value, data);
}

void HB_Object::listenFor(uint32_t groups)
{
    // Groups only accumulate; a call that adds no new bit returns before any listener list is
    // marked stale.
    if ((mListenGroups | groups) == mListenGroups) return;
    mListenGroups |= groups;
    if (mHost) mHost->listenGroupsChanged(this);
}

// A reply goes straight to the sender, not through the host: a request with value 50 comes back as
// message 50 with value 34 and the same data. Overrides need to pass kAOMessageHostGone on to
// here, or the object's destructor would call a host that no longer exists.
void HB_Object::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    if (message == kAOMessageHostGone)
        mHost = nullptr; // the host is going away: nothing left to unregister from
    else if (message == kAOMessageReplyRequest && sender)
        sender->receiveMessage(this, value, kAOMessageReplyRequest, data);
}

const char* HB_Object::getName() const
{
    return "Object";
}

// ---------------------------------------------------------------------------------------------
// HB_Tree

HB_Tree::HB_Tree(const HB_Tree& other) : HB_Object(other)
{
}

HB_Tree& HB_Tree::operator=(const HB_Tree& other)
{
    // The links of both nodes stay as they are, but the host spreads to this node's subtree and
    // following siblings.
    setHost(other.getHost());
    return *this;
}

HB_Tree::~HB_Tree()
{
    // Deleting the first child also deletes its following siblings, through that child's own loop.
    // The parent and the previous sibling are not told, so a linked node that is deleted alone
    // needs unlink() first, which also keeps its following siblings alive.
    HB_Tree* child = mFirstChild;
    mFirstChild = nullptr;
    delete child;
    // Following siblings go one after the other rather than each deleting the next, so a long
    // chain cannot exhaust the stack.
    HB_Tree* next = mNextSibling;
    mNextSibling = nullptr;
    while (next)
    {
        HB_Tree* after = next->mNextSibling;
        // Cleared before the delete, so the destructor of next finds no sibling to delete and
        // after survives for the next turn.
        next->mNextSibling = nullptr;
        delete next;
        next = after;
    }
}

void HB_Tree::setHost(HB_ObjectHost* host)
{
    // A node that already has this host ends the walk, without a look at its children or following
    // siblings.
    if (host == getHost()) return;
    HB_Object::setHost(host);
    if (mFirstChild) mFirstChild->setHost(host);
    if (mNextSibling) mNextSibling->setHost(host);
}

const char* HB_Tree::getName() const
{
    return "Tree Object";
}

void HB_Tree::addSibling(HB_Tree* node)
{
    if (!node || node == this) return;
    if (mNextSibling)
    {
        mNextSibling->addSibling(node);
        return;
    }
    mNextSibling = node;
    node->mPrevSibling = this;
    node->mParent = mParent;
    // Without a host here, the added node keeps whatever host it has.
    if (getHost()) node->setHost(getHost());
}

void HB_Tree::add(HB_Tree* child)
{
    if (!child || child == this) return;
    if (mFirstChild)
    {
        mFirstChild->addSibling(child);
        return;
    }
    mFirstChild = child;
    child->mParent = this;
    if (getHost()) child->setHost(getHost());
}

int32_t HB_Tree::getNumChildren() const
{
    int32_t count = 0;
    for (const HB_Tree* node = mFirstChild; node; node = node->mNextSibling)
        ++count;
    return count;
}

// Depth first, each node before its children and they before its next sibling; the siblings are
// walked in a loop, the first letter is compared before the whole name (most nodes differ there).
HB_Tree* HB_Tree::findByName(const char* name)
{
    if (!name) return nullptr;
    for (HB_Tree* node = this; node; node = node->mNextSibling)
    {
        const char* own = node->getName();
        if (own && own[0] == name[0] && std::strcmp(own, name) == 0) return node;
        if (node->mFirstChild)
            if (HB_Tree* found = node->mFirstChild->findByName(name)) return found;
    }
    return nullptr;
}

HB_Tree* HB_Tree::findByNamePrefix(const char* prefix, int32_t length)
{
    if (!prefix) return nullptr;
    // A positive length limits the comparison: "Filter" with 4 matches any name starting with
    // "Filt". A length beyond the prefix's own demands the exact name, because strncmp then
    // compares the terminator too.
    const size_t compared = length > 0 ? static_cast<size_t>(length) : std::strlen(prefix);
    const char* own = getName();
    if (own && std::strncmp(own, prefix, compared) == 0) return this;
    HB_Tree* found = mFirstChild ? mFirstChild->findByNamePrefix(prefix, length) : nullptr;
    if (!found && mNextSibling) found = mNextSibling->findByNamePrefix(prefix, length);
    return found;
}

HB_Tree* HB_Tree::getRoot()
{
    HB_Tree* node = this;
    for (;;)
    {
        // Siblings share the parent link, so going up needs no walk to the first child. Only at
        // the top level does the loop step back, ending at the first node of that chain.
        if (node->mParent)
            node = node->mParent;
        else if (node->mPrevSibling)
            node = node->mPrevSibling;
        else
            return node;
    }
}

// The children stay attached to the node. Afterwards no tree owns it, so the caller has to link it
// in again or delete it.
void HB_Tree::unlink()
{
    if (mPrevSibling)
    {
        mPrevSibling->mNextSibling = mNextSibling;
        if (mNextSibling) mNextSibling->mPrevSibling = mPrevSibling;
    }
    else
    {
        if (mNextSibling) mNextSibling->mPrevSibling = nullptr;
        if (mParent) mParent->mFirstChild = mNextSibling;
    }
    mPrevSibling = nullptr;
    mNextSibling = nullptr;
    mParent = nullptr;
}

void HB_Tree::insertAfter(HB_Tree* sibling)
{
    if (!sibling || sibling == this) return;
    // Must precede reading the sibling's links: if this node already follows sibling,
    // sibling->mNextSibling is this node, and it would become its own neighbour.
    unlink();
    mPrevSibling = sibling;
    mNextSibling = sibling->mNextSibling;
    mParent = sibling->mParent;
    sibling->mNextSibling = this;
    if (mNextSibling) mNextSibling->mPrevSibling = this;
}

void HB_Tree::insertBefore(HB_Tree* sibling)
{
    if (!sibling || sibling == this) return;
    // Unlinking first matters here as well: a node already standing before sibling would otherwise
    // take itself as its previous sibling.
    unlink();
    mPrevSibling = sibling->mPrevSibling;
    mParent = sibling->mParent;
    mNextSibling = sibling;
    sibling->mPrevSibling = this;
    // With no previous sibling the node is now first, so the parent's owning link must point to
    // it; a top-level chain has no such link.
    if (mPrevSibling)
        mPrevSibling->mNextSibling = this;
    else if (mParent)
        mParent->mFirstChild = this;
}

void HB_Tree::moveToFirst()
{
    // Moves the others behind this node, which keeps their order: for C in A, B, C the steps are
    // A, C, B and then C, A, B.
    while (mPrevSibling)
        mPrevSibling->insertAfter(this);
}

void HB_Tree::moveToLast()
{
    // The mirror image: for A in A, B, C the steps are B, A, C and then B, C, A.
    while (mNextSibling)
        mNextSibling->insertBefore(this);
}

// ---------------------------------------------------------------------------------------------
// HB_ObjectHost

namespace
{

// Growth in fixed steps by order of magnitude; from 100000 entries on it stays at +100000.
int32_t growthStep(int32_t capacity)
{
    // A capacity of 95 grows to 105, and the next step takes it to 205.
    if (capacity < 100) return 10;
    if (capacity < 1000) return 100;
    if (capacity < 10000) return 1000;
    if (capacity < 100000) return 10000;
    return 100000;
}

} // namespace

// A capacity of 1 holds no object, since one entry stays free; the first addObject grows it to 11.
HB_ObjectHost::HB_ObjectHost(int32_t capacity) : mCapacity(capacity > 1 ? capacity : 1)
{
    const size_t bytes = sizeof(Entry) * static_cast<size_t>(mCapacity);
    mEntries = static_cast<Entry*>(HB_STD::trackedMalloc(bytes, 16, __FILE__, __LINE__));
    std::memset(static_cast<void*>(mEntries), 0, bytes);
}

HB_ObjectHost::~HB_ObjectHost()
{
    // The base handler only clears mHost and does not call removeObject, so the entries stay put
    // during the loop. The name is read after the delivery, so a handler must not delete its
    // object here.
    for (int32_t i = 0; i < mCount; ++i)
    {
        HB_Object* object = mEntries[i].object;
        object->receiveMessage(nullptr, kAOMessageHostGone, 0, this);
        HB_STD::debugPrint("Object still alive while shutting down: %s", object->getName());
    }
    HB_STD::trackedFree(mEntries, __FILE__, __LINE__);
}

void HB_ObjectHost::grow()
{
    std::printf("Number of Objects exceeded %d. Please increase initial size in HB_Host!\n", mCapacity);
    std::fflush(stdout);
    mCapacity += growthStep(mCapacity);
    const size_t bytes = sizeof(Entry) * static_cast<size_t>(mCapacity);
    Entry* entries = static_cast<Entry*>(HB_STD::trackedMalloc(bytes, 16, __FILE__, __LINE__));
    std::memset(static_cast<void*>(entries), 0, bytes);
    std::memcpy(static_cast<void*>(entries), mEntries, sizeof(Entry) * static_cast<size_t>(mCount));
    HB_STD::trackedFree(mEntries, __FILE__, __LINE__);
    // Pointers into the old array are dead from here on; the indices kept in mHostEntry stay
    // right, because the order is unchanged.
    mEntries = entries;
}

void HB_ObjectHost::addObject(HB_Object* object)
{
    if (!object) return;
    // With capacity 10, adding the tenth object grows the array to 20.
    if (mCount >= mCapacity - 1) grow();
    // Later changes to the object's class flags do not reach this copy, while listen groups are
    // brought up to date by listenGroupsChanged.
    const Entry entry{object, object->getClassFlags(), object->getListenGroups()};
    mEntries[mCount] = entry;
    object->mHostEntry = mCount;
    // the newest entry has the highest index: a current list stays ascending
    for (uint32_t groups = entry.groups; groups != 0; groups &= groups - 1)
        if (Listeners& listeners = mListeners[static_cast<size_t>(std::countr_zero(groups))]; listeners.current)
            listeners.entries.push_back(mCount);
    ++mCount;
}

void HB_ObjectHost::removeObject(HB_Object* object)
{
    if (!object) return;
    if (const int32_t i = entryOf(object); i >= 0)
    {
        // Has to run before the entries are overwritten. The leaving object's groups lose an
        // index, and the last entry's groups see theirs change: with five entries, removing entry
        // 1 turns index 4 into 1.
        markStale(mEntries[i].groups | mEntries[mCount - 1].groups);
        mEntries[i] = mEntries[mCount - 1];
        // If the object is itself the last entry, this writes its own index, which the end of the
        // method resets to -1.
        mEntries[i].object->mHostEntry = i;
        mEntries[mCount - 1] = Entry{nullptr, 0, 0};
        --mCount;
    }
    // another host's object keeps its host: forgotten there, it would stay in that host's entries
    // after it is gone
    if (object->mHost != this) return;
    object->mHost = nullptr;
    object->mHostEntry = -1;
}

int32_t HB_ObjectHost::entryOf(const HB_Object* object) const
{
    const int32_t kept = object->mHostEntry;
    // The kept index counts only if that entry really holds this object; otherwise the array is
    // searched.
    if (kept >= 0 && kept < mCount && mEntries[kept].object == object) return kept;
    // an object another host holds the entry of; from the newest, as a tree going down leaves
    for (int32_t i = mCount - 1; i >= 0; --i)
        if (mEntries[i].object == object) return i;
    return -1;
}

int32_t HB_ObjectHost::broadcast(HB_Object* sender, uint32_t mask, HB_AOMessage message, int32_t value,
                                 void* data)
{
    // mCount and mEntries are read again after every delivery: handlers may add or remove.
    for (int32_t i = 0; i < mCount; ++i)
    {
        const Entry entry = mEntries[i];
        if (entry.object == sender) continue;
        // A mask of 0 addresses all objects; otherwise one shared bit is enough, so mask 6 reaches
        // an entry with flags 2 but not one with flags 1.
        if (mask != 0 && (entry.mask & mask) == 0) continue;
        entry.object->receiveMessage(sender, message, value, data);
    }
    return mCount;
}

int32_t HB_ObjectHost::broadcastToListeners(HB_Object* sender, uint32_t mask, uint32_t group,
                                            HB_AOMessage message, int32_t value, void* data)
{
    // Zero or several bits deliver nothing and just return the count. A single bit gives the
    // list's index, such as 3 for 0x8.
    if (!std::has_single_bit(group)) return mCount;
    const int index = std::countr_zero(group);
    // the next listener is looked up afresh after every delivery, as broadcast reads its entries
    for (int32_t i = nextListener(index, 0); i < mCount; i = nextListener(index, i + 1))
    {
        const Entry entry = mEntries[i];
        if (entry.object == sender) continue;
        if (mask != 0 && (entry.mask & mask) == 0) continue;
        entry.object->receiveMessage(sender, message, value, data);
    }
    return mCount;
}

void HB_ObjectHost::listenGroupsChanged(HB_Object* object)
{
    if (const int32_t i = entryOf(object); i >= 0)
    {
        // Covers the groups the entry had and those it has now, as the lists of either may lose or
        // gain this index.
        markStale(mEntries[i].groups | object->getListenGroups());
        mEntries[i].groups = object->getListenGroups();
    }
}

void HB_ObjectHost::markStale(uint32_t groups)
{
    // Each turn clears the lowest set bit, so 0x0A marks lists 1 and 3.
    for (; groups != 0; groups &= groups - 1)
        mListeners[static_cast<size_t>(std::countr_zero(groups))].current = false;
}

int32_t HB_ObjectHost::nextListener(int group, int32_t from)
{
    Listeners& listeners = mListeners[static_cast<size_t>(group)];
    if (!listeners.current)
    {
        listeners.entries.clear();
        for (int32_t i = 0; i < mCount; ++i)
            if ((mEntries[i].groups >> group) & 1u) listeners.entries.push_back(i);
        listeners.current = true;
    }
    // Searching by entry index, not by a position in the list, lets a send carry on after a
    // rebuild between deliveries. With entries 2, 5 and 9, from 3 gives 5, and from 10 gives
    // mCount, which ends the caller's loop.
    const auto next = std::lower_bound(listeners.entries.begin(), listeners.entries.end(), from);
    return next == listeners.entries.end() ? mCount : *next;
}

void HB_ObjectHost::setName(const char* name)
{
    HB_STD::copyString32(mName, name ? name : "");
}
