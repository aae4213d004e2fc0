#pragma once
// Hand-over to the installer: it runs on its own, after this program ends.
#include <sys/types.h>

#include <string>

namespace qw::update {

// Makes `installer` (a regular file, not a symbolic link) executable for its
// owner and starts it detached: a session of its own, standard input from
// /dev/null, the working folder `folder`, no other descriptors inherited,
// this program's environment. False with `error` set when it cannot start.
bool StartInstaller(const std::string& installer, const std::string& folder,
                    std::string& error, pid_t* started = nullptr);

}  // namespace qw::update
