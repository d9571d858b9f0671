// Built with NDEBUG (tests/CMakeLists.txt): the array checks stay on in release builds.
#include "Wavetable/HB_EigenConfig.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(WavetableArrayChecks, ThrowEvenWithNDEBUG)
{
#ifndef NDEBUG
    GTEST_SKIP() << "this unit is meant to be built with NDEBUG";
#endif
    Eigen::ArrayXd v = Eigen::ArrayXd::Zero(4);
    EXPECT_THROW(v.segment(2, 5).sum(), std::runtime_error);
    EXPECT_THROW(v(9), std::runtime_error);
}
