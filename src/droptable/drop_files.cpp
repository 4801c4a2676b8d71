/*
 * Reads, replaces and appends to drop files through the file system object, and refuses those that
 * may not be used. Each operation on a single file first goes through Resolve, which follows links
 * and inspects what stands at the end; reads and writes then use the resolved path, while errors
 * carry the path the caller gave. Saving also passes CheckWritable; appending turns to it only for
 * a file it cannot write directly. The object holds references to the file system and the
 * directory, so both must outlive it.
 */
#include "droptable/drop_files.h"

#include "droptable/encoding.h"

namespace droprate::droptable {

namespace {

// Counts entries inspected, the starting path included: 39 links and then a file are followed, a
// 40th link is refused.
constexpr int kMaxLinkHops = 40;

// A failure of the file system, reported under the drop file's own path.
std::optional<FileError> Named(std::optional<FileError> error, const std::string& path) {
  if (error) error->path = path;
  return error;
}

}  // namespace

// A relative target counts from the folder the link stands in: for "/drops/A.txt" and target
// "B.txt", the name is stripped back to "/drops/" and the result is "/drops/B.txt".
std::string LinkDestination(FileSystem& fs, std::string_view linkPath, std::string_view target) {
  if (fs.IsAbsolute(target)) return fs.AbsolutePath(target);
  std::string base = fs.AbsolutePath(linkPath);
  while (!base.empty() && !fs.IsSeparator(base.back())) base.pop_back();
  return fs.AbsolutePath(base.append(target));
}

FileError DropFiles::ErrorOf(FileErrorKind kind, const std::string& path, Condition condition,
                             FileErrorCause cause) const {
  return FileErrorOf(kind, path, fs_.ErrorFor(condition), cause);
}

std::optional<FileError> DropFiles::RealPathOf(const std::string& path, std::string& real) const {
  EntryInfo info;
  return Resolve(path, FileErrorKind::Open, real, info);
}

std::optional<std::string> DropFiles::RealPathOf(const std::string& path) const {
  std::string target;
  EntryInfo info;
  if (Resolve(path, FileErrorKind::Open, target, info)) return std::nullopt;
  return target;
}

std::optional<FileError> DropFiles::Resolve(const std::string& path, FileErrorKind kind,
                                            std::string& target, EntryInfo& info) const {
  target = path;
  for (int hop = 0;; ++hop) {
    if (hop == kMaxLinkHops)
      return ErrorOf(kind, path, Condition::TooManyLinks, FileErrorCause::LinkLoop);
    if (auto error = fs_.Inspect(target, info)) return FileErrorOf(kind, path, *error);
    if (info.kind != EntryKind::Link) break;
    target = LinkDestination(fs_, target, info.linkTarget);
    // A link may lead to another drop file, never out of the drop directory:
    // a drop pack from elsewhere must not reach the operator's own files.
    // Drop files stand at the folder's top level, so a link leads to one
    // there or nowhere: a folder between (a link among them could still
    // lead outside; the journal's own) is out of its reach.
    if (!directory_.Holds(target) ||
        target.find_first_of(fs_.Separator(), directory_.path().size()) != std::string::npos)
      return FileError{kind, path, 0, {}, FileErrorCause::LinkOutside};
  }
  return std::nullopt;
}

std::optional<FileError> DropFiles::Identify(const std::string& path,
                                             FileIdentity& identity) const {
  std::string target;
  EntryInfo info;
  if (auto error = Resolve(path, FileErrorKind::Open, target, info)) return error;
  if (auto error = fs_.IdentifyInspected(target, info, identity))
    return FileErrorOf(FileErrorKind::Open, path, *error);
  return std::nullopt;
}

// Two marks are enough: the little-endian UTF-32 mark begins with FF FE, and the big-endian one
// holds NUL bytes, which the search below finds.
bool IsNotText(std::string_view bytes, bool fromStart) {
  if (fromStart && (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))) return true;
  return bytes.find('\0') != std::string_view::npos;
}

std::optional<FileError> DropFiles::Load(const std::string& path, std::string& bytes) const {
  std::string target;
  EntryInfo info;
  if (auto error = Resolve(path, FileErrorKind::Open, target, info)) return error;
  if (info.size > kLargestDropFile)
    return FileError{FileErrorKind::Open, path, 0, {}, FileErrorCause::TooLarge};
  return Named(fs_.ReadFile(target, bytes), path);
}

// After "a" the line "b" is written as CR LF, "b", CR LF; after "a" and a line feed, or in an
// empty file, as "b", CR LF. The 4 bytes reserved beyond the line are for these two breaks.
std::string AppendedLine(std::string_view content, bool whole, std::string_view line) {
  const bool endLine = !content.empty() && content.back() != '\r' && content.back() != '\n' &&
                       !(whole && content == kUtf8Bom);
  std::string bytes;
  bytes.reserve(line.size() + 4);
  if (endLine) bytes.append("\r\n");
  bytes.append(line).append("\r\n");
  return bytes;
}

std::optional<FileError> DropFiles::CheckWritable(const std::string& path, FileErrorKind kind,
                                                  std::string& target, EntryInfo* found) const {
  EntryInfo own;
  EntryInfo& info = found ? *found : own;
  if (auto error = Resolve(path, kind, target, info)) return error;
  switch (info.kind) {
    case EntryKind::File:
      break;
    case EntryKind::Missing:
      // Saving makes a missing file; appending never does.
      if (kind == FileErrorKind::Create) return std::nullopt;
      return ErrorOf(kind, path, Condition::NotFound);
    case EntryKind::Directory:
      return ErrorOf(kind, path, Condition::IsDirectory, FileErrorCause::Directory);
    // A link does not get this far, since Resolve returns without an error only at an entry that
    // is not one.
    default:
      return FileError{kind, path, 0, {}, FileErrorCause::NotRegularFile};
  }
  // Checked by hand: root may write anything, but a read-only drop file is
  // one the operator meant to protect.
  if (info.readOnly) return ErrorOf(kind, path, Condition::AccessDenied, FileErrorCause::ReadOnly);
  return std::nullopt;
}

std::optional<FileError> DropFiles::CheckSavable(const std::string& path) const {
  std::string target;
  return CheckWritable(path, FileErrorKind::Create, target);
}

std::optional<FileError> DropFiles::Save(const std::string& path, std::string_view bytes) const {
  std::string target;
  if (auto error = CheckWritable(path, FileErrorKind::Create, target)) return error;
  // Replaces the resolved target, not path, so a link stays in place and the file it leads to gets
  // the bytes.
  return Named(fs_.ReplaceFile(target, bytes), path);
}

std::optional<FileError> DropFiles::Append(const std::string& path, std::string_view text) const {
  // Three bytes are enough to look at: the last one shows whether the line is ended, and all three
  // whether the file is only a byte-order mark.
  return AppendAfterLooking(path, kUtf8Bom.size(),
                            [&](std::string_view content, bool whole, bool&,
                                std::string& bytes) -> std::optional<FileError> {
                              bytes = AppendedLine(content, whole, text);
                              return std::nullopt;
                            });
}

std::optional<FileError> DropFiles::AppendAfterLooking(
    const std::string& path, std::size_t limit, const FileSystem::AppendChooser& choose) const {
  std::string target;
  EntryInfo info;
  if (auto error = Resolve(path, FileErrorKind::Open, target, info)) return error;
  if (info.size > kLargestDropFile)
    return FileError{FileErrorKind::Open, path, 0, {}, FileErrorCause::TooLarge};
  if (info.kind == EntryKind::File && !info.readOnly)
    return Named(fs_.AppendAfterLooking(target, limit, choose), path);
  // Read as an append would read it; the refusal comes only with bytes to write.
  std::string read;
  std::string bytes;
  // The view given to choose points into read, which is why read is declared outside the lambda.
  if (auto error = LookAndChoose(
          info.size, limit,
          [&](std::uint64_t from, std::string_view& content) -> std::optional<FileError> {
            if (auto error =
                    from == 0 ? fs_.ReadFile(target, read) : fs_.ReadFileFrom(target, from, read))
              return Named(std::move(error), path);
            content = read;
            return std::nullopt;
          },
          choose, bytes))
    return error;
  // With nothing to append, a read-only file is no error. Otherwise the chosen bytes are dropped
  // and CheckWritable words the refusal; its kind is Open, so a missing file is an error here, not
  // one to create.
  if (bytes.empty()) return std::nullopt;
  return CheckWritable(path, FileErrorKind::Open, target);
}

std::optional<FileError> DropFiles::Flush() const {
  auto error = fs_.FlushFileSystem(directory_.path());
  if (!error) return std::nullopt;
  return FileErrorOf(FileErrorKind::Write, directory_.path(), *error);
}

}  // namespace droprate::droptable
