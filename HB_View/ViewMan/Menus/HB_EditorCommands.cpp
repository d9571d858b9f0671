/*
 * Holds the fixed table that pairs each editor command's code with its readable name and hands it
 * out as a read-only span.
 */
#include "ViewMan/Menus/HB_EditorCommands.h"

#include <array>

namespace HB_EditorCommands
{
namespace
{

// The size must match the entries: too few would leave empty records at the end. A name has room
// for 31 characters and its terminator, which "preset browser - show directory" fills exactly.
// "undo" packs to 0x756E646F, first letter highest.
constexpr std::array<Record, 25> kCommands = {{
    {fourCC("nepr"), "next preset"},
    {fourCC("pvpr"), "prev preset"},
    {fourCC("undo"), "undo"},
    {fourCC("redo"), "redo"},
    {fourCC("xfrm"), "transform"},
    {fourCC("xarr"), "array"},
    {fourCC("alnt"), "align top"},
    {fourCC("alnl"), "align left"},
    {fourCC("alnr"), "align right"},
    {fourCC("alnb"), "align bottom"},
    {fourCC("_web"), "go website"},
    {fourCC("rmaM"), "clear all MIDI assigns"},
    {fourCC("mmCC"), "message box confirm"},
    {fourCC("mmDC"), "message box abort"},
    {fourCC("mmAC"), "message box disagree"},
    {fourCC("smpe"), "set all params for MPE"},
    {fourCC("tgsj"), "toggle show junk"},
    {fourCC("tgef"), "toggle show empty folders"},
    {fourCC("tgti"), "toggle tag inspector"},
    {fourCC("folU"), "folder up"},
    {fourCC("cleF"), "clear folder"},
    {fourCC("resP"), "restore preset"},
    {fourCC("pbSD"), "preset browser - show directory"},
    {fourCC("pbSS"), "preset browser - show search"},
    {fourCC("_pst"), "submit to ostrel"},
}};

} // namespace

// The table is static, so the span stays valid for the whole run.
std::span<const Record> getList()
{
    return kCommands;
}

} // namespace HB_EditorCommands
