#pragma once
/* The one road into the array library for the wavetable code: its assertions throw.

   Every size or index violation of an array operation (a segment outside its vector, operands of
   different lengths, a negative size) becomes std::runtime_error("Eigen assertion failed: "
   followed by the condition), whatever the build type: NDEBUG does not switch the check off, so
   a damaged recording ends in an error the import catches, never in a read outside a buffer.
   Include this header instead of <Eigen/...>; it refuses to follow an earlier Eigen include,
   which would have fixed the library's own assertion macro already. */

#include <stdexcept>
#include <string>

#ifdef eigen_assert
#error "the array library was configured before Wavetable/HB_EigenConfig.h"
#endif
#define eigen_assert(condition)                                                                    \
    ((condition) ? static_cast<void>(0)                                                            \
                 : throw std::runtime_error(std::string("Eigen assertion failed: ") + #condition))

#include <Eigen/Core>
#include <Eigen/QR>
