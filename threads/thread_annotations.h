#pragma once

// Annotations that let clang check at compile time which lock guards what
// (-Wthread-safety); other compilers ignore them.
#if defined(__clang__)
#define ZORVEK_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define ZORVEK_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) ZORVEK_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY ZORVEK_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) ZORVEK_THREAD_ANNOTATION(guarded_by(x))
#define REQUIRES(...) ZORVEK_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) ZORVEK_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) ZORVEK_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define EXCLUDES(...) ZORVEK_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define RETURN_CAPABILITY(x) ZORVEK_THREAD_ANNOTATION(lock_returned(x))
