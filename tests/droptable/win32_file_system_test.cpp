// What only Windows has: attributes, device names, streams, long paths.
#include <gtest/gtest.h>
#include <windows.h>

#include "droptable/drop_files.h"
#include "droptable/droptable.h"
#include "droptable/system_file_system.h"
#include "support/edits.h"
#include "support/temp_folder.h"

namespace droptable {
namespace {

using testing_support::Add;
using testing_support::RunOnEvery;
using testing_support::Scale;
using testing_support::TempFolder;

std::wstring Wide(const std::string& utf8) {
  std::wstring wide(utf8.size(), L'\0');
  wide.resize(::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                    wide.data(), static_cast<int>(wide.size())));
  return wide;
}

class Win32FileSystemTest : public testing::Test {
 protected:
  FileSystem& fs = SystemFileSystem();
  TempFolder folder;
  DropDirectory directory = *DropDirectory::Open(folder.path(), fs);
};

TEST_F(Win32FileSystemTest, HiddenAndSystemFilesAreSavedKeepingTheirAttributes) {
  folder.Write("a.txt", "1/100 Axe\r\n");
  const std::wstring path = Wide(folder.PathOf("a.txt"));
  ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  const OperationSummary summary = RunOnEvery(directory, Scale("2"), fs);
  EXPECT_FALSE(summary.stoppedBy);
  EXPECT_EQ(folder.Read("a.txt"), "1/200 Axe\r\n");
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_SYSTEM);
}

TEST_F(Win32FileSystemTest, DeviceNamesAndStreamsAreRefusedLikeSeparators) {
  folder.Write("Hen.txt", "");
  const auto summary =
      RunEdit(directory,
              Targets::ListedMonsters(
                  directory, testing_support::Monsters({"CON", "nul", "Com1", "Hen:x", "Hen"}), fs),
              Add("5", "Egg"), fs, {});
  ASSERT_EQ(summary.skipped.size(), 4u);
  for (const SkippedFile& skipped : summary.skipped)
    EXPECT_EQ(skipped.reason, SkipReason::UnsafeName) << skipped.name;
  EXPECT_EQ(folder.Read("Hen.txt"), "1/5 Egg\r\n");
}

TEST_F(Win32FileSystemTest, OnlyNamesThatReallyEndInTxtAreDropFiles) {
  folder.Write("a.txt", "");
  folder.Write("longer-name.txtx", "");
  const NameList names = directory.ListDropFileNames(fs);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], "a.txt");
}

TEST_F(Win32FileSystemTest, PathsOf260CharactersOrMoreWork) {
  std::string sub;
  for (int i = 0; i < 6; ++i) {
    sub += std::string(50, static_cast<char>('a' + i)) + "\\";
    ASSERT_TRUE(::CreateDirectoryW(Wide("\\\\?\\" + folder.path() + sub).c_str(), nullptr));
  }
  const auto deep = DropDirectory::Open(folder.path() + sub, fs);
  ASSERT_TRUE(deep);
  ASSERT_GE(deep->path().size(), 300u);
  const std::string file = deep->PathOf("deep.txt");
  const HANDLE created = ::CreateFileW(Wide("\\\\?\\" + file).c_str(), GENERIC_WRITE, 0, nullptr,
                                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(created, INVALID_HANDLE_VALUE);
  ::CloseHandle(created);
  const OperationSummary summary = RunOnEvery(*deep, Add("5", "Egg"), fs);
  EXPECT_FALSE(summary.stoppedBy);
  EXPECT_EQ(summary.entriesAdded, 1u);
  std::string bytes;
  EXPECT_FALSE(DropFiles(fs, *deep).Load(file, bytes));
  EXPECT_EQ(bytes, "1/5 Egg\r\n");

  // Taken apart here: the scratch folder's own clean-up knows no long paths.
  ::DeleteFileW(Wide("\\\\?\\" + file).c_str());
  for (std::size_t end = sub.size(); end > 0; end = sub.rfind('\\', end - 2) + 1) {
    ::RemoveDirectoryW(Wide("\\\\?\\" + folder.path() + sub.substr(0, end)).c_str());
    if (sub.rfind('\\', end - 2) == std::string::npos) break;
  }
}

TEST_F(Win32FileSystemTest, SystemMessagesEndWithoutAPoint) {
  const SystemError error = fs.ErrorFor(Condition::AccessDenied);
  EXPECT_EQ(error.code, ERROR_ACCESS_DENIED);
  ASSERT_FALSE(error.message.empty());
  EXPECT_NE(error.message.back(), '.');
  EXPECT_NE(error.message.back(), ' ');
}

}  // namespace
}  // namespace droptable
