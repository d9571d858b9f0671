// The registry rows of the EQ and envelope controls: each type builds its own class at its default size.

#include "Scripts/HB_ControlTypeTable.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{

// Looks each type up in the table by its exact name, builds it through the row's factory and
// checks that the control reports that same name.
TEST(EQAndEnvelopeRows, EachTypeBuildsItsClass)
{
    struct Case
    {
        const char* type;
        float width, height;
    };
    const Case cases[] = {{"EQ6_View", 221, 117},
                          {"EQView", 221, 117},
                          {"GenericEQ_View", 221, 117},
                          {"SplineEQ_View", 221, 117},
                          {"MultiStage", 200, 100},
                          {"SegmentSelector", 256, 64},
                          {"SegmentEnvelope", 256, 64}};
    // The script is empty because the rig is only needed for its view manager.
    ViewTestRig rig("", 300, 200);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        const HB_ControlTypeRow* row = nullptr;
        for (const HB_ControlTypeRow& r : getControlTypeTable())
            if (std::strcmp(r.name, c.type) == 0) row = &r;
        // A missing row has to stop the test here, as the checks below dereference the pointer.
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->defaultWidth, c.width);
        EXPECT_EQ(row->defaultHeight, c.height);
        EXPECT_EQ(row->flags, 0x1700u);
        ASSERT_NE(row->factory, nullptr);
        const HB_Rect bounds{0, 0, c.width, c.height};
        // The test owns the control and deletes it at the end of each pass, while the rig that
        // supplied its view manager still exists.
        std::unique_ptr<HB_ViewControl> control(row->factory(&rig.viewMan(), &bounds));
        ASSERT_NE(control, nullptr);
        EXPECT_STREQ(control->getTypeName(), c.type);
    }
}

} // namespace
