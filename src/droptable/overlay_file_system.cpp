/*
 * Reads look in written_ first and go to the wrapped file system only when the path has no entry
 * there. Both appends start from ReadFile, so they build on earlier writes of the run, then store
 * the whole new content. A write to a path outside keep_ leaves no entry, so later reads of it
 * still show the disk.
 */
#include "droptable/overlay_file_system.h"

namespace droprate::droptable {

std::optional<FileError> OverlayFileSystem::ReadFile(const std::string& path, std::string& bytes) {
  if (const auto found = written_.find(path); found != written_.end()) {
    bytes = found->second;
    return std::nullopt;
  }
  return ForwardingFileSystem::ReadFile(path, bytes);
}

std::optional<FileError> OverlayFileSystem::ReadFileHead(const std::string& path,
                                                         std::string& bytes, std::size_t limit) {
  if (const auto found = written_.find(path); found != written_.end()) {
    bytes = found->second.substr(0, limit);
    return std::nullopt;
  }
  return ForwardingFileSystem::ReadFileHead(path, bytes, limit);
}

std::optional<FileError> OverlayFileSystem::ReplaceFile(const std::string& path,
                                                        std::string_view bytes) {
  // Success is reported even when the bytes are dropped.
  if (keep_.count(path)) written_[path] = bytes;
  return std::nullopt;
}

std::optional<FileError> OverlayFileSystem::AppendToFile(const std::string& path,
                                                         std::string_view bytes,
                                                         std::string_view lineEnd,
                                                         Appended& appended) {
  // Read as the disk would be read, so that what cannot be appended to on the
  // disk is refused here too.
  std::string content;
  if (auto error = ReadFile(path, content)) return error;
  // Set before the keep_ test, so the caller learns it for dropped writes too. With "\n" as
  // lineEnd, appending "c" to "a\nb" gives "a\nb\nc"; empty content gets no line end.
  appended.lineEnded = !content.empty() && content.back() != '\r' && content.back() != '\n';
  if (!keep_.count(path)) return std::nullopt;
  if (appended.lineEnded) content.append(lineEnd);
  content.append(bytes);
  written_[path] = std::move(content);
  return std::nullopt;
}

std::optional<FileError> OverlayFileSystem::AppendAfterLooking(const std::string& path,
                                                               std::size_t limit,
                                                               const AppendChooser& choose) {
  // Shown the bytes as the disk would show them, this run's writes and all.
  std::string content;
  if (auto error = ReadFile(path, content)) return error;
  std::string bytes;
  if (auto error = LookAndChoose(
          content.size(), limit,
          [&](std::uint64_t from, std::string_view& shown) -> std::optional<FileError> {
            // The view points into content, which must stay unchanged until LookAndChoose returns;
            // a from beyond its size makes substr throw.
            shown = std::string_view(content).substr(static_cast<std::size_t>(from));
            return std::nullopt;
          },
          choose, bytes))
    return error;
  // No bytes chosen means no entry, so the path keeps reading as before.
  if (bytes.empty() || !keep_.count(path)) return std::nullopt;
  content.append(bytes);
  written_[path] = std::move(content);
  return std::nullopt;
}

}  // namespace droprate::droptable
