#pragma once

#include <coroutine>
#include <exception>
#include <utility>

namespace orvanta {

// A coroutine that an object runs for as long as it lives: it starts at
// once, runs until it first waits, and is destroyed with the Routine that
// holds it, wherever it stands. It waits only on Cues of its owner, so that
// nothing outside the owner can resume it once it is gone: a task of
// another kind (a fetch) hands its outcome over through a Cue, from a
// callback the owner can cut off.
//
// A failure that leaves the body ends the routine and reaches whoever
// resumed it last; a body meant to run for good catches what it expects.
class Routine {
 public:
  struct promise_type {
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { throw; }
  };

  Routine() = default;
  Routine(Routine&& other) noexcept : _handle(std::exchange(other._handle, nullptr)) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      reset();
      _handle = std::exchange(other._handle, nullptr);
    }
    return *this;
  }
  ~Routine() { reset(); }

  // Destroys the coroutine where it waits, with everything it holds.
  void reset() {
    if (auto handle = std::exchange(_handle, nullptr)) handle.destroy();
  }

 private:
  explicit Routine(std::coroutine_handle<promise_type> handle) : _handle(handle) {}
  std::coroutine_handle<promise_type> _handle;
};

// One thing a Routine waits for, told by its owner: `put` resumes the
// routine if it waits here, else is kept until the routine comes to wait,
// which then goes on at once. What comes with it (a fetch's outcome) the
// owner keeps in a member of its own. One waiter at a time.
class Cue {
 public:
  Cue() = default;
  Cue(const Cue&) = delete;
  Cue& operator=(const Cue&) = delete;

  // Whether the routine waits here now.
  bool isAwaited() const { return bool(_waiting); }

  void put() {
    _put = true;
    if (auto waiting = std::exchange(_waiting, nullptr)) waiting.resume();
  }

  auto operator co_await() {
    struct Awaiter {
      Cue& cue;
      bool await_ready() const noexcept { return cue._put; }
      void await_suspend(std::coroutine_handle<> waiting) noexcept { cue._waiting = waiting; }
      void await_resume() noexcept { cue._put = false; }
    };
    return Awaiter{*this};
  }

 private:
  bool _put = false;
  std::coroutine_handle<> _waiting;
};

}  // namespace orvanta
