// libpulse's handles, each with one owner, and its threaded main loop's
// lock held for a scope.
#pragma once

#include <pulse/context.h>
#include <pulse/operation.h>
#include <pulse/stream.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

#include <memory>

namespace os::pulse {

// Stops the loop's thread, then frees the loop: after that no callback runs.
struct ThreadedMainloopDeleter {
  void operator()(pa_threaded_mainloop* mainloop) const { pa_threaded_mainloop_free(mainloop); }
};
using ThreadedMainloop = std::unique_ptr<pa_threaded_mainloop, ThreadedMainloopDeleter>;

// Tells nobody of its end any more, leaves the server, and lets go.
struct ContextDeleter {
  void operator()(pa_context* context) const {
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_set_subscribe_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
};
using Context = std::unique_ptr<pa_context, ContextDeleter>;

// Tells nobody of its end any more, stops playing at once, and lets go.
struct StreamDeleter {
  void operator()(pa_stream* stream) const {
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    // A stream that has failed is no longer connected.
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
      static_cast<void>(pa_stream_disconnect(stream));
    }
    pa_stream_unref(stream);
  }
};
using Stream = std::unique_ptr<pa_stream, StreamDeleter>;

// A request whose answer nobody waits for any more: its callback is not run.
struct OperationDeleter {
  void operator()(pa_operation* operation) const {
    pa_operation_cancel(operation);
    pa_operation_unref(operation);
  }
};
using Operation = std::unique_ptr<pa_operation, OperationDeleter>;

// A request whose answer goes to its callback, which nobody needs to cancel:
// whether it was sent.
[[nodiscard]] inline bool Sent(pa_operation* operation) {
  if (!operation) return false;
  pa_operation_unref(operation);
  return true;
}

// The loop's lock for a scope, taken on a thread other than the loop's
// (or again on the loop's own: the lock counts).
class MainloopLock {
 public:
  explicit MainloopLock(pa_threaded_mainloop* mainloop) : m_mainloop(mainloop) {
    pa_threaded_mainloop_lock(m_mainloop);
  }
  ~MainloopLock() { pa_threaded_mainloop_unlock(m_mainloop); }
  MainloopLock(const MainloopLock&) = delete;
  MainloopLock& operator=(const MainloopLock&) = delete;

 private:
  pa_threaded_mainloop* m_mainloop;
};

}  // namespace os::pulse
