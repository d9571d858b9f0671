/*
 * Creates the editor's locale, set to "en", and looks texts up in it, giving back the key itself
 * while there is no locale.
 */
#include "Core/Log/HB_STD_Log.h"
#include "ViewMan/Core/HB_ViewMan.h"

void HB_ViewMan::createLocale()
{
    mLocale.reset();
    mLocale = std::make_unique<HB_Locale>(this);
    mLocale->set("en");
}

std::string HB_ViewMan::translate(const std::string& key) const
{
    return mLocale ? mLocale->translate(key) : key;
}

// The view borrows its characters, from the locale on a hit and from the caller's key otherwise,
// so it must not outlive either.
std::string_view HB_ViewMan::translateView(std::string_view key) const
{
    if (!mLocale) return key;
    const std::string keyText(key);
    if (const std::string* text = mLocale->find(keyText)) return *text;
    mLocale->translate(keyText); // logs the missing key
    // Returns key and not keyText, whose buffer is gone after the return.
    return key;
}
