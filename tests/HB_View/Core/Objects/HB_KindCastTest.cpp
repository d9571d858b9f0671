#include "Core/Objects/HB_KindCast.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// A small hierarchy in the shape of the editor's: a tree node, a kind below it with a second base,
// a type below the kind, and a sibling type that is not of the kind.
struct CastNode
{
    virtual ~CastNode() = default;
};
struct CastLaid
{
    virtual ~CastLaid() = default;
};
struct CastLayout : CastNode, CastLaid
{
};
struct CastStack : CastLayout
{
};
struct CastLabel : CastNode
{
};

} // namespace

TEST(HB_KindCast, CastsAsDynamicCastDoesEveryTimeAType)
{
    CastLayout layout;
    CastStack stack;
    CastLabel label;
    CastNode plain;
    const std::vector<CastNode*> nodes = {&label,  &layout, &plain, &stack, &label,
                                          nullptr, &stack,  &plain, &layout};
    for (int round = 0; round < 2; ++round) // the first meets each type new, the second as known
        for (CastNode* node : nodes)
        {
            EXPECT_EQ(kindCast<CastLayout>(node), dynamic_cast<CastLayout*>(node)) << round;
            EXPECT_EQ(kindCast<CastLaid>(node), dynamic_cast<CastLaid*>(node))
                << round; // across to the second base
            EXPECT_EQ(kindCast<CastStack>(node), dynamic_cast<CastStack*>(node)) << round;
        }
}
