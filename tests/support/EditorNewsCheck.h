#pragma once
// What the engine leaves its editor besides values, written while the editor rests: messages for
// the editor and complex values marked for fetching again. A resting tick skips its reads while the
// engine's count of these stays where it found nothing, so each writer must move it. Shared by the
// format suites, so each bridge is checked against the real engine.

#include "ComplexRelayCheck.h"
#include "Engine/Manager/HB_AudioManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace editornews
{

// A named object the engine's messages address; keeps the subject of each one.
class MessageBox : public HB_ViewControl
{
  public:
    explicit MessageBox(HB_ViewMan* viewMan) : HB_ViewControl(viewMan, &kBounds) { setName("NewsBox"); }
    const char* getTypeName() const override { return "MessageBox"; }
    void receiveCom(const char* subject, const char* /*data*/) override { subjects.emplace_back(subject); }
    std::vector<std::string> subjects;

  private:
    static inline const HB_Rect kBounds{0.f, 0.f, 20.f, 20.f};
};

// What reached the editor so far: messages, and blocks of each of the two complex values.
struct Delivered
{
    size_t messages = 0, orders = 0, zones = 0;
    bool operator==(const Delivered&) const = default;
};

inline void PrintTo(const Delivered& d, std::ostream* out)
{
    *out << "{messages " << d.messages << ", orders " << d.orders << ", zones " << d.zones << "}";
}

// Each case writes while the editor has rested for some ticks; the next tick hands on everything
// but the second of two complex values, which the set gives out one a tick, so it comes in the tick
// after.
inline void expectNewsWrittenAtRestIsSeenNextTick(HB_AudioMan& engine, HB_View_Interface& bridge,
                                                  HB_ViewMan& viewMan)
{
    const HB_parameter* order = bridge.findParameter("Grid", "C-Ord");
    const HB_parameter* zones = bridge.findParameter("Noise1", "KVsc");
    ASSERT_NE(order, nullptr);
    ASSERT_NE(zones, nullptr);
    auto* orders = new complexrelay::BlockControl(&viewMan, *order);
    auto* zoneBlocks = new complexrelay::BlockControl(&viewMan, *zones);
    auto* box = new MessageBox(&viewMan);
    for (HB_ViewControl* control : std::initializer_list<HB_ViewControl*>{orders, zoneBlocks, box})
        viewMan.addTopControl(control, false);

    const auto message = [&engine] { engine.messageToInterCom("NewsBox", "news", "1"); };
    const auto markOrder = [&engine, order]
    { engine.getParaMan()->markComplexParameterChanged(order->paramNumber); };
    const auto markZones = [&engine, zones]
    { engine.getParaMan()->markComplexParameterChanged(zones->paramNumber); };
    const auto onAnotherThread = [](std::function<void()> write) { std::thread(std::move(write)).join(); };
    const struct
    {
        const char* what;
        std::function<void()> write;
        Delivered nextTick, tickAfter;
    } cases[] = {
        {"a message", message, {1, 0, 0}, {1, 0, 0}},
        {"a message from another thread", [&] { onAnotherThread(message); }, {1, 0, 0}, {1, 0, 0}},
        {"two messages", [&] { message(), message(); }, {2, 0, 0}, {2, 0, 0}},
        {"a complex value", markOrder, {0, 1, 0}, {0, 1, 0}},
        {"a complex value from another thread", [&] { onAnotherThread(markOrder); }, {0, 1, 0}, {0, 1, 0}},
        {"two complex values", [&] { markOrder(), markZones(); }, {0, 1, 0}, {0, 1, 1}},
        {"a message and a complex value", [&] { markZones(), message(); }, {1, 0, 1}, {1, 0, 1}},
    };
    for (int tick = 0; tick < 8; ++tick)
        viewMan.timerTick(); // the refreshes an opening editor asks for are served first
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (int tick = 0; tick < 4; ++tick)
            viewMan.timerTick();
        orders->delivered.clear();
        zoneBlocks->delivered.clear();
        box->subjects.clear();
        const auto delivered = [&] {
            return Delivered{box->subjects.size(), orders->delivered.size(), zoneBlocks->delivered.size()};
        };
        c.write();
        viewMan.timerTick();
        EXPECT_EQ(delivered(), c.nextTick);
        viewMan.timerTick();
        EXPECT_EQ(delivered(), c.tickAfter);
    }
}

} // namespace editornews
