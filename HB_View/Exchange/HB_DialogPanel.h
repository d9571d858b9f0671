#pragma once
/* HB_Dialog::Impl::PanelDelegate: a dialog drawn as a panel inside the editor by our own widgets
   (labels, push buttons, check boxes, one-line and multi-line text fields, read-only text). The
   view manager owns it while the dialog is open, draws it over the editor, hands it every mouse
   press (the editor's own controls get none meanwhile) and every key press.

   Items are the controls that answer: buttons report their action, check boxes their state
   under tag + "Value", text fields their text under tag + "Text". Keyboard focus follows the
   controls' tab indexes 0, 1, 2, ... when index 0 exists, otherwise the controls without an
   index in creation order. Deleting the delegate takes its panel off the editor. GUI thread. */

#include "Exchange/HB_Dialog.h"
#include "ViewMan/X11/HB_X11_TextInput.h"

class HB_Context;

namespace HB_Dialog::Impl
{

class PanelDelegate : public Delegate
{
  public:
    enum class ItemKind : int32_t
    {
        Button = 2,
        CheckBox = 3,
        TextInput = 4,
        MultilineTextInput = 5,
    };
    struct Item
    {
        ItemKind kind = ItemKind::Button;
        HB_Rect rect{}; // content rectangle, dialog units
        std::string text;
        std::optional<std::string> key, action;
        bool checked = false;
        std::unique_ptr<HB_X11_TextInput> input; // text fields only
    };
    // The shape an alert shows left of its title: alert style 3 a warning, 4 a critical one,
    // every other style none (drawn as shapes: the dialog font may lack the signs).
    enum class Marker : int32_t
    {
        None,
        Warning,
        Critical,
    };
    static Marker markerOfStyle(int32_t style);
    // The room an alert's description keeps left of its title for the marker, view units.
    static constexpr float kMarkerRoom = 28.f, kMarkerSize = 20.f;
    struct StaticText
    {
        HB_Rect rect{};
        std::string text;
        bool scrollable = false;
    };

    // viewMan owns the delegate once setDialogDelegate took it; viewFrame: the editor view, view units.
    PanelDelegate(HB_ViewMan& viewMan, ResultCallback callback, HB_Rect viewFrame);
    ~PanelDelegate() override;

    void open(const HB_Rect& windowFrame, const std::string& title) override;
    HB_Rect measureLabel(const std::string& text) override;
    HB_Rect measureButton(const std::string& text) override;
    HB_Rect measureCheckBox(const std::string& text) override;
    HB_Rect measureTextInput(const std::string& text) override;
    HB_Rect measureMultilineTextInput(const std::string& text) override;
    HB_Rect measureScrollableText(const std::string& text) override;
    void addLabel(const HB_Rect& rect, const std::string& text) override;
    void addButton(const HB_Rect& rect, const std::string& text, const std::string& action, bool isDefault,
                   std::optional<int32_t> tabIndex) override;
    void addCheckBox(const HB_Rect& rect, const std::string& value, const std::string& tag, const std::string& text,
                     std::optional<int32_t> tabIndex) override;
    void addTextInput(const HB_Rect& rect, const std::string& text, const std::string& tag, int32_t maxTextSize,
                      std::optional<std::string> action, bool isDefault, std::optional<int32_t> tabIndex) override;
    void addMultilineTextInput(const HB_Rect& rect, const std::string& text, const std::string& tag,
                               int32_t maxTextSize, std::optional<std::string> action, bool isDefault,
                               std::optional<int32_t> tabIndex) override;
    void addScrollableText(const HB_Rect& rect, const std::string& text) override;
    void run() override;
    const Metrics& getMetrics() override { return mMetrics; }
    bool handleKey(int32_t character, int32_t modifiers) override;

    // A press at a point of the editor view (view units). The panel takes every press.
    bool mouseDown(vecT<float> point);
    void draw(HB_Context& context) const;
    // The panel in the editor view, zero until shown.
    HB_Rect panelFrame() const { return mShown ? mDialogFrame : HB_Rect{}; }
    // Shown left of the first label, in the room the description kept there.
    void setMarker(Marker marker);
    // Where the marker is drawn (editor view units); empty without a marker or a label.
    HB_Rect markerFrame() const;

    // Ends the dialog on behalf of the item (its action, or the default's for a text field
    // without one). The delegate is deleted before the callback runs; nothing may touch it after.
    void performAction(size_t itemIndex);
    Values collectValues() const;
    // The first item whose action is "Cancel" or "No" and that is not the default.
    void cancel();

    const std::vector<Item>& items() const { return mItems; }
    std::optional<size_t> focusedItem() const { return mFocus; }
    std::optional<size_t> defaultItem() const { return mDefault; }
    // The largest a text field takes when its description sets none (bytes, terminator included).
    static constexpr int32_t kDefaultMaxTextSize = 1024;

  private:
    size_t addItem(Item item, bool isDefault, std::optional<int32_t> tabIndex, const char* defaultMessage);
    void moveFocus(bool backwards);
    void focus(size_t itemIndex);
    void invalidate() const;
    HB_Rect toView(const HB_Rect& rect) const;
    float textWidth(const std::string& text) const;
    void drawMarker(HB_Context& context) const;

    HB_ViewMan& mViewMan; // the owner
    Metrics mMetrics;
    HB_Rect mDialogFrame{};
    bool mShown = false;
    Marker mMarker = Marker::None;
    std::vector<Item> mItems;
    std::vector<StaticText> mStatics;
    std::optional<size_t> mDefault, mFocus;
    std::vector<size_t> mUnindexed;            // controls without a tab index, in creation order
    std::map<int32_t, size_t> mTabOrder;       // tab index to item
    std::vector<size_t> mKeyChain;             // the focus cycle that run chose
};

} // namespace HB_Dialog::Impl

namespace HB_Dialog::Impl
{
// The delegate of the editor's dialogs: a panel in the view manager's editor view.
std::unique_ptr<Delegate> createPanelDelegate(HB_ViewMan& viewMan, const ResultCallback& callback);
} // namespace HB_Dialog::Impl
