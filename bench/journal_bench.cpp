// Times scaling and removal over a drop folder with the journal and without
// it, side by side, each from a fresh copy of the folder:
//   journal-bench MASTER_DIR RUN_DIR RUNS
// For each command prints one line:
//   <command> plain=<s> journal=<s> prune=<s> kept=<bytes>
// plain and journal are the time the operator waits (the command and its
// flushes); prune is dropping the command's entry afterwards, which frees the
// old files; kept is what the entry held on disk.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "droptable/journal.h"
#include "droptable/system_file_system.h"

namespace {

using droprate::droptable::Command;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

void FreshCopy(const std::string& master, const std::string& run) {
  const std::string command =
      "rm -rf '" + run + "' && cp -r '" + master + "' '" + run + "' && sync -f '" + run + "'";
  if (std::system(command.c_str()) != 0) std::exit(1);
}

std::uintmax_t BytesIn(const std::filesystem::path& folder) {
  std::uintmax_t bytes = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) bytes += entry.file_size();
  return bytes;
}

struct Timing {
  double plain = 0, journal = 0, prune = 0;
  std::uintmax_t kept = 0;
};

Timing Measure(const std::string& master, const std::string& run, int runs,
               const droprate::droptable::Edit& edit, Command command) {
  droprate::droptable::FileSystem& fs = droprate::droptable::SystemFileSystem();
  Timing timing;
  for (int i = 0; i < runs; ++i) {
    FreshCopy(master, run);
    const auto directory = droprate::droptable::DropDirectory::Open(run + "/", fs);
    auto start = Clock::now();
    droprate::droptable::RunEdit(
        *directory, droprate::droptable::Targets::EveryDropFile(*directory, fs), edit, fs, {});
    timing.plain += Seconds(Clock::now() - start);

    FreshCopy(master, run);
    start = Clock::now();
    auto opened =
        droprate::droptable::JournalSession::Open(*directory, fs, std::chrono::seconds(0));
    auto& journal = std::get<droprate::droptable::JournalSession>(opened);
    journal.Run(droprate::droptable::Targets::EveryDropFile(*directory, fs), edit, command, {}, {});
    timing.journal += Seconds(Clock::now() - start);
    timing.kept = BytesIn(run + "/" + std::string(droprate::droptable::kJournalFolderName));
    start = Clock::now();
    journal.Prune(0);
    timing.prune += Seconds(Clock::now() - start);
  }
  timing.plain /= runs;
  timing.journal /= runs;
  timing.prune /= runs;
  return timing;
}

void Print(const char* name, const Timing& t) {
  std::printf("%s plain=%.3f journal=%.3f prune=%.3f kept=%ju\n", name, t.plain, t.journal, t.prune,
              t.kept);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s MASTER_DIR RUN_DIR RUNS\n", argv[0]);
    return 1;
  }
  const std::string master = argv[1], run = argv[2];
  const int runs = std::atoi(argv[3]);
  Print("scale", Measure(master, run, runs,
                         droprate::droptable::ScaleRates{droprate::droptable::Factor(2), {}},
                         Command::ScaleAll));
  // The item bench/make-drops puts in many files, as GBK bytes: 金创药.
  Print("remove", Measure(master, run, runs,
                          droprate::droptable::RemoveEntries{
                              *droprate::droptable::Rate::FromText("500"),
                              droprate::droptable::Item("\xBD\xF0\xB4\xB4\xD2\xA9")},
                          Command::RemoveFromAll));
  return 0;
}
