/*
 * Runs scale, add and remove edits over real drop files and checks the bytes left behind, the
 * summary, the progress steps and what a dry run reports. RunAll takes its targets from the whole
 * drop directory and RunListed from monster names; both hand them to RunEdit together with the
 * directory from Dir(), which is opened on first use unless a test has assigned one. A Recorder,
 * attached through DryRun, collects the reported lines while the files stay untouched. Scaling and
 * removing stop at the first file that fails and name it in stoppedBy, whereas adding notes the
 * file as skipped and carries on.
 */
#include "droptable/edits.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <utility>

#include "droptable/drop_files.h"
#include "droptable/system_file_system.h"
#include "support/edits.h"
#include "support/file_error_text.h"
#include "support/lines.h"
#include "support/temp_folder.h"

namespace droprate::droptable {
namespace {

using testing_support::SplitLines;

using testing_support::Add;
using testing_support::Denied;
using testing_support::ErrorText;
using testing_support::Expected;
using testing_support::Gbk;
using testing_support::LocalName;
using testing_support::Monsters;
using testing_support::Remove;
using testing_support::Scale;
using testing_support::TempFolder;
using Lines = std::vector<std::string>;
using Steps = std::vector<std::pair<std::size_t, std::size_t>>;

// Remembers every line a dry run reports, file by file.
struct RecordedFile {
  std::string path;
  // Holds the change, the text before and the text after; for an added line the text before is
  // empty.
  std::vector<std::tuple<LineChange, std::string, std::string>> lines;
};
// The views passed to Line are stored as strings, so the record can be read after the run is over.
class Recorder final : public ChangeListener {
 public:
  void BeginFile(const std::string& path, FileEncoding) override { files.push_back({path, {}}); }
  void Line(LineChange change, std::string_view before, std::string_view after) override {
    // Appends to the newest record, so BeginFile must have been called before the first line.
    files.back().lines.emplace_back(change, before, after);
  }
  void EndFile() override {}
  // The files in which some line changed.
  Lines Changed() const {
    Lines paths;
    for (const auto& file : files)
      for (const auto& line : file.lines)
        if (std::get<0>(line) != LineChange::Same) {
          // One changed line is enough, and leaving the loop here keeps a path from being listed
          // once per changed line.
          paths.push_back(file.path);
          break;
        }
    return paths;
  }
  std::vector<RecordedFile> files;
};

// The members are public because the dry run cases call RunAll and RunListed from lambdas through
// a plain OperationsTest reference, which protected access would not allow.
class OperationsTest : public testing::Test {
 public:
  // The callback captures the fixture and appends to steps, which is not cleared between runs, so
  // a second recorded run in one test would add to the first one's steps.
  RunOptions RecordingProgress() {
    RunOptions options;
    options.progress = [this](const Progress& p) { steps.emplace_back(p.done, p.total); };
    return options;
  }
  // Only a pointer to the recorder is kept in the options, so the recorder must outlive the run.
  RunOptions DryRun(Recorder& recorder) {
    RunOptions options;
    options.dryRun = true;
    options.listener = &recorder;
    return options;
  }
  // Assigning the directory member beforehand redirects later runs to that folder; otherwise the
  // fixture's own folder is opened once and kept.
  const DropDirectory& Dir() {
    if (!directory) directory = DropDirectory::Open(folder.path(), fs);
    return *directory;
  }
  // The targets are gathered anew on each call, so files a test made since the last run are
  // included.
  OperationSummary RunAll(const Edit& edit, const RunOptions& options = {}) {
    return RunEdit(Dir(), Targets::EveryDropFile(Dir(), fs), edit, fs, options);
  }
  // Unlike RunAll, the targets follow the order of the names given, and names without a usable
  // file end up among the skipped ones.
  OperationSummary RunListed(const Lines& names, const Edit& edit, const RunOptions& options = {}) {
    return RunEdit(Dir(), Targets::ListedMonsters(Dir(), Monsters(names), fs), edit, fs, options);
  }

  FileSystem& fs = SystemFileSystem();
  TempFolder folder;
  std::optional<DropDirectory> directory;
  Steps steps;
};

TEST_F(OperationsTest, ScaleRewritesEveryFileInTheNormalForm) {
  // Covers a comment, an entry without a final break, surplus spaces before and inside an entry,
  // and an amount after the item.
  folder.Write(LocalName("鸡.txt"), Gbk(";鸡\n1/5 鸡肉\n  1/200   布鞋\n1/1 金币 20"));
  folder.Write("b.txt", "1/100 Axe\r\n");
  folder.Write("notes.md", "1/100 Axe\n");

  const OperationSummary summary = RunAll(Scale("2"), RecordingProgress());

  // Scaling by 2 multiplies the number after the slash, so 1/200 becomes 1/400. Surplus spaces go,
  // while the comment and the amount 20 stay.
  EXPECT_EQ(folder.Read(LocalName("鸡.txt")),
            Gbk(";鸡\r\n1/10 鸡肉\r\n1/400 布鞋\r\n1/2 金币 20\r\n"));
  EXPECT_EQ(folder.Read("b.txt"), "1/200 Axe\r\n");
  EXPECT_EQ(folder.Read("notes.md"), "1/100 Axe\n");
  // One step is reported per drop file, counted from 1, and notes.md is not part of the total.
  EXPECT_EQ(steps, (Steps{{1, 2}, {2, 2}}));
  EXPECT_EQ(summary.filesVisited, 2u);
  EXPECT_EQ(summary.filesWritten, 2u);
  // Three entries in the first file and one in b.txt; the comment is not counted.
  EXPECT_EQ(summary.entriesChanged, 4u);
  EXPECT_FALSE(summary.stoppedBy);
}

TEST_F(OperationsTest, ScaleOneItemTouchesOnlyItsEntries) {
  folder.Write("a.txt", "1/100 Axe\n1/100 BattleAxe\n1/100 Axe2\n1/100 axe\n;1/100 Axe\n1/0 AXE\n");
  // The blanks around the name are ignored and letter case does not matter, but the whole name
  // must match: "axe" is scaled, "Axe2" and "BattleAxe" are not.
  const OperationSummary summary = RunAll(Scale("3", " Axe "));
  EXPECT_EQ(folder.Read("a.txt"),
            "1/300 Axe\r\n1/100 BattleAxe\r\n1/100 Axe2\r\n1/300 axe\r\n;1/100 Axe\r\n"
            "1/0 AXE\r\n");
  EXPECT_EQ(summary.entriesChanged, 2u);
  EXPECT_EQ(summary.itemEntries, 3u);
  ASSERT_EQ(summary.belowOne.count, 1u);
  // Lines are numbered from 1 and comments count, which puts "1/0 AXE" at 6.
  EXPECT_EQ(summary.belowOne.first[0].number, 6u);
}

TEST_F(OperationsTest, AFolderWithoutDropFilesIsDoneAtOnce) {
  const OperationSummary summary = RunAll(Scale("2"), RecordingProgress());
  EXPECT_EQ(summary.filesVisited, 0u);
  // Progress is not called at all, so a display must not wait for a step such as 0 of 0.
  EXPECT_TRUE(steps.empty());
}

TEST_F(OperationsTest, AReadOnlyFileStopsScalingThereAndTheSummarySaysWhatWasDone) {
  folder.Write("a.txt", "1/100 Axe\n");
  folder.Write("b.txt", "1/100 Axe\n", 0444);
  folder.Write("c.txt", "1/100 Axe\n");

  // Files are taken in byte order, and a.txt keeps its new rate when b.txt stops the run. Running
  // again would scale a.txt a second time, to 1/400, so the summary must tell how far the run got.
  const OperationSummary summary = RunAll(Scale("2"));
  EXPECT_EQ(ErrorText(summary.stoppedBy),
            "Cannot create file \"" + folder.PathOf("b.txt") + "\". " + Denied());
  EXPECT_EQ(summary.filesWritten, 1u);
  EXPECT_EQ(summary.entriesChanged, 1u) << "the file it stopped at is not counted";
  EXPECT_EQ(folder.Read("a.txt"), "1/200 Axe\r\n");
  EXPECT_EQ(folder.Read("b.txt"), "1/100 Axe\n");
  EXPECT_EQ(folder.Read("c.txt"), "1/100 Axe\n");
}

TEST_F(OperationsTest, AFolderNamedLikeADropFileStopsScaling) {
  folder.MakeFolder("a.txt");
  const auto stopped = RunAll(Scale("2")).stoppedBy;
  ASSERT_TRUE(stopped);
  // The folder is listed because of its name, and the failure comes when it is opened as a file.
  EXPECT_EQ(stopped->kind, FileErrorKind::Open);
  EXPECT_EQ(stopped->code, Expected(Condition::IsDirectory).code);
}

TEST_F(OperationsTest, AddAppendsToEveryDropFileAndReportsTheOnesItCannot) {
  folder.Write("a.txt", "1/100 Axe\r\n");
  folder.Write("b.txt", "1/100 Axe", 0444);
  folder.Write("c.txt", "1/100 Axe");
  folder.MakeFolder("d.txt");

  const OperationSummary summary = RunAll(Add("100", "Axe"), RecordingProgress());

  // Adding does not look for an equal entry: a.txt already had this line and now has it twice.
  EXPECT_EQ(folder.Read("a.txt"), "1/100 Axe\r\n1/100 Axe\r\n");
  // Not even the missing final line break was written before the file was refused.
  EXPECT_EQ(folder.Read("b.txt"), "1/100 Axe");
  EXPECT_EQ(folder.Read("c.txt"), "1/100 Axe\r\n1/100 Axe\r\n");
  EXPECT_EQ(summary.entriesAdded, 2u);
  ASSERT_EQ(summary.skipped.size(), 2u);
  EXPECT_EQ(summary.skipped[0].name, "b.txt");
  EXPECT_EQ(summary.skipped[0].reason, SkipReason::AppendFailed);
  EXPECT_EQ(ErrorText(summary.skipped[0].error),
            "Cannot open file \"" + folder.PathOf("b.txt") + "\". " + Denied());
  EXPECT_EQ(summary.skipped[1].name, "d.txt");
  // Skipped files count as done, so progress still reaches the total.
  EXPECT_EQ(steps.back(), (std::pair<std::size_t, std::size_t>{4, 4}));
}

TEST_F(OperationsTest, AddWritesTheRateAndItemAsTyped) {
  folder.Write("a.txt", "");
  RunAll(Add("0100", " Axe"));
  // The text is "1/", the rate, one space and the item. The item's own leading space is kept,
  // hence two spaces, and so is the zero in front of 100.
  EXPECT_EQ(folder.Read("a.txt"), "1/0100  Axe\r\n");
}

TEST_F(OperationsTest, AddToListedMonsters) {
  folder.Write("Hen.txt", "1/5 Egg\r\n");
  // The last two names hold a separator and would point outside the folder or below it.
  const Lines names{"Hen", "Deer", "Hen", "../Hen", "sub/Hen"};

  const OperationSummary summary = RunListed(names, Add("100", "Axe"));

  // Listed twice, the hen gets the entry once: twice would double its chance.
  EXPECT_EQ(folder.Read("Hen.txt"), "1/5 Egg\r\n1/100 Axe\r\n");
  // A listed monster without a file does not get one created.
  EXPECT_EQ(folder.Names(), Lines{"Hen.txt"});
  // Four of the five names are skipped, in the order they were listed; the first "Hen" is the one
  // that is used.
  ASSERT_EQ(summary.skipped.size(), 4u);
  EXPECT_EQ(summary.skipped[0].name, "Deer");
  EXPECT_EQ(summary.skipped[0].reason, SkipReason::NoDropFile);
  EXPECT_EQ(summary.skipped[1].name, "Hen");
  EXPECT_EQ(summary.skipped[1].reason, SkipReason::ListedAgain);
  EXPECT_EQ(summary.skipped[2].reason, SkipReason::UnsafeName);
  EXPECT_EQ(summary.skipped[3].reason, SkipReason::UnsafeName);
  EXPECT_EQ(summary.entriesAdded, 1u);
}

// Only "/" leaves a folder here: a GBK name whose second byte is 0x5C ("\")
// names a file like any other.
TEST_F(OperationsTest, ListedNamesWithA5CTrailByteFindTheirFiles) {
  SKIP_ON_WINDOWS("file names in GBK bytes");
  const std::string bandit = Gbk("山賊");
  // The test means something only if the name really ends in the byte 0x5C, so that is made sure
  // of first.
  ASSERT_EQ(bandit.back(), '\\');
  folder.Write(bandit + ".txt", "1/5 Egg\r\n");
  // Each monster has a name to show and the spellings to look for. The file on disk carries only
  // the GBK spelling, so the UTF-8 one alone would miss it.
  const auto summary = RunEdit(
      Dir(),
      Targets::ListedMonsters(Dir(), {{"山賊", {"山賊", bandit}}, {"誠", {"誠", Gbk("誠")}}}, fs),
      Add("100", "Axe"), fs, {});
  EXPECT_EQ(folder.Read(bandit + ".txt"), "1/5 Egg\r\n1/100 Axe\r\n");
  ASSERT_EQ(summary.skipped.size(), 1u);
  // The skipped entry carries the name to show, not the GBK bytes that were also looked for.
  EXPECT_EQ(summary.skipped[0].name, "誠");
  EXPECT_EQ(summary.skipped[0].reason, SkipReason::NoDropFile);
}

TEST_F(OperationsTest, AListedMonstersFileIsFoundWhateverTheCaseOfItsExtension) {
  folder.Write("Hen.TXT", "1/5 Egg\r\n");
  // On a file system that tells letter case apart, opening "Hen.txt" would not find this file, so
  // the extension has to be matched against the folder's real names.
  RunListed({"Hen"}, Add("100", "Axe"));
  EXPECT_EQ(folder.Read("Hen.TXT"), "1/5 Egg\r\n1/100 Axe\r\n");
}

// Names that differ only in letter case are one file on Windows.
TEST_F(OperationsTest, OfSeveralSpellingsOfTheExtensionTxtComesFirstThenByteOrder) {
  SKIP_ON_WINDOWS("names that differ only in letter case");
  folder.Write("Deer.Txt", "");
  folder.Write("Deer.tXt", "");
  folder.Write("Wolf.TXT", "");
  folder.Write("Wolf.txt", "");
  // In byte order "T" (0x54) comes before "t" (0x74), so Deer.Txt wins over Deer.tXt. The same
  // order would choose Wolf.TXT, but an exact ".txt" goes before it.
  RunListed({"Deer", "Wolf"}, Add("100", "Axe"));
  EXPECT_EQ(folder.Read("Deer.Txt"), "1/100 Axe\r\n") << "the first in byte order";
  EXPECT_EQ(folder.Read("Deer.tXt"), "");
  EXPECT_EQ(folder.Read("Wolf.txt"), "1/100 Axe\r\n") << "exactly .txt comes first";
  EXPECT_EQ(folder.Read("Wolf.TXT"), "");
}

TEST_F(OperationsTest, RemoveDeletesWholeMatchingEntriesOnly) {
  folder.Write("a.txt",
               "1/100 Axe\n1/1000 Axe\n1/100 BattleAxe\n1/5 Axe 100\n;1/100 Axe\n1/0100 Axe\n"
               "1/100 Axe 3\n1/50 Axe\n1/100 axe\n");
  folder.Write("b.txt", "1/5 Bow\n");

  // The rate is compared as a number and an amount is ignored, so "1/0100 Axe" and "1/100 Axe 3"
  // go as well. In "1/5 Axe 100" the 100 is the amount and the rate is 5, so it stays.
  const OperationSummary summary = RunAll(Remove("100", "Axe"), RecordingProgress());

  EXPECT_EQ(folder.Read("a.txt"),
            "1/1000 Axe\r\n1/100 BattleAxe\r\n1/5 Axe 100\r\n;1/100 Axe\r\n1/50 Axe\r\n");
  EXPECT_EQ(folder.Read("b.txt"), "1/5 Bow\n") << "a file without a match is not written";
  EXPECT_EQ(summary.entriesRemoved, 4u);
  EXPECT_EQ(summary.filesWritten, 1u);
  // A file that needs no write still counts as a step.
  EXPECT_EQ(steps, (Steps{{1, 2}, {2, 2}}));
}

TEST_F(OperationsTest, RemoveFromListedReportsEveryTarget) {
  folder.Write("Hen.txt", "1/100 Axe\n1/5 Egg\n");
  folder.Write("Deer.txt", "1/100 Axe\n");
  std::vector<std::size_t> visited;
  RunOptions options;
  options.progress = [&](const Progress& p) { visited.push_back(p.visited); };
  const OperationSummary summary = RunListed({"Wolf", "Hen", "a/b"}, Remove("100", "Axe"), options);

  EXPECT_EQ(folder.Read("Hen.txt"), "1/5 Egg\r\n");
  // Deer has a matching entry but was not listed, so its file is left alone.
  EXPECT_EQ(folder.Read("Deer.txt"), "1/100 Axe\n");
  // Progress is reported for each of the three targets, but visited grows only for Hen: the
  // missing file and the refused name leave it as it was.
  EXPECT_EQ(visited, (std::vector<std::size_t>{0, 1, 1}));
  ASSERT_EQ(summary.skipped.size(), 2u);
  EXPECT_EQ(summary.skipped[0].reason, SkipReason::NoDropFile);
  EXPECT_EQ(summary.skipped[1].reason, SkipReason::UnsafeName);
}

TEST_F(OperationsTest, ADryRunWritesNothingAndReportsEachLine) {
  folder.Write("a.txt", "1/100 Axe\n;keep\n");
  folder.Write("b.txt", "1/5 Bow\n");
  folder.Write("c.txt", "nothing here\r\n");
  Recorder recorder;

  const OperationSummary scaled = RunAll(Scale("2"), DryRun(recorder));
  RunListed({"b"}, Add("7", "Axe"), DryRun(recorder));

  EXPECT_EQ(folder.Read("a.txt"), "1/100 Axe\n;keep\n");
  EXPECT_EQ(folder.Read("b.txt"), "1/5 Bow\n");
  EXPECT_EQ(scaled.entriesChanged, 2u);
  // Scaling reports a.txt, b.txt and c.txt, the last without any entry in it, and adding reports
  // b.txt again.
  ASSERT_EQ(recorder.files.size(), 4u);
  EXPECT_EQ(recorder.files[0].path, folder.PathOf("a.txt"));
  using L = std::tuple<LineChange, std::string, std::string>;
  EXPECT_EQ(recorder.files[0].lines,
            (std::vector<L>{{LineChange::Replaced, "1/100 Axe", "1/200 Axe"},
                            {LineChange::Same, ";keep", ";keep"}}));
  // The rate before is 1/5 and not 1/10, because the scaling above was a dry run too and left the
  // file as it was.
  EXPECT_EQ(recorder.files[3].lines, (std::vector<L>{{LineChange::Same, "1/5 Bow", "1/5 Bow"},
                                                     {LineChange::Added, "", "1/7 Axe"}}));
}

// A dry run ends with the real run's summary, and shows each step on what the
// earlier steps would have left.
TEST_F(OperationsTest, ADryRunShowsExactlyWhatTheRealRunDoes) {
  // make fills a folder and is called twice, so it must produce the same content each time; run
  // performs the edit with whatever options it is given.
  struct Case {
    const char* name;
    std::function<void(TempFolder&)> make;
    std::function<OperationSummary(OperationsTest&, const RunOptions&)> run;
  };
  const std::vector<Case> cases{
      {"read-only file skipped by adding",
       [](TempFolder& f) {
         f.Write("a.txt", "1/5 Bow\n");
         f.Write("b.txt", "1/5 Bow\n", 0444);
       },
       [](OperationsTest& t, const RunOptions& o) { return t.RunAll(Add("7", "Axe"), o); }},
      {"monster listed twice", [](TempFolder& f) { f.Write("Hen.txt", "1/5 Egg\r\n"); },
       [](OperationsTest& t, const RunOptions& o) {
         return t.RunListed({"Hen", "Hen"}, Add("7", "Axe"), o);
       }},
      {"link to another drop file, scaled once",
       [](TempFolder& f) {
         // No link is made on Windows, where the case comes down to scaling one plain file.
         if (testing_support::kWindows) return f.Write("a.txt", "1/100 Axe\r\n");
         f.Write("a.txt", "1/100 Axe\r\n");
         // Both names lead to the same bytes, so handling each of them would give 1/400 instead of
         // 1/200.
         f.MakeLink("b.txt", "a.txt");
       },
       [](OperationsTest& t, const RunOptions& o) { return t.RunAll(Scale("2"), o); }},
      {"scaling stops at a read-only file",
       [](TempFolder& f) {
         f.Write("a.txt", "1/100 Axe\n");
         f.Write("b.txt", "1/100 Axe\n", 0444);
         f.Write("c.txt", "1/100 Axe\n");
       },
       [](OperationsTest& t, const RunOptions& o) { return t.RunAll(Scale("2"), o); }},
      {"only line breaks change",
       [](TempFolder& f) {
         // This file has no match and ends its line with LF, so writing it would change nothing
         // but the line break.
         f.Write("a.txt", "1/5 Bow\n");
         f.Write("b.txt", "1/100 Axe\r\n");
       },
       [](OperationsTest& t, const RunOptions& o) { return t.RunAll(Remove("100", "Axe"), o); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two equal folders are needed, since the real run changes its folder and the two results are
    // compared afterwards.
    TempFolder dry, real;
    c.make(dry);
    c.make(real);
    const auto before = dry.Names();
    std::vector<std::string> beforeBytes;
    for (const auto& name : before) beforeBytes.push_back(dry.Read(name));

    Recorder recorder;
    // RunAll and RunListed work on whatever Dir() returns, so the directory has to be switched
    // before each of the two runs.
    directory = DropDirectory::Open(dry.path(), fs);
    const OperationSummary dryRun = c.run(*this, DryRun(recorder));
    directory = DropDirectory::Open(real.path(), fs);
    const OperationSummary realRun = c.run(*this, {});

    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(dry.Read(before[i]), beforeBytes[i]);
    EXPECT_EQ(dryRun.filesVisited, realRun.filesVisited);
    EXPECT_EQ(dryRun.filesWritten, realRun.filesWritten);
    EXPECT_EQ(dryRun.entriesChanged, realRun.entriesChanged);
    EXPECT_EQ(dryRun.entriesAdded, realRun.entriesAdded);
    EXPECT_EQ(dryRun.entriesRemoved, realRun.entriesRemoved);
    EXPECT_EQ(dryRun.skipped.size(), realRun.skipped.size());
    ASSERT_EQ(dryRun.stoppedBy.has_value(), realRun.stoppedBy.has_value());
    if (dryRun.stoppedBy) {
      EXPECT_EQ(dryRun.stoppedBy->kind, realRun.stoppedBy->kind);
      EXPECT_EQ(dryRun.stoppedBy->code, realRun.stoppedBy->code);
      // The two runs work in different temporary folders, so only the parts of the paths after the
      // folder can be equal.
      EXPECT_EQ(dryRun.stoppedBy->path.substr(dry.path().size()),
                realRun.stoppedBy->path.substr(real.path().size()));
    }

    // The last file reported holds what the real run left in it.
    if (recorder.files.empty()) continue;
    const RecordedFile& last = recorder.files.back();
    std::string after;
    // Same, replaced and added lines make up the resulting file, and removed ones are left out.
    for (const auto& [change, was, now] : last.lines)
      if (change != LineChange::Removed) after += now + "\r\n";
    // Lines are compared and not bytes: the text built above has CR LF throughout, while a file
    // without changed lines keeps its own breaks.
    EXPECT_EQ(SplitLines(after), SplitLines(real.Read(last.path.substr(dry.path().size()))));
  }
}

// A file is written only when one of its lines changes: line breaks alone
// are no change (a save would make them CR LF).
TEST_F(OperationsTest, FilesWhoseLinesStayAreNotWritten) {
  folder.Write("a.txt", "1/5 Bow\n1/100 Axe\n");
  folder.Write("b.txt", "1/5 Bow\n");
  folder.Write("c.txt", "1/5 Bow\r\n");
  // The dry run must go first. After the real run a.txt has no Axe left, and a dry run would then
  // count no file as written.
  for (const bool dry : {true, false}) {
    Recorder recorder;
    const auto summary = RunAll(Remove("100", "Axe"), dry ? DryRun(recorder) : RunOptions{});
    EXPECT_EQ(summary.filesWritten, 1u) << dry;
    EXPECT_EQ(summary.filesVisited, 3u) << dry;
    EXPECT_EQ(summary.itemEntries, 1u) << dry;
  }
  EXPECT_EQ(folder.Read("a.txt"), "1/5 Bow\r\n");
  EXPECT_EQ(folder.Read("b.txt"), "1/5 Bow\n");
  // The only Axe entry was removed by the loop above, so scaling that item now finds nothing.
  const auto scaled = RunAll(Scale("2", "Axe"));
  EXPECT_TRUE(scaled.FoundNoItem());
  EXPECT_EQ(scaled.filesWritten, 0u);
  EXPECT_EQ(folder.Read("b.txt"), "1/5 Bow\n");
}

TEST_F(OperationsTest, ADryRunShowsNothingOfTheFileItStopsAt) {
  folder.Write("a.txt", "1/100 Axe\n", 0444);
  Recorder recorder;
  const auto summary = RunAll(Scale("2"), DryRun(recorder));
  EXPECT_TRUE(summary.stoppedBy);
  // Asks for changed lines rather than for an empty list of files, so a record that shows no
  // change would still be allowed.
  EXPECT_TRUE(recorder.Changed().empty());
}

// Pipes, sockets and devices named like drop files never hold a command up.
TEST_F(OperationsTest, EntriesThatAreNotRegularFilesNeverBlock) {
  SKIP_ON_WINDOWS("named pipes and links in a folder");
  // Opening a pipe for reading normally waits for a writer, so a plain open would hang here.
  folder.MakePipe("pipe.txt");
  // Reading /dev/zero has no end, so loading it whole would not finish.
  folder.MakeLink("zero.txt", "/dev/zero");
  folder.Write("a.txt", "1/100 Axe\n");

  // Both edits are wrapped in Edit because the list in a range-based for needs a single element
  // type.
  for (const Edit& edit : {Edit(Scale("2")), Edit(Remove("100", "Axe"))}) {
    const auto stopped = RunAll(edit).stoppedBy;
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->path, folder.PathOf("pipe.txt"));
    EXPECT_EQ(ErrorText(stopped),
              "Cannot open file \"" + folder.PathOf("pipe.txt") + "\". Not a regular file");
  }
  // Scaling and removing stop at the pipe and do not get as far as zero.txt; adding goes on past
  // failures and so tries both.
  const auto added = RunAll(Add("5", "Bow"));
  EXPECT_EQ(added.entriesAdded, 1u);
  ASSERT_EQ(added.skipped.size(), 2u);
  EXPECT_EQ(added.skipped[0].name, "pipe.txt");
  EXPECT_EQ(added.skipped[1].name, "zero.txt");
}

// A drop pack from elsewhere may hold links to the operator's own files.
TEST_F(OperationsTest, NothingOutsideTheDropDirectoryIsWritten) {
  SKIP_ON_WINDOWS("symbolic links");
  TempFolder outside;
  outside.Write("secret", "1/100 Axe\n");
  folder.MakeFolder("drops");
  folder.Write("drops/a.txt", "1/100 Axe\n");
  folder.MakeLink("drops/inside.txt", "a.txt");
  folder.MakeLink("drops/boss.txt", outside.PathOf("secret"));
  // A relative link that climbs out by ".." steps, so looking for absolute targets alone would not
  // catch it.
  folder.MakeLink("drops/up.txt", "../drops/../../" + outside.path().substr(1) + "secret");
  // Assigned before the first run, since Dir() would otherwise open the folder above "drops".
  directory = DropDirectory::Open(folder.path() + "drops", fs);

  for (const Edit& edit : {Edit(Scale("2")), Edit(Remove("100", "Axe"))}) {
    // Byte order puts a.txt before boss.txt, so a.txt is already scaled to 1/200 when the run
    // stops, and the later removal of 1/100 finds no match in it.
    const auto stopped = RunAll(edit).stoppedBy;
    EXPECT_EQ(ErrorText(stopped), "Cannot open file \"" + folder.PathOf("drops/boss.txt") +
                                      "\". Link leads outside the drop folder");
  }
  const auto added = RunAll(Add("5", "Bow"));
  ASSERT_EQ(added.skipped.size(), 3u);
  EXPECT_EQ(added.skipped[0].name, "boss.txt");
  EXPECT_EQ(added.skipped[1].name, "inside.txt");
  // The link's target was already added to under its own name, and sameAs says which name that
  // was.
  EXPECT_EQ(added.skipped[1].reason, SkipReason::SameFile);
  EXPECT_EQ(added.skipped[1].sameAs, "a.txt");
  EXPECT_EQ(added.skipped[2].name, "up.txt");
  // Read after all three runs, so it holds for scaling, removing and adding alike.
  EXPECT_EQ(outside.Read("secret"), "1/100 Axe\n");
  EXPECT_EQ(folder.Read("drops/a.txt"), "1/200 Axe\r\n1/5 Bow\r\n")
      << "a link inside the folder is followed, and its file added to once";
}

}  // namespace
}  // namespace droprate::droptable
