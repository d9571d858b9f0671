/*
 * Defines the variant table and counts its leading rows, stopping at the first zero ID.
 */
#include "Engine/Instances/HB_PluginDefinition.h"

constinit HB_PluginDefinition gPluginDefinitions[kMaxPluginDefinitions]{};

int32_t countPluginDefinitions()
{
    int32_t count = 0;
    while (count < kMaxPluginDefinitions && gPluginDefinitions[count].pluginID != 0)
        ++count;
    return count;
}
