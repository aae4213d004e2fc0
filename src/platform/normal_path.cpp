#include "platform/normal_path.h"

#include <unistd.h>

#include <cerrno>
#include <unordered_set>

#include "platform/known_folders.h"

namespace qw::platform {

namespace {

std::string CurrentFolder() {
  std::string buffer(4096, '\0');
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(buffer.find('\0'));
  return buffer;
}

// The text the path is read against: its own leading "/", the home folder
// for "~", else the base.
std::string Anchor(const std::string& path, const std::string& base,
                   size_t& skip) {
  skip = 0;
  if (path[0] == '/') return "/";
  if (path[0] == '~' && (path.size() == 1 || path[1] == '/')) {
    skip = 1;
    std::string home = HomeFolder();
    return home.empty() ? "/" : home;
  }
  return base.empty() ? CurrentFolder() : base;
}

// Appends the components of `text` from `from` on to `out`, which holds "/"
// or a path without a trailing "/".
void AppendComponents(std::string& out, const std::string& text, size_t from) {
  size_t start = from;
  while (start < text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    const size_t length = end - start;
    if (length > 0 && !(length == 1 && text[start] == '.')) {
      if (out.back() != '/') out += '/';
      out.append(text, start, length);
    }
    start = end + 1;
  }
}

}  // namespace

std::string NormalPath(const std::string& path, const std::string& base) {
  if (path.empty()) return {};
  size_t skip = 0;
  const std::string anchor = Anchor(path, base, skip);
  std::string out = "/";
  // The anchor itself may be written loosely (a home folder of "/home/u/").
  AppendComponents(out, anchor, 0);
  AppendComponents(out, path, skip);
  return out;
}

std::vector<std::string> NormalPaths(const std::vector<std::string>& paths,
                                     const std::string& base) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const auto& path : paths) {
    std::string normal = NormalPath(path, base);
    if (!normal.empty() && seen.insert(normal).second)
      out.push_back(std::move(normal));
  }
  return out;
}

}  // namespace qw::platform
