/*
 * Checks how button actions are named, bound from a "provider->action" text, run and written back
 * as script lines. A test control provides three counting actions, and a bare client looks that
 * control up by name through the view manager, collects the matching actions and runs them. The
 * counters live in the control, so a test can see exactly which actions ran.
 */
#include "Controls/Modulation/View_ButtonAction.h"

#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

namespace
{

class CountingAction : public View_ButtonAction
{
  public:
    CountingAction(View_AbstractButtonActionProvider* provider, const std::string& name, bool useTypeName, int& count)
        : View_ButtonAction(provider, name, useTypeName), mCount(count)
    {
    }
    void executeAction(View_ButtonActionClient*) override { ++mCount; }

  private:
    // Refers to a counter inside the ActionBox, so an action must not run after its box is gone.
    int& mCount;
};

// A control offering "next" twice and "reset" once, each counting its runs.
class ActionBox : public viewcoretest::TestControl, public View_AbstractButtonActionProvider
{
  public:
    ActionBox(HB_ViewMan* viewMan, const HB_Rect* bounds) : TestControl(viewMan, *bounds)
    {
        // The actions are handed over as raw pointers and are removed through deleteButtonActions.
        // The two named "next" differ in the third argument, which selects the type name in place
        // of the control name as prefix.
        addButtonAction(new CountingAction(this, "next", false, nextA));
        addButtonAction(new CountingAction(this, "next", true, nextB));
        addButtonAction(new CountingAction(this, "reset", false, reset));
    }
    const char* getTypeName() const override { return "ActionBox"; }
    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds) { return new ActionBox(viewMan, bounds); }
    // This is how a client gets from a control found by name to its actions; the plain pane in the
    // skin offers none.
    View_AbstractButtonActionProvider* getButtonActionProvider() override { return this; }
    std::string getProviderName() override { return getName(); }
    std::string getProviderTypeName() override { return getTypeName(); }

    int nextA = 0, nextB = 0, reset = 0;
};

// The client side without a button: it answers a fixed name.
class NamedClient : public View_ButtonActionClient
{
  public:
    explicit NamedClient(std::string name = "Button1") : mName(std::move(name)) {}
    std::string getClientName() const override { return mName; }
    void rename(std::string name) { mName = std::move(name); }

  private:
    std::string mName;
};

struct ButtonActionRig
{
    ButtonActionRig()
    {
        ViewTestRig::Options options;
        options.controlTypes.push_back(HB_ControlTypeInfo{"ActionBox", 20, 20, 0, ActionBox::create});
        rig = std::make_unique<ViewTestRig>("CONTROL type='ActionBox' name='Pager' parent='root'\n"
                                            "CONTROL type='Pane' name='Plain' parent='root'\n",
                                            100, 100, options);
        // The view owns the box, so this pointer is good only as long as rig lives.
        box = rig->controlAs<ActionBox>("Pager");
    }
    std::unique_ptr<ViewTestRig> rig;
    ActionBox* box = nullptr;
};

} // namespace

TEST(View_ButtonAction, FullNamesStartWithTheControlOrTypeName)
{
    ButtonActionRig b;
    std::vector<View_ButtonAction*> actions;
    b.box->getButtonActions(actions);
    ASSERT_EQ(actions.size(), 3u);
    for (View_ButtonAction* action : actions) action->setName(action->getName()); // as a button lists them
    EXPECT_EQ(actions[0]->getFullName(), "Pager:next");
    EXPECT_EQ(actions[1]->getFullName(), "ActionBox:next");
    b.box->deleteButtonActions();
    // The second call finds an empty list and must do nothing, rather than delete the same actions
    // again.
    b.box->deleteButtonActions();
    actions.clear();
    b.box->getButtonActions(actions);
    EXPECT_TRUE(actions.empty());
}

TEST(View_ButtonAction, BindingResolvesEveryActionOfTheNameAndRunsThemInOrder)
{
    ButtonActionRig b;
    // "Pager->next" binds two actions because the bare action name is compared, although the full
    // name of one starts with ActionBox. A missing delimiter, an unknown control and a control
    // without actions each leave their own log line; an empty action name binds nothing.
    const struct
    {
        const char* value;
        size_t bound;
        const char* logged;
    } cases[] = {{"Pager->next", 2, nullptr},
                 {"Pager->reset", 1, nullptr},
                 {"Pager next", 0, "View_ButtonActionClient::setButtonActionProperty no delimiter '->' found, will ignore: Pager next"},
                 {"Nobody->next", 0, "Okay.. provider control with name Nobody totally not found.."},
                 {"Plain->next", 0, "offers no button actions"},
                 {"Pager->", 0, nullptr}};
    for (const auto& k : cases)
    {
        // A new client for every row, so that bindings from one row can't be counted in the next.
        NamedClient client;
        LogCapture log;
        client.setButtonActionProperty(&b.rig->viewMan(), k.value);
        EXPECT_EQ(client.getBoundActions().size(), k.bound) << k.value;
        if (k.logged) { EXPECT_TRUE(log.contains(k.logged)) << k.value; }
    }
    NamedClient client;
    client.setButtonActionProperty(&b.rig->viewMan(), "Pager->next");
    client.executeButtonActions();
    EXPECT_EQ(b.box->nextA, 1);
    EXPECT_EQ(b.box->nextB, 1);
    EXPECT_EQ(b.box->reset, 0);
}

TEST(View_ButtonAction, TheScriptLineNamesTheProviderAndRefusesTheDelimiter)
{
    ButtonActionRig b;
    NamedClient client;
    client.setButtonActionProperty(&b.rig->viewMan(), "Pager->reset");
    char* text = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&text, &size);
    client.outputButtonActions(file);
    client.rename("Button2"); // the line follows the client's current name
    client.outputButtonActions(file);
    // A name containing the delimiter would make the written value ambiguous: "Pa->ger->reset"
    // splits at the first "->" into "Pa" and "ger->reset". The client has to log this and write no
    // line.
    b.box->setName("Pa->ger");
    LogCapture log;
    client.outputButtonActions(file);
    // The stream's text and size can be relied on only after a flush or close, so this has to come
    // before the comparison. The buffer then belongs to the caller and is freed below.
    std::fclose(file);
    EXPECT_EQ(std::string(text, size), "\nPROPERTY control='Button1' name='buttonAction' id='0' value='Pager->reset'"
                                       "\nPROPERTY control='Button2' name='buttonAction' id='0' value='Pager->reset'");
    std::free(text);
    EXPECT_TRUE(log.contains("provider: Pa->ger"));
    EXPECT_TRUE(log.contains("provider: reset")); // the third line names the action
}
