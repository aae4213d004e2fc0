#pragma once
// The developer trace: lines that help find out why a change, a mail or a
// beep went missing, where the program otherwise stays silent. Off unless
// the environment variable QUELLWATCH_TRACE is set to something other than
// "" or "0" (or a face switches it on); the lines go to standard error, or
// to the sink a face sets.
#include <functional>
#include <string>
#include <string_view>

namespace qw::platform {

// True when trace lines are wanted: test it before building a costly line.
bool TraceOn();
// Hands "<area>: <text>" to the sink when the trace is on. Any thread.
void Trace(std::string_view area, std::string_view text);
// The text of the exception being handled (inside a catch block), or
// "an unknown exception".
std::string CurrentExceptionText();

// Where the lines go (none: standard error) and whether the trace is on.
// ResetTrace goes back to the environment's choice and standard error.
void SetTraceSink(std::function<void(const std::string&)> sink);
void SetTraceOn(bool on);
void ResetTrace();

}  // namespace qw::platform
