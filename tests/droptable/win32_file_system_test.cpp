// What only Windows has: attributes, device names, streams, long paths.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <memory>
#include <vector>

#include "droptable/codepage.h"
#include "droptable/drop_files.h"
#include "droptable/edits.h"
#include "droptable/journal.h"
#include "droptable/platform/win32/utf16.h"
#include "droptable/system_file_system.h"
#include "support/aborting_file_system.h"
#include "support/edits.h"
#include "support/faulty_file_system.h"
#include "support/print_case.h"
#include "support/temp_folder.h"
#include "texts/texts.h"

namespace droprate::droptable {
namespace {

using testing_support::Add;
using testing_support::PrintTo;
using testing_support::RunOnEvery;
using testing_support::Scale;
using testing_support::TempFolder;

std::wstring Wide(const std::string& utf8) { return win32::Widen(utf8); }

class Win32FileSystemTest : public testing::Test {
 protected:
  FileSystem& fs = SystemFileSystem();
  TempFolder folder;
  DropDirectory directory = *DropDirectory::Open(folder.path(), fs);
};

// The access control list of a file, in the system's own short form.
std::wstring AccessListOf(const std::wstring& path) {
  DWORD needed = 0;
  ::GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
  if (needed == 0) return {};
  std::vector<unsigned char> descriptor(needed);
  if (!::GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), needed,
                          &needed))
    return {};
  LPWSTR text = nullptr;
  if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(
          descriptor.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr))
    return {};
  std::wstring result(text);
  ::LocalFree(text);
  return result;
}

// An access control list an operator gave a drop file (the server's account
// may write it) stays when the file is rewritten.
TEST_F(Win32FileSystemTest, ARewrittenFileKeepsItsAccessList) {
  folder.Write("a.txt", "1/100 Axe\r\n");
  const std::wstring path = Wide(folder.PathOf("a.txt"));
  PSECURITY_DESCRIPTOR wanted = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"D:P(A;;FA;;;BU)(A;;FA;;;SY)(A;;FA;;;BA)", SDDL_REVISION_1, &wanted, nullptr));
  const std::unique_ptr<void, decltype(&::LocalFree)> owned(wanted, &::LocalFree);
  if (!::SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, wanted) ||
      AccessListOf(path).find(L"(A;;FA;;;BU)") == std::wstring::npos)
    GTEST_SKIP() << "this system keeps no access lists on files";
  const std::wstring before = AccessListOf(path);
  const OperationSummary summary = RunOnEvery(directory, Scale("2"), fs);
  EXPECT_FALSE(summary.stoppedBy);
  EXPECT_EQ(folder.Read("a.txt"), "1/200 Axe\r\n");
  EXPECT_EQ(AccessListOf(path), before);
}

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
    EXPECT_EQ(skipped.reason,
              skipped.name == "Hen:x" ? SkipReason::UnsafeName : SkipReason::ReservedName)
        << skipped.name;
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

// A drop file another program holds open, as a running game server or an
// editor may, in each way it may share it: a command that would write it
// stops before anything changes, with the file named as in use; the undo
// does too and keeps its entry; once the file is let go both go through.
struct Holder {
  const char* name;
  DWORD access;
  DWORD share;
};

class FileInUseTest : public Win32FileSystemTest, public testing::WithParamInterface<Holder> {
 protected:
  HANDLE Hold(const std::string& name) {
    return ::CreateFileW(Wide(folder.PathOf(name)).c_str(), GetParam().access, GetParam().share,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  OperationSummary Scale2() {
    auto opened = JournalSession::Open(directory, fs, std::chrono::milliseconds(0));
    return std::get<JournalSession>(opened).Run(Targets::EveryDropFile(directory, fs), Scale("2"),
                                                Command::ScaleAll, {}, {});
  }
};

TEST_P(FileInUseTest, StopsBeforeAnyChangeAndTheUndoKeepsItsEntry) {
  folder.Write("a.txt", "1/100 Axe\r\n");
  folder.Write("b.txt", "1/100 Axe\r\n");
  HANDLE held = Hold("b.txt");
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const OperationSummary stopped = Scale2();
  ASSERT_TRUE(stopped.stoppedBy);
  EXPECT_EQ(stopped.stoppedBy->reason, ErrorReason::InUse)
      << texts::FormatFileError(*stopped.stoppedBy);
  EXPECT_TRUE(stopped.rolledBack);
  EXPECT_EQ(folder.Read("a.txt"), "1/100 Axe\r\n");
  ::CloseHandle(held);
  ASSERT_FALSE(Scale2().stoppedBy);

  held = Hold("b.txt");
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  UndoSummary undo;
  {
    auto opened = JournalSession::Open(directory, fs, std::chrono::milliseconds(0));
    undo = std::get<JournalSession>(opened).UndoLast();
  }
  ::CloseHandle(held);
  ASSERT_TRUE(undo.stoppedBy);
  EXPECT_EQ(undo.stoppedBy->reason, ErrorReason::InUse) << texts::FormatFileError(*undo.stoppedBy);
  EXPECT_TRUE(undo.rolledBack);
  EXPECT_TRUE(undo.setAside.empty()) << "a file in use is not changed since";
  EXPECT_EQ(folder.Read("a.txt"), "1/200 Axe\r\n");
  EXPECT_EQ(folder.Read("b.txt"), "1/200 Axe\r\n");

  auto opened = JournalSession::Open(directory, fs, std::chrono::milliseconds(0));
  const UndoSummary again = std::get<JournalSession>(opened).UndoLast();
  EXPECT_FALSE(again.stoppedBy);
  EXPECT_EQ(again.filesRestored, 2u);
  EXPECT_EQ(folder.Read("b.txt"), "1/100 Axe\r\n");
}

// A command killed after it saved a file that another program then holds:
// the recovery waits for it, names it as in use, and changes nothing more;
// once the file is let go the next session puts every file back.
TEST_P(FileInUseTest, ARecoveryNamesTheFileItWaitsFor) {
  folder.Write("a.txt", "1/100 Axe\r\n");
  folder.Write("b.txt", "1/100 Axe\r\n");
  for (int step = 1; folder.Read("b.txt") == "1/100 Axe\r\n"; ++step) {
    ASSERT_LT(step, 50) << "b.txt was never changed";
    try {
      testing_support::AbortingFileSystem dying(step);
      auto opened = JournalSession::Open(directory, dying, std::chrono::milliseconds(0));
      std::get<JournalSession>(opened).Run(Targets::EveryDropFile(directory, dying), Scale("2"),
                                           Command::ScaleAll, {}, {});
    } catch (const testing_support::Killed&) {
    }
    if (folder.Read("b.txt") == "1/100 Axe\r\n") {  // killed too soon: put right
      ASSERT_TRUE(std::holds_alternative<JournalSession>(
          JournalSession::Open(directory, fs, std::chrono::milliseconds(0))));
    }
  }
  HANDLE held = Hold("b.txt");
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  {
    const auto opened = JournalSession::Open(directory, fs, std::chrono::milliseconds(0));
    ::CloseHandle(held);
    ASSERT_TRUE(std::holds_alternative<JournalRefusal>(opened));
    const std::optional<FileError>& error = std::get<JournalRefusal>(opened).error;
    ASSERT_TRUE(error);
    EXPECT_EQ(error->cause, FileErrorCause::NotTakenBack) << texts::FormatFileError(*error);
    EXPECT_EQ(error->reason, ErrorReason::InUse) << texts::FormatFileError(*error);
    EXPECT_EQ(error->path, folder.PathOf("b.txt"));
    EXPECT_EQ(texts::DescribeFileError(*error, DisplayName).back(),
              "文件正被其他程序使用：「b.txt」，请关闭使用它的程序后再试");
  }
  auto opened = JournalSession::Open(directory, fs, std::chrono::milliseconds(0));
  ASSERT_TRUE(std::holds_alternative<JournalSession>(opened));
  EXPECT_EQ(std::get<JournalSession>(opened).recovery().commandsRolledBack, 1u);
  EXPECT_EQ(folder.Read("a.txt"), "1/100 Axe\r\n");
  EXPECT_EQ(folder.Read("b.txt"), "1/100 Axe\r\n");
}

INSTANTIATE_TEST_SUITE_P(Holders, FileInUseTest,
                         testing::Values(Holder{"ReadSharingOnly", GENERIC_READ | GENERIC_WRITE,
                                                FILE_SHARE_READ},
                                         Holder{"NoSharing", GENERIC_READ, 0},
                                         Holder{"ReadAndWriteSharing", GENERIC_READ,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file another program holds for a moment (a virus scanner, an indexer)
// is tried again, five times over most of a second: a save whose move into
// place meets four sharing violations goes through; one that meets five
// stops with the file named as in use and its old bytes kept.
TEST(Win32Retries, ASaveTriesAgainWhileAnotherProgramHoldsTheFile) {
  for (const int violations : {4, 5}) {
    testing_support::TempFolder folder;
    folder.Write("a.txt", "1/100 Axe\r\n");
    testing_support::FaultyFileSystem faulty;
    for (int nth = 1; nth <= violations; ++nth)
      faulty.Fail(testing_support::Call::Rename, ERROR_SHARING_VIOLATION, 1, "a.txt");
    const DropDirectory directory = *DropDirectory::Open(folder.path(), faulty);
    const auto error = DropFiles(faulty, directory).Save(folder.PathOf("a.txt"), "1/200 Axe\r\n");
    EXPECT_EQ(faulty.Count(testing_support::Call::Rename), std::min(violations + 1, 5));
    if (violations < 5) {
      EXPECT_FALSE(error) << violations;
      EXPECT_EQ(folder.Read("a.txt"), "1/200 Axe\r\n");
    } else {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->reason, ErrorReason::InUse);
      EXPECT_EQ(folder.Read("a.txt"), "1/100 Axe\r\n");
    }
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"a.txt"}) << violations;
  }
}

// A file another program takes hold of after the checks, right before its
// save: Windows refuses to replace it as access denied, yet it is named as
// in use, waited for, and nothing is lost.
TEST(Win32Retries, AFileTakenHoldOfRightBeforeItsSaveIsNamedAsInUse) {
  testing_support::TempFolder folder;
  folder.Write("a.txt", "1/100 Axe\r\n");
  folder.Write("b.txt", "1/100 Axe\r\n");
  testing_support::FaultyFileSystem faulty;
  HANDLE held = INVALID_HANDLE_VALUE;
  faulty.Before(
      testing_support::Call::Rename,
      [&] {
        held = ::CreateFileW(Wide(folder.PathOf("b.txt")).c_str(), GENERIC_READ, 0, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      },
      1, "b.txt");
  const DropDirectory directory = *DropDirectory::Open(folder.path(), faulty);
  OperationSummary stopped;
  {
    auto opened = JournalSession::Open(directory, faulty, std::chrono::milliseconds(0));
    stopped = std::get<JournalSession>(opened).Run(Targets::EveryDropFile(directory, faulty),
                                                   Scale("2"), Command::ScaleAll, {}, {});
  }
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ::CloseHandle(held);
  ASSERT_TRUE(stopped.stoppedBy);
  EXPECT_EQ(stopped.stoppedBy->reason, ErrorReason::InUse)
      << texts::FormatFileError(*stopped.stoppedBy);
  EXPECT_TRUE(stopped.rolledBack);
  EXPECT_EQ(folder.Read("a.txt"), "1/100 Axe\r\n");
  EXPECT_EQ(folder.Read("b.txt"), "1/100 Axe\r\n");
}

// Names that differ only in letter case lead to one file, found under the
// name the folder has for it: it gets the entry once, the other name is
// named as the same monster listed again, and the undo is exact.
TEST_F(Win32FileSystemTest, NamesDifferingInCaseAreOneFile) {
  folder.Write("Boss.txt", "1/100 Axe\r\n");
  {
    auto opened = JournalSession::Open(directory, fs, std::chrono::milliseconds(0));
    const OperationSummary summary = std::get<JournalSession>(opened).Run(
        Targets::ListedMonsters(directory, testing_support::Monsters({"Boss", "boss"}), fs),
        Add("7", "Bow"), Command::AddToListed, {}, {});
    ASSERT_FALSE(summary.stoppedBy);
    EXPECT_EQ(summary.entriesAdded, 1u);
    ASSERT_EQ(summary.skipped.size(), 1u);
    EXPECT_EQ(summary.skipped[0].reason, SkipReason::ListedAgain);
    EXPECT_EQ(summary.skipped[0].sameAs, "Boss");
  }
  EXPECT_EQ(folder.Read("Boss.txt"), "1/100 Axe\r\n1/7 Bow\r\n");
  auto opened = JournalSession::Open(directory, fs, std::chrono::milliseconds(0));
  const UndoSummary undo = std::get<JournalSession>(opened).UndoLast();
  EXPECT_TRUE(undo.setAside.empty());
  EXPECT_EQ(folder.Read("Boss.txt"), "1/100 Axe\r\n");
}

}  // namespace
}  // namespace droprate::droptable
