// The browser has no stack walking the log could use: the crash trace of the log links these
// no-op frames (an empty trace) in the web build.
#define BOOST_STACKTRACE_INTERNAL_BUILD_LIBS
#define BOOST_STACKTRACE_LINK
#define BOOST_STACKTRACE_USE_NOOP
#include <boost/stacktrace/detail/frame_noop.ipp>
#include <boost/stacktrace/safe_dump_to.hpp>
