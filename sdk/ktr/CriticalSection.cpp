#include "sdk/ktr/CriticalSection.h"

#include "sdk/ktr/DbgPrint.h"

int InitializeCriticalSection(CriticalSection* section) {
  int result = pthread_mutexattr_init(&section->attributes);
  if (result != 0) {
    DbgPrint("InitializeCriticalSection", "pthread_mutexattr_init fail: %s\n",
             ErrorText(result).data());
    return result;
  }
  result = pthread_mutexattr_settype(&section->attributes, PTHREAD_MUTEX_RECURSIVE);
  if (result != 0) {
    DbgPrint("InitializeCriticalSection", "pthread_mutexattr_settype fail: %s\n",
             ErrorText(result).data());
    return result;
  }
  result = pthread_mutex_init(&section->mutex, &section->attributes);
  if (result != 0) {
    DbgPrint("InitializeCriticalSection", "pthread_mutex_init fail: %s\n",
             ErrorText(result).data());
    return result;
  }
  return 0;
}

int DeleteCriticalSection(CriticalSection* section) {
  int result = pthread_mutex_destroy(&section->mutex);
  if (result != 0) {
    DbgPrint("DeleteCriticalSection", "pthread_mutex_destroy fail: %s\n",
             ErrorText(result).data());
  }
  result = pthread_mutexattr_destroy(&section->attributes);
  if (result != 0) {
    DbgPrint("DeleteCriticalSection", "pthread_mutexattr_destroy fail: %s\n",
             ErrorText(result).data());
  }
  return result;
}
