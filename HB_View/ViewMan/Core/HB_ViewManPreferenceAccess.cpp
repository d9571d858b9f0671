// The view manager's door to its product's preferences, the V_PROPERTY lines of skin scripts, and
// the preferences pane.
#include "ViewMan/Core/HB_ViewMan.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Control/HB_ViewControl.h"
#include "Preferences/HB_PreferencesView.h"
#include "ViewMan/Core/HB_ViewInstanceRecord.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Statements of a preference file, and Preference lines of scripts, set and notified.
class ViewManPreferencesStorage : public HB_IPreferencesStorage
{
  public:
    // Adapter that lets the preference readers write into a view manager through the storage
    // interface. The view manager owns it through mPreferencesStorage, so the reference holds as
    // long as the adapter is used from there.
    explicit ViewManPreferencesStorage(HB_ViewMan& viewMan) : mViewMan(viewMan) {}

    void setPreference(const char* section, const char* key, const char* value, int32_t id, int32_t kind,
                       int32_t write) override
    {
        // Takes the notifying variant, so listeners hear of values that come from a file or
        // script. The interface passes write as an integer; any value but 0 means rewrite.
        mViewMan.setPreferenceAndNotify(section, key, value, id, kind, write != 0);
    }
    const char* getPreference(const char* section, const char* key, int32_t id) override
    {
        return mViewMan.getPreference(section, key, id);
    }
    void setAuthor(const char* author) override { mViewMan.setAuthor(author); }

  private:
    HB_ViewMan& mViewMan;
};

} // namespace

// Null when there is no instance record, so each caller has to check before use.
HB_PreferencesView* HB_ViewMan::getPreferencesView()
{
    HB_ViewInstanceRecord* record = getInstanceRecord();
    return record ? record->getPreferences() : nullptr;
}

HB_IPreferencesStorage& HB_ViewMan::getPreferencesStorage()
{
    // Made on first use and then kept, so the returned reference stays good for later calls.
    if (!mPreferencesStorage) mPreferencesStorage = std::make_unique<ViewManPreferencesStorage>(*this);
    return *mPreferencesStorage;
}

void HB_ViewMan::loadPreferences()
{
    HB_Preferences::loadPreferencesFromFile(mProduct, getPreferencesStorage());
}

// Differs from setPreference only in the last argument, which asks the view to notify listeners.
// Without a record the value is logged as lost and not kept for later.
void HB_ViewMan::setPreferenceAndNotify(const char* type, const char* property, const char* value, int32_t id,
                                        int32_t kind, bool rewrite)
{
    if (HB_PreferencesView* view = getPreferencesView())
        view->setPreference(type, property, value, id, kind, &mProduct, rewrite, true);
    else
        HB_STD::debugPrint("no Inst rec to provide for prefs");
}

// Stores without notifying; receiveCom uses this for what the engine reports.
void HB_ViewMan::setPreference(const char* type, const char* property, const char* value, int32_t id, int32_t kind,
                               bool rewrite)
{
    if (HB_PreferencesView* view = getPreferencesView())
        view->setPreference(type, property, value, id, kind, &mProduct, rewrite, false);
    else
        HB_STD::debugPrint("no Inst rec to provide for prefs");
}

// Null means either no record or, as the getters below take it, a preference not yet set. The text
// is borrowed from the preferences, so copy it if it is needed beyond the next change.
const char* HB_ViewMan::getPreference(const char* type, const char* property, int32_t id)
{
    HB_PreferencesView* view = getPreferencesView();
    if (view == nullptr)
    {
        HB_STD::debugPrint("no Inst rec to provide for prefs");
        return nullptr;
    }
    return view->getSetupPreferences(type, property, id);
}

void HB_ViewMan::addPreferenceListener(const char* type, const char* property, int32_t id,
                                       HB_View_IPreferenceListener* listener)
{
    // The listener is attached to the entry found for type, property and id. Without a record
    // nothing is registered and nothing is logged.
    if (HB_PreferencesView* view = getPreferencesView())
        view->registerListenerToPreference(view->findSetupPreference(type, property, id), listener);
}

void HB_ViewMan::removePreferenceListener(const char* type, const char* property, int32_t id,
                                          HB_View_IPreferenceListener* listener)
{
    // leaving makes no record: at teardown the product's record may already be gone
    const HB_ViewInstanceRecord* record = HB_ViewInstanceRecord::find(mProduct.sub);
    // Looks the entry up by the same three values as addPreferenceListener, so a caller must pass
    // the ones it registered with.
    if (HB_PreferencesView* view = record ? record->getPreferences() : nullptr)
        view->unregisterListenerToPreference(view->findSetupPreference(type, property, id), listener);
}

namespace
{
// An unset preference is created with its default, so the file lists every preference read.
template <typename T>
T readOrSeedPreference(HB_ViewMan& viewMan, const char* type, const char* property, int32_t id, int32_t kind,
                       const char* format, T byDefault)
{
    // Starts at zero, so a stored text from which no number can be read gives 0 and not byDefault.
    T value{};
    if (const char* text = viewMan.getPreference(type, property, id))
    {
        // The format must suit T, "%d" for int32_t and "%f" for float, because the value is
        // written through a bare pointer.
        SScanf(text, format, &value);
        return value;
    }
    char text[32];
    // The default is written with the format that later reads it back, so a default of 48 with
    // "%d" is stored as "48".
    HB_STD::sprintv(text, format, byDefault);
    viewMan.setPreferenceAndNotify(type, property, text, id, kind, true);
    // Also reached without a record: the set above then only logs, and the caller still gets a
    // usable value.
    return byDefault;
}
} // namespace

// Here kind comes last, after the default.
int32_t HB_ViewMan::getPreferenceInt(const char* type, const char* property, int32_t id, int32_t byDefault,
                                     int32_t kind)
{
    return readOrSeedPreference(*this, type, property, id, kind, "%d", byDefault);
}

// Here kind comes before the default, the reverse of getPreferenceInt. Both are numbers that
// convert into each other, so swapped arguments would compile: id 0, kind 3 and default 0.5 are
// passed as 0, 3, 0.5f.
float HB_ViewMan::getPreferenceFloat(const char* type, const char* property, int32_t id, int32_t kind,
                                     float byDefault)
{
    return readOrSeedPreference(*this, type, property, id, kind, "%f", byDefault);
}

std::string HB_ViewMan::getPreferenceOrDefault(const char* type, const char* property, int32_t id,
                                               const char* byDefault, int32_t kind)
{
    // Copied into the returned string at once, so the caller does not depend on the preference's
    // own storage. An empty stored text counts as set and is returned as it is.
    if (const char* text = getPreference(type, property, id)) return text;
    setPreferenceAndNotify(type, property, byDefault, id, kind, true);
    // A std::string must not be built from a null pointer, so a null default comes back as an
    // empty string.
    return byDefault ? byDefault : "";
}

// Asks the class and not an instance, so this works without a record and the author is not tied to
// this one view manager. The same goes for setAuthor.
const char* HB_ViewMan::getAuthor() const
{
    return HB_PreferencesView::getAuthor();
}

void HB_ViewMan::setAuthor(const char* author)
{
    HB_PreferencesView::setAuthor(author);
}

// Handles three names and ignores others without a message. The id matters for "Preference" alone,
// whose value is parsed elsewhere and comes back through the storage adapter.
void HB_ViewMan::setProperty(const char* name, int32_t id, const char* value)
{
    if (name == nullptr || value == nullptr) return;
    if (std::strcmp(name, "ObjectInstance") == 0)
    {
        // Stays 0 if the value holds no number, and the skin's counter is then set to 0.
        int32_t counter = 0;
        SScanf(value, "%d", &counter);
        mSkin.setObjectInstanceCounter(counter);
    }
    else if (std::strcmp(name, "Author") == 0)
        setAuthor(value);
    else if (std::strcmp(name, "Preference") == 0)
        HB_Preferences::applyPreferenceProperty(id, value, getPreferencesStorage());
}

// Attaches the list of choices to a preference that already exists; it does not create one, so the
// preference has to be set or seeded by a getter first.
void HB_ViewMan::setPreferenceGUIInfo(const char* type, const char* property, int32_t id,
                                      const std::vector<std::string>& choices)
{
    HB_PreferencesView* view = getPreferencesView();
    if (!view)
    {
        HB_STD::debugPrint("no Inst rec to provide for prefs");
        return;
    }
    HB_PreferencesView::Entry* entry = view->findSetupPreference(type, property, id);
    if (!entry)
    {
        HB_STD::debugPrint("HB_ViewMan::setPreferenceGUIInfo -> no such prederence found: %s %s %d", type ? type : "",
                           property ? property : "", static_cast<int>(id));
        return;
    }
    // Emptied first, so a second call replaces the choices and does not append to them.
    entry->options.clear();
    // A choice of 40 characters keeps its first 31. strnlen also ends the copy at an embedded zero
    // byte.
    for (const std::string& choice : choices)
        entry->options.push_back(choice.substr(0, strnlen(choice.c_str(), 31))); // a name of 32 bytes, terminated
    entry->descriptionState = 2;
}

// Loads the pane's script only if the pane is not in the control tree yet, so later calls just
// show the existing one.
bool HB_ViewMan::showPreferencesPane()
{
    // A lambda because the search runs twice: once to see whether loading is needed, and again
    // afterwards, since the script may have added the pane.
    const auto pane = [this]
    { return mRootControl ? HB_ViewControl::controlOf(mRootControl->findByName("preferencesPane")) : nullptr; };
    if (!pane() && mRootControl)
    {
        HB_STD::debugPrint("rootControl.name %s", mRootControl->getName());
        // The script is loaded under "MainPane" if the tree has one, else under the root control
        // itself. With no resource path nothing is loaded and the second search decides.
        if (const std::optional<std::string> script = mResources.getResourcePath(8))
            loadSetup(*script, 0, mRootControl->findByName("MainPane") ? "MainPane" : mRootControl->getName());
    }
    // Still null when there is no root control, the script was not found, or it defined no control
    // of that name.
    HB_ViewControl* shown = pane();
    if (!shown)
    {
        HB_STD::debugPrint("preferencesPane still not loaded!!");
        return false;
    }
    shown->setVisible(true, 1);
    // Returns the state the control reports, so true means it really counts as visible and not
    // merely that it was asked to show.
    return shown->isVisible();
}
