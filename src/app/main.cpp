// Quellwatch: watches folders and records every change in them.
#include <cstdio>
#include <string>
#include <vector>

#include "app/headless_runner.h"

namespace {

void PrintUsage(FILE* stream) {
  std::fputs(
      "Usage: quellwatch --headless [--config FILE] [--watch DIR]... "
      "[--report FILE] [--duration SECONDS]\n",
      stream);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool headless = false;
  for (const auto& arg : args) {
    if (arg == "--headless") headless = true;
    if (arg == "--help" || arg == "-h") {
      PrintUsage(stdout);
      return 0;
    }
  }
  if (!headless) {
    PrintUsage(stderr);
    return 2;
  }
  qw::app::HeadlessOptions options;
  std::string error;
  if (!qw::app::ParseHeadlessOptions(args, options, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    PrintUsage(stderr);
    return 2;
  }
  return qw::app::RunHeadless(options);
}
