// Whether this build runs under AddressSanitizer, which needs memory of its own, or under
// ThreadSanitizer, which needs memory of its own too and cannot follow a process that forks
// while it has threads.
#ifndef SHAR_TESTS_SANITIZER_H_
#define SHAR_TESTS_SANITIZER_H_

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

#endif  // SHAR_TESTS_SANITIZER_H_
