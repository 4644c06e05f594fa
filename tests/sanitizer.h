// Whether this build runs under AddressSanitizer, which needs memory of its own, or under
// ThreadSanitizer, which needs memory of its own too and cannot follow a process that forks
// while it has threads. GCC says so by a macro, clang by __has_feature.
#ifndef SHAR_TESTS_SANITIZER_H_
#define SHAR_TESTS_SANITIZER_H_

#if defined(__has_feature)
#define SHAR_HAS_FEATURE(feature) __has_feature(feature)
#else
#define SHAR_HAS_FEATURE(feature) 0
#endif

#if defined(__SANITIZE_ADDRESS__) || SHAR_HAS_FEATURE(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

#if defined(__SANITIZE_THREAD__) || SHAR_HAS_FEATURE(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

#endif  // SHAR_TESTS_SANITIZER_H_
