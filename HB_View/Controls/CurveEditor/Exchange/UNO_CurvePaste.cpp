// The curve controllers' paste: a short number sets the selected points' level in percent;
// everything else (curve text, SVG, module presets, WAV files) is the curve model's paste.

#include "Controls/CurveEditor/Exchange/UNO_CurvePaste.h"

#include "Controls/CurveEditor/Exchange/UNO_ClipboardKind.h"
#include "Controls/CurveEditor/Controllers/UNO_Curve_BaseController.h"
#include "Core/Log/HB_STD_Log.h"
#include "Curves/UnoSpline_Text.h"
#include "Exchange/HB_Clipboard.h"

#include <algorithm>

namespace
{

// The editor's clipboard as the curve model reads it.
class ClipboardReader : public UnoSpline::PasteClipboard
{
  public:
    explicit ClipboardReader(HB_Clipboard::Clipboard& clipboard) : mClipboard(clipboard) {}
    std::optional<std::string> getText(int type) const override
    {
        return mClipboard.getText(static_cast<HB_Clipboard::Type>(type));
    }
    std::optional<std::string> getPath(int type) const override
    {
        return mClipboard.getPath(static_cast<HB_Clipboard::Type>(type));
    }

  private:
    HB_Clipboard::Clipboard& mClipboard; // borrowed for one paste
};

} // namespace

int countPasteItemsOnClipboard(const HB_Clipboard::Clipboard& clipboard)
{
    HB_STD::debugPrint("countPasteItemsOnClipboard");
    const HB_Clipboard::Filter filter{std::nullopt,
                                      {HB_Clipboard::kQVM_Script, HB_Clipboard::kSVG_Image, HB_Clipboard::kText,
                                       HB_Clipboard::kWav_Audio},
                                      std::nullopt};
    const int count = static_cast<int>(clipboard.countItems(filter));
    HB_STD::debugPrint("countPasteItemsOnClipboard %d", count);
    return count;
}

bool UNO_Curve_BaseController::pasteFromClipboard(UNO_Curve_BaseController* /*controller*/,
                                                  HB_Clipboard::Clipboard& clipboard, UnoSpline::Array* target,
                                                  UNO_Edit_QVM_Handler* handler)
{
    if (!target) return false;
    const std::optional<std::string> text = clipboard.getText(HB_Clipboard::kText);
    float number = 0.f;
    if (text && readsAsValue(*text, &number))
    {
        HB_STD::debugPrint("has a value of %f", number);
        const float y = number > 0.f ? std::min(number * 0.01f, 1.f) : 0.f; // NaN gives 0
        const UnoSpline::PointRange r = target->region();
        for (int i = r.first; i < r.end; ++i)
            if (target->points[i].flags & UnoSpline::kFlagSelected) target->points[i].XY.y = y;
        return true;
    }
    return UnoSpline::Array::pasteFromClipboard(ClipboardReader(clipboard), *target, handler);
}
