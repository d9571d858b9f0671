#pragma once
// A colour view in a view manager without a window: menus are recorded as title paths and can be
// chosen by title, and a fixture palette stands in for the palette control.

#include "Core/Objects/HB_PaletteClient.h"
#include "Drawing/HB_Colour.h"
#include "Scripts/HB_View_ColourView.h"
#include "Support/ViewCoreTestRig.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Menus/HB_ViewManMenuTable.h"

#include <string>
#include <vector>

namespace colourviewtest
{

class MenuViewMan : public HB_ViewMan
{
  public:
    int32_t showMenuAt(vecT<float> position, int32_t place, HB_Menu::Menu& menu) override
    {
        titles.clear();
        collect(menu, "");
        return HB_ViewMan::showMenuAt(position, place, menu);
    }
    // Performs the shown item with that title (the first one, in any submenu).
    bool choose(const std::string& title)
    {
        for (int32_t n = 1; n <= getNativeMenuCount(); ++n)
            if (const HB_NativeMenuEntry* e = getNativeMenuEntry(n); e->title && title == e->title)
                return handleMenuResult(getMenuTable().getMenuTarget(), {}, 0, n, e);
        return false;
    }
    std::vector<std::string> titles; // "Submenu/Item"; separators are "-"

  private:
    void collect(const HB_Menu::Menu& menu, const std::string& path)
    {
        for (const auto& item : menu.getItems())
        {
            const auto* sub = dynamic_cast<const HB_Menu::Menu*>(item.get());
            const std::string title = item->getTitle().empty() && !sub ? "-" : item->getTitle();
            titles.push_back(path + title);
            if (sub) collect(*sub, path + title + "/");
        }
    }
};

class FixturePalette : public iPalette
{
  public:
    void refreshItems() override { ++refreshes; }
    void getGridSize(int32_t* c, int32_t* r) const override
    {
        *c = columns;
        *r = rows;
    }
    void clientGone(iPaletteClient* client) override { gone.push_back(client); }

    int32_t columns = 24, rows = 30;
    int refreshes = 0;
    std::vector<iPaletteClient*> gone;
};

struct ColourViewRig
{
    ColourViewRig()
    {
        root = new viewcoretest::TestControl(&viewMan, {0.f, 0.f, 800.f, 600.f});
        viewMan.addTopControl(root, false);
        const HB_Rect bounds{10.f, 20.f, 100.f, 100.f};
        view = new HB_View_ColourView(&viewMan, &bounds);
        root->addChildControl(view, HB_ViewControl::kAllLayers, false);
    }
    HB_Colour* colour(const char* name, uint32_t rgba = 0x000000FFu)
    {
        auto* c = new HB_Colour(&viewMan, name, rgba);
        viewMan.addColour(c);
        return c;
    }
    // A saved gradient of n elements at locations i / (n - 1), element i grey i / n.
    HB_Colour* gradient(const char* name, int n)
    {
        HB_Colour* g = colour(name, 0x000000FFu);
        for (int i = 1; i < n; ++i)
        {
            auto* e = new HB_Colour(&viewMan, nullptr);
            const float grey = static_cast<float>(i) / static_cast<float>(n);
            e->setRGBA(grey, grey, grey, 1.f);
            e->setLocation(static_cast<float>(i) / static_cast<float>(n - 1));
            g->add(e);
        }
        return g;
    }
    void putText(const std::string& text)
    {
        HB_Clipboard::Item item;
        item.addValue(text, HB_Clipboard::kText);
        viewMan.getClipboard().clear();
        viewMan.getClipboard().addItem(std::move(item));
    }
    std::string clipboardText() { return viewMan.getClipboard().getText(HB_Clipboard::kText).value_or(""); }

    MenuViewMan viewMan;
    viewcoretest::TestControl* root;
    HB_View_ColourView* view; // owned by the root
};

} // namespace colourviewtest
