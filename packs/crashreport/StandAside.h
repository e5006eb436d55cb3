// Whether this build leaves the signals and the run-time's hooks to the
// sanitizers: the crash reporter then installs nothing.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BP_CRASHREPORT_STANDS_ASIDE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define BP_CRASHREPORT_STANDS_ASIDE 1
#endif
#endif

#ifndef BP_CRASHREPORT_STANDS_ASIDE
#define BP_CRASHREPORT_STANDS_ASIDE 0
#endif
