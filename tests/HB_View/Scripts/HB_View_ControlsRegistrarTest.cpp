/*
 * Checks the registry of control types and value converters that open editors share. Two
 * HB_ViewMan objects alive together hand out the same registry pointer, and once both are gone the
 * next one gets a new, empty registry. Types and converters are found by exact name, and the first
 * registration under a name stays. Refused registrations and failed type lookups show in the log,
 * so a LogCapture is set up or cleared just before the calls it watches.
 */
#include "Scripts/HB_View_ControlsRegistrar.h"

#include "Model/HB_ValueToString.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <string>

using viewcoretest::TableBridge;
using viewcoretest::TestControl;

namespace
{

HB_ViewControl* makeRegistryKnob(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new TestControl(viewMan, *bounds);
}

HB_ViewControl* makeRegistryOther(HB_ViewMan* viewMan, const HB_Rect*)
{
    return new TestControl(viewMan);
}

const HB_ControlTypeInfo kRegistryKnob{"Knob", 48.f, 52.f, 0x1100, makeRegistryKnob};

std::string instanceLine(int count)
{
    return "HB_View_ControlsRegistrar instanceCounter: " + std::to_string(count);
}

TEST(HB_View_ControlsRegistrar, OneRegistryLivesWhileAnyEditorIsOpen)
{
    // An editor still alive at this point would keep its registry, and the creation line awaited
    // below would not be logged, so the test stops here.
    ASSERT_EQ(HB_ViewMan::getInstanceCount(), 0);
    const int before = HB_View_ControlsRegistrar::getInstanceCounter();
    TableBridge bridgeA, bridgeB;
    LogCapture log;
    auto first = std::make_unique<HB_ViewMan>(&bridgeA, 0, nullptr);
    EXPECT_TRUE(log.contains(instanceLine(before + 1)));
    log.clear();
    auto second = std::make_unique<HB_ViewMan>(&bridgeB, 0, nullptr);
    EXPECT_FALSE(log.contains("instanceCounter"));
    EXPECT_EQ(first->getRegistry(), second->getRegistry());
    first.reset();
    second.reset();
    log.clear();
    HB_ViewMan reopened(&bridgeA, 0, nullptr);
    // The counter counts registries created, not those alive. Starting from 0, the first editor
    // logs 1, the second logs nothing and the reopened one logs 2.
    EXPECT_TRUE(log.contains(instanceLine(before + 2)));
    EXPECT_EQ(reopened.getControlTypeInfos(), nullptr); // registered anew by the next editor
}

TEST(HB_View_ControlsRegistrar, TypesAreFirstWinsAndExact)
{
    TableBridge bridge;
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    HB_View_ControlsRegistrar* registry = viewMan.getRegistry();
    registry->registerControlType(kRegistryKnob, 200, kMenuFirstGroup);
    LogCapture log;
    HB_ControlTypeInfo impostor = kRegistryKnob;
    impostor.factory = makeRegistryOther;
    impostor.defaultWidth = 1.f;
    registry->registerControlType(impostor, 999, kMenuOther);
    EXPECT_TRUE(log.contains("warning: control type already registered"));
    const HB_ControlTypeInfo* found = registry->findControlTypeInfo("Knob");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->factory, &makeRegistryKnob);
    EXPECT_EQ(found->instanceSize, 200u);
    EXPECT_EQ(found->menuCategory, kMenuFirstGroup);
    EXPECT_EQ(viewMan.getRegisteredObjectSize(reinterpret_cast<void*>(&makeRegistryKnob)), 200u);
    for (const char* missing : {"knob", ""})
    {
        log.clear();
        EXPECT_EQ(registry->findControlTypeInfo(missing), nullptr);
        EXPECT_TRUE(log.contains(std::string("WARNING:  NO SUCH CONTROL TYPE INFO KNOWN: ") + missing));
    }
    // With null bounds the control takes the default size of its type, placed at x 0. A width of 1
    // here would mean that the impostor had replaced the first entry.
    HB_ViewControl* made = viewMan.createControl("Knob", nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getBounds().x, 0.f);
    EXPECT_EQ(made->getBounds().w, 48.f);
    EXPECT_EQ(made->getBounds().h, 52.f);
    delete made;
}

TEST(HB_View_ControlsRegistrar, ConvertersAreOwnedAndFirstWins)
{
    TableBridge bridge;
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    HB_View_ControlsRegistrar* registry = viewMan.getRegistry();
    auto* hertz = new HB_ValueToString::Converter("hertz");
    registry->registerValueToString(hertz);
    LogCapture log;
    // The registry takes ownership even of a converter it refuses, so a caller must not use or
    // delete the pointer after this call.
    registry->registerValueToString(new HB_ValueToString::Converter("hertz")); // destroyed
    EXPECT_TRUE(log.contains("warning: ValueToStringObject already registered"));
    EXPECT_EQ(registry->findValueToString("hertz"), hertz);
    EXPECT_EQ(registry->findValueToString("hert"), nullptr);
    EXPECT_EQ(registry->getValueToStringObjects(), (std::vector<HB_ValueToString::Converter*>{hertz}));
}

} // namespace
