#pragma once

#include <QVariant>

#include <chrono>

namespace pagescope {

/// The steady clock in milliseconds: the time base of every deadline in pagescope.
inline qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/// An abort callback for poppler's core: deadlineMs points to a deadline of nowMs().
inline bool pastDeadline(void *deadlineMs)
{
    return nowMs() > *static_cast<const qint64 *>(deadlineMs);
}

/// An abort callback for poppler's Qt frontend: the closure holds a deadline of nowMs().
inline bool pastDeadline(const QVariant &closure)
{
    return nowMs() > closure.toLongLong();
}

} // namespace pagescope
