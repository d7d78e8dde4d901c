// The C++ library's headers skip atomic reference counts (shared_ptr and the
// like) while glibc's __libc_single_threaded says the process has one thread.
// That flag came with glibc 2.32, so reading it would keep the bundle from
// loading with older C libraries. This definition stays inside the bundle (the
// version script exports only the OFX entry points): our code always counts
// atomically, which is right whatever the host does with threads.
#if defined(__linux__)
extern "C" {
char __libc_single_threaded = 0;
}
#endif
