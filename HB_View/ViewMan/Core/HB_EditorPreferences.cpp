/*
 * Turns preference descriptors into working preferences: setUp fills in unset values, links the
 * entries to their descriptors, registers this object as listener and applies the values already
 * stored. Later changes arrive in preferenceChanged, which picks the action by the key's text and
 * reaches the animation manager, the graphic list, the tick requests or the audio engine. The view
 * manager needs its preferences view before setUp runs, otherwise nothing is set up.
 * unregisterListeners goes through the descriptors again to undo the registration.
 */
#include "ViewMan/Core/HB_EditorPreferences.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Graphic.h"
#include "Preferences/HB_PreferenceOptions.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Skin/HB_SkinScripts.h"
#include "ViewMan/Tick/HB_TickRequests.h"

#include <cstdlib>
#include <cstring>

namespace
{

constexpr size_t kMaxSkinOptions = 20;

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
    // A text that does not start with a number leaves end at text and changes nothing; "2.5" is
    // taken, while "7" and "nan" fail the range test.
    if (end != text && value >= 0.f && value <= 5.f) timeout = value;
}

} // namespace

void HB_EditorPreferences::providePreferenceDescriptors(std::vector<const HB_PreferenceDescriptor*>& descriptors)
{
    const HB_SkinScripts& scripts = mViewMan.getSkin().getScripts();
    if (scripts.getNumScripts() >= 2)
    {
        const size_t count = std::min(scripts.getNumScripts(), kMaxSkinOptions);
        // The options and the descriptor are rebuilt together, because the descriptor holds a
        // pointer into mSkinOptions that a new assign can make invalid.
        if (mSkinOptions.size() != count)
        {
            mSkinOptions.assign(count, {});
            // At most 30 characters go into a zeroed row of 32, so the text stays null-terminated;
            // a longer path is cut.
            for (size_t i = 0; i < count; ++i)
                std::strncpy(mSkinOptions[i].data(), scripts.all()[i].path.c_str(), 30);
            mSkinDescriptor = {};
            std::strcpy(mSkinDescriptor.section, "AllViews");
            std::strcpy(mSkinDescriptor.key, "DefaultSkin");
            std::strncpy(mSkinDescriptor.defaultValue, scripts.all()[0].path.c_str(), 31);
            mSkinDescriptor.kind = kPreferenceDescribed;
            mSkinDescriptor.flag = 1;
            // The rows are read as HB_Name32 through the cast, so both types must keep the same
            // size and layout.
            mSkinDescriptor.options = reinterpret_cast<const HB_Name32*>(mSkinOptions.data());
            mSkinDescriptor.optionCount = static_cast<int32_t>(count);
        }
        descriptors.push_back(&mSkinDescriptor);
    }
    for (const HB_PreferenceDescriptor& descriptor : getPreferenceDescriptors())
        descriptors.push_back(&descriptor);
}

void HB_EditorPreferences::setUp()
{
    HB_PreferencesView* view = mViewMan.getPreferencesView();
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
            // The default stored for the skin does not come from the descriptor: the view manager
            // chooses a path, and the first script with that path gives the name. If no script has
            // it, the process description's sub plus ".txt" is stored.
            if (mViewMan.getPreference("AllViews", "DefaultSkin", 0) == nullptr)
            {
                std::string path;
                mViewMan.chooseDefaultSkin(path);
                std::string name;
                for (const HB_ScriptRecord& record : mViewMan.getSkin().getScripts().all())
                    if (name.empty() && record.path == path) name = record.name;
                if (name.empty()) name = std::string(mViewMan.getProcessDescription().sub) + ".txt";
                mViewMan.setPreferenceAndNotify("AllViews", "DefaultSkin", name.c_str(), 0, kPreferenceDescribed, false);
            }
        }
        else if (mViewMan.getPreference(d->section, d->key, d->id) == nullptr)
        {
            // An audio default is only a placeholder, since the engine is asked for the value
            // further down.
            if (audio)
                view->setPlaceholder(d->section, d->key, d->defaultValue, d->id, d->kind);
            else
                mViewMan.setPreferenceAndNotify(d->section, d->key, d->defaultValue, d->id, d->kind, false);
        }
        // Done for set and unset preferences alike, and after the defaults, so that the search can
        // find an entry just made.
        view->setPreferenceUIInf(view->findSetupPreference(d->section, d->key, d->id), d);
        // Only keys that preferenceChanged acts on get a listener. The wheel timeouts are not
        // among them, so a later change to one counts from the next setUp.
        if (!handlesPreference(d->key) && !audio) continue;
        mViewMan.addPreferenceListener(d->section, d->key, d->id, this);
        if (audio) mViewMan.sendInterComMessage("AudioMan", "COM_REQUEST_AUDIO_PREF", d->key);
    }
    // Values stored earlier are applied directly here; an unset timeout keeps what it had, 0.4
    // seconds at first.
    readWheelTimeout(mViewMan.getPreference("All", "Mouse Wheel Timeout", 0), mWheelTimeout);
    readWheelTimeout(mViewMan.getPreference("All", "TouchPad Wheel Timeout", 0), mTouchPadWheelTimeout);
    applyAnimationMode(mViewMan.getPreference("AllViews", "Animations", 0));
    applyWheelFocus(mViewMan.getPreference("All", "Mouse Wheel Focus", 0));
}

void HB_EditorPreferences::applyAnimationMode(const char* value)
{
    // Only the exact texts lower the mode; an unset or unknown value gives 2, which is also the
    // member's initial value.
    mAnimationMode = is(value, "None") ? 0 : is(value, "Fast") ? 1 : 2;
    mViewMan.getAnimationManager().setSpeed(mAnimationMode);
}

void HB_EditorPreferences::applyWheelFocus(const char* value)
{
    // The comparison is exact, so a menu text changed elsewhere must be changed here too, or its
    // choice falls back to 0.
    mWheelFocusMode = is(value, "scroll only") ? 1 : is(value, "on controls & scrollbars") ? 2 : 0;
}

const HB_PreferenceDescriptor* HB_EditorPreferences::findAudioDescriptor(const char* key) const
{
    for (const HB_PreferenceDescriptor& descriptor : getPreferenceDescriptors())
        if (descriptor.kind == kPreferenceAudio && is(descriptor.key, key)) return &descriptor;
    return nullptr;
}

bool HB_EditorPreferences::handlesPreference(const char* key)
{
    // setUp and unregisterListeners both ask here, so a key newly handled in preferenceChanged
    // must join this list or its changes never arrive. Audio keys need no entry, as their
    // descriptors answer for them.
    for (const char* own : {"Animations", "DefaultSkin", "Graphics Gamma", "Mouse Wheel Focus"})
        if (is(key, own)) return true;
    return findAudioDescriptor(key) != nullptr;
}

void HB_EditorPreferences::preferenceChanged(const char* key, const char* value)
{
    if (is(key, "Animations"))
        applyAnimationMode(value);
    else if (is(key, "Mouse Wheel Focus"))
        applyWheelFocus(value);
    else if (is(key, "Graphics Gamma"))
    {
        // Without a graphic list there is nothing to rebuild. While preferences are still loading,
        // the images are rebuilt but no redraw is requested.
        if (mViewMan.getGraphicList() == nullptr) return;
        mViewMan.getGraphicList()->rebuildImage(true);
        if (!HB_Preferences::isLoadingPreferences()) mViewMan.requestRedraw();
    }
    else if (is(key, "DefaultSkin"))
    {
        const size_t scriptCount = mViewMan.getSkin().getScripts().getNumScripts();
        // The options were copied from the scripts in order, so an option's index is also its
        // script's: a match at 2 selects script 2. The count test keeps out an index past the end
        // of a list that has become shorter. An unknown value selects nothing.
        for (int32_t i = 0; i < mSkinDescriptor.optionCount; ++i)
            if (is(mSkinDescriptor.options[i], value) && static_cast<size_t>(i) < scriptCount)
            {
                // The interface is optional: without it the script's name is not sent, but the
                // skin is still selected.
                if (HB_View_Interface* bridge = mViewMan.getViewInterface())
                {
                    const HB_ScriptRecord* script = mViewMan.getSkin().getScripts().getScript(static_cast<size_t>(i));
                    bridge->sendStringParameterByName("VAzad", "GFile", script->name.c_str());
                }
                mViewMan.getTickRequests().selectSkin(i);
                return;
            }
    }
    else if (findAudioDescriptor(key) != nullptr)
    {
        // Key and value travel as one text: key "Rate" with value "48" gives "Rate:48", and a null
        // value gives "Rate:".
        const std::string text = std::string(key) + ":" + (value ? value : "");
        mViewMan.sendInterComMessage("AudioMan", "COM_SET_AUDIO_PREF", text.c_str());
    }
}

void HB_EditorPreferences::unregisterListeners()
{
    HB_STD::debugPrint("HB_ViewMan::unregisterViewsPreferenceListeners");
    std::vector<const HB_PreferenceDescriptor*> descriptors;
    providePreferenceDescriptors(descriptors);
    // The same test as in setUp picks the entries, so section, key and id match those that were
    // registered.
    for (const HB_PreferenceDescriptor* d : descriptors)
        if (handlesPreference(d->key))
        {
            HB_STD::debugPrint("unregister %s:%s:'%s' from prefs", mViewMan.getTypeName(), d->section, d->key);
            mViewMan.removePreferenceListener(d->section, d->key, d->id, this);
        }
}

void HB_EditorPreferences::setGraphicsGamma(int32_t index)
{
    // Negative indices become 2 as well, so both -1 and 5 end up at names[2].
    if (index < 0 || index > 4)
    {
        HB_STD::debugPrint("inGamma %d", index);
        index = 2;
    }
    const char* text = HB_PreferenceOptions::kGamma.names[index];
    // An unchanged choice ends here and spares rebuilding every image.
    if (is(mViewMan.getPreference("AllViews", "Graphics Gamma", 0), text))
    {
        HB_STD::debugPrint("inGamma == graphicsGamma - %d", index);
        return;
    }
    mViewMan.setPreferenceAndNotify("AllViews", "Graphics Gamma", text, 0, kPreferenceDescribed, true);
    HB_STD::debugPrint("graphics Gamma %s", text);
    mViewMan.setGraphicsGamma(index);
    if (mViewMan.getGraphicList() == nullptr) return;
    HB_STD::debugPrint("RELOAD INITIATED");
    mViewMan.getGraphicList()->rebuildImage(true);
}

int32_t HB_EditorPreferences::getGraphicsGamma()
{
    const char* text = mViewMan.getPreference("AllViews", "Graphics Gamma", 0);
    if (text == nullptr)
    {
        HB_STD::debugPrint("ALERT! int\tHB_ViewMan::getGraphicsGamma() value undefined");
        return 2;
    }
    // The reverse of setGraphicsGamma: the position of the stored text is the index. A text found
    // nowhere gives 2, just as an unset preference does.
    for (int32_t i = 0; i < HB_PreferenceOptions::kGamma.count; ++i)
        if (is(HB_PreferenceOptions::kGamma.names[i], text)) return i;
    HB_STD::debugPrint("ALERT! int\tHB_ViewMan::getGraphicsGamma() undefined value");
    return 2;
}
