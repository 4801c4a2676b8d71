#pragma once
// A drop file that could not be read or written, as data: what was being
// done, which file, and the platform's own error code and message, or the
// cause our own checks found. The faces word it (texts::FormatFileError and
// texts::DescribeFileError); the library writes no text of its own.

#include <string>

namespace droprate::droptable {

enum class FileErrorKind {
  Open,    // reading, or opening to append
  Create,  // replacing: the new file could not be made or put in place
  Write,   // writing, closing or flushing what was written
};

// Why, where our own checks know it; the front ends explain these in words
// of their own.
enum class FileErrorCause {
  System,             // a call failed: see code and message
  ReadOnly,           // the file is marked read-only
  Directory,          // a folder stands where a drop file should
  NotRegularFile,     // a pipe, a device or the like
  TooLarge,           // a drop file larger than any drop table (kLargestDropFile)
  OutOfMemory,        // the memory the work needed could not be had (path: the folder)
  ChangedMeanwhile,   // another program changed the file while the command ran
  LinkOutside,        // a link leading out of the drop directory
  LinkLoop,           // links leading on to links too many times, or round
  JournalDamaged,     // the journal holds a record that cannot be read or names a
                      // file outside the drop directory: nothing is done with it
  Journal,            // the journal's own folder or files cannot be made or changed
  NotTakenBack,       // a command cut short could not be taken back whole yet: path is the
                      // file or folder it stopped at, with the system's error
  JournalInTheWay,    // something that is not a folder stands where the journal goes
  JournalGone,        // the journal's folder went while a command ran
  TablesBusy,         // another command holds the shared tables' folder (QuestDiary)
  TablesPending,      // a command of another drop folder changed the tables and was cut short
                      // (path: that folder); its next command puts them right
  TablesFolderGone,   // the journal keeps tables, and no QuestDiary is beside the drop folder
  TablesOnOtherDisk,  // a table is on another disk than the journal: its old version could
                      // not be put back in one step
};

// What the system's error code means, where the platform knows it: the front
// ends say it in the operator's words.
enum class ErrorReason {
  Other,
  DiskFull,
  AccessDenied,    // the permission bits or the owner do not let this user (POSIX)
  SecurityDenied,  // refused by the entry's security settings or attributes (Windows)
  InUse,
  NotFound,
  ReadOnlyDisk,
  DeviceError,
  NameTooLong,
};

struct FileError {
  FileErrorKind kind = FileErrorKind::Open;
  std::string path;     // absolute
  int code = 0;         // the platform's error code; 0 for a refusal of our own
  std::string message;  // the platform's message, without a closing point; empty
                        // when our own checks refused (see cause)
  FileErrorCause cause = FileErrorCause::System;
  ErrorReason reason = ErrorReason::Other;
};

}  // namespace droprate::droptable
