// HB_ViewControl as skin script text: the lines a control writes when the editor saves (CONTROL,
// its slots, PARAMETER, then prototype, LISTENER and PROPERTY lines in a second pass), and the
// PROPERTY and PARAMETER lines it takes when a script is read.
#include "Core/Control/HB_ViewControl.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_EditState.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

// The recursion starts at a first child and the loop then takes that child's siblings, so a call
// on one control also writes everything that follows it on its own level. A control's lines come
// before those of its children, which name it as their parent.
void HB_ViewControl::outputControlTree(FILE* file)
{
    for (HB_ViewControl* c = this; c; c = controlOf(c->getNextSibling()))
    {
        if (!c->isOutputEnabled()) continue; // an immutable control keeps its subtree out too
        c->outputControl(file);
        if (HB_ViewControl* child = controlOf(c->getFirstChild())) child->outputControlTree(file);
    }
}

// Takes the same walk as outputControlTree and leaves out the same controls. It is a pass of its
// own because prototype and LISTENER lines name other controls, which may stand anywhere in the
// tree: setProperty looks a prototype up by name at the moment its line is read, so that control
// must exist by then.
void HB_ViewControl::outputPropertiesTree(FILE* file)
{
    for (HB_ViewControl* c = this; c; c = controlOf(c->getNextSibling()))
    {
        if (!c->isOutputEnabled()) continue;
        c->outputProperties(file);
        if (HB_ViewControl* child = controlOf(c->getFirstChild())) child->outputPropertiesTree(file);
    }
}

// Writes the slots of one kind under the names 'colours' or 'graphics', which setProperty takes
// back. A filled slot is written in either output mode. An empty one is written as 'none', read
// back as null; optimised output keeps that line only if the skin has an entry called "default"
// plus the slot's name.
void HB_ViewControl::outputSlotLines(FILE* file, bool colours)
{
    HB_ViewMan* viewMan = getViewMan();
    const bool optimised = viewMan && viewMan->getEditState().isOptimisedOutput();
    const char* kind = colours ? "colours" : "graphics";
    const int count = colours ? getNumColourSlots() : getNumGraphicSlots();
    for (int id = 0; id < count; ++id)
    {
        const HB_GuiObject* slot = colours ? static_cast<const HB_GuiObject*>(getColour(id))
                                           : static_cast<const HB_GuiObject*>(getGraphic(id));
        if (slot)
        {
            std::fprintf(file, "\nPROPERTY control='%s' name='%s' id='%d' value='%s'", getName(), kind, id,
                         slot->getName());
            continue;
        }
        if (optimised)
        {
            // only where loading would otherwise fill in the skin's default for the slot
            const std::string fallback = std::string("default") + (colours ? getColourSlotName(id) : getGraphicSlotName(id));
            // For a colour slot named Back the skin is asked for "defaultBack". viewMan needs no
            // test here, since optimised is true only when there is one.
            const bool hasDefault = colours ? viewMan->getColour(fallback.c_str()) != nullptr
                                            : viewMan->getGraphic(fallback.c_str()) != nullptr;
            if (!hasDefault) continue;
        }
        std::fprintf(file, "\nPROPERTY control='%s' name='%s' id='%d' value='none'", getName(), kind, id);
    }
}

void HB_ViewControl::outputControl(FILE* file)
{
    if (mEditFlags & kEditDisposal) std::printf("%s OUTPUTTING DESPITE DISPOSEFLAG!!!!\n", getName());
    // The notice goes to standard output and the script gets no CONTROL line for a control without
    // a type name.
    if (!getTypeName())
    {
        std::printf("\n# unspecified control %s", getName());
        return;
    }
    if (!file) return;
    std::fprintf(file, "\n\nCONTROL type='%s' name='%s'", getTypeName(), getName());
    // The position is the relative one while the size comes straight from mBounds; all four are
    // rounded to two decimals, so 12.346 is saved as 12.35.
    std::fprintf(file, " bounds='%.2f %.2f %.2f %.2f'", getRelativeX(), getRelativeY(), mBounds.w, mBounds.h);
    if (const HB_Tree* parent = getParent()) std::fprintf(file, " parent='%s'", parent->getName());
    std::fprintf(file, " layerMask='%x'", mLayerMask);
    outputSlotLines(file, true);
    outputSlotLines(file, false);
    HB_View_Interface* viewInterface = bridge();
    for (const Port& port : mPorts)
    {
        if (!port.parameter || !viewInterface) continue;
        // The port's module offset is taken off before the lookup, so the script names the
        // parameter at the unshifted number: a port on parameter 130 with an offset of 100 is
        // saved as parameter 30.
        const HB_parameter* p = viewInterface->getParamInfo(port.parameter->paramNumber - port.moduleOffset, false);
        const HB_ModuleInfo* module = p ? viewInterface->getModuleInfo(p->moduleNumber) : nullptr;
        if (!p || !module) continue;
        std::fprintf(file, "\nPARAMETER control='%s' port='%s' module='%s' parameter='%s'", getName(),
                     port.descriptor->name, module->key, p->shortName);
        // Script lines begin with their newline instead of ending with one, so the value string
        // can still be appended to the PARAMETER line. When it is absent, connectParameter clears
        // the converter if it gets a null value string.
        if (!port.converter) continue;
        const std::string converter = port.converter->getName();
        // Only logged; the name is still written. Port 0 can get "generic" just by having the menu
        // of addValueToStringEditMenu built.
        if (converter == "generic") HB_STD::debugPrint("Whut");
        std::fprintf(file, " valuestring='%s'", converter.c_str());
    }
}

namespace
{

// A number, choice or switch equal to its default writes nothing, so a changed default also
// changes what existing scripts mean. Text is written whatever it holds.
void outputPropertyLine(FILE* file, const char* control, const HB_View_Property::Descriptor& d)
{
    using namespace HB_View_Property;
    constexpr const char* kTextLine = "\nPROPERTY control='%s' name='%s' id='0' value='%s'";
    switch (d.type)
    {
    case kFloat:
    {
        const float v = *static_cast<const float*>(d.value);
        if (v == d.defaultValue) return; // NaN differs from every default
        // A precision of 0.01 or coarser gives two decimals, a finer one five: 250 with precision
        // 1 becomes 250.00, and 0.125 with precision 0.001 becomes 0.12500.
        const char* format = d.precision >= 0.01f ? "\nPROPERTY control='%s' name='%s' id='0' value='%.2f'"
                                                  : "\nPROPERTY control='%s' name='%s' id='0' value='%.5f'";
        std::fprintf(file, format, control, d.name, static_cast<double>(v));
        return;
    }
    case kInteger:
    {
        const int32_t v = *static_cast<const int32_t*>(d.value);
        if (v == static_cast<int32_t>(d.defaultValue)) return;
        if (!d.choices)
        {
            std::fprintf(file, "\nPROPERTY control='%s' name='%s' id='0' value='%d'", control, d.name, v);
            return;
        }
        // A choice table carries no length and ends at the first empty name. {"Fixed", "Flexible",
        // ""} counts 2, so 0 and 1 are written by name and any other value as empty text.
        int count = 0;
        while (d.choices[count][0]) ++count;
        std::fprintf(file, kTextLine, control, d.name, v >= 0 && v < count ? d.choices[v] : "");
        return;
    }
    case kText: std::fprintf(file, kTextLine, control, d.name, static_cast<const char*>(d.value)); return;
    case kBoolean:
    {
        const bool v = *static_cast<const bool*>(d.value);
        // A default of exactly 1 stands for YES, any other for NO.
        if (v == (d.defaultValue == 1.f)) return;
        std::fprintf(file, kTextLine, control, d.name, v ? "YES" : "NO");
        return;
    }
    default: return;
    }
}

} // namespace

void HB_ViewControl::outputProperties(FILE* file)
{
    if (!file) return;
    HB_ViewMan* viewMan = getViewMan();
    const bool optimised = viewMan && viewMan->getEditState().isOptimisedOutput();
    if (mPrototype && !optimised)
    {
        if (mPrototype->getName()[0] == 0)
            HB_STD::debugPrint("ALERT! Control '%s' has Prototype of type %s with empty name - omitting it...",
                               getName(), mPrototype->getTypeName() ? mPrototype->getTypeName() : "");
        else
            std::fprintf(file, "\nPROPERTY control='%s' name='prototype' id='0' value='%s'", getName(),
                         mPrototype->getName());
    }
    // Link i belongs to port descriptor i, so both lists must keep the same order. Links without a
    // provider or provider port are not connected and are skipped. These lines are written in
    // optimised output too, unlike the prototype and the control's own properties.
    for (size_t i = 0; i < mListenLinks.size(); ++i)
    {
        const ListenLink* link = mListenLinks[i];
        if (!link || !link->provider || !link->providerPort) continue;
        std::fprintf(file, "\nLISTENER control='%s' port='%s' listento='%s' extport='%s'", getName(),
                     mListenPortDescriptors[i].name, link->provider->getName(), link->providerPort->name);
    }
    if (optimised) return;
    HB_View_Property::Descriptor descriptors[HB_View_Property::kMaxDescriptors];
    // getProperties is not told the size of the buffer, so no control may fill in more than
    // kMaxDescriptors entries.
    const int n = getProperties(descriptors);
    for (int i = 0; i < n; ++i)
        if (descriptors[i].value) outputPropertyLine(file, getName(), descriptors[i]);
}

namespace
{

// Applies the line to every descriptor of that name; true when a number, choice or switch took it.
bool applyPropertyText(HB_View_Property::Descriptor* descriptors, int n, const char* name, const char* text)
{
    using namespace HB_View_Property;
    for (int i = 0; i < n; ++i)
    {
        Descriptor& d = descriptors[i];
        if (std::strcmp(d.name, name) != 0 || !d.value) continue;
        switch (d.type)
        {
        // Text that is not a number leaves the old value in place. Floats and texts end in break,
        // not return, so they do not make the result true: setProperty then carries on to
        // updateContent with the property's name.
        case kFloat: std::sscanf(text, "%f", static_cast<float*>(d.value)); break;
        case kText:
            // The capacity includes the terminating zero, so 32 keeps at most 31 characters; with
            // a capacity of 0 the text is not written at all.
            if (d.textCapacity > 0)
                std::snprintf(static_cast<char*>(d.value), static_cast<size_t>(d.textCapacity), "%s", text);
            break;
        case kInteger:
        {
            auto* value = static_cast<int32_t*>(d.value);
            if (!d.choices)
            {
                std::sscanf(text, "%d", value);
                return true;
            }
            *value = findNameIndex(d.choices, text);
            // An index outside min..max falls back to the default: with a range of 0 to 1 and
            // default 0, index 2 becomes 0.
            if (static_cast<float>(*value) < d.min || static_cast<float>(*value) > d.max)
                *value = static_cast<int32_t>(d.defaultValue);
            return true;
        }
        // Only "YES" and "yes" switch it on; any other text, "Yes" and "1" included, switches it
        // off.
        case kBoolean:
            *static_cast<bool*>(d.value) = std::strcmp(text, "YES") == 0 || std::strcmp(text, "yes") == 0;
            return true;
        default: break;
        }
    }
    return false;
}

} // namespace

// Tries the slot names first, then the control's own descriptors, then the prototype, and hands
// what is left to updateContent. A control's own property called "colours" or "graphics" would
// therefore never be reached.
void HB_ViewControl::setProperty(const char* name, int32_t id, const char* value)
{
    if (!name || !value) return;
    HB_ViewMan* viewMan = getViewMan();
    const bool none = std::strcmp(value, "none") == 0;
    if (std::strcmp(name, "colours") == 0)
    {
        setColour(none || !viewMan ? nullptr : viewMan->getColour(value), id);
        return;
    }
    if (std::strcmp(name, "graphics") == 0)
    {
        setGraphic(none || !viewMan ? nullptr : viewMan->getGraphic(value), id);
        return;
    }
    HB_View_Property::Descriptor descriptors[HB_View_Property::kMaxDescriptors];
    if (applyPropertyText(descriptors, getProperties(descriptors), name, value)) return;
    // The prototype is taken only in edit mode. A name under three characters is logged and leaves
    // mPrototype as it was; a longer one that no control under the root bears sets it to null.
    if ((mEditFlags & kEditMode) && std::strcmp(name, "prototype") == 0)
    {
        const size_t length = std::strlen(value);
        if (length >= 3)
        {
            HB_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
            mPrototype = root ? controlOf(HB_GuiObject::findByName(root, value)) : nullptr;
            return;
        }
        HB_STD::debugPrintFmt("ERROR: Control '{}' Property '{}' has of size {}", getName(), name, length);
    }
    updateContent(name);
}

// Takes a PARAMETER line, the counterpart of the one outputControl writes. An unknown port or
// parameter is logged and leaves the port as it was.
void HB_ViewControl::connectParameter(const char* portName, const char* moduleName, const char* parameterName,
                                      const char* valueString)
{
    Port* port = portName ? findPort(portName) : nullptr;
    if (!port || !port->descriptor)
    {
        HB_STD::debugPrint("HB_ViewControl::connectParameter wrong port!\n");
        return;
    }
    HB_View_Interface* viewInterface = bridge();
    const HB_parameter* p =
        viewInterface && moduleName && parameterName ? viewInterface->findParameter(moduleName, parameterName) : nullptr;
    if (!p)
    {
        HB_STD::debugPrint("HB_ViewControl::connectParameter no target -> '%s' '%s'!!!\n", moduleName ? moduleName : "",
                           parameterName ? parameterName : "");
        return;
    }
    // Set before the port is connected, so connectParameterPort already finds the new converter in
    // place. Without a value string the port loses the one it had.
    port->converter = valueString && getViewMan() ? getViewMan()->findValueToString(valueString) : nullptr;
    connectParameterPort(port->descriptor->index, p);
}

// Skips the same controls and subtrees as the output walks, so it answers for just those that
// would be written. Returns the first one in script order that cannot write, or null when all of
// them can; like those walks it includes the following siblings.
HB_ViewControl* HB_ViewControl::findControlThatCannotWrite()
{
    for (HB_ViewControl* c = this; c; c = controlOf(c->getNextSibling()))
    {
        if (!c->isOutputEnabled()) continue;
        if (!c->canWriteScript()) return c;
        if (HB_ViewControl* child = controlOf(c->getFirstChild()))
            if (HB_ViewControl* found = child->findControlThatCannotWrite()) return found;
    }
    return nullptr;
}
