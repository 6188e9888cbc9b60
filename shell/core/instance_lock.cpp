/*
 * Takes a non-blocking flock in the constructor and keeps it by holding the descriptor open until
 * the destructor closes it.
 */
#include "instance_lock.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace tg {

InstanceLock::InstanceLock(const std::string& path) {
  gchar* folder = g_path_get_dirname(path.c_str());
  int made = g_mkdir_with_parents(folder, 0700);
  // Saved at once, because g_free may change errno.
  int mkdir_errno = errno;
  g_free(folder);
  if (made != 0) {
    error_ = g_strerror(mkdir_errno);
    return;
  }
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd_ < 0) {
    error_ = g_strerror(errno);
    return;
  }
  int locked;
  do {
    locked = flock(fd_, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) {
    outcome_ = Outcome::kHeld;
    return;
  }
  int lock_errno = errno;
  close(fd_);
  fd_ = -1;
  // Another open descriptor having the lock is an answer, not an error, so error_ stays empty
  // here.
  if (lock_errno == EWOULDBLOCK) {
    outcome_ = Outcome::kHeldElsewhere;
  } else {
    error_ = g_strerror(lock_errno);
  }
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace tg
