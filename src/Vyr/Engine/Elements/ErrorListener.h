#pragma once

namespace vyr
{
class Error;

/** Told of every error the engine delivers (Engine::AddErrorListener). The error is valid only during the
    call, and the engine deletes it afterwards, so a listener copies what it keeps.
    Threads: called on the thread that runs Engine::UpdateErrors, the message thread. */
class ErrorListener
{
  public:
    virtual ~ErrorListener() = default;

    virtual void ErrorReported(Error* error) = 0;

  protected:
    ErrorListener() = default;
    ErrorListener(const ErrorListener&) = default;
    ErrorListener& operator=(const ErrorListener&) = default;
};
} // namespace vyr
