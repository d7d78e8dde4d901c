/* Binds calls to the oldest version of each C library function that has one,
 * so that the plug-ins load with old C libraries (back to glibc 2.17) although
 * they are built against a new one. Newer glibc releases gave these functions
 * a new default version without changing what they compute (the math
 * functions dropped an errno wrapper; the threads and dl functions moved from
 * libpthread and libdl into libc), so the old versions give the same results.
 * Forced into every object of an ordinary Linux build by cmake/LumeqFlags.cmake
 * (sanitizer builds intercept these calls and are never shipped); a function listed
 * here that an object does not call adds nothing to it. Functions whose old
 * versions behave differently (glob, fmemopen, lgamma, timer_*) are left out
 * on purpose: use none of them in a plug-in. */
/* Version names such as GLIBC_2.2.5 are macro arguments that clang-format
 * would split at the dots. */
/* clang-format off */
#ifndef LUMEQ_GLIBC_FLOOR_H
#define LUMEQ_GLIBC_FLOOR_H

#if defined(__linux__) && defined(__x86_64__)
#define LUMEQ_OLD_VERSION(name, version) __asm__(".symver " #name "," #name "@" #version);

/* libm: 2.27 (float) and 2.29 (double) gave these a version without the errno wrapper. */
LUMEQ_OLD_VERSION(exp, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(exp2, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(log, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(log2, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(pow, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(expf, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(exp2f, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(logf, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(log2f, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(powf, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(hypot, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(hypotf, GLIBC_2.2.5)

/* libdl, merged into libc in 2.34 (the bundles name libdl.so.2 for older ones). */
LUMEQ_OLD_VERSION(dlopen, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(dlsym, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(dlvsym, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(dlclose, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(dlerror, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(dladdr, GLIBC_2.2.5)

/* libpthread, merged into libc in 2.34 (the bundles name libpthread.so.0 for
 * older ones); the calls that the C++ library's headers and our code make. */
LUMEQ_OLD_VERSION(pthread_create, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(pthread_join, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(pthread_detach, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(pthread_kill, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(pthread_cancel, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(pthread_once, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(pthread_key_create, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(pthread_key_delete, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(pthread_getspecific, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(pthread_setspecific, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(pthread_mutex_trylock, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(pthread_mutex_timedlock, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(pthread_mutexattr_init, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(pthread_mutexattr_destroy, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(pthread_mutexattr_settype, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(pthread_mutexattr_gettype, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(pthread_rwlock_init, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(pthread_rwlock_destroy, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(pthread_rwlock_rdlock, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(pthread_rwlock_wrlock, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(pthread_rwlock_tryrdlock, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(pthread_rwlock_trywrlock, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(pthread_rwlock_timedrdlock, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(pthread_rwlock_timedwrlock, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(pthread_rwlock_unlock, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(pthread_attr_getstacksize, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(pthread_attr_setstacksize, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(pthread_setname_np, GLIBC_2.12)
LUMEQ_OLD_VERSION(pthread_getname_np, GLIBC_2.12)
LUMEQ_OLD_VERSION(pthread_sigmask, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(sem_init, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(sem_destroy, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(sem_wait, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(sem_trywait, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(sem_timedwait, GLIBC_2.2.5)
LUMEQ_OLD_VERSION(sem_post, GLIBC_2.2.5)

/* libstdc++: GCC 12 gave condition_variable::wait(unique_lock&) a new version
 * (marked noexcept) for the same wait; the GCC 4.x one is in every runtime the
 * hosts bring. */
LUMEQ_OLD_VERSION(_ZNSt18condition_variable4waitERSt11unique_lockISt5mutexE, GLIBCXX_3.4.11)

#undef LUMEQ_OLD_VERSION
#endif
#endif
