// A temporary directory for tests that touch the real file system, and a
// guard that makes a directory the current one for a while.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarv::testing {

// A fresh directory under $TMPDIR (else /tmp), removed with everything in it
// at the end, also what a test made read-only. Its path holds no links, as
// a program that asks for its current directory there is told it.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "tarv") {
    const char* base = ::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" +
                          std::string(prefix) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    path_ = std::filesystem::canonical(pattern).string();
  }
  ~TempDir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(path_, ec); it != fs::end(it); it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view rel) const { return path_ + "/" + std::string(rel); }
  // Creates parent directories as needed.
  void Write(std::string_view rel, std::string_view content) const {
    const std::filesystem::path p = *this / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
  }
  void MakeDir(std::string_view rel) const { std::filesystem::create_directories(*this / rel); }
  // Empty when the file is missing (see Exists).
  std::string Read(std::string_view rel) const {
    std::ifstream in(*this / rel, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool Exists(std::string_view rel) const {
    std::error_code ec;
    return std::filesystem::exists(*this / rel, ec);
  }

 private:
  std::string path_;
};

// Makes `dir` the current directory while it lives; the one before comes
// back whatever the test did.
class CurrentDirGuard {
 public:
  explicit CurrentDirGuard(const std::string& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~CurrentDirGuard() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
  }
  CurrentDirGuard(const CurrentDirGuard&) = delete;
  CurrentDirGuard& operator=(const CurrentDirGuard&) = delete;

 private:
  std::filesystem::path old_;
};

}  // namespace tarv::testing
