#pragma once
/* The delegate of an open dialog: what the dialog tells when the user answers. The view manager
   holds at most one and owns it. */

namespace HB_Dialog
{

class Delegate
{
  public:
    virtual ~Delegate() = default;
};

} // namespace HB_Dialog
