// The base function tools through the real view and its view manager's clipboard: copy as value
// or curve text, the paste of numbers, and the can-paste check of the palette.

#include "Controls/CurveEditor/CurveEditorTestRig.h"
#include "Controls/CurveEditor/View/HB_UnorderedSplineEditor.h"
#include "Controls/CurveEditor/Exchange/UNO_ClipboardKind.h"
#include "Controls/CurveEditor/Controllers/UNO_Curve_EditController.h"
#include "Exchange/HB_Clipboard.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace unotoolchainstest
{

using UnoSpline::Array;

// The window made for this skin is 420 x 220, so the 400 x 200 view has a 10 px margin on each
// side.
const char* const kSkin = "CONTROL type='UnoSplineWave' name='Curves' parent='root' bounds='10 10 400 200'\n";

// The view's curve area is (20, 20) 380 x 180 px.
struct ChainRig
{
    // Order matters here: the rig builds the view, the view supplies its controller, and the
    // controller supplies the curve. That curve is then edited in place, before the paint, so the
    // first paint already works on these three points.
    ChainRig()
    {
        rig = std::make_unique<ViewTestRig>(kSkin, 420, 220);
        view = rig->controlAs<HB_UnorderedSplineEditor>("Curves");
        controller = dynamic_cast<UNO_Curve_EditController*>(view->getController());
        curve = controller->getCurve();
        *curve = Array{};
        // The levels come out as 0.25, 0.5 and 0.75. The ends differ, so a flip is visible on
        // them, while the middle point sits on the flip axis.
        for (float x : {0.f, 0.5f, 1.f}) curve->points[curve->numPoints++].XY = {x, 0.25f + x / 2.f};
        curve->points[0].flags = UnoSpline::kFlagFirst;
        curve->points[2].flags = UnoSpline::kFlagLast;
        curve->renumber();
        rig->paintAll(); // prepares the controller and sets its frame
    }
    // Levels grow upwards and pixels downwards, hence 1 - y: the middle point (0.5, 0.5) lands on
    // pixel (210, 110).
    vecT<float> pixel(float x, float y) const { return {20.f + 380.f * x, 20.f + 180.f * (1.f - y)}; }
    // A context click on empty area sets the hit the function tools run with.
    void contextClickAway() { controller->buildContextMenu(pixel(0.25f, 0.95f), codes, titles); }
    // A clipboard without text reads as an empty string, so a failed copy shows up as a failed
    // comparison and not as an access to an empty optional.
    std::string clipboardText() { return rig->viewMan().getClipboard().getText(HB_Clipboard::kText).value_or(""); }
    // Clears first, so the new item is the only one on the clipboard. It writes to the view
    // manager's clipboard, the one the view's own copy and paste use.
    void putText(const std::string& text)
    {
        HB_Clipboard::Item item;
        item.addValue(text, HB_Clipboard::kText);
        rig->viewMan().getClipboard().clear();
        rig->viewMan().getClipboard().addItem(std::move(item));
    }

    // Owns the window and the view. The raw pointers below own nothing and must not be used after
    // the rig is gone.
    std::unique_ptr<ViewTestRig> rig;
    HB_UnorderedSplineEditor* view = nullptr;
    UNO_Curve_EditController* controller = nullptr;
    Array* curve = nullptr;
    // The context menu call fills these two. The tests need that call for the hit it sets and do
    // not look at the lists.
    std::vector<int32_t> codes;
    std::map<int32_t, std::string> titles;
};

TEST(UnoToolChains, ADragThroughTheViewMovesThePoint)
{
    ChainRig r;
    // A drag of 36 px up in an area 180 px high is 36 / 180 = 0.2, which takes the level from 0.5
    // to 0.7. The x pixel is the same at both ends, so the position must not change.
    r.rig->dragFromTo(r.pixel(0.5f, 0.5f), {r.pixel(0.5f, 0.5f).x, r.pixel(0.5f, 0.5f).y - 36.f});
    EXPECT_NEAR(r.view->getEditCurve().points[1].XY.y, 0.7f, 1e-5f);
    EXPECT_FLOAT_EQ(r.view->getEditCurve().points[1].XY.x, 0.5f);
}

TEST(UnoToolChains, CopyPutsAValueOrTheCurveText)
{
    ChainRig r;
    r.contextClickAway();
    // Set with |= so that the point keeps its kFlagFirst mark.
    r.curve->points[0].flags |= UnoSpline::kFlagSelected;
    EXPECT_TRUE(r.view->performPaletteItem(ToolCode::Copy, 1));
    // One selected point is copied as its level in percent with five decimals: 0.25 becomes
    // "25.00000".
    EXPECT_EQ(r.clipboardText(), "25.00000");

    // With no point selected the same tool writes the curve as text instead of a number.
    r.curve->points[0].flags &= ~UnoSpline::kFlagSelected;
    r.view->performPaletteItem(ToolCode::Copy, 1);
    const std::string text = r.clipboardText();
    // rfind with start position 0 can match only at the very beginning, so this checks the prefix
    // and not just that the header occurs somewhere.
    EXPECT_EQ(text.rfind("// ostrel Bezier Curve", 0), 0u) << text;
    EXPECT_NE(text.find("Curve ID = 1"), std::string::npos) << text;

    r.curve->regionFirst = 1; // the one selected point outside the region: its curve text
    r.curve->points[0].flags |= UnoSpline::kFlagSelected;
    r.view->performPaletteItem(ToolCode::Copy, 1);
    EXPECT_NE(r.clipboardText().find("Curve ID = 1"), std::string::npos);
}

TEST(UnoToolChains, PastedNumbersSetTheSelectedPointsInPercent)
{
    // The number is divided by 100 and then limited to 0..1: "250" would be 2.5 and ends at 1,
    // "-20" would be -0.2 and ends at 0.
    const struct
    {
        const char* text;
        float level;
    } cases[] = {{"50", 0.5f}, {"250", 1.f}, {"-20", 0.f}, {"12.5", 0.125f}};
    for (const auto& c : cases)
    {
        // A new rig for each row, so neither the level nor the clipboard content of the previous
        // row can carry over.
        ChainRig r;
        r.contextClickAway();
        r.curve->points[1].flags |= UnoSpline::kFlagSelected;
        r.putText(c.text);
        EXPECT_TRUE(r.view->performPaletteItem(ToolCode::Paste, 1));
        EXPECT_FLOAT_EQ(r.curve->points[1].XY.y, c.level) << c.text;
        // Point 2 starts at 0.25 + 1 / 2 = 0.75 and is not selected.
        EXPECT_FLOAT_EQ(r.curve->points[2].XY.y, 0.75f) << "unselected points stay";
    }
}

TEST(UnoToolChains, PasteIsEnabledByWhatTheClipboardHolds)
{
    ChainRig r;
    r.contextClickAway();
    r.rig->viewMan().getClipboard().clear();
    // An empty clipboard disables the tool. This answer must not be kept once the next line puts
    // text there.
    EXPECT_FALSE(r.controller->testToolCode(ToolCode::Paste, 1));
    r.putText("Some words");
    // Words enable the tool although classifyClipboard gives None for a plain word: the check does
    // not promise that the paste will change the curve.
    EXPECT_TRUE(r.controller->testToolCode(ToolCode::Paste, 1)) << "a new clipboard content is read again";
    // The key counts as handled even when the paste finds nothing usable, so the return value says
    // nothing about the curve; the next check does.
    EXPECT_TRUE(r.controller->handleKey('v', 8)) << "the key runs the paste";
    EXPECT_FLOAT_EQ(r.curve->points[1].XY.y, 0.5f) << "text that is no curve pastes nothing";
}

// The palette asks on every refresh; the clipboard is read again only after it changed.
TEST(UnoToolChains, CanPasteReadsTheClipboardOncePerChange)
{
    ChainRig r;
    r.contextClickAway();
    r.putText("12");
    // Capturing starts after the setup, so only reads caused by the checks below are counted. Each
    // read of the clipboard shows up as one log line with "Paste!".
    LogCapture reads;
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(r.controller->testToolCode(ToolCode::Paste, 1));
    EXPECT_EQ(curveeditortest::countLines(reads, "Paste!"), 1);
    // Clearing counts as a change as well: the next check has to read again, which brings the
    // count to 2, and must drop the earlier "yes".
    r.rig->viewMan().getClipboard().clear();
    EXPECT_FALSE(r.controller->testToolCode(ToolCode::Paste, 1));
    EXPECT_EQ(curveeditortest::countLines(reads, "Paste!"), 2);
}

TEST(UnoToolChains, FlipYFlipsTheRegionAndKeepsTheSelection)
{
    ChainRig r;
    r.contextClickAway();
    // Nothing is selected, so the flip takes all three points, each level becoming 1 - y: 0.25
    // turns into 0.75 and 0.75 into 0.25.
    r.view->performPaletteItem(ToolCode::FlipY, 1);
    EXPECT_FLOAT_EQ(r.curve->points[0].XY.y, 0.75f);
    EXPECT_FLOAT_EQ(r.curve->points[2].XY.y, 0.25f);
    // A flip of the whole region must not leave its points selected, or the next tool would act on
    // a selection the user never made.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.curve->points[i].flags & UnoSpline::kFlagSelected, 0) << i;

    r.curve->points[1].flags |= UnoSpline::kFlagSelected;
    // The middle point maps onto itself, 1 - 0.5 = 0.5, so the proof lies in point 0: it keeps the
    // 0.75 from the first flip and does not return to 0.25.
    r.view->performPaletteItem(ToolCode::FlipY, 1);
    EXPECT_FLOAT_EQ(r.curve->points[1].XY.y, 0.5f);
    EXPECT_FLOAT_EQ(r.curve->points[0].XY.y, 0.75f) << "only the selection flips";
    EXPECT_NE(r.curve->points[1].flags & UnoSpline::kFlagSelected, 0);
}

TEST(UnoClipboardKind, WhatTheClipboardHolds)
{
    const std::string curveText = "// ostrel Bezier Curve\n// Version 1.0\nCurve ID = 1 MorphType = 'Crossfade'\n";
    // The rows cover the limits of each kind: 20 characters are already too long for a number, a
    // sign or a point needs a digit, and curve text needs its version line. A number wins over a
    // WAV file on the same clipboard.
    const struct
    {
        const char* name;
        std::string text;
        bool withWave;
        int32_t kind;
    } cases[] = {
        {"number", "0.5", false, ClipboardKind::Value},
        {"long number", "0.50000000000000000001", false, ClipboardKind::None},
        {"20-character number", "12345678901234567890", false, ClipboardKind::None},
        {"word", "Hello", false, ClipboardKind::None},
        {"sign without digits", "-", false, ClipboardKind::None},
        {"point without digits", ".e5", false, ClipboardKind::None},
        {"number after blanks", " \t7", false, ClipboardKind::Value},
        {"number and WAV", "42", true, ClipboardKind::Value},
        {"WAV", "", true, ClipboardKind::Wave},
        {"SVG markers in any order", "<svg version='1.1'><?xml version='1.0'?>", false, ClipboardKind::Svg},
        {"curve text", curveText, false, ClipboardKind::Curve},
        {"curve text without version", "// ostrel Bezier Curve\nCurve ID = 1\n", false, ClipboardKind::None},
        {"fit settings", "FitCurve Tolerance = 1 MaxPoints = 20", false, ClipboardKind::Curve},
    };
    for (const auto& c : cases)
    {
        HB_Clipboard::Clipboard clipboard;
        HB_Clipboard::Item item;
        // An empty text is left out altogether, so the "WAV" row holds a file and no text entry at
        // all.
        if (!c.text.empty()) item.addValue(c.text, HB_Clipboard::kText);
        if (c.withWave) item.addFile("/tmp/wave.wav", HB_Clipboard::kWav_Audio);
        clipboard.addItem(std::move(item));
        EXPECT_EQ(classifyClipboard(clipboard), c.kind) << c.name;
    }
    // A script entry is recognised by its own format: the single word "Curve" is enough there,
    // without the header and version line that plain curve text needs.
    HB_Clipboard::Clipboard script;
    HB_Clipboard::Item item;
    item.addValue("Curve", HB_Clipboard::kQVM_Script);
    script.addItem(std::move(item));
    EXPECT_EQ(classifyClipboard(script), ClipboardKind::Curve);
}

// The number read is the one the framework's scanner reads, whatever the process's locale.
TEST(UnoClipboardKind, ValueTextsReadAsTheFrameworkReadsThem)
{
    // A comma works as the decimal sign, leading blanks are skipped, an exponent is read (1.5e1 is
    // 15), and text after the number is ignored.
    const struct
    {
        const char* text;
        float value;
    } cases[] = {{"0.5", 0.5f}, {"0,25", 0.25f}, {"-12", -12.f}, {"  1.5e1", 15.f}, {"7 percent", 7.f}};
    for (const auto& c : cases)
    {
        // No row expects -1, so a call that returns true without writing the value still fails the
        // comparison.
        float value = -1.f;
        ASSERT_TRUE(readsAsValue(c.text, &value)) << c.text;
        EXPECT_FLOAT_EQ(value, c.value) << c.text;
    }
    float untouched = -1.f;
    EXPECT_FALSE(readsAsValue("Hello", &untouched));
    EXPECT_EQ(untouched, -1.f) << "no number, no value written";
}

TEST(UnoClipboardKind, CursorHintsOnlyForToolsWithAHint)
{
    std::vector<CursorHint> hints;
    // A null tool is accepted and adds nothing.
    appendCursorHint(hints, nullptr, 0, 8);
    UNO_SharedTools tools;
    // The same tool is asked with 1 and then with 0 as its third argument; only the second call
    // has a text and adds an entry. The fourth argument comes back as the entry's hintCode.
    appendCursorHint(hints, &tools.pointTool, 1, 9);
    EXPECT_TRUE(hints.empty()) << "the point tool has no hint for segments";
    appendCursorHint(hints, &tools.pointTool, 0, 8);
    // ASSERT and not EXPECT, because the lines below index hints[0].
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(hints[0].hintCode, 8);
    EXPECT_STREQ(hints[0].hint, "Click & drag: Move points (multiple if selected).");
}

} // namespace unotoolchainstest
