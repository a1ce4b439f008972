#pragma once

#include <QCoro/QCoroTask>

#include <cstdio>
#include <exception>
#include <string>

namespace orvanta {

// The line a failed start-up leaves on standard error: the program's name
// and what failed, on one line whatever the failure's own text holds.
std::string startUpFailureLine(const std::exception_ptr& failure);

// Runs the event loop for as long as the application lives, with
// `startUp` (already started) as its first task. Nothing awaits start-up
// otherwise, and a failure in it would leave a window without its panel
// and no trace: instead it ends the run with its line on `errors` and
// status 1, before the loop starts when start-up fails that early.
// Otherwise the status is the loop's own.
int execAfterStartUp(QCoro::Task<> startUp, std::FILE* errors = stderr);

}  // namespace orvanta
