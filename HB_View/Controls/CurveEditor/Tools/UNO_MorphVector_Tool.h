#pragma once
// Attaches, moves and removes the morph vector of one source-curve point in the Morph mode: a
// drag from a point sets where the point starts its morph (and so which target point it pairs
// with), a plain click removes it, and dragging the end back exactly onto the point removes it too.
// The vector's end stays inside X 0..extent and Y 0..1.

#include "Controls/CurveEditor/Tools/Abstract_UNO_Edit.h"

class UNO_MorphVector_Tool : public Abstract_UNO_Edit
{
  public:
    const char* getCursorAndHint(int32_t hitKind, std::string& cursorName) override;
    bool isMorphVectorEditor() override { return true; }
    bool isDragEditor() override { return true; }
    // The vector's end follows the pointer; the rest of the curve is not touched.
    bool restoresBeforeDrag() override { return false; }
    bool mouseDown(vecT<float> position) override;
    bool mouseDrag(vecT<float> position) override;
    bool mouseUp(vecT<float> position) override;
    bool click() override;
    void setHitHandle(int32_t pointIndex, int32_t handleKind) override;

    int32_t vectorPoint = -1;

  private:
    bool hasVectorPoint() const;
    void setVectorEnd(vecT<float> position);
};
