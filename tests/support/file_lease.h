// Leases on files, as a file server holds on the files it serves: taken
// through a descriptor of the test's own, told of a break by a signal that
// the test waits for through a descriptor, and given up at the break.
#ifndef SHEAF_TESTS_SUPPORT_FILE_LEASE_H
#define SHEAF_TESTS_SUPPORT_FILE_LEASE_H

#include <signal.h>

#include <functional>
#include <string>

namespace sheaf_test {

// The signal of a lease's break, taken through a descriptor: blocked on
// every thread started meanwhile (they inherit the mask), it waits there.
class LeaseSignal {
 public:
  LeaseSignal();
  ~LeaseSignal();
  LeaseSignal(const LeaseSignal&) = delete;
  LeaseSignal& operator=(const LeaseSignal&) = delete;
  int fd() const { return fd_; }
  // Takes the signals of breaks left over, which would end the next wait.
  void drain() const;

 private:
  sigset_t signal_, before_;
  int fd_ = -1;
};

// Takes a write lease (which every other open breaks) on file through a
// descriptor of its own, told of a break by the signal of LeaseSignal.
// Result the descriptor, or -1.
int take_lease(const std::string& file);

// Runs body on a thread of its own while the lease on held stands; the
// lease is given up at its break, or once body ends without one. Result
// true when the break came.
bool lease_broken_while(const LeaseSignal& signals, int held, const std::function<void()>& body);

}  // namespace sheaf_test

#endif  // SHEAF_TESTS_SUPPORT_FILE_LEASE_H
