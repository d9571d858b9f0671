#pragma once
/* HB_CellShape: a cellular automaton on a 256 x 256 torus of grey cells, shown by the shape lab,
   which animates it by repainting. Each generation a cell turns fully on or off by comparing a
   weighted sum over a disc (weight1) and the ring around it (-weight2) with the grid's mean. One
   countdown shared by every cell shape computes a generation on every sixth paint in total: a
   generation costs 65536 x (2R)^2 multiply-adds (about 470 million at the defaults). */

#include "Graphics/HB_Shape.h"

#include <memory>

class HB_CellShape : public HB_Shape
{
  public:
    static constexpr int kSide = 256;
    static constexpr int kPaintsPerGeneration = 6;

    HB_CellShape(HB_ViewMan* viewMan, int themeNumber);

    const char* getTypeName() override { return "Cell Shape"; }
    int getNumColours() override { return 1; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* d) override;
    void draw(HB_Context* context, const HB_Rect& rect, HB_Colour* colour1, HB_Colour* colour2, float value,
              float angle, float alpha) override;

    void computeGeneration(); // one step from the current grid
    float cell(int row, int column) const { return mGrid[static_cast<size_t>(row * kSide + column)]; }
    void setCell(int row, int column, float v) { mGrid[static_cast<size_t>(row * kSide + column)] = v; }
    static void resetGenerationCountdown(); // tests start from a known phase

    float radius1 = 10.f, radius2 = 20.f, weight1 = 1.f, weight2 = 1.f, offset = 0.f;
    float restart = 1.f; // any change reseeds the grid once, then springs back

  protected:
    bool writesEveryParameter() override { return true; }

  private:
    void seed();

    std::unique_ptr<float[]> mGrid;     // kSide rows of kSide cells, 0..1
    std::unique_ptr<float[]> mPrevious; // the generation a step reads
    std::unique_ptr<float[]> mTotals;
    float mRestartBaseline = 0.f;
};
