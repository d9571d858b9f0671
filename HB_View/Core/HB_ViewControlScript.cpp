// A control's lines in a saved skin script: what the reader needs to build the same control again.
#include "Core/HB_ViewControl.h"

#include "Core/HB_STD_Log.h"
#include "Core/HB_Types.h"
#include "Core/HB_View_Interface.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Graphic.h"
#include "Model/HB_ModuleInfo.h"
#include "Model/HB_ValueToString.h"
#include "ViewMan/HB_ViewMan.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{

// A null node, or one that is no control, comes out null, so the sibling loops below end at the
// first sibling of another kind.
HB_ViewControl* asScriptControl(HB_Tree* node)
{
    return dynamic_cast<HB_ViewControl*>(node);
}

// An empty slot of a full save is written only where loading would fill it with a default.
bool writesEmptySlot(HB_ViewMan* viewMan, bool colour, const char* slotName)
{
    // Outside a full save, or with no manager to ask, an empty slot is written as 'none'.
    if (viewMan == nullptr || !viewMan->isFullSave()) return true;
    // The default is looked up as "default" plus the slot's name: a slot called "Frame" asks for
    // "defaultFrame", a slot without a name for plain "default".
    const std::string name = std::string("default") + (slotName ? slotName : "");
    return colour ? viewMan->getColour(name.c_str()) != nullptr : viewMan->getGraphic(name.c_str()) != nullptr;
}

} // namespace

// Writes the CONTROL line first and then the lines that refer to it by name: colours, graphics,
// bound parameters. Each record begins with its newline instead of ending with one, which lets a
// later step append attributes to the line still open.
void HB_ViewControl::outputControl(FILE* file)
{
    // The disposal flag brings a console notice and nothing more; the control is still written.
    if (mEditFlags & kEditDisposal) std::printf("%s OUTPUTTING DESPITE DISPOSEFLAG!!!!\n", getName());
    const char* type = getTypeName();
    // Without a type name there is nothing to rebuild the control from, so it is left out of the
    // script. The test stands before the one for the file, so the notice appears even when no file
    // is given.
    if (type == nullptr || *type == 0)
    {
        std::printf("\n# unspecified control %s", getName());
        return;
    }
    if (file == nullptr) return;
    // The position is relative while width and height come straight from the bounds; 12.345 units
    // are stored with two decimals.
    std::fprintf(file, "\n\nCONTROL type='%s' name='%s' bounds='%.2f %.2f %.2f %.2f'", type, getName(),
                 static_cast<double>(getRelativeX()), static_cast<double>(getRelativeY()),
                 static_cast<double>(mBounds.w), static_cast<double>(mBounds.h));
    if (const HB_Tree* parent = getParent()) std::fprintf(file, " parent='%s'", parent->getName());
    std::fprintf(file, " layerMask='%x'", mLayerMask);
    // The else belongs to the colour test: a filled slot writes its colour's name, an empty one
    // either 'none' or nothing. setProperty turns 'none' back into a null colour.
    for (int i = 0; i < getNumColourSlots(); ++i)
        if (const HB_Colour* colour = getColour(i))
            std::fprintf(file, "\nPROPERTY control='%s' name='colours' id='%d' value='%s'", getName(), i,
                         colour->getName());
        else if (writesEmptySlot(getViewMan(), true, getColourSlotName(i)))
            std::fprintf(file, "\nPROPERTY control='%s' name='colours' id='%d' value='none'", getName(), i);
    for (int i = 0; i < getNumGraphicSlots(); ++i)
        if (const HB_Graphic* graphic = getGraphic(i))
            std::fprintf(file, "\nPROPERTY control='%s' name='graphics' id='%d' value='%s'", getName(), i,
                         graphic->getName());
        else if (writesEmptySlot(getViewMan(), false, getGraphicSlotName(i)))
            std::fprintf(file, "\nPROPERTY control='%s' name='graphics' id='%d' value='none'", getName(), i);
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    for (int i = 0; i < getNumPorts(); ++i)
    {
        const Port* port = getPort(i);
        // A port is written when it is bound, described and has an interface to look names up
        // with; otherwise it leaves no trace in the script.
        if (port == nullptr || port->parameter == nullptr || port->descriptor == nullptr || bridge == nullptr) continue;
        // the script names the parameter the port was bound to, before its module offset
        const HB_parameter* parameter = bridge->getParamInfo(port->parameter->paramNumber - port->moduleOffset, false);
        const HB_ModuleInfo* module = parameter ? bridge->getModuleInfo(parameter->moduleNumber) : nullptr;
        if (module == nullptr) continue;
        // The line stays open here, as a converter may still add its valuestring attribute to it.
        std::fprintf(file, "\nPARAMETER control='%s' port='%s' module='%s' parameter='%s'", getName(),
                     port->descriptor->name, module->key, parameter->shortName);
        if (port->converter != nullptr)
        {
            const std::string converter = port->converter->getName();
            if (converter == "generic") HB_STD::debugPrint("Whut");
            std::fprintf(file, " valuestring='%s'", converter.c_str());
        }
    }
}

// Writes what links this control to others, its prototype and its listen sources, and then hands
// over to the general property writer.
void HB_ViewControl::outputProperties(FILE* file)
{
    if (file == nullptr) return;
    if (mPrototype != nullptr)
    {
        // A prototype is stored by name alone, so one with an empty name could not be found again.
        if (*mPrototype->getName() == 0)
            HB_STD::debugPrint("ALERT! Control '%s' has Prototype of type %s with empty name - omitting it...", getName(),
                               mPrototype->getTypeName());
        else
            std::fprintf(file, "\nPROPERTY control='%s' name='prototype' id='0' value='%s'", getName(),
                         mPrototype->getName());
    }
    for (size_t i = 0; i < mListenLinks.size(); ++i)
    {
        const ListenLink* link = mListenLinks[i];
        const HB_PortDescriptor* own = getListenPortDescriptor(static_cast<int>(i));
        // A link needs both ends to be complete: the provider with its port, and this control's
        // own port descriptor at the same position i.
        if (link == nullptr || link->provider == nullptr || link->providerPort == nullptr || own == nullptr) continue;
        std::fprintf(file, "\nLISTENER control='%s' port='%s' listento='%s' extport='%s'", getName(), own->name,
                     link->provider->getName(), link->providerPort->name);
    }
    HB_View_Property::outputProperties(file, this, "PROPERTY", "control", getName(), 0);
}

// Covers this control, its following siblings and their children, parents before children, so a
// parent='...' names a control already written. A control with output disabled takes its whole
// subtree out with it.
void HB_ViewControl::outputControlTree(FILE* file)
{
    for (HB_ViewControl* control = this; control != nullptr; control = asScriptControl(control->getNextSibling()))
        if (control->isOutputEnabled())
        {
            control->outputControl(file);
            if (HB_ViewControl* child = asScriptControl(control->getFirstChild())) child->outputControlTree(file);
        }
}

// The same walk as outputControlTree, kept apart from it: run after that one, each prototype or
// listen source named here that was enabled for output already has its CONTROL line.
void HB_ViewControl::outputPropertiesTree(FILE* file)
{
    for (HB_ViewControl* control = this; control != nullptr; control = asScriptControl(control->getNextSibling()))
        if (control->isOutputEnabled())
        {
            control->outputProperties(file);
            if (HB_ViewControl* child = asScriptControl(control->getFirstChild())) child->outputPropertiesTree(file);
        }
}

// Searches in the order of the output walks and answers the first control that refuses, or null.
// Disabled controls are passed over with their children, because those walks would not write them
// either.
HB_ViewControl* HB_ViewControl::findControlThatCannotWrite()
{
    for (HB_ViewControl* control = this; control != nullptr; control = asScriptControl(control->getNextSibling()))
    {
        if (!control->isOutputEnabled()) continue;
        if (!control->canWriteScript()) return control;
        if (HB_ViewControl* child = asScriptControl(control->getFirstChild()))
            if (HB_ViewControl* found = child->findControlThatCannotWrite()) return found;
    }
    return nullptr;
}

// The reading side of the PROPERTY lines: colours, graphics and prototype are resolved from names
// to objects, while other names go to the general property setter as text.
void HB_ViewControl::setProperty(const char* name, int32_t id, const char* value)
{
    if (name == nullptr) return;
    const std::string text = value ? value : "";
    // 'none' empties the slot. A missing view manager has the same effect for colours and
    // graphics, and a null value is read as an empty text.
    const bool none = text == "none";
    HB_ViewMan* viewMan = getViewMan();
    if (std::strcmp(name, "colours") == 0)
        setColour(none || !viewMan ? nullptr : viewMan->getColour(text.c_str()), id);
    else if (std::strcmp(name, "graphics") == 0)
        setGraphic(none || !viewMan ? nullptr : viewMan->getGraphic(text.c_str()), id);
    else if (std::strcmp(name, "prototype") == 0)
    {
        // Outside edit mode a prototype line is dropped without a message.
        if (!(mEditFlags & kEditMode)) return;
        // Names shorter than three characters are refused: "ab" is logged, "abc" is searched for
        // from the root control. If the object found is no control, setPrototype receives null.
        if (text.size() < 3)
            HB_STD::debugPrintFmt("ERROR: Control '{}' Property '{}' has of size {}", getName(), name, text.size());
        else if (viewMan)
            setPrototype(asScriptControl(HB_GuiObject::findByName(viewMan->getRootControl(), text.c_str())));
    }
    else
        HB_View_Property::Property_string(this, name, text.c_str());
}
