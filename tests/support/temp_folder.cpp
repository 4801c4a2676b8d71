#include "support/temp_folder.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "droptable/codepage.h"

namespace droprate::testing_support {

namespace fs = std::filesystem;

namespace {

fs::path PathFrom(std::string_view bytes) {
  return fs::path(std::u8string(bytes.begin(), bytes.end()));
}

std::string BytesOf(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

void SetWritable(const fs::path& path, bool writable) {
  const fs::perms write = fs::perms::owner_write;
  fs::permissions(path, write, writable ? fs::perm_options::add : fs::perm_options::remove);
}

// Removes a file or a folder with all it holds, read-only files too. Each
// folder is listed once before anything in it goes: entries that vanish
// meanwhile are passed over, never waited for (the recursive
// removal in std::filesystem can go round forever on Windows when another
// process deletes in the same folder).
void RemoveTree(const fs::path& path) {
  std::error_code ignored;
  const fs::file_status status = fs::symlink_status(path, ignored);
  if (ignored) return;
  if (!fs::is_symlink(status))
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ignored);
  if (fs::is_directory(status)) {
    std::vector<fs::path> inside;
    for (fs::directory_iterator entry(path, ignored), end; !ignored && entry != end;
         entry.increment(ignored))
      inside.push_back(entry->path());
    for (const fs::path& child : inside) RemoveTree(child);
  }
  fs::remove(path, ignored);
}

}  // namespace

TempFolder::TempFolder() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path folder =
        fs::temp_directory_path() / ("droprate-test-" + std::to_string(random()));
    if (fs::create_directory(folder)) {
      path_ = BytesOf(fs::absolute(folder)) + static_cast<char>(fs::path::preferred_separator);
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempFolder::~TempFolder() {
  // A process of the program under test may still be deleting in the folder
  // (what a command set aside); a folder it holds open goes on a later try.
  const fs::path folder = PathFrom(path_);
  std::error_code ignored;
  for (int attempt = 0; attempt < 50 && fs::exists(fs::symlink_status(folder, ignored));
       ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    RemoveTree(folder);
  }
}

void TempFolder::Write(std::string_view name, std::string_view bytes, int mode) const {
  const fs::path path = PathFrom(PathOf(name));
  std::error_code ignored;
  if (fs::exists(path, ignored))
    SetWritable(path, true);  // an earlier write may have made it read-only
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + PathOf(name));
  fs::permissions(path, static_cast<fs::perms>(mode & 0777), fs::perm_options::replace);
}

std::string TempFolder::Read(std::string_view name) const {
  std::ifstream in(PathFrom(PathOf(name)), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + PathOf(name));
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void TempFolder::MakeFolder(std::string_view name) const {
  fs::create_directory(PathFrom(PathOf(name)));
}

void TempFolder::MakeLink(std::string_view name, std::string_view target) const {
  fs::create_symlink(PathFrom(target), PathFrom(PathOf(name)));
}

void TempFolder::MakeHardLink(std::string_view name, std::string_view existing) const {
  fs::create_hard_link(PathFrom(PathOf(existing)), PathFrom(PathOf(name)));
}

bool TempFolder::SameFile(std::string_view a, std::string_view b) const {
  return fs::equivalent(PathFrom(PathOf(a)), PathFrom(PathOf(b)));
}

void TempFolder::MakePipe(std::string_view name) const {
#ifdef _WIN32
  throw std::runtime_error("no named pipes in folders here: " + std::string(name));
#else
  if (::mkfifo(PathOf(name).c_str(), 0644) != 0) throw std::runtime_error("cannot make a pipe");
#endif
}

std::vector<std::string> TempFolder::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(PathFrom(path_)))
    names.push_back(BytesOf(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

std::string Gbk(std::string_view utf8) {
  auto encoded = droptable::EncodeText(utf8);
  if (!encoded) {
    ADD_FAILURE() << "not representable in GBK: " << utf8;
    return {};
  }
  return *encoded;
}

std::string LocalName(std::string_view utf8) { return kWindows ? std::string(utf8) : Gbk(utf8); }

}  // namespace droprate::testing_support
