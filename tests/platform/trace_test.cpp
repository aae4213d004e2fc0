// The developer trace: off unless asked for, and where its lines go.
#include "platform/trace.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace qw::platform {
namespace {

struct TraceFixture : ::testing::Test {
  std::vector<std::string> lines;
  void SetUp() override {
    SetTraceSink([this](const std::string& line) { lines.push_back(line); });
  }
  void TearDown() override {
    unsetenv("QUELLWATCH_TRACE");
    ResetTrace();
  }
};

TEST_F(TraceFixture, TheEnvironmentSwitchesItOn) {
  const struct {
    const char* value;  // nullptr: not set
    bool on;
  } cases[] = {
      {nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value)
      setenv("QUELLWATCH_TRACE", c.value, 1);
    else
      unsetenv("QUELLWATCH_TRACE");
    ResetTrace();
    SetTraceSink([this](const std::string& line) { lines.push_back(line); });
    lines.clear();
    EXPECT_EQ(TraceOn(), c.on);
    Trace("area", "text");
    EXPECT_EQ(lines, c.on ? std::vector<std::string>{"area: text"}
                          : std::vector<std::string>{});
  }
}

TEST_F(TraceFixture, CaughtExceptionsAreNamed) {
  std::string text;
  try {
    throw std::runtime_error("disk on fire");
  } catch (...) {
    text = CurrentExceptionText();
  }
  EXPECT_EQ(text, "disk on fire");
  try {
    throw 42;
  } catch (...) {
    text = CurrentExceptionText();
  }
  EXPECT_EQ(text, "an unknown exception");
}

}  // namespace
}  // namespace qw::platform
