#pragma once
// The framework's standard helpers: formatting and scanning, logging and assertions, tracked
// memory and text routines. Include the narrower headers where only one is needed.
#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/System/HB_STD_Memory.h"
