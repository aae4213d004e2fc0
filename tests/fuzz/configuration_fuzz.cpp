// Any input to the configuration loader: no crash, no hang, and what it
// loads saves to a file that loads back to the same bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz_common.h"
#include "support/configuration_objects.h"

namespace {

// Both instances are given a file named key inside the fuzzer's own scratch folder, which is made
// once per process.
struct Objects : qw::test::ConfigurationObjects {
  Objects() : ConfigurationObjects(qw::fuzz::ScratchFolder() + "/key") {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Static, so both are made once and reused for every input; whatever one input leaves behind
  // stays unless the loader replaces it.
  static Objects first, second;
  first.log.Clear();
  if (!qw::config::LoadConfigurationText(reinterpret_cast<const char*>(data),
                                         size, first.target)) {
    // Because first is reused, this holds only if a failed load also clears lists filled by an
    // earlier input.
    qw::fuzz::Require(first.actions.empty() && first.rules.empty(),
                      "a failed load leaves both lists empty");
    return 0;
  }
  std::string saved, again;
  qw::fuzz::Require(qw::config::ConfigurationText(first.target, saved),
                    "what was loaded can be saved");
  qw::fuzz::Require(qw::config::LoadConfigurationText(
                        saved.data(), saved.size(), second.target),
                    "a saved file loads");
  qw::fuzz::Require(qw::config::ConfigurationText(second.target, again),
                    "what was loaded back can be saved");
  // The second save is compared with the first, not with the input, so an accepted input passes
  // whenever its saved form is stable.
  qw::fuzz::Require(saved == again, "save, load, save gives the same bytes");
  qw::fuzz::Require(first.actions.size() == second.actions.size() &&
                        first.rules.size() == second.rules.size(),
                    "the lists survive");
  return 0;
}
