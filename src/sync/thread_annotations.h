// Clang's thread-safety attributes, for the locks of this program and what they guard.
//
// The `thread-safety` build (clang, -Wthread-safety, warnings as errors) proves that each
// member marked GUARDED_BY(mu) is touched only with `mu` held and that functions marked
// REQUIRES(mu) are called only so. Other compilers see nothing: the macros are empty.
#pragma once

#if defined(__clang__)
#define SEO5_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define SEO5_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) SEO5_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY SEO5_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) SEO5_THREAD_ATTRIBUTE(guarded_by(x))
#define PT_GUARDED_BY(x) SEO5_THREAD_ATTRIBUTE(pt_guarded_by(x))
#define REQUIRES(...) SEO5_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) SEO5_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) SEO5_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define EXCLUDES(...) SEO5_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) SEO5_THREAD_ATTRIBUTE(assert_capability(x))
#define RETURN_CAPABILITY(x) SEO5_THREAD_ATTRIBUTE(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS SEO5_THREAD_ATTRIBUTE(no_thread_safety_analysis)
