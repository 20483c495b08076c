// The little COM the window needs, since MinGW has no WRL: an owning pointer,
// and handler objects whose one Invoke method calls a C++ function.
#pragma once

#include <windows.h>

#include <atomic>
#include <utility>

namespace ruro::shell {

// Owns one reference to a COM object.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr& other) : p_(other.p_) {
    if (p_ != nullptr) p_->AddRef();
  }
  ComPtr& operator=(ComPtr other) {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComPtr() { Reset(); }

  // Takes over a reference the caller already holds.
  static ComPtr Adopt(T* p) {
    ComPtr out;
    out.p_ = p;
    return out;
  }
  // A new reference to p.
  static ComPtr Share(T* p) {
    if (p != nullptr) p->AddRef();
    return Adopt(p);
  }

  void Reset() {
    if (p_ != nullptr) std::exchange(p_, nullptr)->Release();
  }
  // For an out-parameter: drops what was held.
  T** Put() {
    Reset();
    return &p_;
  }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

  template <typename U>
  ComPtr<U> As(const IID& iid) const {
    ComPtr<U> out;
    if (p_ != nullptr) p_->QueryInterface(iid, reinterpret_cast<void**>(out.Put()));
    return out;
  }

 private:
  T* p_ = nullptr;
};

namespace detail {
template <typename Method>
struct InvokeArgs;
template <typename I, typename A, typename B>
struct InvokeArgs<HRESULT (I::*)(A, B)> {
  using First = A;
  using Second = B;
};
}  // namespace detail

// A WebView2 handler (every one has Invoke with two arguments) calling fn.
template <typename Interface, typename Fn>
class Callback final : public Interface {
  using Args = detail::InvokeArgs<decltype(&Interface::Invoke)>;

 public:
  Callback(const IID& iid, Fn fn) : iid_(iid), fn_(std::move(fn)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(typename Args::First a, typename Args::Second b) override {
    return fn_(a, b);
  }

 private:
  const IID& iid_;
  Fn fn_;
  std::atomic<ULONG> refs_{1};
};

// A new handler, owned by the returned pointer: MakeCallback<ICoreWebView2XHandler>(IID_..., lambda).
template <typename Interface, typename Fn>
ComPtr<Interface> MakeCallback(const IID& iid, Fn fn) {
  return ComPtr<Interface>::Adopt(new Callback<Interface, Fn>(iid, std::move(fn)));
}

}  // namespace ruro::shell
