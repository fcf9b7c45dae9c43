// kraum's version. The build passes its numbers in from the CMake project
// version, the one place where the version is written.
#pragma once

constexpr int VERSION_MAJOR = KRAUM_VERSION_MAJOR;
constexpr int VERSION_MINOR = KRAUM_VERSION_MINOR;
constexpr int VERSION_PATCH = KRAUM_VERSION_PATCH;

// The version as one number (0.9.6 is 96): the assembler's VERSION symbol and
// the answer to the -Q 1000 query.
constexpr int VERSION_NUMBER = VERSION_MAJOR * 100 + VERSION_MINOR * 10 + VERSION_PATCH;
