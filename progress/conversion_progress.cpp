#include "progress/conversion_progress.h"

#include <atomic>

namespace progress {
namespace {

std::atomic<Listener*> g_listener{nullptr};

}  // namespace

void Report(Step step, double done) {
  Listener* listener = g_listener.load(std::memory_order_acquire);
  if (listener != nullptr) listener->OnProgress(step, done);
}

void BeforeLine(Stream stream) {
  Listener* listener = g_listener.load(std::memory_order_acquire);
  if (listener != nullptr) listener->BeforeLine(stream);
}

Listen::Listen(Listener& listener)
    : previous_(g_listener.exchange(&listener, std::memory_order_acq_rel)) {}

Listen::~Listen() { g_listener.store(previous_, std::memory_order_release); }

}  // namespace progress
