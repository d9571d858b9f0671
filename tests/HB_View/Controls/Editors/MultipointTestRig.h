/*
 * Composes the skin text for one waveset editor, and if asked a strip below it, builds the view
 * rig from that text and looks both controls up by name. The text has a fixed order: colours,
 * editor, the editor's colour properties, strip, and last the caller's extra lines, which can
 * therefore refer to either control. The control pointers come out of the rig and are for use
 * while it lives.
 */
#pragma once
// A waveset editor ("MultiPoint") with the skin's colours, and on request its multi-order strip
// attached through the script's "clientmultipoint" line.

#include "Controls/Editors/HB_View_MultiOrder.h"
#include "Controls/Editors/HB_View_Multipoint.h"
#include "Support/ViewTestRig.h"

#include <memory>
#include <string>

namespace multipointtest
{

using Multi = HB_View_Multipoint;
using Strip = HB_View_MultiOrder;

inline const char kMultipointColours[] = "COLOUR name='WaveBack' rgba='181c22ff'\nCOLOUR name='WaveLine' rgba='4a90d9ff'\n"
                        "COLOUR name='WaveDot' rgba='e8eef5ff'\nCOLOUR name='WaveText' rgba='ffffff30'\n"
                        "COLOUR name='WaveMorph' rgba='f0a03080'\nCOLOUR name='WaveSelect' rgba='f0a030ff'\n";

struct WaveRig
{
    // extra: skin lines after the editor and the strip.
    explicit WaveRig(bool withStrip = false, int height = 110, const std::string& extra = "")
    {
        std::string skin = std::string(kMultipointColours) +
                           "CONTROL type='MultiPoint' name='Waves' parent='root' bounds='10 10 200 " +
                           std::to_string(height) + "'\n" +
                           "PROPERTY control='Waves' name='colours' id='0' value='WaveBack'\n"
                           "PROPERTY control='Waves' name='colours' id='2' value='WaveDot'\n"
                           "PROPERTY control='Waves' name='colours' id='3' value='WaveLine'\n"
                           "PROPERTY control='Waves' name='colours' id='4' value='WaveText'\n"
                           "PROPERTY control='Waves' name='colours' id='5' value='WaveSelect'\n"
                           "PROPERTY control='Waves' name='colours' id='6' value='WaveMorph'\n";
        // The strip starts 5 pixels below the editor: at height 110 the editor ends at y 120, the
        // strip runs from 125 to 141 and the window is 155 high.
        if (withStrip)
            skin += "CONTROL type='MultiOrder' name='Strip' parent='root' bounds='10 " + std::to_string(height + 15) +
                    " 200 16'\nPROPERTY control='Strip' name='clientmultipoint' id='1' value='Waves'\n";
        // The reset has to come before the controls are built, so that class-wide state from an
        // earlier rig does not reach this one.
        Multi::resetSharedState();
        rig = std::make_unique<ViewTestRig>(skin + extra, 220, height + 45);
        multi = rig->controlAs<Multi>("Waves");
        if (withStrip) strip = rig->controlAs<Strip>("Strip");
    }
    std::unique_ptr<ViewTestRig> rig;
    Multi* multi = nullptr;
    Strip* strip = nullptr;
};

} // namespace multipointtest
