#pragma once
/* Named actions that skin buttons trigger on other controls. A control offering them mixes in
   View_AbstractButtonActionProvider (and answers getButtonActionProvider with it); it owns its
   actions. A button binds to them by the script property "buttonAction" = "<provider control
   name>-><action name>" and triggers executeAction on each bound action; the button side (the
   action client) belongs to the basic controls. GUI thread only. */

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class HB_ViewMan;

class View_AbstractButtonActionProvider;
class View_ButtonActionClient;

class View_ButtonAction
{
  public:
    // useTypeName: the full name starts with the provider's type name instead of its control name.
    View_ButtonAction(View_AbstractButtonActionProvider* provider, const std::string& name, bool useTypeName);
    virtual ~View_ButtonAction() = default;
    View_ButtonAction(const View_ButtonAction&) = delete;
    View_ButtonAction& operator=(const View_ButtonAction&) = delete;

    virtual void executeAction(View_ButtonActionClient* client) = 0;
    // Sets the name and composes the full name from the provider's current name.
    void setName(const std::string& name);
    const std::string& getName() const { return mName; }
    const std::string& getFullName() const { return mFullName; }
    View_AbstractButtonActionProvider* getProvider() const { return mProvider; }
    bool usesTypeName() const { return mUseTypeName; }

  private:
    View_AbstractButtonActionProvider* mProvider; // borrowed: the owner of this action
    std::string mFullName;
    std::string mName;
    bool mUseTypeName;
};

class View_AbstractButtonActionProvider
{
  public:
    static constexpr const char* kDelimiter = "->";

    virtual ~View_AbstractButtonActionProvider();
    // Appends every owned action, in registration order.
    virtual void getButtonActions(std::vector<View_ButtonAction*>& list);
    virtual std::string getProviderName() = 0;
    virtual std::string getProviderTypeName() = 0;
    virtual void deleteButtonActions();
    // Takes ownership.
    void addButtonAction(View_ButtonAction* action) { mButtonActions.emplace_back(action); }

  private:
    std::vector<std::unique_ptr<View_ButtonAction>> mButtonActions;
};

// The button's side of the binding: resolves "buttonAction" values, fires and writes the bound
// actions. The actions stay the provider's; both live as long as the window.
class View_ButtonActionClient
{
  public:
    static constexpr size_t kMaxNameLength = 30;

    virtual ~View_ButtonActionClient() = default;
    // The client control's name, which its script lines carry.
    virtual std::string getClientName() const = 0;
    void addButtonAction(View_ButtonAction* action) { mBoundActions.push_back(action); }
    // Unbinds the first binding of the action; false when it is not bound.
    bool removeButtonAction(View_ButtonAction* action);
    bool isBound(const View_ButtonAction* action) const;
    // Binds every action of that name of the named provider control in the window; false (with a
    // log line) when the value has no "->", the control is missing or offers no actions.
    bool setButtonActionProperty(HB_ViewMan* viewMan, const char* value);
    // Triggers the bound actions in binding order.
    void executeButtonActions();
    // One script line per bound action; names holding "->" cannot be read back and are refused.
    void outputButtonActions(FILE* file) const;
    const std::vector<View_ButtonAction*>& getBoundActions() const { return mBoundActions; }

  private:
    std::vector<View_ButtonAction*> mBoundActions; // borrowed from their providers
};
