/*
 * Holds clipboard items, each an ordered list of typed entries carrying a path, bytes, text or a
 * promise to deliver one later. Queries on an item scan its entries in order, so the order of
 * adding decides which of several entries of one type answers. Promised content is asked for at
 * the time of the query, through a reference that does not keep the promiser alive. The
 * clipboard's own queries pick items with a filter and mostly leave the content to the item.
 */
#include "Exchange/HB_Clipboard.h"

#include "Files/HB_FileView.h"
#include "PresetDB/Manager/HB_PresetListCompatibility.h"
#include "PresetList/Model/HB_ModulePresetList.h"

#include <algorithm>

namespace HB_Clipboard
{

// A criterion left unset, or an empty types list, accepts everything, so a default filter matches
// any entry.
bool Filter::matches(const DataEntry& entry) const
{
    if (kind && entry.kind != *kind) return false;
    if (promised && entry.promised != *promised) return false;
    return types.empty() || std::find(types.begin(), types.end(), entry.type) != types.end();
}

// Stores the path without looking at the file. Like the other add methods it returns the item for
// chaining, and pairs the kind with the matching value type, which the std::get calls below rely
// on.
Item& Item::addFile(std::string path, Type type)
{
    mEntries.push_back({DataKind::File, type, false, Path{std::move(path)}});
    return *this;
}

Item& Item::addData(Bytes bytes, Type type)
{
    mEntries.push_back({DataKind::Data, type, false, std::move(bytes)});
    return *this;
}

Item& Item::addValue(std::string text, Type type)
{
    mEntries.push_back({DataKind::Value, type, false, std::move(text)});
    return *this;
}

// Keeps the promiser's address with its weak token, so the entry does not extend its life. A null
// promiser gets an empty token.
Item& Item::addPromise(Promiser* promiser, DataKind kind, Type type)
{
    PromiserRef ref{promiser, promiser ? promiser->token() : std::weak_ptr<const void>{}};
    mEntries.push_back({kind, type, true, std::move(ref)});
    return *this;
}

Item& Item::addFilePromise(FilePromiseFunction function, Type type)
{
    mEntries.push_back({DataKind::File, type, true, std::move(function)});
    return *this;
}

// Without a requested type the first entry's type is used. An item with no entries gives nothing,
// even for an explicit type.
std::optional<Type> Item::resolve(std::optional<Type> type) const
{
    if (mEntries.empty()) return std::nullopt;
    return type ? *type : mEntries.front().type;
}

namespace
{

// Null when the entry holds something other than a promiser reference, such as a file promise
// function.
Promiser* promiserOf(const DataEntry& entry)
{
    const auto* ref = std::get_if<PromiserRef>(&entry.value);
    return ref ? ref->get() : nullptr;
}

// Copies byte for byte, zero bytes included, with no change of encoding.
std::string bytesAsText(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

// No value means there is no unpromised file entry of the type; empty text means there is one but
// it gave no data. Only the first such entry is tried.
std::optional<std::string> Item::readFirstFile(Type type) const
{
    for (const DataEntry& entry : mEntries)
    {
        if (entry.kind != DataKind::File || entry.promised || entry.type != type) continue;
        const auto* path = std::get_if<Path>(&entry.value);
        if (!path) return std::string();
        const HB_FileView::FileMap view(path->path);
        if (!view.data()) return std::string(); // unreadable: empty content, never an error
        // Copied out because the view is local and its data ends with it.
        return std::string(reinterpret_cast<const char*>(view.data()), view.size());
    }
    return std::nullopt;
}

// Leaves the marks that checkCompatibility reads back later. The module type is added in each
// case, the product name only for product-bound types.
Item& Item::addModuleInfo(const ModulePresetList& list)
{
    const TypeInfo* info = typeInfo(list.getClipboardType());
    if (info && info->productBound)
    {
        addValue(list.getProductName(), kProduct);
        addValue(list.getProductName(), kSubProduct);
    }
    return addValue(list.getModuleType(), kShortModuleType);
}

// Judges where the item came from against the list; getCompatiblePaths takes 0 as compatible.
// Without a module type the item is not usable, while a missing sub product is passed on as empty
// text. Not const, since getText may have to ask a promiser.
int32_t Item::checkCompatibility(const ModulePresetList& list)
{
    const auto moduleType = getText(kShortModuleType, true);
    if (!moduleType) return kErrorNotUsable;
    const std::string subProduct = getText(kSubProduct, true).value_or("");
    return HB_Parser::compareOrigin(list.getProductName(), subProduct, list.getModuleType(), *moduleType);
}

// The first entry of the type that is not a file decides, even when its promiser is gone or
// delivers nothing. Files come last whatever their position: with a file entry first and a text
// value second, the value is returned.
std::optional<std::string> Item::getText(std::optional<Type> requested, bool readFiles)
{
    const std::optional<Type> type = resolve(requested);
    if (!type) return std::nullopt;
    for (const DataEntry& entry : mEntries)
    {
        if (entry.type != *type || entry.kind == DataKind::File) continue;
        if (entry.kind == DataKind::Data)
        {
            // Bytes are handed out as text only when the type is a kind of text; otherwise the
            // search ends here.
            if (!isKindOf(*type, kText)) return std::nullopt;
            if (entry.promised)
            {
                Promiser* promiser = promiserOf(entry);
                return promiser ? promiser->getPromisedText(*this, *type) : std::nullopt;
            }
            return bytesAsText(std::get<Bytes>(entry.value));
        }
        if (!entry.promised) return std::get<std::string>(entry.value);
        Promiser* promiser = promiserOf(entry);
        return promiser ? promiser->getPromisedText(*this, *type) : std::nullopt;
    }
    if (readFiles && isKindOf(*type, kText)) return readFirstFile(*type);
    return std::nullopt;
}

// Like getText, but values are turned into bytes and files of any type may be read, not just text
// ones.
std::optional<Bytes> Item::getData(std::optional<Type> requested, bool readFiles)
{
    const std::optional<Type> type = resolve(requested);
    if (!type) return std::nullopt;
    for (const DataEntry& entry : mEntries)
    {
        if (entry.type != *type || entry.kind == DataKind::File) continue;
        Promiser* promiser = entry.promised ? promiserOf(entry) : nullptr;
        if (entry.kind == DataKind::Data)
        {
            // Unlike a promised value below, a promised data entry is final: an empty answer ends
            // the search.
            if (entry.promised) return promiser ? promiser->getPromisedData(*this, *type) : std::nullopt;
            return std::get<Bytes>(entry.value);
        }
        if (!entry.promised)
        {
            const auto& text = std::get<std::string>(entry.value);
            return Bytes(text.begin(), text.end());
        }
        // an empty promised text lets a later entry of the type answer
        if (const auto text = promiser ? promiser->getPromisedText(*this, *type) : std::nullopt)
            return Bytes(text->begin(), text->end());
    }
    if (!readFiles) return std::nullopt;
    const auto text = readFirstFile(*type);
    if (!text) return std::nullopt;
    return Bytes(text->begin(), text->end());
}

std::optional<std::string> Item::getPath(std::optional<Type> requested) const
{
    const std::optional<Type> type = resolve(requested);
    if (!type) return std::nullopt;
    for (const DataEntry& entry : mEntries)
        if (entry.kind == DataKind::File && !entry.promised && entry.type == *type)
            if (const auto* path = std::get_if<Path>(&entry.value)) return path->path;
    return std::nullopt;
}

// The first promised file entry of the type decides, through its own function or its promiser.
// Nothing is remembered, so each call asks again; an empty function or a promiser that is gone
// gives no value.
std::optional<std::string> Item::fulfilPromise(const std::string& folder, std::optional<Type> requested)
{
    const std::optional<Type> type = resolve(requested);
    if (!type) return std::nullopt;
    for (const DataEntry& entry : mEntries)
    {
        if (entry.kind != DataKind::File || !entry.promised || entry.type != *type) continue;
        if (const auto* function = std::get_if<FilePromiseFunction>(&entry.value))
            return *function ? (*function)(*this, folder) : std::nullopt;
        Promiser* promiser = promiserOf(entry);
        return promiser ? promiser->fulfilPromise(*this, *type, folder) : std::nullopt;
    }
    return std::nullopt;
}

// The pointer leads into the item's entry list, so adding or removing entries may invalidate it.
const DataEntry* Item::find(const Filter& filter) const
{
    for (const DataEntry& entry : mEntries)
        if (filter.matches(entry)) return &entry;
    return nullptr;
}

std::unordered_set<Type> Item::getTypes() const
{
    std::unordered_set<Type> types;
    for (const DataEntry& entry : mEntries) types.insert(entry.type);
    return types;
}

// Narrows the first entry only, and only while it still has the general file type. That entry also
// supplies the default in resolve, so calls without a type use the new one afterwards.
void Item::refineFileType(Type type)
{
    if (!mEntries.empty() && mEntries.front().type == kFile) mEntries.front().type = type;
}

// An index past the end is ignored. Later entries move down by one, and removing entry 0 changes
// the item's default type.
void Item::removeEntry(size_t index)
{
    if (index < mEntries.size()) mEntries.erase(mEntries.begin() + static_cast<std::ptrdiff_t>(index));
}

// The count rises for the adding itself; changes made later through the returned reference do not
// raise it.
Item& Clipboard::addItem(Item item)
{
    mItems.push_back(std::move(item));
    ++mChangeCount;
    return mItems.back();
}

// Counts as a change even when the clipboard was already empty, and the count goes on rising
// instead of restarting.
void Clipboard::clear()
{
    mItems.clear();
    setInitiator(nullptr);
    mAllowedOperations = 0;
    ++mChangeCount;
}

// Takes over the other's change count rather than raising its own, so both show the same count
// afterwards. The initiator's token is copied along with the pointer, so its end is noticed here
// too.
void Clipboard::takeContentOf(const Clipboard& other)
{
    if (&other == this) return;
    mItems = other.mItems;
    mChangeCount = other.mChangeCount;
    mInitiator = other.mInitiator;
    mInitiatorAlive = other.mInitiatorAlive;
    mAllowedOperations = other.mAllowedOperations;
}

// Pointer and token are set together, because getInitiator trusts the pointer only while the token
// is alive. Null stores an empty token, which counts as expired.
void Clipboard::setInitiator(Initiator* initiator)
{
    mInitiator = initiator;
    mInitiatorAlive = initiator ? initiator->token() : std::weak_ptr<const void>{};
}

Initiator* Clipboard::getInitiator() const
{
    return mInitiatorAlive.expired() ? nullptr : mInitiator;
}

Item* Clipboard::findItem(const Filter& filter)
{
    for (Item& item : mItems)
        if (item.find(filter)) return &item;
    return nullptr;
}

// The pointers lead to the stored items, so they must not be used after clear or takeContentOf.
std::vector<Item*> Clipboard::findItems(const Filter& filter)
{
    std::vector<Item*> found;
    for (Item& item : mItems)
        if (item.find(filter)) found.push_back(&item);
    return found;
}

// Gives at most one entry per item, the first that matches, even if the item holds several.
std::vector<EntryRef> Clipboard::findEntries(const Filter& filter)
{
    std::vector<EntryRef> found;
    for (Item& item : mItems)
        if (const DataEntry* entry = item.find(filter)) found.push_back({&item, entry});
    return found;
}

size_t Clipboard::countItems(const Filter& filter) const
{
    return static_cast<size_t>(
        std::count_if(mItems.begin(), mItems.end(), [&](const Item& item) { return item.find(filter) != nullptr; }));
}

std::unordered_set<Type> Clipboard::getTypes() const
{
    std::unordered_set<Type> types;
    for (const Item& item : mItems) types.merge(item.getTypes());
    return types;
}

// Prefers a value anywhere over other kinds: if item 0 has only a file of the type and item 1 a
// value, item 1 is asked. Just one item is asked; if it yields nothing, the others are not tried.
std::optional<std::string> Clipboard::getText(Type type)
{
    Item* item = findItem(Filter{DataKind::Value, {type}, std::nullopt});
    if (!item) item = findItem(Filter{std::nullopt, {type}, std::nullopt});
    return item ? item->getText(type, true) : std::nullopt;
}

std::optional<std::string> Clipboard::getPath(Type type) const
{
    // Promised files match too, so an item holding only a promise of the type ends the search
    // without a path.
    const Filter files{DataKind::File, {type}, std::nullopt};
    for (const Item& item : mItems)
        if (item.find(files)) return item.getPath(type); // later items are not searched
    return std::nullopt;
}

// Looks at each item's first match only; when that is not a path, the item adds nothing.
std::vector<std::string> Clipboard::getPaths(const Filter& filter) const
{
    std::vector<std::string> paths;
    for (const Item& item : mItems)
        if (const DataEntry* entry = item.find(filter))
            if (const auto* path = std::get_if<Path>(&entry->value)) paths.push_back(path->path);
    return paths;
}

std::vector<std::string> Clipboard::getCompatiblePaths(const ModulePresetList& list,
                                                       const std::optional<std::vector<Type>>& types)
{
    // The order of types is the order of preference within an item: with types A, B and an item
    // holding a B file before an A file, the A path is taken. An empty list given by the caller
    // yields no paths; only a missing one falls back to the list's types.
    const std::vector<Type> tried = types ? *types : list.getClipboardTypes();
    std::vector<std::string> paths;
    for (Item& item : mItems)
        for (const Type type : tried)
        {
            const DataEntry* file = item.find(Filter{DataKind::File, {type}, false});
            const auto* path = file ? std::get_if<Path>(&file->value) : nullptr;
            if (!path || item.checkCompatibility(list) != 0) continue;
            paths.push_back(path->path);
            // One path per item is enough, so its remaining types are not tried.
            break;
        }
    return paths;
}

} // namespace HB_Clipboard
