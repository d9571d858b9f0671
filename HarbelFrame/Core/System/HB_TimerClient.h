#pragma once
/* A client of the editor's GUI timer. The view manager calls onTimer on every tick of its timer
   at which the client is registered; false removes the client after the tick. It lives in the
   core because clients sit below the editor (the preset database registers itself with the view
   manager of each list that shows it). GUI thread only. */

class HB_TimerClient
{
  public:
    virtual bool onTimer() = 0;

  protected:
    ~HB_TimerClient() = default; // never deleted through this interface
};
