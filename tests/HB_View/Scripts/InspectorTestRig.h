#pragma once
// A headless editor for the inspector's tools: a view manager over the table bridge, a root
// control, an inspected control with colour and graphic slots, ports and properties, and a menu
// that records what it was asked to show and can choose an entry by title.

#include "Core/Control/HB_ViewControl.h"
#include "Drawing/HB_Colour.h"
#include "Support/ViewCoreTestRig.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Menus/HB_ViewManMenuTable.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace inspectortest
{

// Shows nothing: a pop-up counts and returns, tests choose entries afterwards.
class MenuViewMan : public HB_ViewMan
{
  public:
    explicit MenuViewMan(HB_View_Interface* bridge) : HB_ViewMan(bridge, 0, nullptr) {}
    int32_t popUpMenu(int32_t preselected, int32_t) override
    {
        ++shown;
        lastPreselected = preselected;
        if (!pendingChoice.empty()) choose(std::exchange(pendingChoice, {}));
        return 0;
    }
    // "submenu/title" of every entry, submenus by their own title ("" at the top).
    std::vector<std::string> entryPaths() const
    {
        std::vector<std::string> paths;
        std::vector<std::string> submenuTitles(HB_ViewManMenuTable::kMaxSubMenus + 1);
        for (int32_t n = 1; n <= getNativeMenuCount(); ++n)
        {
            const HB_NativeMenuEntry* e = getNativeMenuEntry(n);
            const std::string title = e->title ? e->title : "";
            const std::string parent = submenuTitles[e->flags & 0xFF];
            if (e->flags & kNativeMenuSubMenu) submenuTitles[static_cast<size_t>(e->id)] = title;
            paths.push_back(parent.empty() ? title : parent + "/" + title);
        }
        return paths;
    }
    const HB_NativeMenuEntry* findEntry(const std::string& title, int32_t* number = nullptr) const
    {
        for (int32_t n = 1; n <= getNativeMenuCount(); ++n)
            if (getNativeMenuEntry(n)->title && title == getNativeMenuEntry(n)->title)
            {
                if (number) *number = n;
                return getNativeMenuEntry(n);
            }
        return nullptr;
    }
    bool choose(const std::string& title)
    {
        int32_t n = 0;
        const HB_NativeMenuEntry* entry = findEntry(title, &n);
        const HB_ViewManMenuTable& table = getMenuTable();
        return handleMenuResult(table.getMenuTarget(), table.getMenuPosition(), getNativeMenuEntry(0)->id, n,
                                entry);
    }

    int shown = 0;
    int32_t lastPreselected = -1;
    std::string pendingChoice; // chosen while the menu is "open", as a modal menu does
};

inline const HB_Name32 kInspectedColourSlots[] = {"Fill", "Frame"};
inline const HB_Name32 kInspectedGraphicSlots[] = {"Face"};
inline const HB_Name32 kInspectedModes[] = {"Off", "Soft", "Hard", ""};

// Two colour slots, one graphic slot, the rig's four ports and four properties.
class InspectedControl : public viewcoretest::TestControl
{
  public:
    explicit InspectedControl(HB_ViewMan* viewMan, HB_Rect bounds = {0.f, 0.f, 40.f, 20.f})
        : TestControl(viewMan, bounds)
    {
        setup(0, kNumPorts, viewcoretest::kTestPorts, 0, nullptr, 2, kInspectedColourSlots, 1,
              kInspectedGraphicSlots, false);
        setVisible(true);
    }
    const char* getTypeName() const override { return "Inspected"; }
    int getProperties(HB_View_Property::Descriptor* d) override
    {
        d[0] = describe(HB_View_Property::kFloat, "Depth", &depth, 0.f, 2.f, 0.5f);
        d[0].defaultValue = 1.f;
        d[1] = describe(HB_View_Property::kBoolean, "Lit", &lit, 0.f, 1.f, 1.f);
        d[2] = describe(HB_View_Property::kInteger, "Mode", &mode, 0.f, 2.f, 1.f);
        d[2].choices = kInspectedModes;
        d[3] = describe(HB_View_Property::kText, "Caption", caption, 0.f, 32.f, 1.f);
        return 4;
    }
    void propertyChanged(const char* name) override { changed.push_back(name); }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override
    {
        if (message == 110) riderChanges.push_back(data);
        TestControl::receiveMessage(sender, message, value, data);
    }

    static HB_View_Property::Descriptor describe(HB_View_Property::Type type, const char* name, void* value,
                                                 float min, float max, float precision)
    {
        HB_View_Property::Descriptor d;
        d.type = type;
        std::snprintf(d.name, sizeof d.name, "%s", name);
        d.value = value;
        d.min = min;
        d.max = max;
        d.precision = precision;
        return d;
    }

    float depth = 1.f;
    bool lit = false;
    int32_t mode = 1;
    char caption[32] = "hello";
    std::vector<std::string> changed;
    std::vector<void*> riderChanges;
};

// The editor: a root control holding the inspected control; riders are added by the tests.
struct InspectorRig
{
    // setUp adds parameters: the bridge takes them only before the view manager exists.
    explicit InspectorRig(const std::function<void(viewcoretest::TableBridge&)>& setUp = {})
    {
        if (setUp) setUp(bridge);
        viewMan = std::make_unique<MenuViewMan>(&bridge);
        viewMan->registerControls();
        root = new viewcoretest::TestControl(viewMan.get(), {0.f, 0.f, 600.f, 800.f});
        viewMan->addTopControl(root, false);
        inspected = new InspectedControl(viewMan.get());
        root->addChildControl(inspected);
    }
    template <class Control> Control* add(Control* control)
    {
        root->addChildControl(control);
        control->setVisible(true);
        return control;
    }
    HB_Colour* colour(const char* name, uint32_t rgba, bool saved = true)
    {
        auto* c = new HB_Colour(viewMan.get(), name, rgba);
        c->setSelectionFlags(true, !saved, false);
        viewMan->addColour(c);
        return c;
    }

    viewcoretest::TableBridge bridge;
    std::unique_ptr<MenuViewMan> viewMan;
    viewcoretest::TestControl* root = nullptr; // owned by the view manager
    InspectedControl* inspected = nullptr;     // owned by root
};

} // namespace inspectortest
