/*
 * Settles the encoding of one file, with a vote of the folder as the last resort. Of notes what
 * the bytes decide while no vote was taken, then answers early where it can; bytes left undecided
 * go on to Majority. That counts on its first call and afterwards repeats the stored result, error
 * included.
 */
#include "droptable/folder_encodings.h"

#include "droptable/targets.h"

namespace droprate::droptable {

std::optional<FileError> FolderEncodings::Of(const std::string& path, std::string_view bytes,
                                             bool beyondAscii, OfFile& of) {
  const std::optional<FileEncoding> decided = DetectEncoding(bytes);
  // Kept for the vote until it is taken: the first reading stays.
  if (!counted_ && keepReadings_) readBefore_.emplace(path, decided);
  // Set before the vote, so a call that ends in an error leaves GBK, not known.
  of = {FileEncoding::Gbk, false};
  if (forced_) of = {*forced_, true};
  if (forced_ || decided) {
    if (!forced_) of = {*decided, true};
    return std::nullopt;
  }
  if (!beyondAscii && IsAscii(bytes)) return std::nullopt;
  std::optional<FileEncoding> majority;
  if (auto error = Majority(majority)) return error;
  of = {majority.value_or(FileEncoding::Gbk), majority.has_value()};
  return std::nullopt;
}

std::optional<FileError> FolderEncodings::Majority(std::optional<FileEncoding>& majority) {
  if (!counted_) {
    // Set before counting, so a vote that failed is not taken again.
    counted_ = true;
    std::size_t gbk = 0, utf8 = 0;
    const DropDirectory& directory = files_.directory();
    const Targets every = Targets::EveryDropFile(directory, fs_);
    if (every.ListingError()) voteError_ = every.ListingError();
    std::string bytes;
    for (std::size_t i = 0; i < every.size() && !voteError_; ++i) {
      const std::string path = directory.PathOf(every.FileName(i));
      std::optional<FileEncoding> decided;
      // A file noted as undecided is found here too: it is not read again and casts no vote.
      if (const auto read = readBefore_.find(path); read != readBefore_.end()) {
        decided = read->second;
      } else if (auto error = files_.Load(path, bytes)) {
        // A read that failed leaves the vote unknown; what our own checks
        // refuse is no drop table to read, and has no say.
        if (error->cause == FileErrorCause::System) voteError_ = std::move(error);
      } else if (!IsNotText(bytes, true)) {
        decided = DetectEncoding(bytes);
      }
      if (decided) ++(*decided == FileEncoding::Utf8 ? utf8 : gbk);
    }
    // 2 to 2 gives GBK; 0 to 0 leaves none.
    if (gbk + utf8 > 0) majority_ = utf8 > gbk ? FileEncoding::Utf8 : FileEncoding::Gbk;
    readBefore_.clear();
  }
  majority = majority_;
  return voteError_;
}

}  // namespace droprate::droptable
