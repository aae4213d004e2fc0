/*
 * Holds the developer trace's on/off flag and its output sink in one shared state, made on first
 * use. The flag is an atomic that every Trace call reads without a lock. The sink is a shared_ptr
 * replaced under a mutex: Trace copies it under the lock and calls it outside, so a sink that is
 * replaced meanwhile stays alive until that call ends.
 */
#include "platform/trace.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>

namespace qw::platform {

namespace {

bool OnByEnvironment() {
  const char* value = std::getenv("QUELLWATCH_TRACE");
  // Unset, empty or "0" means off; any other value, such as "1" or "yes", means on.
  return value && *value && std::string_view(value) != "0";
}

struct TraceState {
  std::atomic<bool> on{OnByEnvironment()};
  std::mutex mutex;  // guards sink
  std::shared_ptr<std::function<void(const std::string&)>> sink;
};

TraceState& State() {
  static TraceState state;
  return state;
}

}  // namespace

bool TraceOn() { return State().on.load(std::memory_order_relaxed); }

void Trace(std::string_view area, std::string_view text) {
  TraceState& state = State();
  if (!state.on.load(std::memory_order_relaxed)) return;
  std::string line;
  line.reserve(area.size() + 2 + text.size());
  line.append(area).append(": ").append(text);
  std::shared_ptr<std::function<void(const std::string&)>> sink;
  {
    std::lock_guard lock(state.mutex);
    sink = state.sink;
  }
  // ResetTrace stores a pointer to an empty function, so both the pointer and the function are
  // tested; either way the line goes to standard error with a newline added.
  if (sink && *sink) {
    (*sink)(line);
  } else {
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
}

std::string CurrentExceptionText() {
  try {
    if (auto current = std::current_exception())
      std::rethrow_exception(current);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "an unknown exception";
}

void SetTraceSink(std::function<void(const std::string&)> sink) {
  auto shared = std::make_shared<std::function<void(const std::string&)>>(
      std::move(sink));
  std::lock_guard lock(State().mutex);
  State().sink = std::move(shared);
}

void SetTraceOn(bool on) { State().on = on; }

void ResetTrace() {
  SetTraceSink(nullptr);
  State().on = OnByEnvironment();
}

}  // namespace qw::platform
