#pragma once
/* The framework's own exception: a message, returned by what(). Layers derive kinds of their own
   that add nothing but a constructor, so callers catch one family. */

#include <exception>
#include <string>

class HB_Exception : public std::exception
{
  public:
    explicit HB_Exception(std::string message) : mMessage(std::move(message)) {}
    const char* what() const noexcept override { return mMessage.c_str(); }

  private:
    std::string mMessage;
};
