#pragma once
/* HB_IDraw<Host>: draw procedures that other controls hang onto a host control. Each owner (any
   address, usually the accompanying control itself) installs at most one procedure and removes it
   when it stops showing something; the host calls them all at the end of its own drawing and
   destroys what is left with itself. No virtual operations. GUI thread only. */

#include <functional>
#include <unordered_map>

class HB_Context;

template <class Host> class HB_IDraw
{
  public:
    using DrawProcedure = std::function<void(Host* host, void* owner, HB_Context* context)>;

    HB_IDraw() { mDrawProcedures.max_load_factor(1.f); }

    // A second procedure of the same owner replaces the first.
    void addDrawProcedure(void* owner, DrawProcedure procedure) { mDrawProcedures[owner] = std::move(procedure); }
    void removeDrawProcedure(void* owner) { mDrawProcedures.erase(owner); }
    bool hasDrawProcedure(void* owner) const { return mDrawProcedures.count(owner) != 0; }
    size_t getNumDrawProcedures() const { return mDrawProcedures.size(); }

  protected:
    void runDrawProcedures(Host* host, HB_Context* context)
    {
        for (auto& [owner, procedure] : mDrawProcedures)
            if (procedure) procedure(host, owner, context);
    }

  private:
    std::unordered_map<void*, DrawProcedure> mDrawProcedures; // owned, with what the procedures hold
};
