/*
 * Translates between clipboard items and X selection targets in both directions, with one table
 * pairing types and MIME names. Writing starts in makeTargets, which registers a callback per
 * target name; the callbacks read the live Clipboard only when asked, so it must outlive the
 * returned targets. The two file callbacks share one FileListProducer, so promised files are made
 * once for both list formats. Reading starts in addItemsFromTargets, which asks a reader for the
 * targets it understands, gathers the values on items and hands these to finishItem, which settles
 * a file's type before the item is added.
 */
#include "Exchange/HB_X11_Clipboard.h"

#include "Core/Log/HB_STD_Log.h"
#include "Exchange/HB_ClipboardPathHelper.h"
#include "PresetDB/Manager/HB_PresetFileType.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

namespace HB_X11_Clipboard
{

using namespace HB_Clipboard;

namespace
{

// Text values enter an item through addValue, Data values through addData as bytes. None marks a
// row that is offered when writing but skipped when reading.
enum class ClipboardReader
{
    None,
    Text,
    Data,
};

struct TargetRow
{
    Type type;
    const char* target;
    ClipboardReader reader; // what reading the target back does; None: not read
};

// Our own types under MIME names of our own, the rest under the usual ones.
const TargetRow kTargetTable[] = {
    {kPreset, "application/x-com.ostrel.preset", ClipboardReader::None},
    {kModulePreset, "application/x-com.ostrel.modulepreset", ClipboardReader::None},
    {kMidiFile, "audio/midi", ClipboardReader::None},
    {kFavourites, "application/x-com.ostrel.favourites", ClipboardReader::Text},
    {kSoundset, "application/x-com.ostrel.soundset", ClipboardReader::None},
    {kQVM_Script, "application/x-com.ostrel.qvm", ClipboardReader::Text},
    {kSVG_Image, "image/svg+xml", ClipboardReader::Data},
    {kPNG_Image, "image/png", ClipboardReader::Data},
    {kWav_Audio, "audio/x-wav", ClipboardReader::Data},
    {kXML, "application/xml", ClipboardReader::Text},
    {kJSON, "application/json", ClipboardReader::Text},
    {kProduct, "application/x-com.ostrel.product", ClipboardReader::Text},
    {kSubProduct, "application/x-com.ostrel.sub-product", ClipboardReader::Text},
    {kShortModuleType, "application/x-com.ostrel.short-module-type", ClipboardReader::Text},
    {kFolderDBPath, "application/x-com.ostrel.folder-db-path", ClipboardReader::Text},
    {kShortModuleName, "application/x-com.ostrel.short-module-name", ClipboardReader::Text},
    {kPresetName, "application/x-com.ostrel.preset-name", ClipboardReader::None},
};

// Compares whole names, so a MIME name with parameters behind it finds no row. Null is the
// ordinary answer for a foreign target, and the reading loop skips it.
const TargetRow* rowForTarget(std::string_view target)
{
    for (const TargetRow& row : kTargetTable)
        if (target == row.target) return &row;
    return nullptr;
}

// STRING and TEXT are missing here on purpose of the reading path: they are written by
// addTextTargets but not read back.
bool isTextTarget(std::string_view target)
{
    return target == kTargetUtf8 || target == kTargetPlainText;
}

// The parameter is unsigned because std::isalnum is undefined for the negative values that bytes
// above 0x7f can have as plain char.
bool isUnreserved(unsigned char c)
{
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One bad escape rejects the whole text, since a partly decoded path would name another file.
// "/a%20b" gives "/a b": the digits 2 and 0 make 2 * 16 + 0 = 32, a space, and i then skips both
// digits.
std::optional<std::string> percentDecode(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
        {
            out += text[i];
            continue;
        }
        // Two characters must follow the '%'. "%4" has size 2, so 0 + 2 >= 2 refuses it before
        // text[i + 2] is read.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        const char c = static_cast<char>(high * 16 + low);
        if (c == '\0') return std::nullopt; // a path cannot hold one; it would cut the name short
        out += c;
        i += 2;
    }
    return out;
}

// The texts of the items that hold the type, one a line.
std::optional<std::string> joinedTexts(Clipboard* clipboard, Type type)
{
    // Stays unset until a text turns up, which keeps "no item has one" apart from a text that is
    // itself empty. The texts "a" and "b" are joined by one line break, with none at the end.
    std::optional<std::string> joined;
    for (size_t i = 0; i < clipboard->getNumItems(); ++i)
    {
        Item* item = clipboard->getItem(i);
        if (!item->getTypes().count(type)) continue;
        const auto text = item->getText(type, true);
        if (!text) continue;
        joined = joined ? *joined + "\n" + *text : *text;
    }
    return joined;
}

// Binary contents cannot be joined like lines of text, so the first item that yields bytes wins.
// An item that lists the type but yields nothing is passed over.
std::optional<std::string> firstData(Clipboard* clipboard, Type type)
{
    for (size_t i = 0; i < clipboard->getNumItems(); ++i)
    {
        Item* item = clipboard->getItem(i);
        if (!item->getTypes().count(type)) continue;
        if (const auto bytes = item->getData(type, true)) return std::string(bytes->begin(), bytes->end());
    }
    return std::nullopt;
}

// The URI list of the items' first File entries; promised ones are made first, all of them.
// The files of the clipboard's items, made (promises kept) at the first request of either list.
class FileListProducer
{
  public:
    explicit FileListProducer(Clipboard* clipboard) : mClipboard(clipboard) {}

    // Each URI ends in CRLF, the last one too, as the format requires. With no usable file the
    // answer is nullopt instead of an empty list.
    std::optional<std::string> uriList()
    {
        std::string list;
        for (const std::string& path : paths())
            list += fileUri(path) + "\r\n";
        return list.empty() ? std::nullopt : std::optional<std::string>(list);
    }
    // One path a line, for applications that paste file names as text.
    std::optional<std::string> plainPaths()
    {
        std::string list;
        for (const std::string& path : paths())
            list += (list.empty() ? "" : "\n") + path;
        return list.empty() ? std::nullopt : std::optional<std::string>(list);
    }

  private:
    const std::vector<std::string>& paths()
    {
        if (mPaths) return *mPaths;
        // Set before the loop, so a result without any files is remembered as well and a later
        // request does not ask the promises again.
        mPaths.emplace();
        for (size_t i = 0; i < mClipboard->getNumItems(); ++i)
        {
            Item* item = mClipboard->getItem(i);
            const DataEntry* file = item->find(Filter{DataKind::File, {}, std::nullopt});
            if (!file) continue;
            // The helper moves into the member before it is asked for the path, because it owns
            // the folder of a promised file. A helper local to this loop would be gone before the
            // other application opens the file.
            mHelpers.emplace_back(item, file->type);
            const auto path = mHelpers.back().getPath();
            if (!path)
            {
                HB_STD::debugPrintFmt("X11 clipboard: no file for item {} of type {}", i, file->type);
                continue;
            }
            mPaths->push_back(std::filesystem::absolute(*path).string());
        }
        return *mPaths;
    }

    Clipboard* mClipboard; // borrowed: the view manager's, which outlives its offers
    std::vector<PathHelper> mHelpers; // own the promise folders while the offer lives
    std::optional<std::vector<std::string>> mPaths;
};

void addTarget(std::vector<x11::SelectionTarget>& targets, std::string name,
               std::function<std::optional<std::string>()> produce, std::string replyType = {})
{
    // makeTargets calls this for each entry, so names repeat. The first callback stays, and it
    // suffices because it looks through the clipboard's items itself: three text entries still
    // give one UTF8_STRING target.
    const bool known = std::any_of(targets.begin(), targets.end(),
                                   [&](const x11::SelectionTarget& target) { return target.name == name; });
    if (!known) targets.push_back({std::move(name), std::move(produce), std::move(replyType)});
}

void addTextTargets(std::vector<x11::SelectionTarget>& targets, Clipboard* clipboard)
{
    for (const char* name : {kTargetUtf8, kTargetPlainText})
        addTarget(targets, name, [clipboard] { return joinedTexts(clipboard, kText); });
    // TEXT lets the owner pick the encoding: UTF-8 keeps every character
    addTarget(targets, kTargetText, [clipboard] { return joinedTexts(clipboard, kText); }, kTargetUtf8);
    addTarget(targets, kTargetString,
              [clipboard]() -> std::optional<std::string>
              {
                  const auto text = joinedTexts(clipboard, kText);
                  if (!text) return std::nullopt;
                  return latin1FromUtf8(*text);
              });
}

// A plain file of another application gets its type from what it carries or from its content.
void refineFile(Item& item)
{
    const auto path = item.getPath(kFile);
    if (!path) return;
    // An item that brings both a module type and a sub-product already describes itself, so its
    // type comes from the path and the content scan below is skipped.
    const auto moduleType = item.getText(kShortModuleType);
    if (moduleType && item.getTypes().count(kSubProduct))
    {
        auto type = typeForPath(*path);
        // A module preset whose module is "main" counts as kVQPPreset. If the path gave no type,
        // the comparison is false and the entry keeps the type it has.
        if (type == kModulePreset && *moduleType == "main") type = kVQPPreset;
        if (type) item.refineFileType(*type);
        return;
    }
    // An exception from the scan ends here, so one unreadable file does not stop the paste:
    // finishItem still adds this item and the files after it follow.
    try
    {
        const HB_Parser::TypeScanResult scan = HB_Parser::determinteTypeFromFile(*path, std::nullopt);
        if (scan.type == kNone) return;
        item.refineFileType(static_cast<Type>(scan.type));
        if (!scan.module.empty()) item.addValue(scan.module, kShortModuleType);
        if (!scan.product.empty()) item.addValue(scan.product, kSubProduct);
    }
    catch (const std::exception& error)
    {
        HB_STD::debugPrintFmt("X11 clipboard: could not type '{}' - {}", *path, error.what());
    }
}

void finishItem(Clipboard& clipboard, Item item)
{
    const auto& entries = item.getEntries();
    // Reading may yield no value at all. Such an item is dropped, and the front() calls below rely
    // on at least one entry.
    if (entries.empty()) return;
    const Type first = entries.front().type;
    // a plain text that only names the file again is not kept
    if ((first == kFile || first == kFolder) && entries.size() >= 2 && entries[1].type == kText) item.removeEntry(1);
    if (item.getEntries().front().type == kFile) refineFile(item);
    clipboard.addItem(std::move(item));
}

void addFileEntry(Item& item, const std::string& path)
{
    // The overload with an error code does not throw. A path that is missing or cannot be examined
    // gives false and is added as kFile.
    std::error_code error;
    item.addFile(path, std::filesystem::is_directory(path, error) ? kFolder : kFile);
}

} // namespace

// Handles one sequence per round and writes one byte for it. "é" is C3 A9: length 2, code 3, then
// 3 << 6 | 0x29 = 0xE9, its Latin-1 byte. "€" decodes to 0x20AC, above 0xff, so its three bytes
// become a single '?'.
std::string latin1FromUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80)
        {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // The lead byte tells the length. A continuation byte (0x80 to 0xbf) or a byte from 0xf8
        // up cannot start a sequence; it gets length 1, which makes valid false below.
        size_t length = c >= 0xf8 ? 1 : c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
        uint32_t code = length == 2 ? c & 0x1fu : length == 3 ? c & 0x0fu : c & 0x07u;
        // The size test keeps the loop from reading past the end when the text stops in the middle
        // of a character.
        bool valid = length > 1 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k)
        {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xc0) == 0x80;
            code = code << 6 | (next & 0x3fu);
        }
        if (!valid) length = 1; // a broken sequence: one '?' for its first byte, then go on
        // The lower bound refuses overlong forms: C1 81 would decode to 0x41, but gives '?' and
        // not 'A'.
        out += valid && code >= 0x80 && code <= 0xff ? static_cast<char>(code) : '?';
        i += length;
    }
    return out;
}

// Does not look at the reader column, so rows marked None are offered too. kText and kFile have no
// row and give ""; makeTargets handles texts and file entries separately.
std::string targetForType(Type type)
{
    for (const TargetRow& row : kTargetTable)
        if (row.type == type) return row.target;
    return {};
}

std::optional<Type> typeForTarget(std::string_view target)
{
    // Texts and files come first because they have no row in the table.
    if (isTextTarget(target)) return kText;
    if (target == kTargetUriList) return kFile;
    const TargetRow* row = rowForTarget(target);
    if (!row || row->reader == ClipboardReader::None) return std::nullopt;
    return row->type;
}

std::string fileUri(const std::string& path)
{
    static const char* kHex = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const unsigned char c : path)
    {
        if (isUnreserved(c)) uri += static_cast<char>(c);
        else
        {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

std::optional<std::string> pathFromUri(std::string_view uri)
{
    constexpr std::string_view kScheme = "file:";
    if (uri.size() < kScheme.size() || uri.substr(0, kScheme.size()) != kScheme) return std::nullopt;
    std::string_view rest = uri.substr(kScheme.size());
    if (rest.substr(0, 2) == "//")
    {
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost") return std::nullopt; // another machine's file
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest.front() != '/') return std::nullopt;
    // Decoding comes last, after the host is split off, so an escaped slash is not mistaken for
    // the end of the host.
    return percentDecode(rest);
}

std::vector<std::string> pathsFromUriList(std::string_view list)
{
    std::vector<std::string> paths;
    size_t start = 0;
    while (start < list.size())
    {
        size_t end = list.find('\n', start);
        // The last line may lack its line break. Then end is the list's size, start becomes one
        // more than that, and the loop ends.
        if (end == std::string_view::npos) end = list.size();
        std::string_view line = list.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (auto path = pathFromUri(line)) paths.push_back(std::move(*path));
        else HB_STD::debugPrintFmt("X11 clipboard: skipped a URI that is no local file: '{}'", std::string(line));
    }
    return paths;
}

std::vector<x11::SelectionTarget> makeTargets(Clipboard* clipboard)
{
    std::vector<x11::SelectionTarget> targets;
    // Both file callbacks hold this pointer, so the producer, its cached paths and its promise
    // folders last until the last copy of either callback is gone.
    auto files = std::make_shared<FileListProducer>(clipboard);
    for (size_t i = 0; i < clipboard->getNumItems(); ++i)
        for (const DataEntry& entry : clipboard->getItem(i)->getEntries())
        {
            if (entry.kind == DataKind::File)
            {
                addTarget(targets, kTargetUriList, [files] { return files->uriList(); });
                addTarget(targets, kTargetPlainPaths, [files] { return files->plainPaths(); });
                // A file entry is offered through the two lists alone; its type's own target is
                // not registered for it, even where the table has one.
                continue;
            }
            const Type type = entry.type;
            if (type == kText)
            {
                addTextTargets(targets, clipboard);
                continue;
            }
            std::string name = targetForType(type);
            if (name.empty()) continue;
            // The first entry of a type decides between bytes and text, since addTarget ignores a
            // later entry with the same name.
            if (entry.kind == DataKind::Data)
                addTarget(targets, std::move(name), [clipboard, type] { return firstData(clipboard, type); });
            else
                addTarget(targets, std::move(name), [clipboard, type] { return joinedTexts(clipboard, type); });
        }
    return targets;
}

// Values that are not files gather on the first item, and each further path gets an item of its
// own. Three URIs and a JSON value give three items, with the JSON on the first.
void addItemsFromTargets(Clipboard& clipboard, const std::vector<std::string>& targets, const TargetReader& reader)
{
    Item first;
    std::vector<std::string> morePaths;
    bool textRead = false, filesRead = false;
    for (const std::string& target : targets)
    {
        if (target == kTargetUriList && !filesRead)
        {
            filesRead = true;
            const auto list = reader(target);
            if (!list) continue;
            auto paths = pathsFromUriList(*list);
            if (paths.empty()) continue;
            addFileEntry(first, paths.front());
            morePaths.assign(paths.begin() + 1, paths.end());
            continue;
        }
        if (isTextTarget(target))
        {
            if (textRead) continue;
            // Both text targets carry the same text, so the first one listed is used and a second
            // entry is avoided.
            textRead = true;
            if (const auto text = reader(target)) first.addValue(*text, kText);
            continue;
        }
        const TargetRow* row = rowForTarget(target);
        if (!row || row->reader == ClipboardReader::None) continue;
        const auto value = reader(target);
        if (!value) continue;
        if (row->reader == ClipboardReader::Data) first.addData(Bytes(value->begin(), value->end()), row->type);
        else first.addValue(*value, row->type);
    }
    // Finished before the remaining paths, so the items keep the order of the URI list.
    finishItem(clipboard, std::move(first));
    for (const std::string& path : morePaths)
    {
        Item item;
        addFileEntry(item, path);
        finishItem(clipboard, std::move(item));
    }
}

// Does not clear the clipboard; PasteSession does that before the call. True means that the owner
// listed its targets, even if no item came of them.
bool addItemsFromSelection(Clipboard& clipboard, x11::Selection& selection)
{
    const auto targets = selection.readTargets();
    if (!targets) return false;
    addItemsFromTargets(clipboard, *targets, [&](const std::string& target) { return selection.read(target); });
    return true;
}

// An image of 100 x 20 with a label text of 30 x 15 gives a label at x 100, 34 wide and 15 high,
// and a frame 134 wide and 20 high. Image and label are placed relative to the frame, so origin
// moves only the frame.
DragImageFrame dragImageFrame(vecT<float> imageSize, std::optional<vecT<float>> labelTextSize, vecT<float> origin)
{
    DragImageFrame result;
    result.image = {0.f, 0.f, imageSize.x, imageSize.y};
    if (labelTextSize) result.label = {imageSize.x, 0.f, labelTextSize->x + 4.f, labelTextSize->y};
    result.frame = {origin.x, origin.y, imageSize.x + result.label.w, std::max(imageSize.y, result.label.h)};
    return result;
}

} // namespace HB_X11_Clipboard
