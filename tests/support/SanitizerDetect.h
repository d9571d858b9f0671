#pragma once

// Q3_SANITIZER_OWNS_MALLOC is set when the address or thread sanitizer instruments this build:
// each replaces the allocator, so the test support counts through the sanitizer's hooks instead
// of defining malloc and operator new itself. g++ defines __SANITIZE_ADDRESS__ and
// __SANITIZE_THREAD__; clang 14 answers through __has_feature instead.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define Q3_SANITIZER_OWNS_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define Q3_SANITIZER_OWNS_MALLOC 1
#endif
#endif

// Q3_LEAK_CHECKED: the address sanitizer's leak checker runs at exit and on request.
#if defined(__SANITIZE_ADDRESS__)
#define Q3_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define Q3_LEAK_CHECKED 1
#endif
#endif
