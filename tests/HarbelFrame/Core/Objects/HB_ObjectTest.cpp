/*
 * Checks how objects register with a host, how the host hands messages to them and how tree nodes
 * pass their host on to the nodes below. Recording objects note what they receive, and the tests
 * read the order of the host's entries from the order in which a broadcast arrives. Removals are
 * compared with a plain vector changed by the same rule, and sends to listeners with a full
 * broadcast in a second world built alike. The tree tests link nodes made with new, which belong
 * to the tree once added and to the test again once unlinked.
 */
#include "Core/Objects/HB_Object.h"
#include "TestSupport.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace
{

// One received message. The pointers are kept for comparing addresses and own nothing.
struct Delivery
{
    HB_Object* receiver;
    HB_Object* sender;
    HB_AOMessage message;
    int32_t value;
    void* data;
};

using DeliveryLog = std::vector<Delivery>;

// Records every message it receives, then lets the base handle it.
class Probe : public HB_Object
{
  public:
    Probe(DeliveryLog* log, uint32_t classFlags, HB_ObjectHost* host) : mLog(log)
    {
        // Set before setHost, because the host takes the flags over at registration; a later
        // change counts for masked broadcasts only after registering again.
        mClassFlags = classFlags;
        if (host) setHost(host);
    }
    // Registers through the base constructor, before the flags are set.
    Probe(DeliveryLog* log, HB_ObjectHost* host, uint32_t classFlags) : HB_Object(host), mLog(log)
    {
        mClassFlags = classFlags;
    }

    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override
    {
        // Noted before the base class acts, so a request stands in the log ahead of any reply it
        // causes.
        if (mLog) mLog->push_back({this, sender, message, value, data});
        HB_Object::receiveMessage(sender, message, value, data);
    }
    const char* getName() const override { return "Probe"; }

  private:
    DeliveryLog* mLog;
};

std::vector<HB_Object*> receivers(const DeliveryLog& log)
{
    std::vector<HB_Object*> result;
    for (const Delivery& d : log)
        result.push_back(d.receiver);
    return result;
}

// The registration order, seen through a broadcast from outside.
std::vector<HB_Object*> entryOrder(HB_ObjectHost& host, DeliveryLog& log)
{
    log.clear();
    // Mask 0 lets every entry through and a null sender leaves nobody out, so the log lists all
    // entries in order. Earlier deliveries in the log are lost.
    host.broadcast(nullptr, 0, 99, 0, nullptr);
    return receivers(log);
}

// ---------------------------------------------------------------------------------------------
// Host capacity

struct GrowthCase
{
    int32_t capacity;
    int32_t grownTo;
};

class HostGrowth : public testing::TestWithParam<GrowthCase>
{
};

TEST_P(HostGrowth, KeepsOneEntryFreeThenGrowsByItsStep)
{
    const GrowthCase c = GetParam();
    // Declared before the objects, so that they are destroyed and leave the host while it still
    // exists.
    HB_ObjectHost host(c.capacity);
    DeliveryLog log;
    // A deque does not move its elements when it grows at the end; the host holds their addresses.
    std::deque<Probe> objects;

    testing::internal::CaptureStdout();
    // One object fewer than the capacity fits without growth. For capacity 1 the loop adds none,
    // and the first object already makes the host grow.
    for (int32_t i = 0; i < c.capacity - 1; ++i)
        objects.emplace_back(&log, 0u, &host);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(host.getCapacity(), c.capacity);

    testing::internal::CaptureStdout();
    objects.emplace_back(&log, 0u, &host);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Number of Objects exceeded " +
                                                          std::to_string(c.capacity) +
                                                          ". Please increase initial size in HB_Host!\n");
    EXPECT_EQ(host.getCapacity(), c.grownTo);
    EXPECT_EQ(host.getCount(), c.capacity);

    // Every entry survived the move to the new array, in order.
    const std::vector<HB_Object*> order = entryOrder(host, log);
    ASSERT_EQ(order.size(), objects.size());
    // ASSERT instead of EXPECT: with up to 100000 objects, one misplaced entry could otherwise
    // print a flood of failures.
    for (size_t i = 0; i < order.size(); ++i)
        ASSERT_EQ(order[i], &objects[i]);
}

// In these cases the step is the largest power of ten not above the capacity, but at least 10: 1 +
// 10, 99 + 10, 100 + 100, 256 + 100, 9999 + 1000, 10000 + 10000. The pairs 99/100 and 9999/10000
// sit on both sides of a change of step.
INSTANTIATE_TEST_SUITE_P(Steps, HostGrowth,
                         testing::Values(GrowthCase{1, 11}, GrowthCase{99, 109}, GrowthCase{100, 200},
                                         GrowthCase{256, 356}, GrowthCase{9999, 10999},
                                         GrowthCase{10000, 20000}, GrowthCase{100000, 200000}),
                         [](const testing::TestParamInfo<GrowthCase>& info)
                         { return "Capacity" + std::to_string(info.param.capacity); });

TEST(ObjectHost, CapacityBelowOneCountsAsOne)
{
    // Treated as 1, which leaves no spare entry: the first object makes the host grow by 10 to 11.
    HB_ObjectHost host(0);
    DeliveryLog log;
    testing::internal::CaptureStdout();
    Probe a(&log, 0u, &host);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Number of Objects exceeded 1. Please increase initial size in HB_Host!\n");
    EXPECT_EQ(host.getCapacity(), 11);
}

// ---------------------------------------------------------------------------------------------
// Registration, removal, broadcast

TEST(ObjectHost, RemovalMovesTheLastEntryIntoTheGap)
{
    HB_ObjectHost host(16);
    DeliveryLog log;
    Probe a(&log, 0u, &host), b(&log, 0u, &host), c(&log, 0u, &host);

    // The entries a, b, c become c, b: removal does not keep the order of registration.
    a.setHost(nullptr);
    EXPECT_EQ(entryOrder(host, log), (std::vector<HB_Object*>{&c, &b}));
    EXPECT_EQ(host.getCount(), 2);
}

TEST(ObjectHost, RemovingAnUnregisteredObjectOnlyClearsItsHost)
{
    HB_ObjectHost host(16);
    DeliveryLog log;
    Probe a(&log, 0u, &host), b(&log, 0u, &host);

    host.removeObject(&a);
    EXPECT_EQ(a.getHost(), nullptr);
    // The object has no entry any more; the count must not drop a second time.
    host.removeObject(&a);
    EXPECT_EQ(host.getCount(), 1);
    EXPECT_EQ(entryOrder(host, log), (std::vector<HB_Object*>{&b}));
}

// Removals in any order, with entries moved by earlier ones, objects that left and came back, and
// an object of another host, leave the entries a removal by search leaves: each moved entry still
// finds its own place.
struct RemovalCase
{
    // Becomes part of the test's name, so it has to be unique and made of letters and digits.
    const char* name;
    std::vector<int> steps; // an id removes that object; ~id registers it again at the end
};

// GoogleTest finds this overload by the argument's type and shows the name instead of the raw
// bytes of the case.
void PrintTo(const RemovalCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostRemovals : public testing::TestWithParam<RemovalCase>
{
};

TEST_P(HostRemovals, LeaveTheEntriesASearchWouldLeave)
{
    constexpr int kObjects = 8;
    // With room for 4, the host grows while the eight objects register, so the removals also work
    // on entries that were moved to a new array.
    HB_ObjectHost host(4), other(4);
    DeliveryLog log;
    testing::internal::CaptureStdout(); // the hosts' notes on growing
    std::deque<Probe> objects;
    std::vector<HB_Object*> expected;
    for (int i = 0; i < kObjects; ++i)
        expected.push_back(&objects.emplace_back(&log, 0u, &host));
    // It is the first entry of other, a place that one of the objects holds in host, so a host
    // that went by the index alone would remove the wrong entry.
    Probe stranger(&log, 0u, &other); // its entry index means nothing in host
    for (const int step : GetParam().steps)
    {
        // The complement is negative for every id, 0 included (~0 is -1), which a minus sign could
        // not offer; a second complement gives the id back.
        if (step < 0)
        {
            objects[static_cast<size_t>(~step)].setHost(&host);
            expected.push_back(&objects[static_cast<size_t>(~step)]);
            continue;
        }
        HB_Object* object = step == kObjects ? static_cast<HB_Object*>(&stranger) : &objects[static_cast<size_t>(step)];
        host.removeObject(object);
        // The model: the last element takes the place of the removed one. An object that is not in
        // it, the stranger or one removed twice, changes nothing.
        const auto at = std::find(expected.begin(), expected.end(), object);
        if (at == expected.end()) continue;
        *at = expected.back();
        expected.pop_back();
    }
    // MovedEntriesLeaveLater, for example: removing 0 puts 7 first, removing 7 then puts 6 there,
    // and after 1, 6 and 2 have gone the entries are 4, 5, 3.
    EXPECT_EQ(entryOrder(host, log), expected);
    EXPECT_EQ(host.getCount(), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(stranger.getHost(), &other) << "a host refuses another host's object";
    EXPECT_EQ(other.getCount(), 1);
    // The text is of no interest, but the capture has to be ended before another one can start.
    testing::internal::GetCapturedStdout();
}

// id 8 is the other host's object
INSTANTIATE_TEST_SUITE_P(Orders, HostRemovals,
                         testing::Values(RemovalCase{"NewestFirst", {7, 6, 5, 4, 3, 2, 1, 0}},
                                         RemovalCase{"OldestFirst", {0, 1, 2, 3, 4, 5, 6, 7}},
                                         RemovalCase{"MovedEntriesLeaveLater", {0, 7, 1, 6, 2}},
                                         RemovalCase{"TwiceAndStranger", {3, 3, 8, 5, 8}},
                                         RemovalCase{"BackAfterLeaving", {2, ~2, 0, 2, ~0, 1, 0}}),
                         [](const testing::TestParamInfo<RemovalCase>& info) { return info.param.name; });

TEST(ObjectHost, BroadcastSkipsTheSenderAndFiltersByMask)
{
    HB_ObjectHost host(16);
    DeliveryLog log;
    Probe sender(&log, 2u, &host);
    Probe two(&log, 2u, &host);
    Probe one(&log, 1u, &host);
    Probe three(&log, 3u, &host);
    Probe early(&log, &host, 2u); // registered by the base constructor: mask 0

    int data = 0;
    log.clear();
    // The result is the number of registered objects, the skipped sender included: 5, although
    // four receive the message.
    EXPECT_EQ(host.broadcast(&sender, 0, 5, 7, &data), 5);
    EXPECT_EQ(receivers(log), (std::vector<HB_Object*>{&two, &one, &three, &early}));
    for (const Delivery& d : log)
    {
        EXPECT_EQ(d.sender, &sender);
        EXPECT_EQ(d.message, 5);
        EXPECT_EQ(d.value, 7);
        EXPECT_EQ(d.data, &data);
    }

    log.clear();
    sender.broadcastMessage(2, 5, 7, &data);
    // Mask 2 shares a bit with the flags 2 and 3 but not with 1. The object early is left out, as
    // its entry still holds mask 0, whatever its flags say now.
    EXPECT_EQ(receivers(log), (std::vector<HB_Object*>{&two, &three}));

    // Re-registering with the same host takes the current flags and moves to the end.
    early.setHost(&host);
    log.clear();
    sender.broadcastMessage(2, 5, 7, &data);
    EXPECT_EQ(receivers(log), (std::vector<HB_Object*>{&two, &three, &early}));
}

TEST(ObjectHost, BroadcastReachesObjectsRegisteredDuringIt)
{
    // Capacity 2: the registration inside the handler also reallocates the entries.
    HB_ObjectHost host(2);
    DeliveryLog log;
    // Declared after the host and the log, so the object made during the broadcast is destroyed
    // before both.
    std::unique_ptr<Probe> late;
    // A Probe that runs a given action once, in the middle of a delivery.
    class Spawner : public Probe
    {
      public:
        using Probe::Probe;
        std::function<void()> onMessage;
        void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override
        {
            Probe::receiveMessage(sender, message, value, data);
            // The action is taken out of the member before it runs, so a message that arrives
            // meanwhile cannot start it again.
            if (onMessage) std::exchange(onMessage, nullptr)();
        }
    };
    Spawner spawner(&log, 0u, &host);
    spawner.onMessage = [&] { late = std::make_unique<Probe>(&log, 0u, &host); };

    testing::internal::CaptureStdout();
    // The first object leaves no more than the spare entry, so the second one triggers the growth
    // while the loop is under way. The loop still reaches it, and the result counts it.
    EXPECT_EQ(host.broadcast(nullptr, 0, 3, 0, nullptr), 2);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(receivers(log), (std::vector<HB_Object*>{&spawner, late.get()}));
}

TEST(Object, ReplyRequestIsAnsweredWithSwappedNumbers)
{
    HB_ObjectHost host(16);
    DeliveryLog log;
    Probe engine(&log, 0u, &host);
    Probe a(&log, 2u, &host), b(&log, 2u, &host);
    int data = 0;

    log.clear();
    // Message and value trade places in the answer: the request carries 25 as its value, and the
    // reply is message 25 with the request's number as its value.
    engine.broadcastMessage(2, kAOMessageReplyRequest, 25, &data);

    std::vector<HB_Object*> repliers;
    for (const Delivery& d : log)
    {
        // The log also holds the requests as a and b received them; only what came back to the
        // engine is examined.
        if (d.receiver != &engine) continue;
        EXPECT_EQ(d.message, 25);
        EXPECT_EQ(d.value, kAOMessageReplyRequest);
        EXPECT_EQ(d.data, &data);
        repliers.push_back(d.sender);
    }
    // The replies are there as soon as the broadcast returns: each is sent from within the
    // receiver's handler.
    EXPECT_EQ(repliers, (std::vector<HB_Object*>{&a, &b}));
}

TEST(Object, WithoutHostBroadcastAndReplyToNoneDoNothing)
{
    DeliveryLog log;
    Probe lonely(&log, 0u, nullptr);
    lonely.broadcastMessage(0, 5, 0, nullptr);
    // The request names no sender, so there is nobody to answer.
    lonely.receiveMessage(nullptr, kAOMessageReplyRequest, 25, nullptr);
    ASSERT_EQ(log.size(), 1u); // only the request itself
}

TEST(Object, CopyRegistersWithTheSameHostAndAssignmentTakesOnlyTheHost)
{
    HB_ObjectHost host(16), other(16);
    DeliveryLog log;
    Probe original(&log, 2u, &host);
    // The copy gets an entry of its own, which raises the count to 2, and takes the flags along.
    Probe copy(original);
    EXPECT_EQ(copy.getHost(), &host);
    EXPECT_EQ(copy.getClassFlags(), 2u);
    EXPECT_EQ(host.getCount(), 2);

    Probe target(&log, 1u, &other);
    // The target leaves its old host and enters the new one, but keeps its own flags and its place
    // in memory.
    target = original;
    EXPECT_EQ(target.getHost(), &host);
    EXPECT_EQ(target.getClassFlags(), 1u);
    EXPECT_EQ(other.getCount(), 0);
    EXPECT_EQ(host.getCount(), 3);
}

TEST(ObjectHost, DestructionTellsAndReportsObjectsStillRegistered)
{
    LogCapture capture;
    DeliveryLog log;
    auto host = std::make_unique<HB_ObjectHost>(16);
    // Kept for comparison only; it must not be dereferenced after the reset.
    HB_ObjectHost* hostAddress = host.get();
    Probe a(&log, 0u, host.get()), b(&log, 0u, host.get());

    log.clear();
    // The reverse of the usual order: the host goes first, while both objects still point to it.
    host.reset();

    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(receivers(log), (std::vector<HB_Object*>{&a, &b}));
    for (const Delivery& d : log)
    {
        EXPECT_EQ(d.sender, nullptr);
        EXPECT_EQ(d.message, kAOMessageHostGone);
        EXPECT_EQ(d.value, 0);
        // The message has no sender, so the address of the host that is going away travels as
        // data.
        EXPECT_EQ(d.data, hostAddress);
    }
    EXPECT_EQ(a.getHost(), nullptr); // their destructors leave the freed host alone
    std::vector<std::string> reports;
    // Other lines may be in the log; only the reports about living objects are compared.
    for (const std::string& line : capture.lines())
        if (line.starts_with("Object still alive")) reports.push_back(line);
    EXPECT_EQ(reports, (std::vector<std::string>{"Object still alive while shutting down: Probe",
                                                 "Object still alive while shutting down: Probe"}));
}

// ---------------------------------------------------------------------------------------------
// Sending to listeners alone

constexpr uint32_t kGroup = 1u << 3, kOtherGroup = 1u << 4;
constexpr HB_AOMessage kSent = 46;

// Listener refers to the world and the world contains listeners, so the members that need the
// complete world are defined below it.
struct ListenWorld;

// A numbered object of a world; it may listen and may change the world when it first hears kSent.
class Listener : public HB_Object
{
  public:
    Listener(ListenWorld& world, int id, uint32_t groups, uint32_t classFlags);
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    using HB_Object::listenFor;

    // Runs in the middle of a delivery and may add, remove or alter objects of the same world.
    std::function<void()> onHeard;

  private:
    ListenWorld& mWorld;
    int mId;
};

// A host and its objects as a case builds them; built twice alike, to send once each way.
struct ListenWorld
{
    // The id is the object's position in objects, which operator[] and remove rely on; nothing may
    // be erased from that vector.
    Listener& add(uint32_t groups, uint32_t classFlags = 1u)
    {
        objects.push_back(std::make_unique<Listener>(*this, static_cast<int>(objects.size()), groups, classFlags));
        return *objects.back();
    }
    Listener& operator[](int id) { return *objects[static_cast<size_t>(id)]; }
    // Takes the object out of the host but does not destroy it. Ids stay valid, and a handler can
    // remove its own object while it runs.
    void remove(int id) { host.removeObject(objects[static_cast<size_t>(id)].get()); }

    // Must stand before objects, so that the listeners are destroyed and leave the host before it
    // goes.
    HB_ObjectHost host{4}; // small: registrations while a message goes round reallocate the entries
    std::vector<std::unique_ptr<Listener>> objects;
    std::vector<int> heard;    // the listeners of kGroup reached, in order
    std::vector<int> bystanders; // the others reached
};

// Groups and flags are set before registration, so the new entry starts with both. Some cases call
// listenFor later, on an object that is already registered.
Listener::Listener(ListenWorld& world, int id, uint32_t groups, uint32_t classFlags) : mWorld(world), mId(id)
{
    mClassFlags = classFlags;
    listenFor(groups);
    setHost(&world.host);
}

void Listener::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    // Noted before onHeard runs, so that the order of the ids is the order of delivery whatever
    // the handler changes. An object of the other group counts as a bystander.
    if (message == kSent) ((getListenGroups() & kGroup) ? mWorld.heard : mWorld.bystanders).push_back(mId);
    // Emptied before the call, so the handler works once and the second round of the test changes
    // nothing.
    if (message == kSent && onHeard) std::exchange(onHeard, nullptr)();
    HB_Object::receiveMessage(sender, message, value, data);
}

// One arrangement of a world and how to send in it. build runs once for each of the two worlds, so
// it must do the same thing each time and touch only the world it is given.
struct ListenCase
{
    const char* name;
    std::function<void(ListenWorld&)> build;
    // Zero lets all flags through. MaskAndSender has the flags 1, 2, 3, 2 with mask 2 and sender
    // 3, so the ids 1 and 2 hear the message.
    uint32_t mask = 0;
    int sender = -1; // none
};

void PrintTo(const ListenCase& c, std::ostream* os)
{
    *os << c.name;
}

class ListenersAlone : public testing::TestWithParam<ListenCase>
{
};

// A send to the listeners reaches exactly the listeners a broadcast reaches, in its order, however
// the host's entries were moved before or while it goes round.
TEST_P(ListenersAlone, ReachesTheListenersABroadcastReachesInItsOrder)
{
    const ListenCase& c = GetParam();
    // Handlers may change a world during the send, so each way of sending needs a fresh one.
    ListenWorld everyone, listeners;
    testing::internal::CaptureStdout(); // the host's notes on growing
    c.build(everyone);
    c.build(listeners);
    HB_Object* sentBy = c.sender >= 0 ? &everyone[c.sender] : nullptr;
    everyone.host.broadcast(sentBy, c.mask, kSent, 0, nullptr);
    // The sender has to be the object of the world being sent in; its twin in the other world
    // would not be recognised and skipped.
    sentBy = c.sender >= 0 ? &listeners[c.sender] : nullptr;
    const int32_t count = listeners.host.broadcastToListeners(sentBy, c.mask, kGroup, kSent, 0, nullptr);

    // Only listeners of the group are compared. The broadcast also fills the bystanders of its own
    // world, while the send to listeners must leave them empty.
    EXPECT_EQ(listeners.heard, everyone.heard);
    EXPECT_TRUE(listeners.bystanders.empty());
    // Like a broadcast, the call returns the number of registered objects and not the number
    // reached.
    EXPECT_EQ(count, listeners.host.getCount());
    // and again, with nothing changing while it goes round
    everyone.heard.clear();
    listeners.heard.clear();
    // The handlers are used up, so this round shows whether the order of the listeners is still
    // right after the changes of the first.
    everyone.host.broadcast(nullptr, c.mask, kSent, 0, nullptr);
    listeners.host.broadcastToListeners(nullptr, c.mask, kGroup, kSent, 0, nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(listeners.heard, everyone.heard);
}

// Ids in the order made; "L" listens for the group, "o" for another, "-" for none.
void addAll(ListenWorld& w, const char* kinds)
{
    // "L-o" makes id 0 a listener of kGroup, id 1 a listener of nothing and id 2 a listener of
    // kOtherGroup.
    for (const char* k = kinds; *k; ++k)
        w.add(*k == 'L' ? kGroup : *k == 'o' ? kOtherGroup : 0u);
}

// In RemovalMovesAListenerForward the entries 0 to 4 become 4, 1, 2, 3, so the listeners are due
// in the order 4, 1, 3; keeping them in order of registration would give 1, 3, 4.
const ListenCase kListenCases[] = {
    {"Interleaved", [](ListenWorld& w) { addAll(w, "L-oLL-o-L"); }},
    {"NoneListens", [](ListenWorld& w) { addAll(w, "--o-"); }},
    // the last entry, a listener, moves into the gap ahead of the others
    {"RemovalMovesAListenerForward", [](ListenWorld& w) { addAll(w, "-L-LL"); w.remove(0); }},
    {"RemovedListener", [](ListenWorld& w) { addAll(w, "L-LL-"); w.remove(2); w.remove(0); }},
    {"ReRegisteredListenerGoesLast", [](ListenWorld& w) { addAll(w, "LLL-"); w[0].setHost(nullptr); w[0].setHost(&w.host); }},
    {"ListensOnceRegistered", [](ListenWorld& w) { addAll(w, "L--L"); w[2].listenFor(kGroup | kOtherGroup); }},
    {"CopyListensAsItsOriginal",
     [](ListenWorld& w)
     {
         // The copy also copies mId and is noted as 1 like its original, though it stands at
         // position 3; the listener added next has id 4.
         addAll(w, "-L-");
         w.objects.push_back(std::make_unique<Listener>(w[1])); // registered as a copy, behind the rest
         w.add(kGroup);
     }},
    {"MaskAndSender", [](ListenWorld& w) { w.add(kGroup, 1u); w.add(kGroup, 2u); w.add(kGroup, 3u); w.add(kGroup, 2u); }, 2u, 3},
    {"HandlerRemovesALaterListener", [](ListenWorld& w) { addAll(w, "L-LLL"); w[0].onHeard = [&w] { w.remove(2); }; }},
    // the move puts the last listener behind the one hearing: the round passes it, as a broadcast does
    {"HandlerRemovesAnEarlierEntry", [](ListenWorld& w) { addAll(w, "-LLLL"); w[2].onHeard = [&w] { w.remove(0); }; }},
    {"HandlerRemovesItself", [](ListenWorld& w) { addAll(w, "LLL-L"); w[1].onHeard = [&w] { w.remove(1); }; }},
    {"HandlerRegistersListeners",
     [](ListenWorld& w)
     {
         // Three objects fill the host of 4 up to its spare entry, so the first add in the handler
         // already reallocates the entries.
         addAll(w, "L-L");
         // Object 2 holds the last entry, so the new ones arrive just as the round would end. A
         // broadcast reaches objects registered during it, so 3 and 5 are heard as well.
         w[2].onHeard = [&w]
         {
             w.add(kGroup);
             w.add(0u);
             w.add(kGroup);
         };
     }},
    {"HandlerMakesAnotherListen", [](ListenWorld& w) { addAll(w, "L--L-"); w[0].onHeard = [&w] { w[4].listenFor(kGroup); }; }},
};

INSTANTIATE_TEST_SUITE_P(ObjectHost, ListenersAlone, testing::ValuesIn(kListenCases),
                         [](const testing::TestParamInfo<ListenCase>& info) { return info.param.name; });

TEST(ObjectHost, SendingToListenersTakesOneGroupAtATime)
{
    ListenWorld w;
    testing::internal::CaptureStdout();
    addAll(w, "LLo");
    testing::internal::GetCapturedStdout();
    // Both groups have listeners here, yet a value with two group bits reaches none of them, and
    // neither does zero.
    w.host.broadcastToListeners(nullptr, 0, kGroup | kOtherGroup, kSent, 0, nullptr);
    w.host.broadcastToListeners(nullptr, 0, 0, kSent, 0, nullptr);
    EXPECT_TRUE(w.heard.empty());
    EXPECT_TRUE(w.bystanders.empty());
}

// ---------------------------------------------------------------------------------------------
// Tree

// A named node that records when it is destroyed.
class Node : public HB_Tree
{
  public:
    Node(std::string name, std::vector<std::string>* deaths = nullptr)
        : mName(std::move(name)), mDeaths(deaths)
    {
    }
    // Runs before the base destructor, which deletes the children, so a parent is noted ahead of
    // its children.
    ~Node() override
    {
        if (mDeaths) mDeaths->push_back(mName);
    }
    const char* getName() const override { return mName.c_str(); }

  private:
    std::string mName;
    std::vector<std::string>* mDeaths;
};

// Checks the links on the way, so each comparison of names also verifies that every child points
// to this parent and each next sibling points back.
std::vector<std::string> objectChildNames(const HB_Tree& parent)
{
    std::vector<std::string> names;
    for (HB_Tree* n = parent.getFirstChild(); n; n = n->getNextSibling())
    {
        EXPECT_EQ(n->getParent(), &parent);
        if (n->getNextSibling())
        {
            EXPECT_EQ(n->getNextSibling()->getPrevSibling(), n);
        }
        names.push_back(n->getName());
    }
    return names;
}

// root
//   alpha
//     alphabet
//   beta
//   alp
class TreeTest : public testing::Test
{
  protected:
    TreeTest()
    {
        root.add(alpha);
        alpha->add(alphabet);
        root.add(beta);
        root.add(alp);
    }

    // Lives in the fixture, while the others come from new. Once added they belong to the tree and
    // go with root; a node that a test unlinks has to be deleted by that test.
    Node root{"root"};
    Node* alpha = new Node("alpha");
    Node* alphabet = new Node("alphabet");
    Node* beta = new Node("beta");
    Node* alp = new Node("alp");
};

TEST_F(TreeTest, AddAppendsChildrenUnderTheSameParent)
{
    EXPECT_EQ(objectChildNames(root), (std::vector<std::string>{"alpha", "beta", "alp"}));
    EXPECT_EQ(alpha->getPrevSibling(), nullptr);
    EXPECT_EQ(root.getNumChildren(), 3);
    EXPECT_EQ(alpha->getNumChildren(), 1);
    EXPECT_EQ(alphabet->getNumChildren(), 0);
    EXPECT_STREQ(HB_Tree().getName(), "Tree Object");
    EXPECT_STREQ(HB_Object().getName(), "Object");
}

TEST_F(TreeTest, FindsByNameAndPrefixDepthFirst)
{
    EXPECT_EQ(root.findByName("alp"), alp);
    EXPECT_EQ(root.findByName("alphabet"), alphabet);
    EXPECT_EQ(root.findByName("al"), nullptr);
    // The second argument is the number of characters to compare; 0 stands for the whole text.
    // With 4, only the "beta" of "betamax" counts.
    EXPECT_EQ(root.findByNamePrefix("alp", 0), alpha);       // before its child and later siblings
    EXPECT_EQ(root.findByNamePrefix("alphab", 0), alphabet); // the child before the next sibling
    EXPECT_EQ(root.findByNamePrefix("betamax", 4), beta);
    EXPECT_EQ(root.findByNamePrefix("gamma", 0), nullptr);
    EXPECT_EQ(alphabet->findByName("beta"), nullptr); // a subtree without following siblings
    EXPECT_EQ(alpha->findByName("alp"), alp);         // following siblings are searched too
}

TEST_F(TreeTest, FindsTheFirstOfTwoNamesakesInDepthFirstOrder)
{
    Node* deepBeta = new Node("beta"); // under alpha's child: before the top-level beta
    alphabet->add(deepBeta);
    Node* unnamed = new Node("");
    beta->add(unnamed);
    EXPECT_EQ(root.findByName("beta"), deepBeta);
    // The search starts with the node it is called on, not with its children.
    EXPECT_EQ(beta->findByName("beta"), beta);
    // An empty name is a name like others and finds the node that has it; null finds nothing.
    EXPECT_EQ(root.findByName(""), unnamed);
    EXPECT_EQ(root.findByName(nullptr), nullptr);
    EXPECT_EQ(root.findByName("b"), nullptr); // a first letter that matches is not enough
}

TEST_F(TreeTest, RootIsTheFirstNodeOfTheTopLevel)
{
    EXPECT_EQ(alphabet->getRoot(), &root);
    EXPECT_EQ(root.getRoot(), &root);

    Node* top2 = new Node("top2");
    Node* leaf = new Node("leaf");
    root.addSibling(top2);
    top2->add(leaf);
    // The climb from leaf ends at top2, which has no parent either; the result is the first node
    // of that level, not the ancestor itself.
    EXPECT_EQ(leaf->getRoot(), &root);
}

TEST_F(TreeTest, UnlinkKeepsChildrenAndMendsTheChain)
{
    beta->unlink();
    EXPECT_EQ(objectChildNames(root), (std::vector<std::string>{"alpha", "alp"}));
    EXPECT_EQ(beta->getParent(), nullptr);
    EXPECT_EQ(beta->getPrevSibling(), nullptr);
    EXPECT_EQ(beta->getNextSibling(), nullptr);
    // An unlinked node is no longer deleted with the tree.
    delete beta;

    // The first child is the special case: the parent's own pointer has to move on to the next
    // one.
    alpha->unlink();
    EXPECT_EQ(objectChildNames(root), (std::vector<std::string>{"alp"}));
    EXPECT_EQ(alp->getPrevSibling(), nullptr);
    EXPECT_EQ(alpha->getFirstChild(), alphabet);
    // Deletes alphabet too, which stayed below it.
    delete alpha;
}

TEST_F(TreeTest, InsertAfterAndBefore)
{
    // The node is already in the chain, so it must be taken out of its old place before it is
    // linked into the new one.
    alpha->insertAfter(alp);
    EXPECT_EQ(objectChildNames(root), (std::vector<std::string>{"beta", "alp", "alpha"}));
    // The new place is ahead of the first child, so the parent's first-child pointer changes as
    // well.
    alpha->insertBefore(beta);
    EXPECT_EQ(objectChildNames(root), (std::vector<std::string>{"alpha", "beta", "alp"}));
    alp->insertBefore(beta);
    EXPECT_EQ(objectChildNames(root), (std::vector<std::string>{"alpha", "alp", "beta"}));

    // A node from another parent takes the new place and parent.
    alphabet->insertAfter(alpha);
    EXPECT_EQ(objectChildNames(root), (std::vector<std::string>{"alpha", "alphabet", "alp", "beta"}));
    EXPECT_EQ(alpha->getNumChildren(), 0);
}

TEST_F(TreeTest, MoveToFirstAndLast)
{
    alp->moveToFirst();
    EXPECT_EQ(objectChildNames(root), (std::vector<std::string>{"alp", "alpha", "beta"}));
    // Repeated on purpose: a node already in its place must not be linked to itself or lost.
    alp->moveToFirst();
    EXPECT_EQ(objectChildNames(root), (std::vector<std::string>{"alp", "alpha", "beta"}));
    alpha->moveToLast();
    EXPECT_EQ(objectChildNames(root), (std::vector<std::string>{"alp", "beta", "alpha"}));
    alpha->moveToLast();
    EXPECT_EQ(objectChildNames(root), (std::vector<std::string>{"alp", "beta", "alpha"}));
    alp->moveToLast();
    EXPECT_EQ(objectChildNames(root), (std::vector<std::string>{"beta", "alpha", "alp"}));
}

TEST(Tree, AddedNodesTakeTheParentsHostWithTheirSubtrees)
{
    HB_ObjectHost host(16), other(16);
    Node root("root");
    root.setHost(&host);
    Node* child = new Node("child");
    Node* grandchild = new Node("grandchild");
    // Linked before either node has a host; the add to root then has to carry the host two levels
    // down.
    child->add(grandchild);
    root.add(child);
    EXPECT_EQ(child->getHost(), &host);
    EXPECT_EQ(grandchild->getHost(), &host);

    Node* second = new Node("second");
    root.add(second);
    EXPECT_EQ(second->getHost(), &host);
    EXPECT_EQ(host.getCount(), 4);

    // The same host again: the subtree is not visited.
    grandchild->setHost(&other);
    // Root already has this host, so the call stops there and grandchild keeps the different one.
    root.setHost(&host);
    EXPECT_EQ(grandchild->getHost(), &other);

    // A new host: the node, its subtree and its following siblings move.
    child->setHost(nullptr);
    child->setHost(&other);
    EXPECT_EQ(second->getHost(), &other);
    EXPECT_EQ(root.getHost(), &host);
    EXPECT_EQ(host.getCount(), 1);
    // The three are child, grandchild and second; the parent is not affected by a change below it.
    EXPECT_EQ(other.getCount(), 3);
}

TEST(Tree, CopyIsInNoTreeAndAssignmentTakesOnlyTheHost)
{
    HB_ObjectHost host(16);
    HB_Tree root;
    root.setHost(&host);
    root.add(new HB_Tree());

    // The copy registers with the host but starts without children, so no node ends up with two
    // owners.
    HB_Tree copy(root);
    EXPECT_EQ(copy.getHost(), &host);
    EXPECT_EQ(copy.getFirstChild(), nullptr);

    HB_Tree target;
    HB_Tree* targetChild = new HB_Tree();
    target.add(targetChild);
    target = root;
    EXPECT_EQ(target.getFirstChild(), targetChild);
    EXPECT_EQ(target.getHost(), &host);
    // The assignment leaves the child in place and passes the new host on to it.
    EXPECT_EQ(targetChild->getHost(), &host);
}

TEST(Tree, DeletingARootDeletesSubtreesAndFollowingSiblingsAndUnregisters)
{
    HB_ObjectHost host(16);
    std::vector<std::string> deaths;
    // A plain pointer, since the delete below is the step under test; it takes the other five
    // nodes along.
    auto* root = new Node("root", &deaths);
    root->setHost(&host);
    auto* a = new Node("a", &deaths);
    root->add(a);
    a->add(new Node("a1", &deaths));
    root->add(new Node("b", &deaths));
    auto* sibling = new Node("sibling", &deaths);
    root->addSibling(sibling);
    sibling->add(new Node("s1", &deaths));
    EXPECT_EQ(host.getCount(), 6);

    delete root;
    // Each node goes before its children, and a whole subtree before the next sibling. The
    // siblings that follow the root are deleted as well, though they are not below it.
    EXPECT_EQ(deaths, (std::vector<std::string>{"root", "a", "a1", "b", "sibling", "s1"}));
    EXPECT_EQ(host.getCount(), 0);
}

TEST(Tree, DeletingALongSiblingChainKeepsTheStack)
{
    auto* root = new HB_Tree();
    HB_Tree* last = root->getFirstChild();
    for (int i = 0; i < 500000; ++i)
    {
        auto* node = new HB_Tree();
        // Only the first node goes through add. The later ones are linked straight behind last, so
        // building the chain needs no search for its end.
        if (last)
            node->insertAfter(last);
        else
            root->add(node);
        last = node;
    }
    EXPECT_EQ(root->getNumChildren(), 500000);
    delete root; // would overflow the stack if each node deleted the next
}

} // namespace
