/*
 * Ties the name of each control type to the code that builds it, in one constant table that
 * callers read through a single accessor. A row pairs its descriptive values with a factory:
 * either a static function of the control class, or an instance of the small template below for
 * classes that are built by their plain constructor. Nothing is constructed here; a control comes
 * into being only when a caller invokes the factory of a row with a view manager and bounds. The
 * table is shared by all callers and has no function that changes it. Taking sizeof and a factory
 * of each class needs its full definition, hence the long include list, which users of the
 * accessor are spared.
 */
#include "Scripts/HB_ControlTypeTable.h"

#include "Controls/Basic/HB_StateButton.h"
#include "Controls/Basic/HB_View_Button.h"
#include "Controls/Basic/HB_View_GSwitch.h"
#include "Controls/Basic/HB_View_Header.h"
#include "Controls/Basic/HB_View_Hotspot.h"
#include "Controls/Basic/HB_View_Knob.h"
#include "Controls/Basic/HB_View_KnobInt.h"
#include "Controls/Basic/HB_View_Label.h"
#include "Controls/Basic/HB_View_Radio.h"
#include "Controls/Basic/HB_View_Rec_Knob.h"
#include "Controls/Basic/HB_View_TextInput.h"
#include "Controls/Basic/HB_View_ValueDisplay.h"
#include "Controls/Browser/HB_View_PreferencesMenu.h"
#include "Controls/Browser/HB_View_PresetBrowser.h"
#include "Controls/Browser/HB_View_PresetInspector.h"
#include "Controls/Browser/HB_View_PresetManager.h"
#include "Controls/Browser/HB_View_PresetSaver.h"
#include "Controls/Browser/HB_View_PresetSelector.h"
#include "Controls/Browser/HB_View_PresetTagger.h"
#include "Controls/Browser/HB_View_TagFilter.h"
#include "Controls/CurveEditor/SplineEditor/HB_SplineWaveEditor.h"
#include "Controls/CurveEditor/View/HB_UnorderedSplineEditor.h"
#include "Controls/CurveEditor/Selector/HB_View_UnoSplineSelect.h"
#include "Controls/Displays/HB_View_Display.h"
#include "Controls/Displays/HB_View_GraphicsPlotter.h"
#include "Controls/Displays/HB_View_InfoDisplay.h"
#include "Controls/Displays/HB_View_ModGraphView.h"
#include "Controls/EQ/HB_GenericEQ_View.h"
#include "Controls/EQ/HB_SplineEQ_View.h"
#include "Controls/EQ/HB_View_EQView.h"
#include "Controls/Editors/HB_View_GenericStep.h"
#include "Controls/Editors/HB_View_MultiOrder.h"
#include "Controls/Editors/HB_View_Multipoint.h"
#include "Controls/Editors/HB_View_Scale4.h"
#include "Controls/Envelopes/HB_View_MultiStage.h"
#include "Controls/Envelopes/HB_View_SegmentEnvelope.h"
#include "Controls/Envelopes/HB_View_SegmentSelector.h"
#include "Controls/Generic/Helpers/HB_FilePad.h"
#include "Controls/Generic/Helpers/HB_KeyFocusVisualizer.h"
#include "Controls/Generic/Helpers/HB_View_ControlLink.h"
#include "Controls/Generic/DPad/HB_View_DPad.h"
#include "Controls/Generic/Dials/HB_View_EncoderRGB.h"
#include "Controls/Generic/Dials/HB_View_MetaRange.h"
#include "Controls/Generic/XY/HB_View_MetaXY.h"
#include "Controls/Generic/XY/HB_View_MultiXY.h"
#include "Controls/Generic/Palette/HB_View_Palette.h"
#include "Controls/Generic/Dials/HB_View_RadiusDial.h"
#include "Controls/Generic/Scroll/HB_View_ScrollView.h"
#include "Controls/Generic/Dials/HB_View_SnapshotDial.h"
#include "Controls/Generic/XY/HB_View_XY.h"
#include "Controls/Graphs/HB_View_DataGraph.h"
#include "Controls/Graphs/HB_View_MultiDataGraph.h"
#include "Controls/Grid/HB_View_Grid.h"
#include "Controls/Grid/HB_View_Groups.h"
#include "Controls/Grid/HB_View_ModuleSelector.h"
#include "Controls/Keyboards/HB_View_Keyboard.h"
#include "Controls/Keyboards/HB_View_KeyboardV2.h"
#include "Controls/Lights/HB_ViewLight.h"
#include "Controls/Lights/HB_ViewPrimitive.h"
#include "Controls/Modulation/HB_View_KnobModCompanion.h"
#include "Controls/Modulation/HB_View_MidiLearnPane.h"
#include "Controls/Modulation/HB_View_ModAssigner.h"
#include "Controls/Modulation/HB_View_ModMatrixRack.h"
#include "Controls/Racks/HB_View_LayerSelector.h"
#include "Controls/Racks/HB_View_NodeView.h"
#include "Controls/Racks/HB_View_Pane.h"
#include "Controls/Racks/HB_View_Rack.h"
#include "Controls/Racks/HB_View_StackedRack.h"
#include "Controls/Racks/HB_View_Surface.h"
#include "Controls/Racks/HB_View_WavetableSelector.h"
#include "Controls/Racks/HB_View_WireIn.h"
#include "Controls/Racks/HB_View_WireOut.h"
#include "Controls/Sliders/HB_View_FaderBox.h"
#include "Controls/Sliders/HB_View_Meter.h"
#include "Controls/Sliders/HB_View_RangeSlider.h"
#include "Controls/Sliders/HB_View_Slider.h"
#include "Controls/Tables/HB_View_MidiAssignMenu.h"
#include "Controls/Tables/HB_View_ModulationTable.h"
#include "Core/Layout/HB_LayoutLineFlow.h"
#include "Core/Layout/HB_LayoutStack.h"
#include "Graphics/HB_ViewGraphicFilters.h"
#include "Graphics/HB_View_ShapeView.h"
#include "Scripts/HB_CompositeView.h"
#include "Scripts/HB_Edit_Cursors.h"
#include "Scripts/HB_ViewGraphicControl.h"
#include "Scripts/HB_View_ColourView.h"
#include "Scripts/HB_View_EditMenus.h"
#include "Scripts/HB_View_TreeGraph.h"

#include <array>

namespace
{

// Gives a class without its own create function a factory of the same shape as the others. Naming
// make<HB_CompositeView> in a row instantiates one ordinary function for that class, so the type
// is fixed at compile time and no state is carried along. The class must be concrete, derive
// accessibly from HB_ViewControl and have an accessible constructor that takes the view manager
// and the bounds; otherwise the row that names it does not compile. Classes that need a variant
// choice, such as the three kinds of HB_View_Pane, use named create functions instead, because
// this template can pass on nothing but the two arguments.
template <class Control> HB_ViewControl* make(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    // The object is created with plain new and returned as a base pointer, so the caller receives
    // it without any smart pointer and has to see to its lifetime. Both arguments go to the
    // constructor exactly as they came: a null view manager or null bounds is not caught here, and
    // the default size in the row is not applied, so a caller that wants it must put it into the
    // bounds first. For "CompositeView", that means bounds of 128 by 128. The function does not
    // return null on failure: if the allocation or the constructor throws, the exception reaches
    // the caller.
    return new Control(viewMan, bounds);
}

// Columns are matched by position, and flags and menu category are both uint32_t, so swapping them
// still compiles. In the "Slider" row, 24 is the width, 103 the height, 0x1700 the flags and 0 the
// category. The class name is a hand-typed string that the compiler does not compare with the
// factory or the sizeof beside it; change all three together. It is no unique key either: "Pane",
// "CollPane" and "RoundedPane" all build HB_View_Pane, through different factories. The count must
// follow the rows: one row too many fails to compile, while one too few leaves a blank last row
// with null name and factory.
const std::array<HB_ControlTypeRow, 97> kControlTypes = {{
    {"BumpFilter", 128, 32, 0x0, 7, "HB_View_BumpFilter", make<HB_View_BumpFilter>, sizeof(HB_View_BumpFilter)},
    {"Button On-Off", 26, 12, 0x1700, 0, "HB_View_Button", HB_View_Button::create, sizeof(HB_View_Button)},
    {"CollPane", 200, 200, 0x0, 6, "HB_View_Pane", HB_View_Pane::createCollapsible, sizeof(HB_View_Pane)},
    {"ColourView", 100, 100, 0x1700, 7, "HB_View_ColourView", make<HB_View_ColourView>, sizeof(HB_View_ColourView)},
    {"CompositeView", 128, 128, 0x0, 7, "HB_CompositeView", make<HB_CompositeView>, sizeof(HB_CompositeView)},
    {"ControlLink", 28, 28, 0x1700, 1, "HB_View_ControlLink", HB_View_ControlLink::create,
     sizeof(HB_View_ControlLink)},
    {"DataGraph", 128, 128, 0x1700, 3, "HB_View_DataGraph", HB_View_DataGraph::create, sizeof(HB_View_DataGraph)},
    {"Display", 64, 12, 0x1100, 0, "HB_View_Display", HB_View_Display::create, sizeof(HB_View_Display)},
    {"EditMenus", 64, 12, 0x1100, 1, "HB_View_EditMenus", make<HB_View_EditMenus>, sizeof(HB_View_EditMenus)},
    {"EncoderRGB", 64, 64, 0x1700, 6, "HB_View_EncoderRGB", HB_View_EncoderRGB::create, sizeof(HB_View_EncoderRGB)},
    {"EQ6_View", 221, 117, 0x1700, 3, "HB_View_EQ6_View", HB_View_EQ6_View::create, sizeof(HB_View_EQ6_View)},
    {"EQView", 221, 117, 0x1700, 3, "HB_View_EQView", HB_View_EQView::create, sizeof(HB_View_EQView)},
    {"FaderBox16", 161, 103, 0x1700, 6, "HB_View_FaderBox", HB_View_FaderBox::create,
     sizeof(HB_View_FaderBox)},
    {"GenericEQ_View", 221, 117, 0x1700, 3, "HB_View_GenericEQ_View", HB_View_GenericEQ_View::create, sizeof(HB_View_GenericEQ_View)},
    {"GenericStep", 132, 68, 0x1700, 3, "HB_View_GenericStep", HB_View_GenericStep::create, sizeof(HB_View_GenericStep)},
    {"GraphicControl", 128, 128, 0x1700, 7, "HB_ViewGraphicControl", make<HB_ViewGraphicControl>, sizeof(HB_ViewGraphicControl)},
    {"GraphicsScene", 100, 103, 0x1700, 7, "HB_View_GraphicsPlotter", HB_View_GraphicsPlotter::create,
     sizeof(HB_View_GraphicsPlotter)},
    {"Grid", 200, 100, 0x1700, 5, "HB_View_Grid", HB_View_Grid::create, sizeof(HB_View_Grid)},
    {"GSwitch", 16, 16, 0x1100, 6, "HB_View_GSwitch", HB_View_GSwitch::create, sizeof(HB_View_GSwitch)},
    {"Header", 64, 12, 0x0, 4, "HB_View_Header", HB_View_Header::create, sizeof(HB_View_Header)},
    {"Hotspot", 24, 24, 0x1700, 7, "HB_View_Hotspot", HB_View_Hotspot::create, sizeof(HB_View_Hotspot)},
    {"InfoDisplay", 200, 24, 0x0, 1, "HB_View_InfoDisplay", HB_View_InfoDisplay::create, sizeof(HB_View_InfoDisplay)},
    {"Keyboard", 720, 108, 0x1700, 6, "HB_View_Keyboard", HB_View_Keyboard::create, sizeof(HB_View_Keyboard)},
    {"KeyboardV2", 720, 108, 0x1700, 1, "HB_View_KeyboardV2", HB_View_KeyboardV2::create,
     sizeof(HB_View_KeyboardV2)},
    {"Knob", 48, 48, 0x1700, 0, "HB_View_Knob", HB_View_Knob::create, sizeof(HB_View_Knob)},
    {"ModGraphView", 64, 64, 0x1700, 3, "HB_View_ModGraphView", HB_View_ModGraphView::create, sizeof(HB_View_ModGraphView)},
    {"KeyFocusViz", 64, 64, 0x1700, 0, "HB_KeyFocusVisualizer", HB_KeyFocusVisualizer::create,
     sizeof(HB_KeyFocusVisualizer)},
    {"Label", 64, 12, 0x0, 0, "HB_View_Label", HB_View_Label::create, sizeof(HB_View_Label)},
    {"LayerSelector", 200, 16, 0x0, 0, "HB_View_LayerSelector", HB_View_LayerSelector::create,
     sizeof(HB_View_LayerSelector)},
    {"Layout-LineFlow", 100, 100, 0x0, 4, "HB_Layout::LineFlow", make<HB_Layout::LineFlow>, sizeof(HB_Layout::LineFlow)},
    {"Layout-Spacer", 10, 10, 0x0, 4, "HB_Layout::Spacer", make<HB_Layout::Spacer>, sizeof(HB_Layout::Spacer)},
    {"Layout-Stack", 100, 100, 0x0, 4, "HB_Layout::Stack", make<HB_Layout::Stack>, sizeof(HB_Layout::Stack)},
    {"MetaRange", 167, 167, 0x1700, 7, "HB_View_MetaRange", HB_View_MetaRange::create, sizeof(HB_View_MetaRange)},
    {"MetaXY", 28, 28, 0x1700, 6, "HB_View_MetaXY", HB_View_MetaXY::create, sizeof(HB_View_MetaXY)},
    {"Meter", 103, 16, 0x1700, 0, "HB_View_Meter", HB_View_Meter::create, sizeof(HB_View_Meter)},
    {"MidiAssignMenu", 430, 12, 0x1100, 1, "HB_View_MidiAssignMenu", HB_View_MidiAssignMenu::create,
     sizeof(HB_View_MidiAssignMenu)},
    {"MidiLearnPane", 200, 200, 0x0, 1, "HB_View_MidiLearnPane", HB_View_MidiLearnPane::create,
     sizeof(HB_View_MidiLearnPane)},
    {"ModAssigner", 64, 12, 0x0, 1, "HB_View_ModAssigner", make<HB_View_ModAssigner>, sizeof(HB_View_ModAssigner)},
    {"ModulationTable", 430, 12, 0x1100, 6, "HB_View_ModulationTable", HB_View_ModulationTable::create,
     sizeof(HB_View_ModulationTable)},
    {"MultiDataGraph", 128, 128, 0x1700, 3, "HB_View_MultiDataGraph", HB_View_MultiDataGraph::create,
     sizeof(HB_View_MultiDataGraph)},
    {"MultiOrder", 200, 16, 0x1700, 3, "HB_View_MultiOrder", HB_View_MultiOrder::create, sizeof(HB_View_MultiOrder)},
    {"MultiPoint", 200, 100, 0x1700, 3, "HB_View_Multipoint", HB_View_Multipoint::create, sizeof(HB_View_Multipoint)},
    {"MultiStage", 200, 100, 0x1700, 3, "HB_View_MultiStage", HB_View_MultiStage::create, sizeof(HB_View_MultiStage)},
    {"MultiXY", 128, 128, 0x1100, 6, "HB_View_MultiXY", HB_View_MultiXY::create, sizeof(HB_View_MultiXY)},
    {"NodeView", 240, 240, 0x1700, 7, "HB_View_NodeView", HB_View_NodeView::create, sizeof(HB_View_NodeView)},
    {"Palette", 24, 103, 0x1700, 1, "HB_View_Palette", HB_View_Palette::create, sizeof(HB_View_Palette)},
    {"Pane", 200, 200, 0x0, 0, "HB_View_Pane", HB_View_Pane::create, sizeof(HB_View_Pane)},
    {"PNoise", 128, 32, 0x0, 7, "HB_View_PNoise", make<HB_View_PNoise>, sizeof(HB_View_PNoise)},
    {"PreferencesMenu", 430, 12, 0x1100, 1, "HB_View_PreferencesMenu", HB_View_PreferencesMenu::create,
     sizeof(HB_View_PreferencesMenu)},
    {"PresetBrowser", 200, 100, 0x0, 2, "HB_View_PresetBrowser", HB_View_PresetBrowser::create,
     sizeof(HB_View_PresetBrowser)},
    {"PresetInspector", 200, 100, 0x0, 2, "HB_View_PresetInspector", HB_View_PresetInspector::create,
     sizeof(HB_View_PresetInspector)},
    {"PresetManager", 400, 400, 0x0, 2, "HB_View_PresetManager", HB_View_PresetManager::create,
     sizeof(HB_View_PresetManager)},
    {"PresetSaver", 26, 12, 0x1700, 2, "HB_View_PresetSaver", HB_View_PresetSaver::create,
     sizeof(HB_View_PresetSaver)},
    {"PresetSelector", 400, 400, 0x0, 2, "HB_View_PresetSelector", HB_View_PresetSelector::create,
     sizeof(HB_View_PresetSelector)},
    {"PresetTagger", 64, 12, 0x1100, 2, "HB_View_PresetTagger", HB_View_PresetTagger::create,
     sizeof(HB_View_PresetTagger)},
    {"Rack", 200, 400, 0x0, 5, "HB_View_Rack", HB_View_Rack::create, sizeof(HB_View_Rack)},
    {"Radio/Buttongroup", 30, 100, 0x1700, 1, "HB_View_Radio", HB_View_Radio::create, sizeof(HB_View_Radio)},
    {"RadiusDial", 64, 64, 0x1700, 1, "HB_View_RadiusDial", HB_View_RadiusDial::create, sizeof(HB_View_RadiusDial)},
    {"RangeSlider", 24, 103, 0x1700, 1, "HB_View_RangeSlider", HB_View_RangeSlider::create,
     sizeof(HB_View_RangeSlider)},
    {"Rec_Knob", 28, 28, 0x1700, 6, "HB_View_Rec_Knob", HB_View_Rec_Knob::create, sizeof(HB_View_Rec_Knob)},
    {"Rotary Switch", 28, 28, 0x1700, 0, "HB_View_KnobInt", HB_View_KnobInt::create, sizeof(HB_View_KnobInt)},
    {"RoundedPane", 200, 200, 0x0, 6, "HB_View_Pane", HB_View_Pane::createRounded, sizeof(HB_View_Pane)},
    {"Scale4", 132, 68, 0x1700, 3, "HB_View_Scale4", HB_View_Scale4::create, sizeof(HB_View_Scale4)},
    {"SegmentEnvelope", 256, 64, 0x1700, 3, "HB_View_SegmentEnvelope", HB_View_SegmentEnvelope::create, sizeof(HB_View_SegmentEnvelope)},
    {"SegmentSelector", 256, 64, 0x1700, 3, "HB_View_SegmentSelector", HB_View_SegmentSelector::create, sizeof(HB_View_SegmentSelector)},
    {"Shadow", 128, 32, 0x0, 7, "HB_View_Shadow", make<HB_View_Shadow>, sizeof(HB_View_Shadow)},
    {"ShapeEditView", 300, 100, 0x1700, 7, "HB_View_ShapeView", make<HB_View_ShapeView>, sizeof(HB_View_ShapeView)},
    {"Slider", 24, 103, 0x1700, 0, "HB_View_Slider", HB_View_Slider::create, sizeof(HB_View_Slider)},
    {"SnapshotDial", 129, 129, 0x1700, 1, "HB_View_SnapshotDial", HB_View_SnapshotDial::create,
     sizeof(HB_View_SnapshotDial)},
    {"SplineEQ_View", 221, 117, 0x1700, 3, "HB_View_SplineEQ", HB_View_SplineEQ::create, sizeof(HB_View_SplineEQ)},
    {"SplineWave", 256, 64, 0x1100, 6, "HB_SplineWaveEditor", HB_SplineWaveEditor::create, sizeof(HB_SplineWaveEditor)},
    {"StandardFilter", 128, 32, 0x0, 7, "HB_View_StandardFilter", make<HB_View_StandardFilter>, sizeof(HB_View_StandardFilter)},
    {"StateButton", 26, 12, 0x0, 1, "HB_StateButton::Control", HB_StateButton::Control::create, sizeof(HB_StateButton::Control)},
    {"Surface", 32, 32, 0x0, 7, "HB_View_Surface", HB_View_Surface::create, sizeof(HB_View_Surface)},
    {"TagFilter", 200, 100, 0x0, 2, "HB_View_TagFilter", HB_View_TagFilter::create, sizeof(HB_View_TagFilter)},
    {"TextInput", 64, 12, 0x0, 1, "HB_View_TextInput", HB_View_TextInput::create, sizeof(HB_View_TextInput)},
    {"TreeGraph", 24, 24, 0x1700, 7, "HB_View_TreeGraph", make<HB_View_TreeGraph>, sizeof(HB_View_TreeGraph)},
    {"UnoSplineWave", 256, 64, 0x1100, 3, "HB_UnorderedSplineEditor", HB_UnorderedSplineEditor::create,
     sizeof(HB_UnorderedSplineEditor)},
    {"UnoSplineSelect", 200, 16, 0x1700, 3, "HB_View_UnoSplineSelect", HB_View_UnoSplineSelect::create,
     sizeof(HB_View_UnoSplineSelect)},
    {"ValueDisplay", 64, 12, 0x1100, 1, "HB_View_ValueDisplay", HB_View_ValueDisplay::create, sizeof(HB_View_ValueDisplay)},
    {"ViewLight", 128, 32, 0x0, 7, "HB_ViewLight", HB_ViewLight::create, sizeof(HB_ViewLight)},
    {"ViewPrimitive", 128, 32, 0x1700, 7, "HB_ViewPrimitive", HB_ViewPrimitive::create,
     sizeof(HB_ViewPrimitive)},
    {"WavetableSelector On-Off", 26, 12, 0x1700, 2, "HB_View_WavetableSelector", HB_View_WavetableSelector::create,
     sizeof(HB_View_WavetableSelector)},
    {"Modal Profile Selector", 26, 12, 0x1700, 2, "HB_View_WavetableSelector", HB_View_WavetableSelector::createModal,
     sizeof(HB_View_WavetableSelector)},
    {"Wire In", 24, 24, 0x1700, 1, "HB_View_WireIn", HB_View_WireIn::create, sizeof(HB_View_WireIn)},
    {"Wire Out", 24, 24, 0x1700, 1, "HB_View_WireOut", HB_View_WireOut::create, sizeof(HB_View_WireOut)},
    {"XY", 167, 167, 0x1700, 1, "HB_View_XY", HB_View_XY::create, sizeof(HB_View_XY)},
    {"ScrollView", 100, 100, 0x0, 1, "HB_View_ScrollView", make<HB_View_ScrollView>, sizeof(HB_View_ScrollView)},
    {"StackedRack", 200, 400, 0x0, 5, "HB_View_StackedRack", HB_View_StackedRack::create, sizeof(HB_View_StackedRack)},
    {"CursorsListView", 24, 24, 0x1700, 7, "HB_Edit_Cursors::ListView", make<HB_Edit_Cursors::ListView>,
     sizeof(HB_Edit_Cursors::ListView)},
    {"CursorsDetailView", 24, 24, 0x1700, 7, "HB_Edit_Cursors::DetailView", make<HB_Edit_Cursors::DetailView>,
     sizeof(HB_Edit_Cursors::DetailView)},
    {"ModuleSelector", 200, 100, 0x0, 5, "HB_View_ModuleSelector", HB_View_ModuleSelector::create,
     sizeof(HB_View_ModuleSelector)},
    {"DPad", 64, 64, 0x1100, 1, "HB_View_DPad::Control", HB_View_DPad::Control::create, sizeof(HB_View_DPad::Control)},
    {"FilePad", 64, 64, 0x1700, 1, "HB_FilePad", HB_FilePad::create, sizeof(HB_FilePad)},
    {"Groups", 200, 100, 0x1700, 5, "HB_View_Groups::Control", HB_View_Groups::Control::create,
     sizeof(HB_View_Groups::Control)},
    {"ModMatrixRack", 200, 100, 0x1700, 5, "HB_View_ModMatrixRack::Control", HB_View_ModMatrixRack::Control::create,
     sizeof(HB_View_ModMatrixRack::Control)},
    {"KnobModCompanion", 109, 28, 0x1700, 1, "HB_View_KnobModCompanion::Control",
     HB_View_KnobModCompanion::Control::create, sizeof(HB_View_KnobModCompanion::Control)},
}};

} // namespace

// The only way to the table from other source files, since the array itself sits in an unnamed
// namespace. Callers get the rows in the order written above, which is not strictly alphabetical
// ("ModGraphView" stands before "KeyFocusViz"), so finding a name takes a scan from the start and
// not a binary search. An index is no lasting identifier: a row inserted in the middle shifts all
// that follow, whereas the name stays put. Names are what CONTROL lines use, so renaming a row
// affects scripts that mention it; "CompositeView" and the two cursor views also return the same
// text from getTypeName.
std::span<const HB_ControlTypeRow> getControlTypeTable()
{
    // The array converts implicitly to a span, which holds just a pointer to the first row and the
    // count of 97; no row is copied. The count comes from the array's type, so callers that loop
    // over the span follow a change in the number of rows without an edit. The span stays valid
    // after the return because the array has static storage duration; with a local array it would
    // dangle. Its elements are const, so a caller that wants to adjust a size or flag has to copy
    // the row first.
    return kControlTypes;
}
