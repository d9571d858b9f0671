#pragma once
// Reviewed reference pictures for the editor's pixel tests.
//
// A reference is a PNG under the source tree ("tests/data/HB_View/<family>/<case>.png"; an absolute
// path is taken as it stands). The comparison is per pixel: every premultiplied channel may differ by
// at most `tolerance` levels. When the reference is missing or differs, the test fails and the
// picture drawn is written beside it as NAME.new.png for someone to look at; only HB_TEST_BLESS=1
// writes the reference itself, and a new one is committed only after it was looked at.

#include "Drawing/HB_Context.h"

#include <string>

struct ImageComparison
{
    bool matches = false;
    std::string report; // why not, and where the drawn picture went
};

// The reference's file path: relative paths are below the source tree.
std::string referenceImagePath(const std::string& reference);

// Compares (or, under HB_TEST_BLESS=1, writes) without failing a test.
ImageComparison compareWithReference(HB_Context& context, const std::string& reference, int tolerance);

// Fails the current test with the comparison's report when the picture is not the reference.
void expectImage(HB_Context& context, const std::string& reference, int tolerance = 2);
