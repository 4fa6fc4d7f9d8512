/*
 * Runs a check in a forked child without root's rights and carries its bool back as the exit
 * status: 0 true, 1 false, anything else no answer.
 */
#include "support/OrdinaryUser.h"

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

std::optional<bool> AsOrdinaryUser(const std::function<bool()>& act) {
  if (::geteuid() != 0) return act();
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    // The group goes first: after setuid the process may no longer change it.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    ::_exit(act() ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
    return std::nullopt;
  return WEXITSTATUS(status) == 0;
}
