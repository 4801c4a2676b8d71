// Compares the ways a command can flush its writes to disk on Linux, alone and
// beside a second process that writes and fdatasyncs like a game's database:
//   flush-bench DIR [--files 2000,20000] [--runs 3] [--slow SECONDS] [--only NAME,...]
//               [--neighbour database|log] [--log-rate MIB_PER_S] [--log-lead SECONDS]
// DIR is a folder on the disk to measure; the bench works in DIR/flush-bench.
// The command has three barriers, as the journal does: its entry (hard links
// of the old files and a manifest), the new drop files, its commit record.
// The ways to flush at a barrier:
//   syncfs            syncfs of the whole file system
//   fdatasync         fdatasync of each written file, one after another, then
//                     fsync of each folder whose entries changed
//   fdatasync-Nt      the same, the files' fdatasyncs on N threads
//   sfr+...           sync_file_range(SYNC_FILE_RANGE_WRITE) on each file as
//                     soon as it is written, then as above at the barrier
//   none              no flush at all: the floor, what the file work costs
// The neighbours:
//   database (the default)  the database writer alone: pwrite and fdatasync of
//                           256 KiB chunks, each write's latency kept
//   log                     the database writer and beside it a log writer: a
//                           process appending 1 MiB chunks with plain write(),
//                           never flushing, paced to --log-rate MiB/s (64), on a
//                           file that wraps to its start at 6 GiB (or half the
//                           free space); it starts --log-lead seconds (8) before
//                           the command, so the command meets a backlog of other
//                           dirty pages, which syncfs has to write out too. The
//                           writeback settings and the Dirty: line of
//                           /proc/meminfo are printed before each such command.
// Prints a markdown table. Each row is the mean of --runs runs, each on a fresh
// folder after a sync; a row whose first run alone takes longer than --slow
// seconds is run once of each kind.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kChunk = 256 * 1024;                // one database write
constexpr std::uint64_t kDatabaseBytes = 256ull << 20;    // the writes cycle over this
constexpr std::size_t kSampleCapacity = 4 * 1024 * 1024;  // writer's latencies kept
constexpr std::int64_t kWarmUpNs = 500 * 1000 * 1000;     // writer runs this long first
constexpr std::size_t kLogChunk = 1024 * 1024;            // one log write
constexpr std::uint64_t kLogCap = 6ull << 30;             // the log wraps to its start here
constexpr std::size_t kLogSampleCapacity = 256 * 1024;    // log writer's latencies kept

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "flush-bench: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

std::int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

void SleepNs(std::int64_t ns) {
  timespec span{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  while (nanosleep(&span, &span) != 0 && errno == EINTR) {
  }
}

void WriteAll(int fd, const char* data, std::size_t size, const std::string& path) {
  while (size > 0) {
    const ssize_t done = write(fd, data, size);
    if (done < 0) {
      if (errno == EINTR) continue;
      Fail("write " + path);
    }
    data += done;
    size -= static_cast<std::size_t>(done);
  }
}

std::string ReadAll(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("open " + path);
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail("read " + path);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return bytes;
}

struct Strategy {
  std::string name;
  bool flush = true;
  bool whole_file_system = false;  // syncfs instead of the files and folders
  bool start_early = false;        // sync_file_range as soon as a file is written
  int threads = 1;                 // for the files' fdatasyncs
};

std::vector<Strategy> AllStrategies() {
  // name, flush, whole file system, start early, threads
  return {
      {"none", false, false, false, 1},           {"syncfs", true, true, false, 1},
      {"fdatasync", true, false, false, 1},       {"fdatasync-4t", true, false, false, 4},
      {"fdatasync-8t", true, false, false, 8},    {"sfr+fdatasync", true, false, true, 1},
      {"sfr+fdatasync-4t", true, false, true, 4}, {"sfr+fdatasync-8t", true, false, true, 8},
      {"fdatasync-32t", true, false, false, 32},
  };
}

// Writes a whole file; with start_early, starts its writeback before closing it.
void WriteFile(const std::string& path, const std::string& bytes, const Strategy& strategy) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail("create " + path);
  WriteAll(fd, bytes.data(), bytes.size(), path);
  if (strategy.start_early && sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE) != 0)
    Fail("sync_file_range " + path);
  if (close(fd) != 0) Fail("close " + path);
}

void SyncPath(const std::string& path, bool data_only) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("open " + path);
  if ((data_only ? fdatasync(fd) : fsync(fd)) != 0) Fail("sync " + path);
  close(fd);
}

// Makes the files and the folders' entries durable, as the strategy does.
// Returns the time it took.
std::int64_t Barrier(const Strategy& strategy, const std::string& any_folder,
                     const std::vector<std::string>& files,
                     const std::vector<std::string>& folders) {
  const std::int64_t start = NowNs();
  if (!strategy.flush) return 0;
  if (strategy.whole_file_system) {
    const int fd = open(any_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) Fail("open " + any_folder);
    if (syncfs(fd) != 0) Fail("syncfs " + any_folder);
    close(fd);
    return NowNs() - start;
  }
  const int threads = std::min<int>(strategy.threads, static_cast<int>(files.size()));
  if (threads <= 1) {
    for (const auto& file : files) SyncPath(file, true);
  } else {
    std::atomic<std::size_t> next{0};
    std::vector<std::jthread> pool;
    for (int i = 0; i < threads; ++i)
      pool.emplace_back([&] {
        for (std::size_t k = next++; k < files.size(); k = next++) SyncPath(files[k], true);
      });
  }
  for (const auto& folder : folders) SyncPath(folder, false);
  return NowNs() - start;
}

std::string FileName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "m%06d.txt", i);
  return name;
}

// N drop files of 300 to 1024 bytes and an empty journal folder, all on disk.
void MakeFolder(const std::string& folder, int files, unsigned seed) {
  std::filesystem::create_directories(folder + "/.journal");
  std::mt19937 random(seed);
  const Strategy plain;
  for (int i = 0; i < files; ++i) {
    std::string bytes(300 + random() % 725, ' ');
    for (std::size_t k = 0; k < bytes.size(); ++k)
      bytes[k] = (k % 24 == 23) ? '\n' : static_cast<char>('0' + random() % 75);
    WriteFile(folder + "/" + FileName(i), bytes, plain);
  }
  sync();
}

struct CommandTime {
  std::int64_t total = 0, flushing = 0;  // nanoseconds
};

// The command's disk pattern.
CommandTime RunCommand(const std::string& folder, int files, const Strategy& strategy) {
  CommandTime time;
  const std::int64_t start = NowNs();
  const std::string journal = folder + "/.journal";
  const std::string entry = journal + "/00000001";
  if (mkdir(entry.c_str(), 0755) != 0) Fail("mkdir " + entry);

  // Barrier 1: the entry holds the old files and a manifest naming them.
  std::string manifest;
  manifest.reserve(static_cast<std::size_t>(files) * 56);
  for (int i = 0; i < files; ++i) {
    const std::string name = FileName(i);
    const std::string old_path = folder + "/" + name;
    if (link(old_path.c_str(), (entry + "/" + name).c_str()) != 0) Fail("link " + old_path);
    struct stat status {};
    if (stat(old_path.c_str(), &status) != 0) Fail("stat " + old_path);
    char line[96];
    std::snprintf(line, sizeof line, "%s %8lld %016llx%016llx\n", name.c_str(),
                  static_cast<long long>(status.st_size),
                  static_cast<unsigned long long>(status.st_ino),
                  static_cast<unsigned long long>(status.st_mtim.tv_nsec));
    manifest += line;
  }
  WriteFile(entry + "/.manifest.tmp", manifest, strategy);
  if (rename((entry + "/.manifest.tmp").c_str(), (entry + "/manifest").c_str()) != 0)
    Fail("rename manifest");
  time.flushing += Barrier(strategy, folder, {entry + "/manifest"}, {entry, journal});

  // Barrier 2: each drop file replaced by its new version.
  std::vector<std::string> written;
  written.reserve(static_cast<std::size_t>(files));
  for (int i = 0; i < files; ++i) {
    const std::string name = FileName(i);
    const std::string path = folder + "/" + name;
    std::string bytes = ReadAll(path);
    std::reverse(bytes.begin(), bytes.end());
    const std::string temporary = folder + "/." + name + ".tmp";
    WriteFile(temporary, bytes, strategy);
    if (rename(temporary.c_str(), path.c_str()) != 0) Fail("rename " + temporary);
    written.push_back(path);
  }
  time.flushing += Barrier(strategy, folder, written, {folder});

  // Barrier 3: the commit record.
  WriteFile(entry + "/.commit.tmp", "committed 00000001 " + std::to_string(files) + "\n", strategy);
  if (rename((entry + "/.commit.tmp").c_str(), (entry + "/commit").c_str()) != 0)
    Fail("rename commit");
  time.flushing += Barrier(strategy, folder, {entry + "/commit"}, {entry});
  time.total = NowNs() - start;
  return time;
}

// The database's writes, shared with the parent.
struct Sample {
  std::int64_t start, end;
};
struct Shared {
  std::atomic<int> stop;
  std::atomic<std::size_t> count;
  Sample samples[kSampleCapacity];
  std::atomic<int> log_stop;
  std::atomic<std::size_t> log_count;
  Sample log_samples[kLogSampleCapacity];
};

Shared* MapShared() {
  void* memory =
      mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) Fail("mmap");
  return static_cast<Shared*>(memory);
}

// A file of real blocks, so the database's writes overwrite, as a database's do.
void MakeDatabase(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail("create " + path);
  const std::string chunk(kChunk, 'd');
  for (std::uint64_t done = 0; done < kDatabaseBytes; done += kChunk)
    WriteAll(fd, chunk.data(), chunk.size(), path);
  if (fsync(fd) != 0) Fail("fsync " + path);
  close(fd);
}

pid_t StartWriter(Shared* shared, const std::string& database) {
  shared->stop = 0;
  shared->count = 0;
  const pid_t pid = fork();
  if (pid < 0) Fail("fork");
  if (pid > 0) {
    SleepNs(kWarmUpNs);
    return pid;
  }
  const int fd = open(database.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) Fail("open " + database);
  std::string chunk(kChunk, 'w');
  std::uint64_t offset = 0;
  for (std::uint64_t round = 0; !shared->stop; ++round) {
    std::memcpy(chunk.data(), &round, sizeof round);
    const std::int64_t start = NowNs();
    if (pwrite(fd, chunk.data(), kChunk, static_cast<off_t>(offset)) !=
        static_cast<ssize_t>(kChunk))
      Fail("pwrite " + database);
    if (fdatasync(fd) != 0) Fail("fdatasync " + database);
    const std::int64_t end = NowNs();
    const std::size_t k = shared->count;
    if (k < kSampleCapacity) {
      shared->samples[k] = {start, end};
      shared->count = k + 1;
    }
    offset = (offset + kChunk) % kDatabaseBytes;
  }
  _exit(0);
}

void Reap(pid_t pid, const char* who) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "flush-bench: the %s failed\n", who);
    std::exit(1);
  }
}

void StopWriter(Shared* shared, pid_t pid) {
  shared->stop = 1;
  Reap(pid, "writer");
}

// The log writer: 1 MiB appends with write(), never flushed, one every
// 1/rate seconds (a write held up is not made up for by a burst); at cap bytes
// it goes on from the file's start with pwrite.
pid_t StartLogWriter(Shared* shared, const std::string& log, double mib_per_second,
                     std::uint64_t cap) {
  shared->log_stop = 0;
  shared->log_count = 0;
  const pid_t pid = fork();
  if (pid < 0) Fail("fork");
  if (pid > 0) return pid;
  const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail("create " + log);
  std::string chunk(kLogChunk, 'l');
  for (std::size_t k = 0; k < chunk.size(); k += 80) chunk[k] = '\n';
  const auto period = static_cast<std::int64_t>(1e9 / mib_per_second);
  std::uint64_t offset = 0;
  bool wrapped = false;
  std::int64_t next = NowNs();
  for (std::uint64_t round = 0; !shared->log_stop; ++round) {
    std::memcpy(chunk.data(), &round, sizeof round);
    if (offset + kLogChunk > cap) {
      offset = 0;
      wrapped = true;
    }
    const std::int64_t start = NowNs();
    if (wrapped) {
      if (pwrite(fd, chunk.data(), kLogChunk, static_cast<off_t>(offset)) !=
          static_cast<ssize_t>(kLogChunk))
        Fail("pwrite " + log);
    } else {
      WriteAll(fd, chunk.data(), kLogChunk, log);
    }
    const std::int64_t end = NowNs();
    offset += kLogChunk;
    const std::size_t k = shared->log_count;
    if (k < kLogSampleCapacity) {
      shared->log_samples[k] = {start, end};
      shared->log_count = k + 1;
    }
    next += period;
    const std::int64_t now = NowNs();
    if (next > now)
      SleepNs(next - now);
    else
      next = now;
  }
  _exit(0);
}

void StopLogWriter(Shared* shared, pid_t pid) {
  shared->log_stop = 1;
  Reap(pid, "log writer");
}

struct LogStats {
  double mib_per_second = 0, max_ms = 0;
};

// What the log writer got done in [from, to], and its longest write then.
LogStats LogStatsIn(const Shared* shared, std::int64_t from, std::int64_t to) {
  LogStats stats;
  double written = 0;
  for (std::size_t k = 0; k < shared->log_count; ++k) {
    const Sample& sample = shared->log_samples[k];
    if (sample.end >= from && sample.end <= to) ++written;
    if (sample.start < to && sample.end > from)
      stats.max_ms = std::max(stats.max_ms, static_cast<double>(sample.end - sample.start) / 1e6);
  }
  if (to > from) stats.mib_per_second = written * 1e9 / static_cast<double>(to - from);
  return stats;
}

std::string FirstLine(const std::string& path) {
  std::string text = ReadAll(path);
  if (const auto end = text.find('\n'); end != std::string::npos) text.resize(end);
  return text;
}

// The line of /proc/meminfo that starts with key ("Dirty:"), as it is.
std::string MeminfoLine(const std::string& key) {
  const std::string text = ReadAll("/proc/meminfo");
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (text.compare(at, key.size(), key) == 0) return text.substr(at, end - at);
    at = end + 1;
  }
  return key + " ?";
}

double MeminfoMiB(const std::string& key) {
  const std::string line = MeminfoLine(key);
  return std::strtod(line.c_str() + key.size(), nullptr) / 1024;  // the line is in kB
}

// Prints the writeback settings and the dirty pages now; returns the Dirty: MiB.
double ReportDirty() {
  const std::string dirty = MeminfoLine("Dirty:");
  std::fprintf(stderr,
               "  vm.dirty_background_ratio=%s vm.dirty_ratio=%s "
               "vm.dirty_expire_centisecs=%s vm.dirty_writeback_centisecs=%s | %s | %s\n",
               FirstLine("/proc/sys/vm/dirty_background_ratio").c_str(),
               FirstLine("/proc/sys/vm/dirty_ratio").c_str(),
               FirstLine("/proc/sys/vm/dirty_expire_centisecs").c_str(),
               FirstLine("/proc/sys/vm/dirty_writeback_centisecs").c_str(), dirty.c_str(),
               MeminfoLine("Writeback:").c_str());
  return MeminfoMiB("Dirty:");
}

struct WriterStats {
  double completed = 0, median_ms = 0, p99_ms = 0, max_ms = 0;
};

// The writes that ended in [from, to] count as done in it; the latencies are
// of every write that overlapped it, so one held up past its end counts.
WriterStats StatsIn(const Shared* shared, std::int64_t from, std::int64_t to) {
  WriterStats stats;
  std::vector<double> latencies;
  for (std::size_t k = 0; k < shared->count; ++k) {
    const Sample& sample = shared->samples[k];
    if (sample.end >= from && sample.end <= to) ++stats.completed;
    if (sample.start < to && sample.end > from)
      latencies.push_back(static_cast<double>(sample.end - sample.start) / 1e6);
  }
  if (latencies.empty()) return stats;
  std::sort(latencies.begin(), latencies.end());
  const auto rank = [&](double share) {
    const auto k = static_cast<std::size_t>(share * static_cast<double>(latencies.size()));
    return latencies[std::min(k, latencies.size() - 1)];
  };
  stats.median_ms = rank(0.5);
  stats.p99_ms = rank(0.99);
  stats.max_ms = latencies.back();
  return stats;
}

struct Mean {
  double sum = 0, max = 0;
  int runs = 0;
  void Add(double value) {
    sum += value;
    max = runs == 0 ? value : std::max(max, value);
    ++runs;
  }
  double Value() const { return runs == 0 ? 0 : sum / runs; }
};

struct WriterMeans {
  Mean completed, median, p99, max;
  void Add(const WriterStats& stats) {
    completed.Add(stats.completed);
    median.Add(stats.median_ms);
    p99.Add(stats.p99_ms);
    max.Add(stats.max_ms);
  }
};

struct Bench {
  std::string root;  // DIR/flush-bench
  std::string database;
  std::string log;
  double log_rate = 64;  // MiB/s
  double log_lead = 8;   // seconds before the command
  std::uint64_t log_cap = kLogCap;
  Shared* shared = nullptr;
  unsigned seed = 1;

  std::string Fresh(int files) {
    const std::string folder = root + "/drops";
    std::filesystem::remove_all(folder);
    sync();
    MakeFolder(folder, files, seed++);
    return folder;
  }
  void Clean() {
    std::filesystem::remove_all(root + "/drops");
    sync();
  }

  CommandTime Alone(int files, const Strategy& strategy) {
    const std::string folder = Fresh(files);
    const CommandTime time = RunCommand(folder, files, strategy);
    Clean();
    return time;
  }

  double WithWriter(int files, const Strategy& strategy, WriterStats& stats) {
    const std::string folder = Fresh(files);
    const pid_t pid = StartWriter(shared, database);
    const std::int64_t from = NowNs();
    RunCommand(folder, files, strategy);
    const std::int64_t to = NowNs();
    StopWriter(shared, pid);
    stats = StatsIn(shared, from, to);
    Clean();
    return static_cast<double>(to - from) / 1e9;
  }

  WriterStats WriterAlone(double seconds) {
    sync();
    const pid_t pid = StartWriter(shared, database);
    const std::int64_t from = NowNs();
    SleepNs(static_cast<std::int64_t>(seconds * 1e9));
    const std::int64_t to = NowNs();
    StopWriter(shared, pid);
    return StatsIn(shared, from, to);
  }

  // Starts the log writer, then the database writer so that the two have run
  // log_lead seconds in all; the caller stops them with StopBoth.
  std::pair<pid_t, pid_t> StartBoth() {
    const pid_t log_pid = StartLogWriter(shared, log, log_rate, log_cap);
    SleepNs(std::max<std::int64_t>(0, static_cast<std::int64_t>(log_lead * 1e9) - kWarmUpNs));
    const pid_t database_pid = StartWriter(shared, database);
    return {log_pid, database_pid};
  }
  void StopBoth(std::pair<pid_t, pid_t> pids) {
    StopWriter(shared, pids.second);
    StopLogWriter(shared, pids.first);
    // Its dirty pages go with it, so the next sync has little to write.
    if (unlink(log.c_str()) != 0) Fail("unlink " + log);
  }

  struct BothRun {
    CommandTime time;
    double dirty_mib = 0;  // before the command
    WriterStats writer;
    LogStats log;
  };
  BothRun WithBoth(int files, const Strategy& strategy) {
    BothRun run;
    const std::string folder = Fresh(files);
    const auto pids = StartBoth();
    run.dirty_mib = ReportDirty();
    const std::int64_t from = NowNs();
    run.time = RunCommand(folder, files, strategy);
    const std::int64_t to = NowNs();
    std::fprintf(stderr, "  after the command (%.3f s): %s\n", static_cast<double>(to - from) / 1e9,
                 MeminfoLine("Dirty:").c_str());
    StopBoth(pids);
    run.writer = StatsIn(shared, from, to);
    run.log = LogStatsIn(shared, from, to);
    Clean();
    return run;
  }

  // Both writers and no command, for as long as a command took.
  std::pair<WriterStats, LogStats> BothAlone(double seconds) {
    sync();
    const auto pids = StartBoth();
    const std::int64_t from = NowNs();
    SleepNs(static_cast<std::int64_t>(seconds * 1e9));
    const std::int64_t to = NowNs();
    StopBoth(pids);
    const auto stats = std::pair{StatsIn(shared, from, to), LogStatsIn(shared, from, to)};
    sync();
    return stats;
  }
};

std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  for (std::string part; std::getline(stream, part, ',');)
    if (!part.empty()) parts.push_back(part);
  return parts;
}

// The command alone, runs times (once where its first run takes longer than
// slow seconds): its times and its flushing's. Says how many runs it made.
int MeasureAlone(Bench& bench, int files, const Strategy& strategy, int runs, double slow,
                 Mean& alone, Mean& flushing) {
  const auto add = [&] {
    const CommandTime time = bench.Alone(files, strategy);
    alone.Add(static_cast<double>(time.total) / 1e9);
    flushing.Add(static_cast<double>(time.flushing) / 1e9);
  };
  add();
  const int count = alone.max > slow ? 1 : runs;
  for (int run = 1; run < count; ++run) add();
  return count;
}

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: flush-bench DIR [--files 2000,20000] [--runs 3] [--slow SECONDS] "
               "[--only NAME,...] [--neighbour database|log] [--log-rate MIB_PER_S] "
               "[--log-lead SECONDS]\n");
  std::exit(2);
}

// The table for --neighbour log.
void RunBesideLog(Bench& bench, const std::vector<int>& sizes,
                  const std::vector<Strategy>& strategies, int runs, double slow) {
  std::printf(
      "| strategy | N | runs | command alone (s) | of which flushing (s) "
      "| Dirty before (MiB) | command beside both (s) | of which flushing (s) "
      "| database fdatasyncs in window | median (ms) | p99 (ms) | max (ms), mean (max) "
      "| log MiB/s in window | log write max (ms) "
      "| baseline fdatasyncs | baseline median / p99 / max (ms) | baseline log MiB/s |\n");
  std::printf(
      "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  std::fflush(stdout);
  for (const int files : sizes) {
    for (const auto& strategy : strategies) {
      std::fprintf(stderr, "%s on %d files\n", strategy.name.c_str(), files);
      Mean alone, flushing, dirty, with, with_flushing, log_rate, log_max;
      WriterMeans beside;
      const int count = MeasureAlone(bench, files, strategy, runs, slow, alone, flushing);
      for (int run = 0; run < count; ++run) {
        const Bench::BothRun both = bench.WithBoth(files, strategy);
        dirty.Add(both.dirty_mib);
        with.Add(static_cast<double>(both.time.total) / 1e9);
        with_flushing.Add(static_cast<double>(both.time.flushing) / 1e9);
        beside.Add(both.writer);
        log_rate.Add(both.log.mib_per_second);
        log_max.Add(both.log.max_ms);
      }
      // Once a row: both writers without a command, as long as the command took.
      const auto [baseline, baseline_log] = bench.BothAlone(with.Value());
      std::printf(
          "| %s | %d | %d | %.3f | %.3f | %.0f | %.3f | %.3f | %.0f | %.2f | %.2f | %.1f (%.1f) "
          "| %.0f | %.1f | %.0f | %.2f / %.2f / %.1f | %.0f |\n",
          strategy.name.c_str(), files, count, alone.Value(), flushing.Value(), dirty.Value(),
          with.Value(), with_flushing.Value(), beside.completed.Value(), beside.median.Value(),
          beside.p99.Value(), beside.max.Value(), beside.max.max, log_rate.Value(), log_max.Value(),
          baseline.completed, baseline.median_ms, baseline.p99_ms, baseline.max_ms,
          baseline_log.mib_per_second);
      std::fflush(stdout);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) Usage();
  std::vector<int> sizes = {2000, 20000};
  int runs = 3;
  double slow = 30;
  std::vector<Strategy> strategies = AllStrategies();
  bool log_neighbour = false;
  double log_rate = 64, log_lead = 8;
  for (int i = 2; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) Usage();
    const std::string value = argv[++i];
    if (option == "--files") {
      sizes.clear();
      for (const auto& part : SplitCommas(value)) sizes.push_back(std::stoi(part));
    } else if (option == "--runs") {
      runs = std::max(1, std::stoi(value));
    } else if (option == "--slow") {
      slow = std::stod(value);
    } else if (option == "--neighbour") {
      if (value != "database" && value != "log") Usage();
      log_neighbour = value == "log";
    } else if (option == "--log-rate") {
      log_rate = std::stod(value);
      if (!(log_rate > 0)) Usage();
    } else if (option == "--log-lead") {
      log_lead = std::max(0.0, std::stod(value));
    } else if (option == "--only") {
      const auto names = SplitCommas(value);
      std::erase_if(strategies, [&](const Strategy& strategy) {
        return std::find(names.begin(), names.end(), strategy.name) == names.end();
      });
    } else {
      Usage();
    }
  }

  Bench bench;
  bench.root = std::string(argv[1]) + "/flush-bench";
  bench.database = bench.root + "/database";
  bench.log = bench.root + "/log";
  bench.log_rate = log_rate;
  bench.log_lead = log_lead;
  std::filesystem::remove_all(bench.root);
  std::filesystem::create_directories(bench.root);
  bench.shared = MapShared();
  std::fprintf(stderr, "Writing the database file (%llu MiB)\n",
               static_cast<unsigned long long>(kDatabaseBytes >> 20));
  MakeDatabase(bench.database);
  if (log_neighbour) {
    struct statvfs space {};
    if (statvfs(bench.root.c_str(), &space) != 0) Fail("statvfs " + bench.root);
    const std::uint64_t half_free = std::uint64_t{space.f_bavail} * space.f_frsize / 2;
    bench.log_cap =
        std::max<std::uint64_t>(kLogChunk, std::min(kLogCap, half_free) / kLogChunk * kLogChunk);
    std::fprintf(stderr,
                 "The log writer: %.0f MiB/s, from %.1f s before the command, wraps at %llu MiB\n",
                 log_rate, log_lead, static_cast<unsigned long long>(bench.log_cap >> 20));
    RunBesideLog(bench, sizes, strategies, runs, slow);
    std::filesystem::remove_all(bench.root);
    return 0;
  }

  std::printf(
      "| strategy | N | runs | command alone (s) | of which flushing (s) "
      "| command with writer (s) "
      "| writer fdatasyncs in window | median (ms) | p99 (ms) | max (ms), mean (max) "
      "| baseline fdatasyncs | baseline median / p99 / max (ms) |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  std::fflush(stdout);
  for (const int files : sizes) {
    for (const auto& strategy : strategies) {
      std::fprintf(stderr, "%s on %d files\n", strategy.name.c_str(), files);
      Mean alone, flushing, with;
      WriterMeans beside, baseline;
      const int count = MeasureAlone(bench, files, strategy, runs, slow, alone, flushing);
      for (int run = 0; run < count; ++run) {
        WriterStats stats;
        with.Add(bench.WithWriter(files, strategy, stats));
        beside.Add(stats);
      }
      for (int run = 0; run < count; ++run) baseline.Add(bench.WriterAlone(with.Value()));
      std::printf(
          "| %s | %d | %d | %.3f | %.3f | %.3f | %.0f | %.2f | %.2f | %.1f (%.1f) | %.0f "
          "| %.2f / %.2f / %.1f |\n",
          strategy.name.c_str(), files, count, alone.Value(), flushing.Value(), with.Value(),
          beside.completed.Value(), beside.median.Value(), beside.p99.Value(), beside.max.Value(),
          beside.max.max, baseline.completed.Value(), baseline.median.Value(), baseline.p99.Value(),
          baseline.max.Value());
      std::fflush(stdout);
    }
  }
  std::filesystem::remove_all(bench.root);
  return 0;
}
