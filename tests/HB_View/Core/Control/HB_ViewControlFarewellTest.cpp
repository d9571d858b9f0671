// A control's farewell (message 39): when one control goes, every other one hears it, so those
// that keep a pointer to it let go; when the editor deletes its whole tree nobody is told, so the
// close stays linear in the number of controls.
#include "Core/Control/HB_ViewControl.h"

#include "Support/ViewCoreTestRig.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using viewcoretest::TableBridge;
using viewcoretest::TestControl;

namespace
{

// Notes every farewell it hears, into a log that outlives it.
class FarewellListener : public TestControl
{
  public:
    FarewellListener(HB_ViewMan* viewMan, std::vector<const HB_Object*>* log) : TestControl(viewMan), mLog(log) {}
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override
    {
        if (message == kMessageControlGone) mLog->push_back(sender);
        TestControl::receiveMessage(sender, message, value, data);
    }

  private:
    std::vector<const HB_Object*>* mLog;
};

struct FarewellRig
{
    static constexpr int kListeners = 3;

    FarewellRig()
    {
        viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
        root = new TestControl(viewMan.get());
        viewMan->addTopControl(root, false);
        for (int i = 0; i < kListeners; ++i)
            root->addChildControl(new FarewellListener(viewMan.get(), &heard));
        goner = new TestControl(viewMan.get());
        root->addChildControl(goner);
    }

    TableBridge bridge;
    std::unique_ptr<HB_ViewMan> viewMan;
    TestControl* root;  // owned by the view manager
    TestControl* goner; // owned by root
    std::vector<const HB_Object*> heard;
};

TEST(HB_ViewControlFarewell, EveryListenerHearsASingleControlGo)
{
    FarewellRig rig;
    const HB_Object* gone = rig.goner;
    rig.goner->unlink();
    delete rig.goner;
    EXPECT_EQ(std::count(rig.heard.begin(), rig.heard.end(), gone), FarewellRig::kListeners);
}

TEST(HB_ViewControlFarewell, AListenerLetsGoOfAProviderThatGoes)
{
    FarewellRig rig;
    HB_ViewControl::ListenLink link{&viewcoretest::kTestPorts[TestControl::kValue], rig.goner};
    rig.root->setListenPortLink(0, &link);
    rig.goner->unlink();
    delete rig.goner;
    EXPECT_EQ(rig.root->getListenPortLink(0), nullptr);
}

TEST(HB_ViewControlFarewell, NobodyIsToldWhileTheWholeTreeGoes)
{
    FarewellRig rig;
    rig.viewMan->beforeDelete();
    EXPECT_EQ(rig.viewMan->getRootControl(), nullptr);
    EXPECT_TRUE(rig.heard.empty());
}

} // namespace
