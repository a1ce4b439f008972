#pragma once

// When the parts of start-up that wait for the panel's first frame run,
// all in one place: the panel's own follow-ups and main's deferred
// start-up are tuned against each other.

#include <chrono>

namespace orvanta {

// Zero: what follows the panel's first frame (the input's focus, the rate
// requests, main's deferred start-up) runs as soon as the event loop is
// back, once the frame has gone out, not inside the paint that made it.
inline constexpr std::chrono::milliseconds kAfterFirstFrame{0};

// Zero, for the same reason after a show of the panel: the show completes
// first, and starting a rate refresh is no part of showing.
inline constexpr std::chrono::milliseconds kAfterShow{0};

// With the window already up when the panel is made, the rate requests
// wait for its first frame (setting them up, network access and TLS,
// takes longer than building the panel), but no longer than this: the
// window may be hidden again before that frame comes.
inline constexpr std::chrono::milliseconds kRatesAfterFirstFrameAtLatest{250};

// The tray icon waits for the panel's first frame too, since that frame
// needs nothing of it, but no longer than this, for a slow frame or none
// (no window). Later than the rates: the user sees rows, not the icon.
inline constexpr std::chrono::milliseconds kDeferredStartUpAtLatest{500};

}  // namespace orvanta
