/*
 * Publishes the tag section metrics as script properties and builds section headers from them. The
 * descriptors point into the metrics object itself, so a value written through one is what the
 * next createHeader call reads. A header takes the metrics as they stand when it is built; nothing
 * here passes a later change on to it.
 */
#include "Controls/Browser/HB_TagSectionMetrics.h"

#include "Controls/Basic/HB_View_Header.h"

namespace
{

// The position in the list is the stored number, so "right" is 2, which is also the upper limit in
// the descriptors below.
const HB_Name32 kAlignNames[] = {"left", "center", "right", ""};
const HB_Name32 kTriangleNames[] = {"none", "left", "right", ""};

} // namespace

// The caller's array needs room for kNumDescriptors entries. As the entries hold the addresses of
// this object's fields, the object must stay where it is for as long as they are in use; a copy of
// it needs a describe call of its own.
int HB_TagSectionMetrics::describe(HB_View_Property::Descriptor* out)
{
    using namespace HB_View_Property;
    const Descriptor own[kNumDescriptors] = {
        HB_View_Property::describe("layout line height", kFloat, nullptr, &layoutLineHeight, 0.f, 99.f, 16.f, 1.f),
        HB_View_Property::describe("tag item spacing", kFloat, nullptr, &tagItemSpacing, 0.f, 99.f, 4.f, 1.f),
        HB_View_Property::describe("tag item height", kFloat, nullptr, &tagItemHeight, 0.f, 99.f, 14.f, 1.f),
        HB_View_Property::describe("tag text marginH", kFloat, nullptr, &tagTextMarginH, 0.f, 99.f, 2.f, 1.f),
        HB_View_Property::describe("tag text marginV", kFloat, nullptr, &tagTextMarginV, 0.f, 99.f, 2.f, 1.f),
        HB_View_Property::describe("tag font size", kFloat, nullptr, &tagFontSize, 0.f, 99.f, 2.f, 1.f),
        HB_View_Property::describe("tag font v offset", kFloat, nullptr, &tagFontVOffset, -50.f, 50.f, -2.f, 1.f),
        HB_View_Property::describe("tag separator line size", kFloat, nullptr, &tagSeparatorLineSize, 0.f, 99.f,
                                   1.f, 1.f),
        HB_View_Property::describe("tag separator line align", kInteger, kAlignNames, &tagSeparatorLineAlign, 0.f,
                                   2.f, 0.f, 1.f),
        HB_View_Property::describe("header alignment", kInteger, kAlignNames, &headerAlignment, 0.f, 2.f, 0.f, 1.f),
        HB_View_Property::describe("header triangle position", kInteger, kTriangleNames, &headerTrianglePosition,
                                   0.f, 2.f, 0.f, 1.f),
        HB_View_Property::describe("header font size", kFloat, nullptr, &headerFontSize, 0.f, 99.f, 10.f, 1.f),
        HB_View_Property::describe("header font v offset", kFloat, nullptr, &headerFontVOffset, -50.f, 50.f, -2.f,
                                   1.f),
        HB_View_Property::describe("header line size", kFloat, nullptr, &headerLineSize, 0.f, 99.f, 1.f, 1.f),
    };
    // The array size and this loop share one constant, so a new metric has to raise
    // kNumDescriptors as well.
    for (int i = 0; i < kNumDescriptors; ++i) out[i] = own[i];
    return kNumDescriptors;
}

HB_View_Header* HB_TagSectionMetrics::createHeader(const HB_ViewControl& owner, const HB_Rect& r,
                                                   const std::string& title, const HeaderSlots& slots,
                                                   HB_EnflateListener* listener) const
{
    // The cast relies on create making an HB_View_Header. The header gets the owner's view
    // manager, but it is not added to the owner here; that is left to the caller.
    auto* header = static_cast<HB_View_Header*>(HB_View_Header::create(owner.getViewMan(), &r));
    header->setLabelText(title);
    header->setColour(owner.getColour(slots.background), HB_View_Header::kColourBackground);
    header->setColour(owner.getColour(slots.text), HB_View_Header::kColourText);
    header->setColour(owner.getColour(slots.line), HB_View_Header::kColourLine);
    // Open and closed map to expanded and collapsed; swapping the two slots would turn the
    // triangle the wrong way.
    header->setGraphic(owner.getGraphic(slots.triangleOpen), HB_View_Header::kGraphicExpanded);
    header->setGraphic(owner.getGraphic(slots.triangleClosed), HB_View_Header::kGraphicCollapsed);
    header->setFontAlignment(headerAlignment);
    header->setCollapsed(false);
    header->triangle = headerTrianglePosition;
    header->setFontSize(headerFontSize);
    header->setFontVOffset(headerFontVOffset);
    // Attached last, so that the setCollapsed call above does not reach this listener as if the
    // user had opened the section.
    header->collapseListener = listener;
    return header;
}
