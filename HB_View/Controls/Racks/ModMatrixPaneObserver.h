#pragma once
/* ModMatrixPaneObserver: colours one slot view of the modulation matrix rack. On every tick of its
   pane it reads the displays bound to the slot's "Source" and "Via" selectors and up to four
   continuous values; when one changed, the pane's visibility changed or 25 visible ticks passed,
   the pane's displays, labels and sliders take the colour of the source's assigner ("invisible"
   without a source), and the via controls grey out or vanish without a via source. A slot that stays
   hidden reads nothing until it shows, when it is recoloured at once. Editor thread. */

#include "Controls/Racks/HB_View_Pane.h"

#include <array>
#include <cstdint>

class HB_Colour;
class HB_View_ModAssigner;

class ModMatrixPaneObserver : public HB_View_Pane::PaneObserver
{
  public:
    static constexpr int32_t kFirstCountdown = 5;
    static constexpr int32_t kRecolourTicks = 25; // a visible slot is recoloured at least this often

    explicit ModMatrixPaneObserver(HB_View_Pane* pane) : mPane(pane) {}
    void runObservation() override;
    void paneShowsAgain() override { mWasVisible = false; } // recoloured on the next run
    void setCurrentModSource(int32_t source, int32_t via);

    int32_t getCurrentSource() const { return mCurrentSource; }
    int32_t getCurrentVia() const { return mCurrentVia; }
    HB_Colour* getSourceColour() const { return mSourceColour; }

  private:
    // The beam colour of the assigner of the source; the cached one when it still shows it.
    HB_Colour* findSourceColour(int32_t source);
    void recolour(HB_Colour* fallback);

    HB_View_Pane* mPane;                            // borrowed: the pane owns this observer
    HB_View_ModAssigner* mCachedAssigner = nullptr; // borrowed: checked alive before use
    HB_Colour* mSourceColour = nullptr;             // borrowed: the view manager's colour tree
    int32_t mCurrentSource = -1;
    int32_t mCurrentVia = -2;
    std::array<int32_t, 4> mTrackedValues{}; // continuous values seen, truncated
    bool mWasVisible = false;
    int32_t mCountdown = kFirstCountdown;
};
