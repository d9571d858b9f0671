// What another application puts on the clipboard or drops on the editor: its list of targets and
// the bytes it answers for each. Pieces are split at zero bytes: the first is the target names, one
// per line; each next piece answers the next target (a missing piece: the owner did not answer).
// Reading the items back, and the URI-list parser alone, must never crash or hang.
#include "FuzzQuietLog.h"
#include "Exchange/HB_Clipboard.h"
#include "Exchange/HB_X11_Clipboard.h"

#include <string>
#include <string_view>
#include <vector>

namespace
{

std::vector<std::string> splitAt(std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t end; (end = text.find(separator, start)) != std::string_view::npos; start = end + 1)
        pieces.emplace_back(text.substr(start, end - start));
    pieces.emplace_back(text.substr(start));
    return pieces;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::silenceLog();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> pieces = splitAt(input, '\0');
    const std::vector<std::string> targets = splitAt(pieces.front(), '\n');
    for (size_t i = 1; i < pieces.size(); ++i) HB_X11_Clipboard::pathsFromUriList(pieces[i]);

    HB_Clipboard::Clipboard clipboard;
    size_t answered = 0;
    HB_X11_Clipboard::addItemsFromTargets(clipboard, targets, [&](const std::string&) -> std::optional<std::string> {
        if (++answered >= pieces.size()) return std::nullopt;
        return pieces[answered];
    });
    return 0;
}
