/*
 * Carries one window command from the typed fields to what the window shows afterwards:
 * RunFileCommand settles the folder, lets PrepareCommand refuse or accept, runs an accepted
 * command with its progress mapped to a bar, and returns a CommandOutcome. A refusal or a finished
 * run ends in a notice, a file error or an exception in an error report. The bar position is local
 * to the call, so nothing is kept here from one command to the next.
 */
#include "window_logic/window_logic.h"

#include "droptable/codepage.h"
#include "texts/texts.h"
#include "window_logic/drop_dir_field.h"

namespace droprate::window_logic {

using droptable::Command;

namespace {

// Copies just the fields of the command's own group in the window; the others stay as constructed,
// so text left in another group does not reach the command.
droptable::CommandFields FieldsFor(Command command, const WindowFields& fields) {
  droptable::CommandFields typed;
  switch (command) {
    case Command::ScaleAll:
      typed.factor = fields.scaleFactor;
      break;
    case Command::ScaleItem:
      typed.factor = fields.itemFactor;
      typed.item = fields.scaleItem;
      break;
    case Command::AddToAll:
    case Command::RemoveFromAll:
      typed.rate = fields.allRate;
      typed.item = fields.allItem;
      break;
    case Command::AddToListed:
    case Command::RemoveFromListed:
      typed.rate = fields.listedRate;
      typed.item = fields.listedItem;
      typed.monsters = fields.monsters;
      break;
  }
  return typed;
}

// The bar of each group: the share of files done, except for the listed
// monsters, whose bar fills once a file was worked on (removal) or when the
// command is over (adding).
int BarPosition(Command command, const droptable::Progress& progress) {
  switch (command) {
    case Command::RemoveFromListed:
      return progress.visited > 0 ? 100 : 0;
    case Command::AddToListed:
      return 0;
    default:
      // Multiplied before dividing and cut to a whole percent: 3 of 8 files give 300 / 8 = 37.
      return static_cast<int>(progress.done * 100 / progress.total);
  }
}

// The platform's text readable, with a closing point unless it ends in a mark
// that sorts before one.
std::string PlatformLine(const std::string& text) {
  std::string line = droptable::DisplayName(text);
  // Compared as an unsigned byte, so a line ending in a Chinese character (last byte 0x80 or
  // above) gets the point too; "!" (0x21) and ")" (0x29) sort before "." and get none.
  if (!line.empty() && static_cast<unsigned char>(line.back()) > '.') line += '.';
  return line;
}

}  // namespace

CommandOutcome RunFileCommand(Command command, const WindowFields& fields,
                              const ProgramPlace& program, droptable::FileSystem& fs,
                              const std::function<void(int)>& onBar) {
  int bar = 0;
  const auto moveBar = [&](int position) {
    if (position == bar) return;
    bar = position;
    onBar(position);
  };
  // Called directly, because moveBar would swallow a 0 while bar is already 0. It comes before the
  // checks, so a refused command shows an empty bar as well.
  onBar(0);

  CommandOutcome outcome;
  const ResolvedDropDir resolved = ResolveDropDir(fields.folder, program.folder);
  outcome.dropDir = resolved.dropDir;
  // Filled in before the command is prepared, so the field shows the program's folder even when a
  // refusal follows.
  if (resolved.tookProgramFolder) outcome.folderField = program.folder;

  const auto encode = [](std::string_view text) { return droptable::EncodeText(text); };
  const auto prepared =
      droptable::PrepareCommand(command, outcome.dropDir, FieldsFor(command, fields), encode, fs);
  if (const auto* refusal = std::get_if<droptable::Refusal>(&prepared)) {
    outcome.notice = Notice{std::string(texts::RefusalNotice(*refusal)), {}};
    return outcome;
  }

  droptable::RunOptions options;
  options.progress = [&](const droptable::Progress& progress) {
    moveBar(BarPosition(command, progress));
  };
  droptable::OperationSummary summary;
  try {
    summary = droptable::RunCommand(std::get<droptable::PreparedCommand>(prepared), fs, options);
  } catch (const std::exception& error) {  // running out of memory
    outcome.error = PlainErrorReport(error.what(), program);
    return outcome;
  }
  if (summary.stoppedBy) {
    outcome.error = FileErrorReport(*summary.stoppedBy, summary.filesWritten, program);
    return outcome;
  }
  // Reached after a run that neither threw nor stopped, so an adding that failed leaves the bar at
  // 0.
  if (command == Command::AddToListed) moveBar(100);
  outcome.notice = CompletionNotice(command, summary);
  return outcome;
}

ErrorReport FileErrorReport(const droptable::FileError& error, std::size_t filesChanged,
                            const ProgramPlace& program) {
  std::string text = PlatformLine(droptable::FormatFileError(error));
  text.append("\n").append(texts::FileErrorAdvice(error));
  if (filesChanged > 0)
    text.append("\n命令已停止，此前已改写 ")
        .append(std::to_string(filesChanged))
        .append(" 个文件。");
  else
    text.append("\n命令已停止，还没有改动任何文件。");
  return {ApplicationTitle(program.file), std::move(text)};
}

ErrorReport PlainErrorReport(const std::string& text, const ProgramPlace& program) {
  return {ApplicationTitle(program.file), PlatformLine(text)};
}

Notice CompletionNotice(Command command, const droptable::OperationSummary& summary) {
  Notice notice;
  notice.text = texts::CompletionNotice(command);
  notice.text.append("\n").append(texts::DescribeCounts(summary));
  // An operator who picked the wrong folder sees it at once.
  if (!droptable::IsListed(command) && summary.filesVisited == 0 && summary.skipped.empty())
    notice.text.append("\n没有找到爆率文件");
  const auto& skipped = summary.skipped;
  if (skipped.empty()) return notice;
  notice.text.append("\n跳过 ").append(std::to_string(skipped.size())).append(" 项：");
  for (std::size_t i = 0; i < skipped.size(); ++i) {
    // The text names the first kNamesInNotice entries and then gives the number left over; the
    // details take in the whole list.
    if (i < kNamesInNotice)
      notice.text.append("\n  ").append(
          texts::DescribeSkippedFile(skipped[i], droptable::DisplayName, false));
    if (!notice.details.empty()) notice.details.append("\n");
    notice.details.append(texts::DescribeSkippedFile(skipped[i], droptable::DisplayName, true));
  }
  if (skipped.size() > kNamesInNotice)
    notice.text.append("\n  …还有 ")
        .append(std::to_string(skipped.size() - kNamesInNotice))
        .append(" 项");
  return notice;
}

// Takes the name after the last separator up to its first point, then changes ASCII letters alone:
// "/opt/MY.Tool.exe" gives "My". With no separator, npos + 1 wraps to 0 and the whole text is
// used.
std::string ApplicationTitle(const std::string& programPath) {
  std::string name = programPath.substr(programPath.find_last_of("/\\") + 1);
  name = name.substr(0, name.find('.'));
  // A file name that begins with a point is cut to nothing and has no first letter to raise.
  if (name.empty()) return name;
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return name;
}

}  // namespace droprate::window_logic
