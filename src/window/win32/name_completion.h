#pragma once
// Offers names as a field is typed into: the shell's autocomplete (a list
// that drops down below the field, letter case aside) over a list of our own,
// which can be replaced at any time.

#include <windows.h>

#include <string>
#include <vector>

namespace droprate::window::win32 {

class NameCompletion {
 public:
  explicit NameCompletion(HWND field) : field_(field) {}
  ~NameCompletion();
  NameCompletion(const NameCompletion&) = delete;
  NameCompletion& operator=(const NameCompletion&) = delete;

  // Names in UTF-8. Where the shell has no autocomplete, nothing is offered.
  void SetNames(const std::vector<std::string>& names);

 private:
  class Source;
  HWND field_;
  Source* source_ = nullptr;
  struct IUnknown* autoComplete_ = nullptr;
};

}  // namespace droprate::window::win32
