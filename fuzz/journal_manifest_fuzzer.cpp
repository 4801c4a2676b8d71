// A manifest round-trips: what ManifestText writes, ParseManifest reads back
// the same (any bytes in the typed inputs and names, any numbers), and a
// manifest it accepts, written again, reads back the same. Bytes that are no
// manifest are refused, never a crash.
// The input: its last byte chooses the property (odd: the rest is manifest
// text; even: the rest gives a command's facts).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "droptable/journal_format.h"
#include "droptable/system_file_system.h"

namespace {

using droprate::droptable::StoredCommand;

bool Same(const StoredCommand& a, const StoredCommand& b) {
  if (a.mark != b.mark || a.facts.time != b.facts.time || a.facts.command != b.facts.command ||
      a.facts.typed.factor != b.facts.typed.factor || a.facts.typed.item != b.facts.typed.item ||
      a.facts.typed.rate != b.facts.typed.rate ||
      a.facts.typed.monsters != b.facts.typed.monsters || a.facts.encoding != b.facts.encoding ||
      a.files.size() != b.files.size())
    return false;
  for (const auto& [n, file] : a.files) {
    const auto other = b.files.find(n);
    if (other == b.files.end() || other->second.append != file.append ||
        other->second.name != file.name || other->second.oldSize != file.oldSize)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const droprate::droptable::FileSystem& fs = droprate::droptable::SystemFileSystem();
  FuzzedDataProvider input(data, size);
  if (input.ConsumeBool()) {
    // Any text: refused, or read back the same once written again.
    const std::string text = input.ConsumeRemainingBytesAsString();
    StoredCommand read;
    if (!droprate::droptable::ParseManifest(text, read, fs)) return 0;
    StoredCommand again;
    if (!droprate::droptable::ParseManifest(
            droprate::droptable::ManifestText(read.facts, read.mark, read.files), again, fs) ||
        !Same(read, again))
      std::abort();
    return 0;
  }
  // Facts drawn from the input: written, then read back the same.
  StoredCommand written;
  written.facts.time = input.ConsumeIntegral<std::int64_t>();
  written.facts.command = static_cast<droprate::droptable::Command>(input.ConsumeIntegralInRange(
      0, static_cast<int>(droprate::droptable::Command::RemoveFromListed)));
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 8; ++i) written.mark.push_back(kHex[input.ConsumeIntegralInRange(0, 15)]);
  written.facts.typed.factor = input.ConsumeRandomLengthString(64);
  written.facts.typed.item = input.ConsumeRandomLengthString(64);
  written.facts.typed.rate = input.ConsumeRandomLengthString(64);
  const int monsters = input.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < monsters; ++i)
    written.facts.typed.monsters.push_back(input.ConsumeRandomLengthString(32));
  const int encoding = input.ConsumeIntegralInRange(0, 2);
  if (encoding > 0)
    written.facts.encoding = encoding == 1 ? droprate::droptable::FileEncoding::Gbk
                                           : droprate::droptable::FileEncoding::Utf8;
  bool namesInside = true;
  const int files = input.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < files; ++i) {
    StoredCommand::File file;
    file.append = input.ConsumeBool();
    file.name = input.ConsumeRandomLengthString(32);
    file.oldSize = input.ConsumeIntegral<std::uint64_t>();
    // A name that is not a plain name inside the folder is refused on reading.
    if (file.name.empty() || !fs.IsPlainName(file.name) ||
        file.name == droprate::droptable::kJournalFolderName)
      namesInside = false;
    written.files[input.ConsumeIntegralInRange<std::size_t>(0, 1000)] = std::move(file);
  }
  StoredCommand read;
  const bool parsed = droprate::droptable::ParseManifest(
      droprate::droptable::ManifestText(written.facts, written.mark, written.files), read, fs);
  if (namesInside && (!parsed || !Same(written, read))) std::abort();
  return 0;
}
