#pragma once
// The lock of the KTR client: a recursive POSIX mutex with its attribute object, created by
// InitializeCriticalSection and destroyed by DeleteCriticalSection. It meets the standard
// Lockable requirements, so it is taken with std::scoped_lock or std::unique_lock.

#include <pthread.h>

struct CriticalSection {
  pthread_mutex_t mutex;
  pthread_mutexattr_t attributes;  // lives as long as the mutex

  void lock() { pthread_mutex_lock(&mutex); }
  void unlock() { pthread_mutex_unlock(&mutex); }
  bool try_lock() { return pthread_mutex_trylock(&mutex) == 0; }
};

// 0, or the error of the step that failed (logged).
int InitializeCriticalSection(CriticalSection* section);
// The result of destroying the attribute object; failures are logged.
int DeleteCriticalSection(CriticalSection* section);
