// The one way a service is swapped: real in the programs, scripted in tests.
//
// Service<Interface>::Get() is the implementation in use.  Nothing is in use
// until someone installs one with a Service<Interface>::Use object, which
// holds it for its own lifetime and then puts back what was there before:
//
//   http::InterfaceLinks links;                            // in main()
//   os::Service<http::NetworkLinks>::Use useLinks(links);
//
// The programs install the real services at the top of main() (see
// os/real_services.h); a test installs a scripted one for one case.  Using an
// interface therefore never links its real implementation.  Install before
// starting threads that use a service; Get() itself only reads.
#pragma once

#include <typeinfo>
#include <utility>

namespace os {

// Reports a service that was used before any was installed, then aborts: a
// program that forgot its set-up cannot do anything sensible.
[[noreturn]] void ServiceMissing(const char* interfaceName);

template <class Interface>
class Service {
 public:
  [[nodiscard]] static Interface& Get() {
    if (current_ == nullptr) ServiceMissing(typeid(Interface).name());
    return *current_;
  }

  // Installs an implementation for this object's lifetime; does not own it.
  class Use {
   public:
    explicit Use(Interface& implementation)
        : previous_(std::exchange(current_, &implementation)) {}
    ~Use() { current_ = previous_; }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    Interface* previous_;
  };

 private:
  static inline Interface* current_ = nullptr;
};

}  // namespace os
