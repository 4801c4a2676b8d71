#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "droptable/codepage.h"

namespace testing_support {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "droprate-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern + "/";
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void TempFolder::Write(std::string_view name, std::string_view bytes, mode_t mode) const {
  const std::string path = PathOf(name);
  ::chmod(path.c_str(), 0644);  // an earlier write may have made it read-only
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out || ::chmod(path.c_str(), mode) != 0) throw std::runtime_error("cannot write " + path);
}

std::string TempFolder::Read(std::string_view name) const {
  std::ifstream in(PathOf(name), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + PathOf(name));
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void TempFolder::MakeFolder(std::string_view name) const { fs::create_directory(PathOf(name)); }

void TempFolder::MakeLink(std::string_view name, std::string_view target) const {
  fs::create_symlink(fs::path(std::string(target)), PathOf(name));
}

std::vector<std::string> TempFolder::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename());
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

}  // namespace testing_support
