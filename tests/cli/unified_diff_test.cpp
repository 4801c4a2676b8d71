/*
 * Feeds lists of line events through a UnifiedDiffWriter and compares everything it writes with
 * the expected unified diff. Each test goes through Diff, which begins one file, passes the events
 * in order, ends the file and only then reads the stream, so when a hunk gets written is left
 * open. The expected strings fix the context kept, the line ranges and the order of lines within a
 * hunk.
 */
#include "cli/unified_diff.h"

#include <gtest/gtest.h>

#include <sstream>
#include <tuple>

namespace droprate::cli {
namespace {

using droptable::LineChange;
using Event = std::tuple<LineChange, std::string, std::string>;

Event Same(std::string line) { return {LineChange::Same, line, line}; }
Event Replaced(std::string before, std::string after) {
  return {LineChange::Replaced, std::move(before), std::move(after)};
}
Event Removed(std::string line) { return {LineChange::Removed, std::move(line), ""}; }
Event Added(std::string line) { return {LineChange::Added, "", std::move(line)}; }

// Both callbacks hand the text back unchanged, so the expected strings show the event text itself
// and the Gbk passed to BeginFile has no effect on it. The default limit of 1 MiB is far above
// these inputs; a test must pass a small one to see a run cut.
std::string Diff(const std::vector<Event>& events, std::size_t maxHunkBytes = 1 << 20) {
  std::ostringstream out;
  const auto same = [](std::string_view text) { return std::string(text); };
  const auto sameLine = [](std::string_view text, droptable::FileEncoding) {
    return std::string(text);
  };
  UnifiedDiffWriter writer(out, same, sameLine, maxHunkBytes);
  writer.BeginFile("a.txt", droptable::FileEncoding::Gbk);
  for (const auto& [change, before, after] : events) writer.Line(change, before, after);
  writer.EndFile();
  return out.str();
}

TEST(UnifiedDiff, NoChangeGivesNothing) { EXPECT_EQ(Diff({Same("a"), Same("b")}), ""); }

TEST(UnifiedDiff, ReplacedLinesWithContext) {
  std::vector<Event> events;
  for (int i = 1; i <= 12; ++i) events.push_back(Same(std::to_string(i)));
  events[1] = Replaced("2", "two");
  events[10] = Replaced("11", "eleven");
  EXPECT_EQ(Diff(events),
            "--- a.txt\n+++ a.txt\n"
            "@@ -1,5 +1,5 @@\n 1\n-2\n+two\n 3\n 4\n 5\n"
            "@@ -8,5 +8,5 @@\n 8\n 9\n 10\n-11\n+eleven\n 12\n");
}

TEST(UnifiedDiff, ChangesCloseTogetherShareOneHunk) {
  EXPECT_EQ(Diff({Replaced("a", "A"), Same("b"), Same("c"), Replaced("d", "D")}),
            "--- a.txt\n+++ a.txt\n@@ -1,4 +1,4 @@\n-a\n+A\n b\n c\n-d\n+D\n");
  // Neighbouring replacements are grouped: both old lines come first, then both new ones, not pair
  // by pair.
  EXPECT_EQ(Diff({Replaced("a", "A"), Replaced("b", "B")}),
            "--- a.txt\n+++ a.txt\n@@ -1,2 +1,2 @@\n-a\n-b\n+A\n+B\n");
}

TEST(UnifiedDiff, RemovedAndAppendedLines) {
  EXPECT_EQ(Diff({Removed("x"), Same("y"), Removed("x")}),
            "--- a.txt\n+++ a.txt\n@@ -1,3 +1,1 @@\n-x\n y\n-x\n");
  // A side without lines is written as 0,0, here the old one and in the next check the new one.
  EXPECT_EQ(Diff({Added("new")}), "--- a.txt\n+++ a.txt\n@@ -0,0 +1,1 @@\n+new\n");
  EXPECT_EQ(Diff({Removed("a")}), "--- a.txt\n+++ a.txt\n@@ -1,1 +0,0 @@\n-a\n");
  EXPECT_EQ(Diff({Same("1"), Same("2"), Same("3"), Same("4"), Added("new")}),
            "--- a.txt\n+++ a.txt\n@@ -2,3 +2,4 @@\n 2\n 3\n 4\n+new\n");
}

// A long run of changes is cut into hunks without context between them;
// each hunk's ranges still count its own lines.
TEST(UnifiedDiff, ALongRunIsCutIntoHunksThatStillApply) {
  EXPECT_EQ(
      Diff({Same("s"), Replaced("a", "A"), Replaced("b", "B"), Replaced("c", "C"), Same("t")}, 8),
      "--- a.txt\n+++ a.txt\n"
      "@@ -1,2 +1,2 @@\n s\n-a\n+A\n"
      "@@ -3,3 +3,3 @@\n-b\n-c\n+B\n+C\n t\n");
}

}  // namespace
}  // namespace droprate::cli
