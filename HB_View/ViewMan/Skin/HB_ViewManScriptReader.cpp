// The skin script reader: one pass over the lines of a script, each line creating or changing
// controls, colours, graphics, cursors, styles, preferences or script records of the view
// manager. A damaged line is skipped (sometimes with a log line) and reading goes on.
#include "ViewMan/Core/HB_ViewMan.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Control/HB_ViewControl.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Graphic.h"
#include "Scripts/HB_ScriptLine.h"
#include "Scripts/HB_View_ControlsRegistrar.h"

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace
{

using Kind = HB_ScriptAttributeKind;

// The last control a line created or found: scripts list their controls depth first, so the next
// lookup is mostly this one, its first child or its next sibling. Shared by every editor, which
// all read on the GUI thread.
HB_ViewControl* gLastControl = nullptr;

// One S_PROPERTY line, kept as text until a STYLE line applies it to a control.
struct ScriptStyleProperty
{
    std::string name;  // at most 31 characters
    std::string value; // at most 255 characters
    int32_t id = 0;
};

// Opened by an ADD_STYLE line, filled by the S_PROPERTY lines that name it, and applied by STYLE
// lines as often as wanted.
struct ScriptStyle
{
    std::string name; // at most 31 characters
    std::vector<ScriptStyleProperty> properties;
};

std::string cut(const char* text, size_t maximum)
{
    return std::string(text).substr(0, maximum);
}

// Two nulls do not count as the same, so a control without a name does not match a missing
// attribute.
bool same(const char* a, const char* b)
{
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

HB_ViewControl* viewControlOf(HB_Tree* node)
{
    return HB_ViewControl::controlOf(node);
}

// Reads one script text. read splits it into lines, dispatch picks the method for the keyword, and
// that method takes its attributes out of mLine. An INCLUDE or THEME line runs another reader to
// its end inside the current line; that one has its own line, styles and unbuilt names, and shares
// only gLastControl and the view manager.
class ScriptReader
{
  public:
    ScriptReader(HB_ViewMan& viewMan, bool editable) : mViewMan(viewMan), mEditable(editable) {}

    void read(const char* text, size_t length)
    {
        // The pointer may be left over from an earlier read whose controls have been deleted
        // since, so each read starts again at the root. After a nested read it stands wherever
        // that read left it, which costs the outer script no more than a longer search.
        gLastControl = mViewMan.getRootControl();
        int32_t number = 1; // of the text line the script line starts on
        for (size_t position = 0; position < length;)
        {
            const size_t start = position;
            position = readScriptLine(mLine, text, length, position);
            reportDamage(text, start, position, length, number);
            mNumber = number;
            mViewMan.getSkin().getReadLimits().setLine(number);
            // Moves on only after the number has been used, because the log names the line on
            // which a script line starts. A block comment may take in several line ends, so adding
            // 1 would not do.
            number += lineEndsIn(text, start, position, length);
            const char* keyword = mLine.keyword();
            // Such a line goes out to the view's objects and not to dispatch: '.' lies below 'A',
            // so the next check passes over it.
            if (keyword[0] == '.') mViewMan.broadcastScriptLine(mLine, mLine.getTokenCount());
            // Empty lines are passed over here too, as their keyword starts with a zero. The cast
            // matters where char is signed: bytes from 128 up would otherwise turn negative.
            if (static_cast<unsigned char>(keyword[0]) < 'A' || static_cast<unsigned char>(keyword[0]) >= 128)
                continue;
            dispatch(keyword);
            // The limits belong to the skin and not to this reader, which lets a stop raised in a
            // nested script end the scripts around it as well.
            if (mViewMan.getSkin().getReadLimits().stopping()) break;
        }
    }

  private:
    // A quote left open swallows the rest of its line; a text without its last line end was cut:
    // the line is read as it stands, and the log says where. A built-in script's length counts its
    // closing zero, which ends the text as a line end does.
    void reportDamage(const char* text, size_t start, size_t end, size_t length, int32_t number) const
    {
        if (mLine.quoteOpen) HB_STD::debugPrint("skin script, line %d: a quote is not closed", number);
        const char last = end > start ? text[end - 1] : '\n';
        if (end == length && last != '\n' && last != '\r' && last != '\0')
            HB_STD::debugPrint("skin script, line %d: the script ends inside the line (cut)", number);
    }

    // The line ends between start and end (a block comment may span several); CR LF is one.
    static int32_t lineEndsIn(const char* text, size_t start, size_t end, size_t length)
    {
        int32_t ends = 0;
        // A CR counts only if no LF follows, so "a\r\nb\n" has two ends and not three. The look
        // ahead is bounded by the whole text and not by this line, so a CR LF pair that falls
        // across two script lines is still counted once.
        for (size_t i = start; i < end; ++i)
            ends += text[i] == '\n' || (text[i] == '\r' && (i + 1 >= length || text[i + 1] != '\n'));
        return ends;
    }

    // Null when the line has no such attribute, which callers use to tell a missing one from an
    // empty one.
    const char* text(const char* name) { return findScriptAttribute(mLine, name, Kind::Text); }
    int32_t integer(const char* name)
    {
        // The lookup leaves the number in the line's own array, from where it is taken.
        findScriptAttribute(mLine, name, Kind::Integer);
        return mLine.integers[0];
    }

    // The keyword has to match in full and in upper case. One that is not in the table is passed
    // over without a log line, so adding a line type takes a table entry and a read method.
    void dispatch(const char* keyword)
    {
        static const struct
        {
            const char* keyword;
            void (ScriptReader::*read)();
        } kLines[] = {
            {"CONTROL", &ScriptReader::readControl},       {"PROPERTY", &ScriptReader::readProperty},
            {"PARAMETER", &ScriptReader::readParameter},   {"LISTENER", &ScriptReader::readListener},
            {"ADD_STYLE", &ScriptReader::readAddStyle},    {"S_PROPERTY", &ScriptReader::readStyleProperty},
            {"STYLE", &ScriptReader::readStyle},           {"DEFAULT", &ScriptReader::readDefault},
            {"V_PROPERTY", &ScriptReader::readViewProperty}, {"COLOUR", &ScriptReader::readColour},
            {"COL_ELEMENT", &ScriptReader::readColourElement}, {"GRAPHIC", &ScriptReader::readGraphic},
            {"GR_PROPERTY", &ScriptReader::readGraphicProperty}, {"CURSOR", &ScriptReader::readCursor},
            {"INCLUDE", &ScriptReader::readInclude},       {"ALTERNATIVE", &ScriptReader::readAlternative},
            {"THEME", &ScriptReader::readTheme},
        };
        for (const auto& line : kLines)
            if (std::strcmp(keyword, line.keyword) == 0) return (this->*line.read)();
    }

    // The last control, its first child, its next sibling, then a search of the whole tree.
    HB_ViewControl* findControl(const char* name)
    {
        // Most PROPERTY lines follow the control they belong to, so the near nodes spare a walk
        // through the tree. They also decide between controls of the same name: a near one wins
        // over the first in the tree. A near node that is no view control leaves found null, and
        // the search goes on.
        HB_ViewControl* found = nullptr;
        if (gLastControl != nullptr)
            for (HB_Tree* near : {static_cast<HB_Tree*>(gLastControl), gLastControl->getFirstChild(),
                                  gLastControl->getNextSibling()})
                if (found == nullptr && near != nullptr && same(near->getName(), name)) found = viewControlOf(near);
        if (found == nullptr) found = viewControlOf(HB_GuiObject::findByName(mViewMan.getRootControl(), name));
        // Moved only on a hit, so a name that is not found does not spoil the starting point for
        // the lines after it.
        if (found != nullptr) gLastControl = found;
        return found;
    }

    // The last control or its nearest ancestor of that name, else the first in the tree.
    HB_ViewControl* findParent(const char* name)
    {
        // Names may repeat in a skin. Going upwards finds the one that encloses the last control:
        // with two panes called "Box" and the last control inside the second, the second is the
        // parent, where a search from the root would give the first. gLastControl itself is not
        // moved here.
        for (HB_Tree* node = gLastControl; node != nullptr; node = node->getParent())
            if (same(node->getName(), name))
                if (HB_ViewControl* control = viewControlOf(node)) return control;
        return viewControlOf(HB_GuiObject::findByName(mViewMan.getRootControl(), name));
    }

    // Checks the line first, then builds the control, sets its flags and name, and hangs it into
    // the tree last. Everything that can refuse the line comes before createControl or is its own
    // null answer, so there is no half-built control to delete.
    void readControl()
    {
        const char* type = text("type");
        if (type == nullptr) return;
        const std::string name = text("name") ? text("name") : "";
        int32_t numbers = 0;
        if (const char* boundsText = findScriptAttribute(mLine, "bounds", Kind::Float, &numbers))
            if (!areFourNumbers(boundsText))
                HB_STD::debugPrint(
                    "skin script, line %d: the bounds '%s' of %s are not four numbers (read as %f %f "
                    "%f %f)",
                    mNumber, boundsText, name.c_str(), mLine.floats[0], mLine.floats[1], mLine.floats[2],
                    mLine.floats[3]);
        const HB_Rect bounds{mLine.floats[0], mLine.floats[1], mLine.floats[2], mLine.floats[3]};
        if (numbers > 0 && !checkBounds(name, bounds)) return;
        // Asked before the control is built, so a script that has reached the limit creates
        // nothing more.
        if (!mViewMan.getSkin().getReadLimits().admitControl()) return;
        const std::string typeName = type;
        const char* parentText = text("parent");
        const std::string parentCopy = parentText ? parentText : "";
        const char* parentName = parentText ? parentCopy.c_str() : nullptr;
        if (parentName && mUnbuilt.count(parentCopy))
        {
            // a caption of a control whose class is missing would otherwise land on the root
            HB_STD::debugPrint("%s not built: its parent %s was not built", name.c_str(), parentName);
            // The name of the child is noted as well, so the refusal runs down the whole branch:
            // if A was not built, B inside A is left out, and then C inside B. This relies on
            // parents standing before their children in the script.
            mUnbuilt.insert(name);
            return;
        }
        // A line without bounds passes null and not an empty rectangle, so createControl can tell
        // the two apart.
        HB_ViewControl* control = mViewMan.createControl(typeName.c_str(), numbers > 0 ? &bounds : nullptr);
        if (control == nullptr)
        {
            if (!name.empty()) mUnbuilt.insert(name);
            return;
        }
        // The edit flag is set or removed explicitly, so it follows this script whatever state
        // createControl left it in.
        if (mEditable)
            control->setEditFlags(control->getEditFlags() | HB_ViewControl::kEditMode);
        else
        {
            control->setSelectionFlags(false, true, false);
            control->setEditFlags(control->getEditFlags() & ~HB_ViewControl::kEditMode);
        }
        if (!name.empty()) control->setName(name.c_str());
        // gLastControl is still the control before this one, which is where the upward search has
        // to start.
        HB_ViewControl* parent = parentName ? findParent(parentName) : nullptr;
        if (parent != nullptr && parent->getViewMan() != &mViewMan)
            HB_STD::debugPrint("NOT SAME VIEWMAN - newParent->getViewMan() != this");
        if (parent == nullptr)
        {
            HB_STD::debugPrint("CONSISTENCY ERROR: Control %s wants parent %s, but couldn't find it",
                               control->getName(), parentName ? parentName : "");
            // Lines that name no parent at all arrive here too and end up below the root control.
            parent = mViewMan.getRootControl();
        }
        int32_t masks = 0;
        findScriptAttribute(mLine, "layerMask", Kind::Hexadecimal, &masks);
        // A missing mask puts the control on all layers; reading it as 0 would leave it on none.
        const uint32_t layerMask = masks > 0 ? mLine.hexWords[0] : HB_ViewControl::kAllLayers;
        if (parent == nullptr)
        {
            control->setLayerMask(layerMask);
            // There is no root control yet to hang this one under, so the view manager receives it
            // as a top control.
            mViewMan.addTopControl(control, false);
        }
        else
            parent->addChildControl(control, layerMask, true); // bounds are relative to the parent
        // Set only now that the control is in the tree: the next line's lookups go from here to
        // its parent, child and sibling.
        gLastControl = control;
    }

    // The number reader takes plain decimals only ("-3", "2.5"); a word that is none reads as 0 or
    // as its leading digits, and a fifth number is dropped: the log says so.
    static bool areFourNumbers(const char* text)
    {
        int count = 0;
        // Only blanks separate the words. "0 0 600.00 400" gives four plain words and true; "0,0
        // 600 400" fails at its first word, because the comma is no digit.
        for (const char* at = text + std::strspn(text, " "); *at != '\0'; at += std::strspn(at, " "))
        {
            const char* end = at + std::strcspn(at, " ");
            if (!isPlainDecimal(std::string_view(at, static_cast<size_t>(end - at)))) return false;
            ++count;
            at = end;
        }
        return count == 4;
    }

    static bool isPlainDecimal(std::string_view word)
    {
        if (!word.empty() && (word.front() == '-' || word.front() == '+')) word.remove_prefix(1);
        const size_t point = word.find('.');
        const std::string_view whole = word.substr(0, point);
        const std::string_view fraction =
            point == std::string_view::npos ? std::string_view() : word.substr(point + 1);
        const auto digits = [](std::string_view part)
        { return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }); };
        // Digits on one side of the point are enough, so "5." and "-.5" pass, while "", "-" and
        // "." fail for want of any. "1.2.3" fails because its second point falls into the
        // fraction, and "1e3" because of the letter.
        return whole.size() + fraction.size() > 0 && digits(whole) && digits(fraction);
    }

    // Whole-number bounds are expected; fractions are kept with a log line, infinities refused.
    bool checkBounds(const std::string& name, const HB_Rect& b)
    {
        if (!std::isfinite(b.x) || !std::isfinite(b.y) || !std::isfinite(b.w) || !std::isfinite(b.h))
        {
            HB_STD::debugPrint("Bounds out of range - %s", name.c_str());
            return false;
        }
        const double right = static_cast<double>(b.x) + b.w, bottom = static_cast<double>(b.y) + b.h;
        // Adds up how far the left and top edges lie above a whole number and the right and bottom
        // edges below one. No term can be negative, so they cannot cancel out: x 10.25 with w
        // 99.75 gives a right edge of 110, and the slack is still 0.25.
        const double slack = (b.x - std::floor(b.x)) + (b.y - std::floor(b.y)) + (std::ceil(right) - right) +
                             (std::ceil(bottom) - bottom);
        if (slack != 0.0)
        {
            HB_STD::debugPrint("non Integer Bounds - %s", name.c_str());
            HB_STD::debugPrint("%s: %f %f %f %f", "Bounds", b.x, b.y, b.w, b.h);
        }
        return true;
    }

    // The control has to exist already, so PROPERTY lines follow their CONTROL line. A name that
    // is not found, such as that of a control that was not built, is passed over without a log
    // line.
    void readProperty()
    {
        const char* controlName = text("control");
        if (controlName == nullptr) return;
        const std::string name = controlName;
        HB_ViewControl* control = findControl(name.c_str());
        if (control == nullptr) return;
        const int32_t id = integer("id");
        const std::string property = text("name") ? text("name") : "";
        const char* value = text("value");
        // This only writes to the log. The property is set in any case, so the control receives
        // the name even if nothing is loaded under it.
        reportMissingSlotObject(name, property, value);
        mViewMan.setControlProperty(control, property.empty() ? nullptr : property.c_str(), id, value);
    }

    // A slot naming a graphic or colour that did not load is left empty; the log names it.
    void reportMissingSlotObject(const std::string& control, const std::string& property, const char* value)
    {
        if (value == nullptr || same(value, "none")) return;
        const std::string name = value;
        if (property == "graphics" && mViewMan.getGraphic(name.c_str()) == nullptr)
            HB_STD::debugPrint(
                "skin script, line %d: %s shows the graphic '%s', which is not loaded (its image "
                "is missing or unreadable)",
                mNumber, control.c_str(), name.c_str());
        else if (property == "colours" && mViewMan.getColour(name.c_str()) == nullptr)
            HB_STD::debugPrint(
                "skin script, line %d: %s takes the colour '%s', which the skin does not define", mNumber,
                control.c_str(), name.c_str());
    }

    void readParameter()
    {
        const char* controlName = text("control");
        if (controlName == nullptr) return;
        // Looks at the last control and then at the tree from its root. Unlike findControl it does
        // not move gLastControl.
        HB_ViewControl* control = same(gLastControl ? gLastControl->getName() : nullptr, controlName)
                                      ? gLastControl
                                      : viewControlOf(HB_GuiObject::findByName(mViewMan.getRootControl(), controlName));
        const char* portName = text("port");
        const char* module = text("module");
        const char* parameter = text("parameter");
        const char* valueString = text("valuestring");
        // The word "generic" stands for no value string of its own, which connectParameter is told
        // with null.
        if (same(valueString, "generic")) valueString = nullptr;
        if (control == nullptr || portName == nullptr || module == nullptr || parameter == nullptr) return;
        control->connectParameter(portName, module, parameter, valueString);
    }

    void readListener()
    {
        const char* listener = text("control");
        const char* provider = text("listento");
        // Both ends are looked up at once and not later, so a LISTENER line has to come after the
        // CONTROL lines of both controls. If either control or port is missing, no link is made.
        HB_ViewControl* a = listener ? viewControlOf(HB_GuiObject::findByName(mViewMan.getRootControl(), listener)) : nullptr;
        HB_ViewControl* b = provider ? viewControlOf(HB_GuiObject::findByName(mViewMan.getRootControl(), provider)) : nullptr;
        const char* portName = text("port");
        const char* extPort = text("extport");
        if (a == nullptr || b == nullptr || portName == nullptr || extPort == nullptr) return;
        const int index = a->findListenPort(portName);
        HB_ControlPort* port = b->findPort(extPort);
        if (index < 0 || port == nullptr) return;
        // Joins the listener's port, given by its index, to the descriptor of the provider's port.
        // The skin state keeps the link because this reader is gone once the script has been read.
        mViewMan.getSkin().keepListenLink(a, index, HB_ViewControl::ListenLink{port->descriptor, b});
    }

    void readAddStyle()
    {
        if (const char* of = text("of")) mStyles.push_back({cut(of, 31), {}});
    }

    ScriptStyle* findStyle(const char* name)
    {
        // The latest style is tried first because S_PROPERTY lines normally follow their ADD_STYLE
        // line. It also means that after a second ADD_STYLE of the same name the new style is the
        // one being filled.
        if (!mStyles.empty() && mStyles.back().name == name) return &mStyles.back();
        for (ScriptStyle& style : mStyles)
            if (style.name == name) return &style;
        return nullptr;
    }

    void readStyleProperty()
    {
        const char* styleName = text("style");
        const char* name = text("name");
        const char* value = text("value");
        if (styleName == nullptr || name == nullptr || value == nullptr || mStyles.empty()) return;
        ScriptStyleProperty property{cut(name, 31), cut(value, 255), integer("id")};
        if (ScriptStyle* style = findStyle(styleName)) style->properties.push_back(std::move(property));
    }

    void readStyle()
    {
        const char* controlName = text("control");
        const char* styleName = text("style");
        if (controlName == nullptr || styleName == nullptr) return;
        const std::string wanted = styleName;
        HB_ViewControl* control = findControl(std::string(controlName).c_str());
        if (control == nullptr) return;
        const int32_t id = integer("id");
        // The id is a short cut, the style's place counted from 0 in the order of the ADD_STYLE
        // lines. It is trusted only if the style at that place has the wanted name; with id 2 and
        // another name there, the loop below takes the first style that matches. The range is
        // checked before the index is used, as the id comes from the script.
        const ScriptStyle* style = id >= 0 && static_cast<size_t>(id) < mStyles.size() &&
                                           mStyles[static_cast<size_t>(id)].name == wanted
                                       ? &mStyles[static_cast<size_t>(id)]
                                       : nullptr;
        for (size_t i = 0; style == nullptr && i < mStyles.size(); ++i)
            if (mStyles[i].name == wanted) style = &mStyles[i];
        if (style == nullptr) return;
        // Applied in the order of the S_PROPERTY lines, each one just as a PROPERTY line would be.
        for (const ScriptStyleProperty& property : style->properties)
            mViewMan.setControlProperty(control, property.name.c_str(), property.id, property.value.c_str());
    }

    void readDefault()
    {
        const char* type = text("type");
        const char* property = text("property");
        const char* value = text("value");
        // Stops at the first missing attribute, so the log names one even if several are absent.
        for (const auto& [present, message] : {std::pair{type, "type NULL"}, std::pair{property, "property NULL"},
                                                std::pair{value, "value NULL"}})
            if (present == nullptr)
            {
                HB_STD::debugPrint(message);
                return;
            }
        const std::string t = type, p = property, v = value;
        mViewMan.setPreferenceAndNotify(t.c_str(), p.c_str(), v.c_str(), integer("id"), 2, false);
    }

    void readViewProperty()
    {
        // A missing name or value goes on as an empty string and not as null.
        const std::string name = text("name") ? text("name") : "";
        const std::string value = text("value") ? text("value") : "";
        mViewMan.setProperty(name.c_str(), integer("id"), value.c_str());
    }

    uint32_t rgba()
    {
        findScriptAttribute(mLine, "rgba", Kind::Hexadecimal);
        return mLine.hexWords[0];
    }

    void readColour()
    {
        const char* nameText = text("name");
        const uint32_t word = rgba();
        // A word of 0 counts as no colour, so a line with rgba='00000000' neither creates nor
        // changes anything.
        if (nameText == nullptr || word == 0) return;
        const std::string name = nameText;
        HB_Colour* colour = mViewMan.getColour(name.c_str());
        if (colour != nullptr)
            colour->setRGBAHex(word);
        else
        {
            colour = new HB_Colour(&mViewMan, name.c_str(), word);
            mViewMan.addColour(colour);
            if (!mEditable) colour->setSelectionFlags(true, true, false);
        }
        int32_t located = 0;
        findScriptAttribute(mLine, "location", Kind::Float, &located);
        // The location is touched only if the line gives one, whereas the gradient type, taken
        // from the rotation attribute, is set for each COLOUR line.
        if (located > 0) colour->setLocation(mLine.floats[0]);
        colour->setGradientType(integer("rotation"));
    }

    void readColourElement()
    {
        const char* parentName = text("parent");
        const char* nameText = text("name");
        const uint32_t word = rgba();
        if (parentName == nullptr || nameText == nullptr || word == 0) return;
        const std::string name = nameText;
        HB_Colour* parent = mViewMan.getColour(std::string(parentName).c_str());
        // Elements can join only a colour that is already defined, so the COLOUR line has to come
        // first.
        if (parent == nullptr) return;
        // Searched by name among the view manager's colours and not just under this parent. One
        // that exists takes the new value where it is and is not moved below the parent named
        // here.
        HB_Colour* element = mViewMan.getColour(name.c_str());
        if (element != nullptr)
            element->setRGBAHex(word);
        else
        {
            element = new HB_Colour(&mViewMan, name.c_str(), word);
            parent->add(element);
            if (!mEditable) element->setSelectionFlags(true, true, false);
        }
        int32_t located = 0;
        findScriptAttribute(mLine, "location", Kind::Float, &located);
        if (located > 0) element->setLocation(mLine.floats[0]);
    }

    // Image graphics come from the image folders and shapes from their own classes: a GRAPHIC line
    // marks an existing graphic for saving or not.
    void readGraphic()
    {
        const char* name = text("name");
        // The type has to be there, but its value plays no part.
        if (text("type") == nullptr || name == nullptr) return;
        const std::string graphicName = name;
        if (HB_Graphic* graphic = mViewMan.getGraphic(graphicName.c_str()))
            graphic->setSelectionFlags(mEditable, !mEditable, false);
        else
            HB_STD::debugPrint(
                "skin script, line %d: the graphic '%s' is not loaded (its image is missing or "
                "unreadable)",
                mNumber, graphicName.c_str());
    }

    void readGraphicProperty()
    {
        const char* graphicName = text("graphic");
        if (graphicName == nullptr) return;
        HB_Graphic* graphic = mViewMan.getGraphic(std::string(graphicName).c_str());
        if (graphic == nullptr) return;
        const int32_t id = integer("id");
        const std::string name = text("name") ? text("name") : "";
        const char* value = text("value");
        graphic->setProperty(name.c_str(), id, value);
    }

    void readCursor()
    {
        const char* name = text("name");
        int32_t numbers = 0;
        findScriptAttribute(mLine, "hotspot", Kind::Float, &numbers);
        if (name == nullptr || numbers == 0) return;
        // Copied before the size is looked up, because both lookups leave their numbers in the
        // same array.
        const vecT<float> hotspot{mLine.floats[0], mLine.floats[1]};
        const std::string cursorName = name;
        const char* graphicName = text("graphic");
        HB_Graphic* graphic = graphicName ? mViewMan.getGraphic(std::string(graphicName).c_str()) : nullptr;
        int32_t sized = 0;
        findScriptAttribute(mLine, "size", Kind::Float, &sized);
        const vecT<float> size = sized > 0 ? vecT<float>{mLine.floats[0], mLine.floats[1]} : vecT<float>{};
        // A cursor whose graphic is not loaded is still added, with a null graphic. The last
        // argument tells whether the size was given, as the zeros used otherwise would not show
        // it.
        mViewMan.getSkin().addCursor(HB_Cursor(cursorName, graphic, hotspot, size, sized > 0));
    }

    void readInclude()
    {
        // The included script is read to its end before the next line here, so later lines can use
        // its controls and colours. Whether its objects can be edited follows from the skin's edit
        // flag and not from mEditable.
        if (const char* name = text("filename")) mViewMan.loadScript(name);
    }

    void readAlternative()
    {
        const char* path = text("filename");
        const char* name = text("name");
        if (path == nullptr || name == nullptr) return;
        const std::string p = path;
        // Only registers the script and reads nothing. Theme index 0 means that its path is taken
        // relative to the Scripts folder when it is chosen.
        mViewMan.getSkin().getScripts().addScript(p, name, 0, 0);
    }

    void readTheme()
    {
        const char* name = text("name");
        if (name == nullptr) return;
        const HB_ScriptRecord* record = mViewMan.getSkin().getScripts().findScriptByName(name);
        if (record == nullptr)
        {
            HB_STD::debugPrint("Script doesn't exist, can't load Theme");
            return;
        }
        const HB_ScriptRecord theme = *record; // the nested read may add records
        // Set before the read, so the nested script already runs under the theme's number.
        mViewMan.getSkin().setThemeIndex(theme.themeIndex);
        if (theme.themeIndex != 0)
            mViewMan.loadSetup(theme.path, 0, nullptr);
        else
            mViewMan.loadScript(theme.path);
    }

    HB_ViewMan& mViewMan;
    const bool mEditable;
    std::set<std::string> mUnbuilt; // controls this script named that were not built
    HB_ScriptLine mLine;
    int32_t mNumber = 0;              // the line being read, from 1
    std::vector<ScriptStyle> mStyles; // this script's only
};

} // namespace

void HB_ViewMan::loadScriptText(const char* text, int64_t length, bool editable)
{
    if (text == nullptr || length <= 0) return;
    // The reader lives for this one call, so styles and the names of unbuilt controls do not carry
    // over from one script to the next.
    ScriptReader(*this, editable).read(text, static_cast<size_t>(length));
}

void HB_ViewMan::broadcastScriptLine(HB_ScriptLine& line, int32_t tokenCount)
{
    broadcastMessage(0, kMessageScriptLine, tokenCount, &line);
}

void HB_ViewMan::setControlProperty(HB_ViewControl* control, const char* name, int32_t id, const char* value)
{
    // A missing value reaches the control as an empty string. Without a control or a name nothing
    // happens, which is how a PROPERTY line without a name ends.
    if (control != nullptr && name != nullptr) control->setProperty(name, id, value ? value : "");
}

HB_Cursor* HB_ViewMan::setCursor(HB_Cursor* cursor)
{
    // Hands back the cursor used until now, so the caller can put it back later.
    return mSkin.exchangeCurrentCursor(cursor);
}

