#pragma once
// Where an item drops, and what a monster drops, read and never written:
//   targets (every drop file, or the listed monsters') -> each file read in
//   its own encoding -> every line that is an entry of the item (by the
//   rules scaling one item uses), or every entry of a monster's table ->
//   found entries, from the most common chance to the rarest.
// An entry inside a #CHILD group drops as often as its group does, then by
// its own chance: it is sorted by its header's chance first. A commented-out
// entry is found and marked, since it is what an operator looks for before
// putting it back, and comes after every entry that drops.
// A "#CALL" line's section of a shared table (called_tables.h) is read as
// part of the calling monster's table, under each monster that calls it;
// inside a group, its entries are the group's. Without an item, a monster's
// own entries come first, then each called section's.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "droptable/called_tables.h"
#include "droptable/drop_directory.h"
#include "droptable/encoding.h"
#include "droptable/file_error.h"
#include "droptable/file_system.h"
#include "droptable/inputs.h"
#include "droptable/summary.h"
#include "droptable/targets.h"

namespace droprate::droptable {

struct FoundEntry {
  std::string fileName;  // as the folder lists it, bytes
  std::string monster;   // the file's name without ".txt"
  std::size_t line = 0;  // from 1
  FileEncoding encoding = FileEncoding::Gbk;
  std::string text;    // the whole line, in the file's encoding
  std::string chance;  // as written, "1/500"
  std::string group;   // the group header's chance as written; empty outside a group
  bool commented = false;
  // The chances as numbers, 0 where one cannot be read.
  long double odds = 0;
  long double groupOdds = 1;
  // Found in a section the monster's file calls: the table's path from the
  // drop folder ("../QuestDiary/爆率文件/新手小怪.txt") and its own name;
  // line and encoding are then the table's. part counts the file's calls
  // followed, from 1; 0 for the file's own lines.
  std::string tablePath;
  std::string tableName;
  std::size_t part = 0;
};

struct FindResult {
  std::vector<FoundEntry> entries;   // the most common first
  std::vector<SkippedFile> skipped;  // listed monsters without a file, and the like
  std::size_t filesRead = 0;
  // Searching every drop file for an item: the ".txt" files in subfolders,
  // which were not searched.
  std::size_t txtInSubfolders = 0;
  // Calls that could not be followed, each with its file and line.
  std::vector<CallProblem> unfollowedCalls;
  // A file that could not be read: nothing is said about what it holds.
  std::optional<FileError> stoppedBy;
};

// Every entry of the item in the targets; with no item, every entry.
FindResult FindEntries(const DropDirectory& directory, const Targets& targets,
                       const std::optional<Item>& item, FileSystem& fs);

// The monsters the entries name, each once.
std::size_t MonstersOf(const std::vector<FoundEntry>& entries);

}  // namespace droprate::droptable
