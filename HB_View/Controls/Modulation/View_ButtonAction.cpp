/*
 * Connects buttons to named actions of other controls. A provider owns its actions and hands out
 * plain pointers; a client finds the provider by control name, keeps the pointers of the matching
 * actions and runs them later. Binding is written to the script as the same "provider->action"
 * text that setButtonActionProperty reads, so both sides depend on the delimiter staying out of
 * names.
 */
#include "Controls/Modulation/View_ButtonAction.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Control/HB_ViewControl.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cstring>

View_ButtonAction::View_ButtonAction(View_AbstractButtonActionProvider* provider, const std::string& name,
                                     bool useTypeName)
    : mProvider(provider), mUseTypeName(useTypeName)
{
    setName(name);
}

// The owner part is taken at this moment; a provider renamed later leaves the full name as it was
// until this is called again. Without a provider, "Next" gives ":Next".
void View_ButtonAction::setName(const std::string& name)
{
    mName = name;
    const std::string owner =
        mProvider ? (mUseTypeName ? mProvider->getProviderTypeName() : mProvider->getProviderName()) : std::string();
    mFullName = owner + ":" + name;
}

View_AbstractButtonActionProvider::~View_AbstractButtonActionProvider()
{
    // Called from a destructor, this runs the version of this class, not an override in a derived
    // class, whose part is already gone.
    deleteButtonActions();
}

void View_AbstractButtonActionProvider::getButtonActions(std::vector<View_ButtonAction*>& list)
{
    for (const auto& action : mButtonActions) list.push_back(action.get());
}

void View_AbstractButtonActionProvider::deleteButtonActions()
{
    // Destroys the actions, so pointers handed out by getButtonActions must not be used
    // afterwards.
    mButtonActions.clear();
}

bool View_ButtonActionClient::setButtonActionProperty(HB_ViewMan* viewMan, const char* value)
{
    const std::string text = value ? value : "";
    const size_t arrow = text.find(View_AbstractButtonActionProvider::kDelimiter);
    if (arrow == std::string::npos)
    {
        HB_STD::debugPrint("View_ButtonActionClient::setButtonActionProperty no delimiter '->' found, will ignore: %s",
                           text.c_str());
        return false;
    }
    // The first delimiter splits the text: in "Rack->Next" it is at 4, giving "Rack" and, from
    // position 6, "Next". Each part is cut to 30 characters.
    const std::string providerName = text.substr(0, std::min(arrow, kMaxNameLength));
    const std::string actionName = text.substr(arrow + 2, kMaxNameLength);
    HB_ViewControl* control = viewMan && viewMan->getRootControl()
                                  ? HB_ViewControl::controlOf(HB_GuiObject::findByName(viewMan->getRootControl(),
                                                                                       providerName.c_str()))
                                  : nullptr;
    if (!control)
    {
        HB_STD::debugPrint("Okay.. provider control with name %s totally not found..", providerName.c_str());
        return false;
    }
    View_AbstractButtonActionProvider* provider = control->getButtonActionProvider();
    if (!provider)
    {
        HB_STD::debugPrint("View_ButtonActionClient: control %s offers no button actions", providerName.c_str());
        return false;
    }
    std::vector<View_ButtonAction*> actions;
    provider->getButtonActions(actions);
    bool bound = false;
    // Actions sharing the name are all bound, and setting the same value again binds them again.
    // If no name matches, the result is false without a log line.
    for (View_ButtonAction* action : actions)
        if (action->getName() == actionName)
        {
            mBoundActions.push_back(action);
            bound = true;
        }
    return bound;
}

void View_ButtonActionClient::executeButtonActions()
{
    // a copy: an action may bind or unbind while it runs
    const std::vector<View_ButtonAction*> actions = mBoundActions;
    for (View_ButtonAction* action : actions) action->executeAction(this);
}

void View_ButtonActionClient::outputButtonActions(FILE* file) const
{
    const std::string controlName = getClientName();
    for (View_ButtonAction* action : mBoundActions)
    {
        const std::string provider = action->getProvider() ? action->getProvider()->getProviderName() : "";
        // Reading splits at the first delimiter, so a provider named "A->B" would come back as
        // provider "A" with the rest as the action.
        if (provider.find(View_AbstractButtonActionProvider::kDelimiter) != std::string::npos ||
            action->getName().find(View_AbstractButtonActionProvider::kDelimiter) != std::string::npos)
        {
            HB_STD::debugPrint("ERROR! And the lord said: You shall not use \"->\" in your action or control names for "
                               "that will be see as a separator in the script file! Now go forth and multiply..");
            HB_STD::debugPrint("provider: %s", provider.c_str());
            HB_STD::debugPrint("provider: %s", action->getName().c_str());
            continue;
        }
        std::fprintf(file, "\nPROPERTY control='%s' name='buttonAction' id='0' value='%s->%s'", controlName.c_str(),
                     provider.c_str(), action->getName().c_str());
    }
}

bool View_ButtonActionClient::removeButtonAction(View_ButtonAction* action)
{
    // An action bound twice stays bound once after this, and the order of the others is kept.
    const auto found = std::find(mBoundActions.begin(), mBoundActions.end(), action);
    if (found == mBoundActions.end()) return false;
    mBoundActions.erase(found);
    return true;
}

bool View_ButtonActionClient::isBound(const View_ButtonAction* action) const
{
    return std::find(mBoundActions.begin(), mBoundActions.end(), action) != mBoundActions.end();
}
