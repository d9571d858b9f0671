// The preferences an editor offers: their defaults and menu options, what the view manager does
// when one changes, the audio preferences relayed to the engine, the graphics gamma, and the
// resource files by kind.
#include "ViewMan/Core/HB_ViewMan.h"

#include "Core/HB_STD_Format.h"
#include "Core/HB_STD_Log.h"
#include "Core/HB_ViewControl.h"
#include "Core/HB_View_Interface.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Skin/HB_ResourcePaths.h"

#include <cstdlib>
#include <cstring>

namespace
{

// Caps the skin menu: with 25 scripts the first 20 are offered, and preferenceChanged matches no
// skin beyond them.
constexpr size_t kMaxSkinOptions = 20;

// A null on either side never matches, not even another null, so an unset preference falls through
// to each caller's default case.
bool is(const char* a, const char* b)
{
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

// The wheel timeouts take seconds from 0 to 5; anything else keeps the value.
void readWheelTimeout(const char* text, float& timeout)
{
    if (text == nullptr) return;
    char* end = nullptr;
    const float value = std::strtof(text, &end);
    // end equals text when no number could be read, so "" or "abc" keeps the old value, as do "7"
    // and NaN, which fails both comparisons. Trailing text is ignored: "2.5 s" gives 2.5.
    if (end != text && value >= 0.f && value <= 5.f) timeout = value;
}

} // namespace

void HB_ViewMan::providePreferenceDescriptors(std::vector<const HB_PreferenceDescriptor*>& descriptors)
{
    // A single script leaves nothing to choose, so no skin preference is offered.
    if (mScripts.getNumScripts() >= 2)
    {
        const size_t count = std::min(mScripts.getNumScripts(), kMaxSkinOptions);
        if (mSkinOptions.size() != count)
        {
            mSkinOptions.assign(count, {});
            // strncpy adds no terminator when it cuts, so the end of a long path relies on the
            // entries having just been emptied by assign. A path of 40 characters is offered as
            // its first 30.
            for (size_t i = 0; i < count; ++i)
                std::strncpy(mSkinOptions[i].data(), mScripts.all()[i].path.c_str(), 30);
            mSkinDescriptor = {};
            std::strcpy(mSkinDescriptor.section, "AllViews");
            std::strcpy(mSkinDescriptor.key, "DefaultSkin");
            std::strncpy(mSkinDescriptor.defaultValue, mScripts.all()[0].path.c_str(), 31);
            mSkinDescriptor.kind = kPreferenceDescribed;
            mSkinDescriptor.flag = 1;
            // The descriptor points into mSkinOptions and holds no copy, so resizing that vector
            // must go with resetting this pointer and the count. The cast relies on an entry
            // having the layout of HB_Name32.
            mSkinDescriptor.options = reinterpret_cast<const HB_Name32*>(mSkinOptions.data());
            mSkinDescriptor.optionCount = static_cast<int32_t>(count);
        }
        descriptors.push_back(&mSkinDescriptor);
    }
    for (const HB_PreferenceDescriptor& descriptor : getPreferenceDescriptors())
        descriptors.push_back(&descriptor);
}

// Stored values are kept and only missing ones get their default. A default is set before this
// object starts to listen for its key, so the last four lines read the values and apply them
// directly. Without a preferences view nothing is registered or applied.
void HB_ViewMan::setUpPreferences()
{
    HB_PreferencesView* view = getPreferencesView();
    if (view == nullptr)
    {
        HB_STD::debugPrint("no Inst rec to provide for prefs");
        return;
    }
    std::vector<const HB_PreferenceDescriptor*> descriptors;
    providePreferenceDescriptors(descriptors);
    for (const HB_PreferenceDescriptor* d : descriptors)
    {
        const bool audio = d->kind == kPreferenceAudio;
        if (is(d->key, "DefaultSkin"))
        {
            if (getPreference("AllViews", "DefaultSkin", 0) == nullptr)
            {
                std::string path;
                chooseDefaultSkin(path);
                std::string name;
                // The first record with the chosen path supplies the name; once name is filled,
                // later duplicates are passed over.
                for (const HB_ScriptRecord& record : mScripts.all())
                    if (name.empty() && record.path == path) name = record.name;
                if (name.empty()) name = std::string(mProduct.sub) + ".txt";
                setPreferenceAndNotify("AllViews", "DefaultSkin", name.c_str(), 0, kPreferenceDescribed, false);
            }
        }
        else if (getPreference(d->section, d->key, d->id) == nullptr)
        {
            // An audio default goes in as a placeholder, because the value itself is requested
            // from AudioMan further down.
            if (audio)
                view->setPlaceholder(d->section, d->key, d->defaultValue, d->id, d->kind);
            else
                setPreferenceAndNotify(d->section, d->key, d->defaultValue, d->id, d->kind, false);
        }
        view->setPreferenceUIInf(view->findSetupPreference(d->section, d->key, d->id), d);
        // A key that preferenceChanged has no branch for still gets its default and its menu
        // information, but no listener.
        if (!handlesPreference(d->key) && !audio) continue;
        addPreferenceListener(d->section, d->key, d->id, this);
        if (audio) sendInterComMessage("AudioMan", "COM_REQUEST_AUDIO_PREF", d->key);
    }
    readWheelTimeout(getPreference("All", "Mouse Wheel Timeout", 0), mWheelTimeout);
    readWheelTimeout(getPreference("All", "TouchPad Wheel Timeout", 0), mTouchPadWheelTimeout);
    applyAnimationMode(getPreference("AllViews", "Animations", 0));
    applyWheelFocus(getPreference("All", "Mouse Wheel Focus", 0));
}

// Mode 0 is "None", 1 is "Fast", and 2 covers every other text as well as an unset preference.
void HB_ViewMan::applyAnimationMode(const char* value)
{
    mAnimationMode = is(value, "None") ? 0 : is(value, "Fast") ? 1 : 2;
    mAnimationManager.setSpeed(mAnimationMode);
}

void HB_ViewMan::applyWheelFocus(const char* value)
{
    mWheelFocusMode = is(value, "scroll only") ? 1 : is(value, "on controls & scrollbars") ? 2 : 0;
}

// Compares the key alone, not the section, and skips descriptors of other kinds. The result points
// at the descriptor in the list, or is null.
const HB_PreferenceDescriptor* HB_ViewMan::findAudioDescriptor(const char* key) const
{
    for (const HB_PreferenceDescriptor& descriptor : getPreferenceDescriptors())
        if (descriptor.kind == kPreferenceAudio && is(descriptor.key, key)) return &descriptor;
    return nullptr;
}

// Has to name the same keys as the branches of preferenceChanged. Setting up and unregistering
// both ask here, which keeps the listeners added and removed in step.
bool HB_ViewMan::handlesPreference(const char* key)
{
    for (const char* own : {"Animations", "DefaultSkin", "Graphics Gamma", "Mouse Wheel Focus"})
        if (is(key, own)) return true;
    return findAudioDescriptor(key) != nullptr;
}

void HB_ViewMan::preferenceChanged(const char* key, const char* value)
{
    if (is(key, "Animations"))
        applyAnimationMode(value);
    else if (is(key, "Mouse Wheel Focus"))
        applyWheelFocus(value);
    else if (is(key, "Graphics Gamma"))
    {
        if (getGraphicList() == nullptr) return;
        getGraphicList()->rebuildImage(true);
        // While preferences are being loaded the images are rebuilt but no redraw is requested.
        if (!HB_Preferences::isLoadingPreferences()) requestRedraw();
    }
    else if (is(key, "DefaultSkin"))
    {
        // The options were filled from the scripts in order, so the option's index is also the
        // script's: a match on the third option selects script 2. The size check covers a script
        // list that has shrunk since then. A value that matches no option changes nothing.
        for (int32_t i = 0; i < mSkinDescriptor.optionCount; ++i)
            if (is(mSkinDescriptor.options[i], value) && static_cast<size_t>(i) < mScripts.getNumScripts())
            {
                if (HB_View_Interface* bridge = getViewInterface())
                {
                    const HB_ScriptRecord* script = mScripts.getScript(static_cast<size_t>(i));
                    bridge->sendStringParameterByName("VAzad", "GFile", script->name.c_str());
                }
                // The choice is handed to the tick requests and no skin is loaded inside this
                // notification. It is made even when there is no view interface to tell.
                mTickRequests.selectSkin(i);
                return;
            }
    }
    else if (findAudioDescriptor(key) != nullptr)
    {
        // Key and value travel as one text: key "Rate" with value "2" becomes "Rate:2", and a null
        // value leaves "Rate:".
        const std::string text = std::string(key) + ":" + (value ? value : "");
        sendInterComMessage("AudioMan", "COM_SET_AUDIO_PREF", text.c_str());
    }
}

// Walks the same descriptors with the same test as setUpPreferences, so the skin entry is included
// only while at least two scripts exist.
void HB_ViewMan::unregisterViewsPreferenceListeners()
{
    HB_STD::debugPrint("HB_ViewMan::unregisterViewsPreferenceListeners");
    std::vector<const HB_PreferenceDescriptor*> descriptors;
    providePreferenceDescriptors(descriptors);
    for (const HB_PreferenceDescriptor* d : descriptors)
        if (handlesPreference(d->key))
        {
            HB_STD::debugPrint("unregister %s:%s:'%s' from prefs", getTypeName(), d->section, d->key);
            removePreferenceListener(d->section, d->key, d->id, this);
        }
}

void HB_ViewMan::setGraphicsGammaPreference(int32_t index)
{
    // The index picks one of kGamma.names, so anything outside 0 to 4 is replaced by 2, the value
    // getGraphicsGammaPreference also falls back to.
    if (index < 0 || index > 4)
    {
        HB_STD::debugPrint("inGamma %d", index);
        index = 2;
    }
    const char* text = HB_PreferenceOptions::kGamma.names[index];
    // Choosing the current gamma again stops here and avoids rebuilding the images. An unset
    // preference never matches, so a first choice goes through.
    if (is(getPreference("AllViews", "Graphics Gamma", 0), text))
    {
        HB_STD::debugPrint("inGamma == graphicsGamma - %d", index);
        return;
    }
    setPreferenceAndNotify("AllViews", "Graphics Gamma", text, 0, kPreferenceDescribed, true);
    HB_STD::debugPrint("graphics Gamma %s", text);
    // Set before the rebuild below, so that the rebuild runs with the new index in place.
    setGraphicsGamma(index);
    if (getGraphicList() == nullptr) return;
    HB_STD::debugPrint("RELOAD INITIATED");
    getGraphicList()->rebuildImage(true);
}

// Turns the stored text back into its index, so the text in names[3] gives 3. Unset and unknown
// texts both give 2.
int32_t HB_ViewMan::getGraphicsGammaPreference()
{
    const char* text = getPreference("AllViews", "Graphics Gamma", 0);
    if (text == nullptr)
    {
        HB_STD::debugPrint("ALERT! int\tHB_ViewMan::getGraphicsGamma() value undefined");
        return 2;
    }
    for (int32_t i = 0; i < HB_PreferenceOptions::kGamma.count; ++i)
        if (is(HB_PreferenceOptions::kGamma.names[i], text)) return i;
    HB_STD::debugPrint("ALERT! int\tHB_ViewMan::getGraphicsGamma() undefined value");
    return 2;
}

void HB_ViewMan::sendInterComMessage(const char* addressee, const char* subject, const char* text)
{
    if (mViewInterface) mViewInterface->sendInterComMessage(addressee, subject, text);
}

bool HB_ViewMan::showPreferencesPane()
{
    // A function because the lookup runs twice: once to see whether the pane exists, and again
    // after loadSetup may have created it.
    const auto pane = [this]
    { return mRootControl ? HB_ViewControl::controlOf(mRootControl->findByName("preferencesPane")) : nullptr; };
    if (!pane() && mRootControl)
    {
        HB_STD::debugPrint("rootControl.name %s", mRootControl->getName());
        // The pane is loaded into "MainPane" where the skin has one, otherwise straight into the
        // root control.
        if (const std::optional<std::string> script = mResources.getResourcePath(8))
            loadSetup(*script, 0, mRootControl->findByName("MainPane") ? "MainPane" : mRootControl->getName());
    }
    HB_ViewControl* shown = pane();
    if (!shown)
    {
        HB_STD::debugPrint("preferencesPane still not loaded!!");
        return false;
    }
    shown->setVisible(true, 1);
    // Reports the state the control ends up in, not merely that it was asked to show.
    return shown->isVisible();
}
