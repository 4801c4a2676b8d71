#pragma once
// The words the window and the command line show for what the core reports:
// refusals, completion notices, the counts of a summary and what was passed
// over. The core itself only returns codes and data.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "droptable/command.h"
#include "droptable/summary.h"

namespace droprate::texts {

// Turns the raw bytes of a name or path into UTF-8 for display.
using DisplayName = std::function<std::string(std::string_view)>;

// The notice shown for a refusal, in UTF-8.
std::string_view RefusalNotice(droptable::Refusal refusal);
// "修改完成" or "删除完成".
std::string_view CompletionNotice(droptable::Command command);

// The counts as one line.
std::string DescribeCounts(const droptable::OperationSummary& summary);

// A heading and one line per skipped file or monster, with the system's
// messages; nothing when none was skipped.
std::vector<std::string> DescribeSkipped(const droptable::OperationSummary& summary,
                                         const DisplayName& displayName);

// Why a file or monster was passed over, shortly and in Chinese, without the
// system's own message.
std::string SkipReasonText(const droptable::SkippedFile& skipped);

// One skipped file or monster: its name quoted, why, and with
// withSystemMessage the system's own message in brackets.
std::string DescribeSkippedFile(const droptable::SkippedFile& skipped,
                                const DisplayName& displayName, bool withSystemMessage);

// What a file error means for the operator and what to do, in Chinese.
std::string FileErrorAdvice(const droptable::FileError& error);

// Files whose only change is their line breaks, for a dry run; nothing when
// there are none.
std::vector<std::string> DescribeLineBreaksOnly(const droptable::OperationSummary& summary,
                                                const DisplayName& displayName);

}  // namespace droprate::texts
