#pragma once

// Q3_ADDRESS_SANITIZER is set when the address sanitizer instruments this build. g++ defines
// __SANITIZE_ADDRESS__; clang 14 does not and answers through __has_feature instead.
#if defined(__SANITIZE_ADDRESS__)
#define Q3_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define Q3_ADDRESS_SANITIZER 1
#endif
#endif
