/*
 * Turns the records of one journal entry into lines of words split by single blanks, and reads
 * such lines back into a StoredCommand. Text that may hold blanks or line breaks is escaped on the
 * way out, so that it stays one word and the parsers can tell a line's kind by its first word and
 * word count. The order of reading matters: ParseManifest fills entry.files, ParseCommitted adds
 * sizes and hashes to those files, and ParseUndoing checks its bytes against both. The parsers
 * fill the entry as they go, so after a false result it may be half filled and must be thrown
 * away.
 */
#include "droptable/journal_format.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <random>

#include "droptable/drop_files.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace droprate::droptable {

namespace {

constexpr std::string_view kHeader = "droprate journal 1";
constexpr std::string_view kEnd = "end";
// The exact width of an entry's folder name, so 99999999 is the highest number that can be read
// back. CreateEntry relies on a longer one being refused.
constexpr int kNumberDigits = 8;
constexpr std::string_view kTrashSuffix = ".trash";

// Bytes in a form that holds no blank and no line break: "%XX" for those and
// for anything outside printable ASCII.
std::string Escape(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // The percent sign is escaped too, or Unescape could not tell a typed "%20" from an escaped
    // blank: "a b%" becomes "a%20b%25". The unsigned byte keeps the shift below within kHex for
    // bytes above 0x7F.
    if (byte > 0x20 && byte < 0x7F && c != '%') {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    }
  }
  return out;
}

// Upper case only, as Escape writes it; -1 for any other character.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie within the text; a percent sign without them is kept as it stands. In
    // "a%20b", 2 * 16 + 0 gives byte 32, and i then skips the two digits.
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// The whole word must be the number: an empty word, "12x" or a value too large for Number gives
// false. Leading zeros are accepted, which the padded folder names need.
template <class Number>
bool ParseNumber(std::string_view text, Number& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// The words of a line, split at blanks; empty words kept.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  for (;;) {
    const std::size_t blank = line.find(' ', start);
    // At the last word blank is npos, and substr cuts the oversized count to what is left. Even an
    // empty line gives one empty word, so callers may read words[0] unchecked. The words are views
    // into the line and live no longer than its text.
    words.push_back(line.substr(start, blank - start));
    if (blank == std::string_view::npos) return words;
    start = blank + 1;
  }
}

// Whether a file name read from the journal names a file inside the drop
// directory: a name, or names of folders and a file below it (a link's
// target in a subfolder), never "..", never absolute, never the journal.
// Drop files stand at the drop directory's top level: a name with a
// separator (which a link among its folders could lead anywhere) is never
// one a command of ours wrote.
bool IsNameInsideFolder(std::string_view name, const FileSystem& fs) {
  // Callers pass the name already unescaped, so a separator written as an escape is caught here as
  // well.
  return !name.empty() && fs.IsPlainName(name) && name != kJournalFolderName &&
         std::none_of(name.begin(), name.end(), [&](char c) { return fs.IsSeparator(c); });
}

}  // namespace

std::string EntryFolderName(std::uint64_t number) {
  std::string name = std::to_string(number);
  // 42 gets six zeros and becomes "00000042". The max keeps a number of more than eight digits
  // from turning a negative count into a huge size; such a number is written in full.
  return std::string(static_cast<std::size_t>(std::max(0, kNumberDigits - int(name.size()))), '0') +
         name;
}

std::string NewMark() {
  std::random_device random;
  char text[9];
  // Padded to eight lower-case digits, the one form IsMark accepts; with the closing null they
  // fill the nine bytes.
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(random()));
  return text;
}

bool IsMark(std::string_view mark) {
  return mark.size() == 8 && std::all_of(mark.begin(), mark.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::uint64_t ContentHashOf(std::string_view bytes) {
  // These hashes are stored in commit records and compared when an undo record is read, so another
  // hash function here would make existing records fail to match.
  return XXH3_64bits(bytes.data(), bytes.size());
}

std::string ContentHash(std::string_view bytes) { return HashText(ContentHashOf(bytes)); }

std::string HashText(std::uint64_t hash) {
  char text[17];
  // Zeros are kept in front, since hashes are compared as text: 255 is "00000000000000ff".
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

bool ParseEntryFolderName(std::string_view name, std::uint64_t& number) {
  // The length is checked first, so "42" is no entry's name though it is a number.
  return name.size() == kNumberDigits && ParseNumber(name, number);
}

std::string SetAsideName(std::uint64_t number, std::string_view mark) {
  return EntryFolderName(number) + "-" + std::string(mark) + std::string(kTrashSuffix);
}

bool IsSetAsideName(std::string_view name) {
  std::uint64_t number = 0;
  return ParseSetAsideName(name, number);
}

bool ParseSetAsideName(std::string_view name, std::uint64_t& number) {
  constexpr std::size_t kDigits = kNumberDigits;
  // The length check comes before any cutting, so the eight digits and the suffix cannot overlap.
  if (!name.ends_with(kTrashSuffix) || name.size() < kDigits + kTrashSuffix.size()) return false;
  name.remove_suffix(kTrashSuffix.size());
  if (!ParseEntryFolderName(name.substr(0, kDigits), number)) return false;
  name.remove_prefix(kDigits);
  // What is left after the digits is nothing, or a dash and a mark, nine characters together:
  // "00000042-0a1b2c3d.trash" gives 42. On false, number may already have been set.
  return name.empty() || (name.size() == 9 && name[0] == '-' && IsMark(name.substr(1)));
}

// The three forms differ from each other and from the record names and the lock, so all can share
// an entry's folder.
std::string KeptName(std::size_t n) { return std::to_string(n); }
std::string NowName(std::size_t n) { return "now-" + std::to_string(n); }
std::string RestoreName(std::size_t n) { return "restore-" + std::to_string(n); }

// Each line begins with its own line break, so the optional ones can be left out without a gap. An
// empty typed input leaves a blank after its key, which Words reads back as an empty second word.
std::string ManifestText(const JournalEntry& facts, std::string_view mark,
                         const std::map<std::size_t, StoredCommand::File>& files) {
  std::string text(kHeader);
  text += "\ntime " + std::to_string(facts.time);
  text += "\ncommand " + std::to_string(static_cast<int>(facts.command));
  // Entries written before saves were marked have no mark, and no line.
  if (!mark.empty()) {
    text += "\ntemporaries ";
    text += mark;
  }
  text += "\nfactor " + Escape(facts.typed.factor);
  text += "\nitem " + Escape(facts.typed.item);
  text += "\nrate " + Escape(facts.typed.rate);
  for (const std::string& monster : facts.typed.monsters) text += "\nmonster " + Escape(monster);
  // Only a command given an encoding has the line.
  if (facts.encoding) text += "\nencoding " + std::string(EncodingName(*facts.encoding));
  // Room for every file's line at once, rather than growing twice over.
  std::size_t room = text.size() + 8;
  // Escape makes at most three characters of a byte; 48 allows for the other words. This is only a
  // reservation, and a longer line still fits by growing the text.
  for (const auto& [n, file] : files) room += file.name.size() * 3 + 48;  // escaped
  text.reserve(room);
  for (const auto& [n, file] : files) {
    // Append is tested before inPlace, so a file with both set is written as an append. A table
    // must not have append set, as ParseManifest refuses that line. A replaced "a b.txt" of 120
    // bytes with number 0 gives "file 0 replace a%20b.txt 120".
    text += (file.table ? "\ntable " : "\nfile ") + std::to_string(n) +
            (file.append    ? " append "
             : file.inPlace ? " overwrite "
                            : " replace ") +
            Escape(file.name) + " " + std::to_string(file.oldSize);
  }
  text += "\n";
  text += kEnd;
  text += "\n";
  return text;
}

namespace {

// How the manifest says a file is written: any other word is damage.
bool IsWriteMode(std::string_view word, bool appendable) {
  return word == "replace" || word == "overwrite" || (appendable && word == "append");
}

}  // namespace

bool ParseManifest(std::string_view text, StoredCommand& entry, const FileSystem& fs) {
  std::vector<std::string_view> lines;
  ForEachLine(text, [&](std::string_view line) { lines.push_back(line); });
  // At least two lines, so that the header and the end are never the same line. A text cut short
  // lacks the end line and is refused.
  if (lines.size() < 2 || lines.front() != kHeader || lines.back() != kEnd) return false;
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    const std::vector<std::string_view> words = Words(lines[i]);
    const std::string_view key = words[0];
    // The lines between may come in any order. An absent one leaves its field as it was, which is
    // how an entry without a mark is read.
    if (words.size() == 2 && key == "time") {
      if (!ParseNumber(words[1], entry.facts.time)) return false;
    } else if (words.size() == 2 && key == "command") {
      int command = 0;
      // Checked before the cast, so no value outside these bounds becomes a Command. A command
      // numbered above RemoveFromListed would need this bound moved, or its own manifests would
      // read as damage.
      if (!ParseNumber(words[1], command) || command < 0 ||
          command > static_cast<int>(Command::RemoveFromListed))
        return false;
      entry.facts.command = static_cast<Command>(command);
    } else if (words.size() == 2 && key == "temporaries") {
      if (!IsMark(words[1])) return false;
      entry.mark = std::string(words[1]);
    } else if (words.size() == 2 && key == "factor") {
      entry.facts.typed.factor = Unescape(words[1]);
    } else if (words.size() == 2 && key == "item") {
      entry.facts.typed.item = Unescape(words[1]);
    } else if (words.size() == 2 && key == "rate") {
      entry.facts.typed.rate = Unescape(words[1]);
    } else if (words.size() == 2 && key == "encoding") {
      if (words[1] == EncodingName(FileEncoding::Gbk))
        entry.facts.encoding = FileEncoding::Gbk;
      else if (words[1] == EncodingName(FileEncoding::Utf8))
        entry.facts.encoding = FileEncoding::Utf8;
      else
        return false;
    } else if (words.size() == 2 && key == "monster") {
      entry.facts.typed.monsters.push_back(Unescape(words[1]));
    } else if (words.size() == 5 && key == "file") {
      std::size_t n = 0;
      StoredCommand::File file;
      // Set before the word is checked: an unknown word leaves both false, like "replace", until
      // IsWriteMode refuses it.
      file.append = words[2] == "append";
      file.inPlace = words[2] == "overwrite";
      file.name = Unescape(words[3]);
      if (!IsWriteMode(words[2], true) || !ParseNumber(words[1], n) ||
          !ParseNumber(words[4], file.oldSize) || !IsNameInsideFolder(file.name, fs))
        return false;
      // The number names the file's kept versions in the entry's folder, so two files with one
      // number would share them. Tables draw on the same numbers and are checked against the same
      // map.
      if (entry.files.count(n)) return false;
      entry.files[n] = std::move(file);
    } else if (words.size() == 5 && key == "table" && IsWriteMode(words[2], false)) {
      // A table is rewritten, never appended to; its path leads nowhere
      // but down from QuestDiary.
      std::size_t n = 0;
      StoredCommand::File file;
      file.table = true;
      file.inPlace = words[2] == "overwrite";
      file.name = Unescape(words[3]);
      // Filled only as a by-product of the check; the entry keeps the joined path.
      std::vector<std::string> names;
      if (!ParseNumber(words[1], n) || !ParseNumber(words[4], file.oldSize) ||
          !ParseTableRecordPath(file.name, fs, names) || entry.files.count(n))
        return false;
      entry.files[n] = std::move(file);
    } else {
      // An unknown key or a wrong number of words is damage, not skipped.
      return false;
    }
  }
  return true;
}

bool ParseTableRecordPath(std::string_view path, const FileSystem& fs,
                          std::vector<std::string>& names) {
  // "Sub/Drops.txt" gives "Sub" and "Drops.txt". An empty path, or a slash at the start, at the
  // end or doubled, yields an empty name and is refused. On false, names holds those read before
  // the bad one.
  names.clear();
  for (std::size_t start = 0;;) {
    const std::size_t slash = path.find('/', start);
    const std::string_view name = path.substr(start, slash - start);
    // The journal's own files in QuestDiary (its lock) are no table.
    if (name.empty() || !fs.IsPlainName(name) || name.starts_with(".droprate") ||
        std::any_of(name.begin(), name.end(), [&](char c) { return fs.IsSeparator(c); }))
      return false;
    names.emplace_back(name);
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

bool ParseCommitted(std::string_view text, StoredCommand& entry) {
  std::vector<std::string_view> lines;
  ForEachLine(text, [&](std::string_view line) { lines.push_back(line); });
  if (lines.empty() || lines.back() != kEnd) return false;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::vector<std::string_view> words = Words(lines[i]);
    if (words.size() == 3 && words[0] == "counts") {
      if (!ParseNumber(words[1], entry.facts.filesChanged) ||
          !ParseNumber(words[2], entry.facts.entriesChanged))
        return false;
    } else if (words.size() == 5 && words[0] == "file") {
      std::size_t n = 0;
      // Looked up before the operator[] below, which would otherwise add an empty file the
      // manifest never named.
      if (!ParseNumber(words[1], n) || !entry.files.count(n)) return false;
      StoredCommand::File& file = entry.files[n];
      file.changed = true;
      if (!ParseNumber(words[2], file.size) || !ParseNumber(words[3], file.modifiedNs))
        return false;
      // Taken as it stands; a wrong hash shows only when it is compared with one made from bytes.
      file.hash = std::string(words[4]);
    } else {
      return false;
    }
  }
  return true;
}

// The counts line is written first, so both totals must be known before the first Add.
CommittedRecord::CommittedRecord(std::size_t filesChanged, std::size_t entriesChanged)
    : text_("counts " + std::to_string(filesChanged) + " " + std::to_string(entriesChanged) +
            "\n") {
  // Room for a line of each file at once, rather than growing twice over.
  constexpr std::size_t kLine = 48;
  text_.reserve(text_.size() + filesChanged * kLine + 8);
}

void CommittedRecord::Add(const CommittedFile& file) {
  // The hash is not escaped: it must be one word without blanks, as HashText makes it, or
  // ParseCommitted would see a sixth word.
  text_ += "file " + std::to_string(file.n) + " " + std::to_string(file.size) + " " +
           std::to_string(file.modifiedNs) + " " + file.hash + "\n";
}

// Closes the record and gives its text away, so it is called once, after the last Add.
std::string CommittedRecord::Text() && {
  text_ += kEnd;
  text_ += "\n";
  return std::move(text_);
}

std::string UndoingText(const StoredCommand& entry) {
  std::string text;
  for (const std::size_t n : entry.undoingFiles) {
    text += std::to_string(n);
    const auto file = entry.files.find(n);
    // An append with bytes to cut off writes them after its number, as in "2 x%20y". One without
    // them writes the number alone, never "overwrite", which ParseUndoing would take for the
    // appended bytes themselves.
    if (file != entry.files.end() && !file->second.cutOff.empty()) {
      text += ' ';
      text += Escape(file->second.cutOff);
    } else if (file != entry.files.end() && file->second.inPlace && !file->second.append) {
      text += " overwrite";
    }
    text += "\n";
  }
  return text;
}

bool ParseUndoing(std::string_view text, StoredCommand& entry) {
  // The callback's return ends only its own line, so a failure is remembered here while the
  // remaining lines are still read.
  bool whole = true;
  entry.undoingFiles.clear();
  ForEachLine(text, [&](std::string_view line) {
    const std::vector<std::string_view> words = Words(line);
    std::size_t n = 0;
    // A word that is no number and a number the manifest lacks both end up as end(), so one test
    // refuses either.
    const auto file = ParseNumber(words[0], n) ? entry.files.find(n) : entry.files.end();
    if (file == entry.files.end() || words.size() > 2 ||
        (words.size() == 2 && !file->second.append && words[1] != "overwrite") ||
        (words.size() == 2 && words[1].empty())) {
      whole = false;
      return;
    }
    entry.undoingFiles.push_back(n);
    if (words.size() != 2) return;
    if (!file->second.append) {
      // Put back in place: the file has other names.
      file->second.inPlace = true;
      return;
    }
    // Only what the command appended, as its commit record has it, is ever
    // appended again.
    StoredCommand::File& appended = file->second;
    appended.cutOff = Unescape(words[1]);
    // The sizes are unsigned, so size must be known not to be below oldSize before they are
    // subtracted. With an old size of 100 and a size of 130, exactly 30 bytes must be held, and
    // their hash must equal the one in the commit record.
    if (!appended.changed || appended.size < appended.oldSize ||
        appended.cutOff.size() != appended.size - appended.oldSize ||
        ContentHash(appended.cutOff) != appended.hash)
      whole = false;
  });
  return whole;
}

}  // namespace droprate::droptable
