/*
 * Compares a drawn context with a reference PNG, or writes that PNG when HB_TEST_BLESS is 1.
 * compareWithReference resolves the path, decodes the file, checks the size and only then compares
 * pixels. A missing, unreadable, differently sized or differing reference leads to the same end:
 * the drawn picture is written beside it and named in the report. expectImage turns that result
 * into a test failure.
 */
#include "Support/ReferenceImage.h"

#include "Platform/png/PngDecoder.h"
#include "Platform/png/PngWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace
{

struct DecodedPicture
{
    std::vector<uint8_t> pixels; // premultiplied RGBA, stride = width
    uint32_t width = 0, height = 0;
};

bool readReference(const std::string& path, DecodedPicture& out, std::string& error)
{
    std::vector<uint8_t> file;
    if (!HB_Png::readFile(path, file, &error)) return false;
    // The decoder learns the size first and asks for a buffer through the callback. It gets a
    // pointer into out.pixels, so that vector must not be resized until decode returns.
    return HB_Png::decode(
        file.data(), file.size(),
        [&out](uint32_t width, uint32_t height) {
            out.width = width;
            out.height = height;
            out.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
            return out.pixels.data();
        },
        &error);
}

bool writePicture(HB_Context& context, const std::string& path)
{
    // The error is dropped because a folder that could not be made shows up as a failed write
    // below.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    return HB_Png::writeFile(path, reinterpret_cast<const uint8_t*>(context.getPixels()), context.getWidth(),
                             context.getHeight(), static_cast<size_t>(context.getStride()) * 4);
}

std::string newPicturePath(const std::string& path)
{
    // Only the last extension is replaced: "a/knob.png" gives "a/knob.new.png".
    std::filesystem::path p(path);
    return (p.parent_path() / (p.stem().string() + ".new.png")).string();
}

// Pixels that differ by more than the tolerance in any channel, the largest difference and the first place.
struct Difference
{
    int pixels = 0, largest = 0, firstX = -1, firstY = -1;
};

// Both pictures must have the same width and height, which the caller checks first; the loops run
// over the context's size and index the reference with it.
Difference differenceOf(HB_Context& context, const DecodedPicture& reference, int tolerance)
{
    Difference d;
    const auto* drawn = reinterpret_cast<const uint8_t*>(context.getPixels());
    for (int y = 0; y < context.getHeight(); ++y)
        for (int x = 0; x < context.getWidth(); ++x)
        {
            // The two rows are stepped differently: the context may have a stride wider than its
            // picture, while the reference is packed to its width.
            const uint8_t* a = drawn + (static_cast<size_t>(y) * context.getStride() + x) * 4;
            const uint8_t* b = reference.pixels.data() + (static_cast<size_t>(y) * reference.width + x) * 4;
            int worst = 0;
            // The bytes are promoted to int before the subtraction, so a negative difference is
            // kept and abs works. With tolerance 2, channel differences of 1, 3, 0 and 0 give
            // worst 3 and the pixel counts once; a worst of 2 passes.
            for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(a[c] - b[c]));
            // Taken before the tolerance test, so the report shows the largest difference even
            // when no pixel exceeds the tolerance.
            d.largest = std::max(d.largest, worst);
            if (worst <= tolerance) continue;
            // The old count is tested, so only the first differing pixel, going row by row from
            // the top, sets the position.
            if (d.pixels++ == 0)
            {
                d.firstX = x;
                d.firstY = y;
            }
        }
    return d;
}

bool blessing()
{
    const char* value = std::getenv("HB_TEST_BLESS");
    // Only the exact text "1" turns blessing on; values such as "true" or "10" leave it off.
    return value && std::strcmp(value, "1") == 0;
}

} // namespace

std::string referenceImagePath(const std::string& reference)
{
    const std::filesystem::path p(reference);
    return p.is_absolute() ? reference : (std::filesystem::path(Q3_SOURCE_DIR) / p).string();
}

ImageComparison compareWithReference(HB_Context& context, const std::string& reference, int tolerance)
{
    const std::string path = referenceImagePath(reference);
    ImageComparison result;
    // Tested before blessing, so a context without pixels never overwrites a reference.
    if (!context.getPixels())
    {
        result.report = "nothing was drawn: the context has no pixels";
        return result;
    }
    if (blessing())
    {
        // Nothing is compared in this mode: matches only says whether the file was written.
        result.matches = writePicture(context, path);
        result.report = result.matches ? "wrote the reference " + path : "cannot write the reference " + path;
        return result;
    }
    DecodedPicture expected;
    std::string error;
    if (!readReference(path, expected, error))
        result.report = "no reference picture " + path + " (" + error + "): look at the picture drawn, then rename it "
                        "or run with HB_TEST_BLESS=1";
    else if (expected.width != static_cast<uint32_t>(context.getWidth()) ||
             expected.height != static_cast<uint32_t>(context.getHeight()))
        result.report = "the reference " + path + " is " + std::to_string(expected.width) + "x" +
                        std::to_string(expected.height) + ", the picture " + std::to_string(context.getWidth()) + "x" +
                        std::to_string(context.getHeight());
    else
    {
        const Difference d = differenceOf(context, expected, tolerance);
        result.matches = d.pixels == 0;
        result.report = std::to_string(d.pixels) + " pixels differ from " + path + " by more than " +
                        std::to_string(tolerance) + " (largest " + std::to_string(d.largest) + ", first at " +
                        std::to_string(d.firstX) + "," + std::to_string(d.firstY) + ")";
    }
    // From here on only failed comparisons remain, so a matching picture leaves no new file
    // behind.
    if (result.matches) return result;
    const std::string fresh = newPicturePath(path);
    result.report += writePicture(context, fresh) ? "; the picture drawn is " + fresh
                                                  : "; the picture drawn could not be written to " + fresh;
    return result;
}

void expectImage(HB_Context& context, const std::string& reference, int tolerance)
{
    const ImageComparison result = compareWithReference(context, reference, tolerance);
    // ADD_FAILURE is not fatal, so the test goes on and can report further pictures.
    if (!result.matches) ADD_FAILURE() << result.report;
}
