// Linked into the program only in the coverage build. gcov writes its counts to the .gcda files
// when the program ends, and the runs that limit the size of the files the program writes
// (RLIMIT_FSIZE) would cut those writes short and have gcov complain on standard error. This
// destructor runs after the program's own exit work and just before gcov's (which has priority
// 100; a larger priority runs earlier at exit): it lifts the soft limit to the hard one, so the
// program's own writes all happened under the limit and gcov's do not meet it.

#include <sys/resource.h>

namespace {

__attribute__((destructor(101))) void lift_file_limit() {
    rlimit limit = {};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
}

} // namespace
