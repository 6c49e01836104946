#pragma once
// Real captures made outside the project, by other people's drives, boards and programs: the
// folder ../shared/flux-captures beside the clone (its README says what each holds). A user's
// clone has no such folder; a test that needs it skips, naming it.

#include <filesystem>

// The folder of real captures, found from the source tree when the build was configured.
std::filesystem::path flux_captures_folder();

// Skips the test, saying why, when the folder of real captures is absent.
#define SKIP_WITHOUT_FLUX_CAPTURES()                                                               \
    do {                                                                                           \
        if (!std::filesystem::is_directory(flux_captures_folder())) {                              \
            GTEST_SKIP() << "no real captures: " << flux_captures_folder().string()                \
                         << " is absent";                                                          \
        }                                                                                          \
    } while (0)
