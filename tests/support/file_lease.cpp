/*
 * Lets tests take file leases. LeaseSignal turns SIGUSR1 into a readable descriptor, take_lease
 * asks for that signal at a break, and lease_broken_while waits for it or for the body's end.
 */
#include "support/file_lease.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

namespace sheaf_test {

LeaseSignal::LeaseSignal() {
  sigemptyset(&signal_);
  sigaddset(&signal_, SIGUSR1);
  // Blocked before the signalfd is made, so the signal waits to be read instead of being
  // delivered.
  pthread_sigmask(SIG_BLOCK, &signal_, &before_);
  fd_ = signalfd(-1, &signal_, SFD_CLOEXEC | SFD_NONBLOCK);
}

LeaseSignal::~LeaseSignal() {
  close(fd_);
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

void LeaseSignal::drain() const {
  struct signalfd_siginfo left;
  while (read(fd_, &left, sizeof left) > 0) {
  }
}

int take_lease(const std::string& file) {
  int held = open(file.c_str(), O_RDWR | O_CLOEXEC);
  // F_SETSIG makes a break send SIGUSR1, the signal that LeaseSignal takes.
  if (held >= 0 && (fcntl(held, F_SETSIG, SIGUSR1) != 0 || fcntl(held, F_SETLEASE, F_WRLCK) != 0)) {
    close(held);
    held = -1;
  }
  return held;
}

bool lease_broken_while(const LeaseSignal& signals, int held, const std::function<void()>& body) {
  int done = eventfd(0, EFD_CLOEXEC);
  EXPECT_GE(done, 0);
  std::thread runner([&] {
    body();
    uint64_t one = 1;
    EXPECT_EQ(write(done, &one, sizeof one), (ssize_t)sizeof one);
  });
  // The break, or the body's end without one.
  struct pollfd waits[2] = {{signals.fd(), POLLIN, 0}, {done, POLLIN, 0}};
  EXPECT_GT(poll(waits, 2, -1), 0);
  bool broken = (waits[0].revents & POLLIN) != 0;
  // Given up before the join: an open that broke the lease waits until the lease goes, so the body
  // could not end first.
  EXPECT_EQ(fcntl(held, F_SETLEASE, F_UNLCK), 0);
  runner.join();
  signals.drain();
  close(done);
  return broken;
}

}  // namespace sheaf_test
