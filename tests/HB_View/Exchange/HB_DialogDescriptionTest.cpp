#include "Exchange/HB_Dialog.h"

#include "Support/DialogTestDelegate.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace
{

using HB_Dialog::ControlType;
using json = nlohmann::json;

HB_Dialog::Description parseDialogText(const char* text, const HB_Dialog::Values& values = {},
                                       const HB_Dialog::Translate& translate = {})
{
    return HB_Dialog::parseDescription(json::parse(text), "Test", values, translate);
}

// Measures every control by its text: 10 units a character, 16 high; multi-line ones 0 x 0.
class MeasuringDelegate : public dialogtest::SilentDelegate
{
  public:
    explicit MeasuringDelegate(HB_Rect view) : SilentDelegate({}, view) {}
    HB_Rect measureLabel(const std::string& t) override { return byText(t); }
    HB_Rect measureButton(const std::string& t) override { return byText(t); }
    HB_Rect measureCheckBox(const std::string& t) override { return byText(t); }
    HB_Rect measureTextInput(const std::string& t) override { return byText(t); }

  private:
    static HB_Rect byText(const std::string& t) { return {0.f, 0.f, 10.f * static_cast<float>(t.size()), 16.f}; }
};

void expectFrame(const HB_Rect& r, float x, float y, float w, float h, const std::string& what)
{
    EXPECT_FLOAT_EQ(r.x, x) << what;
    EXPECT_FLOAT_EQ(r.y, y) << what;
    EXPECT_FLOAT_EQ(r.w, w) << what;
    EXPECT_FLOAT_EQ(r.h, h) << what;
}

} // namespace

TEST(HB_DialogDescription, TheRootIsOneControlGivenAsObjectOrOneElementArray)
{
    const struct
    {
        const char* text;
        ControlType root;
        const char* logged; // null: no dialog error
    } cases[] = {
        {R"({"Type":"Dialog","Controls":{"Type":"VStack"}})", ControlType::VStack, nullptr},
        {R"({"Type":"Dialog","Controls":[{"Type":"HStack"}]})", ControlType::HStack, nullptr},
        {R"({"Type":"Dialog","Controls":[{"Type":"VStack"},{"Type":"VStack"}]})", ControlType::Unknown,
         "ERROR(dialog): dialog 'Test' needs exact one root control."},
        {R"({"Type":"Dialog","Controls":[]})", ControlType::Unknown, "needs exact one root control."},
        {R"({"Type":"Dialog","Controls":"VStack"})", ControlType::Unknown, "needs exact one root control."},
        {R"({"Type":"Alert","Controls":{"Type":"VStack"}})", ControlType::Unknown,
         "ERROR(dialog): type HB_Dialog::Type::Alert not implemented."},
        {R"({"Type":"dialog","Controls":{"Type":"VStack"}})", ControlType::Unknown,
         "ERROR(dialog): dialog description Test has no type."},
        {R"([1,2])", ControlType::Unknown, "has no type."},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        const HB_Dialog::Description d = parseDialogText(c.text);
        EXPECT_EQ(d.root.type, c.root) << c.text;
        if (c.logged)
            EXPECT_TRUE(log.contains(c.logged)) << c.text << "\n" << log.text();
        else
            EXPECT_FALSE(log.contains("ERROR")) << c.text << "\n" << log.text();
    }
}

TEST(HB_DialogDescription, ControlsKeepWhatTheirKeysSayAndReportWhatTheyLack)
{
    const struct
    {
        const char* control;
        const char* logged;
    } cases[] = {
        {R"({"Type":"Label"})", "ERROR(dialog): Label requries name."},
        {R"({"Type":"Button","Action":"Go"})", "ERROR(dialog): Button requries name."},
        {R"({"Type":"Button"})", "ERROR(dialog): Button '' requires name & action."},
        {R"({"Type":"CheckBox","Text":"Loud"})", "ERROR(dialog): CheckBox 'Loud' requires tag."},
        {R"({"Type":"TextInput"})", "ERROR(dialog): TextInput/MultilineTextInput '' requires tag."},
        {R"({"Type":"Label","Text":"a","MaxTextSize":4})", "ERROR(dialog): Only (Multiline)TextInput can have key 'MaxTextSize'."},
        {R"({"Type":"Label","Text":"a","Padding":{"Leading":1,"Trailing":1,"Top":1}})",
         "ERROR(dialog): object for key Padding requires int member for keys Leading, Trailing, Top, Bottom."},
        {R"({"Type":"Label","Text":"a","Padding":2.5})", "ERROR(dialog): element for key Padding is neither object nor number"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        const std::string text = std::string(R"({"Type":"Dialog","Controls":{"Type":"VStack","Controls":[)") + c.control + "]}}";
        const HB_Dialog::Description d = parseDialogText(text.c_str());
        ASSERT_EQ(d.root.children.size(), 1u) << c.control << ": the control is kept";
        EXPECT_FALSE(d.root.children[0].padding) << c.control;
        EXPECT_TRUE(log.contains(c.logged)) << c.control << "\n" << log.text();
    }
}

TEST(HB_DialogDescription, KeysValuesAndTranslationFillTheControls)
{
    const char* text = R"({"Type":"Dialog","Text":"Rename","Width":300,"PosX":1.5,"Controls":{"Type":"VStack","Controls":[
        {"Type":"label","Text":"gone","Controls":[{"Type":"Button","Text":"Lost"}]},
        {"Type":"Button","Text":"OK","Default":true,"Padding":4,"HAlign":"Trailing","VAlign":"Middle","TabIndex":2},
        {"Type":"TextInput","Tag":"Name","Text":"old","MaxTextSize":8,"HWeight":2},
        {"Type":"CheckBox","Tag":"Loud","Text":"Loud","Value":true,"TranslateText":false},
        {"Type":"Label","Tag":"Hint","Text":"Hello"},
        {"Type":"Label","Text":"Bye","TranslateText":true},
        17]}})";
    LogCapture log;
    const HB_Dialog::Values values{{"NameText", "new"}, {"NameSize", "  12xyz"}, {"HintTranslateText", "true"},
                                   {"LoudValue", "false"}};
    const HB_Dialog::Description d =
        parseDialogText(text, values, [](const std::string& key) { return "<" + key + ">"; });
    EXPECT_TRUE(log.contains("ERROR(dialog): Dialog contains controls without Type field."));
    EXPECT_TRUE(log.contains("NOTE(dialog): Button 'OK' has no action. Will use name as action."));
    EXPECT_EQ(d.title, "Rename") << "the title is never translated";
    EXPECT_EQ(d.width, 300);
    EXPECT_FALSE(d.posX) << "only integers count";
    const auto& c = d.root.children;
    ASSERT_EQ(c.size(), 5u) << "the untyped control went with its children, the number was passed over";
    EXPECT_EQ(c[0].action, "OK");
    EXPECT_TRUE(HB_Dialog::hasFlag(c[0], "Default"));
    ASSERT_TRUE(c[0].padding);
    EXPECT_FLOAT_EQ(c[0].padding->top, 4.f);
    EXPECT_EQ(c[0].hAlign, HB_Dialog::Alignment::Trailing);
    EXPECT_FALSE(c[0].vAlign) << "an unknown alignment name is absent";
    EXPECT_EQ(c[0].tabIndex, 2);
    EXPECT_EQ(c[1].text, "new");
    EXPECT_EQ(c[1].maxTextSize, 12);
    EXPECT_EQ(c[1].hWeight, 2);
    EXPECT_EQ(c[2].value, "false") << "the values map replaces the document's value";
    EXPECT_EQ(c[2].text, "Loud") << "its own false wins over the map";
    EXPECT_EQ(c[3].text, "<Hello>");
    EXPECT_EQ(c[4].text, "<Bye>");
    EXPECT_EQ(HB_Dialog::describeControl(c[1]), "TextInput:'new' [Name]");

    log.clear();
    const HB_Dialog::Description bad =
        parseDialogText(R"({"Type":"Dialog","Controls":{"Type":"VStack","Controls":{"Type":"TextInput","Tag":"N","MaxTextSize":5}}})",
                        {{"NSize", "many"}});
    EXPECT_TRUE(log.contains("ERROR(dialog): MaxTextSize parameter error:"));
    EXPECT_EQ(bad.root.children.at(0).maxTextSize, 5);
}

TEST(HB_DialogDescription, DeepNestingIsCutWithoutExhaustingTheStack)
{
    std::string text = R"({"Type":"Dialog","Controls":)";
    for (int i = 0; i < 5000; ++i) text += R"({"Type":"VStack","Controls":)";
    text += "[]";
    for (int i = 0; i < 5000; ++i) text += "}";
    text += "}";
    LogCapture log;
    const HB_Dialog::Description d = parseDialogText(text.c_str());
    EXPECT_EQ(d.root.type, ControlType::VStack);
    EXPECT_TRUE(log.contains("nested too deep"));
}

TEST(HB_DialogLayout, TheWindowIsCentredAndSizedByTheDescriptionOrTheView)
{
    const struct
    {
        const char* sizes;
        HB_Rect window;
    } cases[] = {
        {R"("Width":300,"Height":200,)", {350.f, 200.f, 300.f, 200.f}},
        {"", {100.f, 60.f, 800.f, 480.f}},
        // the root's natural size: a 40-wide label with 2 padding, 16 around it
        {R"("Width":300,)", {350.f, 274.f, 300.f, 52.f}},
        {R"("Height":100,)", {462.f, 250.f, 76.f, 100.f}},
    };
    for (const auto& c : cases)
    {
        const std::string text =
            std::string(R"({"Type":"Dialog",)") + c.sizes + R"("Controls":{"Type":"VStack","Controls":[{"Type":"Label","Text":"abcd"}]}})";
        HB_Dialog::Description d = parseDialogText(text.c_str());
        MeasuringDelegate delegate({0.f, 0.f, 1000.f, 600.f});
        const vecT<float> origin = HB_Dialog::layoutDialog(d, delegate);
        expectFrame(d.windowFrame, c.window.x, c.window.y, c.window.w, c.window.h, c.sizes);
        EXPECT_FLOAT_EQ(origin.x, c.window.x);
        expectFrame(d.root.frame, 0.f, 0.f, c.window.w, c.window.h, c.sizes);
        ASSERT_TRUE(d.root.padding);
        EXPECT_FLOAT_EQ(d.root.padding->leading, 16.f) << "the root's default padding";
    }
}

TEST(HB_DialogLayout, AStackDealsSpareSpaceByWeight)
{
    const struct
    {
        int innerWidth;
        const char* inputs;
        float x[3], w[3];
    } cases[] = {
        {300, R"({"Type":"TextInput","Tag":"a","Text":"abcd","Padding":5},{"Type":"TextInput","Tag":"b","Text":"abcd","Padding":5})",
         {16.f, 96.f, 206.f}, {80.f, 110.f, 110.f}},
        {301, R"({"Type":"TextInput","Tag":"a","Text":"abcd","Padding":5},{"Type":"TextInput","Tag":"b","Text":"abcd","Padding":5})",
         {16.f, 96.f, 207.f}, {80.f, 111.f, 110.f}},
        {270, R"({"Type":"TextInput","Tag":"a","Text":"abcd","Padding":5,"HWeight":2},{"Type":"TextInput","Tag":"b","Text":"abcd","Padding":5})",
         {16.f, 96.f, 206.f}, {80.f, 110.f, 80.f}},
        // weights 0 and below take no share: the row is centred by the stack's default alignment
        {300, R"({"Type":"TextInput","Tag":"a","Text":"abcd","Padding":5,"HWeight":0},{"Type":"TextInput","Tag":"b","Text":"abcd","Padding":5,"HWeight":-3})",
         {76.f, 156.f, 206.f}, {80.f, 50.f, 50.f}},
    };
    for (const auto& c : cases)
    {
        const std::string text = R"({"Type":"Dialog","Width":)" + std::to_string(c.innerWidth + 32) +
                                 R"(,"Height":100,"Controls":{"Type":"HStack","Controls":[{"Type":"Button","Text":"OK","Width":80},)" +
                                 c.inputs + "]}}";
        HB_Dialog::Description d = parseDialogText(text.c_str());
        MeasuringDelegate delegate({0.f, 0.f, 1000.f, 600.f});
        HB_Dialog::layoutDialog(d, delegate);
        ASSERT_EQ(d.root.children.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_FLOAT_EQ(d.root.children[i].frame.x, c.x[i]) << c.inputs << " child " << i;
            EXPECT_FLOAT_EQ(d.root.children[i].frame.w, c.w[i]) << c.inputs << " child " << i;
        }
    }
}

TEST(HB_DialogLayout, RefusedNestingFixedContainersAndMisfitsAreReported)
{
    const struct
    {
        const char* root;
        const char* logged;
    } cases[] = {
        {R"({"Type":"VStack","Controls":[{"Type":"VStack","Controls":[{"Type":"Label","Text":"x"}]}]})",
         "ERROR(dialog): VStack inside of another VStack is not allowed. Layout will fail."},
        {R"({"Type":"HStack","Controls":[{"Type":"HStack"}]})",
         "ERROR(dialog): HStack inside of another HStack is not allowed. Layout will fail."},
        {R"({"Type":"Label","Text":"x"})",
         "ERROR(dialog): dialog needs exactly one root element of type VStack or HStack"},
        {R"({"Type":"VStack","Controls":[{"Type":"Label","Text":"much too long a text"}]})",
         "ERROR(dialog): control with Label:'much too long a text' doesn't fit in rect"},
        {R"({"Type":"VStack","Controls":[{"Type":"Fixed","Width":50}]})",
         "ERROR[HB_Dialog_Layoue]: Fixed requires width and height."},
        {R"({"Type":"VStack","Controls":[{"Type":"Fixed","Width":90,"Height":40,"Controls":[{"Type":"Button","Text":"b","PosX":3}]}]})",
         "ERROR: control Button:'b' in container Fixed required PosX, PosY, Width and Height."},
    };
    for (const auto& c : cases)
    {
        const std::string text = std::string(R"({"Type":"Dialog","Width":132,"Height":100,"Controls":)") + c.root + "}";
        HB_Dialog::Description d = parseDialogText(text.c_str());
        MeasuringDelegate delegate({0.f, 0.f, 1000.f, 600.f});
        LogCapture log;
        HB_Dialog::layoutDialog(d, delegate);
        EXPECT_TRUE(log.contains(c.logged)) << c.root << "\n" << log.text();
    }

    HB_Dialog::Description fixed = parseDialogText(
        R"({"Type":"Dialog","Width":200,"Height":100,"Controls":{"Type":"VStack","Controls":[
            {"Type":"Fixed","Width":120,"Height":40,"Padding":7,"Controls":[{"Type":"Button","Text":"b","PosX":10,"PosY":5,"Width":80,"Height":20}]},
            {"Type":"Spacer"}]}})");
    MeasuringDelegate delegate({0.f, 0.f, 1000.f, 600.f});
    HB_Dialog::layoutDialog(fixed, delegate);
    const HB_Dialog::Control& container = fixed.root.children.at(0);
    expectFrame(container.children.at(0).frame, container.frame.x + 10.f, container.frame.y + 5.f, 80.f, 20.f,
                "a fixed child ignores the container's padding");
    EXPECT_FLOAT_EQ(fixed.root.children.at(1).frame.h, 100.f - 32.f - container.frame.h)
        << "the spacer takes the spare height";
}
