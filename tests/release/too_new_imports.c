/* A library that needs more than old systems have, for the import check to
 * refuse: pthread_cond_clockwait came with glibc 2.30 (2.34 in libc), with no older
 * version to bind to. */
#define _GNU_SOURCE
#include <pthread.h>
#include <time.h>

int lumeqWaitOnClock(pthread_cond_t* condition, pthread_mutex_t* mutex, const struct timespec* until) {
    return pthread_cond_clockwait(condition, mutex, CLOCK_MONOTONIC, until);
}
