#pragma once
/* The in-memory clipboard model behind copy, paste and drag inside the editor. A Clipboard is an
   ordered list of Items; an Item stands for one thing (a preset file, a folder, a text) and holds
   typed DataEntries, alternative forms of that thing plus small metadata values. A promised entry
   is produced only when asked for, by a Promiser or a file-promise function.

   Promisers and initiators are controls that may close before the clipboard forgets them, so
   both bases carry a liveness token: an entry whose promiser has gone answers empty, and a
   clipboard whose initiator has gone answers no initiator. Editor thread only, no locks. */

#include "Core/Objects/HB_Rect.h"
#include "Exchange/HB_ClipboardTypes.h"

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

class HB_Graphic;
class ModulePresetList;

namespace HB_Clipboard
{

// Why a preset list refused an item; kept in the item's user data under kClipboardError.
enum Error : uint32_t
{
    kErrorOtherProduct = 1,
    kErrorOtherModule = 2,
    kErrorNotUsable = 3,
};

enum class DataKind : uint32_t
{
    File = 1,
    Data = 2,
    Value = 3,
};

using Bytes = std::vector<uint8_t>;
class Item;

// The base of anything a clipboard points to without owning it; the token dies with the object.
class Liveness
{
  public:
    std::weak_ptr<const void> token() const { return mToken; }

  protected:
    Liveness() = default;
    Liveness(const Liveness&) {} // a copy is a new object with its own token
    Liveness& operator=(const Liveness&) { return *this; }
    ~Liveness() = default;

  private:
    std::shared_ptr<const void> mToken = std::make_shared<int>(0);
};

class Promiser : public Liveness
{
  public:
    virtual ~Promiser() = default;
    virtual std::optional<std::string> fulfilPromise(Item& item, Type type, const std::string& folder) = 0;
    virtual std::optional<Bytes> getPromisedData(Item& item, Type type) = 0;
    virtual std::optional<std::string> getPromisedText(Item& item, Type type) = 0;
};

class Clipboard;
struct DataEntry;

// How an initiator would have one dragged entry pictured, in points from the picture's top left:
// an icon and a text inside a frame. An empty frame asks for no picture of its own: the platform
// then shows the entry's label, in this text and font size when they are given.
struct DragLabelStyle
{
    HB_Rect frame{};
    HB_Rect iconFrame{};
    HB_Graphic* icon = nullptr; // borrowed: the initiator's skin graphic, alive while the drag runs
    HB_Rect textFrame{};        // x counts from the icon's right edge; width 0: as wide as the frame lets
    std::string text;
    float fontSize = 0.f; // points; 0: the platform's
};

class Initiator : public Liveness
{
  public:
    virtual ~Initiator() = default;
    virtual void writeItems(Clipboard& clipboard) = 0;
    // The drag operations (HB_DragDrop::Operation bits) its items allow; none unless it says so.
    virtual uint32_t getAllowedOperations() const { return 0; }
    // A drag of its items ended with the operation performed (0: none) at a point of the editor.
    virtual void dragEnded(int32_t operation, float x, float y) { (void)operation, (void)x, (void)y; }
    // The name of the preset list the items come from; a preset view takes drags of its own list
    // only. Empty when the initiator has no list.
    virtual std::string getSourceName() const { return {}; }
    // The picture of one of its dragged entries (an item's first); none unless it says so.
    virtual DragLabelStyle getDragLabelStyle(const DataEntry& entry) const
    {
        (void)entry;
        return {};
    }
};

// The file or folder it created inside the destination folder; empty when it could not.
using FilePromiseFunction = std::function<std::optional<std::string>(Item&, const std::string& folder)>;

// A borrowed promiser that may have gone: get() answers null then.
struct PromiserRef
{
    Promiser* promiser = nullptr;
    std::weak_ptr<const void> alive;
    Promiser* get() const { return alive.expired() ? nullptr : promiser; }
};

struct Path
{
    std::string path;
};

using ItemData = std::variant<Path, Bytes, std::string, PromiserRef, FilePromiseFunction>;

struct DataEntry
{
    DataKind kind = DataKind::Value;
    Type type = kNone;
    bool promised = false;
    ItemData value;
};

struct Filter
{
    std::optional<DataKind> kind;
    std::vector<Type> types; // empty: any type
    std::optional<bool> promised;

    bool matches(const DataEntry& entry) const;
};

class HB_UserDataMixIn
{
  public:
    virtual ~HB_UserDataMixIn() = default;

    void setUserData(const std::string& key, std::any value) { mUserData[key] = std::move(value); }
    template <class T> std::optional<T> getUserData(const std::string& key) const
    {
        const auto found = mUserData.find(key);
        if (found == mUserData.end()) return std::nullopt;
        if (const T* value = std::any_cast<T>(&found->second)) return *value;
        return std::nullopt;
    }
    std::optional<std::string> getString(const std::string& key) const { return getUserData<std::string>(key); }

  private:
    std::map<std::string, std::any> mUserData;
};

// Well-known user-data keys.
inline constexpr const char* kDropName = "DropName";
inline constexpr const char* kPromisedPath = "PromisedPath";
inline constexpr const char* kPathItemPosition = "PathItemPosition";
inline constexpr const char* kClipboardError = "ClipboardError";

class Item : public HB_UserDataMixIn
{
  public:
    Item& addFile(std::string path, Type type);
    Item& addData(Bytes bytes, Type type);
    Item& addValue(std::string text, Type type);
    Item& addValue(const char* text, Type type) { return addValue(std::string(text ? text : ""), type); }
    Item& addPromise(Promiser* promiser, DataKind kind, Type type);
    Item& addFilePromise(FilePromiseFunction function, Type type);
    // Product and sub-product (for product-bound types), then the list's module type.
    Item& addModuleInfo(const ModulePresetList& list);
    // 0 when the item fits the list; 3 without a module type (HB_Clipboard::Error).
    int32_t checkCompatibility(const ModulePresetList& list);

    // Without a type: the first entry's type. readFiles reads a non-promised File entry whole.
    std::optional<std::string> getText(std::optional<Type> type = std::nullopt, bool readFiles = false);
    std::optional<Bytes> getData(std::optional<Type> type = std::nullopt, bool readFiles = false);
    // The first non-promised File entry of the type.
    std::optional<std::string> getPath(std::optional<Type> type = std::nullopt) const;
    // The first promised File entry of the type produces its content in folder.
    std::optional<std::string> fulfilPromise(const std::string& folder, std::optional<Type> type = std::nullopt);

    const DataEntry* find(const Filter& filter) const;
    std::unordered_set<Type> getTypes() const;
    void refineFileType(Type type);
    void removeEntry(size_t index); // an index past the entries changes nothing

    const std::vector<DataEntry>& getEntries() const { return mEntries; }

  private:
    std::optional<Type> resolve(std::optional<Type> type) const;
    std::optional<std::string> readFirstFile(Type type) const;

    std::vector<DataEntry> mEntries;
};

struct EntryRef
{
    Item* item;
    const DataEntry* entry;
};

class Clipboard
{
  public:
    virtual ~Clipboard() = default;

    Item& addItem(Item item); // valid until the next change of the item list
    void clear();
    // Takes copies of the other's items with its change count (set, not counted on), initiator and
    // allowed operations: a copy session's commit.
    void takeContentOf(const Clipboard& other);

    void setInitiator(Initiator* initiator);
    Initiator* getInitiator() const; // null once the initiator has gone
    void setAllowedOperations(uint32_t operations) { mAllowedOperations = operations; }
    uint32_t getAllowedOperations() const { return mAllowedOperations; }
    uint64_t getChangeCount() const { return mChangeCount; }

    size_t getNumItems() const { return mItems.size(); }
    Item* getItem(size_t index) { return index < mItems.size() ? &mItems[index] : nullptr; }

    Item* findItem(const Filter& filter);
    std::vector<Item*> findItems(const Filter& filter);
    std::vector<EntryRef> findEntries(const Filter& filter);
    size_t countItems(const Filter& filter) const;
    std::unordered_set<Type> getTypes() const;
    std::optional<std::string> getText(Type type);
    std::optional<std::string> getPath(Type type) const;
    // At most one path per item: its first entry matching the filter, when that holds a path.
    std::vector<std::string> getPaths(const Filter& filter) const;
    // The files the list can take, at most one per item: the first of the types (the list's own
    // when none are given) that the item holds as a file of its own (not promised), when the item
    // fits the list.
    std::vector<std::string> getCompatiblePaths(const ModulePresetList& list,
                                                const std::optional<std::vector<Type>>& types = std::nullopt);

  private:
    std::vector<Item> mItems;
    Initiator* mInitiator = nullptr; // borrowed; checked through mInitiatorAlive
    std::weak_ptr<const void> mInitiatorAlive;
    uint32_t mAllowedOperations = 0;
    uint64_t mChangeCount = 0;
};

} // namespace HB_Clipboard
