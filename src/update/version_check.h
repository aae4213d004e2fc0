#pragma once
// Which version the product site offers, and whether it is newer than the
// running one.
#include <string>

namespace qw::update {

// The version of this program as built.
inline constexpr char kRunningVersion[] = QW_VERSION;
// What the version file gives when it, its section or its key is missing.
inline constexpr char kNoVersion[] = "0.0.0.0";
// The longest version text taken from the file.
inline constexpr size_t kMaxVersionLength = 254;

// Reads the value of "Version" in the section "Quellwatch" (names compared
// without regard to case, the first occurrence wins, a pair of quotes around
// the value dropped) from the INI-style file, at most 254 characters;
// "0.0.0.0" when the file, the section or the key is missing.
std::string ReadVersionFile(const std::string& path);

// ReadVersionFile, then the file is deleted.
std::string TakeNewestVersion(const std::string& path);

// True when `newest` sorts after `running` comparing bytes as unsigned
// characters (text order, not numeric: "1.10.0.0" is before "1.9.0.0").
bool IsNewerVersion(const std::string& newest, const std::string& running);

}  // namespace qw::update
