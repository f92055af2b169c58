// Link target paths: the platforms' path syntaxes into the local one, and resolving a target
// against its document.
#include "worksheet/model/link_paths.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// The platforms whose worksheets write DOS paths; a platform beginning "APPLE" writes Macintosh
// ones; every other writes Unix ones.
constexpr const char* DOS_PLATFORMS[] = {"IBM INTEL DOS", "IBM INTEL NT", "IBM INTEL WIN"};
constexpr const char* MACINTOSH_PREFIX = "APPLE";

std::string dosToLocal(const std::string& path) {
  std::string rest = path;
  // A drive names nothing here: "C:\a" is the absolute "/a", "C:a" the relative "a".
  if (rest.size() >= 2 && std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':') rest.erase(0, 2);
  for (char& c : rest)
    if (c == '\\') c = '/';
  return rest;
}

std::string macintoshToLocal(const std::string& path) {
  if (path.find(':') == std::string::npos) return path;  // a name alone
  std::string out;
  std::size_t i = 0;
  if (path[0] == ':') {
    i = 1;  // relative to the current folder
  } else {
    out = "/";  // the first name is a volume
  }
  while (i < path.size()) {
    // Each colon after the first of a run goes up one folder.
    if (path[i] == ':') {
      out += "../";
      ++i;
      continue;
    }
    const std::size_t end = path.find(':', i);
    out += path.substr(i, end == std::string::npos ? std::string::npos : end - i);
    if (end == std::string::npos) break;
    out += '/';
    i = end + 1;
  }
  return out;
}

}  // namespace

ZPathSyntax pathSyntaxOfPlatform(const char* platform) {
  if (platform == nullptr) return ZPathSyntax::Unix;
  for (const char* dos : DOS_PLATFORMS)
    if (std::strcmp(platform, dos) == 0) return ZPathSyntax::Dos;
  if (std::strncmp(platform, MACINTOSH_PREFIX, std::strlen(MACINTOSH_PREFIX)) == 0) return ZPathSyntax::Macintosh;
  return ZPathSyntax::Unix;
}

std::string pathToLocal(const std::string& path, ZPathSyntax syntax) {
  switch (syntax) {
    case ZPathSyntax::Dos:
      return dosToLocal(path);
    case ZPathSyntax::Macintosh:
      return macintoshToLocal(path);
    case ZPathSyntax::Unix:
      break;
  }
  return path;
}

std::string resolveLinkPath(const std::string& target, const char* documentFileName) {
  namespace fs = std::filesystem;
  const fs::path path(target);
  if (path.is_absolute() || documentFileName == nullptr || *documentFileName == '\0')
    return path.lexically_normal().string();
  fs::path joined = fs::path(documentFileName).parent_path() / path;
  std::error_code error;
  fs::path absolute = fs::absolute(joined, error);
  return (error ? joined : absolute).lexically_normal().string();
}

std::string replaceExtension(const std::string& path, const char* extension) {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  std::string out = dot != std::string::npos && dot > nameStart ? path.substr(0, dot) : path;
  out += '.';
  out += extension;
  return out;
}
