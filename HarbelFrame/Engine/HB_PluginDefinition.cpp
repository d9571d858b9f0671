/*
 * Gives the table its storage; constinit makes the compiler reject any run-time initialisation.
 */
#include "Engine/HB_PluginDefinition.h"

constinit HB_PluginDefinition gPluginDefinitions[kMaxPluginDefinitions]{};
