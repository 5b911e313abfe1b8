#pragma once

namespace TestSupport {

// Whether this build runs under AddressSanitizer, which makes every step several times slower.
// GCC names it with a macro, clang with a feature.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool BuiltWithAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool BuiltWithAddressSanitizer = true;
#else
inline constexpr bool BuiltWithAddressSanitizer = false;
#endif
#else
inline constexpr bool BuiltWithAddressSanitizer = false;
#endif

} // namespace TestSupport
