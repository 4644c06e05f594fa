// Whether this build runs under AddressSanitizer, which needs memory of its own.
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

#endif  // SHAR_TESTS_SANITIZER_H_
