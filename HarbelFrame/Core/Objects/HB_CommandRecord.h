#pragma once
/* HB_Commands::CommandRecord: one record of a menu description that an engine module publishes in a
   complex parameter: a command word (flags for the table's end, literal titles, separators,
   submenus and closing submenus, see HB_Commands::Command) and the item's title. The layout is
   the data's: 32 bytes, little-endian, the title NUL-terminated unless it fills all 28 bytes. */

#include "Core/Objects/HB_Commands.h"

#include <cstdint>

namespace HB_Commands
{

struct CommandRecord
{
    static constexpr int kNameSize = 28;
    Command command;
    char name[kNameSize];
};
static_assert(sizeof(CommandRecord) == 32, "the record's layout is the engine data's");
static_assert(sizeof(Command) == 4);

} // namespace HB_Commands
