#include "Engine/Instances/HB_ProcessDescription.h"
#include "Files/HB_SpecialFolders.h"

#include <cstring>

namespace
{

// The description's name fields are fixed 32-byte fields; one that fills its field ends there.
std::string fieldText(const char (&field)[32])
{
    return std::string(field, strnlen(field, sizeof(field)));
}

} // namespace

HB_OptionalPath SFindDirectoryForDefinition(HB_FolderKind kind, int32_t domain,
                                            const HB_ProcessDescription* description, int32_t mode)
{
    if (!description) return std::nullopt;
    return SFindDirectory(kind, domain, fieldText(description->manufacturer), fieldText(description->main),
                          fieldText(description->sub), mode);
}
