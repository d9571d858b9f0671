// The shape lab's menus: a colour cell's menu and the lab menu of new shapes, the skin's shapes,
// colours, background tiles and drawing options.
#include "Graphics/HB_View_ShapeView.h"

#include "Drawing/HB_Colour.h"
#include "Graphics/HB_Shape.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Core/HB_EditState.h"
#include "ViewMan/Skin/HB_GraphicPaths.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <strings.h>
#include <vector>

namespace
{

// An item id carries its family in the low 16 bits and an argument in the high 16 bits. kLabFamily
// takes a command as its argument, kAssignColour takes a colour slot, and kShowShape takes none
// because the shape travels as the item's data. handleMenuPerformed splits the id again.
constexpr int32_t kLabFamily = 5, kShowShape = 17, kAssignColour = 18;
// Arguments within kLabFamily. 1 to 10 belong to the rows of kShapeKinds and 110 to 114 to the
// tolerance steps, so a new command must stay clear of both ranges.
constexpr int32_t kDuplicate = 90, kRenameCommand = 91, kNativeDrawing = 100, kSupersize = 101, kBenchmark = 102,
                  kToleranceOff = 110, kBackgroundSquare = 200;

// Example: command 90 gives 90 * 65536 + 5 = 5898245, which the handler takes apart into family 5
// and command 90.
int32_t labCode(int32_t command)
{
    return (command << 16) | kLabFamily;
}

struct ShapeKind
{
    // Must be unique and lie in 1..10: the handler passes just that range on to createShape, which
    // takes the first row that matches.
    int32_t command;
    const char* title;
    const char* typeName; // what the shape factory builds
};

// In the menu's order.
const ShapeKind kShapeKinds[] = {
    {1, "Circ Shape", "circ"},        {7, "Ticks", "tick ring"},          {2, "Rot Triangle", "rotate tri"},
    {6, "Star Shape", "star shape"},  {3, "Rounded Rect", "rounded rect"}, {4, "Cell Shape", "Cell Shape"},
    {5, "Captioned Rect", "captioned rect"}, {8, "Hexrect", "hexarect"}, {9, "HB_MiterTest", "miter test"},
    {10, "HB_RingTest", "ring test"},
};

// Indexed by mToleranceSetting. The five entries go with the loop limit in addOptionItems and the
// range kToleranceOff to kToleranceOff + 4 in handleMenuPerformed, so all three have to change
// together.
const char* const kToleranceTitles[] = {"Off", "1/16th pixel", "1/8th pixel", "1/4th pixel", "1/2th pixel"};

// Names that differ only in case compare as equal here. The callers use stable_sort, so such
// entries keep the order of the list they came from.
bool byNameIgnoringCase(const HB_GuiObject* a, const HB_GuiObject* b)
{
    return strcasecmp(a->getName(), b->getName()) < 0;
}

// The skin's own colours: the colour tree's top level (gradient elements are its children).
std::vector<HB_Colour*> skinColours(HB_ViewMan* viewMan)
{
    std::vector<HB_Colour*> colours;
    // Follows siblings only and never descends, which is what leaves the gradient elements out.
    // Colours without the selection flag are skipped too.
    for (HB_Tree* node = viewMan->getColour(nullptr); node; node = node->getNextSibling())
        if (auto* colour = dynamic_cast<HB_Colour*>(node); colour && colour->getSelectionFlag())
            colours.push_back(colour);
    std::stable_sort(colours.begin(), colours.end(), byNameIgnoringCase);
    return colours;
}

// Every graphic of the list, nested ones included, that passes the test, sorted by name.
std::vector<HB_Graphic*> skinGraphics(HB_ViewMan* viewMan, const std::function<bool(HB_Graphic*)>& wanted)
{
    std::vector<HB_Graphic*> graphics;
    // A std::function because the lambda has to call itself by name. It captures by reference and
    // lives only as long as this call.
    std::function<void(HB_Tree*)> walk = [&](HB_Tree* node)
    {
        for (; node; node = node->getNextSibling())
        {
            // The test sees nothing but real graphics, so it needs no null check of its own. The
            // children are visited even when the node itself is refused.
            if (auto* graphic = dynamic_cast<HB_Graphic*>(node); graphic && wanted(graphic)) graphics.push_back(graphic);
            walk(node->getFirstChild());
        }
    };
    walk(viewMan->getGraphicList());
    std::stable_sort(graphics.begin(), graphics.end(), byNameIgnoringCase);
    return graphics;
}

// Accepts null, so runShapeLabMenu can pass the remembered shape without testing it first.
bool isEditableShape(HB_Graphic* graphic)
{
    return graphic && graphic->getGraphicClass() == 2 && graphic->getSelectionFlag() && graphic->isOutputEnabled() &&
           dynamic_cast<HB_Shape*>(graphic) != nullptr;
}

bool isDefaultColourName(const char* name)
{
    // Compares prefixes and respects case: "default red" matches, "Default red" does not.
    return std::strncmp(name, "default", 7) == 0 || std::strncmp(name, "WireC", 5) == 0;
}

} // namespace

// Each entry of this menu carries its own closure, so a choice calls setColourAndSelect directly
// and does not pass through the id decoding of handleMenuPerformed.
void HB_View_ShapeView::runColourMenu(vecT<float> point, int slot)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    // Stays null without a shape. The listed colours are never null, so then no entry gets a check
    // mark.
    HB_Colour* current = mShape ? mShape->getColour(slot) : nullptr;
    HB_Menu::Menu menu(viewMan, 0);
    // Builds the closure for one entry. Slot and colour are copied into it because the inner
    // lambda outlives the call of assign; the view is held by pointer only and must still exist
    // when the entry runs.
    const auto assign = [this, slot](HB_Colour* colour) { return [this, slot, colour] { setColourAndSelect(colour, slot); }; };
    menu.addAction("None", true, assign(nullptr));
    menu.addSeparator();
    if (HB_Colour* recent = viewMan->getEditState().getRecentColour())
    {
        menu.addAction(recent->getName(), true, assign(recent));
        menu.addSeparator();
    }
    HB_Menu::Menu* standard = menu.addSubMenu("Standard", false, nullptr);
    HB_Menu::Menu* defaults = menu.addSubMenu("Default", false, nullptr);
    for (HB_Colour* colour : skinColours(viewMan))
    {
        // Output is tested before the name, so a colour with output disabled goes to "Standard"
        // even when its name starts with "default". Enabled colours with other names go straight
        // into the main menu.
        HB_Menu::Menu* into = !colour->isOutputEnabled()              ? standard
                              : isDefaultColourName(colour->getName()) ? defaults
                                                                       : &menu;
        HB_Menu::Action* action = into->addAction(colour->getName(), true, assign(colour));
        action->setCheckable();
        action->setChecked(colour == current);
    }
    viewMan->showMenuAt(point, 0, menu);
}

// Fills the native menu from top to bottom; the order of the calls is the order of the entries.
// Parent 0 is the menu itself, while submenus use the number returned by addNativeSubMenu. Choices
// are decoded in handleMenuPerformed.
void HB_View_ShapeView::runShapeLabMenu(vecT<float> point)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    viewMan->getMainMenu(this, point, 0);
    const int32_t create = viewMan->addNativeSubMenu(0, "Create new", nullptr, false);
    for (const ShapeKind& kind : kShapeKinds)
        viewMan->addNativeMenuItem(create, labCode(kind.command), kind.title, nullptr, 0, nullptr);
    viewMan->addNativeMenuItem(0, 0, "-", nullptr, kNativeMenuSeparator, nullptr);
    // These entries act on the current shape, and addColourSlotMenus uses mShape without a test,
    // so it may be called only inside this branch.
    if (mShape)
    {
        viewMan->addNativeMenuItem(0, labCode(kDuplicate), "Duplicate", nullptr, 0, nullptr);
        viewMan->addNativeMenuItem(0, labCode(kRenameCommand), "Rename", nullptr, 0, nullptr);
        viewMan->addNativeMenuItem(0, 0, "-", nullptr, kNativeMenuSeparator, nullptr);
        addColourSlotMenus(0);
    }
    HB_Graphic* last = viewMan->getEditState().getLastShapeLabShape();
    if (isEditableShape(last))
    {
        // Uses the same id as the entries of addShapeMenus; the data pointer alone says which
        // shape is meant.
        viewMan->addNativeMenuItem(0, kShowShape, last->getName(), nullptr, 0, last);
        viewMan->addNativeMenuItem(0, 0, "-", nullptr, kNativeMenuSeparator, nullptr);
    }
    addShapeMenus(0);
    addSquareMenu(0);
    addOptionItems(0);
    viewMan->popUpMenu(0, 0);
}

// Adds one submenu per colour slot of the current shape, which must not be null. With no slots it
// adds nothing, not even the closing separator.
void HB_View_ShapeView::addColourSlotMenus(int32_t parent)
{
    HB_ViewMan* viewMan = getViewMan();
    // The count comes from the shape, so it is held to 0..kMaxColours before it drives the loop.
    const int n = std::clamp(mShape->getNumColours(), 0, HB_Shape::kMaxColours);
    if (n == 0) return;
    // Collected once before the loop, since walking and sorting the colours for each slot would
    // give the same list.
    const std::vector<HB_Colour*> colours = skinColours(viewMan);
    for (int i = 0; i < n; ++i)
    {
        char label[32] = {};
        mShape->getColourLabel(i, label, sizeof label);
        const int32_t slotMenu = viewMan->addNativeSubMenu(parent, label, nullptr, true);
        // Every entry of a slot shares this id and differs only in its data, where null means
        // "None". Slot 2 gives 2 * 65536 + 18 = 131090.
        const int32_t code = (i << 16) | kAssignColour;
        viewMan->addNativeMenuItem(slotMenu, code, "None", nullptr, 0, nullptr);
        viewMan->addNativeMenuItem(slotMenu, 0, "-", nullptr, kNativeMenuSeparator, nullptr);
        if (HB_Colour* recent = viewMan->getEditState().getRecentColour())
        {
            viewMan->addNativeMenuItem(slotMenu, code, recent->getName(), nullptr, 0, recent);
            viewMan->addNativeMenuItem(slotMenu, 0, "-", nullptr, kNativeMenuSeparator, nullptr);
        }
        const int32_t standard = viewMan->addNativeSubMenu(slotMenu, "Standard", nullptr, false);
        const int32_t defaults = viewMan->addNativeSubMenu(slotMenu, "Default", nullptr, false);
        for (HB_Colour* colour : colours)
        {
            // Here the name is tested first: a colour with a default name goes to "Default"
            // whether or not its output is enabled, and only the others are split by output.
            const int32_t into = isDefaultColourName(colour->getName()) ? defaults
                                 : colour->isOutputEnabled()            ? slotMenu
                                                                        : standard;
            const int32_t checked = colour == mShape->getColour(i) ? kNativeMenuChecked : 0;
            viewMan->addNativeMenuItem(into, code, colour->getName(), nullptr, kNativeMenuCheckable | checked, colour);
        }
    }
    viewMan->addNativeMenuItem(parent, 0, "-", nullptr, kNativeMenuSeparator, nullptr);
}

void HB_View_ShapeView::addShapeMenus(int32_t parent)
{
    HB_ViewMan* viewMan = getViewMan();
    // Element 0 is never filled, as path numbers start at 1 here. The submenus are all made before
    // the shapes are handed out, so a path without shapes still shows an empty one.
    int32_t paths[HB_GraphicPaths::kCount] = {};
    for (int path = 1; path < HB_GraphicPaths::kCount; ++path)
        paths[path] = viewMan->addNativeSubMenu(parent, HB_GraphicPaths::getName(path), nullptr, false);
    for (HB_Graphic* shape : skinGraphics(viewMan, isEditableShape))
    {
        const int path = shape->getPathIndex();
        // The range test guards the array: a shape whose path is 0, negative or beyond the table
        // goes into the parent menu.
        const int32_t into = path >= 1 && path < HB_GraphicPaths::kCount ? paths[path] : parent;
        viewMan->addNativeMenuItem(into, kShowShape, shape->getName(), nullptr, 0, shape);
    }
    viewMan->addNativeMenuItem(parent, 0, "-", nullptr, kNativeMenuSeparator, nullptr);
}

void HB_View_ShapeView::addSquareMenu(int32_t parent)
{
    HB_ViewMan* viewMan = getViewMan();
    // Looks at all graphics, not only shapes, and asks for exactly equal sides: 64 x 64 is listed,
    // 64 x 63 is not.
    const std::vector<HB_Graphic*> squares = skinGraphics(
        viewMan, [](HB_Graphic* g) { return g->getSelectionFlag() && g->getWidth() == g->getHeight(); });
    if (squares.empty()) return;
    const int32_t menu = viewMan->addNativeSubMenu(parent, "Background Squares", nullptr, false);
    // Shares its id with the squares below. Its null data makes the handler clear
    // mBackgroundSquare.
    viewMan->addNativeMenuItem(menu, labCode(kBackgroundSquare), "None", nullptr, 0, nullptr);
    viewMan->addNativeMenuItem(menu, 0, "-", nullptr, kNativeMenuSeparator, nullptr);
    for (HB_Graphic* square : squares)
        viewMan->addNativeMenuItem(menu, labCode(kBackgroundSquare), square->getName(), nullptr, 0, square);
}

void HB_View_ShapeView::addOptionItems(int32_t parent)
{
    HB_ViewMan* viewMan = getViewMan();
    // Turns a state into item flags. The checkable flag is present in both cases, the check mark
    // only when the option is on.
    const auto check = [](bool on) { return kNativeMenuCheckable | (on ? kNativeMenuChecked : 0); };
    viewMan->addNativeMenuItem(parent, labCode(kNativeDrawing), "Prefer native drawing", nullptr,
                               check(mPreferNativeDrawing), nullptr);
    viewMan->addNativeMenuItem(parent, labCode(kSupersize), "Supersize", nullptr, check(mSupersized), nullptr);
    viewMan->addNativeMenuItem(parent, labCode(kBenchmark), "Benchmark", nullptr, check(mBenchmark), nullptr);
    const int32_t tolerance = viewMan->addNativeSubMenu(parent, "Optimize Tolerance", nullptr, false);
    // With mToleranceSetting in 0..4 exactly one entry is checked. Entry 3, "1/4th pixel", sends
    // command 113, from which the handler gets 3 back.
    for (int t = 0; t < 5; ++t)
        viewMan->addNativeMenuItem(tolerance, labCode(kToleranceOff + t), kToleranceTitles[t], nullptr,
                                   check(t == mToleranceSetting), nullptr);
}

// Kind must be the command of a row in kShapeKinds, because the row found is used without testing
// for the end of the table. handleMenuPerformed keeps to this by letting only 1..10 through.
void HB_View_ShapeView::createShape(int kind)
{
    HB_ViewMan* viewMan = getViewMan();
    const ShapeKind* row = std::find_if(std::begin(kShapeKinds), std::end(kShapeKinds),
                                        [kind](const ShapeKind& k) { return k.command == kind; });
    // A negative theme index is raised to 0 before it reaches the factory.
    HB_Shape* shape = HB_Shape::create(row->typeName, viewMan, std::max(0, viewMan->getSkin().getThemeIndex()));
    // When the factory builds nothing, the current shape, its parameter count and the label stay
    // as they were.
    if (!shape) return;
    shape->setPathIndex(1);
    shape->setSelectionFlags(true, false, false);
    viewMan->addGraphic(shape);
    mShape = shape;
    // The parameter count and the label describe mShape, so they have to change together with it.
    mParameterCount = shape->getParameterCount();
    setLabelText(shape->getName());
    invalidate();
}

void HB_View_ShapeView::toggleSupersize()
{
    // The factor depends on the state before the flip, so mSupersized may change only afterwards.
    // Doubling and halving cancel out: a side of 150 becomes 300 and then 150 again.
    const float factor = mSupersized ? 0.5f : 2.f;
    if (HB_ViewControl* parent = controlOf(getParent())) parent->scaleBy(false, false, factor, factor);
    mSupersized = !mSupersized;
    boundsChanged(); // scaling moves bounds only: the previews follow here
}

// Receives the choices of the native menus. Ids of other families, unknown commands and other
// sources go to the base class; a menu closed without a choice counts as handled and changes
// nothing.
int HB_View_ShapeView::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                           const HB_NativeMenuEntry* item)
{
    if (!chosen || !item) return 1;
    if (source != 0) return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
    // Made unsigned so that the shift below brings in zeros and the argument can't turn negative.
    const auto code = static_cast<uint32_t>(item->id);
    const auto family = static_cast<int32_t>(code & 0xFFFFu);
    const auto command = static_cast<int32_t>(code >> 16);
    if (family == kShowShape)
    {
        // the data is a graphic this menu listed; anything but a shape is refused
        if (auto* shape = dynamic_cast<HB_Shape*>(static_cast<HB_Graphic*>(item->data))) selectShape(shape);
        return 1;
    }
    if (family == kAssignColour)
    {
        // The cast relies on every kAssignColour item having been added with a colour or null as
        // its data. For this family the high half is the slot, not a command.
        setColourAndSelect(static_cast<HB_Colour*>(item->data), command);
        return 1;
    }
    if (family != kLabFamily) return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
    if (command >= 1 && command <= 10)
        createShape(command);
    else if (command == kNativeDrawing)
        mPreferNativeDrawing = !mPreferNativeDrawing;
    else if (command == kSupersize)
        toggleSupersize();
    else if (command == kBenchmark)
        mBenchmark = !mBenchmark;
    else if (command >= kToleranceOff && command <= kToleranceOff + 4)
        mToleranceSetting = command - kToleranceOff;
    else if (command == kBackgroundSquare)
        mBackgroundSquare = static_cast<HB_Graphic*>(item->data);
    else
        return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
    // Reached only by the commands handled above, so that the view shows the new setting; choices
    // passed to the base class have already returned.
    invalidate();
    return 1;
}
