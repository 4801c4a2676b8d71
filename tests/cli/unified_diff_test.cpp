#include "cli/unified_diff.h"

#include <gtest/gtest.h>

namespace droprate::cli {
namespace {

using Lines = std::vector<std::string>;

std::string Diff(const Lines& before, const Lines& after) {
  return UnifiedDiff("a.txt", before, after, [](std::string_view line) { return std::string(line); });
}

TEST(UnifiedDiff, NoChangeGivesNothing) { EXPECT_EQ(Diff({"a", "b"}, {"a", "b"}), ""); }

TEST(UnifiedDiff, ReplacedLinesWithContext) {
  const Lines before{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
  Lines after = before;
  after[1] = "two";
  after[10] = "eleven";
  EXPECT_EQ(Diff(before, after),
            "--- a.txt\n+++ a.txt\n"
            "@@ -1,5 +1,5 @@\n 1\n-2\n+two\n 3\n 4\n 5\n"
            "@@ -8,5 +8,5 @@\n 8\n 9\n 10\n-11\n+eleven\n 12\n");
}

TEST(UnifiedDiff, ChangesCloseTogetherShareOneHunk) {
  EXPECT_EQ(Diff({"a", "b", "c", "d"}, {"A", "b", "c", "D"}),
            "--- a.txt\n+++ a.txt\n@@ -1,4 +1,4 @@\n-a\n+A\n b\n c\n-d\n+D\n");
}

TEST(UnifiedDiff, RemovedAndAppendedLines) {
  EXPECT_EQ(Diff({"x", "y", "x"}, {"y"}), "--- a.txt\n+++ a.txt\n@@ -1,3 +1,1 @@\n-x\n y\n-x\n");
  EXPECT_EQ(Diff({}, {"new"}), "--- a.txt\n+++ a.txt\n@@ -0,0 +1,1 @@\n+new\n");
  EXPECT_EQ(Diff({"a"}, {}), "--- a.txt\n+++ a.txt\n@@ -1,1 +0,0 @@\n-a\n");
}

}  // namespace
}  // namespace droprate::cli
