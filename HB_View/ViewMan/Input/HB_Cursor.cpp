/*
 * Keeps a skin's cursors, made from a graphic or standing for a platform pointer, and records
 * which one is current. The data sits in a heap-allocated Impl, and gCurrentCursor points at that
 * Impl rather than at the HB_Cursor. Constructor and setters for graphic cursors go through
 * rebuild(), which decides whether the cursor can be activated. The current cursor and the hide
 * count are shared by all cursors.
 */
#include "ViewMan/Input/HB_Cursor.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Control/HB_ViewControl.h"
#include "Drawing/HB_Graphic.h"

#include <array>
#include <set>

struct HB_Cursor::Impl
{
    HB_Graphic* graphic = nullptr; // borrowed from the view manager's graphic list
    std::string name;
    vecT<float> hotspot;
    vecT<float> size;
    bool hasSize = false;
    bool platformCursor = false; // a pointer of the platform could be made
    ~Impl();
};

namespace
{

// The position in this table is the cursor kind: createSystemCursor builds the name from it and
// getSystemKind searches for it, so the order must match the kind numbers.
constexpr std::array<const char*, HB_Cursor::kNumSystemCursors> kSystemCursorWords = {
    "Arrow",       "DragMove",  "DragCopy",  "DragLink",       "NotAllowed", "ResizeLeftRight",
    "ResizeUpDown", "PointingHand", "Crosshair", "ContextualMenu", "ClosedHand", "OpenHand"};

const std::string kNoName;
const HB_Cursor::Impl* gCurrentCursor = nullptr; // follows the cursor when it is moved
int gHideCount = 0;

// Visits the control, the siblings after it and, by recursion, their children.
void collectCursorNamesOf(HB_ViewControl* control, std::set<std::string>& names)
{
    for (HB_Tree* node = control; node != nullptr; node = node->getNextSibling())
    {
        if (const auto* user = dynamic_cast<const HB_CursorProtocol*>(node))
            for (const std::string& name : user->getCursorNames())
                names.insert(name);
        if (auto* child = dynamic_cast<HB_ViewControl*>(node->getFirstChild())) collectCursorNamesOf(child, names);
    }
}

} // namespace

HB_Cursor::Impl::~Impl()
{
    // Keeps the global pointer from dangling when the current cursor is destroyed or replaced by
    // assignment.
    if (gCurrentCursor == this) gCurrentCursor = nullptr;
}

HB_Cursor::HB_Cursor(const std::string& name, HB_Graphic* graphic, vecT<float> hotspot, vecT<float> size,
                     bool hasSize)
    : mImpl(std::make_unique<Impl>())
{
    mImpl->name = name;
    rebuild(graphic, hotspot, size, hasSize);
}

// Has no Impl at all, and a moved-from cursor is in the same state; this is why the getters and
// setters test mImpl first.
HB_Cursor::HB_Cursor() = default;
HB_Cursor::HB_Cursor(HB_Cursor&& other) noexcept = default;
HB_Cursor& HB_Cursor::operator=(HB_Cursor&& other) noexcept = default;

HB_Cursor::~HB_Cursor() = default;

// An unknown kind still gets an Impl, but with the bare name "System." and no platform pointer, so
// isSystemCursor is false and activate does nothing.
HB_Cursor HB_Cursor::createSystemCursor(int kind)
{
    HB_Cursor cursor;
    cursor.mImpl = std::make_unique<Impl>();
    const bool known = kind >= 0 && kind < kNumSystemCursors;
    cursor.mImpl->name = std::string("System.") + (known ? kSystemCursorWords[static_cast<size_t>(kind)] : "");
    cursor.mImpl->platformCursor = known;
    return cursor;
}

void HB_Cursor::rebuild(HB_Graphic* graphic, vecT<float> hotspot, vecT<float> size, bool hasSize)
{
    mImpl->graphic = graphic;
    mImpl->hotspot = hotspot;
    mImpl->size = size;
    mImpl->hasSize = hasSize;
    if (graphic == nullptr) HB_STD::debugPrint("ERROR(Cursor::Impl): Could not create Cursor without graphic.");
    // Reads the fields just stored, so they must be set first. A graphic with a given size of 0 by
    // 16 yields no platform cursor.
    const vecT<float> image = getEffectiveSize();
    mImpl->platformCursor = graphic != nullptr && image.x > 0.f && image.y > 0.f;
}

const std::string& HB_Cursor::getName() const
{
    return mImpl ? mImpl->name : kNoName;
}

bool HB_Cursor::isSystemCursor() const
{
    // A graphic cursor whose graphic was set to null does not count as one, since rebuild then
    // clears platformCursor.
    return mImpl && mImpl->graphic == nullptr && mImpl->platformCursor;
}

int HB_Cursor::getSystemKind() const
{
    if (!isSystemCursor()) return -1;
    for (size_t kind = 0; kind < kSystemCursorWords.size(); ++kind)
        if (mImpl->name == std::string("System.") + kSystemCursorWords[kind]) return static_cast<int>(kind);
    return -1;
}

bool HB_Cursor::hasPlatformCursor() const
{
    return mImpl && mImpl->platformCursor;
}

HB_Graphic* HB_Cursor::getGraphic() const
{
    return mImpl ? mImpl->graphic : nullptr;
}

vecT<float> HB_Cursor::getHotspot() const
{
    return mImpl ? mImpl->hotspot : vecT<float>{};
}

vecT<float> HB_Cursor::getSize(bool* hasSize) const
{
    if (hasSize) *hasSize = mImpl && mImpl->hasSize;
    return mImpl ? mImpl->size : vecT<float>{};
}

// A given size wins over the graphic's own, even when it is zero; without either the result is
// empty.
vecT<float> HB_Cursor::getEffectiveSize() const
{
    if (!mImpl) return {};
    if (mImpl->hasSize) return mImpl->size;
    if (mImpl->graphic == nullptr) return {};
    return {mImpl->graphic->getWidth(), mImpl->graphic->getHeight()};
}

void HB_Cursor::setHotspot(vecT<float> hotspot)
{
    // Needs a graphic, so system cursors keep their hotspot.
    if (mImpl && mImpl->graphic) rebuild(mImpl->graphic, hotspot, mImpl->size, mImpl->hasSize);
}

void HB_Cursor::setGraphic(HB_Graphic* graphic)
{
    // System cursors are left out, because rebuild would turn them into graphic cursors. A cursor
    // that lost its graphic can get a new one here.
    if (mImpl && !isSystemCursor()) rebuild(graphic, mImpl->hotspot, mImpl->size, mImpl->hasSize);
}

void HB_Cursor::setSize(vecT<float> size, bool hasSize)
{
    if (mImpl && !isSystemCursor()) rebuild(mImpl->graphic, mImpl->hotspot, size, hasSize);
}

void HB_Cursor::activate() const
{
    // A cursor without a platform pointer leaves the present one current.
    if (hasPlatformCursor()) gCurrentCursor = mImpl.get();
}

bool HB_Cursor::isCurrent() const
{
    return mImpl && gCurrentCursor == mImpl.get() && gHideCount <= 0;
}

void HB_Cursor::hide()
{
    ++gHideCount;
}

// Calls nest: after two hides the first unhide only lowers the count to 1, and the second clears
// the current cursor. A cursor has to be activated again after that to be current.
void HB_Cursor::unhide()
{
    // the last unhide shows the arrow again
    if (gHideCount-- == 1) gCurrentCursor = nullptr;
}

bool HB_Cursor::isHidden()
{
    return gHideCount > 0;
}

// Writes the cursor as a line of skin script. Cursors without a graphic, system cursors among
// them, write nothing, and the size appears only when one was given.
void HB_Cursor::writeCursorLine(FILE* file) const
{
    const HB_Graphic* graphic = getGraphic();
    if (graphic == nullptr || file == nullptr) return;
    const vecT<float> hotspot = getHotspot();
    if (mImpl->hasSize)
        std::fprintf(file, "CURSOR name='%s' graphic='%s' hotspot='%.2f, %.2f' size='%.2f, %.2f'\n", getName().c_str(),
                     graphic->getName(), static_cast<double>(hotspot.x), static_cast<double>(hotspot.y),
                     static_cast<double>(mImpl->size.x), static_cast<double>(mImpl->size.y));
    else
        std::fprintf(file, "CURSOR name='%s' graphic='%s' hotspot='%.2f, %.2f'\n", getName().c_str(),
                     graphic->getName(), static_cast<double>(hotspot.x), static_cast<double>(hotspot.y));
}

std::vector<std::string> HB_Cursor::collectCursorNames(HB_ViewControl* control)
{
    // The set drops repeated names and gives the result in sorted order, whatever the order of the
    // controls.
    std::set<std::string> names;
    collectCursorNamesOf(control, names);
    return {names.begin(), names.end()};
}
