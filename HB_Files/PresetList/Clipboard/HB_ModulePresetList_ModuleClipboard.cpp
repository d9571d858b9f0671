// A module's state on the clipboard: copied with this product's identity, pasted into a module of
// the same kind in any instance of the product.

#include "PresetList/Model/HB_ModulePresetList.h"

#include "Core/Log/HB_STD_Log.h"
#include "Files/HB_FileView.h"
#include "Files/HB_PresetContainers.h"
#include "PresetDB/Scan/HB_Parser.h"
#include "PresetList/Model/PresetListEditor.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace fs = std::filesystem;
using namespace HB_Clipboard;

namespace
{

const Filter kModulePresetEntry{std::nullopt, {kModulePreset}, false};
const Filter kTextEntry{std::nullopt, {kText}, false};

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    // The form with both ends gives false for unequal lengths instead of reading past the shorter
    // text. The characters are taken as unsigned because toupper is undefined for negative values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](unsigned char x, unsigned char y) { return std::toupper(x) == std::toupper(y); });
}

// The bytes of an entry in whichever form it is held. The kind must agree with the alternative
// stored in the value, since std::get throws otherwise; only the file case turns exceptions into
// an empty result.
std::optional<Bytes> entryBytes(const DataEntry& entry)
{
    switch (entry.kind)
    {
    case DataKind::Data:
        return std::get<Bytes>(entry.value);
    case DataKind::Value:
    {
        const auto& text = std::get<std::string>(entry.value);
        return Bytes(text.begin(), text.end());
    }
    case DataKind::File:
        try
        {
            std::string unreadable;
            const HB_FileView::Buffer file =
                PresetFileReaders::mapPresetFile(std::get<Path>(entry.value).path, &unreadable);
            if (!file.data())
            {
                HB_STD::debugPrintFmt("module preset on the clipboard not readable: {}", unreadable);
                return std::nullopt;
            }
            // Copied out, because the buffer is local and ends with this block.
            return Bytes(file.data(), file.data() + file.size());
        }
        catch (const std::exception& e)
        {
            HB_STD::debugPrintFmt("module preset on the clipboard not readable: {}", e.what());
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The name given at copy time; a private type, so read as bytes.
std::optional<std::string> presetNameOf(Item& item)
{
    // Copying leaves the entry out when the name is empty, so no name and an empty name both come
    // back as nothing.
    const std::optional<Bytes> bytes = item.getData(kPresetName);
    return bytes ? std::optional<std::string>(std::string(bytes->begin(), bytes->end())) : std::nullopt;
}

// The module type of a module-preset item of the product; none for another product's.
std::optional<std::string> moduleTypeOf(Item& item, const std::string& productName)
{
    const auto type = item.getText(kShortModuleType, true);
    const auto product = item.getText(kProduct, true);
    const auto subProduct = item.getText(kSubProduct, true);
    // A missing product or sub-product counts as this product's own, while one that is present
    // must match exactly. An item without a product but with a foreign sub-product is therefore
    // refused.
    if (product.value_or(productName) != productName || subProduct.value_or(productName) != productName)
        return std::nullopt;
    return type;
}

} // namespace

bool ModulePresetList::copyModuleStateToClipboard(const std::string& presetName)
{
    const std::vector<uint8_t> state = editor->getStateInfo(name);
    Item item;
    item.addData(state, kModulePreset).addModuleInfo(*this).addValue(moduleType, kShortModuleName);
    if (!presetName.empty()) item.addData(Bytes(presetName.begin(), presetName.end()), kPresetName);
    // The same state again as text, which lets a paste fall back to the text entry, reading module
    // and product from the text itself.
    item.addData(state, kText);
    editor->copyItemToClipboard(std::move(item));
    return true;
}

// Tells which module type a paste would bring, without changing anything. A module preset entry
// goes before text, and of several the last one counts: module items "env" and "lfo", in that
// order, give "lfo".
std::optional<std::string> ModulePresetList::getClipboardModulePresetType()
{
    std::optional<std::string> result;
    editor->withPasteClipboard(
        [&](Clipboard& clipboard)
        {
            // These pointers are used only inside the callback, while the clipboard is at hand;
            // what leaves it is the copied string.
            Item* moduleCandidate = nullptr;
            Item* textCandidate = nullptr;
            for (size_t i = 0; i < clipboard.getNumItems(); ++i)
            {
                Item* item = clipboard.getItem(i);
                if (item->find(kModulePresetEntry)) moduleCandidate = item;
                if (item->find(kTextEntry)) textCandidate = item;
            }
            // Decides even when it yields nothing: a module preset of another product is not made
            // up for by a text entry.
            if (moduleCandidate)
            {
                result = moduleTypeOf(*moduleCandidate, productName);
                return;
            }
            if (!textCandidate) return;
            const std::string text = textCandidate->getText(kText).value_or("");
            std::string module, product;
            if (!HB_Parser::readModuleAndProductName(text, module, product)) return;
            HB_STD::debugPrintFmt(
                "Note: Found text with module preset type '{}' of product '{}' in clipboard", module,
                product);
            // A text of another product leaves the result empty, just as an item of another
            // product does.
            if (product == productName) result = module;
        });
    return result;
}

bool ModulePresetList::canPasteModulePreset()
{
    const std::optional<std::string> type = getClipboardModulePresetType();
    return type && equalIgnoringCase(*type, moduleKey);
}

// Returns the preset's name, not success: nothing comes back both for a refused paste and for a
// state applied without a known name.
std::optional<std::string> ModulePresetList::pasteModulePreset(int32_t undoMode, int32_t refreshMode)
{
    // a state of another product or module kind would be read as this module's
    if (!canPasteModulePreset()) return std::nullopt;
    // Taken before the first change, so that it holds the old state, and after the check, so that
    // a refused paste adds no undo step.
    if (undoMode == 1) editor->addStateUndo("preset");
    std::optional<std::string> pastedName;
    bool applied = false;
    editor->withPasteClipboard(
        [&](Clipboard& clipboard)
        {
            // Does not stop at the first hit: each suitable item is applied in turn, so the last
            // one that loads determines the state and the name.
            for (size_t i = 0; i < clipboard.getNumItems(); ++i)
            {
                Item* item = clipboard.getItem(i);
                const DataEntry* entry = item->find(kModulePresetEntry);
                const std::optional<std::string> type =
                    entry ? moduleTypeOf(*item, productName) : std::nullopt;
                // Tested again for each item, because the check above judged only one of them.
                if (!type || !equalIgnoringCase(*type, moduleKey)) continue;
                const std::optional<Bytes> bytes = entryBytes(*entry);
                if (!bytes ||
                    !editor->setStateInfo(bytes->data(), static_cast<uint32_t>(bytes->size()), name))
                    continue;
                applied = true;
                pastedName = presetNameOf(*item);
                // A file without a name entry lends its own name: "Soft Pad.x" gives "Soft Pad".
                if (!pastedName && entry->kind == DataKind::File)
                    pastedName = fs::path(std::get<Path>(entry->value).path).stem().string();
            }
            // Text is tried only if no module preset entry could be applied, and here the first
            // one accepted ends the search.
            for (size_t i = 0; !applied && i < clipboard.getNumItems(); ++i)
            {
                Item* item = clipboard.getItem(i);
                if (!item->find(kTextEntry)) continue;
                const std::string text = item->getText(kText).value_or("");
                std::string module, product;
                // The product must match exactly, the module without regard to case, as in
                // canPasteModulePreset.
                if (!HB_Parser::readModuleAndProductName(text, module, product) || product != productName ||
                    !equalIgnoringCase(module, moduleKey))
                    continue;
                if (editor->setStateInfo(text.data(), static_cast<uint32_t>(text.size()), name))
                {
                    applied = true;
                    pastedName = presetNameOf(*item);
                }
            }
        });
    // Relies on the callback having run before withPasteClipboard returns. The controls are
    // refreshed once, after all items, and not when the state was left as it was.
    if (applied && refreshMode == 1) editor->updateModuleControls(name);
    return pastedName;
}
