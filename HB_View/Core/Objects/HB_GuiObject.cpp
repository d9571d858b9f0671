#include "Core/Objects/HB_GuiObject.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

HB_GuiObject::HB_GuiObject(HB_ViewMan* viewMan) : mViewMan(viewMan)
{
    mClassFlags = kFlagSelectionA | kFlagGuiObject;
    if (viewMan) mObjectNumber = static_cast<int32_t>(viewMan->nextObjectNumber());
}

void HB_GuiObject::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    if (message == kMessageDebug) HB_STD::debugPrint("HB_GuiObject message 12 at %s", mName);
    HB_Tree::receiveMessage(sender, message, value, data);
}

void HB_GuiObject::setName(const char* text)
{
    HB_STD::copyString32(mName, text ? text : "");
}

void HB_GuiObject::setName(const std::string& text)
{
    setName(text.c_str());
}

void HB_GuiObject::setNumberedName(const char* text)
{
    char name[32];
    HB_STD::sprintv(name, "%s %d", text ? text : "", mObjectNumber);
    setName(name);
}

void HB_GuiObject::setFlag(uint32_t flag, bool on)
{
    mClassFlags = on ? (mClassFlags | flag) : (mClassFlags & ~flag);
}

void HB_GuiObject::setSelectionFlags(bool a, bool b, bool withSiblings)
{
    setFlag(kFlagSelectionA, a);
    setFlag(kFlagNotSaved, b);
    if (auto* child = dynamic_cast<HB_GuiObject*>(getFirstChild())) child->setSelectionFlags(a, b, true);
    if (!withSiblings) return;
    if (auto* next = dynamic_cast<HB_GuiObject*>(getNextSibling())) next->setSelectionFlags(a, b, true);
}

void HB_GuiObject::printName()
{
    HB_STD::debugPrint("%s @ %X", mName, static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    if (auto* child = dynamic_cast<HB_GuiObject*>(getFirstChild())) child->printName();
    if (auto* next = dynamic_cast<HB_GuiObject*>(getNextSibling())) next->printName();
}

HB_GuiObject* HB_GuiObject::findByName(HB_Tree* root, const char* text)
{
    return root ? dynamic_cast<HB_GuiObject*>(root->findByName(text)) : nullptr;
}

int findNameIndex(const HB_Name32* names, const char* text)
{
    if (!text) return -1;
    if (names)
        for (int i = 0; names[i][0] != 0; ++i)
            if (std::strcmp(names[i], text) == 0) return i;
    if (text[0] == 0) return 0;
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    return *end == 0 ? static_cast<int>(number) : -1;
}

namespace HB_View_Property
{

Descriptor describe(const char* name, Type type, const HB_Name32* choices, void* value, float min, float max,
                    float defaultValue, float precision)
{
    Descriptor d;
    d.type = type;
    std::strncpy(d.name, name, sizeof d.name - 1);
    d.choices = choices;
    d.value = value;
    d.min = min;
    d.max = max;
    d.defaultValue = defaultValue;
    d.precision = precision;
    return d;
}

namespace
{

const char* choiceName(const Descriptor& d, int index)
{
    if (!d.choices || index < 0) return nullptr;
    for (int i = 0; d.choices[i][0] != 0; ++i)
        if (i == index) return d.choices[i];
    return nullptr; // past the list: the number is written instead
}

void writeProperty(FILE* file, const Descriptor& d, const char* keyword, const char* ownerKeyword,
                   const char* ownerName, int id)
{
    // script files are printf's
    switch (d.type)
    {
    case kFloat:
    {
        const float v = *static_cast<const float*>(d.value);
        if (v == d.defaultValue) return;
        const char* format = d.precision >= 0.01f ? "\n%s %s='%s' name='%s' id='%d' value='%.2f'"
                                                  : "\n%s %s='%s' name='%s' id='%d' value='%.5f'";
        std::fprintf(file, format, keyword, ownerKeyword, ownerName, d.name, id, static_cast<double>(v));
        break;
    }
    case kInteger:
    {
        const int v = *static_cast<const int32_t*>(d.value);
        if (v == static_cast<int>(d.defaultValue)) return;
        if (const char* choice = choiceName(d, v))
            std::fprintf(file, "\n%s %s='%s' name='%s' id='%d' value='%s'", keyword, ownerKeyword, ownerName,
                         d.name, id, choice);
        else
            std::fprintf(file, "\n%s %s='%s' name='%s' id='%d' value='%d'", keyword, ownerKeyword, ownerName,
                         d.name, id, v);
        break;
    }
    case kText:
    {
        // a bound text need not be terminated within its buffer: print at most its capacity
        const auto* text = static_cast<const char*>(d.value);
        const std::string value(text, strnlen(text, static_cast<size_t>(std::max(d.textCapacity, 0))));
        std::fprintf(file, "\n%s %s='%s' name='%s' id='%d' value='%s'", keyword, ownerKeyword, ownerName,
                     d.name, id, value.c_str());
        break;
    }
    case kBoolean:
    {
        const bool v = *static_cast<const bool*>(d.value);
        if (v == (d.defaultValue == 1.f)) return;
        std::fprintf(file, "\n%s %s='%s' name='%s' id='%d' value='%s'", keyword, ownerKeyword, ownerName,
                     d.name, id, v ? "YES" : "NO");
        break;
    }
    default:
        return;
    }
}

} // namespace

void outputProperties(FILE* file, iView_PropertyInterface* object, const char* keyword,
                      const char* ownerKeyword, const char* ownerName, int id)
{
    if (!file || !object) return;
    Descriptor descriptors[kMaxDescriptors];
    const int count = std::min(object->getProperties(descriptors), kMaxDescriptors);
    for (int i = 0; i < count; ++i)
    {
        HB_STD::debugPrint("%d %s Property %s", i, ownerName, descriptors[i].name);
        if (descriptors[i].value) writeProperty(file, descriptors[i], keyword, ownerKeyword, ownerName, id);
    }
}

void Property_string(iView_PropertyInterface* object, const char* propertyName, const char* text)
{
    if (!object || !propertyName || !text) return;
    Descriptor descriptors[kMaxDescriptors];
    const int count = std::min(object->getProperties(descriptors), kMaxDescriptors);
    for (int i = 0; i < count; ++i)
    {
        Descriptor& d = descriptors[i];
        if (std::strcmp(d.name, propertyName) != 0 || !d.value) continue;
        switch (d.type)
        {
        case kFloat:
            SScanf(text, "%f", static_cast<float*>(d.value));
            break;
        case kInteger:
        {
            auto* value = static_cast<int32_t*>(d.value);
            if (!d.choices)
            {
                SScanf(text, "%d", value);
                break;
            }
            *value = findNameIndex(d.choices, text);
            if (static_cast<float>(*value) < d.min || static_cast<float>(*value) > d.max)
                *value = static_cast<int32_t>(d.defaultValue);
            break;
        }
        case kText:
        {
            HB_STD::debugPrint("HB_View_Property::Property_string %s - %s", propertyName, text);
            // never past the bound buffer: a longer text is cut and terminated
            if (d.textCapacity <= 0) break;
            auto* target = static_cast<char*>(d.value);
            const size_t room = static_cast<size_t>(d.textCapacity) - 1;
            const size_t n = std::min(std::strlen(text), room);
            std::memcpy(target, text, n);
            target[n] = 0;
            break;
        }
        case kBoolean:
            *static_cast<bool*>(d.value) = std::strcmp(text, "YES") == 0;
            break;
        default:
            break;
        }
        return;
    }
}

} // namespace HB_View_Property
