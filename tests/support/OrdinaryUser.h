// Running a piece of a test with the rights of an ordinary user (POSIX).
#pragma once

#include <functional>
#include <optional>

// Runs `act` with the rights of an ordinary user: as root in a child process that has become
// "nobody" (root writes where no one else may), otherwise here. The result of `act`, or
// nothing when the rights cannot be dropped.
std::optional<bool> AsOrdinaryUser(const std::function<bool()>& act);
