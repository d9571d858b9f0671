/*
 * Keeps the registry of named command lists and answers queries on a list's entries. Registering
 * appends a copy to one function-local deque, and lookup scans it from the oldest list on, so
 * references and pointers handed out stay valid as lists are added. The queries on a list are
 * linear scans that return null, or an empty optional, when nothing fits.
 */
#include "Core/Objects/HB_Commands.h"

#include "Core/Text/HB_STD_Text.h"

namespace HB_Commands
{

namespace
{

constexpr int kMaxMatchPosition = 64;

// Lists keep their addresses: a deque never moves what it holds when it grows at the end.
std::deque<NamedCommand>& registry()
{
    static std::deque<NamedCommand> lists;
    return lists;
}

} // namespace

const NamedCommand& addNamedCommand(const std::string& name, const std::vector<CommandEntry>& entries)
{
    return addNamedCommand(name, std::string(), entries);
}

const NamedCommand& addNamedCommand(const std::string& name, const std::string& owner,
                                    const std::vector<CommandEntry>& entries)
{
    // Nothing is replaced: for a repeated name and owner, lookupNamedCommand keeps returning the
    // older list.
    registry().push_back(NamedCommand{owner, name, entries});
    return registry().back();
}

const NamedCommand* lookupNamedCommand(const std::string& name, const std::string& owner)
{
    for (const NamedCommand& list : registry())
        if (list.name == name && list.owner == owner) return &list;
    return nullptr;
}

const CommandEntry* NamedCommand::find(Command value) const
{
    for (const CommandEntry& entry : commands)
        if (entry.value == value) return &entry;
    return nullptr;
}

std::optional<CommandEntry> NamedCommand::getEntry(Command value) const
{
    const CommandEntry* entry = find(value);
    return entry ? std::optional<CommandEntry>(*entry) : std::nullopt;
}

const CommandEntry* NamedCommand::findBestMatch(const char* typed) const
{
    const CommandEntry* best = nullptr;
    int bestScore = kMaxMatchPosition;
    for (const CommandEntry& entry : commands)
    {
        const int score = HB_STD::fuzzyMatch(entry.text.c_str(), typed ? typed : "");
        // Scores of 0 or less count as no match, and the strict comparison lets the earlier entry
        // win a tie.
        if (score > 0 && score < bestScore)
        {
            best = &entry;
            bestScore = score;
        }
    }
    return best;
}

const CommandEntry* NamedCommand::next(Command value) const
{
    bool passed = false;
    for (const CommandEntry& entry : commands)
    {
        // Tested before passed is updated, so the entry holding value is not returned itself: in
        // 5, -1, 7, next(5) gives 7.
        if (passed && entry.value.value() >= 0) return &entry;
        passed |= entry.value == value;
    }
    return nullptr;
}

const CommandEntry* NamedCommand::previous(Command value) const
{
    const CommandEntry* steppable = nullptr;
    for (const CommandEntry& entry : commands)
    {
        // A value missing from the list gives null, even if steppable was set on the way.
        if (entry.value == value) return steppable;
        if (entry.value.value() >= 0) steppable = &entry;
    }
    return nullptr;
}

} // namespace HB_Commands
