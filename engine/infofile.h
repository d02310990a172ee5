#pragma once

#include <QByteArray>
#include <QString>

/// The page count in the contents of a page-count info file: the run of decimal digits right after
/// the first "NumberOfPages: " (case-sensitive, one blank), leading zeros kept.
/// "Title: x\nNumberOfPages: 012\nEncrypted: no" gives "012"; "NumberOfPages:12" and
/// "NumberOfPages: x" give empty text.
QString pageCountText(const QByteArray &contents);
