#pragma once

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace engine {

// A shared library the executable does not load at start-up: opened on the first function
// looked up in it, by its versioned name (the one its development package links against).
// Lookups may come from any thread.
class OnDemandLibrary {
 public:
  explicit OnDemandLibrary(const char* soname) : soname_(soname) {}
  OnDemandLibrary(const OnDemandLibrary&) = delete;
  OnDemandLibrary& operator=(const OnDemandLibrary&) = delete;

  // The function `name` of the library, or null when the library or the function is missing.
  template <typename Function>
  Function Find(const char* name) {
    void* library = Handle();
    return library ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
  }

  // Why the library could not be opened ("cannot load libX.so.1: ..."); empty while it could.
  const std::string& error() {
    Handle();
    return error_;
  }

 private:
  void* Handle() {
    std::call_once(opened_, [this] {
      handle_ = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
      if (!handle_) {
        const char* why = dlerror();
        error_ = std::string("cannot load ") + soname_ + ": " + (why ? why : "unknown error");
      }
    });
    return handle_;
  }

  const char* soname_;
  std::once_flag opened_;
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace engine
