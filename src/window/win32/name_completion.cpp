/*
 * Connects an edit field to the shell's autocomplete through a COM enumerator that holds the names
 * as UTF-16. The first SetNames call creates the enumerator and attaches it to the field; later
 * calls only swap its list. Each call that has an autocomplete object then has the shell enumerate
 * afresh. Lifetimes follow COM reference counts, so the enumerator can outlive the NameCompletion
 * that made it while the shell still holds it.
 */
#include "window/win32/name_completion.h"

#include <objbase.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shobjidl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "droptable/platform/win32/utf16.h"

namespace droprate::window::win32 {

// The names, enumerated as the shell asks for them (on a thread of its own,
// so the list is guarded).
class NameCompletion::Source final : public IEnumString {
 public:
  void Set(std::vector<std::wstring> names) {
    // List and position change under one lock, so a concurrent Next can't apply an old position to
    // new names.
    const std::lock_guard<std::mutex> lock(mutex_);
    names_ = std::move(names);
    next_ = 0;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IEnumString)) {
      *out = static_cast<IEnumString*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because no member may be read after the delete.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  // Hands out copies from the COM allocator, which the caller frees. With three names and a count
  // of two, the first call gives two and S_OK, the second gives one and S_FALSE.
  HRESULT STDMETHODCALLTYPE Next(ULONG count, LPOLESTR* out, ULONG* fetched) override {
    if (!out) return E_POINTER;
    const std::lock_guard<std::mutex> lock(mutex_);
    ULONG given = 0;
    for (; given < count && next_ < names_.size(); ++given, ++next_) {
      const std::wstring& name = names_[next_];
      const std::size_t bytes = (name.size() + 1) * sizeof(wchar_t);
      auto* copy = static_cast<LPOLESTR>(::CoTaskMemAlloc(bytes));
      // Out of memory ends the batch early; the copies already made still count as given.
      if (!copy) break;
      std::memcpy(copy, name.c_str(), bytes);
      out[given] = copy;
    }
    if (fetched) *fetched = given;
    return given == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    next_ = std::min(names_.size(), next_ + count);
    return next_ < names_.size() ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    const std::lock_guard<std::mutex> lock(mutex_);
    next_ = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumString** out) override {
    if (!out) return E_POINTER;
    auto* clone = new Source;
    {
      // Only this object's lock is needed, as no one else can reach the clone yet.
      const std::lock_guard<std::mutex> lock(mutex_);
      clone->names_ = names_;
      clone->next_ = next_;
    }
    *out = clone;
    return S_OK;
  }

 private:
  // Private, so that outside code has to go through Release.
  ~Source() = default;
  // Starts at one, the reference held by whoever called new.
  std::atomic<ULONG> references_{1};
  std::mutex mutex_;
  std::vector<std::wstring> names_;
  std::size_t next_ = 0;
};

NameCompletion::~NameCompletion() {
  if (autoComplete_) autoComplete_->Release();
  if (source_) source_->Release();
}

void NameCompletion::SetNames(const std::vector<std::string>& names) {
  std::vector<std::wstring> wide;
  for (const std::string& name : names) wide.push_back(droptable::win32::Widen(name));
  // Runs once, even if the setup fails: source_ is then already set, and later calls merely refill
  // it with autoComplete_ still null.
  if (!source_) {
    source_ = new Source;
    IAutoComplete2* complete = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_AutoComplete, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IAutoComplete2, reinterpret_cast<void**>(&complete))) ||
        !complete)
      return;
    if (FAILED(complete->Init(field_, source_, nullptr, nullptr))) {
      complete->Release();
      return;
    }
    complete->SetOptions(ACO_AUTOSUGGEST | ACO_UPDOWNKEYDROPSLIST);
    autoComplete_ = complete;
  }
  // The list must be replaced before the reset below, or the shell could read the old names again.
  source_->Set(std::move(wide));
  // The shell keeps what it enumerated: it asks again for the new names.
  IAutoCompleteDropDown* dropDown = nullptr;
  if (autoComplete_ &&
      SUCCEEDED(autoComplete_->QueryInterface(IID_IAutoCompleteDropDown,
                                              reinterpret_cast<void**>(&dropDown))) &&
      dropDown) {
    dropDown->ResetEnumerator();
    dropDown->Release();
  }
}

}  // namespace droprate::window::win32
